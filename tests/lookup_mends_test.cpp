// Look-ups on dictionaries as real ones are written.  Each case here mends
// what the first design did wrong: a Japanese word's walk was cut after 20
// blocks (the headwords that begin with one kana fill far more), a Japanese
// word that begins with ASCII bytes was placed among the keys by bytes in the
// case-folded types, "went : go の過去" gave the base word "go " with its
// space, and the block reads and the date check used the dictionary path
// stored in the index instead of the slot's own dictionary.
#include "dic_fixture.h"

#include "platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace {

const std::string kPast = "\x82\xcc\x89\xdf\x8b\x8e"; // の過去
const std::string kCannotUse = " \x82\xf0\x8eg\x97p\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"; // を使用できません
const std::string kUpdated = " \x82\xaa\x8dX\x90V\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n"; // が更新されています\n

// One hiragana of Shift-JIS by its second byte (0x9F to 0xF1).
std::string kana(int second) { return std::string("\x82") + (char)second; }
const int kA = 0xA0, kI = 0xA2, kU = 0xA4, kE = 0xA6, kO = 0xA8, kKu = 0xAD, kKe = 0xAF, kRu = 0xE9,
          kMa = 0xDC, kMi = 0xDD;

// A type E dictionary: a block of English words, then the headwords that
// begin with く in blocks of ten, the first of them く itself, the word
// くるま in the block 40 blocks after it, then a block of け.
std::vector<std::vector<std::string>> kuDictionary()
{
    std::vector<std::vector<std::string>> blocks = {{efLine("apple", "1"), efLine("book", "2")}};
    std::vector<std::string> ku = {efLine(kana(kKu), "nine")};
    for (int second : {kA, kI, kU, kE, kO})
        for (int third = 0x9F; third <= 0xF1; ++third) ku.push_back(efLine(kana(kKu) + kana(second) + kana(third), "f"));
    ku.resize(400);
    ku.push_back(efLine(kana(kKu) + kana(kRu), "come"));
    ku.push_back(efLine(kana(kKu) + kana(kRu) + kana(kMa), "car"));
    ku.push_back(efLine(kana(kKu) + kana(kRu) + kana(kMi), "walnut"));
    for (size_t i = 0; i < ku.size(); i += 10)
        blocks.push_back(std::vector<std::string>(ku.begin() + (long)i, ku.begin() + (long)std::min(ku.size(), i + 10)));
    blocks.push_back({efLine(kana(kKe), "hair"), efLine(kana(kKe) + kana(kA), "x")});
    return blocks;
}

TEST(LookupMends, JapaneseWordFortyBlocksIntoItsFirstCharacter)
{
    DicFixture f;
    auto blocks = kuDictionary();
    ASSERT_EQ(blocks[41].front(), efLine(kana(kKu) + kana(kRu), "come")); // block 40 after the first く block
    f.make('E', blocks);
    std::string kuruma = kana(kKu) + kana(kRu) + kana(kMa);
    std::string want = entryLine(kana(kKu), "nine") + entryLine(kana(kKu) + kana(kRu), "come") +
                       entryLine(kuruma, "car") + separatorLine(1);
    // The first look-up reads its way there; the second may skip what it has
    // seen, and must answer the same.
    EXPECT_EQ(f.lookUpWord(kuruma), want);
    EXPECT_EQ(f.lookUpWord(kuruma), want);
    EXPECT_EQ(f.lookUpWord(kuruma + kana(kA)), want);
    EXPECT_EQ(f.lookUpWord(kana(kKe) + kana(kKu)), entryLine(kana(kKe), "hair") + separatorLine(1));
    EXPECT_EQ(f.lookUpWord("book"), entryLine("book", "2") + separatorLine(1));
    // A filler deep in the run, and a word between the fillers that has only
    // く as its beginning.
    std::string filler = kana(kKu) + kana(kO) + kana(0xA0);
    EXPECT_EQ(f.lookUpWord(filler), entryLine(kana(kKu), "nine") + entryLine(filler, "f") + separatorLine(1));
    EXPECT_EQ(f.lookUpWord(kana(kKu) + kana(0xB0)), entryLine(kana(kKu), "nine") + separatorLine(1));
}

TEST(LookupMends, WalkGoesOnToTheLastEntryWhenNothingStopsIt)
{
    // 30 blocks of comment lines, then an entry: nothing stops the walk of a
    // word that sorts before all keys, so it reaches the last block.
    DicFixture f;
    std::vector<std::vector<std::string>> blocks;
    for (int i = 0; i < 30; ++i) blocks.push_back({"*comment " + std::to_string(i)});
    blocks.push_back({efLine("zz", "last")});
    f.make('E', blocks);
    EXPECT_EQ(f.lookUpWord(kana(kA)), "");
    EXPECT_EQ(f.lookUpWord("zz"), entryLine("zz", "last") + separatorLine(1));
}

// An E dictionary of several hundred blocks: three-letter words of every
// first and second letter, five to a block, with "Tシャツ" where a folded
// sort puts it: after every word that begins with t, before u.
TEST(LookupMends, JapaneseWordBeginningWithAsciiIsPlacedFolded)
{
    std::string tshirt = "T" + sjis("シャツ");
    std::vector<std::string> lines;
    for (char a = 'a'; a <= 'z'; ++a) {
        if (a == 'u') lines.push_back(efLine(tshirt, "shirt"));
        for (char b = 'a'; b <= 'z'; ++b)
            for (char c : {'a', 'e', 'i', 'o', 'u'}) lines.push_back(efLine(std::string{a, b, c}, "w"));
    }
    std::vector<std::vector<std::string>> blocks;
    for (size_t i = 0; i < lines.size(); i += 5)
        blocks.push_back(std::vector<std::string>(lines.begin() + (long)i, lines.begin() + (long)std::min(lines.size(), i + 5)));
    ASSERT_GT(blocks.size(), 600u);
    DicFixture f;
    f.make('E', blocks);
    for (const std::string &word : {tshirt, "t" + sjis("シャツ")}) {
        SCOPED_TRACE(word);
        f.ts.backend.blockReads.clear();
        EXPECT_EQ(f.lookUpWord(word), entryLine(tshirt, "shirt") + separatorLine(1));
        // Placed beside its entry, not at entry 0.
        EXPECT_LE(f.ts.backend.blockReads.size(), 3u);
    }
}

TEST(LookupMends, IrregularPastWithASpaceBeforeTheMarker)
{
    struct Case {
        const char *name;
        std::string body;
        std::string want;
    } cases[] = {
        {"went : go の過去", "go " + kPast, entryLine("went", "go " + kPast) + entryLine("go", sjis("行く"))},
        {"several spaces", "go   " + kPast, entryLine("went", "go   " + kPast) + entryLine("go", sjis("行く"))},
        {"no space", "go" + kPast, entryLine("went", "go" + kPast) + entryLine("go", sjis("行く"))},
        // The body begins after the colon's spaces: the marker follows the
        // arrow's space, with no letter before it.
        {"only spaces before the marker", "   " + kPast, entryLine("went", kPast)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DicFixture f;
        f.make('E', {{efLine("go", sjis("行く")), efLine("went", c.body)}});
        EXPECT_EQ(f.lookUpWord("went"), c.want + separatorLine(1));
    }
}

// The slot's own dictionary is the one checked and read, wherever the index
// says its dictionary was.
struct OwnDictionary : ::testing::Test {
    TestState ts;
    ScratchDir dir;
    DicSettings settings{};
    std::string dicPath;

    // A dictionary with its index in folder name; the index names it there.
    void make(const std::string &folder, const std::string &body, time_t when)
    {
        std::filesystem::create_directories(dir.file(folder));
        std::string dic = dir.file(folder + "/words.txt");
        std::string text = efLine("apple", body) + "\r\n";
        writeFile(dic, text);
        setFileTime(dic, when);
        writeFile(deriveIndexPath(dic.c_str()), makeIndexBytes(dic, 'E', {{0, "apple", (uint16_t)text.size()}}));
    }
    std::string lookUpIn(const std::string &dic, const std::string &word = "apple")
    {
        dicPath = dic;
        settings.dicPath[0] = dicPath.c_str();
        settings.enabled[0] = 1;
        return lookUp(ts.st, settings, word);
    }
    std::string lastMessage() const { return ts.backend.messages.empty() ? "" : ts.backend.messages.back().text; }
};

TEST_F(OwnDictionary, MovedTogetherWithItsIndex)
{
    make("old", "one", 1700000000);
    std::filesystem::rename(dir.file("old"), dir.file("new"));
    std::string dic = dir.file("new/words.txt");
    EXPECT_EQ(lookUpIn(dic), entryLine("apple", "one") + separatorLine(1));
    EXPECT_TRUE(ts.backend.messages.empty());
    for (const std::string &opened : ts.backend.opened) EXPECT_EQ(opened.find(dir.file("old")), std::string::npos);
    // Changed in its new place: the message names the new place.
    setFileTime(dic, 1700000100);
    EXPECT_EQ(lookUpIn(dic), "");
    EXPECT_EQ(settings.loadOk, 0);
    EXPECT_EQ(lastMessage().substr(0, resolveFullPath(dic.c_str()).size() + kUpdated.size()),
              resolveFullPath(dic.c_str()) + kUpdated);
    // Deleted there: "cannot use" with the slot's dictionary.
    ASSERT_EQ(unlink(dic.c_str()), 0);
    EXPECT_EQ(lookUpIn(dic), "");
    EXPECT_EQ(lastMessage(), resolveFullPath(dic.c_str()) + kCannotUse);
}

TEST_F(OwnDictionary, IndexCopiedBesideAnotherDictionary)
{
    make("first", "one", 1700000000);
    make("second", "two", 1700000000);
    std::filesystem::copy_file(dir.file("first/words.NRI"), dir.file("second/words.NRI"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(lookUpIn(dir.file("second/words.txt")), entryLine("apple", "two") + separatorLine(1));
    // The first dictionary gone changes nothing for the second.
    ASSERT_EQ(unlink(dir.file("first/words.txt").c_str()), 0);
    EXPECT_EQ(lookUpIn(dir.file("second/words.txt")), entryLine("apple", "two") + separatorLine(1));
    EXPECT_TRUE(ts.backend.messages.empty());
}

TEST_F(OwnDictionary, TwoSlotsOneIndexPathTwoDictionaries)
{
    // words.txt and words.dic share the index words.NRI: each slot reads its
    // own dictionary through it.
    make("d", "one", 1700000000);
    std::string other = dir.file("d/words.dic");
    writeFile(other, efLine("apple", "two") + "\r\n");
    setFileTime(other, 1700000000);
    std::string first = dir.file("d/words.txt");
    settings.dicPath[0] = first.c_str();
    settings.dicPath[1] = other.c_str();
    settings.enabled[0] = settings.enabled[1] = 1;
    EXPECT_EQ(lookUp(ts.st, settings, "apple"),
              entryLine("apple", "one") + separatorLine(1) + entryLine("apple", "two") + separatorLine(2));
}

} // namespace
