// The index scan and block walk: the search key, the start entry (with the
// Japanese two-byte rule and the step back), and the ends of the walk: a
// headword past the word, the result limit, a block that cannot be read or
// the last block.  (The walk once ended after 20 blocks; real Japanese
// dictionaries hold far more blocks of one first character, so it no longer
// does: the cases that showed the bound now walk on to the end.)
#include "dic_fixture.h"
#include "index_scan.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// A dictionary of blocks with the given keys, each holding one comment line
// only, so that the matcher never stops the walk; block i begins at
// offset 16 * i.
struct Walk {
    DicFixture f;

    explicit Walk(char type, const std::vector<std::string> &keys)
    {
        std::string text;
        std::vector<TestBlock> entries;
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string line = "*block " + std::to_string(1000 + i) + "   \r\n";
            entries.push_back({(uint32_t)text.size(), keys[i], (uint16_t)line.size()});
            text += line;
        }
        f.makeRaw(type, text, entries);
        f.begin();
        f.ts.backend.blockReads.clear();
    }
    std::vector<int> blocks(const std::string &word)
    {
        EXPECT_EQ(searchDicIndex(f.st(), f.img(), word.c_str(), "", 1), DIC_MATCH_NONE);
        std::vector<int> out;
        for (uint64_t s : f.ts.backend.blockReads) out.push_back((int)(s / 16));
        return out;
    }
};

std::vector<int> range(int from, int to)
{
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

std::vector<std::string> letterKeys(int n)
{
    std::vector<std::string> keys;
    for (int i = 0; i < n; ++i) keys.push_back(std::string(1, (char)('a' + i / 26)) + (char)('a' + i % 26));
    return keys;
}

struct ScanCase {
    const char *name;
    char type;
    std::vector<std::string> keys;
    std::string word;
    std::vector<int> blocks;
};

TEST(IndexScan, StartEntryAndWalk)
{
    std::string japaneseKeys[] = {sjis("日一"), sjis("日中"), sjis("日本"), sjis("本")};
    std::vector<ScanCase> cases = {
        {"word before the first key", 'E', {"b", "c", "d"}, "a", {0, 1, 2}},
        {"search key equals the first key: starts at -1, walks to the end", 'E', letterKeys(25), "aa", range(0, 24)},
        {"word after every key", 'E', {"a", "b", "c"}, "z", {2}},
        {"start near the end", 'E', {"a", "b", "c", "d", "e"}, "d", {2, 3, 4}},
        {"past 20 blocks to the last", 'E', letterKeys(30), "ad1", range(3, 29)},
        {"three-byte word equal to a padded key", 'E', {"a", "aa", "abc", "b"}, "abc", {1, 2, 3}},
        {"the search key is six bytes", 'E', {"a", "abcdef", "b"}, "abcdefgh", {0, 1, 2}},
        {"E folds: APPLE equals apple", 'E', {"aaa", "ant", "apple"}, "APPLE", {1, 2}},
        {"F by byte: APPLE before ant", 'F', {"aaa", "ant", "apple"}, "APPLE", {0, 1, 2}},
        {"P by byte", 'P', {"a", "B", "b"}, "b", {1, 2}},
        {"S folds", 'S', {"a", "B", "b"}, "b", {0, 1, 2}},
        {"T folds", 'T', {"a", "B", "b"}, "b", {0, 1, 2}},
        {"Japanese word stops at its first character's blocks", 'E',
         {"a", "b", "c", "d", "e", "f", "g", japaneseKeys[0], japaneseKeys[1], japaneseKeys[2], japaneseKeys[3]},
         sjis("日本酒"), {6, 7, 8, 9, 10}},
        {"Japanese word beginning with ASCII in type E is placed folded", 'E', {"S", "a", "b"}, sjis("Tシャツ"), {2}},
        {"... and by bytes in type F", 'F', {"S", "a", "b"}, sjis("Tシャツ"), {0, 1, 2}},
        {"Japanese word beginning with a double-byte character: by bytes", 'E', {"S", "a", sjis("シ"), sjis("ス")},
         sjis("シャツ"), {1, 2, 3}},
        {"English word in type E is placed folded", 'E', {"S", "a", "b"}, "Tshirt", {2}},
        {"empty word: six spaces", 'E', {"a", "b"}, "", {0, 1}},
    };
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.name);
        Walk w(c.type, c.keys);
        EXPECT_EQ(w.blocks(c.word), c.blocks);
    }
}

TEST(IndexScan, EmptyIndexReadsNothing)
{
    DicFixture f;
    f.makeRaw('E', efLine("a", "1") + "\r\n", {});
    f.begin();
    f.ts.backend.opened.clear();
    f.ts.backend.blockReads.clear();
    EXPECT_EQ(searchDicIndex(f.st(), f.img(), "a", "", 1), DIC_MATCH_NONE);
    EXPECT_TRUE(f.ts.backend.opened.empty());
    EXPECT_TRUE(f.ts.backend.blockReads.empty());
}

TEST(IndexScan, ResultLimitInTheSecondBlockEndsTheWalk)
{
    DicFixture f;
    f.make('E', {{efLine("a", "1")}, {efLine("a", "2"), efLine("a", "3"), efLine("a", "4")}, {efLine("a", "5")}});
    f.begin(3);
    f.ts.backend.blockReads.clear();
    EXPECT_EQ(searchDicIndex(f.st(), f.img(), "a", "", 1), DIC_MATCH_FOUND);
    EXPECT_EQ(f.text(), entryLine("a", "1") + entryLine("a", "2") + entryLine("a", "3"));
    EXPECT_EQ(f.ts.backend.blockReads.size(), 2u);
}

TEST(IndexScan, StopsAtTheFirstHeadwordPastTheWord)
{
    DicFixture f;
    f.make('E', {{efLine("a", "1")}, {efLine("a", "2"), efLine("b", "x")}, {efLine("c", "5")}});
    f.begin();
    f.ts.backend.blockReads.clear();
    EXPECT_EQ(searchDicIndex(f.st(), f.img(), "a", "", 1), DIC_MATCH_FOUND);
    EXPECT_EQ(f.text(), entryLine("a", "1") + entryLine("a", "2"));
    EXPECT_EQ(f.ts.backend.blockReads.size(), 2u); // block 2 is not read
}

TEST(IndexScan, ResultIsTheLastNonZeroBlockResult)
{
    // Non-exact: block 0 lists a nearby entry (2), block 1 adds nothing.
    DicFixture f;
    f.make('E', {{efLine("ab", "1")}, {"*x"}, {efLine("b", "2")}});
    f.begin();
    EXPECT_EQ(searchDicIndex(f.st(), f.img(), "a", "", 0), DIC_MATCH_NEARBY);
    EXPECT_EQ(f.text(), nearbyLine("ab", "1"));
}

TEST(IndexScan, DictionaryDeletedAfterItsIndexWasLoaded)
{
    // The dictionary was opened with its index and stays open: the walk
    // reads that version.  (It once opened the file for every block and
    // found nothing.)  The next look-up reports the file gone.
    DicFixture f;
    f.make('E', {{efLine("a", "1")}, {efLine("b", "2")}});
    f.begin();
    ASSERT_EQ(unlink(f.dicPath.c_str()), 0);
    f.ts.backend.opened.clear();
    EXPECT_EQ(searchDicIndex(f.st(), f.img(), "a", "", 1), DIC_MATCH_FOUND);
    EXPECT_TRUE(f.ts.backend.opened.empty());
    EXPECT_EQ(f.text(), entryLine("a", "1"));
    EXPECT_EQ(f.lookUpWord("a"), "");
    EXPECT_EQ(f.settings.loadOk, 0);
    ASSERT_EQ(f.ts.backend.messages.size(), 1u);
}

} // namespace
