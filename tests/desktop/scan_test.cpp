// nrdic-scan on a real X server (run_desktop_tests.sh starts Xvfb and
// openbox around this program), with real clients: an xterm whose words
// are double-clicked through xdotool, and xsel setting the selection.
// Everything is checked from outside, as a user would see it: a mapped
// override-redirect window near the pointer whose pixels hold text, the
// focus still on the xterm, the entries nrdic-scan reports with -v, and
// how the process ends.  Screenshots go to $NRDIC_SHOT_DIR as PPM files.
#include <gtest/gtest.h>

#include "scan_support.h"
#include "screen_shot.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

// The popup's colours, chosen so that its text is easy to tell apart.
const char *const kTextColor = "c00000";
const char *const kBackColor = "ffffc0";

class Scan : public ::testing::Test {
protected:
    static XTerm term;
    static std::string dict;
    static std::string work;

    static void SetUpTestSuite()
    {
        ASSERT_TRUE(openTestDisplay()) << "no X display";
        ASSERT_TRUE(waitFor(windowManagerRuns, 10000)) << "no window manager";
        work = makeScratchDir();
        dict = work + "/sample-e.dic";
        ASSERT_TRUE(copyFile(std::string(NRDIC_DATA_DIR) + "/sample-e.dic", dict));
        ASSERT_EQ(runCommand({NRDIC_TOOL, "index", dict, "-t", "E"}, work + "/index.log"), 0);
        ASSERT_EQ(popupWindows().size(), 0u) << "an override-redirect window is up before any nrdic-scan";
        ASSERT_TRUE(term.start(work, {"add up the numbers", "I eat an apple"})) << "no xterm";
    }

    static void TearDownTestSuite() { term.stop(); }

    void SetUp() override
    {
        // Each test starts from the xterm holding the focus and no popup.
        ASSERT_TRUE(term.focus()) << "the xterm does not get the focus";
        ASSERT_TRUE(waitFor([] { return popupWindows().empty(); }, 3000));
    }

    // nrdic-scan on the fixture dictionary with phrases on, and options.
    static Process startScan(std::vector<std::string> options, const std::string &log)
    {
        std::vector<std::string> argv = {NRDIC_SCAN, "-v", "--no-config", "-d", dict, "--phrase",
                                         "--text-color", kTextColor, "--back-color", kBackColor};
        argv.insert(argv.end(), options.begin(), options.end());
        return Process::start(argv, work + "/" + log + ".log");
    }

    static void expectWatching(Process &scan)
    {
        ASSERT_TRUE(scan.waitForOutput("watching PRIMARY", 10000)) << scan.output();
    }
    // Points at p, makes text the selection and waits for the popup.
    static ::testing::AssertionResult popupFor(Process &scan, Point p, const std::string &text, Geometry *g)
    {
        if (!xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}))
            return ::testing::AssertionFailure() << "xdotool cannot move the pointer";
        if (!setSelection(text)) return ::testing::AssertionFailure() << "xsel cannot set the selection";
        if (!waitForPopup(g, 5000)) return ::testing::AssertionFailure() << "no popup for " << text << ": " << scan.output();
        return ::testing::AssertionSuccess();
    }
};

XTerm Scan::term;
std::string Scan::dict;
std::string Scan::work;

// The pixels of a popup in the text colour: red, little green and blue.
int textPixels(const Geometry &g)
{
    return ScreenShot::grab(testDisplay()).countReddish(g.x + 2, g.y + 2, g.x + g.w - 2, g.y + g.h - 2);
}

TEST_F(Scan, ADoubleClickedWordInXtermShowsItsEntriesBelowThePointerWithoutTakingTheFocus)
{
    Process scan = startScan({}, "double_click");
    expectWatching(scan);
    Point p = term.cell(1, 10); // "apple" in "I eat an apple"
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "--repeat", "2",
                         "--delay", "80", "1"}));
    Geometry g;
    ASSERT_TRUE(waitForPopup(&g, 5000)) << scan.output();
    ScreenShot::grab(testDisplay()).save("scan_double_click");
    EXPECT_TRUE(scan.waitForOutput("■apple → りんご", 3000)) << scan.output();
    EXPECT_TRUE(g.overrideRedirect);
    // Beside the pointer, below its line: the top edge under the pointer,
    // at most two lines further down.
    EXPECT_GE(g.x, p.x - 2);
    EXPECT_LE(g.x, p.x + 2);
    EXPECT_GT(g.y, p.y);
    EXPECT_LT(g.y, p.y + 2 * term.cellHeight());
    EXPECT_GT(textPixels(g), 30) << "no text in the popup";
    EXPECT_TRUE(term.hasFocus()) << "the popup took the focus";
    // Escape hides it; the xterm keeps the focus.
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(waitFor([] { return popupWindows().empty(); }, 3000));
    EXPECT_TRUE(term.hasFocus());
    scan.stop();
}

TEST_F(Scan, NearTheBottomOfTheScreenThePopupGoesAboveThePointersLine)
{
    Process scan = startScan({}, "bottom");
    expectWatching(scan);
    Point p = {300, 760}; // the screen is 768 pixels high
    Geometry g;
    ASSERT_TRUE(popupFor(scan, p, "eat", &g));
    ScreenShot::grab(testDisplay()).save("scan_bottom");
    EXPECT_LE(g.y + g.h, p.y) << "the popup covers the pointer's line";
    EXPECT_GT(g.y + g.h, p.y - 2 * term.cellHeight()) << "the popup is far above the pointer";
    EXPECT_GE(g.x, p.x - 2);
    EXPECT_LE(g.x, p.x + 2);
    scan.stop();
}

TEST_F(Scan, TheNextWordDecidesAPhraseEntry)
{
    Process scan = startScan({}, "phrase");
    expectWatching(scan);
    Point p = term.cell(0, 1);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}));
    // "add up": the phrase entry comes with the word's own.
    ASSERT_TRUE(setSelection("add up"));
    Geometry withPhrase, without;
    ASSERT_TRUE(waitForPopup(&withPhrase, 5000)) << scan.output();
    ASSERT_TRUE(scan.waitForOutput("■add up → 合計する", 3000)) << scan.output();
    ScreenShot::grab(testDisplay()).save("scan_phrase");
    // "add the": the same word, and no phrase goes on with "the".
    size_t seen = scan.output().size();
    ASSERT_TRUE(setSelection("add the"));
    ASSERT_TRUE(scan.waitForOutput("look-up \"add\" \"the\": shown", 5000, seen)) << scan.output();
    ASSERT_TRUE(waitForPopup(&without, 5000));
    std::string after = scan.output().substr(seen);
    EXPECT_NE(after.find("■add → "), std::string::npos) << after;
    EXPECT_EQ(after.find("■add up"), std::string::npos) << after;
    EXPECT_LT(without.h, withPhrase.h) << "the popup without the phrase entry is not smaller";

    // Two words dragged over in the xterm: the same as from xsel.
    seen = scan.output().size();
    Point from = term.cell(0, 0), to = term.cell(0, 6);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(from.x - term.cellWidth() / 2 + 1), std::to_string(from.y),
                         "mousedown", "1", "mousemove", std::to_string(to.x), std::to_string(to.y), "mouseup", "1"}));
    ASSERT_TRUE(scan.waitForOutput("look-up \"add\" \"up\": shown", 5000, seen)) << scan.output();
    EXPECT_TRUE(scan.waitForOutput("■add up → 合計する", 3000, seen)) << scan.output();
    EXPECT_TRUE(term.hasFocus());
    scan.stop();
}

TEST_F(Scan, ASelectionOfAPhraseAtMostIsLookedUpALongerOneIgnored)
{
    Process scan = startScan({}, "long");
    expectWatching(scan);
    Point p = term.cell(0, 1);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}));
    std::string sixty = "apple";
    while (sixty.size() < 60) sixty += " x";
    sixty.resize(60);
    ASSERT_TRUE(setSelection(sixty));
    Geometry g;
    EXPECT_TRUE(waitForPopup(&g, 5000)) << "60 characters: " << scan.output();
    ASSERT_TRUE(setSelection(sixty + "y"));
    ASSERT_TRUE(scan.waitForOutput("ignored: more than a phrase", 5000)) << scan.output();
    EXPECT_TRUE(popupWindows().empty()) << "61 characters looked up";
    // A selection without a word is ignored the same way.
    ASSERT_TRUE(setSelection("1234 !"));
    EXPECT_TRUE(scan.waitForOutput("ignored: no word", 5000)) << scan.output();
    EXPECT_TRUE(popupWindows().empty());
    scan.stop();
}

TEST_F(Scan, MovingThePointerAwayHidesThePopupAJitterDoesNot)
{
    Process scan = startScan({}, "away");
    expectWatching(scan);
    Point p = term.cell(1, 3); // "eat"
    Geometry g;
    ASSERT_TRUE(popupFor(scan, p, "eat", &g));
    // 8 pixels is a hand holding the mouse still.
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x + 8), std::to_string(p.y - 8)}));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(popupWindows().empty()) << "hidden by a move of 8 pixels";
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x + 40), std::to_string(p.y)}));
    EXPECT_TRUE(waitFor([] { return popupWindows().empty(); }, 3000)) << "still up after the pointer went";
    scan.stop();
}

TEST_F(Scan, AClickElsewhereHidesThePopup)
{
    Process scan = startScan({}, "click");
    expectWatching(scan);
    Point p = term.cell(1, 3);
    Geometry g;
    ASSERT_TRUE(popupFor(scan, p, "eat", &g));
    // A click without moving: on the word itself.
    ASSERT_TRUE(xdotool({"click", "1"}));
    EXPECT_TRUE(waitFor([] { return popupWindows().empty(); }, 3000));
    scan.stop();
}

TEST_F(Scan, TheModifierHoldsTheLookUpBackUntilItsKeyIsDown)
{
    Process scan = startScan({"--modifier", "shift"}, "modifier");
    expectWatching(scan);
    Point p = term.cell(1, 10);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}));
    ASSERT_TRUE(setSelection("apple"));
    ASSERT_TRUE(scan.waitForOutput("waiting for the modifier key", 5000)) << scan.output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(popupWindows().empty()) << "shown without the key";
    ASSERT_TRUE(xdotool({"keydown", "shift"}));
    Geometry g;
    EXPECT_TRUE(waitForPopup(&g, 5000)) << scan.output();
    // A selection made while the key is held shows at once.
    ASSERT_TRUE(setSelection("eat"));
    EXPECT_TRUE(scan.waitForOutput("look-up \"eat\" \"\": shown", 5000)) << scan.output();
    ASSERT_TRUE(xdotool({"keyup", "shift"}));
    EXPECT_TRUE(waitForPopup(&g, 3000));
    scan.stop();
}

TEST_F(Scan, TheDelayWaitsBeforeTheLookUp)
{
    Process scan = startScan({"--delay", "800"}, "delay");
    expectWatching(scan);
    Point p = term.cell(1, 3);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}));
    ASSERT_TRUE(setSelection("eat"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(popupWindows().empty()) << "shown before the delay";
    Geometry g;
    EXPECT_TRUE(waitForPopup(&g, 5000)) << scan.output();
    scan.stop();
}

TEST_F(Scan, ASecondInstanceOnTheDisplaySaysSoAndExits)
{
    Process first = startScan({}, "first");
    expectWatching(first);
    Process second = startScan({}, "second");
    int status = -1;
    ASSERT_TRUE(second.waitExit(&status, 10000)) << "the second instance stays";
    EXPECT_EQ(status, 0);
    EXPECT_NE(second.output().find("already running on this display"), std::string::npos) << second.output();
    EXPECT_TRUE(first.running());
    first.stop();
}

TEST_F(Scan, SigtermEndsItCleanlyAndLeavesNoWindow)
{
    Process scan = startScan({}, "sigterm");
    expectWatching(scan);
    Point p = term.cell(1, 3);
    Geometry g;
    ASSERT_TRUE(popupFor(scan, p, "eat", &g));
    scan.signal(SIGTERM);
    int status = -1;
    ASSERT_TRUE(scan.waitExit(&status, 10000));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(popupWindows().empty());
    EXPECT_FALSE(windowNamedExists("nrdic-scan"));
    // The display is free for the next one.
    Process next = startScan({}, "after_sigterm");
    expectWatching(next);
    next.stop();
}

TEST_F(Scan, OnceEndsWhenItsPopupHides)
{
    Process scan = startScan({"--once"}, "once");
    expectWatching(scan);
    Point p = term.cell(1, 3);
    Geometry g;
    ASSERT_TRUE(popupFor(scan, p, "eat", &g));
    EXPECT_TRUE(scan.running());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    int status = -1;
    ASSERT_TRUE(scan.waitExit(&status, 5000));
    EXPECT_EQ(status, 0);
}

TEST_F(Scan, OnceWithoutAnEntryEndsWithStatusOne)
{
    Process scan = startScan({"--once"}, "once_nothing");
    expectWatching(scan);
    // Ignored selections do not count: it waits on for a word.
    ASSERT_TRUE(setSelection("1234"));
    ASSERT_TRUE(scan.waitForOutput("ignored: no word", 5000)) << scan.output();
    EXPECT_TRUE(scan.running());
    ASSERT_TRUE(setSelection("zzzqx"));
    int status = -1;
    ASSERT_TRUE(scan.waitExit(&status, 5000)) << scan.output();
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(popupWindows().empty());
}

TEST_F(Scan, ALibraryMessageComesOnceNotAtEverySelection)
{
    // A dictionary without its index: every look-up fails the same way.
    std::string bare = work + "/bare.dic";
    ASSERT_TRUE(copyFile(dict, bare));
    Process scan = Process::start({NRDIC_SCAN, "-v", "--no-config", "-d", bare}, work + "/message.log");
    expectWatching(scan);
    Point p = term.cell(1, 3);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}));
    ASSERT_TRUE(setSelection("eat"));
    ASSERT_TRUE(waitFor([] { return windowNamedExists("zeredud"); }, 5000)) << scan.output();
    ScreenShot::grab(testDisplay()).save("scan_message");
    // A selection while the box is up waits for it.
    ASSERT_TRUE(setSelection("apple"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(scan.output().find("look-up \"apple\""), std::string::npos) << "a look-up inside the message box";
    // The box has the focus (the window manager gave it): Return closes it.
    xdotool({"search", "--name", "^zeredud$", "windowactivate", "--sync"});
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(waitFor([] { return !windowNamedExists("zeredud"); }, 5000)) << "the box stays";
    ASSERT_TRUE(scan.waitForOutput("look-up \"apple\" \"\": failed (", 5000)) << scan.output();
    ASSERT_TRUE(setSelection("add"));
    ASSERT_TRUE(scan.waitForOutput("look-up \"add\" \"\": failed (", 5000)) << scan.output();
    EXPECT_FALSE(windowNamedExists("zeredud")) << "the same message again";
    EXPECT_TRUE(scan.running()) << scan.output();
    scan.stop();
}

TEST_F(Scan, TheClipboardOptionWatchesTheClipboardOnly)
{
    Process scan = startScan({"--clipboard"}, "clipboard");
    ASSERT_TRUE(scan.waitForOutput("watching CLIPBOARD", 10000)) << scan.output();
    Point p = term.cell(1, 3);
    ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}));
    ASSERT_TRUE(setSelection("eat"));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(popupWindows().empty()) << "PRIMARY looked up";
    ASSERT_TRUE(setSelection("eat", "--clipboard"));
    Geometry g;
    EXPECT_TRUE(waitForPopup(&g, 5000)) << scan.output() << "popups: " << describePopups();
    scan.stop();
}

TEST_F(Scan, TheXServerGoingAwayEndsItCleanly)
{
    // A server of its own, so that the others stay.
    PrivateServer server;
    ASSERT_TRUE(server.start()) << "no second Xvfb";
    Process scan = Process::start({NRDIC_SCAN, "-v", "--no-config", "-d", dict}, work + "/lost.log",
                                  {"DISPLAY=" + server.display()});
    ASSERT_TRUE(scan.waitForOutput("watching PRIMARY", 10000)) << scan.output();
    server.stop();
    int status = -1;
    ASSERT_TRUE(scan.waitExit(&status, 10000)) << "still running without its server";
    EXPECT_EQ(status, 0);
    EXPECT_NE(scan.output().find("the X server went away"), std::string::npos) << scan.output();
}

} // namespace
