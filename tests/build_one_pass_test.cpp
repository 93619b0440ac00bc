// The record loop's one-pass reading gives what the general reading gives:
// the short-key orders against the span comparisons, the next line end from
// the line-end bits and their words against a search byte by byte, lines
// taken in place against the byte-by-byte reader, and builds whose records
// lie at the end of the reader's buffer against the plain path.
#include "build_keys.h"
#include "build_stream.h"
#include "index_build.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string kMark = "\x81\xa1";

#ifdef __SSE2__
// A key and a previous key as the builder has them: 16 bytes readable
// after each, bytes that must not change the answer.
struct KeyPair {
    std::string key, previous;
};

void expectShortKeyOrders(const KeyPair &c)
{
    ASSERT_LT(c.key.size(), 16u);
    std::string k = c.key + std::string(16, '\x81'), p = c.previous + std::string(16, 'z');
    __m128i v = _mm_loadu_si128((const __m128i *)k.data());
    EXPECT_EQ(notBeforeShortKey(v, c.key.size(), p.data(), c.previous.size()),
              compareSpans(k.data(), c.key.size(), p.data(), c.previous.size()) >= 0);
    bool ascii = true;
    for (unsigned char ch : c.key) ascii = ascii && ch < 0x80;
    if (ascii) {
        EXPECT_EQ(foldedNotBeforeShortKey(v, k.data(), c.key.size(), p.data(), c.previous.size()),
                  foldCompareSpansPadded(k.data(), c.key.size(), p.data(), c.previous.size()) >= 0);
    }
}

TEST(OnePassKeys, ShortKeysOrderAsTheSpanComparisons)
{
    const std::vector<KeyPair> cases = {
        {"b", "a"},
        {"a", "b"},
        {"a", "a"},
        {"a", ""},
        {"", "a"},
        {"ab", "a"},
        {"a", "ab"},
        {"B", "a"},
        {"a", "B"},
        {"A", "a"},
        {"abc", "ABC"},
        {"abD", "abc"},
        {"[", "Z"},
        {"[", "z"},
        {"`", "A"},
        {"{", "Z"},
        {"abcdefghijklmno", "abcdefghijklmnp"},
        {"abcdefghijklmno", "abcdefghijklmno"},
        {"abcdefghijklmno", std::string(40, 'a')},
        {"abcdefghijklmnp", "ABCDEFGHIJKLMNO" "ZZZZ"},
        {"ab", "a\x82\xa0"},    // a high byte of the previous key at the first difference
        {"ac", "ab\x82\xa0"},   // one after it
        {"ab", "ab\x82\xa0"},   // one past the shorter key
        {"a", "\x82\xa0"},      // at the first byte
        {"a", "\x82" "a"},      // a pair whose second byte is a letter
        {"az", "a\x82" "A"},
        {"\x82\xa0", "\x82\x9f"}, // double-byte keys by byte
        {"\x82\x9f", "\x82\xa0"},
        {"a\xb1", "aZ"},
        {"\xff", "\x7f"},
        {"\x7f", "\xff"},
    };
    for (const KeyPair &c : cases) {
        SCOPED_TRACE("[" + c.key + "] after [" + c.previous + "]");
        expectShortKeyOrders(c);
        expectShortKeyOrders({c.previous.size() < 16 ? c.previous : c.key, c.key});
    }
    // Random pairs from the bytes that matter, of every length below 16.
    static const unsigned char pool[] = {'a', 'A', 'b', 'B', 'z', 'Z', '[', '`', '{', '0', '9', 0x81, 0x82, 0xa0, 0xe0, 0x61};
    Lcg r{5};
    for (int i = 0; i < 20000; ++i) {
        KeyPair c;
        size_t n = r.next() % 16, m = r.next() % 20, common = r.next() % 16;
        for (size_t j = 0; j < n; ++j) c.key += (char)pool[r.next() % sizeof pool];
        c.previous = c.key.substr(0, common < n ? common : n);
        while (c.previous.size() < m) c.previous += (char)pool[r.next() % sizeof pool];
        SCOPED_TRACE(i);
        expectShortKeyOrders(c);
    }
}
#endif

// The words of line-end bits marked in their own bits: every word up to
// the n-th by whether it has a bit, none after it whatever the words hold.
TEST(OnePassLines, LineEndWordsOfEveryLength)
{
    Lcg r{7};
    for (size_t n : {0, 1, 7, 8, 9, 63, 64, 65, 500, 1023, 1024}) {
        std::vector<uint64_t> bits(DIC_LINE_END_WORDS + 64);
        for (uint64_t &w : bits) w = r.next() % 3 == 0 ? 0 : (uint64_t)1 << (r.next() % 64);
        std::vector<unsigned char> words(DIC_LINE_END_WORDS / 8 + 1 + 8, 0xFF);
        markDicLineEndWords(bits.data(), n, words.data());
        for (size_t j = 0; j < words.size() * 8; ++j) {
            bool set = (words[j / 8] >> (j % 8) & 1) != 0;
            ASSERT_EQ(set, j <= n && bits[j] != 0) << "last word " << n << ", word " << j;
        }
    }
}

// Lines whose ends lie at every distance the next-line-end look-up tells
// apart: in the same word, in the next, some words on, past the words it
// looks ahead (56 of 64 bytes), past the reader's limit.
std::string linesOfEveryGap()
{
    std::string d;
    Lcg r{9};
    for (size_t n = 0; n < 300; ++n) d += std::string(n, 'a') + (n % 3 == 0 ? "\r\n" : n % 3 == 1 ? "\n" : "\r");
    for (size_t n = 3500; n < 3720; n += 3) d += std::string(n, 'b') + "\n";
    for (size_t n : {4080, 4085, 4086, 4087, 4200, 8000}) d += std::string(n, 'c') + "\r\n";
    while (d.size() < 300000) {
        size_t n = r.next() % 8 == 0 ? r.next() % 5000 : r.next() % 200;
        d += std::string(n, (char)('d' + r.next() % 20)) + (r.next() % 2 ? "\r\n" : "\n");
    }
    return d;
}

TEST(OnePassLines, LinesTakenInPlaceAsByteByByte)
{
    const std::string filler = std::string(DIC_READ_BUFFER - 1, 'a');
    struct Case {
        const char *name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"lines at every gap", linesOfEveryGap()},
        {"CR LF across the buffer edge", filler + "\r\nb\n"},
        {"CR at the buffer edge", filler + "\rb\n"},
        {"LF at the buffer edge", filler + "\nb\r"},
        {"the buffer's last byte a line's first", filler.substr(1) + "\nb\r\nc"},
        {"no line end in a whole buffer", std::string(DIC_READ_BUFFER + 10, 'z') + "\n"},
        {"a last line without a line end", "a\nbbb"},
        {"NULs in lines", std::string("a\0b\nc\0\r\n\0\n", 11)},
    };
    ScratchDir dir;
    std::string path = dir.file("lines.txt");
    for (const Case &c : cases) {
        writeFile(path, c.bytes);
        StreamLines plain = readStreamLines(path, true, false, 0);
        for (uint32_t limit : {0u, 1000u, 4097u, 65535u}) {
            SCOPED_TRACE(std::string(c.name) + ", reads of " + std::to_string(limit));
            EXPECT_TRUE(readStreamLines(path, false, true, limit) == plain);
        }
    }
}

// Index, log and result of a build with plainSearch as given.
std::string buildBytes(const ScratchDir &dir, const std::string &dic, char type, bool plain)
{
    TestState ts;
    ts.st->plainSearch = plain;
    std::string index = dir.file("d.NRI"), log = dir.file("NMKDIC.LOG");
    DicBuildOutcome out;
    int16_t result = buildDicIndex(ts.st, dic.c_str(), index.c_str(), type, nullptr, &out);
    std::string made = std::to_string(result) + " " + std::to_string(out.status) + " " +
                       std::to_string(out.errorCount) + "\n" + (fileExists(index) ? readFile(index) : "") + "\n" +
                       (fileExists(log) ? readFile(log) : "");
    std::remove(index.c_str());
    std::remove(log.c_str());
    return made;
}

// A record of each layout whose line (and key) begins at every place near
// the end of the reader's buffer, after a key it must be ordered against,
// and followed by records in and out of order.
TEST(OnePassBuild, RecordsAtTheBufferEndAsThePlainPath)
{
    const std::vector<std::string> keys = {"k", "abcdefghijklmn", "abcdefghijklmnop", "Abc9", "ab[c", "ab\x82\xa0" "c"};
    ScratchDir dir;
    std::string dic = dir.file("d.dic");
    for (char type : {'E', 'F', 'S', 'T', 'P'}) {
        for (const std::string &key : keys) {
            for (size_t back : {1, 2, 3, 8, 15, 16, 17, 18, 40}) {
                for (const char *end : {"\n", "\r\n", "\r"}) {
                    std::string first = type == 'E' || type == 'F' ? kMark + "aaa : x" : type == 'T' ? "aaa\tx" : "aaa x";
                    std::string record = type == 'E' || type == 'F' ? kMark + key + " : body"
                                         : type == 'T'             ? key + "\tbody"
                                         : type == 'P'             ? key + end + "body"
                                                                   : key + " body";
                    // Lines below the reader's limit fill the buffer up to
                    // `back` bytes before its end, where the record begins.
                    size_t target = DIC_READ_BUFFER - back, line = first.size() + 2000 + std::strlen(end);
                    std::string bytes;
                    while (target - bytes.size() > 2 * line) bytes += first + std::string(2000, 'x') + end;
                    bytes += first + std::string(target - bytes.size() - first.size() - std::strlen(end), 'x') + end;
                    bytes += record + end;
                    bytes += (type == 'E' || type == 'F' ? kMark : "") + std::string("aab\tq") + end; // out of order
                    bytes += (type == 'E' || type == 'F' ? kMark : "") + std::string("zz\tq") + end;
                    writeFile(dic, bytes);
                    SCOPED_TRACE(std::string("type ") + type + ", key [" + key + "] " + std::to_string(back) +
                                 " bytes before the buffer's end, line end " + (end[0] == '\r' ? "CR..." : "LF"));
                    EXPECT_EQ(buildBytes(dir, dic, type, false), buildBytes(dir, dic, type, true));
                }
            }
        }
    }
}

} // namespace
