// The FLTK backend on a real X server (run_desktop_tests.sh starts Xvfb and
// openbox around this program): the popup where the layout puts it, with
// its frame, background and text pixels read back from the screen, the
// focus left with the host, the text back after a covering window goes, the
// build dialog with its three texts cancelled by Escape, and the message box
// titled "zeredud".  Screenshots go to $NRDIC_SHOT_DIR as PPM files.
#include "desktop_support.h"

#include "nrdic16.h"
#include "nrdic16_fltk.h"
#include "popup.h"
#include "test_support.h"

#include "platform.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

const uint32_t kText = 0x000000c0;  // RGB c00000
const uint32_t kBack = 0x00c0ffff;  // RGB ffffc0
const uint32_t kCover = 0x00ff0000; // RGB 0000ff

struct Host {
    Fl_Double_Window *win;
    Fl_Button *button;
    int clicks = 0;
};

class Desktop : public ::testing::Test {
protected:
    static Host host;
    static NrHandle popup;
    static NrHandle font;

    static void SetUpTestSuite()
    {
        fl_open_display();
        ASSERT_NE(fl_display, nullptr);
        ASSERT_TRUE(pumpUntil(windowManagerRuns)) << "no window manager";
        DICSETPLATFORM(nrdicFltkPlatform());
        popup = INITDICTIONARY();
        ASSERT_NE(popup, 0u);
        font = nrdicFltkFont(nullptr, 16);
        host.win = new Fl_Double_Window(40, 60, 480, 320, "nrdic desktop host");
        host.button = new Fl_Button(40, 40, 200, 40, "button");
        host.button->callback([](Fl_Widget *, void *h) { ++((Host *)h)->clicks; }, &host);
        host.win->end();
        host.win->show();
        // Focused as a user's click would: through the window manager.
        ASSERT_TRUE(pumpUntil([] { return host.win->shown() && host.win->visible(); }));
        pumpFor(10);
        // The window manager may still be taking over the screen: ask again
        // until the focus is there.
        bool focused = false;
        for (int i = 0; i < 20 && !focused; ++i) {
            char cmd[100];
            std::snprintf(cmd, sizeof cmd, "xdotool windowactivate --sync %lu 2>/dev/null",
                          (unsigned long)fl_xid(host.win));
            if (std::system(cmd) != 0) pumpFor(5);
            focused = pumpUntil([] { return inputFocus() == fl_xid(host.win); }, 25);
        }
        ASSERT_TRUE(focused)
            << "the host window never got the focus: " << inputFocus() << " not " << fl_xid(host.win);
    }

    DicSettings settings()
    {
        DicSettings s{};
        s.textColor = kText;
        s.backColor = kBack;
        s.hFont = font;
        return s;
    }

    // Shows a text as a look-up would and returns what the layout expects.
    Geometry show(const std::string &text, int16_t x, int16_t y, DicSettings &s)
    {
        DicState *st = libraryState();
        st->settings = s;
        showResultPopup(st, text.c_str(), x, y, &s);
        // Where the layout puts it: the same search and clamping.
        PopupText laid;
        preparePopupText(st, s.hFont, text.c_str(), &laid);
        int16_t sw, sh;
        st->platform.screenSize(st->platform.user, x, y, &sw, &sh);
        PopupWidthSearch search;
        searchPopupWidth(st, laid, (int16_t)(y + s.popupOffsetY), sw, sh, &search);
        PopupRect r = placePopup(x, y, s.popupOffsetY, search.right, search.bottom, sw, sh);
        return {r.x, r.y, r.width, r.height, true};
    }

    Window popupXid() { return fl_xid((Fl_Window *)popup); }
};

Host Desktop::host;
NrHandle Desktop::popup;
NrHandle Desktop::font;

TEST_F(Desktop, PopupAppearsWhereTheLayoutSaysWithoutTakingTheFocus)
{
    DicSettings s = settings();
    std::string text = sjis("■apple → りんご。赤い果物\n　〓〓〓 1 〓〓〓\n");
    Geometry want = show(text, 300, 200, s);
    EXPECT_EQ(s.popupShown, 1);
    pumpFor(25);
    Geometry got = geometryOf(popupXid());
    EXPECT_TRUE(got.overrideRedirect);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    ScreenShot shot = ScreenShot::grab(fl_display);
    shot.save("popup-english-japanese");
    expectPopupPainted(shot, got, kText, kBack, "at 300,200");
    EXPECT_EQ(inputFocus(), fl_xid(host.win)) << "the popup took the focus";
    // A second look-up while it is shown moves and raises it, still without
    // the focus.
    want = show(sjis("■pear → 洋梨\n　〓〓〓 1 〓〓〓\n"), 320, 240, s);
    pumpFor(25);
    got = geometryOf(popupXid());
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    expectPopupPainted(ScreenShot::grab(fl_display), got, kText, kBack, "shown again");
    EXPECT_EQ(inputFocus(), fl_xid(host.win)) << "the popup took the focus when shown again";
}

// A word on the last line of the screen, in the bottom right corner: the
// popup goes above the word's line, its right edge at the screen's, whole.
// (It used to be pushed up only as far as the screen's bottom, over the
// word, and one margin short of its last line.)
TEST_F(Desktop, PopupAboveTheLastLineOfTheScreen)
{
    DicSettings s = settings();
    int16_t sw, sh;
    libraryState()->platform.screenSize(libraryState()->platform.user, 1010, 760, &sw, &sh);
    const int16_t lineHeight = 20;
    const int16_t lineTop = (int16_t)(sh - lineHeight);
    s.popupOffsetY = lineHeight;
    std::string text = sjis("■corner → 隅\n■edge → 端\n　〓〓〓 2 〓〓〓\n");
    Geometry want = show(text, 1010, lineTop, s);
    pumpFor(25);
    Geometry got = geometryOf(popupXid());
    EXPECT_EQ(got.x + got.w, sw);
    EXPECT_EQ(got.y + got.h, lineTop) << "the popup's bottom edge is not at the top of the word's line";
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.h, want.h);
    ScreenShot shot = ScreenShot::grab(fl_display);
    shot.save("popup-last-line");
    expectPopupPainted(shot, got, kText, kBack, "above the last line");
    expectLastLineWhole(shot, got, kBack, nrdicFltkPlatform()->lineHeight(nullptr, font), "above the last line");
    EXPECT_EQ(inputFocus(), fl_xid(host.win)) << "the popup took the focus";
}

TEST_F(Desktop, TextComesBackAfterACoveringWindowGoes)
{
    DicSettings s = settings();
    std::string text = sjis("■cover → 覆い\n　〓〓〓 1 〓〓〓\n");
    show(text, 200, 420, s);
    pumpFor(25);
    Geometry g = geometryOf(popupXid());
    ScreenShot before = ScreenShot::grab(fl_display);
    expectPopupPainted(before, g, kText, kBack, "before");

    Fl_Window cover(g.x - 20, g.y - 20, g.w + 40, g.h + 40);
    cover.set_override();
    cover.color(fl_rgb_color(0, 0, 0xff));
    cover.end();
    cover.show();
    pumpFor(25);
    ScreenShot covered = ScreenShot::grab(fl_display);
    covered.save("popup-covered");
    ASSERT_EQ(covered.countOther(g.x, g.y, g.x + g.w, g.y + g.h, rgbOf(kCover)), 0) << "the cover did not cover";
    cover.hide();
    pumpFor(25);
    ScreenShot after = ScreenShot::grab(fl_display);
    after.save("popup-uncovered");
    expectPopupPainted(after, g, kText, kBack, "after the cover went");
    EXPECT_EQ(after.countOther(g.x, g.y, g.x + g.w, g.y + g.h, 0), before.countOther(g.x, g.y, g.x + g.w, g.y + g.h, 0));
}

TEST_F(Desktop, EmptyTextHidesThePopup)
{
    DicSettings s = settings();
    show(sjis("■hide → 隠す\n"), 100, 100, s);
    pumpFor(10);
    EXPECT_TRUE(((Fl_Window *)popup)->visible());
    s.popupShown = 0;
    show("", 100, 100, s);
    pumpFor(10);
    EXPECT_FALSE(((Fl_Window *)popup)->visible());
    EXPECT_EQ(s.popupShown, 0);
}

// Finds a shown window by its title.
Fl_Window *windowTitled(const std::string &title)
{
    for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
        if (w->label() && title == w->label()) return w;
    return nullptr;
}

std::vector<std::pair<int, std::string>> labelsTopDown(Fl_Window *w)
{
    std::vector<std::pair<int, std::string>> out;
    for (int i = 0; i < w->children(); ++i) {
        Fl_Widget *c = w->child(i);
        out.push_back({c->y(), c->label() ? c->label() : ""});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Hands the library a copy of the backend's table whose dialogSetText calls
// a hook once, right after the first progress line of a build is shown.
struct ProgressHook {
    static std::function<void()> hook;
    static void setText(void *user, NrHandle dialog, int id, const char *text)
    {
        nrdicFltkPlatform()->dialogSetText(user, dialog, id, text);
        if (id == 100 && hook) {
            std::function<void()> h = hook;
            hook = nullptr;
            h();
        }
    }
};
std::function<void()> ProgressHook::hook;

// Looks for the message box from inside its modal loop, notes what it
// shows and closes it.
struct MessageProbe {
    std::string title, text, modal, buttons, xname;
    int tries = 0;

    static void run(void *p) { ((MessageProbe *)p)->look(); }

    void look()
    {
        Fl_Window *w = windowTitled("zeredud");
        if (w == nullptr || !w->shown()) {
            if (++tries < 250) Fl::repeat_timeout(0.02, run, this);
            return;
        }
        title = w->label();
        modal = Fl::modal() == w ? "modal" : "not modal";
        for (int i = 0; i < w->children(); ++i) {
            Fl_Widget *c = w->child(i);
            if (!c->visible() || !c->label()) continue;
            if (dynamic_cast<Fl_Button *>(c)) buttons += std::string(c->label()) + "|";
            else if (std::string(c->label()).find("NOPE") != std::string::npos) text = c->label();
        }
        char *name = nullptr;
        if (XFetchName(fl_display, fl_xid(w), &name) && name) {
            xname = name;
            XFree(name);
        }
        ScreenShot::grab(fl_display).save("message-box");
        w->hide();
    }
};

// Pointer moves are not waited for ("mousemove --sync" waits in vain when
// the pointer is there already): the server handles the move before the
// click all the same.

// The ways a user cancels the build: each reaches the dialog while the
// builder reads, and waits in the queue until its next pump.
enum class Cancel { Escape, CloseBox, Button };

// Sends the cancel to the dialog d; false when it could not be sent.
bool sendCancel(Fl_Window *d, Cancel how)
{
    char cmd[200];
    Window xid = fl_xid(d);
    switch (how) {
    case Cancel::Escape:
        std::snprintf(cmd, sizeof cmd, "xdotool windowfocus --sync %lu key Escape", (unsigned long)xid);
        return std::system(cmd) == 0;
    case Cancel::CloseBox: {
        // What the window manager sends when the close box is clicked.
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid;
        e.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(fl_display, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        bool ok = XSendEvent(fl_display, xid, False, NoEventMask, &e) != 0;
        XSync(fl_display, False);
        return ok;
    }
    case Cancel::Button:
        for (int i = 0; i < d->children(); ++i) {
            Fl_Widget *c = d->child(i);
            if (!dynamic_cast<Fl_Button *>(c)) continue;
            std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1", d->x() + c->x() + c->w() / 2,
                          d->y() + c->y() + c->h() / 2);
            return std::system(cmd) == 0;
        }
        return false;
    }
    return false;
}

TEST_F(Desktop, BuildDialogShowsItsTextsAndCancels)
{
    struct Case {
        const char *name;
        Cancel how;
    } cases[] = {{"Escape", Cancel::Escape}, {"close box", Cancel::CloseBox}, {"button", Cancel::Button}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        std::string dic = dir.file("big.txt");
        std::string body;
        for (int i = 0; i < 60000; ++i) {
            char line[64];
            std::snprintf(line, sizeof line, "word%06d body of entry %d\n", i, i);
            body += line;
        }
        writeFile(dic, body);
        std::string index = dir.file("big.NRI");

        NrdicPlatform table = *nrdicFltkPlatform();
        table.dialogSetText = ProgressHook::setText;
        DICSETPLATFORM(&table);

        std::string caption, topDown, ownerState;
        bool sent = false;
        ProgressHook::hook = [&] {
            Fl_Window *d = windowTitled(std::string("ＮＲzeredud:インデックス作成中"));
            if (d == nullptr) {
                caption = "no dialog";
                return;
            }
            caption = d->label();
            for (auto &l : labelsTopDown(d)) topDown += l.second + "|";
            ownerState = host.win->active() ? "active" : "inactive";
            if (c.how == Cancel::Escape) ScreenShot::grab(fl_display).save("build-dialog");
            sent = sendCancel(d, c.how);
        };
        // A build that was not cancelled would end in a message box; the
        // probe closes it so that the test fails instead of waiting.
        MessageProbe unexpected;
        Fl::add_timeout(0.02, MessageProbe::run, &unexpected);
        int16_t r = DICMAKEINDEX((NrHandle)host.win, dic.c_str(), index.c_str(), 'S');
        Fl::remove_timeout(MessageProbe::run, &unexpected);
        DICSETPLATFORM(nrdicFltkPlatform());
        EXPECT_EQ(unexpected.title, "") << "a message box came up";

        EXPECT_EQ(caption, "ＮＲzeredud:インデックス作成中");
        EXPECT_EQ(topDown, dic + "|DICTYPE=S|  0% 処理中　エラー 0個|中止|");
        EXPECT_EQ(ownerState, "inactive");
        EXPECT_TRUE(sent);
        EXPECT_EQ(r, 1);
        EXPECT_FALSE(fileExists(index)) << "a cancelled build makes no index";
        // Changed on purpose: a log is made at its first line, so a build
        // cancelled before any problem leaves none (it used to leave it empty).
        EXPECT_FALSE(fileExists(dir.file("NMKDIC.LOG")));
        pumpFor(10);
        EXPECT_EQ(windowTitled("ＮＲzeredud:インデックス作成中"), nullptr);

        // The owner takes input again: a click on its button arrives.
        EXPECT_TRUE(host.win->active());
        int before = host.clicks;
        char cmd[200];
        std::snprintf(cmd, sizeof cmd, "xdotool mousemove %d %d click 1",
                      host.win->x() + host.button->x() + 20, host.win->y() + host.button->y() + 20);
        ASSERT_EQ(std::system(cmd), 0);
        EXPECT_TRUE(pumpUntil([&] { return host.clicks > before; })) << "the owner did not take the click";
    }
}

TEST_F(Desktop, MessageBoxIsModalWithTitleAndOneButton)
{
    MessageProbe probe;
    Fl::add_timeout(0.02, MessageProbe::run, &probe);
    // A look-up whose index is missing tells the user in a message box.
    DicSettings s = settings();
    s.hwndOwner = (NrHandle)host.win;
    s.dicPath[0] = "/nonexistent/NOPE.txt";
    s.enabled[0] = 1;
    std::vector<char> result(NRDIC_RESULT_SIZE);
    EXPECT_EQ(DICSTART("word", "", 10, 10, 1, 10, result.data(), &s), 0);
    Fl::remove_timeout(MessageProbe::run, &probe);

    EXPECT_EQ(probe.title, "zeredud");
    EXPECT_EQ(probe.xname, "zeredud");
    EXPECT_EQ(probe.modal, "modal");
    EXPECT_EQ(probe.buttons, "OK|");
    EXPECT_EQ(probe.text, "/nonexistent/NOPE.NRI を使用できません");
}

// A message's path is the file system's bytes: the box shows it as it is,
// escaped where it is not UTF-8 or holds a control character, and only the
// rest of the text is converted from Shift-JIS (it was all converted, so
// that a UTF-8 path came out garbled).
TEST_F(Desktop, MessageBoxShowsThePathAsItIs)
{
    struct Case {
        const char *name;
        std::string folder, shown;
    } cases[] = {
        {"kana and kanji", "辞書", "辞書"},
        {"ASCII", "dic", "dic"},
        {"bytes of no encoding", "a\xff\x8e" "b", "a\\xff\\x8eb"},
        {"characters that CP932 lacks", "사전", "사전"},
        {"a control character", "a\tb", "a\\x09b"},
    };
    ScratchDir d;
    for (const Case &c : cases) {
        MessageProbe probe;
        Fl::add_timeout(0.02, MessageProbe::run, &probe);
        DicSettings s = settings();
        s.hwndOwner = (NrHandle)host.win;
        std::string dic = d.file(c.folder) + "/NOPE.txt";
        s.dicPath[0] = dic.c_str();
        s.enabled[0] = 1;
        std::vector<char> result(NRDIC_RESULT_SIZE);
        EXPECT_EQ(DICSTART("word", "", 10, 10, 1, 10, result.data(), &s), 0);
        Fl::remove_timeout(MessageProbe::run, &probe);
        EXPECT_EQ(probe.text, d.file(c.shown) + "/NOPE.NRI を使用できません") << c.name;
    }
}

} // namespace
