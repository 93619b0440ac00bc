// The FLTK backend on a real X server (run_desktop_tests.sh starts Xvfb and
// openbox around this program): the popup where the layout puts it, with
// its frame, background and text pixels read back from the screen, the
// focus left with the host, the text back after a covering window goes, the
// build dialog with its three texts cancelled by Escape, and the message box
// titled "zeredud".  Screenshots go to $NRDIC_SHOT_DIR as PPM files.
// gtest before the X11 headers, whose macros (None, Bool) it cannot take.
#include <gtest/gtest.h>

#include "nrdic16.h"
#include "nrdic16_fltk.h"
#include "popup.h"
#include "test_support.h"

#include "platform.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

const uint32_t kText = 0x000000c0;  // RGB c00000
const uint32_t kBack = 0x00c0ffff;  // RGB ffffc0
const uint32_t kCover = 0x00ff0000; // RGB 0000ff

uint32_t rgbOf(uint32_t colorref)
{
    return ((colorref & 0xff) << 16) | (colorref & 0xff00) | ((colorref >> 16) & 0xff);
}

// Handles events for at most n rounds of 20 ms, until done says so.
bool pumpUntil(const std::function<bool()> &done, int n = 250)
{
    for (int i = 0; i < n; ++i) {
        if (done()) return true;
        Fl::wait(0.02);
    }
    return done();
}

void pumpFor(int n)
{
    for (int i = 0; i < n; ++i) Fl::wait(0.02);
}

// The whole screen as read back from the X server.
struct Screen {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;

    static Screen grab()
    {
        XSync(fl_display, False);
        Screen s;
        Window root = RootWindow(fl_display, fl_screen);
        XWindowAttributes a;
        XGetWindowAttributes(fl_display, root, &a);
        s.w = a.width;
        s.h = a.height;
        XImage *img = XGetImage(fl_display, root, 0, 0, (unsigned)s.w, (unsigned)s.h, AllPlanes, ZPixmap);
        s.rgb.resize((size_t)s.w * (size_t)s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) s.rgb[(size_t)y * (size_t)s.w + (size_t)x] = (uint32_t)XGetPixel(img, x, y) & 0xffffff;
        XDestroyImage(img);
        return s;
    }

    uint32_t at(int x, int y) const { return rgb[(size_t)y * (size_t)w + (size_t)x]; }

    // Pixels of the rectangle that are not of colour c.
    int countOther(int x0, int y0, int x1, int y1, uint32_t c) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) != c) ++n;
        return n;
    }

    // Pixels of the rectangle whose red part stands out: the text colour.
    int countReddish(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = at(x, y);
                int r = (int)(p >> 16), g = (int)((p >> 8) & 0xff), b = (int)(p & 0xff);
                if (r > 0x60 && g < 0x60 && b < 0x60) ++n;
            }
        return n;
    }

    void save(const std::string &name) const
    {
        const char *dir = getenv("NRDIC_SHOT_DIR");
        if (dir == nullptr || *dir == '\0') return;
        std::ofstream f(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t p : rgb) {
            char px[3] = {(char)(p >> 16), (char)(p >> 8), (char)p};
            f.write(px, 3);
        }
    }
};

// Position and size of a window in root coordinates, and whether the
// window manager was bypassed.
struct Geometry {
    int x, y, w, h;
    bool overrideRedirect;
};

Geometry geometryOf(Window xid)
{
    XWindowAttributes a;
    XGetWindowAttributes(fl_display, xid, &a);
    int rx, ry;
    Window child;
    XTranslateCoordinates(fl_display, xid, RootWindow(fl_display, fl_screen), 0, 0, &rx, &ry, &child);
    return {rx, ry, a.width, a.height, a.override_redirect != 0};
}

Window inputFocus()
{
    Window w;
    int revert;
    XGetInputFocus(fl_display, &w, &revert);
    return w;
}

bool windowManagerRuns()
{
    Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    int r = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &n, &after, &data);
    if (data) XFree(data);
    return r == Success && n == 1;
}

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
        int16_t py = (int16_t)(y + s.popupOffsetY);
        searchPopupWidth(st, laid, py, sw, sh, &search);
        int px = x;
        if (px + search.right + 10 > sw) px = std::max(0, sw - search.right - 10);
        if (py + search.bottom > sh) py = (int16_t)std::max(0, sh - search.bottom);
        return {px, py, search.right + 10, search.bottom, true};
    }

    Window popupXid() { return fl_xid((Fl_Window *)popup); }
};

Host Desktop::host;
NrHandle Desktop::popup;
NrHandle Desktop::font;

void expectPopupPainted(const Screen &s, const Geometry &g, const char *what)
{
    SCOPED_TRACE(what);
    uint32_t frame = rgbOf(kText), back = rgbOf(kBack);
    // The one-pixel frame on all four edges.
    for (int x = g.x; x < g.x + g.w; x += 7) {
        EXPECT_EQ(s.at(x, g.y), frame) << "top edge at " << x;
        EXPECT_EQ(s.at(x, g.y + g.h - 1), frame) << "bottom edge at " << x;
    }
    for (int y = g.y; y < g.y + g.h; y += 5) {
        EXPECT_EQ(s.at(g.x, y), frame) << "left edge at " << y;
        EXPECT_EQ(s.at(g.x + g.w - 1, y), frame) << "right edge at " << y;
    }
    // Background inside the frame, in the margins the text leaves free.
    for (int y = g.y + 1; y < g.y + 5; ++y) EXPECT_EQ(s.at(g.x + g.w / 2, y), back) << "top margin at " << y;
    for (int x = g.x + 1; x < g.x + 5; ++x) EXPECT_EQ(s.at(x, g.y + g.h / 2), back) << "left margin at " << x;
    // Text in the text colour inside.
    EXPECT_GT(s.countReddish(g.x + 5, g.y + 5, g.x + g.w - 5, g.y + g.h - 1), 30) << "no text pixels";
}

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
    Screen shot = Screen::grab();
    shot.save("popup-english-japanese");
    expectPopupPainted(shot, got, "at 300,200");
    EXPECT_EQ(inputFocus(), fl_xid(host.win)) << "the popup took the focus";
    // A second look-up while it is shown moves and raises it, still without
    // the focus.
    want = show(sjis("■pear → 洋梨\n　〓〓〓 1 〓〓〓\n"), 320, 240, s);
    pumpFor(25);
    got = geometryOf(popupXid());
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    EXPECT_EQ(got.w, want.w);
    expectPopupPainted(Screen::grab(), got, "shown again");
    EXPECT_EQ(inputFocus(), fl_xid(host.win)) << "the popup took the focus when shown again";
}

TEST_F(Desktop, PopupStaysOnTheScreenAtTheCorner)
{
    DicSettings s = settings();
    s.popupOffsetY = -30;
    std::string text = sjis("■corner → 隅\n■edge → 端\n　〓〓〓 2 〓〓〓\n");
    Geometry want = show(text, 1010, 760, s);
    pumpFor(25);
    Geometry got = geometryOf(popupXid());
    int16_t sw, sh;
    libraryState()->platform.screenSize(libraryState()->platform.user, 1010, 760, &sw, &sh);
    EXPECT_EQ(got.x + got.w, sw);
    EXPECT_EQ(got.y + got.h, sh);
    EXPECT_EQ(got.x, want.x);
    EXPECT_EQ(got.y, want.y);
    Screen shot = Screen::grab();
    shot.save("popup-corner");
    expectPopupPainted(shot, got, "at the corner");
}

TEST_F(Desktop, TextComesBackAfterACoveringWindowGoes)
{
    DicSettings s = settings();
    std::string text = sjis("■cover → 覆い\n　〓〓〓 1 〓〓〓\n");
    show(text, 200, 420, s);
    pumpFor(25);
    Geometry g = geometryOf(popupXid());
    Screen before = Screen::grab();
    expectPopupPainted(before, g, "before");

    Fl_Window cover(g.x - 20, g.y - 20, g.w + 40, g.h + 40);
    cover.set_override();
    cover.color(fl_rgb_color(0, 0, 0xff));
    cover.end();
    cover.show();
    pumpFor(25);
    Screen covered = Screen::grab();
    covered.save("popup-covered");
    ASSERT_EQ(covered.countOther(g.x, g.y, g.x + g.w, g.y + g.h, rgbOf(kCover)), 0) << "the cover did not cover";
    cover.hide();
    pumpFor(25);
    Screen after = Screen::grab();
    after.save("popup-uncovered");
    expectPopupPainted(after, g, "after the cover went");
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
        Screen::grab().save("message-box");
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
            if (c.how == Cancel::Escape) Screen::grab().save("build-dialog");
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
        EXPECT_FALSE(fileExists(index)) << "the index of a cancelled build must go";
        EXPECT_TRUE(fileExists(dir.file("NMKDIC.LOG"))) << "the log of a cancelled build stays";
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

} // namespace
