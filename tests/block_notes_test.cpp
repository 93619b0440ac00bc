// Block notes: a walk that passes over the blocks its notes rule out gives,
// byte for byte, the answer of the walk that reads every block (the plain
// path), on dictionaries sorted or not, of every type, in both modes, with
// and without phrases; and it does pass over blocks.
#include "block_notes.h"
#include "dic_fixture.h"
#include "index_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Headword pieces that matter to the matcher: letters of both cases, joining
// marks, spaces and notes after a lead word, semicolons, kana (full and
// half width), kanji, a lone lead byte.
std::string piece(Lcg &r)
{
    static const char *const pool[] = {"a", "b", "B", "c", "ab", "abc", "A", "-", ".", "'", " ", " x", " {n}",
                                       "; y", "(p)", "1", "\x82\xa0", "\x82\xa2", "\x82\xa0\x82\xa2", "\xb1",
                                       "\x93\xfa", "\x96\x7b", "\x83\x41", "\x83\x61", "[", "_", "~"};
    return pool[r.next() % (sizeof pool / sizeof pool[0])];
}

std::string headword(Lcg &r)
{
    std::string h;
    int n = 1 + (int)(r.next() % 4);
    for (int i = 0; i < n; ++i) h += piece(r);
    while (!h.empty() && h[0] == ' ') h.erase(0, 1);
    return h.empty() ? "a" : h;
}

std::string line(char type, const std::string &head, int i)
{
    std::string body = "b" + std::to_string(i);
    switch (type) {
    case 'E': case 'F': return "\x81\xa1" + head + " : " + body;
    case 'S': {
        std::string h = head;
        std::replace(h.begin(), h.end(), ' ', '_');
        return h + " " + body;
    }
    case 'T': return head + "\t" + body;
    default: return head + "\r\n" + body; // P: two lines
    }
}

std::string lookUpOnce(DicFixture &f, const std::string &word, int16_t exact, int16_t phrase, int16_t plain,
                       int16_t *result)
{
    f.begin(100, NRDIC_RESULT_SIZE, phrase);
    f.st()->plainSearch = plain;
    *result = searchDicIndex(f.st(), f.img(), word.c_str(), "x", exact);
    return f.text();
}

// Dictionaries of every type, sorted or not, whose headwords begin with
// prefix: every word's noted walk against the walk that reads every block,
// in both modes, with and without phrases, before and after every block was
// noted; blocks of 1 to records lines.  Result: the walks that read fewer
// blocks.
int compareNotedWalks(Lcg &r, const std::string &prefix, uint32_t records = 5)
{
    int skipped = 0;
    for (char type : {'E', 'F', 'P', 'S', 'T'}) {
        for (int round = 0; round < 6; ++round) {
            bool sorted = round % 3 != 2;
            std::vector<std::string> heads;
            int n = 20 + (int)(r.next() % 60);
            for (int i = 0; i < n; ++i) heads.push_back(prefix + headword(r));
            if (sorted) std::sort(heads.begin(), heads.end());
            std::vector<std::vector<std::string>> blocks(1);
            for (int i = 0; i < n; ++i) {
                if (blocks.back().size() >= 1 + r.next() % records) blocks.emplace_back();
                blocks.back().push_back(r.next() % 13 == 0 && (type == 'E' || type == 'F') ? "*note"
                                                                                            : line(type, heads[i], i));
            }
            SCOPED_TRACE(std::string("type ") + type + " round " + std::to_string(round));
            DicFixture f;
            f.make(type, blocks);
            std::vector<std::string> words;
            for (const std::string &h : heads) {
                words.push_back(h);
                words.push_back(h.substr(0, 1 + r.next() % h.size()));
                words.push_back(h + piece(r));
            }
            for (int i = 0; i < 30; ++i) words.push_back(prefix + headword(r));
            for (int pass = 0; pass < 2; ++pass) // the second pass with every block noted
                for (const std::string &word : words)
                    for (int16_t exact = 0; exact < 2; ++exact)
                        for (int16_t phrase = 0; phrase < 2; ++phrase) {
                            SCOPED_TRACE("word [" + word + "] exact " + std::to_string(exact) + " phrase " +
                                         std::to_string(phrase));
                            int16_t fastResult = 0, plainResult = 0;
                            size_t readsBefore = f.ts.backend.blockReads.size();
                            std::string fast = lookUpOnce(f, word, exact, phrase, 0, &fastResult);
                            size_t fastReads = f.ts.backend.blockReads.size() - readsBefore;
                            readsBefore = f.ts.backend.blockReads.size();
                            std::string plain = lookUpOnce(f, word, exact, phrase, 1, &plainResult);
                            size_t plainReads = f.ts.backend.blockReads.size() - readsBefore;
                            EXPECT_EQ(fast, plain);
                            EXPECT_EQ(fastResult, plainResult);
                            EXPECT_LE(fastReads, plainReads);
                            if (fastReads < plainReads) ++skipped;
                            if (::testing::Test::HasFailure()) return skipped;
                        }
        }
    }
    return skipped;
}

TEST(BlockNotes, NotedWalksAnswerAsWalksThatReadEveryBlock)
{
    Lcg r{11};
    EXPECT_GT(compareNotedWalks(r, ""), 100);
}

TEST(BlockNotes, NotedWalksAnswerAsWalksThatReadEveryBlockOfManyRecords)
{
    // A note's hashes are looked through 8 at a time, then one by one:
    // blocks of up to 40 records put a word's lead word in both parts.
    Lcg r{13};
    EXPECT_GT(compareNotedWalks(r, "", 40), 20);
}

TEST(BlockNotes, NotedWalksAnswerAsWalksThatReadEveryBlockOverLongLeadWords)
{
    // A note keeps 16 bytes of its least and greatest lead word and of its
    // greatest order key: lead words that share 15, 16 and 17 bytes (and a
    // word's beginnings that end about there) try both sides of that cut.
    const std::string a = "\x82\xa0";
    std::string kana16;
    for (int i = 0; i < 8; ++i) kana16 += a;
    Lcg r{12};
    for (const std::string &prefix : {kana16.substr(0, 14) + "a", kana16, kana16 + "b", std::string("abcdefghijklmnop")}) {
        SCOPED_TRACE("prefix [" + prefix + "]");
        EXPECT_GT(compareNotedWalks(r, prefix), 100);
        if (HasFailure()) return;
    }
}

TEST(BlockNotes, JapaneseWordPassesOverTheBlocksOfItsFirstCharacter)
{
    // 30 blocks of headwords that begin with あ and sort before あい, then
    // あい: once noted, the walk reads the block of あい and the one after.
    std::string a = "\x82\xa0", i = "\x82\xa2";
    std::vector<std::vector<std::string>> blocks;
    blocks.push_back({efLine(a, "1")});
    for (int b = 0; b < 30; ++b) {
        std::vector<std::string> lines;
        for (int k = 0; k < 4; ++k) lines.push_back(efLine(a + "\x82" + (char)(0x9f) + std::string(1, (char)('a' + b)) + (char)('a' + k), "f"));
        blocks.push_back(lines);
    }
    blocks.push_back({efLine(a + i, "2"), efLine(a + i + a, "3")});
    blocks.push_back({efLine(i, "4")});
    DicFixture f;
    f.make('E', blocks);
    std::string want = entryLine(a, "1") + entryLine(a + i, "2") + separatorLine(1);
    EXPECT_EQ(f.lookUpWord(a + i), want);
    size_t cold = f.ts.backend.blockReads.size();
    EXPECT_GE(cold, 32u);
    f.ts.backend.blockReads.clear();
    EXPECT_EQ(f.lookUpWord(a + i), want);
    EXPECT_LE(f.ts.backend.blockReads.size(), 3u);
}

} // namespace
