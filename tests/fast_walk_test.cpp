// The fast path's walk against the plain path's: the forms of one word
// start from where an earlier form started (index_scan.h, DicStartHint),
// block keys compared folded as they are read (zero bytes, pairs, a lead
// byte at a key's end), and noted records' bodies cut at 1000 bytes where
// their lines end.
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

} // namespace
