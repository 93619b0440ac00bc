// nrdic-view on the desktop, as a user sees it: the reader runs as its own
// process, the test clicks its words with xdotool and reads the screen
// back.  A word on the last line of the screen gets its popup above the
// line, whole and without taking the focus; a popup that appears under the
// pointer stays until the pointer really leaves the word, and Escape or a
// click elsewhere hides it.  The reader's words are found on the screen by
// their ink, so the test does not depend on the font's metrics.
#include "desktop_support.h"

#include "nrdic16_fltk.h"
#include "test_support.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const uint32_t kText = 0x000000c0; // RGB c00000
const uint32_t kBack = 0x00c0ffff; // RGB ffffc0

bool run(const std::string &cmd) { return std::system(cmd.c_str()) == 0; }

std::string output(const std::string &cmd)
{
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    char buf[256];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// The shown windows that bypass the window manager: the popups of every
// process on the display.
std::vector<Window> shownPopups()
{
    XSync(fl_display, False);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (!XQueryTree(fl_display, RootWindow(fl_display, fl_screen), &root, &parent, &children, &n)) return out;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(fl_display, children[i], &a) && a.override_redirect && a.map_state == IsViewable)
            out.push_back(children[i]);
    }
    if (children) XFree(children);
    return out;
}

// Whether a popup is shown.  FLTK destroys a window's X window when it is
// hidden and makes a new one when it is shown again.
bool viewable(Window popup)
{
    std::vector<Window> shown = shownPopups();
    return std::find(shown.begin(), shown.end(), popup) != shown.end();
}

// A run of screen rows or columns.
struct Span {
    int from, to; // to exclusive
};

bool dark(uint32_t p) { return (p >> 16) < 0x80 && ((p >> 8) & 0xff) < 0x80 && (p & 0xff) < 0x80; }

// Runs of rows (or columns) of the rectangle holding dark pixels (the
// reader's black text on white), split where gap rows or more have none.
std::vector<Span> inkRuns(const ScreenShot &s, int x0, int y0, int x1, int y1, bool rows, int gap)
{
    std::vector<Span> runs;
    int from = -1, blank = 0;
    int a0 = rows ? y0 : x0, a1 = rows ? y1 : x1;
    for (int a = a0; a < a1; ++a) {
        bool ink = false;
        for (int b = rows ? x0 : y0; b < (rows ? x1 : y1) && !ink; ++b) ink = dark(rows ? s.at(b, a) : s.at(a, b));
        if (ink) {
            if (from < 0) from = a;
            blank = 0;
        } else if (from >= 0 && ++blank >= gap) {
            runs.push_back({from, a - blank + 1});
            from = -1;
        }
    }
    if (from >= 0) runs.push_back({from, a1 - blank});
    return runs;
}

// A word of the reader's text on the screen: its ink's rows and columns.
struct WordInk {
    Span rows, cols;
    int midX() const { return (cols.from + cols.to) / 2; }
    int midY() const { return (rows.from + rows.to) / 2; }
};

class ReaderTest : public ::testing::Test {
protected:
    ScratchDir dir;
    pid_t pid = -1;
    Window window = 0; // the reader's window
    Geometry area{};   // its text view on the screen
    int lineHeight = 0;

    static void SetUpTestSuite()
    {
        fl_open_display();
        ASSERT_NE(fl_display, nullptr);
        ASSERT_TRUE(pumpUntil(windowManagerRuns)) << "no window manager";
    }

    void SetUp() override
    {
        writeFile(dir.file("dic.txt"), readFile(std::string(NRDIC_DATA_DIR) + "/sample-e.dic"));
        ASSERT_TRUE(run("cd '" + dir.path + "' && '" NRDIC_TOOL "' index dic.txt -t E >/dev/null 2>&1"));
        std::string text;
        for (int i = 0; i < 60; ++i) text += "apple took off from Tokyo " + std::to_string(i) + "\n";
        writeFile(dir.file("text.txt"), text);
        // The reader's text font: the backend's default, 16 pixels.
        lineHeight = nrdicFltkPlatform()->lineHeight(nullptr, nrdicFltkFont(nullptr, 16));
    }

    void TearDown() override
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
    }

    // Starts the reader on the text with the sample dictionary, phrase
    // matching on, the tests' colours, and options; moves its window so that
    // its top is at y and gives it the focus.
    void launch(std::vector<std::string> options, int y)
    {
        std::vector<std::string> args = {NRDIC_VIEW, "--no-config", "-d", dir.file("dic.txt"), "--phrase",
                                         "--text-color", "c00000", "--back-color", "ffffc0"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(dir.file("text.txt"));
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::vector<char *> argv;
            for (std::string &a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        std::string id;
        for (int i = 0; i < 250 && id.empty(); ++i) {
            id = output("xdotool search --pid " + std::to_string(pid) + " --name 'nrdic-view - ' 2>/dev/null");
            if (id.empty()) pumpFor(2);
        }
        ASSERT_FALSE(id.empty()) << "the reader's window did not appear";
        window = (Window)std::stoul(id);
        ASSERT_TRUE(run("xdotool windowmove --sync " + std::to_string(window) + " 100 " + std::to_string(y)));
        ASSERT_TRUE(run("xdotool windowactivate --sync " + std::to_string(window) + " 2>/dev/null"));
        ASSERT_TRUE(pumpUntil([&] { return inputFocus() == window; })) << "the reader did not get the focus";
        pumpFor(10);
        Geometry g = geometryOf(window);
        // The text view lies between the menu bar and the status line.
        area = {g.x + 2, g.y + 28, 780, 566, false};
    }

    // The words of the reader's lines on the screen, line by line.
    std::vector<std::vector<WordInk>> lines(const ScreenShot &s)
    {
        int bottom = std::min(area.y + area.h, s.h);
        std::vector<std::vector<WordInk>> out;
        for (Span rows : inkRuns(s, area.x, area.y, area.x + 400, bottom, true, 1)) {
            std::vector<WordInk> words;
            for (Span cols : inkRuns(s, area.x, rows.from, area.x + 400, rows.to, false, 5))
                words.push_back({rows, cols});
            out.push_back(words);
        }
        return out;
    }

    void click(int x, int y)
    {
        ASSERT_TRUE(run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1"));
    }

    // Clicks a word and returns the popup that appears (0: none).
    Window clickForPopup(const WordInk &w)
    {
        std::vector<Window> before = shownPopups();
        click(w.midX(), w.midY());
        Window popup = 0;
        pumpUntil([&] {
            for (Window p : shownPopups())
                if (std::find(before.begin(), before.end(), p) == before.end()) popup = p;
            return popup != 0;
        });
        return popup;
    }
};

TEST_F(ReaderTest, PopupForAWordOnTheLastLineOfTheScreen)
{
    // The window reaches past the screen's bottom edge, so that a line of
    // its text is the screen's last.
    launch({}, 400);
    ScreenShot s = ScreenShot::grab(fl_display);
    std::vector<std::vector<WordInk>> text = lines(s);
    ASSERT_GE(text.size(), 10u);
    const std::vector<WordInk> &last = text.back();
    ASSERT_GE(last.size(), 2u) << "the last line's words were not found";
    ASSERT_GE(last[1].rows.to + lineHeight, s.h) << "the last line seen is not the screen's last";
    Window focus = inputFocus();

    Window popup = clickForPopup(last[1]); // "took", followed by "off from Tokyo"
    ASSERT_NE(popup, 0u) << "no popup for the last line";
    pumpFor(25);
    ASSERT_TRUE(viewable(popup)) << "the popup hid itself";
    Geometry g = geometryOf(popup);
    ScreenShot shot = ScreenShot::grab(fl_display);
    shot.save("reader-last-line");
    // Above the word's line: its bottom edge at the line's top, which lies
    // above the ink of the line and less than a line above the ink's bottom.
    EXPECT_LE(g.y + g.h, last[1].rows.from) << "the popup covers the word";
    EXPECT_GT(g.y + g.h, last[1].rows.to - lineHeight) << "the popup is not right above the line";
    EXPECT_GE(g.y, 0);
    // Whole: the entries of "took" with "take off" among them (only the
    // next word "off" goes to the look-up as the following text), the
    // separator line and the margins.
    EXPECT_EQ(g.h, 7 * lineHeight + 10);
    expectPopupPainted(shot, g, kText, kBack, "reader, last line");
    expectLastLineWhole(shot, g, kBack, lineHeight, "reader, last line");
    EXPECT_EQ(inputFocus(), focus) << "the popup took the focus";
}

TEST_F(ReaderTest, PopupUnderThePointerStaysUntilThePointerLeavesTheWord)
{
    // A negative offset puts the popup over the word's own line, under the
    // pointer.
    launch({"--offset-y", std::to_string(-2 * lineHeight)}, 100);
    std::vector<std::vector<WordInk>> text = lines(ScreenShot::grab(fl_display));
    ASSERT_GE(text.size(), 10u);
    WordInk took = text[5][1];

    Window popup = clickForPopup(took);
    ASSERT_NE(popup, 0u) << "no popup";
    Geometry g = geometryOf(popup);
    ASSERT_TRUE(took.midX() >= g.x && took.midX() < g.x + g.w && took.midY() >= g.y && took.midY() < g.y + g.h)
        << "the popup is not under the pointer";
    pumpFor(25);
    EXPECT_TRUE(viewable(popup)) << "the popup hid itself when it appeared under the pointer";

    // Off the word, though still over the popup: it goes.
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(took.cols.to + 40) + " " + std::to_string(took.midY())));
    EXPECT_TRUE(pumpUntil([&] { return !viewable(popup); })) << "the pointer left the word, the popup stayed";

    // Escape hides it.
    popup = clickForPopup(took);
    ASSERT_NE(popup, 0u);
    ASSERT_TRUE(run("xdotool key Escape"));
    EXPECT_TRUE(pumpUntil([&] { return !viewable(popup); })) << "Escape did not hide the popup";

    // So does a click elsewhere in the window: on its status line.
    popup = clickForPopup(took);
    ASSERT_NE(popup, 0u);
    Geometry w = geometryOf(window);
    click(w.x + w.w / 2, w.y + w.h - 10);
    EXPECT_TRUE(pumpUntil([&] { return !viewable(popup); })) << "a click elsewhere did not hide the popup";
}

} // namespace
