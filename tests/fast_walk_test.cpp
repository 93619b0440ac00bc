// The fast path's walk against the plain path's: the forms of one word
// start from where an earlier form started (index_scan.h, DicStartHint),
// block keys compared folded as they are read (zero bytes, pairs, a lead
// byte at a key's end), noted records' bodies cut at 1000 bytes where
// their lines end, and a Japanese word's walk over runs of headwords.
#include "block_notes.h"
#include "dic_fixture.h"
#include "expected_texts.h"
#include "index_scan.h"
#include "matcher.h"
#include "sjis.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Keys from the bytes that matter to folding and cutting a key.
std::string startKey(Lcg &r)
{
    static const unsigned char pool[] = {'a', 'A', 'b', 'B', 'z', '_', '[', ' ', 0x82, 0xa0, 0x83, 0x61, 0x41, 0xe0, 0xb1, 0};
    std::string s;
    for (int i = 0; i < 6; ++i) s += (char)pool[r.next() % sizeof pool];
    return s;
}

std::string keyFolded(const std::string &k)
{
    char area[8] = {};
    std::memcpy(area, k.data(), strnlen(k.data(), 6));
    sjisUpper(area);
    return std::string(area, 6);
}

// Blocks of one comment line each, which never stop a walk, under the
// keys given: the blocks a walk reads show where it started.
TEST(FastWalk, FormsStartFromEachOtherWhereEachStartsAlone)
{
    Lcg r{61};
    for (bool byFolded : {true, false}) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(std::string(byFolded ? "folded" : "bytes") + " round " + std::to_string(round));
            std::vector<std::string> keys;
            for (int i = 1 + (int)(r.next() % 200); i > 0; --i) keys.push_back(startKey(r));
            std::stable_sort(keys.begin(), keys.end(), [&](const std::string &a, const std::string &b) {
                return byFolded ? keyFolded(a) < keyFolded(b) : a < b;
            });
            std::string text;
            std::vector<TestBlock> entries;
            for (size_t i = 0; i < keys.size(); ++i) {
                std::string line = "*block" + std::to_string(100000 + i) + "\r\n";
                entries.push_back({(uint32_t)text.size(), keys[i], (uint16_t)line.size()});
                text += line;
            }
            DicFixture f;
            f.makeRaw(byFolded ? 'E' : 'F', text, entries);
            f.begin();
            // Words near the keys and far from them, one after another
            // through one hint, as the forms of a word are looked up.
            std::vector<std::string> words;
            for (int i = 0; i < 120; ++i) {
                std::string k = keys[r.next() % keys.size()];
                k = k.substr(0, strnlen(k.data(), 6));
                uint32_t v = r.next() % 4;
                if (v == 0) k = k.substr(0, k.size() / 2);
                if (v == 1) k += "zz";
                if (v == 2) k = startKey(r).substr(0, 3);
                k = k.substr(0, strnlen(k.data(), k.size()));
                if (k.empty()) k = "a";
                words.push_back(k);
            }
            DicStartHint hint{};
            for (const std::string &w : words) {
                SCOPED_TRACE("word [" + w + "]");
                std::vector<uint64_t> reads[2];
                for (int16_t plain = 1; plain >= 0; --plain) {
                    if (f.img()->notes) *f.img()->notes = DicBlockNotes{};
                    forgetKeptBlocks(f.st());
                    f.ts.backend.blockReads.clear();
                    f.st()->plainSearch = plain;
                    searchDicIndex(f.st(), f.img(), w.c_str(), "", 1, plain ? nullptr : &hint);
                    reads[plain] = f.ts.backend.blockReads;
                }
                ASSERT_EQ(reads[0], reads[1]);
            }
        }
    }
}

// Bodies about 1000 bytes long, their line ending just before, at or just
// after the cut, some with control bytes that end no line (a TAB, a
// vertical tab, a form feed, 0x01) on the way, in noted blocks and in the
// plain path.
TEST(FastWalk, NotedBodiesCutWhereThePlainPathCutsThem)
{
    for (char type : {'E', 'T'}) {
        SCOPED_TRACE(std::string("type ") + type);
        std::vector<std::vector<std::string>> blocks(1);
        std::vector<std::string> words;
        for (int length = 990; length < 1012; ++length) {
            std::string head = "w" + std::to_string(10000 + length);
            std::string body = std::string((size_t)length - 1, 'b') + "e";
            if (length % 3 == 1) body[(size_t)length * 7 % 900] = "\t\x0b\x0c\x01"[length % 4];
            blocks.back().push_back(type == 'T' ? head + "\t" + body : efLine(head, body));
            words.push_back(head);
            if (blocks.back().size() == 8) blocks.emplace_back();
        }
        DicFixture f;
        f.make(type, blocks);
        for (const std::string &w : words) {
            SCOPED_TRACE("word " + w);
            f.st()->plainSearch = true;
            std::string plain = f.lookUpWord(w);
            EXPECT_NE(plain, "");
            f.st()->plainSearch = false;
            EXPECT_EQ(f.lookUpWord(w), plain);
            EXPECT_EQ(f.lookUpWord(w), plain); // from the note
        }
    }
}

// A Japanese word passes over the runs of headwords that differ from it at
// one place at a time (matcher.cpp): every headword of one to three kana
// from a few, so that runs of every length lie between the headwords that
// begin a word, and words of one to four kana, in one block and across
// blocks.
TEST(FastWalk, JapaneseRunsSteppedOverAsThePlainPathReadsThem)
{
    static const char *const kana[] = {"\x83\x41", "\x83\x43", "\x83\x45", "\x83\x47"};
    std::vector<std::string> heads;
    for (int a = 0; a < 4; ++a) {
        heads.push_back(kana[a]);
        for (int b = 0; b < 4; ++b) {
            heads.push_back(std::string(kana[a]) + kana[b]);
            for (int c = 0; c < 4; ++c) heads.push_back(std::string(kana[a]) + kana[b] + kana[c]);
        }
    }
    std::sort(heads.begin(), heads.end());
    for (size_t perBlock : {(size_t)90, (size_t)7}) {
        SCOPED_TRACE("blocks of " + std::to_string(perBlock));
        std::vector<std::vector<std::string>> blocks(1);
        for (size_t i = 0; i < heads.size(); ++i) {
            blocks.back().push_back(heads[i] + "\tb" + std::to_string(i));
            if (blocks.back().size() == perBlock) blocks.emplace_back();
        }
        if (blocks.back().empty()) blocks.pop_back();
        DicFixture f;
        f.make('T', blocks);
        std::vector<std::string> words;
        for (const std::string &h : heads)
            for (const char *k : kana) words.push_back(h + k);
        for (const std::string &w : words) {
            SCOPED_TRACE("word " + w);
            f.st()->plainSearch = true;
            std::string plain = f.lookUpWord(w);
            f.st()->plainSearch = false;
            ASSERT_EQ(f.lookUpWord(w), plain);
            ASSERT_EQ(f.lookUpWord(w), plain); // from the notes
        }
    }
}

} // namespace
