// nrdic lookup as a child process: the options of its contract, the
// encodings, batch answers, the configuration file and the exit status.
// Results are checked byte for byte with --raw.
#include "dic_fixture.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs the tool with args; the user's configuration lives in configHome.
ToolRun runTool(const std::vector<std::string> &args, const std::string &configHome, const std::string &input = "")
{
    ScratchDir io;
    writeFile(io.file("in"), input);
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(io.file("in").c_str(), O_RDONLY);
        int out = open(io.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setenv("HOME", configHome.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        std::vector<char *> argv;
        argv.push_back((char *)NRDIC_TOOL);
        argv.push_back((char *)"lookup");
        for (const std::string &a : args) argv.push_back((char *)a.c_str());
        argv.push_back(nullptr);
        execv(NRDIC_TOOL, argv.data());
        _exit(127);
    }
    ToolRun r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(io.file("out"));
    r.err = readFile(io.file("err"));
    return r;
}


struct ToolTest : ::testing::Test {
    DicFixture f;
    ScratchDir home;
    std::string dic;

    void SetUp() override
    {
        f.make('E', {{efLine("go", sjis("行く")), efLine("stop", "s"), efLine("take", "t"), efLine("take off", "o")},
                     {efLine("went", "go" + kPast), efLine("x", "a\tb"), efLine(sjis("日本"), "Japan")}});
        dic = f.dicPath;
    }
    ToolRun run(const std::vector<std::string> &args, const std::string &input = "")
    {
        return runTool(args, home.path, input);
    }
};

struct RawCase {
    const char *name;
    std::vector<std::string> args; // after -d DIC --raw
    int status;
    std::string out;
};

TEST_F(ToolTest, RawResultsByteForByte)
{
    std::string went = entryLine("went", "go" + kPast) + entryLine("go", sjis("行く"));
    std::vector<RawCase> cases = {
        {"went and go", {"went"}, 0, went + separatorLine(1)},
        {"inflection", {"stopped"}, 0, entryLine("stop", "s") + separatorLine(1)},
        {"no inflection", {"--inflection", "none", "stopped"}, 1, ""},
        {"inflection of another slot only", {"--inflection", "2,3", "stopped"}, 1, ""},
        {"nothing found", {"zebra"}, 1, ""},
        {"limit", {"--limit", "1", "take"}, 0, entryLine("take", "t") + separatorLine(1)},
        {"phrase with the second argument", {"--phrase", "take", "off"}, 0,
         entryLine("take", "t") + entryLine("take off", "o") + separatorLine(1)},
        {"phrase with --following", {"--phrase", "--following", "up", "take"}, 0,
         entryLine("take", "t") + separatorLine(1)},
        {"Shift-JIS word", {sjis("日本語")}, 0, entryLine(sjis("日本"), "Japan") + separatorLine(1)},
        {"fallback", {"--fallback", "sto"}, 0, nearbyLine("stop", "s") + separatorLine(1)},
        {"tab kept without the popup", {"x"}, 0, entryLine("x", "a\tb") + separatorLine(1)},
        {"tab becomes a space with the popup", {"--popup", "10,20", "x"}, 0, entryLine("x", "a b") + separatorLine(1)},
        {"capacity ends at a whole entry", {"--capacity", "40", "went"}, 0,
         entryLine("went", "go" + kPast) + separatorLine(1)},
        {"disabled slot", {"--enabled", "2", "went"}, 2, ""},
    };
    for (const RawCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-d", dic, "--raw"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out == c.out) << r.out;
    }
}

TEST_F(ToolTest, EmptyDictSlotKeepsTheNumbering)
{
    ToolRun r = run({"-d", "", "-d", dic, "--raw", "went"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(2));
}

TEST_F(ToolTest, Utf8InAndOut)
{
    ToolRun r = run({"-d", dic, "日本語"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "■日本 → Japan\n　〓〓〓 1 〓〓〓\n");
    r = run({"-d", dic, "\xf0\x9f\x98\x80"}); // an emoji has no Shift-JIS form
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("Shift-JIS"), std::string::npos);
}

TEST_F(ToolTest, Batch)
{
    std::string input = "went\nzebra\ntake\toff\r\n\n";
    ToolRun r = run({"-d", dic, "--raw", "--batch", "--phrase"}, input);
    EXPECT_EQ(r.status, 0);
    std::string answers = entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(1) +
                          std::string(1, '\0') + std::string(1, '\0') + entryLine("take", "t") +
                          entryLine("take off", "o") + separatorLine(1) + std::string(1, '\0') +
                          std::string(1, '\0');
    EXPECT_TRUE(r.out == answers) << r.out;

    r = run({"-d", dic, "--batch"}, "zebra\nstop");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\n■stop → s\n　〓〓〓 1 〓〓〓\n\n");

    r = run({"-d", dic, "--batch"}, "zebra\n");
    EXPECT_EQ(r.status, 1);
    // A failing line fails the batch; every line still gets its answer.
    r = run({"-d", f.dir.file("none.txt"), "--batch"}, "a\nb\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "\n\n");
}

TEST_F(ToolTest, MissingIndexIsAnError)
{
    ToolRun r = run({"-d", f.dir.file("none.txt"), "--raw", "went"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("zeredud: "), std::string::npos);
    EXPECT_NE(r.err.find("none.NRI"), std::string::npos);
}

TEST_F(ToolTest, BadUsage)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-d", dic},
             {"-d", dic, "a", "b", "c"},
             {"-d", dic, "--bogus", "a"},
             {"-d", dic, "--limit", "x", "a"},
             {"-d", dic, "--limit"},
             {"-d", dic, "--enabled", "6", "a"},
             {"-d", dic, "--popup", "10", "a"},
             {"-d", dic, "-d", dic, "-d", dic, "-d", dic, "-d", dic, "-d", dic, "a"},
         }) {
        SCOPED_TRACE(args.size() > 2 ? args[2] : "no word");
        ToolRun r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
    }
    ToolRun r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--batch"), std::string::npos);
}

TEST_F(ToolTest, ConfigurationFile)
{
    std::string dir = home.path + "/nrdic";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // A relative path is taken from the file's directory.
    ASSERT_EQ(symlink(dic.c_str(), (dir + "/mine.txt").c_str()), 0);
    ASSERT_EQ(symlink(f.indexPath.c_str(), (dir + "/mine.NRI").c_str()), 0);
    writeFile(dir + "/nrdic.conf", "# everyday dictionaries\ndict =\ndict = mine.txt\ninflection = none\nlimit = 5\n");
    ToolRun r = run({"--raw", "went"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("went", "go" + kPast) + separatorLine(2));
    // Options override the file.
    r = run({"--raw", "--inflection", "all", "went"});
    EXPECT_EQ(r.out, entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(2));
    r = run({"--raw", "-d", dic, "went"});
    EXPECT_EQ(r.out, entryLine("went", "go" + kPast) + separatorLine(1));
    r = run({"--raw", "--no-config", "-d", dic, "went"});
    EXPECT_EQ(r.out, entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(1));
    writeFile(dir + "/nrdic.conf", "colour = blue\n");
    r = run({"--raw", "-d", dic, "went"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nrdic.conf:1"), std::string::npos);
}

// The bundled sample, copied and indexed by the index command.
TEST(ToolOnTheSample, LooksUpTheWordsOfTheSampleSentence)
{
    ScratchDir d;
    std::string dic = d.file("sample-e.dic");
    writeFile(dic, readFile(std::string(NRDIC_DATA_DIR) + "/sample-e.dic"));
    std::string cmd = std::string(NRDIC_TOOL) + " index '" + dic + "' -t E >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines; // expected among the output, in order
    };
    std::vector<Case> cases = {
        {{"went"}, {"■went → goの過去形", "■go → 行く"}},
        {{"stopped"}, {"■stop → "}},
        {{"knives"}, {"■knife → "}},
        {{"--phrase", "take", "off"}, {"■take → ", "■take off → "}},
        {{"日本語の辞書"}, {"■日本 → ", "■日本語 → "}},
        {{"--fallback", "comput"}, {"□compute  → ", "□computer  → ", "□computing  → "}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"-d", dic};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(args.back());
        ToolRun r = runTool(args, d.path);
        EXPECT_EQ(r.status, 0) << r.err;
        std::string text = "\n" + r.out;
        size_t at = 0;
        for (const std::string &line : c.lines) {
            size_t p = text.find("\n" + line, at);
            EXPECT_NE(p, std::string::npos) << line << " in\n" << r.out;
            if (p != std::string::npos) at = p + 1;
        }
    }
}

} // namespace

// A dict line that names the type lets the look-up build a missing or
// out-of-date index itself; a slot whose index cannot be built is left out
// and the others still answer.
TEST_F(ToolTest, BuildsMissingAndOutOfDateIndexesOfTypedDictionaries)
{
    std::string dir = home.path + "/nrdic";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    writeFile(dir + "/own.dic", efLine("go", sjis("行く")) + "\r\n" + efLine("went", "go" + kPast) + "\r\n");
    writeFile(dir + "/nrdic.conf", "dict = own.dic, e\n");
    ToolRun r = run({"--raw", "went"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(1));
    EXPECT_NE(r.err.find("building the index of"), std::string::npos) << r.err;
    // Current now: no second build.
    r = run({"--raw", "go"});
    EXPECT_EQ(r.err.find("building the index of"), std::string::npos) << r.err;
    // A newer dictionary is indexed again.
    writeFile(dir + "/own.dic", efLine("went", "again") + "\r\n");
    struct timespec later[2] = {{0, UTIME_NOW}, {time(nullptr) + 10, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/own.dic").c_str(), later, 0), 0);
    r = run({"--raw", "went"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("went", "again") + separatorLine(1));
    // The same from the command line with -t.
    ScratchDir other;
    writeFile(other.file("x.dic"), efLine("stop", "s") + "\r\n");
    r = run({"--raw", "--no-config", "-d", other.file("x.dic"), "-t", "E", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("stop", "s") + separatorLine(1));
    // Too many errors: no index; that slot is left out, slot 2 answers.
    std::string bad;
    for (int i = 0; i < 120; ++i) bad += "no mark " + std::to_string(i) + "\r\n";
    writeFile(other.file("bad.dic"), bad);
    r = run({"--raw", "--no-config", "-d", other.file("bad.dic"), "-t", "E", "-d", dic, "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("stop", "s") + separatorLine(2));
    EXPECT_NE(r.err.find("slot 1"), std::string::npos) << r.err;
}

TEST_F(ToolTest, DictLineTypes)
{
    std::string dir = home.path + "/nrdic";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // "x" after the comma is one letter but no type: a bad setting.
    writeFile(dir + "/nrdic.conf", "dict = own.dic, X\n");
    ToolRun r = run({"--raw", "went"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("nrdic.conf:1"), std::string::npos) << r.err;
    r = run({"--raw", "--no-config", "-t", "E", "went"});
    EXPECT_EQ(r.status, 2) << "-t needs a -d before it";
}
