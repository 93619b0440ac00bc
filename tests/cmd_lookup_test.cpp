// nrdic lookup as a child process: the options of its contract, the
// encodings, batch answers, the configuration file and the exit status.
// Results are checked byte for byte with --raw.  One file for one
// program's contract, so that every case shares the same child-process
// fixture; it runs a little over 500 lines.
#include "dic_fixture.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
// Its standard output goes to outPath when one is given.
ToolRun runTool(const std::vector<std::string> &args, const std::string &configHome, const std::string &input = "",
                const std::vector<std::pair<std::string, std::string>> &env = {}, const char *outPath = nullptr)
{
    ScratchDir io;
    writeFile(io.file("in"), input);
    const std::string outFile = outPath ? outPath : io.file("out");
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(io.file("in").c_str(), O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
        setenv("HOME", configHome.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        for (const auto &[name, value] : env) setenv(name.c_str(), value.c_str(), 1);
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
    if (outPath == nullptr) r.out = readFile(outFile);
    r.err = readFile(io.file("err"));
    return r;
}

// A body of 1000 bytes: three entries of it pass the smallest capacity.
const std::string kLongBody(1000, 'b');

struct ToolTest : ::testing::Test {
    DicFixture f;
    ScratchDir home;
    std::string dic;

    void SetUp() override
    {
        f.make('E', {{efLine("go", sjis("行く")), efLine("long", kLongBody), efLine("long", kLongBody),
                      efLine("long", kLongBody), efLine("stop", "s"), efLine("take", "t"), efLine("take off", "o")},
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
        {"capacity ends at a whole entry", {"--capacity", "2048", "long"}, 0,
         entryLine("long", kLongBody) + entryLine("long", kLongBody) + separatorLine(1)},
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

// A one-shot look-up ends its process as soon as its answer is written
// (nothing is released first): an answer that cannot be written still
// fails it, with the status of a failure, and the whole answer arrives.
TEST_F(ToolTest, OneShotAnswerIsWrittenBeforeTheProcessEnds)
{
    if (access("/dev/full", W_OK) == 0) {
        ToolRun full = runTool({"-d", dic, "went"}, home.path, "", {}, "/dev/full");
        EXPECT_EQ(full.status, 2);
    }
    ToolRun r = run({"-d", dic, "--raw", "--capacity", "16777216", "long"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string entry = entryLine("long", kLongBody);
    EXPECT_TRUE(r.out == entry + entry + entry + separatorLine(1)) << r.out.size() << " bytes";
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

// The locale of messages is loaded at start only where the system's texts
// may be in another language than English; elsewhere at the first message.
// Either way every message is in the user's language.
TEST_F(ToolTest, MessagesInTheUsersLanguageWhenTheLocaleIsLoadedLate)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::vector<std::string> args;
        std::vector<std::string> shown; // among stderr
    };
    const std::string none = f.dir.file("none.txt");
    const std::string index = f.dir.file("none.NRI");
    const std::vector<Case> cases = {
        {{}, {"-d", none, "went"}, {index + " cannot be used", "To make the index"}},
        {{{"LC_ALL", "C"}}, {"-d", none, "went"}, {index + " cannot be used", "To make the index"}},
        {{{"LANGUAGE", "ja"}}, {"-d", none, "went"}, {index + " cannot be used", "インデックスを作る"}},
        {{{"LC_ALL", "ja_JP.UTF-8"}}, {"-d", none, "went"}, {index + " を使用できません", "インデックスを作る"}},
        {{}, {"--config", f.dir.file("no.conf"), "went"}, {"cannot read " + f.dir.file("no.conf") + ": "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.env.empty() ? "LANG=C.UTF-8" : c.env[0].first + "=" + c.env[0].second);
        ToolRun r = runTool(c.args, home.path, "", c.env);
        EXPECT_EQ(r.status, 2);
        for (const std::string &text : c.shown) EXPECT_NE(r.err.find(text), std::string::npos) << text << " in " << r.err;
    }
}

// A FIFO at --config would keep the tool waiting for a writer for ever, a
// directory or a device would read as an empty configuration: each is
// refused at once, naming the path.
TEST_F(ToolTest, ConfigurationThatIsNoRegularFileIsRefusedAtOnce)
{
    const std::string fifo = f.dir.file("fifo.conf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = f.dir.file("conf.d");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::pair<std::string, std::string> cases[] = {
        {fifo, "not a regular file"},
        {folder, std::strerror(EISDIR)},
        {"/dev/null", "not a regular file"},
    };
    for (const auto &[path, why] : cases) {
        SCOPED_TRACE(path);
        ToolRun r = runTool({"--config", path, "went"}, home.path);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("cannot read " + path + ": " + why), std::string::npos) << r.err;
    }
}

TEST_F(ToolTest, BadUsage)
{
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"-d", dic},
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

// Every argument after the word is the following text; only its next word
// goes to the library, as the reader hands it over.
TEST_F(ToolTest, FollowingTextIsEveryArgumentAfterTheWord)
{
    ToolRun r = run({"-d", dic, "--raw", "--phrase", "take", "off", "from", "Tokyo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("take", "t") + entryLine("take off", "o") + separatorLine(1));
    // "off the table" in one argument: its next word "off" still matches.
    r = run({"-d", dic, "--raw", "--phrase", "take", "off the table"});
    EXPECT_EQ(r.out, entryLine("take", "t") + entryLine("take off", "o") + separatorLine(1));
    // Options end at the word.
    r = run({"-d", dic, "--raw", "take", "--phrase", "off"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("take", "t") + separatorLine(1)) << "--phrase after the word is following text";
    r = run({"-d", dic, "--following", "off", "take", "off"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("given twice"), std::string::npos) << r.err;
}

// Words as running text hands them over lose the quotes and punctuation at
// their edges, in single and batch mode; --exact-word keeps them.
TEST_F(ToolTest, RunningTextWords)
{
    struct Case {
        const char *word;
        std::string out;
    } cases[] = {
        {"(went),", entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(1)},
        {"\"stop!\"", entryLine("stop", "s") + separatorLine(1)},
        {"\xe2\x80\x9cstop\xe2\x80\x9d;", entryLine("stop", "s") + separatorLine(1)}, // typographic quotes
        {"[stop]?", entryLine("stop", "s") + separatorLine(1)},
        {"(stop).", entryLine("stop", "s") + separatorLine(1)},
        {"stop.", entryLine("stop", "s") + separatorLine(1)}, // the library drops the full stop
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        ToolRun r = run({"-d", dic, "--raw", c.word});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == c.out) << r.out;
        r = run({"-d", dic, "--raw", "--exact-word", c.word});
        if (std::string(c.word) != "stop.") {
            EXPECT_EQ(r.status, 1) << "--exact-word: " << r.out;
        }
    }
    ToolRun r = run({"-d", dic, "--batch"}, "(stop),\n\xe2\x80\x9cwent\xe2\x80\x9d\n");
    EXPECT_EQ(r.out, "■stop → s\n　〓〓〓 1 〓〓〓\n\n■went → goの過去\n■go → 行く\n　〓〓〓 1 〓〓〓\n\n");
}

// Bad values are refused with one line that says what was wrong.
TEST_F(ToolTest, ValuesAreChecked)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char *inErr;
    } cases[] = {
        {{"-d", dic, "--limit", "0", "went"}, 2, "--limit must be at least 1"},
        {{"-d", dic, "--limit", "-3", "went"}, 2, "--limit must be at least 1"},
        {{"-d", dic, "--limit", "1", "went"}, 0, ""},
        {{"-d", dic, "--limit", "32768", "went"}, 2, "at most 32767"},
        {{"-d", dic, "--enabled", "none", "went"}, 2, "no dictionary is enabled"},
        {{"-d", dic, "--capacity", "2047", "went"}, 2, "--capacity 2047 is too small"},
        {{"-d", dic, "--capacity", "2048", "went"}, 0, ""},
        {{"-d", dic, "-d", dic, "-d", dic, "-d", dic, "-d", dic, "-d", dic, "went"}, 2, "at most 5"},
        {{"-d", dic, "--bogus", "went"}, 2, "unknown option '--bogus'"},
        {{"-d", dic, "--limit"}, 2, "option '--limit' needs a value"},
        {{"-d", dic, "--popup", "10", "went"}, 2, "--popup wants the screen point X,Y"},
        {{"-d", dic, "--text-color", "red", "went"}, 2, "--text-color wants a colour RRGGBB"},
        {{"-d", dic}, 2, "no word to look up"},
        {{"-d", dic, "\xff\xfe"}, 2, "not UTF-8 (give Shift-JIS input with --raw)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.inErr);
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
            EXPECT_EQ(r.out, "");
        }
    }
    // Batch errors name their line.
    ToolRun r = run({"-d", dic, "--batch"}, "went\n\xff\xfe\n\xf0\x9f\x98\x80\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("line 2: the word holds bytes that are not UTF-8 (give Shift-JIS input with --raw)"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("line 3: the word"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot be written in Shift-JIS"), std::string::npos) << r.err;
}

// The configuration file's values are checked as the options are.
TEST_F(ToolTest, ConfigurationValuesAreChecked)
{
    std::string dir = home.path + "/nrdic";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ScratchDir spaced;
    std::string folder = spaced.path + "/with space, and comma";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(symlink(dic.c_str(), (folder + "/d.txt").c_str()), 0);
    ASSERT_EQ(symlink(f.indexPath.c_str(), (folder + "/d.NRI").c_str()), 0);
    writeFile(dir + "/nrdic.conf", "dict = \"" + folder + "/d.txt\"\n");
    ToolRun r = run({"--raw", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, entryLine("stop", "s") + separatorLine(1));
    writeFile(dir + "/nrdic.conf", "dict = \"" + folder + "/d.txt\", E\n");
    r = run({"--raw", "stop"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct Case {
        std::string conf;
        const char *inErr;
    } cases[] = {
        {"limit = 0\n", "nrdic.conf:1: bad setting: limit = 0 (the limit is at least 1)"},
        {"dict = a\ndict = b\ndict = c\ndict = d\ndict = e\ndict = f\n",
         "nrdic.conf:6: bad setting: dict = f (at most 5 dictionaries)"},
        {"dict = \"unclosed\n", "nrdic.conf:1: bad setting: dict = \"unclosed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.conf);
        writeFile(dir + "/nrdic.conf", c.conf);
        r = run({"--raw", "-d", dic, "went"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.inErr), std::string::npos) << r.err;
    }
}

#if __has_include(<nlohmann/json.hpp>)
#include <nlohmann/json.hpp>

// --json: a JSON object that a JSON parser reads, with the entries cut out
// of the result text exactly.
TEST_F(ToolTest, JsonAnswers)
{
    using nlohmann::json;
    ToolRun r = run({"-d", "", "-d", dic, "--json", "went"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    json j = json::parse(r.out);
    EXPECT_EQ(j["word"], "went");
    EXPECT_EQ(j["following"], "");
    EXPECT_EQ(j["status"], "found");
    EXPECT_FALSE(j.contains("line"));
    ASSERT_EQ(j["slots"].size(), 1u) << "only slots with a dictionary";
    EXPECT_EQ(j["slots"][0]["slot"], 2);
    EXPECT_EQ(j["slots"][0]["path"], dic);
    json entries = j["slots"][0]["entries"];
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["headword"], "went");
    EXPECT_EQ(entries[0]["body"], "goの過去");
    EXPECT_EQ(entries[0]["match"], true);
    EXPECT_EQ(entries[1]["headword"], "go");
    EXPECT_EQ(entries[1]["body"], "行く");
    EXPECT_EQ(j["text"], "■went → goの過去\n■go → 行く\n　〓〓〓 2 〓〓〓\n");

    // A nearby entry: match false, its headword without the extra space;
    // a tab in a body comes back as a tab.
    r = run({"-d", dic, "--json", "--fallback", "sto"});
    j = json::parse(r.out);
    ASSERT_EQ(j["slots"][0]["entries"].size(), 1u) << r.out;
    EXPECT_EQ(j["slots"][0]["entries"][0]["headword"], "stop");
    EXPECT_EQ(j["slots"][0]["entries"][0]["body"], "s");
    EXPECT_EQ(j["slots"][0]["entries"][0]["match"], false);
    r = run({"-d", dic, "--json", "x"});
    j = json::parse(r.out);
    EXPECT_EQ(j["slots"][0]["entries"][0]["body"], "a\tb");

    // Batch: one object a line, with its line number; a failed line says why.
    r = run({"-d", dic, "--json", "--batch", "--phrase"}, "take\toff the table\nzebra\n\xf0\x9f\x98\x80\n");
    EXPECT_EQ(r.status, 2);
    std::vector<json> lines;
    size_t at = 0;
    for (size_t end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(json::parse(r.out.substr(at, end - at)));
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0]["line"], 1);
    EXPECT_EQ(lines[0]["following"], "off");
    EXPECT_EQ(lines[0]["slots"][0]["entries"].size(), 2u);
    EXPECT_EQ(lines[0]["slots"][0]["entries"][1]["headword"], "take off");
    EXPECT_EQ(lines[1]["status"], "nothing");
    EXPECT_EQ(lines[1]["slots"][0]["entries"].size(), 0u);
    EXPECT_EQ(lines[2]["status"], "failed");
    EXPECT_NE(lines[2]["error"].get<std::string>().find("Shift-JIS"), std::string::npos);
}
#endif
