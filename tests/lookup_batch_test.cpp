// nrdic lookup --batch as a host drives it: one line in, its answer out
// before the next line is written, through pipes; and the lines of the
// input as they come (line ends, empty and long lines, a last line without
// its line end, more input than one read takes).
#include "dic_fixture.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Long enough for a loaded machine; a tool that holds its answer back
// until more input comes never gives it.
constexpr int kAnswerTimeoutMs = 20000;

// In the child: runs `nrdic lookup --batch --no-config ARGS` with the
// user's configuration in home.
[[noreturn]] void execBatch(const std::vector<std::string> &args, const std::string &home)
{
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    std::vector<std::string> all = {NRDIC_TOOL, "lookup", "--batch", "--no-config"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(NRDIC_TOOL, argv.data());
    _exit(127);
}

// The tool as a child process with a pipe to its standard input and pipes
// from its standard output and error.
struct BatchChild {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;

    BatchChild(const std::vector<std::string> &args, const std::string &home)
    {
        int i[2], o[2], e[2];
        if (pipe(i) != 0 || pipe(o) != 0 || pipe(e) != 0) return;
        pid = fork();
        if (pid == 0) {
            dup2(i[0], 0);
            dup2(o[1], 1);
            dup2(e[1], 2);
            for (int fd : {i[0], i[1], o[0], o[1], e[0], e[1]}) close(fd);
            execBatch(args, home);
        }
        close(i[0]);
        close(o[1]);
        close(e[1]);
        in = i[1];
        out = o[0];
        err = e[0];
    }
    ~BatchChild()
    {
        for (int fd : {in, out, err})
            if (fd >= 0) close(fd);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    bool send(const std::string &bytes) const { return write(in, bytes.data(), bytes.size()) == (ssize_t)bytes.size(); }

    // Reads from fd until size bytes came, the pipe ended or the timeout
    // passed.
    static std::string receive(int fd, size_t size)
    {
        std::string got;
        char buf[4096];
        while (got.size() < size) {
            struct pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, kAnswerTimeoutMs) <= 0) break;
            ssize_t n = read(fd, buf, std::min(sizeof buf, size - got.size()));
            if (n <= 0) break;
            got.append(buf, (size_t)n);
        }
        return got;
    }

    int finish()
    {
        close(in);
        in = -1;
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
};

struct BatchTest : ::testing::Test {
    DicFixture f;
    ScratchDir home;

    void SetUp() override
    {
        f.make('E', {{efLine("go", sjis("行く")), efLine("stop", "s"), efLine("take", "t"), efLine("take off", "o")},
                     {efLine("went", "go" + kPast)}});
    }
};

const std::string kWent = entryLine("went", "go" + kPast) + entryLine("go", sjis("行く")) + separatorLine(1);
const std::string kStop = entryLine("stop", "s") + separatorLine(1);
const std::string kTake = entryLine("take", "t") + separatorLine(1);
const std::string kTakeOff = entryLine("take", "t") + entryLine("take off", "o") + separatorLine(1);

// One line written, then its answer (and any message) read before the next
// line goes in: an answer held back for more input fails the case at the
// timeout instead of hanging it.
TEST_F(BatchTest, EachAnswerComesBeforeTheNextLine)
{
    struct Step {
        std::string line;
        std::string answer;  // on the standard output
        std::string message; // on the standard error
    };
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::vector<Step> steps;
        int status;
    } cases[] = {
        {"raw answers end with NUL",
         {"--raw"},
         {{"went\n", kWent + '\0', ""}, {"zebra\n", std::string(1, '\0'), ""}, {"stop\r\n", kStop + '\0', ""}},
         0},
        {"UTF-8 answers end with an empty line",
         {},
         {{"stop\n", "■stop → s\n　〓〓〓 1 〓〓〓\n\n", ""}, {"\n", "\n", ""}, {"take\n", "■take → t\n　〓〓〓 1 〓〓〓\n\n", ""}},
         0},
        {"JSON answers are one line each",
         {"--json"},
         {{"zebra\n",
           "{\"line\":1,\"word\":\"zebra\",\"following\":\"\",\"status\":\"nothing\",\"slots\":[{\"slot\":1,\"path\":\"" +
               f.dicPath + "\",\"entries\":[]}],\"text\":\"\"}\n",
           ""}},
         1},
        {"a message comes with its line's answer",
         {},
         {{"stop\n", "■stop → s\n　〓〓〓 1 〓〓〓\n\n", ""},
          {"\xff\xfe\n", "\n",
           "nrdic lookup: line 2: the word holds bytes that are not UTF-8 (give Shift-JIS input with --raw)\n"},
          {"stop\n", "■stop → s\n　〓〓〓 1 〓〓〓\n\n", ""}},
         2},
        {"a line written in two pieces is answered once whole",
         {"--raw"},
         {{"wen", "", ""}, {"t\n", kWent + '\0', ""}},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"-d", f.dicPath};
        args.insert(args.end(), c.args.begin(), c.args.end());
        BatchChild child(args, home.path);
        ASSERT_GT(child.pid, 0);
        for (const Step &s : c.steps) {
            SCOPED_TRACE(s.line);
            ASSERT_TRUE(child.send(s.line));
            if (s.answer.empty()) continue;
            std::string got = BatchChild::receive(child.out, s.answer.size());
            EXPECT_TRUE(got == s.answer) << got;
            EXPECT_EQ(BatchChild::receive(child.err, s.message.size()), s.message);
        }
        EXPECT_EQ(child.finish(), c.status);
        EXPECT_EQ(BatchChild::receive(child.out, 1), "") << "nothing after the last answer";
    }
}

// The last line needs no line end: the end of the input ends it.
TEST_F(BatchTest, TheEndOfTheInputEndsTheLastLine)
{
    BatchChild child({"-d", f.dicPath, "--raw"}, home.path);
    ASSERT_GT(child.pid, 0);
    ASSERT_TRUE(child.send("stop\nwent"));
    EXPECT_EQ(BatchChild::receive(child.out, kStop.size() + 1), kStop + '\0');
    close(child.in);
    child.in = -1;
    EXPECT_EQ(BatchChild::receive(child.out, kWent.size() + 1), kWent + '\0');
    EXPECT_EQ(child.finish(), 0);
}

std::string repeat(const std::string &s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The tool with its input from a file and its output to one.
struct FileRun {
    int status = -1;
    std::string out, err;
};

FileRun runWithInput(const std::vector<std::string> &args, const std::string &home, const std::string &input,
                     const char *outPath = nullptr)
{
    ScratchDir io;
    writeFile(io.file("in"), input);
    std::string out = outPath ? outPath : io.file("out");
    pid_t pid = fork();
    if (pid == 0) {
        int i = open(io.file("in").c_str(), O_RDONLY);
        int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int e = open(io.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        execBatch(args, home);
    }
    FileRun r;
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    if (outPath == nullptr) r.out = readFile(out);
    r.err = readFile(io.file("err"));
    return r;
}

TEST_F(BatchTest, LinesAsTheyCome)
{
    const std::string nul(1, '\0');
    struct Case {
        const char *name;
        std::string input;
        std::string out; // --raw, --phrase
        int status;
    } cases[] = {
        {"no input", "", "", 1},
        {"one empty line", "\n", nul, 1},
        {"empty lines between and after", "\n\nstop\n\n", nul + nul + kStop + nul + nul, 0},
        {"CR LF line ends", "stop\r\nwent\r\n", kStop + nul + kWent + nul, 0},
        {"only one CR goes", "stop\r\r\n", nul, 1},
        {"CR LF after the following text", "take\toff\r\n", kTakeOff + nul, 0},
        {"a CR inside the following text ends its word", "take\toff\rx\n", kTakeOff + nul, 0},
        {"a following text of another word", "take\tup\n", kTake + nul, 0},
        {"last line without its line end", "stop\nwent", kStop + nul + kWent + nul, 0},
        {"last line with a CR only", "stop\r", kStop + nul, 0},
        {"a long following text", "stop\t" + std::string(300000, 'a') + "\nwent\n", kStop + nul + kWent + nul, 0},
        {"a long word", std::string(200000, 'x') + "\nstop\n", nul + kStop + nul, 0},
        {"more lines than one read takes (a line across its end)", repeat("stop\n", 30000),
         repeat(kStop + nul, 30000), 0},
        {"a long last line without its line end", "went\n" + std::string(100000, 'y'), kWent + nul + nul, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FileRun r = runWithInput({"-d", f.dicPath, "--raw", "--phrase"}, home.path, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out == c.out) << r.out.size() << " bytes: " << r.out.substr(0, 200);
        EXPECT_EQ(r.err, "");
    }
}

// The line numbers of the messages and of the JSON answers go on across
// the reads of the input.
TEST_F(BatchTest, LineNumbersGoOnAcrossReads)
{
    std::string input = repeat("stop\n", 20000) + "\xff\n";
    FileRun r = runWithInput({"-d", f.dicPath, "--json"}, home.path, input);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "nrdic lookup: line 20001: the word holds bytes that are not UTF-8 (give Shift-JIS input with --raw)\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 20001);
    EXPECT_NE(r.out.find("{\"line\":20000,\"word\":\"stop\""), std::string::npos);
}

// Mend: answers that could not be written (a full disk) left a batch with
// the status of its look-ups, as if the answers had been given; a single
// look-up already failed.
TEST_F(BatchTest, AnswersThatCannotBeWrittenFailTheBatch)
{
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    for (const char *input : {"stop\n", "stop\nzebra\n", "zebra\n"}) {
        SCOPED_TRACE(input);
        FileRun r = runWithInput({"-d", f.dicPath}, home.path, input, "/dev/full");
        EXPECT_EQ(r.status, 2);
    }
}

} // namespace
