// Builds of awkward dictionaries, read through a backend that hands over a
// few bytes a read (so that lines lie across the end of the reader's buffer
// at every place), give what a build read whole gives and what the plain
// path gives: the result, the outcome, the index and log bytes, and the
// progress reports with the passes.  Every type reads every dictionary.
#include "index_build.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

const std::string kMark = "\x81\xa1";

// What one build gave.
struct BuildRun {
    int16_t result = 0;
    DicBuildStatus status = DIC_BUILD_BAD_TYPE;
    int16_t errors = 0;
    std::string index, log;
    std::vector<std::string> reports; // progress calls in order
    int passes = 0;
    bool operator==(const BuildRun &o) const
    {
        return result == o.result && status == o.status && errors == o.errors && index == o.index &&
               log == o.log && reports == o.reports && passes == o.passes;
    }
};

BuildRun buildOnce(const ScratchDir &dir, const std::string &dic, char type, int16_t plain, uint32_t readLimit)
{
    TestState ts;
    ts.st->plainSearch = plain;
    ts.backend.readLimit = readLimit;
    BuildRun r;
    DicBuildProgress p;
    p.context = &r;
    p.begin = [](void *c) { ((BuildRun *)c)->reports.push_back("begin"); };
    p.progress = [](void *c, int32_t percent, int16_t errors) {
        ((BuildRun *)c)->reports.push_back(std::to_string(percent) + "% " + std::to_string(errors));
    };
    p.pass = [](void *c) {
        ++((BuildRun *)c)->passes;
        return false;
    };
    p.end = [](void *c) { ((BuildRun *)c)->reports.push_back("end"); };
    std::string index = dir.file("d.NRI"), log = dir.file("NMKDIC.LOG");
    DicBuildOutcome out;
    r.result = buildDicIndex(ts.st, dic.c_str(), index.c_str(), type, &p, &out);
    r.status = out.status;
    r.errors = out.errorCount;
    r.index = fileExists(index) ? readFile(index) : "";
    r.log = fileExists(log) ? readFile(log) : "";
    std::remove(index.c_str());
    std::remove(log.c_str());
    return r;
}

// A line of one of the layouts (so that every type finds entries of its
// own and lines it takes otherwise) from pieces that matter to the reader:
// letters of both cases, digits, the headword ends of every type, lead
// bytes with and without their trail bytes, trail bytes that are letters,
// bytes below 0x20, NULs, half-width kana.
std::string awkwardLine(Lcg &r, int i)
{
    static const std::string pieces[] = {"a", "B", "zz", "Q9", "[", " ", "  ", ":", ";", ",", "\t", "-",
                                         "'", "\x82\xa0", "\x83\x61", "\x83\x41", "\x81", "\x81\x81",
                                         "\x9f\x40", "\xe0\x7e", "\xfc", "\xb1", "\xa1", "\x80", "\xff",
                                         "\x01", std::string(1, '\0'), "\x1a", "\x7f", "_"};
    std::string head;
    // Keys mostly rising, so that both the sort errors and the quiet
    // records are many.
    head += (char)('a' + i / 40 % 26);
    if (r.next() % 9 == 0) head[0] = (char)(head[0] - 32);
    size_t n = r.next() % 7;
    for (size_t k = 0; k < n; ++k) {
        head += pieces[r.next() % (sizeof pieces / sizeof *pieces)];
    }
    std::string body(r.next() % 90, 'b');
    switch (r.next() % 8) {
    case 0: return kMark + head + " : " + body;
    case 1: return kMark + "  " + head + "  : " + body;
    case 2: return head + "\t" + body;
    case 3: return "  " + head + " " + body;
    case 4: return "*" + head;
    case 5: return kMark + (r.next() % 2 ? "-" : "7") + head;
    case 6: return kMark + head; // no colon
    default: return head;
    }
}

std::string lineEnd(Lcg &r)
{
    static const char *const ends[] = {"\r\n", "\r\n", "\n", "\n", "\r", "\r\r\n", "\n\r"};
    return ends[r.next() % 7];
}

// A dictionary of n awkward lines with mixed line ends.
std::string awkwardDictionary(uint32_t seed, int n)
{
    Lcg r{seed};
    std::string d;
    for (int i = 0; i < n; ++i) d += awkwardLine(r, i) + lineEnd(r);
    return d;
}

// Long lines around the reader's line limit (4086 bytes) and past the
// block limit, with headwords and keys of every length that matters
// (16-byte steps, the 255 bytes of the folded comparison, the 511 kept of
// the previous key).
std::string longLines()
{
    std::string d;
    for (size_t n : {4084, 4085, 4086, 4087, 5000, 9000, 12000}) {
        d += kMark + "long" + std::to_string(n) + " : " + std::string(n, 'x') + "\r\n";
        d += std::string(n, 'y') + "\n";
        d += kMark + std::string(n, 'K') + "\r\n";
        d += std::string(n, 'm') + "\tz\r";
    }
    for (size_t n : {15, 16, 17, 31, 32, 33, 254, 255, 256, 510, 511, 512, 600}) {
        for (const char *c : {"k", "K", "\x82\xa0"}) {
            std::string key;
            while (key.size() < n) key += c;
            d += kMark + key + " : x\r\n" + key + "\tx\r\n" + key + " x\n";
            d += kMark + key + "a : x\r\n" + key + "A\tx\n";
        }
    }
    return d;
}

// Long lines and long keys in the order of every type, so that a build
// reads them all: keys that grow a byte at a time, bodies around the line
// limit.
std::string longLinesInOrder()
{
    std::string d, key = "k";
    for (size_t n : {10, 4080, 4083, 4084, 4085, 4086, 4087, 4090, 5000, 9000, 12000, 30}) {
        d += kMark + key + " : " + std::string(n, 'x') + "\r\n";
        key += 'k';
    }
    for (size_t n : {15, 16, 17, 31, 32, 33, 254, 255, 256, 510, 511, 512, 600, 4000}) {
        while (key.size() < n) key += 'k';
        d += kMark + key + " : x\r\n";
        key += 'k';
    }
    return d;
}

// Keys equal but for case or for the byte after a lead byte, at every
// place within and past 16 bytes: the folded comparison decides.
std::string foldedKeys()
{
    std::string d;
    const std::string prefixes[] = {"", "abcdefghijklmno", "abcdefghijklmnop", "\x82\xa0\x82\xa0", "ab\x81\x81",
                                    "\x82\x9f" "a", std::string(20, 'q')};
    for (const std::string &p : prefixes) {
        for (const char *tail : {"b", "B", "a", "A", "\x83\x61", "\x83\x41", "\x81\x61", "[", "1", "c"}) {
            std::string key = p + tail;
            d += kMark + key + " : x\r\n" + key + "\tx\r\n" + key + " y\r\n";
        }
    }
    return d;
}

struct Input {
    const char *name;
    std::string bytes;
    std::vector<uint32_t> readLimits;
};

TEST(BuildReads, PiecesOfEverySizeGiveTheSameBuild)
{
    const std::vector<uint32_t> every = {1, 2, 3, 5, 16, 17, 100, 257, 4095, 4096, 4097, 32767};
    const std::vector<uint32_t> large = {100, 1021, 4097, 7919, 32767};
    std::string tooMany;
    for (int i = 0; i < 150; ++i) tooMany += "bad line " + std::to_string(i) + "\r\n";
    const std::vector<Input> inputs = {
        {"empty", "", every},
        {"line breaks alone", "\n\r\n\r\r\n\n\r", every},
        {"no line break at the end", kMark + "a : x\r\n" + kMark + "b : y", every},
        {"a CR at the very end", kMark + "a : x\r\n" + kMark + "b : y\r", every},
        {"awkward lines", awkwardDictionary(1, 300), every},
        {"long lines", longLines(), large},
        {"long lines in order", longLinesInOrder(), large},
        {"keys that differ by case or after a lead byte", foldedKeys(), every},
        {"the hundredth problem", tooMany, every},
        {"awkward lines across many buffers", awkwardDictionary(2, 3000), large},
    };
    ScratchDir dir;
    std::string dic = dir.file("d.dic");
    for (const Input &in : inputs) {
        writeFile(dic, in.bytes);
        for (char type : {'E', 'F', 'P', 'S', 'T'}) {
            SCOPED_TRACE(std::string(in.name) + ", type " + type);
            BuildRun plain = buildOnce(dir, dic, type, 1, 0);
            BuildRun whole = buildOnce(dir, dic, type, 0, 0);
            EXPECT_EQ(plain.result, 1);
            EXPECT_TRUE(whole == plain) << "index " << whole.index.size() << "/" << plain.index.size() << " log "
                                        << whole.log.size() << "/" << plain.log.size() << " errors "
                                        << whole.errors << "/" << plain.errors;
            for (uint32_t limit : in.readLimits) {
                SCOPED_TRACE("reads of " + std::to_string(limit) + " bytes");
                EXPECT_TRUE(buildOnce(dir, dic, type, 0, limit) == plain);
                if (limit < 16) {
                    EXPECT_TRUE(buildOnce(dir, dic, type, 1, limit) == plain);
                }
            }
        }
    }
}

// The inputs above reach what they are meant to: sort errors, block key
// errors and invalid lines in the log, several blocks, and a stop at the
// hundredth problem.
TEST(BuildReads, TheAwkwardInputsReachTheBuildersCases)
{
    ScratchDir dir;
    std::string dic = dir.file("d.dic");
    writeFile(dic, awkwardDictionary(2, 3000));
    for (char type : {'E', 'T', 'S'}) {
        BuildRun r = buildOnce(dir, dic, type, 0, 0);
        EXPECT_EQ(r.status, DIC_BUILD_TOO_MANY_ERRORS) << type;
    }
    writeFile(dic, awkwardDictionary(1, 300));
    BuildRun e = buildOnce(dir, dic, 'E', 0, 0);
    EXPECT_NE(e.log.find("]["), std::string::npos) << "a sort error";
    writeFile(dic, foldedKeys());
    BuildRun t = buildOnce(dir, dic, 'T', 0, 0);
    EXPECT_EQ(t.status, DIC_BUILD_MADE);
    EXPECT_GT(t.errors, 0);
    writeFile(dic, longLinesInOrder());
    for (char type : {'E', 'T'}) {
        BuildRun l = buildOnce(dir, dic, type, 0, 0);
        EXPECT_EQ(l.status, DIC_BUILD_MADE) << type;
        EXPECT_GT(l.index.size(), 1024u + 5 * 12) << type << ": several blocks";
    }
}

} // namespace
