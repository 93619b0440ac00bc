// Faults during an index build: the command killed with SIGKILL at random
// points, a full file system under the log, write and close failures of
// the log, an index path in a directory that does not exist, and a
// dictionary directory that cannot be written.  The dictionary is never
// changed, an index that loads is always a finished one, and nothing is
// left that a later build trips over.
#include "expected_texts.h"
#include "test_support.h"

#include "build_dialog.h"
#include "index_build.h"
#include "index_format.h"
#include "index_load.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// A sorted type E dictionary of n entries with a sort error every 5000
// lines (so that the build also writes its log).
std::string bigDictionary(int n)
{
    std::string d;
    char buf[96];
    for (int i = 0; i < n; ++i) {
        int k = i % 5000 == 4999 ? i - 3 : i;
        std::snprintf(buf, sizeof buf, "w%07d : body of the word number %d\r\n", k, i);
        d += kMark + buf;
    }
    return d;
}

// Starts `nrdic index dic -t E -o index` with its output thrown away.
pid_t startIndexCommand(const std::string &dic, const std::string &index)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {NRDIC_TOOL, "index", dic, "-t", "E", "-o", index};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, NRDIC_TOOL, &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

int waitFor(pid_t pid)
{
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {
    }
    return ws;
}

std::set<std::string> namesIn(const std::string &dir)
{
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(BuildKilled, NoIndexLoadsUnlessTheBuildFinished)
{
    ScratchDir dir;
    std::string dic = dir.file("big.dic"), index = dir.file("big.NRI");
    const std::string text = bigDictionary(120000);
    writeFile(dic, text);

    // A finished build, and how long one takes here.
    auto t0 = std::chrono::steady_clock::now();
    pid_t pid = startIndexCommand(dic, index);
    ASSERT_GT(pid, 0);
    int ws = waitFor(pid);
    long fullMicros = (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    const std::string reference = readFile(index);
    ASSERT_GT(reference.size(), (size_t)DIC_HDR_AREA);

    std::mt19937 random(20261220);
    std::uniform_int_distribution<long> delay(0, fullMicros + fullMicros / 4);
    int killedBefore = 0, killedAfter = 0, finished = 0;
    for (int trial = 0; trial < 24; ++trial) {
        SCOPED_TRACE(trial);
        std::filesystem::remove(index);
        pid = startIndexCommand(dic, index);
        ASSERT_GT(pid, 0);
        usleep((useconds_t)delay(random));
        kill(pid, SIGKILL);
        ws = waitFor(pid);
        bool killed = WIFSIGNALED(ws) && WTERMSIG(ws) == SIGKILL;
        if (!killed) {
            ASSERT_TRUE(WIFEXITED(ws)) << ws;
            EXPECT_EQ(WEXITSTATUS(ws), 0);
        }
        EXPECT_EQ(readFile(dic), text) << "the dictionary was changed";
        if (fileExists(index)) {
            // Only a finished build puts an index there, and it is whole.
            EXPECT_EQ(readFile(index), reference);
            TestState ts;
            DicIndexImage *img = nullptr;
            EXPECT_EQ(loadStoredIndex(ts.st, index.c_str(), &img), 1);
            freeDicIndex(img);
            ++(killed ? killedAfter : finished);
        } else {
            EXPECT_TRUE(killed) << "a build that ended by itself left no index";
            ++killedBefore;
        }
        for (const std::string &name : namesIn(dir.path))
            EXPECT_TRUE(name == "big.dic" || name == "big.NRI" || isTemporaryOf(dir.file(name), index) ||
                        name == "NMKDIC.LOG")
                << name;
    }
    RecordProperty("killed_mid_build", killedBefore);
    RecordProperty("killed_after_rename", killedAfter);
    RecordProperty("finished", finished);

    // Whatever the killed builds left, a later build succeeds, gives the
    // same index and removes the temporary files of builds that died (once
    // they have not been written for a while: a fresh one may be a running
    // build's).
    for (const std::string &t : temporariesOf(index)) setFileTime(t, time(nullptr) - 60);
    pid = startIndexCommand(dic, index);
    ASSERT_GT(pid, 0);
    ws = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 0);
    EXPECT_EQ(readFile(index), reference);
    EXPECT_TRUE(temporariesOf(index).empty());
    EXPECT_EQ(readFile(dic), text);
}

struct BuildFaultTest : ::testing::Test {
    TestState ts;
    ScratchDir dir;
    DicBuildOutcome outcome;
    // Three blocks and three problems (a sort error, and an invalid line that
    // is also out of order): the build writes a log.
    std::string text = kMark + "b : 1\r\n" + kMark + "a : 2\r\n" + bigDictionary(700) + "no mark\r\n";

    int16_t build(const std::string &dic, const std::string &index)
    {
        // Called without the dialog: no dialog to cancel from.
        return buildAndTell(ts.st, dic.c_str(), index.c_str(), 'E', &outcome);
    }
    void expectLoads(const std::string &index)
    {
        DicIndexImage *img = nullptr;
        EXPECT_EQ(loadStoredIndex(ts.st, index.c_str(), &img), 1);
        EXPECT_GT(img ? img->entryCount : 0, 1);
        freeDicIndex(img);
    }
};

// The log is written to the dictionary's directory; when it cannot be
// written the problems are still counted and the index is made.
TEST_F(BuildFaultTest, LogThatCannotBeWrittenDoesNotStopTheBuild)
{
    std::string dic = dir.file("words.dic"), index = dir.file("words.NRI"), log = dir.file("NMKDIC.LOG");
    struct Case {
        const char *name;
        std::function<bool(const std::string &, int)> failOpen;
        std::function<bool(const std::string &, uint64_t)> failWrite;
        std::function<bool(const std::string &)> failClose;
    } cases[] = {
        {"log cannot be created", [&](const std::string &p, int mode) { return p == log && mode != NRDIC_FILE_READ; },
         nullptr, nullptr},
        {"every write of the log fails", nullptr, [&](const std::string &p, uint64_t) { return p == log; }, nullptr},
        {"closing the log fails", nullptr, nullptr, [&](const std::string &p) { return p == log; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dic, text);
        ts.backend.failOpen = c.failOpen;
        ts.backend.failWrite = c.failWrite;
        ts.backend.failClose = c.failClose;
        EXPECT_EQ(build(dic, index), 1);
        EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
        EXPECT_EQ(outcome.errorCount, 3);
        expectLoads(index);
        EXPECT_EQ(readFile(dic), text);
        EXPECT_TRUE(temporariesOf(index).empty());
        std::filesystem::remove(log);
    }
}

// The index is written through a 32768-byte buffer.  Its first or its
// second buffer failing to reach the file: no new index (the old one stays),
// no temporary file, no log, the dictionary untouched.
TEST_F(BuildFaultTest, IndexWriteFailingEarlyOrLate)
{
    std::string dic = dir.file("words.dic"), index = dir.file("words.NRI");
    // Lines of 1000 bytes, about 11 to a block: an index of some 2900
    // entries, more than one buffer.
    std::string big;
    char head[32];
    for (int i = 0; i < 32000; ++i) {
        std::snprintf(head, sizeof head, "w%06d : ", i);
        big += kMark + head + std::string(1000 - 13 - 2, 'b') + "\r\n";
    }
    big += kMark + "a : out of order\r\n";
    writeFile(dic, big);
    ASSERT_EQ(build(dic, index), 1);
    ASSERT_GT(readFile(index).size(), (size_t)DIC_STREAM_BUFFER);
    for (uint64_t at : {(uint64_t)0, (uint64_t)DIC_STREAM_BUFFER}) {
        SCOPED_TRACE(at);
        writeFile(index, "old index");
        ts.backend.failWrite = [&](const std::string &p, uint64_t offset) {
            return isTemporaryOf(p, index) && offset >= at;
        };
        EXPECT_EQ(build(dic, index), 1);
        EXPECT_EQ(outcome.status, DIC_BUILD_WRITE_FAILED);
        EXPECT_EQ(readFile(index), "old index") << "the index that worked stays";
        EXPECT_TRUE(temporariesOf(index).empty());
        EXPECT_FALSE(fileExists(dir.file("NMKDIC.LOG")));
        EXPECT_EQ(readFile(dic), big);
    }
}

// A small tmpfs holds the dictionary and is full, so the log cannot grow;
// the index goes elsewhere and is made.
TEST_F(BuildFaultTest, FullFileSystemUnderTheLog)
{
    std::string mnt = dir.file("small");
    ASSERT_EQ(mkdir(mnt.c_str(), 0755), 0);
    if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs here";
    struct Unmount {
        std::string path;
        ~Unmount() { umount(path.c_str()); }
    } unmount{mnt};
    std::string dic = mnt + "/words.dic", index = dir.file("words.NRI");
    writeFile(dic, text);
    ASSERT_EQ(readFile(dic), text);
    FILE *filler = std::fopen((mnt + "/filler").c_str(), "wb");
    std::string chunk(4096, 'f');
    while (filler && std::fwrite(chunk.data(), 1, chunk.size(), filler) == chunk.size() && std::fflush(filler) == 0) {
    }
    if (filler) std::fclose(filler);
    EXPECT_EQ(build(dic, index), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_EQ(outcome.errorCount, 3);
    expectLoads(index);
    EXPECT_EQ(readFile(dic), text);
}

// The dictionary's directory cannot be written: no log, the build goes on.
TEST_F(BuildFaultTest, ReadOnlyDictionaryDirectory)
{
    std::string ro = dir.file("ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    std::string dic = ro + "/words.dic", index = dir.file("words.NRI");
    writeFile(dic, text);
    struct Unmount {
        std::string path;
        ~Unmount()
        {
            if (!path.empty()) umount(path.c_str());
        }
    } unmount;
    if (geteuid() == 0) {
        // Root writes into any directory whatever its mode: make it a
        // read-only bind mount instead.
        if (mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0)
            GTEST_SKIP() << "cannot make a read-only directory here";
        unmount.path = ro;
        if (mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "cannot make a read-only directory here";
    } else {
        ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    }
    EXPECT_EQ(build(dic, index), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_EQ(outcome.errorCount, 3);
    EXPECT_FALSE(fileExists(ro + "/NMKDIC.LOG"));
    expectLoads(index);
    EXPECT_EQ(readFile(dic), text);
    chmod(ro.c_str(), 0755);
}

// Through the command: an index path in a directory that does not exist is
// refused with its message and exit status 1, and nothing is created.
TEST(BuildMissingDirectory, CommandRefusesAndCreatesNothing)
{
    ScratchDir dir;
    std::string dic = dir.file("words.dic");
    const std::string text = kMark + "a : 1\r\n";
    writeFile(dic, text);
    pid_t pid = startIndexCommand(dic, dir.file("no/such/dir/words.NRI"));
    ASSERT_GT(pid, 0);
    int ws = waitFor(pid);
    EXPECT_TRUE(WIFEXITED(ws) && WEXITSTATUS(ws) == 1) << ws;
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"words.dic"});
    EXPECT_EQ(readFile(dic), text);
}

} // namespace
