// nrdic sort, and what nrdic index says about an unsorted dictionary and
// about one that looks like UTF-8.
#include "test_support.h"
#include "tool_support.h"

#include <gtest/gtest.h>

namespace {

const std::vector<std::string> kEnv = {"LANG=C"};

struct SortCase {
    const char *type;
    std::string text;   // unsorted, Shift-JIS
    std::string sorted; // what nrdic sort writes
};

std::vector<SortCase> sortCases()
{
    const std::string m = "\x81\xa1"; // ■
    return {
        {"E", "*comment\r\n" + m + "take off : b\n" + m + "Take : c\r" + m + "-- section --\r\n" + m + "apple : a\r\n" +
                  m + "take : d\r\n" + sjis("■日本 : e") + "\r\n" + m + "3D : f\r\n",
         "*comment\r\n" + m + "-- section --\r\n" + m + "apple : a\r\n" + m + "Take : c\r\n" + m + "take : d\r\n" + m +
             "take off : b\r\n" + sjis("■日本 : e") + "\r\n"},
        {"F", m + "b : 1\r\n" + m + "B : 2\r\n" + m + "a : 3\r\n", m + "B : 2\r\n" + m + "a : 3\r\n" + m + "b : 1\r\n"},
        {"P", "b\r\n1\r\nB\r\n2\r\na\r\n3\r\n", "B\r\n2\r\na\r\n3\r\nb\r\n1\r\n"},
        {"S", "b 1\r\n\r\nB 2\r\na 3\r\n", "a 3\r\nB 2\r\nb 1\r\n"},
        {"T", "b\t1\r\n" + sjis("日本\tx") + "\r\nB\t2\r\na\t3\r\n", "a\t3\r\nB\t2\r\nb\t1\r\n" + sjis("日本\tx") + "\r\n"},
    };
}

TEST(Sort, PutsEveryTypeIntoTheOrderTheBuilderAndTheLookUpNeed)
{
    for (const SortCase &c : sortCases()) {
        SCOPED_TRACE(c.type);
        ScratchDir dir;
        writeFile(dir.file("d.txt"), c.text);
        // Unsorted: the index command logs sort errors and ends with the hint.
        NrdicRun r = runNrdic(dir, {"index", "d.txt", "-t", c.type}, kEnv);
        if (std::string(c.type) != "E") { // E's "3D" is exempt, the rest is tried below
            EXPECT_NE(r.err.find("sort errors"), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(std::string("nrdic sort d.txt -t ") + c.type), std::string::npos) << r.err;
        }
        r = runNrdic(dir, {"sort", "d.txt", "-t", c.type, "-o", "s.txt"}, kEnv);
        EXPECT_EQ(r.status, 0) << r.err;
        if (std::string(c.type) != "E") {
            EXPECT_EQ(readFile(dir.file("s.txt")), c.sorted);
        }
        r = runNrdic(dir, {"index", "s.txt", "-t", c.type}, kEnv);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("problem"), std::string::npos) << r.err;
        FoundCheck f = checkHeadwordsFound(dir.file("s.txt"), c.type[0], 1);
        EXPECT_TRUE(f.missing.empty()) << f.missing.size() << " not found";
    }
}

TEST(Sort, LinesWithoutAnEntryGoFirst)
{
    // Sorting keeps every record byte for byte: "■3D" stays a line without
    // an entry (the byte after the mark is a digit) and goes first.
    SortCase c = sortCases()[0];
    ScratchDir dir;
    writeFile(dir.file("d.txt"), c.text);
    NrdicRun r = runNrdic(dir, {"sort", "d.txt", "-t", "E"}, kEnv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.file("d.txt")), "*comment\r\n\x81\xa1-- section --\r\n\x81\xa1" "3D : f\r\n" +
                                               c.sorted.substr(std::string("*comment\r\n\x81\xa1-- section --\r\n").size()));
    EXPECT_NE(r.err.find("3 lines without an entry put first"), std::string::npos) << r.err;
}

TEST(Sort, Usage)
{
    ScratchDir dir;
    EXPECT_EQ(runNrdic(dir, {"sort"}, kEnv).status, 2);
    EXPECT_EQ(runNrdic(dir, {"sort", "x.txt"}, kEnv).status, 2);
    EXPECT_EQ(runNrdic(dir, {"sort", "x.txt", "-t", "Q"}, kEnv).status, 2);
    EXPECT_EQ(runNrdic(dir, {"sort", "x.txt", "-t", "E"}, kEnv).status, 1);
    EXPECT_EQ(runNrdic(dir, {"sort", "--help"}, kEnv).status, 0);
}

struct Utf8Case {
    const char *name;
    std::string text;
    bool warned;
};

TEST(IndexWarnings, ADictionaryThatLooksLikeUtf8)
{
    const std::string mark = "\xe2\x96\xa0"; // ■ in UTF-8
    const Utf8Case cases[] = {
        {"utf8-japanese", mark + "apple : \xe3\x82\x8a\xe3\x82\x93\xe3\x81\x94\r\n", true},
        {"utf8-accent", "caf\xc3\xa9\tx\r\n", true},
        {"ascii", "apple\tx\r\n", false},
        {"shift-jis", sjis("■apple : りんご") + "\r\n" + sjis("■日本 : 日本語") + "\r\n", false},
        {"sample", readFile(std::string(NRDIC_DATA_DIR) + "/sample-e.dic"), false},
    };
    for (const Utf8Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file("d.txt"), c.text);
        NrdicRun r = runNrdic(dir, {"index", "d.txt", "-t", "T"}, kEnv);
        EXPECT_EQ(r.err.find("looks like UTF-8") != std::string::npos, c.warned) << r.err;
        if (c.warned) {
            EXPECT_NE(r.err.find("nrdic import tsv d.txt"), std::string::npos) << r.err;
        }
    }
}

// The tool's own lines name a path as it can be seen and its commands as a
// shell takes them: a name with a space is quoted, one with a control
// character is written in $'...' and never sent to the terminal raw.
TEST(IndexWarnings, PathsInTheToolsOwnLinesAreShownAndQuotedSafely)
{
    const std::string mark = "\xe2\x96\xa0"; // ■ in UTF-8
    struct Case {
        std::string name, shown, command;
    } cases[] = {
        {"my words.txt", "my words.txt looks like", "nrdic import tsv 'my words.txt' -o"},
        {"bad\x1b[2J.txt", "bad\\x1b[2J.txt looks like", "nrdic import tsv $'bad\\x1b[2J.txt' -o"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        writeFile(dir.file(c.name), mark + "apple : x\r\n");
        NrdicRun r = runNrdic(dir, {"index", c.name, "-t", "E"}, kEnv);
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.shown), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.command), std::string::npos) << r.err;
    }
}

} // namespace
