// The result popup through the recording backend's fixed metrics (8 pixels a
// byte, 16 a line): line breaking, the width search on screens of 640, 800
// and 1024 pixels, placement at the screen edges, the margins and colours,
// hiding, creation once, and repaints that bring the text back.
#include "dic_fixture.h"
#include "driver.h"
#include "popup.h"
#include "test_support.h"


#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// n double-byte characters (16 pixels each), breakable between any two.
std::string wide(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += "\x82\xa0"; // "あ"
    return s;
}

struct PopupTest : ::testing::Test {
    TestState ts;
    DicSettings s{};
    RecordingBackend &b = ts.backend;

    void SetUp() override
    {
        s.textColor = 0x000000ff;
        s.backColor = 0x00e0ffff;
        s.hFont = 0x77;
    }

    std::vector<std::string> lines(const std::string &text, int width, int16_t *right = nullptr)
    {
        PopupText t;
        preparePopupText(ts.st, 0, text.c_str(), &t);
        std::vector<PopupLine> ls;
        int16_t r, bottom;
        layoutPopupText(ts.st, t, width, &ls, &r, &bottom);
        EXPECT_EQ(bottom, (int)ls.size() * 16);
        if (right) *right = r;
        std::vector<std::string> out;
        for (const PopupLine &l : ls) out.push_back(text.substr((size_t)l.start, (size_t)l.length));
        return out;
    }

    PopupWidthSearch search(const std::string &text, int16_t y, int16_t sw, int16_t sh)
    {
        PopupText t;
        preparePopupText(ts.st, 0, text.c_str(), &t);
        PopupWidthSearch r;
        searchPopupWidth(ts.st, t, y, sw, sh, &r);
        return r;
    }

    // Shows text at (x, y) and returns the log of the display.
    std::vector<std::string> show(const std::string &text, int16_t x, int16_t y)
    {
        ts.st->settings = s;
        b.log.clear();
        showResultPopup(ts.st, text.c_str(), x, y, &s);
        return b.log;
    }

    std::string finalMove()
    {
        std::string last;
        for (const std::string &l : b.log)
            if (l.rfind("move ", 0) == 0) last = l;
        return last;
    }
};

TEST_F(PopupTest, LineBreaking)
{
    struct Case {
        const char *name;
        std::string text;
        int width;
        std::vector<std::string> expected;
        int right;
    } cases[] = {
        {"break at the space", "hello world", 80, {"hello", "world"}, 40},
        {"exactly fits", "hello world", 88, {"hello world"}, 88},
        {"one pixel short", "hello world", 87, {"hello", "world"}, 40},
        {"line feeds honoured", "ab\ncd", 800, {"ab", "cd"}, 16},
        {"empty line kept", "ab\n\ncd", 800, {"ab", "", "cd"}, 16},
        {"final line feed starts no line", "ab\n", 800, {"ab"}, 16},
        {"lone line feed is one empty line", "\n", 800, {""}, 0},
        {"between double-byte characters", wide(5), 40, {wide(2), wide(2), wide(1)}, 32},
        {"never inside a double-byte character", wide(2), 24, {wide(1), wide(1)}, 16},
        {"character wider than the line stands alone", wide(2), 8, {wide(1), wide(1)}, 16},
        {"word wider than the line broken by characters", "abcdefghij", 32, {"abcd", "efgh", "ij"}, 32},
        {"long word after a short one", "ab abcdefghij", 32, {"ab", "abcd", "efgh", "ij"}, 32},
        {"leading spaces of a paragraph kept", "  ab", 80, {"  ab"}, 32},
        {"spaces at a break dropped", "ab   cd", 32, {"ab", "cd"}, 16},
        {"trailing spaces not counted", "ab  ", 80, {"ab"}, 16},
        {"break between a word and a kanji", "ab" + wide(2), 40, {"ab" + wide(1), wide(1)}, 32},
        {"half-width kana are single bytes", "\xb1\xb2\xb3", 16, {"\xb1\xb2", "\xb3"}, 16},
        {"lead byte without its second byte", "ab\x82", 80, {"ab\x82"}, 24},
        // A body cut at 1000 bytes inside a double-byte character leaves a
        // lead byte before the line feed: the line feed still ends the line.
        {"lone lead byte before a line feed", "ab\x82\ncd", 800, {"ab\x82", "cd"}, 24},
        {"lone lead byte after a double-byte character", wide(1) + "\x82\n" + wide(1), 800,
         {wide(1) + "\x82", wide(1)}, 24},
        {"lone lead bytes alone on their lines", "\x82\n\x82\n", 800, {"\x82", "\x82"}, 8},
        {"lone lead byte broken off a long word", "abcd\x82\nef", 32, {"abcd", "\x82", "ef"}, 32},
        {"second byte that looks like a space-free letter", "\x83\x41\x83\x41", 16, {"\x83\x41", "\x83\x41"}, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int16_t right = -1;
        EXPECT_EQ(lines(c.text, c.width, &right), c.expected);
        EXPECT_EQ(right, c.right);
    }
}

TEST_F(PopupTest, WidthSearch)
{
    // 200 wide characters: 28 a line at 450, 34 at 550, 40 at 650, 46 at
    // 750; 8, 6, 5 and 5 lines.
    std::string tall;
    for (int i = 0; i < 50; ++i) tall += wide(37) + "\n"; // lines of 592 pixels
    struct Case {
        const char *name;
        std::string text;
        int16_t y, sw, sh;
        std::vector<int16_t> tried;
        int16_t right, bottom;
    } cases[] = {
        {"800: fits at 650", wide(200), 0, 800, 100, {450, 550, 650}, 640, 80},
        {"800: stops after 750", wide(200), 0, 800, 50, {450, 550, 650, 750}, 736, 80},
        {"800: fits at once", wide(200), 0, 800, 600, {450}, 448, 128},
        {"640: wider than 620 at 650, measured again", wide(200), 0, 640, 50, {450, 550, 650, 620}, 608, 96},
        {"640: not wider at 650, stops there", tall, 0, 640, 100, {450, 550, 650}, 592, 800},
        {"1024: start 512, fits at 712", wide(200), 0, 1024, 100, {512, 612, 712}, 704, 80},
        {"1024: all passes, 1012 measured again at 1004", wide(400), 0, 1024, 50,
         {512, 612, 712, 812, 912, 1012, 1004}, 992, 112},
        {"fit counts from y", wide(200), 20, 800, 100, {450, 550, 650, 750}, 736, 80},
        {"fit needs 10 pixels below the text", wide(200), 0, 800, 90, {450, 550, 650, 750}, 736, 80},
        {"ten passes at most", wide(2000), 0, 4000, 16, {2000, 2100, 2200, 2300, 2400, 2500, 2600, 2700, 2800, 2900},
         2896, 192},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PopupWidthSearch r = search(c.text, c.y, c.sw, c.sh);
        EXPECT_EQ(std::vector<int16_t>(r.tried, r.tried + r.triedCount), c.tried);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
    }
}

// The window is 10 pixels higher than the text, the same 5-pixel margin
// below the last line as above the first; it used to be exactly as high as
// the text, which cut the last line (usually the separator).
TEST_F(PopupTest, DisplayShowsMovesAndPaints)
{
    ASSERT_EQ(initPopup(ts.st), (NrHandle)0x5050);
    s.popupShown = 0;
    std::vector<std::string> log = show("abc\nde", 100, 200);
    std::vector<std::string> expected = {
        "move 100,200 1x1",
        "show",
        "move 100,200 34x42", // 3 characters + 10, two lines + 10
        "update",
        "rect 0,0,34,42 fill e0ffff frame ff",
        "text 5,5 clip 37 font 119 color ff back e0ffff [abc]",
        "text 5,21 clip 37 font 119 color ff back e0ffff [de]",
    };
    EXPECT_EQ(log, expected);
    EXPECT_EQ(s.popupShown, 1);
}

TEST_F(PopupTest, Placement)
{
    std::string fiveLines = "ab\nab\nab\nab\nab\n";
    std::string fortyLines, sixtyLines;
    for (int i = 0; i < 40; ++i) fortyLines += "ab\n";
    for (int i = 0; i < 60; ++i) sixtyLines += "ab\n";
    struct Case {
        const char *name;
        std::string text;
        int16_t x, y, offset, sw, sh;
        int charWidth;
        std::string move;
    } cases[] = {
        {"inside the screen", "abc", 100, 200, 0, 1024, 768, 8, "move 100,200 34x26"},
        {"right edge: moved left", std::string(30, 'a'), 1000, 200, 0, 1024, 768, 8, "move 774,200 250x26"},
        {"right edge exactly", std::string(30, 'a'), 774, 200, 0, 1024, 768, 8, "move 774,200 250x26"},
        {"right edge: never left of 0", wide(1), 300, 200, 0, 640, 480, 400, "move 0,200 810x26"},
        // Not fitting below, the popup goes above the point with its bottom
        // edge at y (it used to be pushed up over the point, covering the
        // word the host's line holds).
        {"bottom: above the point", fiveLines, 10, 700, 0, 1024, 768, 8, "move 10,610 26x90"},
        {"bottom exactly", fiveLines, 10, 678, 0, 1024, 768, 8, "move 10,678 26x90"},
        {"bottom: one pixel more goes above", fiveLines, 10, 679, 0, 1024, 768, 8, "move 10,589 26x90"},
        {"above: the offset not taken off", fiveLines, 10, 700, 20, 1024, 768, 8, "move 10,610 26x90"},
        {"above exactly", fiveLines, 10, 90, 700, 1024, 768, 8, "move 10,0 26x90"},
        {"neither below nor above: kept on the screen", fortyLines, 10, 400, 20, 1024, 768, 8, "move 10,118 26x650"},
        {"taller than the screen: at the top", sixtyLines, 10, 300, 0, 1024, 768, 8, "move 10,0 26x970"},
        {"negative offset: above the point", "abc", 100, 300, -40, 1024, 768, 8, "move 100,260 34x26"},
        {"positive offset", "abc", 100, 300, 25, 1024, 768, 8, "move 100,325 34x26"},
    };
    ASSERT_NE(initPopup(ts.st), 0u);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s.popupOffsetY = c.offset;
        b.screenWidth = c.sw;
        b.screenHeight = c.sh;
        b.charWidth = c.charWidth;
        std::vector<std::string> log = show(c.text, c.x, c.y);
        ASSERT_GE(log.size(), 2u);
        // First at the point (offset added) as a 1 x 1 window, shown.
        EXPECT_EQ(log[0], "move " + std::to_string(c.x) + "," + std::to_string(c.y + c.offset) + " 1x1");
        EXPECT_EQ(log[1], "show");
        EXPECT_EQ(finalMove(), c.move);
    }
}

// A host passes the top of the word's line as y and the line's height as
// popupOffsetY: the popup goes below the line, or above it at the bottom of
// the screen, whole and never over the word.
TEST(PopupThroughDicStart, TopMiddleAndBottomOfTheScreen)
{
    struct Case {
        const char *name;
        int16_t x, y;
        std::string move;
    } cases[] = {
        {"top: below the line", 20, 0, "move 20,16 146x42"},
        {"middle: below the line", 500, 376, "move 500,392 146x42"},
        {"bottom: above the line, moved left", 900, 752, "move 878,710 146x42"},
    };
    DicFixture f;
    f.make('E', {{sjis("■apple : りんご"), sjis("■banana : バナナ")}});
    RecordingBackend &b = f.ts.backend;
    ASSERT_NE(initPopup(f.st()), 0u);
    // "■apple → りんご" and the separator line: 17 bytes each.
    const int lineHeight = 16, bytesWide = 17;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f.settings.popupOffsetY = lineHeight;
        f.settings.popupShown = 0;
        b.log.clear();
        std::vector<char> result(NRDIC_RESULT_SIZE);
        ASSERT_EQ(dicStart(f.st(), "apple", "", c.x, c.y, 1, 100, result.data(), result.size(), &f.settings), 1);
        EXPECT_EQ(std::string(result.data()), sjis("■apple → りんご\n　〓〓〓 1 〓〓〓\n"));
        EXPECT_EQ(f.settings.popupShown, 1);
        std::string last;
        std::vector<std::string> texts;
        for (const std::string &l : b.log) {
            if (l.rfind("move ", 0) == 0) last = l;
            if (l.rfind("text ", 0) == 0) texts.push_back(l);
        }
        EXPECT_EQ(last, c.move);
        EXPECT_EQ(last.substr(last.find(' ', 5) + 1), std::to_string(bytesWide * 8 + 10) + "x" +
                                                          std::to_string(2 * lineHeight + 10));
        // Both lines drawn, the separator whole above the bottom margin.
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[1].substr(0, 18), "text 5,21 clip 37 ");
    }
}

TEST_F(PopupTest, LastLineWholeWithAMarginBelow)
{
    // Changed on purpose: the last line used to be clipped 5 pixels short
    // at the window's bottom edge; now it ends 5 pixels above it.
    ASSERT_NE(initPopup(ts.st), 0u);
    std::vector<std::string> log = show("ab\ncd", 0, 0);
    EXPECT_EQ(finalMove(), "move 0,0 26x42");
    EXPECT_EQ(log.back(), "text 5,21 clip 37 font 119 color ff back e0ffff [cd]");
}

TEST_F(PopupTest, EmptyTextHides)
{
    ASSERT_NE(initPopup(ts.st), 0u);
    show("abc", 10, 10);
    s.popupShown = 0;
    EXPECT_EQ(show("", 10, 10), std::vector<std::string>{"hide"});
    EXPECT_EQ(s.popupShown, 0);
    // Nothing is left to repaint.
    b.log.clear();
    b.repaint();
    ASSERT_EQ(b.log.size(), 1u);
    EXPECT_EQ(b.log[0].rfind("rect ", 0), 0u);
}

TEST_F(PopupTest, NothingBeforeInitDictionary)
{
    s.popupShown = 0;
    EXPECT_TRUE(show("abc", 10, 10).empty());
    EXPECT_EQ(s.popupShown, 0);
}

TEST_F(PopupTest, CreatedOnce)
{
    NrHandle first = initPopup(ts.st);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(initPopup(ts.st), first);
    EXPECT_EQ(b.log, std::vector<std::string>{"popupCreate"});
}

TEST_F(PopupTest, FailedCreationTriedAgain)
{
    b.popupCreateFails = true;
    EXPECT_EQ(initPopup(ts.st), 0u);
    EXPECT_EQ(ts.st->popupWindow, 0u);
    b.popupCreateFails = false;
    EXPECT_EQ(initPopup(ts.st), (NrHandle)0x5050);
    EXPECT_EQ(b.log, (std::vector<std::string>{"popupCreate", "popupCreate"}));
}

TEST_F(PopupTest, RepaintDrawsTheKeptText)
{
    ASSERT_NE(initPopup(ts.st), 0u);
    std::vector<std::string> shown = show("hello world", 50, 60);
    std::vector<std::string> painted(shown.end() - 2, shown.end());
    // Another window stops covering it: frame, background and text again.
    b.log.clear();
    b.repaint();
    EXPECT_EQ(b.log, painted);
    // The colours are those of the latest look-up.
    ts.st->settings.textColor = 0x00112233;
    ts.st->settings.backColor = 0x00445566;
    b.log.clear();
    b.repaint();
    EXPECT_EQ(b.log, (std::vector<std::string>{"rect 0,0,98,26 fill 445566 frame 112233",
                                                "text 5,5 clip 21 font 119 color 112233 back 445566 [hello world]"}));
}

} // namespace
