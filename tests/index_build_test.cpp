// The index builder: the line reader's breaks, the index bytes against
// files reasoned out by hand, block cutting at 11264 bytes, the log, the
// 100-error stop, failures of the index file, the size refusals, and the
// round trip through the loader.  The cases share one fixture and one set
// of hand-reasoned index files, so they stay in one file past 500 lines.
#include "driver.h"
#include "build_dialog.h"
#include "index_build.h"
#include "index_format.h"
#include "index_load.h"
#include "platform.h"
#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

std::string tooManyText()
{
    return sjis("エラーが多数発生したため処理を中止しました。\n"
                "辞書がソートされているか、または「辞書のタイプ」が正しいか確認して下さい\n");
}

// An E line of exactly total bytes, CR LF included: "■HEADWORD : xxx\r\n".
std::string eLine(const std::string &headword, size_t total)
{
    std::string head = kMark + headword + " : ";
    return head + std::string(total - head.size() - 2, 'x') + "\r\n";
}

// An index file as text: "header ok" or where the header differs, then one
// "offset key length" line per entry, so that a failure shows the blocks.
std::string describeIndex(const std::string &bytes, const std::string &reference)
{
    std::string out = bytes.compare(0, 1024, reference, 0, 1024) == 0 ? "header as expected\n" : "header differs\n";
    if (bytes.size() < 1024) return out + "short file\n";
    for (size_t i = 1024; i + 12 <= bytes.size(); i += 12) {
        const unsigned char *e = (const unsigned char *)bytes.data() + i;
        uint32_t off = e[0] | e[1] << 8 | e[2] << 16 | (uint32_t)e[3] << 24;
        out += std::to_string(off) + " [" + bytes.substr(i + 4, 6) + "] " + std::to_string(e[10] | e[11] << 8) + "\n";
    }
    if ((bytes.size() - 1024) % 12) out += "trailing bytes\n";
    return out;
}

// The modification time of a file in nanoseconds, to see that a kept index
// was not rewritten.
int64_t fileStamp(const std::string &path)
{
    struct stat sb;
    if (stat(path.c_str(), &sb) != 0) return -1;
    return (int64_t)sb.st_mtim.tv_sec * 1000000000 + sb.st_mtim.tv_nsec;
}

// An old index with a time stamp in the past; true when it is still so.
struct OldIndex {
    std::string path;
    explicit OldIndex(const std::string &p) : path(p)
    {
        writeFile(path, "old index");
        setFileTime(path, 1000000000);
    }
    bool kept() const { return readFile(path) == "old index" && fileStamp(path) == 1000000000ll * 1000000000; }
};

// Reads every line of bytes through readDicLine: (count, text) pairs.
std::vector<std::pair<int, std::string>> readLines(TestState &ts, const ScratchDir &dir, const std::string &bytes)
{
    std::string path = dir.file("lines.txt");
    writeFile(path, bytes);
    NrdicPlatform &p = ts.st->platform;
    void *f = p.fileOpen(p.user, path.c_str(), NRDIC_FILE_READ);
    auto stream = std::make_unique<DicReadStream>();
    openDicReadStream(stream.get(), ts.st, f);
    std::vector<std::pair<int, std::string>> out;
    char buf[DIC_LINE_BUFFER];
    for (int guard = 0; guard < 100000; ++guard) {
        int16_t n = readDicLine(buf, DIC_LINE_LIMIT, stream.get());
        if (n == 0) break;
        out.push_back({n, std::string(buf)});
    }
    p.fileClose(p.user, f);
    return out;
}

// The same through nextDicLine: (count, text) pairs, the text up to its
// length.
std::vector<std::pair<int, std::string>> readLinesInPlace(TestState &ts, const ScratchDir &dir,
                                                          const std::string &bytes)
{
    std::string path = dir.file("lines.txt");
    writeFile(path, bytes);
    NrdicPlatform &p = ts.st->platform;
    void *f = p.fileOpen(p.user, path.c_str(), NRDIC_FILE_READ);
    auto stream = std::make_unique<DicReadStream>();
    openDicReadStream(stream.get(), ts.st, f);
    std::vector<std::pair<int, std::string>> out;
    char spill[DIC_LINE_BUFFER];
    for (int guard = 0; guard < 100000; ++guard) {
        const char *text;
        size_t length;
        int16_t n = nextDicLine(stream.get(), spill, &text, &length);
        if (n == 0) break;
        EXPECT_LT((unsigned char)text[length], 0x20) << "a byte below 0x20 ends the text";
        out.push_back({n, std::string(text, length)});
    }
    p.fileClose(p.user, f);
    return out;
}

TEST(ReadDicLine, LineBreaksAndLongLines)
{
    using Lines = std::vector<std::pair<int, std::string>>;
    std::string x4086(4086, 'x'), x4085(4085, 'x');
    // A CR LF pair split by the refill of the stream buffer.
    std::string acrossRefill;
    Lines acrossExpect;
    const int chunks = (DIC_READ_BUFFER - 1) / 4001, rest = DIC_READ_BUFFER - 1 - chunks * 4001;
    for (int i = 0; i < chunks; ++i) {
        acrossRefill += std::string(4000, 'a') + "\n";
        acrossExpect.push_back({4001, std::string(4000, 'a')});
    }
    acrossRefill += std::string(rest, 'b') + "\r\nz\n";
    acrossExpect.push_back({rest + 2, std::string(rest, 'b')});
    acrossExpect.push_back({2, "z"});
    struct Case {
        const char *name;
        std::string in;
        Lines expect;
    } cases[] = {
        {"CR LF, LF and lone CR", "a\r\nbb\nc\rd\n", {{3, "a"}, {3, "bb"}, {2, "c"}, {2, "d"}}},
        {"LF CR is two breaks", "a\n\rb\n", {{2, "a"}, {1, ""}, {2, "b"}}},
        {"CR CR LF", "a\r\r\n", {{2, "a"}, {2, ""}}},
        {"lone CR at the end counts once", "a\nb\r", {{2, "a"}, {2, "b"}}},
        {"last line without a break is dropped", "a\nbcd", {{2, "a"}}},
        {"a lone line without a break", "abc", {}},
        {"empty input", "", {}},
        {"empty lines", "\n\r\n\r", {{1, ""}, {2, ""}, {1, ""}}},
        {"5000-byte line: 4086 and the rest", std::string(5000, 'x') + "\n",
         {{4086, x4086}, {915, std::string(914, 'x')}}},
        {"exactly 4086 bytes, then an empty line", x4086 + "\r\nq\n", {{4086, x4086}, {2, ""}, {2, "q"}}},
        {"4085 bytes and CR LF: 4087", x4085 + "\r\n", {{4087, x4085}}},
        {"4086 bytes and no break", x4086, {{4086, x4086}}},
        {"0x1A is an ordinary byte", "a\x1a" "b\n", {{4, "a\x1a" "b"}}},
        {"CR LF across a buffer refill", acrossRefill, acrossExpect},
        {"a lone CR among CR LF lines", "ab\r\ncd\ref\r\ng\r\n", {{4, "ab"}, {3, "cd"}, {4, "ef"}, {3, "g"}}},
        {"CR CR LF among CR LF lines", "ab\r\r\ncd\r\n", {{3, "ab"}, {2, ""}, {4, "cd"}}},
    };
    TestState ts;
    ScratchDir dir;
    for (const Case &c : cases) {
        // The line in place in the stream's buffer gives the same lines.
        Lines inPlace = readLinesInPlace(ts, dir, c.in);
        EXPECT_EQ(inPlace, c.expect) << c.name << " (in place)";
        Lines got = readLines(ts, dir, c.in);
        ASSERT_EQ(got.size(), c.expect.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expect[i].first) << c.name << ", line " << i;
            EXPECT_EQ(got[i].second, c.expect[i].second) << c.name << ", line " << i;
        }
    }
}

struct BuildTest : ::testing::Test {
    TestState ts;
    ScratchDir dir;
    std::string dic = dir.file("words.txt");
    std::string index = dir.file("words.NRI");
    std::string logPath = dir.file("NMKDIC.LOG");
    DicBuildOutcome outcome;

    int16_t build(char type, const std::string &bytes)
    {
        writeFile(dic, bytes);
        return rebuild(type);
    }
    int16_t rebuild(char type) { return buildAndTell(ts.st, dic.c_str(), index.c_str(), type, &outcome); }
    std::string lastMessage() const { return ts.backend.messages.empty() ? "" : ts.backend.messages.back().text; }
    std::string expected(char type, const std::vector<TestBlock> &blocks) const
    {
        return makeIndexBytes(dic, type, blocks);
    }
    // The index file against the one made by hand from blocks.
    void expectIndex(char type, const std::vector<TestBlock> &blocks) const
    {
        std::string want = expected(type, blocks);
        std::string got = readFile(index);
        EXPECT_EQ(describeIndex(got, want), describeIndex(want, want));
        EXPECT_TRUE(got == want) << "the index bytes differ";
    }
    // A log line as the builder writes it.
    std::string logLine(long line, const std::string &rest) const
    {
        return dic + " " + std::to_string(line) + " : " + rest + "\r\n";
    }
};

TEST_F(BuildTest, EmptyDictionaryGivesTheHeaderAlone)
{
    ASSERT_EQ(build('E', ""), 1);
    std::string got = readFile(index);
    EXPECT_EQ(got.size(), 1024u);
    EXPECT_EQ(got, expected('E', {}));
    EXPECT_EQ(lastMessage(), madeText(index));
    EXPECT_EQ(ts.backend.messages.back().title, "zeredud");
    EXPECT_FALSE(fileExists(logPath));
    EXPECT_TRUE(temporariesOf(index).empty());
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
}

TEST_F(BuildTest, HeaderFieldsAndFirstEntry)
{
    std::string bytes = kMark + "apple: " + sjis("りんご") + "\r\n" + kMark + "banana: x\r\n";
    ASSERT_EQ(build('E', bytes), 1);
    std::string got = readFile(index);
    ASSERT_EQ(got.size(), 1036u);
    EXPECT_EQ(got.substr(0, 16), std::string("NR DicIndex    \x1a", 16));
    EXPECT_EQ(got.substr(16, 2), std::string("\x00\x04", 2)) << "headerSize 1024";
    EXPECT_EQ(got.substr(18, 4), std::string("\x00\x2c\x00\x00", 4)) << "blockLimit 11264";
    EXPECT_EQ(got[22], 'E');
    EXPECT_EQ(got.substr(1022, 2), std::string(2, '\0'));
    EXPECT_EQ(got.substr(1024, 12), std::string("\0\0\0\0apple \x1e\0", 12)) << "offset 0, key, length 30";
    EXPECT_EQ(got, expected('E', {{0, "apple", 30}}));
}

TEST_F(BuildTest, EachTypeReadsItsHeadword)
{
    struct Case {
        const char *name;
        char type;
        std::string bytes;
        std::vector<TestBlock> blocks;
    } cases[] = {
        {"F", 'F', kMark + "New York : x\n", {{0, "New Yo", 15}}},
        {"S: to the first space", 'S', "abc def\n", {{0, "abc", 8}}},
        {"S: leading spaces skipped, TAB kept", 'S', "  ab\tc d\n", {{0, "ab\tc", 9}}},
        {"T: to the TAB", 'T', "New York\t" + sjis("ニューヨーク") + "\r\n", {{0, "New Yo", 23}}},
        {"P: pairs of lines", 'P', "apple\n" + sjis("りんご") + "\nbanana\nx\n", {{0, "apple", 22}}},
        {"P: odd line count drops the last line", 'P', "apple\nx\nbanana\n", {{0, "apple", 8}}},
        {"P: leading spaces kept in the key", 'P', "  ab\nx\n", {{0, "  ab", 7}}},
        {"E: mixed breaks, lone CR at the end", 'E', kMark + "a : 1\r\n" + kMark + "b : 2\n" + kMark + "c : 3\r" +
                                                         kMark + "d : 4\r",
         {{0, "a", 33}}},
        {"S: LF CR makes an empty line", 'S', "a x\n\rb y\r\n", {{0, "a", 10}}},
        {"E: last line without a break is in no block", 'E', kMark + "a : 1\n" + kMark + "b : 2",
         {{0, "a", 8}}},
        {"E: first line a non-entry line", 'E', "* note\n" + kMark + "a : 1\n", {{7, "a", 8}}},
        {"E: only non-entry lines", 'E', "* note\n" + kMark + "-- x\n", {}},
        {"E: key cut to six bytes", 'E', kMark + "abcdefghi : x\n", {{0, "abcdef", 16}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(build(c.type, c.bytes), 1);
        expectIndex(c.type, c.blocks);
        EXPECT_EQ(lastMessage(), madeText(index));
    }
}

// 64-byte lines: a block closes before the line that brings it to 11264
// bytes or more.
TEST_F(BuildTest, BlocksCloseBeforeReaching11264Bytes)
{
    struct Case {
        const char *name;
        size_t firstLine; // bytes of line 1; all others are 64
        std::vector<TestBlock> blocks;
    } cases[] = {
        // 176 x 64 = 11264: line 176 closes the block.
        {"line 176 reaches 11264 exactly", 64,
         {{0, "w0000", 11200}, {11200, "w0175", 11200}, {22400, "w0350", 69 * 64}}},
        // 63 + 175 x 64 = 11263: line 176 still joins, line 177 begins a block.
        {"11263 bytes still fit", 63, {{0, "w0000", 11263}, {11263, "w0176", 11200}, {22463, "w0351", 68 * 64}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (int i = 0; i < 419; ++i) {
            char hw[8];
            std::snprintf(hw, sizeof hw, "w%04d", i);
            bytes += eLine(hw, i == 0 ? c.firstLine : 64);
        }
        ASSERT_EQ(build('E', bytes), 1);
        expectIndex('E', c.blocks);
    }
}

TEST_F(BuildTest, NonEntryLineAtABoundaryBelongsToNoBlock)
{
    std::string bytes;
    for (int i = 0; i < 400; ++i) {
        char hw[8];
        std::snprintf(hw, sizeof hw, "w%04d", i);
        // Line 176 (i = 175) crosses the limit and is a comment; line 177
        // begins the next block after it.
        bytes += i == 175 ? "*" + std::string(61, 'c') + "\r\n" : eLine(hw, 64);
    }
    ASSERT_EQ(build('E', bytes), 1);
    expectIndex('E', {{0, "w0000", 11200}, {11264, "w0176", 11200}, {22464, "w0351", 49 * 64}});
    EXPECT_FALSE(fileExists(logPath));
}

// 3 invalid lines (empty sort keys), then entries; 419 lines of 64 bytes:
// boundaries at records 1, 176 and 351 of 419.
std::string progressDictionary()
{
    std::string bytes;
    for (int i = 0; i < 419; ++i) {
        char hw[8];
        std::snprintf(hw, sizeof hw, "w%04d", i);
        bytes += i < 3 ? "!" + std::string(61, 'x') + "\r\n" : eLine(hw, 64);
    }
    return bytes;
}

// What the builder reports, in order.
struct ProgressLog {
    std::vector<std::string> calls;
    int passes = 0;
    int cancelAtPass = -1;
};

DicBuildProgress recordingProgress(ProgressLog &log)
{
    DicBuildProgress p;
    p.context = &log;
    p.begin = [](void *c) { ((ProgressLog *)c)->calls.push_back("begin"); };
    p.progress = [](void *c, int32_t percent, int16_t errors) {
        ((ProgressLog *)c)->calls.push_back(std::to_string(percent) + "% " + std::to_string(errors));
    };
    p.pass = [](void *c) {
        ProgressLog *l = (ProgressLog *)c;
        return ++l->passes == l->cancelAtPass;
    };
    p.end = [](void *c) { ((ProgressLog *)c)->calls.push_back("end"); };
    return p;
}

// The builder reports the share read at every block boundary and, once the
// whole dictionary is read, 100 % (so that a progress bar ends full).
TEST_F(BuildTest, ProgressAtBlockBoundariesAndAtTheEnd)
{
    writeFile(dic, progressDictionary());
    ProgressLog log;
    DicBuildProgress progress = recordingProgress(log);
    ASSERT_EQ(buildDicIndex(ts.st, dic.c_str(), index.c_str(), 'E', &progress, &outcome), 1);
    std::vector<std::string> want = {"begin", "0% 1", "42% 3", "83% 3", "100% 3", "end"};
    EXPECT_EQ(log.calls, want);
    EXPECT_EQ(log.passes, 420) << "every record and the read that finds the end";
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_TRUE(ts.backend.messages.empty()) << "the builder itself shows nothing";
}

TEST_F(BuildTest, EmptyDictionaryReportsNoProgress)
{
    writeFile(dic, "");
    ProgressLog log;
    DicBuildProgress progress = recordingProgress(log);
    ASSERT_EQ(buildDicIndex(ts.st, dic.c_str(), index.c_str(), 'E', &progress, &outcome), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(log.passes, 1);
}

// A cancel at a pass: the builder stops there, closes up, and says so.
TEST_F(BuildTest, CancelAtAPassStopsBeforeTheRecord)
{
    writeFile(dic, progressDictionary());
    OldIndex old(index);
    ProgressLog log;
    log.cancelAtPass = 200;
    DicBuildProgress progress = recordingProgress(log);
    EXPECT_EQ(buildDicIndex(ts.st, dic.c_str(), index.c_str(), 'E', &progress, &outcome), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_CANCELLED);
    EXPECT_EQ(log.passes, 200);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"begin", "0% 1", "42% 3", "end"}));
    EXPECT_TRUE(old.kept()) << "bytes and time stamp";
    EXPECT_TRUE(temporariesOf(index).empty());
}

// Through the dialog: the progress line is the format filled with the
// percentage (three places) and the problems, set when the figure changes.
TEST_F(BuildTest, ProgressLineAtBlockBoundaries)
{
    writeFile(dic, progressDictionary());
    ASSERT_EQ(dicMakeIndex(ts.st, 0, dic.c_str(), index.c_str(), 'E', &outcome), 1);
    std::vector<std::string> progress;
    for (auto &t : ts.backend.dialogTexts)
        if (t.first == 100) progress.push_back(t.second);
    std::vector<std::string> want = {sjis("  0% 処理中　エラー 1個"), sjis(" 42% 処理中　エラー 3個"),
                                     sjis(" 83% 処理中　エラー 3個"), sjis("100% 処理中　エラー 3個")};
    EXPECT_EQ(progress, want);
    EXPECT_EQ(ts.st->lastPercent, 100);
    EXPECT_EQ(lastMessage(), madeText(index) + sjis("エラー数 3個\n"));
}

TEST_F(BuildTest, SortErrorsLoggedByTheOrderOfEachType)
{
    struct Case {
        const char *name;
        char type;
        std::string bytes;
        std::string log; // without the "PATH LINE : " prefix; empty: none
        long line;
    } cases[] = {
        {"E b then a", 'E', kMark + "b : 1\n" + kMark + "a : 2\n", "SortErr [b][a]", 2},
        {"E b then a1: digit exempt", 'E', kMark + "b : 1\n" + kMark + "a1 : 2\n", "", 0},
        {"E B then a: folded", 'E', kMark + "B : 1\n" + kMark + "a : 2\n", "SortErr [B][a]", 2},
        {"E a then B: folded", 'E', kMark + "a : 1\n" + kMark + "B : 2\n", "", 0},
        {"F a then B: by byte", 'F', kMark + "a : 1\n" + kMark + "B : 2\n", "SortErr [a][B]", 2},
        {"F a then B2: digit exempt", 'F', kMark + "a : 1\n" + kMark + "B2 : 2\n", "", 0},
        {"P apple then Apple", 'P', "apple\nx\nApple\ny\n", "SortErr [apple][Apple]", 3},
        {"S abd then abc2", 'S', "abd x\nabc2 y\n", "SortErr [abd][abc2]", 2},
        {"T b then A: neither order", 'T', "b\tx\nA\ty\n", "SortErr [b][A]", 2},
        {"T B then a: plain order holds", 'T', "B\tx\na\ty\n", "", 0},
        {"E comment lines are not checked", 'E', kMark + "b : 1\n* a\n" + kMark + "-a\n" + kMark + "c : 2\n", "",
         0},
        {"E empty sort key skipped, previous kept", 'E',
         kMark + "b : 1\n" + kMark + "'x : 2\n" + kMark + "a : 3\n", "SortErr [b][a]", 3},
        {"E sort key compared, not the headword", 'E', kMark + "ab-z : 1\n" + kMark + "ab-a : 2\n", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(build(c.type, c.bytes), 1);
        if (c.log.empty()) {
            EXPECT_FALSE(fileExists(logPath));
            EXPECT_EQ(lastMessage(), madeText(index));
        } else {
            EXPECT_EQ(readFile(logPath), logLine(c.line, c.log));
            EXPECT_EQ(lastMessage(), madeText(index) + sjis("エラー数 1個\n"));
            EXPECT_EQ(outcome.errorCount, 1);
            EXPECT_TRUE(outcome.logKept);
        }
    }
}

TEST_F(BuildTest, InvalidAndLongLinesAreLoggedWithTheirNumbers)
{
    // Line 2 is a 5000-byte entry: its rest (line 3) has no mark.  Line 4
    // sorts before the 914 x's of that rest, kept as 511 bytes.
    std::string longBody(4994, 'x'); // a line of 5000 bytes
    std::string bytes = kMark + "a : 1\n" + kMark + "b : " + longBody + "\n" + kMark + "c : 2\napple: " +
                        sjis("りんご") + "\n";
    ASSERT_EQ(build('E', bytes), 1);
    std::string x914(914, 'x'), x511(511, 'x');
    EXPECT_EQ(readFile(logPath), logLine(3, sjis("不正な行 ") + x914) + logLine(4, "SortErr [" + x511 + "][c]") +
                                     logLine(5, sjis("不正な行 apple: りんご")) +
                                     logLine(5, "SortErr [c][apple]"));
    EXPECT_EQ(lastMessage(), madeText(index) + sjis("エラー数 4個\n"));
    expectIndex('E', {{0, "a", (uint16_t)bytes.size()}});
}

TEST_F(BuildTest, BlockKeyErrorsAfterAPendingBoundaryAndDirectly)
{
    auto dictionary = [](bool comment) {
        std::string bytes;
        for (int i = 0; i < 200; ++i) {
            char hw[16];
            std::snprintf(hw, sizeof hw, "w%04d", i);
            if (i == 175 && comment)
                bytes += "*" + std::string(61, 'c') + "\r\n";
            else if (i == (comment ? 176 : 175))
                bytes += eLine("a0000long", 64); // a digit: in sort order, but a lower block key
            else
                bytes += eLine(hw, 64);
        }
        return bytes;
    };
    ASSERT_EQ(build('E', dictionary(false)), 1);
    EXPECT_EQ(readFile(logPath), logLine(176, "IndexErr1 [w0000 ][a0000long]"));
    ASSERT_EQ(build('E', dictionary(true)), 1);
    EXPECT_EQ(readFile(logPath), logLine(177, "IndexErr [w0000 ][a0000long]"));
    // The block is written all the same.
    expectIndex('E', {{0, "w0000", 11200}, {11264, "a0000long", 24 * 64}});
}

TEST_F(BuildTest, TheHundredthProblemStopsTheBuild)
{
    // n invalid lines with empty sort keys (one problem each) after "■zzz",
    // then "aaa": invalid and out of order, two problems; then one more
    // invalid line that a stopped build never reads.
    auto dictionary = [](int n) {
        std::string bytes = kMark + "zzz : 1\n";
        for (int i = 0; i < n; ++i) bytes += "!bad\n";
        return bytes + "aaa\n!last\n";
    };
    struct Case {
        int invalid;
        bool stops;
        int errors; // problems counted
    } cases[] = {{97, false, 100}, {98, true, 100}, {99, true, 101}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.invalid);
        ts.backend.messages.clear();
        OldIndex old(index);
        ASSERT_EQ(build('E', dictionary(c.invalid)), 1);
        // A build that stops keeps the index that worked.
        EXPECT_TRUE(old.kept());
        std::string log = readFile(logPath);
        EXPECT_EQ(log.find("!last") != std::string::npos, !c.stops);
        if (c.stops) {
            EXPECT_EQ(outcome.status, DIC_BUILD_TOO_MANY_ERRORS);
            EXPECT_EQ(outcome.errorCount, c.errors);
            EXPECT_EQ(lastMessage(), tooManyText());
            EXPECT_TRUE(temporariesOf(index).empty());
            EXPECT_TRUE(fileExists(logPath));
        } else {
            // 97 + 2 + the last line = 100 once "!last" is read.
            EXPECT_EQ(outcome.status, DIC_BUILD_TOO_MANY_ERRORS);
        }
    }
    // 96 + 2 + 1 = 99: the index is made and the problems reported.
    ASSERT_EQ(build('E', dictionary(96)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_EQ(lastMessage(), madeText(index) + sjis("エラー数 99個\n"));
    EXPECT_TRUE(fileExists(index));
}

TEST_F(BuildTest, UnreadableDictionaryAndUnwritableIndex)
{
    std::string missing = dir.file("none.txt");
    EXPECT_EQ(buildAndTell(ts.st, missing.c_str(), index.c_str(), 'E', &outcome), 0);
    EXPECT_EQ(lastMessage(), missing + sjis(" を使用できません\n"));
    EXPECT_EQ(outcome.status, DIC_BUILD_NO_DICTIONARY);
    EXPECT_FALSE(fileExists(logPath));

    writeFile(dic, kMark + "a : 1\n");
    std::string nowhere = dir.file("no-such-dir/words.NRI");
    EXPECT_EQ(buildAndTell(ts.st, dic.c_str(), nowhere.c_str(), 'E', &outcome), 0);
    EXPECT_EQ(lastMessage(), nowhere + sjis(" に書き込めません\n"));
    EXPECT_EQ(outcome.status, DIC_BUILD_NO_INDEX);
    EXPECT_FALSE(fileExists(logPath));
}

TEST_F(BuildTest, TypeOtherThanTheFiveIsRefusedBeforeAnyFile)
{
    writeFile(dic, kMark + "a : 1\n");
    OldIndex old(index);
    for (int type : {(int)'e', (int)'G', 0, 0x100 | 'E'}) {
        SCOPED_TRACE(type);
        ts.backend.opened.clear();
        EXPECT_EQ(buildAndTell(ts.st, dic.c_str(), index.c_str(), (int16_t)type, &outcome), 0);
        EXPECT_TRUE(ts.backend.opened.empty());
        EXPECT_EQ(lastMessage(), dic + sjis(" の「辞書のタイプ」が正しくありません\n"));
        EXPECT_TRUE(old.kept());
    }
}

// A failed write or close of the new index: no new index, and (changed on
// purpose) the old one stays as it was instead of being deleted.
TEST_F(BuildTest, FailedWriteOrCloseKeepsTheOldIndexAndLeavesNoLog)
{
    std::string bytes = kMark + "b : 1\n" + kMark + "a : 2\n"; // one problem: a log to delete
    struct Case {
        const char *name;
        bool failWrite, failClose;
    } cases[] = {{"write fails", true, false}, {"close fails", false, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OldIndex old(index);
        ts.backend.failWrite = [&](const std::string &path, uint64_t) { return c.failWrite && isTemporaryOf(path, index); };
        ts.backend.failClose = [&](const std::string &path) { return c.failClose && isTemporaryOf(path, index); };
        EXPECT_EQ(build('E', bytes), 1);
        EXPECT_EQ(lastMessage(), notMadeText(index));
        EXPECT_EQ(outcome.status, DIC_BUILD_WRITE_FAILED);
        EXPECT_TRUE(old.kept());
        EXPECT_EQ(ts.backend.temporaries.size(), 1u) << "the build wrote a file of its own";
        EXPECT_TRUE(temporariesOf(index).empty());
        EXPECT_FALSE(fileExists(logPath));
        ts.backend.temporaries.clear();
    }
}

// A stale temporary file of the index's pattern (a killed build's, not
// written for a while) is removed by the next build; a fresh one may be a
// running build's and stays.
TEST_F(BuildTest, SuccessReplacesAnOldIndexAndRemovesAStaleTemporaryFile)
{
    writeFile(index, "old index");
    std::string stale = index + ".tmp.abc123", fresh = index + ".tmp.xyz789", other = index + ".tmp.toolong1";
    writeFile(stale, std::string(5000, 'j'));
    setFileTime(stale, time(nullptr) - 60);
    writeFile(fresh, "j");
    writeFile(other, "j");
    setFileTime(other, time(nullptr) - 60);
    ASSERT_EQ(build('E', kMark + "a : 1\n"), 1);
    expectIndex('E', {{0, "a", 8}});
    EXPECT_FALSE(fileExists(stale));
    EXPECT_TRUE(fileExists(fresh));
    EXPECT_TRUE(fileExists(other)) << "not of the pattern";
}

TEST_F(BuildTest, NullIndexPathWritesNDIC)
{
    writeFile(dic, kMark + "a : 1\n");
    std::string cwd = resolveFullPath(".");
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    int16_t r = buildAndTell(ts.st, dic.c_str(), nullptr, 'E', &outcome);
    EXPECT_EQ(chdir(cwd.c_str()), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(lastMessage(), madeText("NDIC.NRI"));
    EXPECT_EQ(readFile(dir.file("NDIC.NRI")), expected('E', {{0, "a", 8}}));
}

TEST_F(BuildTest, FullPathMustFitItsField)
{
    // The header keeps 269 bytes of path and a NUL.
    std::string base = resolveFullPath(dir.path.c_str());
    for (size_t total : {269u, 270u}) {
        SCOPED_TRACE(total);
        std::string sub = base + "/" + std::string(200, total == 269 ? 'a' : 'b');
        ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
        std::string path = sub + "/" + std::string(total - sub.size() - 5, 'd') + ".txt";
        ASSERT_EQ(path.size(), total);
        writeFile(path, kMark + "a : 1\n");
        std::string idx = sub + "/x.NRI";
        int16_t r = buildAndTell(ts.st, path.c_str(), idx.c_str(), 'E', &outcome);
        if (total == 269) {
            EXPECT_EQ(r, 1);
            DicIndexImage *img = nullptr;
            EXPECT_EQ(loadStoredIndex(ts.st, idx.c_str(), &img), 1);
            freeDicIndex(img);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(lastMessage(), path + sjis(" のパスが長すぎます\n"));
            EXPECT_FALSE(fileExists(idx));
            EXPECT_TRUE(temporariesOf(idx).empty());
        }
    }
}

// P records of 3090 and 8174 bytes in turn (11264 together): every record
// is a block of its own, so n records give an index of 1024 + 12 n bytes.
std::string pDictionary(int records)
{
    std::string bytes;
    bytes.reserve((size_t)records * 5700);
    for (int i = 0; i < records; ++i) {
        char hw[16];
        std::snprintf(hw, sizeof hw, "k%06d", i);
        size_t total = i % 2 ? 8174 : 3090;
        std::string head = std::string(hw) + std::string(i % 2 ? 4085 - 7 : 0, ' ') + "\r\n";
        bytes += head + std::string(total - head.size() - 2, 'x') + "\r\n";
    }
    return bytes;
}

TEST_F(BuildTest, IndexThatWouldNotLoadIsRefused)
{
    const int most = (DIC_INDEX_MAX - DIC_HDR_AREA) / DIC_ENTRY_SIZE; // 5317 blocks
    ASSERT_EQ(build('P', pDictionary(most)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_EQ(readFile(index).size(), (size_t)(DIC_HDR_AREA + most * DIC_ENTRY_SIZE));
    DicIndexImage *img = nullptr;
    EXPECT_EQ(loadStoredIndex(ts.st, index.c_str(), &img), 1);
    freeDicIndex(img);

    ASSERT_EQ(build('P', pDictionary(most + 1)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_TOO_LARGE);
    EXPECT_EQ(lastMessage(), dic + sjis(" が大きすぎるためインデックスを作成できません\n"));
    // The index made before stays (changed on purpose: it was deleted).
    EXPECT_EQ(readFile(index).size(), (size_t)(DIC_HDR_AREA + most * DIC_ENTRY_SIZE));
    EXPECT_TRUE(temporariesOf(index).empty());
}

TEST_F(BuildTest, DictionaryBeyondWhatOffsetsReachIsRefused)
{
    // Sparse files: 4 GiB + 1 bytes is refused before anything is read or
    // written; 4 GiB - 1 bytes is read (its zero bytes make invalid lines,
    // so the build stops at 100 problems after a few of them).
    struct Case {
        uint64_t length;
        int16_t result;
        DicBuildStatus status;
    } cases[] = {{0x100000001ull, 0, DIC_BUILD_TOO_LARGE}, {0xFFFFFFFFull, 1, DIC_BUILD_TOO_MANY_ERRORS}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        writeFile(dic, "");
        ASSERT_EQ(truncate(dic.c_str(), (off_t)c.length), 0);
        ts.backend.opened.clear();
        EXPECT_EQ(rebuild('E'), c.result);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_FALSE(fileExists(index));
        if (c.result == 0) {
            EXPECT_EQ(lastMessage(), dic + sjis(" が大きすぎるためインデックスを作成できません\n"));
            EXPECT_EQ(ts.backend.opened, std::vector<std::string>{dic});
        }
    }
}

// A read error in the middle of the dictionary: a new index would hide the
// rest of it, so none is made, and the old one stays.
TEST_F(BuildTest, ReadErrorKeepsTheOldIndex)
{
    std::string bytes;
    for (int i = 0; i < 3000; ++i) bytes += eLine("w" + std::to_string(10000 + i), 40);
    writeFile(dic, bytes);
    OldIndex old(index);
    // The first read (at least 32768 bytes), then an error.
    ts.backend.failRead = [&](const std::string &path, uint64_t offset) { return path == dic && offset >= 32768; };
    EXPECT_EQ(rebuild('E'), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_WRITE_FAILED);
    EXPECT_EQ(lastMessage(), notMadeText(index));
    EXPECT_TRUE(old.kept()) << "the index that worked stays";
    EXPECT_TRUE(temporariesOf(index).empty());
}

// Every entry of a built index begins at a record whose block key it holds
// and ends at a line end; the blocks cover every record.
TEST_F(BuildTest, BuiltIndexLoadsAndPointsAtItsLines)
{
    struct Record {
        uint64_t offset;
        std::string key;
    };
    for (char type : {'E', 'F', 'P', 'S', 'T'}) {
        SCOPED_TRACE(type);
        std::string bytes;
        std::vector<Record> records;
        const char *breaks[] = {"\r\n", "\n", "\r"};
        for (int i = 0; i < 3000; ++i) {
            char hw[16];
            std::snprintf(hw, sizeof hw, "Hw%05dq", i);
            std::string br = breaks[i % 3];
            std::string body = std::string((size_t)(i * 7 % 90), 'b');
            records.push_back({bytes.size(), std::string(hw, 6)});
            switch (type) {
            case 'E': case 'F': bytes += kMark + hw + " : " + body + br; break;
            case 'P': bytes += std::string(hw) + br + body + br; break;
            case 'S': bytes += std::string(hw) + " " + body + br; break;
            case 'T': bytes += std::string(hw) + "\t" + body + br; break;
            }
        }
        ASSERT_EQ(build(type, bytes), 1);
        EXPECT_FALSE(fileExists(logPath));
        DicIndexImage *img = nullptr;
        ASSERT_EQ(loadStoredIndex(ts.st, index.c_str(), &img), 1);
        ASSERT_GT(img->entryCount, 10);
        EXPECT_EQ(dicType(img), type);
        EXPECT_EQ(std::string(dicFullPath(img)), resolveFullPath(dic.c_str()));
        size_t r = 0;
        for (int e = 0; e < img->entryCount; ++e) {
            uint32_t off = entryOffset(img, e);
            while (r < records.size() && records[r].offset < off) ++r;
            ASSERT_LT(r, records.size()) << "entry " << e;
            EXPECT_EQ(records[r].offset, off) << "entry " << e << " starts a record";
            EXPECT_EQ(std::string(entryKey(img, e), 6), records[r].key) << "entry " << e;
            EXPECT_LT(entryLength(img, e), DIC_BLOCK_LIMIT);
            uint64_t end = off + entryLength(img, e);
            uint64_t next = e + 1 < img->entryCount ? entryOffset(img, e + 1) : bytes.size();
            EXPECT_EQ(end, next) << "entry " << e << " reaches the next block";
            char last = bytes[end - 1];
            EXPECT_TRUE(last == '\n' || last == '\r') << "entry " << e;
        }
        freeDicIndex(img);
    }
}

// Look-ups through an index the builder wrote find words in every block.
TEST_F(BuildTest, LookUpsFindWordsInEveryBlock)
{
    for (char type : {'E', 'F', 'P', 'S', 'T'}) {
        SCOPED_TRACE(type);
        std::string bytes;
        for (int i = 0; i < 3000; ++i) {
            char hw[16], body[16];
            std::snprintf(hw, sizeof hw, "w%05d", i);
            std::snprintf(body, sizeof body, "b%05d", i);
            switch (type) {
            case 'E': case 'F': bytes += kMark + hw + " : " + body + "\r\n"; break;
            case 'P': bytes += std::string(hw) + "\r\n" + body + "\r\n"; break;
            case 'S': bytes += std::string(hw) + " " + body + "\r\n"; break;
            case 'T': bytes += std::string(hw) + "\t" + body + "\r\n"; break;
            }
        }
        ASSERT_EQ(build(type, bytes), 1);
        endDictionary(ts.st);
        DicSettings s{};
        s.dicPath[0] = dic.c_str();
        s.enabled[0] = 1;
        for (int i = 0; i < 3000; i += 97) {
            char hw[16], body[16];
            std::snprintf(hw, sizeof hw, "w%05d", i);
            std::snprintf(body, sizeof body, "b%05d", i);
            std::string text = lookUp(ts.st, s, hw);
            EXPECT_NE(text.find(kMark + hw + sjis(" → ") + body + "\n"), std::string::npos) << hw << ": " << text;
        }
    }
}

// A small tmpfs that is full when the index is written.
TEST(BuildFullDisk, FullFileSystemLeavesNoIndexAndNoLog)
{
    ScratchDir dir;
    std::string mnt = dir.file("small");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=128k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{mnt};
    std::string dic = mnt + "/words.txt", index = mnt + "/words.NRI";
    std::string bytes = kMark + "b : 1\n" + kMark + "a : 2\n";
    writeFile(dic, bytes);
    // Fill the rest of the file system.
    FILE *filler = std::fopen((mnt + "/filler").c_str(), "wb");
    std::string chunk(4096, 'f');
    while (filler && std::fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size() && std::fflush(filler) == 0) {
    }
    if (filler) std::fclose(filler);
    TestState ts;
    DicBuildOutcome outcome;
    EXPECT_EQ(buildAndTell(ts.st, dic.c_str(), index.c_str(), 'E', &outcome), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_WRITE_FAILED);
    ASSERT_FALSE(ts.backend.messages.empty());
    EXPECT_EQ(ts.backend.messages.back().text, notMadeText(index));
    EXPECT_FALSE(fileExists(index));
    EXPECT_TRUE(temporariesOf(index).empty());
    EXPECT_FALSE(fileExists(mnt + "/NMKDIC.LOG"));
}

} // namespace

namespace {

// A host that brings its own files but no temporary files: they are made
// through its fileOpen, exclusively, under a name of the same pattern.
std::vector<std::pair<std::string, int>> hostOpens;
void *hostOpen(void *, const char *path, int mode)
{
    hostOpens.push_back({path, mode});
    return headlessPlatform()->fileOpen(nullptr, path, mode);
}

TEST(BuildHostFiles, TemporaryIndexThroughTheHostsOwnOpen)
{
    ScratchDir dir;
    std::string dic = dir.file("words.txt"), index = dir.file("words.NRI");
    writeFile(dic, sortedEDictionary(100));
    DicState *st = new DicState;
    initDicState(st);
    NrdicPlatform t{};
    t.size = offsetof(NrdicPlatform, fileInfo); // a table from before the temporary files
    t.fileOpen = hostOpen;
    t.messageBox = [](void *, NrHandle, const char *, const char *) {};
    mergePlatform(&st->platform, &t);
    hostOpens.clear();
    DicBuildOutcome outcome;
    EXPECT_EQ(buildAndTell(st, dic.c_str(), index.c_str(), 'E', &outcome), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    int creates = 0;
    for (auto &o : hostOpens)
        if (o.second == NRDIC_FILE_CREATE) {
            ++creates;
            EXPECT_TRUE(isTemporaryOf(o.first, index)) << o.first;
        }
    EXPECT_EQ(creates, 1);
    DicIndexImage *img = nullptr;
    EXPECT_EQ(loadDicIndex(st, index.c_str(), dic.c_str(), &img), 1);
    freeDicIndex(img);
    EXPECT_TRUE(temporariesOf(index).empty());
    freeDicState(st);
    delete st;
}

} // namespace
