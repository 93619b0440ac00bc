// `nrdic index` as a user runs it: a child process with its exit status,
// messages and files; Ctrl-C (SIGINT) while it builds; the progress bar on a
// terminal.
#include "expected_texts.h"
#include "test_support.h"
#include "tool_support.h"
#include "index_format.h"
#include "index_load.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the built tool against a scratch dictionary and checks its exit status, its stderr and the
// files it leaves. Each test starts from a words.txt written by the fixture. Most go through
// runNrdic, which returns when the child is done; the interrupt and terminal tests fork and exec
// the tool themselves, because they must own its stderr or its terminal while it runs. An index
// counts as made when the library can load it, not merely when the file exists.
bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct CmdIndex : ::testing::Test {
    ScratchDir dir;
    // The environment decides the encoding of the progress text: the tests expect Shift-JIS bytes
    // under plainEnv and UTF-8 under utf8Env.
    std::vector<std::string> plainEnv = {"LANG=C"};
    std::vector<std::string> utf8Env = {"LC_ALL=C.UTF-8"};

    void SetUp() override { writeFile(dir.file("words.txt"), sortedEDictionary(3000)); }
    // Takes a name relative to the scratch directory and loads it with the library's own loader,
    // so a truncated or malformed file does not pass as an index. The image is released before
    // returning; only the verdict is kept.
    bool indexLoads(const std::string &name)
    {
        TestState ts;
        DicIndexImage *img = nullptr;
        int16_t ok = loadStoredIndex(ts.st, dir.file(name).c_str(), &img);
        freeDicIndex(img);
        return ok == 1;
    }
};

TEST_F(CmdIndex, HelpDocumentsTheCommand)
{
    NrdicRun r = runNrdic(dir, {"index", "--help"}, plainEnv);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "usage: nrdic index DICT -t TYPE [-o INDEX]")) << r.out;
    EXPECT_TRUE(contains(r.out, "130")) << "exit statuses documented";
}

TEST_F(CmdIndex, BuildsBesideTheDictionaryByDefault)
{
    NrdicRun r = runNrdic(dir, {"index", "words.txt", "-t", "E"}, plainEnv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(indexLoads("words.NRI"));
    // Off a terminal nothing but the final message (changed on purpose: the
    // dialog's lines used to be printed too), in the user's language: English
    // outside a Japanese locale (ToolMessages.JapaneseLocaleShowsTheLibrarysTexts).
    EXPECT_EQ(r.err, "zeredud: The dictionary's index (words.NRI) was made\n");
    EXPECT_FALSE(fileExists(dir.file("NMKDIC.LOG")));
}

TEST_F(CmdIndex, ProgressLinesOffATerminalWhenAsked)
{
    NrdicRun r = runNrdic(dir, {"index", "words.txt", "-t", "E", "--progress"}, plainEnv);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "words.txt\nDICTYPE=E\n")) << "the dialog's lines: " << r.err;
    EXPECT_TRUE(contains(r.err, sjis("  0% 処理中　エラー 0個\n"))) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("100% 処理中　エラー 0個\n"))) << r.err;
    EXPECT_FALSE(contains(r.err, "\r")) << "no bar off a terminal";
}

TEST_F(CmdIndex, UsesUtf8OnAUtf8Locale)
{
    NrdicRun r = runNrdic(dir, {"index", "words.txt", "--type=e", "--output", "other.idx"}, utf8Env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(indexLoads("other.idx"));
    EXPECT_EQ(r.err, "zeredud: The dictionary's index (other.idx) was made\n"); // English
    // The second run writes over the other.idx left by the first, so an existing output file must
    // not stop a build.
    r = runNrdic(dir, {"index", "words.txt", "--type=e", "--progress", "--output", "other.idx"}, utf8Env);
    EXPECT_TRUE(contains(r.err, "  0% 処理中　エラー 0個\n")) << "plain progress lines off a terminal: " << r.err;
}

TEST_F(CmdIndex, ExitStatusTellsTheOutcome)
{
    // One well-formed entry followed by 100 malformed lines makes the build give up, while
    // one.txt, with b before a, gives a single logged problem and still yields an index.
    std::string tooMany = kMark + "zzz : 1\n";
    for (int i = 0; i < 100; ++i) tooMany += "!bad\n";
    writeFile(dir.file("bad.txt"), tooMany);
    writeFile(dir.file("one.txt"), kMark + "b : 1\n" + kMark + "a : 1\n");
    // The expected statuses fall into three groups: 0 when an index was made, even with problems
    // logged; 1 when the build itself failed; 2 when the arguments were wrong. inErr needs to be
    // only a part of stderr.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;
        std::string inErr;
    } cases[] = {
        {"problems logged", {"index", "one.txt", "-tE"}, 0, "1 problem logged in NMKDIC.LOG"},
        // The library's messages in English, outside a Japanese locale.
        {"dictionary missing", {"index", "none.txt", "-t", "E"}, 1, "none.txt cannot be used"},
        {"index unwritable", {"index", "words.txt", "-t", "E", "-o", "no/such/dir.NRI"}, 1,
         "no/such/dir.NRI cannot be written"},
        {"too many problems", {"index", "bad.txt", "-t", "E"}, 1, "the problems are logged in NMKDIC.LOG"},
        {"unknown type", {"index", "words.txt", "-t", "X"}, 2, "unknown type 'X'"},
        {"no type", {"index", "words.txt"}, 2, "no type given"},
        {"no dictionary", {"index", "-t", "E"}, 2, "no dictionary given"},
        {"unknown option", {"index", "words.txt", "-t", "E", "-q"}, 2, "unknown option '-q'"},
        {"two dictionaries", {"index", "words.txt", "one.txt", "-t", "E"}, 2, "only one dictionary at a time"},
        {"type without its value", {"index", "words.txt", "-t"}, 2, "option '-t' needs a value"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NrdicRun r = runNrdic(dir, c.args, plainEnv);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(contains(r.err, c.inErr)) << r.err;
    }
    EXPECT_FALSE(fileExists(dir.file("bad.NRI")));
    EXPECT_TRUE(indexLoads("one.NRI"));
}

// Ctrl-C while the build runs.  The child's stderr is a full pipe, so its
// first line (written with --progress when the dialog is shown, after the
// SIGINT handler is in place) blocks; once it is seen blocked there, SIGINT is sent and the
// pipe drained.  The build then goes on and stops at its first pump.
TEST_F(CmdIndex, InterruptCancelsTheBuild)
{
    // Not a real index, just recognisable bytes, so the end of the test can tell whether the
    // cancelled build touched the file.
    writeFile(dir.file("words.NRI"), "old index");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    // Non-blocking only while filling: the write that finds the pipe full then returns -1 and ends
    // the loop instead of hanging the test.
    fcntl(fds[1], F_SETFL, O_NONBLOCK);
    // 512 divides the 4096-byte page, so the filling leaves no gap into which the child's short
    // first line could slip without blocking.
    char fill[512] = {};
    size_t filled = 0;
    for (;;) {
        ssize_t w = write(fds[1], fill, sizeof fill);
        if (w <= 0) break;
        filled += (size_t)w;
    }
    // The flag belongs to the open file description, which the child shares after fork. Left set,
    // the child's write would fail with EAGAIN instead of blocking.
    fcntl(fds[1], F_SETFL, 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(fds[1], 2);
        // 97 and 98 tell a failed chdir or exec from the tool's own statuses. _exit keeps the
        // child from running the test program's exit handlers and flushing its copied buffers.
        if (chdir(dir.path.c_str()) != 0) _exit(97);
        std::vector<std::string> args = {NRDIC_TOOL, "index", "words.txt", "-t", "E", "--progress"},
                                 env = {"LANG=C"};
        std::vector<char *> argv = cStrings(args), envp = cStrings(env);
        execve(NRDIC_TOOL, argv.data(), envp.data());
        _exit(98);
    }
    // The parent must give up its write end, or the read loop below would never see end of file.
    close(fds[1]);
    std::string syscallPath = "/proc/" + std::to_string(pid) + "/syscall";
    // The kernel's line starts with the call number and then the arguments in hex, so on x86-64
    // this is "1 0x2 ". The trailing space keeps descriptor 0x2 from matching 0x20.
    std::string blockedOnStderr = std::to_string(SYS_write) + " 0x2 ";
    bool blocked = false, readable = false;
    // Polls about every millisecond, for at least 20 seconds in all, and stops as soon as the
    // child is seen blocked.
    for (int i = 0; i < 20000 && !blocked; ++i) {
        std::ifstream f(syscallPath);
        std::string line;
        std::getline(f, line);
        readable = readable || !line.empty();
        blocked = line.rfind(blockedOnStderr, 0) == 0;
        if (!blocked) usleep(1000);
    }
    // The child is killed and reaped first, so neither way out leaves a process behind. If no text
    // was ever read, the system hides the call and the test is skipped; otherwise it fails.
    if (!blocked) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(fds[0]);
        if (!readable) GTEST_SKIP() << "cannot see the child's system call here";
        FAIL() << "the child never blocked on its first line";
    }
    // The signal goes out before anything is drained. The other way round, the build could run to
    // its end before SIGINT arrived.
    kill(pid, SIGINT);
    std::string err;
    char buf[4096];
    for (;;) {
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        err.append(buf, (size_t)n);
    }
    close(fds[0]);
    int ws = 0;
    waitpid(pid, &ws, 0);
    // The pipe keeps its order, so the filler is exactly the first filled bytes; what remains is
    // the child's own text.
    err.erase(0, filled);
    // 130 is 128 + 2, the shell's convention for a program ended by SIGINT.
    EXPECT_EQ(exitStatus(ws), 130) << err;
    // The line that was blocked when the signal came must still arrive whole.
    EXPECT_TRUE(contains(err, "words.txt\nDICTYPE=E\n")) << err;
    EXPECT_TRUE(contains(err, "cancelled")) << err;
    EXPECT_FALSE(contains(err, "zeredud:")) << "no message after a cancel: " << err;
    // Changed on purpose: the index that was there stays, and no empty log
    // is made (the cancel used to delete the one and leave the other).
    EXPECT_EQ(readFile(dir.file("words.NRI")), "old index");
    EXPECT_TRUE(temporariesOf(dir.file("words.NRI")).empty());
    EXPECT_FALSE(fileExists(dir.file("NMKDIC.LOG")));
}

TEST_F(CmdIndex, ProgressBarOnATerminal)
{
    int master = -1;
    // forkpty makes the new terminal the child's stdin, stdout and stderr, so everything it prints
    // arrives mixed at master.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(97);
        std::vector<std::string> args = {NRDIC_TOOL, "index", "words.txt", "-t", "E"}, env = {"LC_ALL=C.UTF-8"};
        std::vector<char *> argv = cStrings(args), envp = cStrings(env);
        execve(NRDIC_TOOL, argv.data(), envp.data());
        _exit(98);
    }
    std::string screen;
    char buf[4096];
    // Reads until the child is gone and only then waits for it; waiting first could deadlock once
    // the terminal's buffer was full.
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // EIO once the child has gone
        screen.append(buf, (size_t)n);
    }
    close(master);
    int ws = 0;
    waitpid(pid, &ws, 0);
    EXPECT_EQ(exitStatus(ws), 0) << screen;
    // The carriage return redraws the bar in place, and the escape sequence clears whatever a
    // longer earlier line left to its right.
    EXPECT_TRUE(contains(screen, "\r[..............................]   0% 処理中　エラー 0個\x1b[K")) << screen;
    EXPECT_TRUE(contains(screen, "#] ") || contains(screen, "#.")) << "the bar fills: " << screen;
    // The tool's newline arrives as \r\n because the terminal adds the carriage return on output.
    EXPECT_TRUE(contains(screen, "\r[##############################] 100% 処理中　エラー 0個\x1b[K\r\n"))
        << "the bar ends full: " << screen;
    EXPECT_TRUE(contains(screen, "The dictionary's index (words.NRI) was made")) << screen; // English
    EXPECT_TRUE(indexLoads("words.NRI"));
}

} // namespace
