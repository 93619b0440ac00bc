// The word-form strategy: case variants, the full-stop and apostrophe
// restarts, inflection and irregular forms in their order, and the fallback
// listing with its lowered limit.
#include "dic_fixture.h"
#include "expected_texts.h"
#include "word_forms.h"

#include <gtest/gtest.h>

namespace {

struct FormCase {
    const char *name;
    char type;
    std::vector<std::string> lines; // one block, in the type's order
    std::string word;
    int16_t inflection;
    int16_t fallback;
    std::string expected;
};

std::vector<FormCase> formCases()
{
    std::string hw = sjis("ｱ");
    return {
        {"stopped finds stop", 'E', {efLine("go", "g"), efLine("stop", "s"), efLine("walk", "w")}, "stopped", 1, 0,
         entryLine("stop", "s")},
        {"no inflection without the slot's flag", 'E', {efLine("stop", "s")}, "stopped", 0, 0, ""},
        {"Went in type F: went, then go", 'F', {efLine("go", "g"), efLine("went", "go" + kPast)}, "Went", 1, 0,
         entryLine("went", "go" + kPast) + entryLine("go", "g")},
        {"went found directly follows go", 'E', {efLine("go", "g"), efLine("went", "go" + kPast)}, "went", 1, 0,
         entryLine("went", "go" + kPast) + entryLine("go", "g")},
        {"irregular forms need inflection", 'E', {efLine("go", "g"), efLine("went", "go" + kPast)}, "went", 0, 0,
         entryLine("went", "go" + kPast)},
        {"found word is inflected too", 'E', {efLine("book", "b"), efLine("books", "bs")}, "books", 1, 0,
         entryLine("books", "bs") + entryLine("book", "b")},
        {"etc. restarts as etc", 'E', {efLine("etc", "e")}, "etc.", 1, 0, entryLine("etc", "e")},
        {"don't restarts as don", 'E', {efLine("don", "d")}, "don't", 1, 0, entryLine("don", "d")},
        {"Mr. in type F: mr. stays, Mr follows", 'F', {efLine("Mr", "M"), efLine("mr.", "m")}, "Mr.", 1, 0,
         entryLine("mr.", "m") + entryLine("Mr", "M")},
        {"two full stops restart once", 'E', {efLine(".", "dot")}, "..", 1, 0, entryLine(".", "dot")},
        {"'tis restarts with the empty word", 'E', {"\x81\xa1 : empty", efLine("tis", "t")}, "'tis", 1, 0,
         entryLine("", "empty")},
        {"the empty word is looked up", 'E', {"\x81\xa1 : empty"}, "", 1, 0, entryLine("", "empty")},
        {"one letter found: no capitalised form", 'F', {efLine("A", "cap"), efLine("a", "low")}, "a", 1, 0,
         entryLine("a", "low")},
        {"one letter not found: capitalised form", 'F', {efLine("A", "cap")}, "a", 1, 0, entryLine("A", "cap")},
        {"found lower-case word adds its capitalised form", 'F', {efLine("Stop", "S"), efLine("stop", "s")}, "stop", 1,
         0, entryLine("stop", "s") + entryLine("Stop", "S")},
        {"capital word: lower form first", 'F', {efLine("STOP", "S"), efLine("Stop", "C"), efLine("stop", "s")},
         "STOP", 1, 0, entryLine("stop", "s") + entryLine("STOP", "S")},
        {"capital word not found: lower, then capitalised inflection", 'F',
         {efLine("Stop", "C"), efLine("stop", "s")}, "STOPPED", 1, 0, entryLine("stop", "s") + entryLine("Stop", "C")},
        {"no case variants in type E", 'E', {efLine("stop", "s")}, "STOP", 1, 0, entryLine("stop", "s")},
        {"kana after an apostrophe keeps inflection off", 'F', {efLine("Knives", "K"), efLine("knife", "k")},
         "knives'" + hw, 1, 0, entryLine("Knives", "K")},
        {"knives finds knife", 'E', {efLine("knife", "k")}, "knives", 1, 0, entryLine("knife", "k")},
        {"Japanese word ending in a full stop", 'E', {efLine(sjis("語"), "g")}, sjis("語") + ".", 1, 0,
         entryLine(sjis("語"), "g")},
        {"full-width full stop is kept", 'E', {efLine(sjis("語"), "g")}, sjis("語。"), 1, 0, entryLine(sjis("語"), "g")},
        {"fallback lists nearby headwords", 'T', {"compute\t1", "computer\t2", "con\t3"}, "comput", 1, 1,
         nearbyLine("compute", "1") + nearbyLine("computer", "2")},
        {"fallback in type F lists again for the lower-case form", 'F', {efLine("compute", "1"), efLine("con", "3")},
         "Comput", 1, 1, nearbyLine("compute", "1") + nearbyLine("compute", "1")},
        {"no fallback when something was found", 'E', {efLine("comput", "0"), efLine("compute", "1")}, "comput", 1, 1,
         entryLine("comput", "0")},
        {"no fallback unless asked", 'E', {efLine("compute", "1")}, "comput", 1, 0, ""},
    };
}

TEST(WordForms, Cases)
{
    for (const FormCase &c : formCases()) {
        SCOPED_TRACE(c.name);
        DicFixture f;
        f.make(c.type, {c.lines});
        f.begin();
        lookupWordForms(f.st(), f.img(), c.inflection, c.word.c_str(), "", c.fallback);
        EXPECT_EQ(f.text(), c.expected);
    }
}

TEST(WordForms, FallbackLowersTheLimitTo50)
{
    for (auto [limit, after] : std::vector<std::pair<int16_t, int16_t>>{{100, 50}, {50, 50}, {49, 49}, {3, 3}}) {
        SCOPED_TRACE(limit);
        DicFixture f;
        std::vector<std::string> lines;
        for (int i = 0; i < 60; ++i) lines.push_back("comput" + std::to_string(100 + i) + "\tx");
        f.make('T', {lines});
        f.begin(limit);
        lookupWordForms(f.st(), f.img(), 1, "comput", "", 1);
        EXPECT_EQ(f.st()->resultLimit, after);
        std::string text = f.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), after);
    }
}

TEST(WordForms, EachPassCountsAfresh)
{
    // Type F, limit 2: the first pass writes two entries of "etc.", the
    // restart with "Etc" counts from 0 and writes two more.
    DicFixture f;
    f.make('F', {{efLine("Etc", "1"), efLine("Etc", "2"), efLine("Etc", "3"), efLine("etc.", "4"),
                  efLine("etc.", "5"), efLine("etc.", "6")}});
    f.begin(2);
    lookupWordForms(f.st(), f.img(), 0, "Etc.", "", 0);
    EXPECT_EQ(f.text(), entryLine("etc.", "4") + entryLine("etc.", "5") + entryLine("Etc", "1") +
                            entryLine("Etc", "2"));
}

TEST(WordForms, FullBufferStopsTheForms)
{
    DicFixture f;
    f.make('F', {{efLine("Stop", "S"), efLine("stop", "s")}});
    size_t one = entryLine("stop", "s").size();
    f.begin(100, one + 1 + DIC_SEPARATOR_MAX + 2);
    f.ts.backend.blockReads.clear();
    // The plain path reads the block for every form it tries (the fast one
    // copies a block it read before in the same search), so that its reads
    // count the forms.
    f.st()->plainSearch = true;
    lookupWordForms(f.st(), f.img(), 1, "stop", "", 1);
    EXPECT_EQ(f.text(), entryLine("stop", "s"));
    EXPECT_TRUE(f.st()->resultFull);
    // The look-up of "Stop" that did not fit is the last one tried.
    EXPECT_EQ(f.ts.backend.blockReads.size(), 2u);
}

TEST(WordForms, NoImageOrNoResultText)
{
    DicFixture f;
    f.make('E', {{efLine("a", "1")}});
    f.begin();
    f.st()->resultCount = 9;
    lookupWordForms(f.st(), nullptr, 1, "a", "", 1);
    EXPECT_EQ(f.st()->resultCount, 0);
    EXPECT_EQ(f.text(), "");
    f.st()->resultText = nullptr;
    f.ts.backend.opened.clear();
    lookupWordForms(f.st(), f.img(), 1, "a", "", 1);
    EXPECT_TRUE(f.ts.backend.opened.empty());
}

} // namespace
