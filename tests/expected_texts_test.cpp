// The tests' own spelling of the system's texts (support/expected_texts.h)
// checked against their readable forms converted by iconv, so that a slip
// in a hand-written byte cannot make the tests expect a wrong text.
#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

TEST(ExpectedTexts, SpelledAsTheirReadableForms)
{
    struct Case {
        std::string spelled, readable;
    } cases[] = {
        {entryLine("went", "go" + kPast), "■went → goの過去\n"},
        {nearbyLine("compute", "x"), "□compute  → x\n"},
        {efLine("apple", "ringo"), "■apple : ringo"},
        {separatorLine(3), "　〓〓〓 3 〓〓〓\n"},
        {"/d/a.NRI" + kCannotUse, "/d/a.NRI を使用できません"},
        {"/d/a.NRI" + kBroken, "/d/a.NRI が壊れています"},
        {"/d/a.dic" + kUpdated, "/d/a.dic が更新されています\nインデックスを作り直して下さい"},
        {madeText("/d/a.NRI"), "辞書のインデックス(/d/a.NRI)を作成しました\n"},
        {notMadeText("/d/a.NRI"), "辞書のインデックス(/d/a.NRI)を作成できませんでした\n"},
        {cannotUseLine("/d/a.dic"), "/d/a.dic を使用できません\n"},
        {cannotWriteText("/d/a.NRI"), "/d/a.NRI に書き込めません\n"},
    };
    for (const Case &c : cases) EXPECT_EQ(c.spelled, sjis(c.readable)) << c.readable;
}

} // namespace
