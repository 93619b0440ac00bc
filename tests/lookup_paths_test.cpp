// nrdic lookup with a dictionary named by a relative path.  The tool makes
// the path full once at start and hands the library that, instead of the
// library asking for the directory at every look-up; the library shows full
// paths in its messages either way, and the tool's own lines and the JSON
// answers keep the user's spelling.  So a run with the relative path must
// give, byte for byte, what a run with the same file named absolutely gives
// (an absolute path goes to the library as it is), with that spelling in
// the tool's own text put back to the relative one: for answers, nearby
// entries, nothing, a missing index, an index the tool builds, a
// directory, and paths at the length the library can make full and past it.
#include "expected_texts.h"
#include "tool_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string replaceAll(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// text with the absolute spelling of a dictionary, and of its index beside
// it, put back to the relative one.
std::string asTheUserWroteIt(const std::string &text, const std::string &absolute, const std::string &rel)
{
    auto index = [](const std::string &dic) { return dic.substr(0, dic.size() - 4) + ".NRI"; };
    std::string out = replaceAll(text, absolute, rel);
    return rel.ends_with(".dic") ? replaceAll(out, index(absolute), index(rel)) : out;
}

struct PathCase {
    const char *name;
    std::string rel;               // the dictionary as the user names it, from the directory run in
    std::vector<std::string> args; // after the dictionary
    bool fresh;                    // its index is removed before each run (the tool builds it)
};

struct LookupPaths : ::testing::Test {
    ScratchDir dir;
    std::string deep; // a directory whose full path is a little short of PATH_MAX
    const std::vector<std::string> env = {"LANG=C.UTF-8", "HOME=/nonexistent"};

    // The names whose full path in deep is the longest the library takes
    // (PATH_MAX - 1 bytes) and one byte longer.
    std::string nameAtLimit(size_t over, const char *ext = ".dic") const
    {
        return std::string(PATH_MAX - 1 + over - deep.size() - std::string("/sub/.dic").size(), 'n') + ext;
    }

    // The dictionaries and indexes in at/sub: copies, with their times, of
    // one indexed where its path is short (the builder takes short paths
    // only).  Written from the directory's descriptor: some of their full
    // paths are too long for the system.
    void writeDictionaries(const std::string &at)
    {
        ASSERT_EQ(mkdir((at + "/sub").c_str(), 0755), 0) << at;
        int sub = open((at + "/sub").c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(sub, 0);
        for (const std::string &name : {std::string("words"), std::string("fresh"), nameAtLimit(0, ""),
                                         nameAtLimit(1, "")}) {
            copyWithTime(dir.file("made/words.dic"), sub, name + ".dic");
            if (name != "fresh") copyWithTime(dir.file("made/words.NRI"), sub, name + ".NRI");
        }
        close(sub);
    }

    static void copyWithTime(const std::string &from, int dirFd, const std::string &name)
    {
        std::string bytes = readFile(from);
        struct stat sb{};
        ASSERT_EQ(stat(from.c_str(), &sb), 0) << from;
        int fd = openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << name;
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        struct timespec times[2] = {sb.st_mtim, sb.st_mtim};
        ASSERT_EQ(futimens(fd, times), 0);
        close(fd);
    }

    void SetUp() override
    {
        deep = dir.path;
        while (deep.size() < PATH_MAX - 100) {
            deep += "/" + std::string(std::min<size_t>(200, PATH_MAX - 100 - deep.size()), 'd');
            ASSERT_EQ(mkdir(deep.c_str(), 0755), 0) << deep.size();
        }
        ASSERT_EQ(mkdir(dir.file("made").c_str(), 0755), 0);
        std::string text;
        for (const auto &[head, body] : std::vector<std::pair<std::string, std::string>>{
                 {"go", sjis("行く")}, {"take", sjis("取る")}, {"went", "go" + sjis("の過去")}})
            text += efLine(head, body) + "\r\n";
        writeFile(dir.file("made/words.dic"), text);
        setFileTime(dir.file("made/words.dic"), 1700000000);
        NrdicRun r = runNrdic(dir, {"index", "made/words.dic", "-t", "E"}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        writeDictionaries(dir.path);
        writeDictionaries(deep);
    }
};

TEST_F(LookupPaths, ARelativePathGivesWhatTheSameFileNamedAbsolutelyGives)
{
    const std::string input = "went\nzebra\ntake\toff\n";
    const PathCase cases[] = {
        {"plain", "sub/words.dic", {}, false},
        {"tidied", "./sub//./words.dic", {}, false},
        {"up and down", "sub/../sub/words.dic", {}, false},
        {"nearby", "sub/words.dic", {"--fallback"}, false},
        {"no index", "sub/none.dic", {}, false},
        {"index built", "sub/fresh.dic", {"-t", "E"}, true},
        {"a directory", "sub/.", {}, false},
        {"no index, a long name", "sub/" + std::string(120, 'n') + ".dic", {}, false},
        {"two slots", "sub/words.dic", {"-d", "sub/none.dic"}, false},
    };
    const std::vector<std::vector<std::string>> modes = {{}, {"--raw"}, {"--json"}};
    for (const std::string &cwd : {dir.path, deep}) {
        for (const PathCase &c : cases) {
            for (const auto &mode : modes) {
                SCOPED_TRACE(std::string(c.name) + (mode.empty() ? "" : " " + mode[0]) +
                             (cwd == deep ? ", in the deep directory" : ""));
                std::string absolute = cwd + "/./" + c.rel;
                NrdicRun runs[2];
                for (int i = 0; i < 2; ++i) {
                    std::vector<std::string> args = {"lookup", "--batch", "--no-config"};
                    args.insert(args.end(), mode.begin(), mode.end());
                    args.push_back("-d");
                    args.push_back(i == 0 ? c.rel : absolute);
                    args.insert(args.end(), c.args.begin(), c.args.end());
                    if (c.fresh) {
                        std::string dic = cwd + "/" + c.rel;
                        unlink((dic.substr(0, dic.size() - 4) + ".NRI").c_str());
                    }
                    runs[i] = runNrdic(dir, args, env, input, cwd);
                }
                EXPECT_EQ(runs[0].status, runs[1].status);
                EXPECT_EQ(runs[0].out, asTheUserWroteIt(runs[1].out, absolute, c.rel));
                EXPECT_EQ(runs[0].err, asTheUserWroteIt(runs[1].err, absolute, c.rel));
            }
        }
    }

    // What the comparison stands on: the library's look-up messages name
    // the full path, the tool's own lines and the JSON answers the user's
    // spelling.
    unlink(dir.file("sub/fresh.NRI").c_str());
    NrdicRun r = runNrdic(dir, {"lookup", "--batch", "--no-config", "--json", "-d", "./sub//words.dic", "-d",
                                "sub/none.dic", "-d", "sub/fresh.dic", "-t", "E"},
                          env, "went\n");
    EXPECT_NE(r.err.find(dir.path + "/sub/none.NRI"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("building the index of sub/fresh.dic"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("\"path\":\"./sub//words.dic\""), std::string::npos) << r.out;
}

// Both sides of the longest full path the library takes: at it the tool
// hands the library the full path, one byte past it the path as the user
// wrote it, which the library then opens as it is.  Both find the word.
TEST_F(LookupPaths, TheLongestFullPathAndOneByteLonger)
{
    for (size_t over : {0, 1}) {
        SCOPED_TRACE(over);
        std::string rel = "sub/" + nameAtLimit(over);
        ASSERT_EQ((deep + "/" + rel).size(), PATH_MAX - 1 + over);
        NrdicRun r = runNrdic(dir, {"lookup", "--batch", "--no-config", "-d", rel}, env, "went\n", deep);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, "■went → goの過去\n■go → 行く\n　〓〓〓 1 〓〓〓\n\n");
    }
}

} // namespace
