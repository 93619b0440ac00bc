// The fast paths give what the plain ones give: the comparisons that fold as
// they go against the copying ones of sjis.h, the line reader over whole runs
// against the byte-by-byte one, and whole builds with plainSearch off and on
// (the same index and log bytes).
#include "fast_compare.h"
#include "build_dialog.h"
#include "build_stream.h"
#include "dic_fixture.h"
#include "index_build.h"
#include "index_format.h"
#include "index_scan.h"
#include "matcher.h"
#include "test_support.h"
#include "sjis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// foldCompareSpansPadded on copies of the texts with 16 readable bytes
// after them, bytes that must not change the result.
int paddedSpans(const std::string &a, const std::string &b)
{
    std::string pa = a + std::string(16, 'z'), pb = b + std::string(16, '\x81');
    return foldCompareSpansPadded(pa.data(), a.size(), pb.data(), b.size());
}

// Texts built from the bytes that matter to folding: letters of both cases,
// the bytes between the cases, lead bytes, trail bytes that are letters,
// half-width kana; some longer than the 255 bytes a comparison reaches.
std::string foldingText(Lcg &r, const std::string &prefix)
{
    static const unsigned char pool[] = {'a', 'A', 'z', 'Z', '[', '_', '`', '{', ' ', '1',
                                         0x81, 0x82, 0x9f, 0xe0, 0xfc, 0x61, 0x41, 0xa1, 0xdf, 0x80};
    size_t n = r.next() % 8 == 0 ? 250 + r.next() % 20 : r.next() % 9;
    std::string s = prefix;
    for (size_t i = 0; i < n; ++i) s += (char)pool[r.next() % sizeof pool];
    return s;
}

TEST(FastCompare, SignsAsTheCopyingComparisons)
{
    Lcg r{7};
    for (int i = 0; i < 6000; ++i) {
        // Shared beginnings make the comparison reach the later bytes.
        std::string common = foldingText(r, "");
        std::string a = foldingText(r, common), b = foldingText(r, common);
        if (r.next() % 4 == 0) b = a;
        SCOPED_TRACE("case " + std::to_string(i) + " lengths " + std::to_string(a.size()) + "/" +
                     std::to_string(b.size()));
        ASSERT_EQ(sign(foldCompareFast(a.c_str(), b.c_str())), sign(foldCompare(a.c_str(), b.c_str())));
        // The spans without their NUL-ended copies (texts cut at a NUL).
        std::string ta(a.c_str()), tb(b.c_str());
        ASSERT_EQ(foldCompareSpans(ta.data(), ta.size(), tb.data(), tb.size()), sign(foldCompare(a.c_str(), b.c_str())));
        ASSERT_EQ(paddedSpans(ta, tb), sign(foldCompare(a.c_str(), b.c_str())));
        for (int n : {-1, 0, 1, 2, 5, 6, 7, 254, 255, 256, 400}) {
            SCOPED_TRACE("n " + std::to_string(n));
            ASSERT_EQ(sign(foldCompareFastBounded(a.c_str(), b.c_str(), n)),
                      sign(foldCompareN(a.c_str(), b.c_str(), n)));
        }
    }
}

TEST(FastCompare, PairsAndTheReach)
{
    struct Case {
        const char *name;
        std::string a, b;
    };
    const std::vector<Case> cases = {
        {"letters of both cases", "apple", "APPLE"},
        {"a trail byte that is a letter is not folded", "\x83\x61", "\x83\x41"},
        {"a single byte after a pair is folded", "\x83\x41x", "\x83\x41X"},
        {"a lead byte at the end", "ab\x81", "AB\x81"},
        {"the bytes between the cases sort after the letters", "_", "Z"},
        {"a longer text sorts after its beginning", "abc", "ab"},
        {"differences past 255 bytes are not seen", std::string(255, 'a') + "x", std::string(255, 'A') + "y"},
        {"a difference at byte 255 (the last) is seen", std::string(254, 'a') + "x", std::string(254, 'a') + "y"},
        // The span comparison finds where a byte stands in its character by
        // the lead bytes before it.
        {"a run of lead bytes: the letter after it is a second byte", "\x81\x81\x81\x61", "\x81\x81\x81\x41"},
        {"a run of lead bytes: the letter after it is single", "\x81\x81\x61", "\x81\x81\x41"},
        {"a pair whose second byte is a lead byte", "\x82\x9f\x82\x61", "\x82\x9f\x82\x41"},
        {"a letter after the pair of a lead byte and a lead byte", "\x82\x9f" "a", "\x82\x9f" "A"},
        {"case differences before the difference", "aBc\x82\x61", "AbC\x82\x41"},
        {"case differences, then a pair", "aB\x81\x81\x61", "Ab\x81\x81\x41"},
        {"a lead byte at byte 255 (the last)", std::string(254, 'a') + "\x81" "b", std::string(254, 'A') + "\x81" "c"},
        {"equal over 255 bytes, then longer", std::string(300, 'q'), std::string(255, 'Q')},
        {"empty and not", "", "a"},
        {"both empty", "", ""},
        {"a long equal run of letters then a case difference", std::string(40, 'k') + "a", std::string(40, 'k') + "B"},
        {"case differences over 16 bytes, then a pair", std::string(20, 'k') + "\x82\x61", std::string(20, 'K') + "\x82\x41"},
        {"a pair at byte 15 whose second byte is a letter", std::string(15, 'k') + "\x82\x61", std::string(15, 'k') + "\x82\x62"},
        {"a difference before a later pair", "ab\x82\x61", "ac\x82\x41"},
        {"a high byte on one side only", "ab\x82", "abc"},
        {"a half-width kana against a letter", "a\xb1", "aZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sign(foldCompareFast(c.a.c_str(), c.b.c_str())), sign(foldCompare(c.a.c_str(), c.b.c_str())));
        EXPECT_EQ(sign(foldCompareFast(c.b.c_str(), c.a.c_str())), sign(foldCompare(c.b.c_str(), c.a.c_str())));
        EXPECT_EQ(foldCompareSpans(c.a.data(), c.a.size(), c.b.data(), c.b.size()),
                  sign(foldCompare(c.a.c_str(), c.b.c_str())));
        EXPECT_EQ(foldCompareSpans(c.b.data(), c.b.size(), c.a.data(), c.a.size()),
                  sign(foldCompare(c.b.c_str(), c.a.c_str())));
        EXPECT_EQ(paddedSpans(c.a, c.b), sign(foldCompare(c.a.c_str(), c.b.c_str())));
        EXPECT_EQ(paddedSpans(c.b, c.a), sign(foldCompare(c.b.c_str(), c.a.c_str())));
    }
}

// The bits of the line ends the fast reader goes by: a bit for every CR
// and LF, none past the bytes given, whatever follows them.
TEST(FastLineReader, LineEndBitsOfEveryLength)
{
    Lcg r{11};
    for (size_t n : {0, 1, 31, 32, 33, 63, 64, 65, 127, 128, 129, 1000, 32767, 32768}) {
        std::vector<unsigned char> bytes(n + 64);
        for (unsigned char &c : bytes) {
            uint32_t v = r.next() % 8;
            c = v == 0 ? '\r' : v == 1 ? '\n' : (unsigned char)(r.next() % 256);
        }
        std::vector<uint64_t> bits(n / 64 + 1, ~(uint64_t)0);
        markDicLineEnds(bytes.data(), n, bits.data());
        for (size_t i = 0; i < (n + 63) / 64 * 64; ++i) {
            bool end = i < n && (bytes[i] == '\r' || bytes[i] == '\n');
            ASSERT_EQ((bits[i / 64] >> (i % 64) & 1) != 0, end) << "length " << n << " byte " << i;
        }
    }
}

TEST(FastLineReader, SameLinesAsByteByByte)
{
    // Line ends on both sides of the edges of the stream's buffer.
    std::string edgeCrLf = std::string(DIC_READ_BUFFER - 1, 'a') + "\r\n" + "b\n";
    std::string edgeCr = std::string(DIC_READ_BUFFER - 1, 'a') + "\r" + "b\n";
    std::string edgeLfCr = std::string(DIC_READ_BUFFER - 1, 'a') + "\n\r" + "b\r";
    Lcg r{11};
    std::string mixed;
    while (mixed.size() < 200000) {
        uint32_t k = r.next() % 100;
        if (k < 3)
            mixed += "\r";
        else if (k < 6)
            mixed += "\n";
        else if (k < 8)
            mixed += "\r\n";
        else if (k < 9)
            mixed += std::string(4000 + r.next() % 200, 'L');
        else
            mixed += (char)('a' + k % 26);
    }
    struct Case {
        const char *name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"every kind of line end", "a\r\nb\nc\rd\n\re\r"},
        {"a last line without a line end", "a\nb"},
        {"a lone CR at the end", "abc\r"},
        {"4086 bytes and LF", std::string(4086, 'x') + "\n"},
        {"4085 bytes and CR LF", std::string(4085, 'x') + "\r\n"},
        {"5000 bytes and CR LF", std::string(5000, 'x') + "\r\nz\n"},
        {"CR LF across the buffer edge", edgeCrLf},
        {"CR at the buffer edge", edgeCr},
        {"LF CR at the buffer edge", edgeLfCr},
        {"a long stream of mixed lines", mixed},
    };
    ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("lines.txt");
        writeFile(path, c.bytes);
        StreamLines plain = readStreamLines(path, true, false, 0);
        StreamLines fast = readStreamLines(path, false, false, 0);
        EXPECT_EQ(fast, plain);
    }
}

// Builds an index with plainSearch set as given: the index bytes, the log
// bytes (empty when none is left) and the messages.
struct BuildResult {
    int16_t result;
    std::string index, log, messages;
    bool operator==(const BuildResult &o) const
    {
        return result == o.result && index == o.index && log == o.log && messages == o.messages;
    }
};

BuildResult buildWith(const ScratchDir &dir, const std::string &dic, char type, int16_t plain)
{
    TestState ts;
    ts.st->plainSearch = plain;
    std::string index = dir.file("d.NRI");
    BuildResult r;
    r.result = dicMakeIndex(ts.st, 0, dic.c_str(), index.c_str(), type);
    r.index = fileExists(index) ? readFile(index) : "";
    std::string log = dir.file("NMKDIC.LOG");
    r.log = fileExists(log) ? readFile(log) : "";
    for (const RecordedMessage &m : ts.backend.messages) r.messages += m.text + "\n";
    std::remove(index.c_str());
    std::remove(log.c_str());
    return r;
}

TEST(FastBuild, SameIndexAndLogAsThePlainPath)
{
    const std::string mark = "\x81\xa1";
    // Records of every kind, out-of-order keys of both cases, mixed line
    // ends and a long line, repeated so that blocks are cut.
    std::string e, t, p;
    Lcg r{3};
    for (int i = 0; i < 4000; ++i) {
        std::string head = std::string(1, (char)('a' + i / 160)) + (char)('a' + i / 7 % 26) + std::to_string(i % 7);
        if (r.next() % 200 == 0) head[0] = (char)(head[0] - 32);
        if (r.next() % 300 == 0) head = "zz" + head;
        const char *end = i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\n" : "\r");
        std::string body = std::string(r.next() % 300, 'b');
        if (r.next() % 200 == 0) e += "* note" + std::string(end);
        if (r.next() % 400 == 0) e += "bad line" + std::string(end);
        e += mark + head + " : " + body + end;
        t += head + "\t" + body + end;
        p += head + end + body + end;
    }
    e += mark + std::string(5000, 'q') + " : x\r\n";
    ScratchDir dir;
    for (auto [type, text] : std::vector<std::pair<char, std::string>>{{'E', e}, {'T', t}, {'P', p}}) {
        SCOPED_TRACE(std::string("type ") + type);
        std::string dic = dir.file("d.dic");
        writeFile(dic, text);
        BuildResult plain = buildWith(dir, dic, type, 1);
        BuildResult fast = buildWith(dir, dic, type, 0);
        EXPECT_EQ(plain.result, 1) << plain.messages;
        // A real index of many blocks, and problems logged.
        EXPECT_GT(plain.index.size(), 1024u + 5 * 12);
        EXPECT_FALSE(plain.log.empty());
        EXPECT_TRUE(fast == plain) << "index " << fast.index.size() << "/" << plain.index.size() << " log "
                                   << fast.log.size() << "/" << plain.log.size();
    }
}

} // namespace

#include "block_notes.h"
#include "dic_fixture.h"

namespace {

// An index over blocks of one line each that never stops a walk (a comment
// line in types E and F, a line without a TAB in type T), with the keys
// given: the blocks a walk reads show where it started.
struct KeyWalk {
    DicFixture f;
    KeyWalk(char type, const std::vector<std::string> &keys)
    {
        std::string text;
        std::vector<TestBlock> entries;
        for (size_t i = 0; i < keys.size(); ++i) {
            std::string line = (type == 'T' ? "block" : "*block") + std::to_string(100000 + i) + "\r\n";
            entries.push_back({(uint32_t)text.size(), keys[i], (uint16_t)line.size()});
            text += line;
        }
        f.makeRaw(type, text, entries);
        f.begin();
    }
    // The blocks a walk reads, every block unknown to it (no notes), so that
    // they show where it started.
    std::vector<uint64_t> walk(const std::string &word, int16_t plain)
    {
        if (f.img()->notes) *f.img()->notes = DicBlockNotes{};
        forgetKeptBlocks(f.st());
        f.ts.backend.blockReads.clear();
        f.st()->plainSearch = plain;
        searchDicIndex(f.st(), f.img(), word.c_str(), "", 1);
        return f.ts.backend.blockReads;
    }
};

std::string keyText(Lcg &r)
{
    static const unsigned char pool[] = {'a', 'b', 'B', 'c', 'C', ' ', '\'', '_', '[',
                                         0x82, 0xa0, 0x83, 0x41, 0x61, 0xb1, 0xe0};
    std::string s;
    size_t n = 1 + r.next() % 6;
    for (size_t i = 0; i < n; ++i) s += (char)pool[r.next() % sizeof pool];
    return s;
}

std::string padded(const std::string &k) { return (k + "      ").substr(0, 6); }

std::string foldedKey(const std::string &k)
{
    char area[8] = {};
    std::string p = padded(k);
    std::memcpy(area, p.data(), strnlen(p.data(), 6));
    sjisUpper(area);
    return std::string(area, 6);
}

TEST(FastScan, BisectStartsWhereTheLinearScanStarts)
{
    struct Order {
        const char *name;
        char type;
        uint16_t expected; // bits the loader must find
    };
    const std::vector<Order> orders = {
        {"folded order, type E", 'E', DIC_KEYS_FOLDED},
        {"folded order, type T", 'T', DIC_KEYS_FOLDED},
        {"byte order, type F", 'F', DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS},
        {"byte order, type E", 'E', DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS},
        {"no order, type E", 'E', 0},
        {"no order, type F", 'F', 0},
    };
    Lcg r{5};
    for (const Order &o : orders) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(o.name) + ", round " + std::to_string(round));
            std::vector<std::string> keys;
            size_t n = 1 + r.next() % 60;
            for (size_t i = 0; i < n; ++i) keys.push_back(padded(keyText(r)));
            std::string name = o.name;
            if (name.find("folded") != std::string::npos)
                std::stable_sort(keys.begin(), keys.end(),
                                 [](const std::string &a, const std::string &b) { return foldedKey(a) < foldedKey(b); });
            else if (name.find("byte") != std::string::npos)
                std::sort(keys.begin(), keys.end(), [](const std::string &a, const std::string &b) {
                    return std::memcmp(a.data(), b.data(), 6) < 0;
                });
            KeyWalk w(o.type, keys);
            if (o.expected != 0) {
                EXPECT_EQ(w.f.img()->keyOrder & o.expected, o.expected);
            }
            std::vector<std::string> words = {"", "a", "B", "\x82\xa0", "\xb1", "\x83\x61"};
            for (const std::string &k : keys) {
                words.push_back(k);
                words.push_back(k.substr(0, 2));
                words.push_back(k.substr(0, 3) + "zz");
            }
            for (int i = 0; i < 40; ++i) words.push_back(keyText(r) + keyText(r));
            for (const std::string &word : words) {
                SCOPED_TRACE("word [" + word + "]");
                ASSERT_EQ(w.walk(word, 0), w.walk(word, 1));
            }
        }
    }
}

TEST(FastScan, KeyOrderBits)
{
    struct Case {
        const char *name;
        std::vector<std::string> keys;
        uint16_t bits;
    };
    const uint16_t all = DIC_KEYS_FOLDED | DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS | DIC_KEYS_FOLDED_PAIRS;
    const std::vector<Case> cases = {
        {"one key", {"apple"}, all},
        {"equal keys", {"apple", "apple"}, all},
        {"cases mixed in folded order", {"apple", "Banana", "cherry"},
         DIC_KEYS_FOLDED | DIC_KEYS_HIGH_PAIRS | DIC_KEYS_FOLDED_PAIRS},
        {"capitals first in byte order", {"Banana", "apple"}, DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS},
        {"the same two bytes, later bytes down", {"abz", "aba"},
         DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS | DIC_KEYS_FOLDED_PAIRS},
        {"high keys after folded ones", {"b", "A", "\x82\xa0", "\x82\xa2"}, DIC_KEYS_HIGH_PAIRS},
        {"a high key before a low one", {"\x82\xa0", "a"}, 0},
        {"high keys down by two bytes", {"a", "\x82\xa2", "\x82\xa0"}, 0},
        {"a zero byte sorts first", {std::string("ab\0\0\0\0", 6), "ab    "}, all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyWalk w('E', c.keys);
        EXPECT_EQ(w.f.img()->keyOrder, c.bits);
    }
}

TEST(FastMatch, ByteLeftByALongerBlockAreNotRead)
{
    // A block of 16000 bytes, then one of a few bytes whose last line has
    // no line end: its body must end where the block ends.
    std::string longLine = efLine("x", std::string(15990, 'y')) + "\r\n";
    std::string shortLine = efLine("w", "short");
    for (int16_t plain = 0; plain < 2; ++plain) {
        SCOPED_TRACE(plain ? "plain" : "fast");
        DicFixture f;
        f.makeRaw('E', longLine + shortLine,
                  {{0, "x", (uint16_t)longLine.size()}, {(uint32_t)longLine.size(), "w", (uint16_t)shortLine.size()}});
        f.begin();
        f.st()->plainSearch = plain;
        matchDicBlock(f.st(), f.img(), "x", "", 0, (uint16_t)longLine.size(), 0, 1);
        f.begin();
        matchDicBlock(f.st(), f.img(), "w", "", (uint32_t)longLine.size(), (uint16_t)shortLine.size(), 0, 1);
        EXPECT_EQ(f.text(), entryLine("w", "short"));
        EXPECT_EQ(f.st()->blockBuffer[DIC_BLOCK_BUFFER], 0);
    }
}

// Records made to sit on every edge of the rule that passes a record over
// uncut (formats.h, recordPassedOver): headwords that share beginnings with
// the words, lead words that end at a space, a colon, ';', ',', a TAB or a
// bracket, double-byte characters and half-width kana inside them, spaces
// before the headword or its separator, lines that are no entries.
std::string edgeRecord(Lcg &r, char type)
{
    static const char *const parts[] = {"take", "Take", "TAKE", "tak", "takes", "t", "a", "A", "zz", " off", " Off",
                                        " (x)", " 2", ";", "; took", ",", ", x", "-off", ":", " ", "  ", "'s", "$",
                                        "\x93\xfa\x96\x7b", "\x8c\xea", "\xb1", "\xb1\xb2", "\x81", "[x]", "\"q\"", "~"};
    std::string head;
    int n = 1 + (int)(r.next() % 4);
    for (int i = 0; i < n; ++i) head += parts[r.next() % (sizeof parts / sizeof parts[0])];
    std::string body = "b" + std::to_string(r.next() % 100);
    uint32_t k = r.next() % 20;
    switch (type) {
    case 'E':
    case 'F':
        if (k == 0) return "*note " + head;
        if (k == 1) return "\x81\xa1-" + head + " : " + body;
        if (k == 2) return "\x81\xa1" + head; // no colon: no entry
        if (k == 3) return "\x81\xa1  " + head + " : " + body;
        if (k == 4) return "\x81\xa1" + head + "   :" + body;
        return "\x81\xa1" + head + " : " + body;
    case 'T':
        if (k == 0) return head; // no TAB: no entry
        if (k == 1) return "  " + head + "\t" + body;
        if (k == 2) return head + "  \t" + body;
        return head + "\t" + body;
    case 'S':
        if (k == 0) return "  " + head + " " + body;
        return head + " " + body;
    default:
        return head + "\r\n" + body;
    }
}

TEST(FastMatch, RecordsPassedOverUncutAsThePlainPathPassesThem)
{
    static const char *const words[] = {"take", "TAKE", "tak", "takes", "t", "a", "zz", "take-off", "Take",
                                        "\x93\xfa\x96\x7b", "\x93\xfa\x96\x7b\x8c\xea", "\xb1", "\xb1\xb2", "take off"};
    Lcg r{29};
    for (char type : {'E', 'F', 'T', 'S', 'P'}) {
        SCOPED_TRACE(std::string("type ") + type);
        std::vector<std::vector<std::string>> blocks;
        for (int b = 0; b < 600; ++b) {
            std::vector<std::string> lines;
            int n = 1 + (int)(r.next() % 12);
            for (int i = 0; i < n; ++i) lines.push_back(edgeRecord(r, type));
            // Sorted blocks walk on past their first records, as real ones do.
            if (r.next() % 2) std::sort(lines.begin(), lines.end());
            blocks.push_back(lines);
        }
        DicFixture f;
        f.make(type, blocks);
        for (int b = 0; b < (int)blocks.size(); ++b) {
            const char *word = words[r.next() % (sizeof words / sizeof words[0])];
            int16_t phrase = (int16_t)(r.next() % 2), exact = (int16_t)(r.next() % 3 != 0), previous = (int16_t)(r.next() % 3);
            const char *following = r.next() % 2 ? "off" : "";
            std::string text[2];
            DicBlockOutcome out[2];
            int16_t count[2];
            for (int16_t plain = 0; plain < 2; ++plain) {
                f.begin(100, NRDIC_RESULT_SIZE, phrase);
                f.st()->plainSearch = plain;
                out[plain] = matchDicBlock(f.st(), f.img(), word, following, entryOffset(f.img(), b),
                                           entryLength(f.img(), b), previous, exact);
                text[plain] = f.text();
                count[plain] = f.st()->resultCount;
            }
            SCOPED_TRACE("block " + std::to_string(b) + " word [" + word + "] phrase " + std::to_string(phrase) +
                         " exact " + std::to_string(exact));
            ASSERT_EQ(text[0], text[1]);
            ASSERT_EQ(out[0].result, out[1].result);
            ASSERT_EQ(out[0].end, out[1].end);
            ASSERT_EQ(count[0], count[1]);
        }
    }
}

// Noted blocks are walked from record to record by their notes, and those
// whose lead words ascend from the first record the word does not sort
// after (block_notes.h): the same answers as the plain path reading every
// record, with headwords that share their lead words, Japanese words whose
// beginnings match, and blocks whose order breaks somewhere.
TEST(FastMatch, AscendingBlocksSteppedOverAsThePlainPathReadsThem)
{
    // Japanese headwords of a few katakana, for words whose beginnings match.
    static const char *const kana[] = {"\x83\x41", "\x83\x43", "\x83\x45", "\x83\x47", "\x83\x49"};
    Lcg r{41};
    for (std::string variant : {"E", "F", "T", "T Japanese", "S", "P"}) {
        SCOPED_TRACE("type " + variant);
        char type = variant[0];
        bool japanese = variant.size() > 1;
        std::vector<std::string> heads;
        for (int i = 0; i < 900; ++i) {
            std::string h;
            if (japanese) {
                for (int n = 1 + (int)(r.next() % 5); n > 0; --n) h += kana[r.next() % 5];
            } else {
                h = std::string(1, (char)('a' + r.next() % 6)) + (char)('a' + r.next() % 26) +
                    (char)('a' + r.next() % 26);
            }
            uint32_t k = r.next() % 6;
            if (k == 0) h += " off";
            if (k == 1) h += " {x}";
            if (k == 2 && !japanese) h[0] = (char)(h[0] - 32);
            heads.push_back(h);
        }
        std::sort(heads.begin(), heads.end(), [](const std::string &a, const std::string &b) {
            std::string x = a.substr(0, a.find(' ')), y = b.substr(0, b.find(' '));
            for (char &c : x) c = (char)asciiToUpper((unsigned char)c);
            for (char &c : y) c = (char)asciiToUpper((unsigned char)c);
            return x < y;
        });
        std::vector<std::vector<std::string>> blocks(1);
        for (size_t i = 0; i < heads.size(); ++i) {
            std::string body = "body" + std::to_string(i) + std::string(r.next() % 60, 'x');
            std::string line = type == 'T'   ? heads[i] + "\t" + body
                               : type == 'S' ? heads[i] + " " + body
                               : type == 'P' ? heads[i] + "\r\n" + body
                                             : efLine(heads[i], body);
            blocks.back().push_back(line);
            if (blocks.back().size() == 90) blocks.emplace_back();
        }
        // One block out of order.
        std::swap(blocks[3][10], blocks[3][40]);
        DicFixture f;
        f.make(type, blocks);
        std::vector<std::string> words = {"zzz", "a", "A"};
        for (int i = 0; i < 300; ++i) {
            std::string h = heads[r.next() % heads.size()];
            words.push_back(h.substr(0, h.find(' ')));
            words.push_back(h.substr(0, 2));
            words.push_back(h.substr(0, japanese ? 4 : 3) + (japanese ? kana[r.next() % 5] : "s"));
            if (japanese) words.push_back(h.substr(0, h.find(' ')) + kana[r.next() % 5] + kana[r.next() % 5]);
        }
        for (int16_t phrase = 0; phrase < 2; ++phrase)
            for (const std::string &w : words) {
                SCOPED_TRACE("word [" + w + "] phrase " + std::to_string(phrase));
                f.settings.phraseMatch = phrase;
                f.st()->plainSearch = true;
                std::string plain = f.lookUpWord(w, "off");
                f.st()->plainSearch = false;
                f.lookUpWord(w, "off"); // notes the blocks it reads
                ASSERT_EQ(f.lookUpWord(w, "off"), plain);
            }
    }
}

// A slot's search reads each block once on the fast path, however many
// forms walk it; the plain path reads it for every walk.  Changed on
// purpose: the next look-up no longer reads it again, the block is kept for
// as long as the dictionary stays open and unchanged.
TEST(FastMatch, ABlockIsReadOnceInASlotsSearchAndKeptForTheNext)
{
    DicFixture f;
    f.make('E', {{efLine("stop", "s1"), efLine("stopped", "s2"), efLine("stops", "s3")}, {efLine("zz", "z")}});
    std::string text[2];
    std::vector<uint64_t> reads[2];
    for (int plain = 0; plain < 2; ++plain) {
        f.st()->plainSearch = plain;
        f.ts.backend.blockReads.clear();
        text[plain] = f.lookUpWord("Stopped");
        reads[plain] = f.ts.backend.blockReads;
    }
    EXPECT_EQ(text[0], text[1]);
    EXPECT_NE(text[0].find("s2"), std::string::npos);
    EXPECT_GT(reads[1].size(), 1u);
    std::vector<uint64_t> distinct = reads[1];
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<uint64_t> fast = reads[0];
    std::sort(fast.begin(), fast.end());
    EXPECT_EQ(fast, distinct);
    f.st()->plainSearch = false;
    f.ts.backend.blockReads.clear();
    EXPECT_EQ(f.lookUpWord("Stopped"), text[0]);
    EXPECT_EQ(f.ts.backend.blockReads.size(), 0u);
    // The plain path never takes a kept block.
    f.st()->plainSearch = true;
    EXPECT_EQ(f.lookUpWord("Stopped"), text[1]);
    EXPECT_EQ(f.ts.backend.blockReads.size(), reads[1].size());
}

// The first look-up of an index notes no block: a process that looks one
// word up would note blocks it reads once.  The next look-up notes the
// blocks it reads (kept ones too), and every look-up answers as the plain
// path does.
TEST(FastMatch, NotesBeginWithTheSecondLookUpOfAnIndex)
{
    DicFixture f;
    f.make('E', {{efLine("stop", "s1"), efLine("stopped", "s2"), efLine("stops", "s3")}, {efLine("zz", "z")}});
    f.st()->plainSearch = true;
    std::string plain = f.lookUpWord("Stopped");
    ASSERT_NE(plain.find("s2"), std::string::npos);
    DicFixture g;
    g.make('E', {{efLine("stop", "s1"), efLine("stopped", "s2"), efLine("stops", "s3")}, {efLine("zz", "z")}});
    EXPECT_EQ(g.lookUpWord("Stopped"), plain);
    EXPECT_EQ(g.img()->notes, nullptr);
    EXPECT_EQ(g.lookUpWord("Stopped"), plain);
    ASSERT_NE(g.img()->notes, nullptr);
    EXPECT_FALSE(g.img()->notes->noted.empty());
    EXPECT_EQ(g.lookUpWord("Stopped"), plain);
}

// A long run of headwords whose lead word is the word, most of them phrases
// that go on after it and a few that match it (a note, a bracket, a dash,
// the bare word), across blocks: stepped over from the note on the fast
// path, every answer is the plain path's, with phrases and without.
TEST(FastMatch, PhrasesThatBeginWithTheWordAnswerAsThePlainPath)
{
    std::vector<std::string> run;
    for (int i = 0; i < 300; ++i) run.push_back("the w" + std::to_string(1000 + i));
    const char *matching[] = {"the", "the (art)", "the - x", "the {x}", "the ; y", "The", "the|z"};
    for (size_t i = 0; i < sizeof matching / sizeof *matching; ++i) run.insert(run.begin() + 41 * i, matching[i]);
    run.insert(run.begin() + 150, "the.x");
    std::vector<std::string> heads = {"th", "tha", "thaw"};
    heads.insert(heads.end(), run.begin(), run.end());
    for (const char *h : {"theater", "then", "then and there", "thz"}) heads.push_back(h);
    std::vector<std::vector<std::string>> blocks(1);
    for (size_t i = 0; i < heads.size(); ++i) {
        blocks.back().push_back(efLine(heads[i], "b" + std::to_string(i)));
        if (blocks.back().size() == 70) blocks.emplace_back();
    }
    DicFixture f;
    f.make('E', blocks);
    for (int16_t phrase = 0; phrase < 2; ++phrase)
        for (const char *w : {"the", "The", "THE", "th", "then", "theater", "thaw"}) {
            SCOPED_TRACE(std::string(w) + (phrase ? " with phrases" : ""));
            f.settings.phraseMatch = phrase;
            f.st()->plainSearch = true;
            std::string plain = f.lookUpWord(w, "w1100 and");
            ASSERT_NE(plain, "");
            f.st()->plainSearch = false;
            f.lookUpWord(w, "w1100 and"); // notes the blocks
            EXPECT_EQ(f.lookUpWord(w, "w1100 and"), plain);
        }
}

// More blocks than there is room to keep, asked for in a random order over
// and over: blocks are replaced and read again, and every answer is the
// plain path's.
TEST(FastMatch, KeptBlocksBeyondTheirRoomAnswerAsThePlainPath)
{
    DicFixture f;
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> words;
    for (int b = 0; b < 3 * DIC_CACHED_BLOCKS; ++b) {
        std::string w = "w" + std::to_string(10000 + b);
        blocks.push_back({efLine(w, "a" + std::to_string(b)), efLine(w + "s", "b" + std::to_string(b))});
        words.push_back(w);
    }
    f.make('E', blocks);
    Lcg r{7};
    size_t fastReads = 0, plainReads = 0;
    for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < words.size(); ++i) {
            const std::string &w = words[r.next() % words.size()];
            f.st()->plainSearch = true;
            f.ts.backend.blockReads.clear();
            std::string plain = f.lookUpWord(w);
            plainReads += f.ts.backend.blockReads.size();
            f.st()->plainSearch = false;
            f.ts.backend.blockReads.clear();
            ASSERT_EQ(f.lookUpWord(w), plain) << w;
            fastReads += f.ts.backend.blockReads.size();
        }
    EXPECT_GT(fastReads, (size_t)DIC_CACHED_BLOCKS); // blocks were replaced and read again
    EXPECT_LT(fastReads, plainReads);
}

// Four times as many blocks as there are places, one word each, whose
// record after it ends the word's walk in its own block; the words.
std::vector<std::string> makeOneWordBlocks(DicFixture &f)
{
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> words;
    for (int b = 0; b < 4 * DIC_CACHED_BLOCKS; ++b) {
        std::string w = "w" + std::to_string(10000 + b);
        blocks.push_back({efLine(w, "a" + std::to_string(b)), efLine(w + "z", "b")});
        words.push_back(w);
    }
    f.make('E', blocks);
    return words;
}

// Running text asks for most blocks once: a block asked for again stays
// kept through a stream of blocks asked for once, however long.
TEST(FastMatch, ABlockAskedForAgainOutlastsBlocksAskedForOnce)
{
    DicFixture f;
    const std::vector<std::string> words = makeOneWordBlocks(f);
    const std::string hot = words[DIC_CACHED_BLOCKS];
    std::string answer = f.lookUpWord(hot);
    f.lookUpWord(hot);
    for (const std::string &w : words)
        if (w != hot) f.lookUpWord(w);
    f.ts.backend.blockReads.clear();
    EXPECT_EQ(f.lookUpWord(hot), answer);
    EXPECT_TRUE(f.ts.backend.blockReads.empty()) << "the block of the word asked for again was given up";
    // The blocks asked for once were given up in its place.
    f.ts.backend.blockReads.clear();
    f.lookUpWord(words[1]);
    EXPECT_FALSE(f.ts.backend.blockReads.empty());
}

// However full the kept blocks are of blocks asked for again, the blocks a
// look-up reads stay kept while it goes on: none is read twice in one.
TEST(FastMatch, TheBlocksOfALookUpStayKeptWhileItGoesOn)
{
    DicFixture f;
    makeOneWordBlocks(f);
    const DicIndexImage *img = f.img();
    ASSERT_EQ(img->entryCount, 4 * DIC_CACHED_BLOCKS);
    auto read = [&](int i) {
        return readDicBlock(f.st(), img, entryOffset(img, i), entryLength(img, i), entryKey(img, i));
    };
    // Every place ends up holding a block asked for again.
    for (int i = DIC_CACHED_BLOCKS; i < img->entryCount; ++i) {
        ASSERT_TRUE(read(i));
        ASSERT_TRUE(read(i));
    }
    // One look-up asks for more new blocks than there are sets, so some set
    // gets two of them, then asks for each again.
    blocksOfNewLookUp(f.st());
    for (int i = 0; i < 3 * DIC_CACHED_SETS; ++i) ASSERT_TRUE(read(i));
    f.ts.backend.blockReads.clear();
    for (int i = 0; i < 3 * DIC_CACHED_SETS; ++i) ASSERT_TRUE(read(i));
    EXPECT_TRUE(f.ts.backend.blockReads.empty()) << f.ts.backend.blockReads.size() << " blocks read twice";
}

// A block kept from a read that checked it against one key is not taken
// for another key: the read that checks the other key finds the block does
// not begin with it, on both paths.
TEST(FastMatch, KeptBlockIsCheckedAgainstEveryKey)
{
    for (int16_t plain = 0; plain < 2; ++plain) {
        SCOPED_TRACE(plain ? "plain" : "fast");
        DicFixture f;
        std::string text = efLine("apple", "a") + "\r\n" + efLine("banana", "b") + "\r\n";
        uint16_t n = (uint16_t)text.size();
        f.makeRaw('E', text, {{0, "apple", n}, {0, "banana", n}});
        f.begin();
        f.st()->plainSearch = plain;
        f.img()->dic->verifyBlocks = 1;
        f.ts.backend.blockReads.clear();
        EXPECT_TRUE(readDicBlock(f.st(), f.img(), 0, n, entryKey(f.img(), 0)));
        EXPECT_TRUE(readDicBlock(f.st(), f.img(), 0, n, entryKey(f.img(), 0)));
        EXPECT_EQ(f.img()->dic->changed, 0);
        EXPECT_FALSE(readDicBlock(f.st(), f.img(), 0, n, entryKey(f.img(), 1)));
        EXPECT_EQ(f.img()->dic->changed, 1);
        EXPECT_EQ(f.ts.backend.blockReads.size(), plain ? 3u : 2u);
    }
}

} // namespace
