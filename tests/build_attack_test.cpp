// The builder in a folder that others can write, tried as the attacker
// would: links planted at the temporary index, at the log and at the index
// path; FIFOs and devices at every path (each call under a timeout); the
// dictionary as its own index and log; builds racing each other; a log and
// a folder of another user.  Nothing outside the build's own files is ever
// written, emptied, deleted or waited for.
#include "expected_texts.h"
#include "test_support.h"

#include "index_load.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const uid_t kOtherUser = 65534;       // nobody

struct ToolResult {
    int status = -1; // exit status, 128 + signal, or -1 after the timeout
    std::string err;
};

// Runs `nrdic index ARGS...` in dir, killed after 20 seconds; as another
// user when uid is not the process's own.
pid_t startTool(const std::string &dir, const std::vector<std::string> &args, const std::string &errPath,
                uid_t uid = geteuid())
{
    std::vector<std::string> all = {NRDIC_TOOL, "index"};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = fork();
    if (pid == 0) {
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(e, 2);
        if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0)) _exit(96);
        if (chdir(dir.c_str()) != 0) _exit(97);
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A Japanese locale (installed or not): the tools show the library's
        // own texts, in its Shift-JIS, which the checks below look for.
        char env0[] = "LANG=ja_JP.SJIS";
        char *envp[] = {env0, nullptr};
        execve(NRDIC_TOOL, argv.data(), envp);
        _exit(98);
    }
    return pid;
}

int waitTool(pid_t pid)
{
    for (int i = 0; i < 2000; ++i) {
        int ws = 0;
        pid_t r = waitpid(pid, &ws, WNOHANG);
        if (r == pid) return WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

ToolResult runTool(const ScratchDir &dir, const std::vector<std::string> &args, uid_t uid = geteuid())
{
    std::string errPath = dir.path + "/../" + std::to_string(getpid()) + ".attack.err";
    ToolResult r;
    r.status = waitTool(startTool(dir.path, args, errPath, uid));
    r.err = readFile(errPath);
    unlink(errPath.c_str());
    return r;
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

struct BuildAttack : ::testing::Test {
    ScratchDir dir;
    std::string dic = dir.file("words.txt"), index = dir.file("words.NRI"), log = dir.file("NMKDIC.LOG");
    std::string victim = dir.file("victim");
    const std::string victimText = "the user's own file\n";
    // Two problems, so that the build writes a log.
    const std::string text = kMark + "b : 1\r\n" + kMark + "a : 2\r\n" + sortedEDictionary(2000) + "no mark\r\n";

    void SetUp() override
    {
        writeFile(dic, text);
        writeFile(victim, victimText);
    }
    void expectUntouched()
    {
        EXPECT_EQ(readFile(victim), victimText);
        EXPECT_EQ(readFile(dic), text);
    }
    bool indexLoads()
    {
        TestState ts;
        DicIndexImage *img = nullptr;
        int16_t ok = loadStoredIndex(ts.st, index, &img);
        freeDicIndex(img);
        return ok == 1;
    }
};

TEST_F(BuildAttack, LinkAtTheOldTemporaryNameAndAtTheTemporaryPattern)
{
    ASSERT_EQ(symlink(victim.c_str(), (index + ".tmp").c_str()), 0);
    std::string planted = index + ".tmp.aaaaaa";
    ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(indexLoads());
    expectUntouched();
    struct stat sb;
    EXPECT_EQ(lstat(planted.c_str(), &sb), 0) << "a link is not a build's file: left alone";
}

TEST_F(BuildAttack, LinkAtTheLogIsNotFollowed)
{
    ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(indexLoads());
    expectUntouched();
    EXPECT_TRUE(contains(r.err, "could not be written")) << "the problems are counted without a log: " << r.err;
}

TEST_F(BuildAttack, LinkAtTheIndexPathIsReplacedNotFollowed)
{
    ASSERT_EQ(symlink(victim.c_str(), index.c_str()), 0);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 0) << r.err;
    struct stat sb;
    ASSERT_EQ(lstat(index.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISREG(sb.st_mode));
    EXPECT_TRUE(indexLoads());
    expectUntouched();
}

TEST_F(BuildAttack, DictionaryAsItsOwnIndexOrLogIsRefused)
{
    // -o the dictionary, -o a link to it, a hard link to it at the index
    // path, and a dictionary whose name is the log's.
    ASSERT_EQ(symlink(dic.c_str(), dir.file("link.NRI").c_str()), 0);
    ASSERT_EQ(link(dic.c_str(), dir.file("hard.NRI").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"words.txt", "-t", "E", "-o", "words.txt"}, "words.txt"},
        {{"words.txt", "-t", "E", "-o", "link.NRI"}, "link.NRI"},
        {{"words.txt", "-t", "E", "-o", "hard.NRI"}, "hard.NRI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named);
        ToolResult r = runTool(dir, c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_TRUE(contains(r.err, c.named + sjis(" に書き込めません"))) << r.err;
        expectUntouched();
        EXPECT_TRUE(temporariesOf(dir.file(c.named)).empty());
    }
    writeFile(log, text);
    ToolResult r = runTool(dir, {"NMKDIC.LOG", "-t", "E", "-o", "words.NRI"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("NMKDIC.LOG に書き込めません"))) << r.err;
    EXPECT_EQ(readFile(log), text);
    EXPECT_FALSE(fileExists(index));
}

// A FIFO has no writer (or reader): an open that waits would wait for ever.
TEST_F(BuildAttack, FifosAreRefusedAtOnce)
{
    std::string fifoDic = dir.file("fifo.txt");
    ASSERT_EQ(mkfifo(fifoDic.c_str(), 0666), 0);
    ToolResult r = runTool(dir, {"fifo.txt", "-t", "E"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("fifo.txt を使用できません"))) << r.err;

    ASSERT_EQ(mkfifo(dir.file("fifo.NRI").c_str(), 0666), 0);
    r = runTool(dir, {"words.txt", "-t", "E", "-o", "fifo.NRI"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("fifo.NRI に書き込めません"))) << r.err;

    // At the log and at a name of the temporary pattern: the build goes on.
    ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((index + ".tmp.bbbbbb").c_str(), 0666), 0);
    r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(indexLoads());
    struct stat sb;
    ASSERT_EQ(lstat(log.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISFIFO(sb.st_mode));
    expectUntouched();
}

TEST_F(BuildAttack, DeviceAsTheIndexIsRefused)
{
    std::string device = dir.file("null.NRI");
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) GTEST_SKIP() << "cannot make a device node here";
    ToolResult r = runTool(dir, {"words.txt", "-t", "E", "-o", "null.NRI"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("null.NRI に書き込めません"))) << r.err;
    struct stat sb;
    ASSERT_EQ(lstat(device.c_str(), &sb), 0);
    EXPECT_TRUE(S_ISCHR(sb.st_mode)) << "the device node is still there";
    EXPECT_TRUE(temporariesOf(device).empty());
    r = runTool(dir, {"words.txt", "-t", "E", "-o", "/dev/null"});
    EXPECT_EQ(r.status, 1) << r.err;
    ASSERT_EQ(lstat("/dev/null", &sb), 0);
    EXPECT_TRUE(S_ISCHR(sb.st_mode));
}

// Two builds of one dictionary started together, 20 times: both say the
// index was made, and the index is the one a build alone makes.
TEST_F(BuildAttack, ConcurrentBuildsEachLeaveAWholeIndex)
{
    writeFile(dic, sortedEDictionary(300000));
    ASSERT_EQ(runTool(dir, {"words.txt", "-t", "E"}).status, 0);
    const std::string reference = readFile(index);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        std::string e1 = dir.file("../" + std::to_string(getpid()) + ".e1"), e2 = dir.file("../" + std::to_string(getpid()) + ".e2");
        pid_t a = startTool(dir.path, {"words.txt", "-t", "E"}, e1);
        pid_t b = startTool(dir.path, {"words.txt", "-t", "E"}, e2);
        EXPECT_EQ(waitTool(a), 0) << readFile(e1);
        EXPECT_EQ(waitTool(b), 0) << readFile(e2);
        EXPECT_TRUE(contains(readFile(e1), "zeredud: ")) << readFile(e1);
        EXPECT_TRUE(readFile(index) == reference) << "the index is whole";
        EXPECT_TRUE(temporariesOf(index).empty());
        unlink(e1.c_str());
        unlink(e2.c_str());
    }
}

// Another user's log (in a folder both may write): never emptied.
TEST_F(BuildAttack, AnotherUsersLogIsNotEmptied)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
    writeFile(log, victimText);
    ASSERT_EQ(chown(log.c_str(), kOtherUser, kOtherUser), 0);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(log), victimText);
    EXPECT_TRUE(indexLoads());
}

// As a user who owns the index but not its read-only folder: no temporary
// file can be made, and the message names the folder, not the index.
TEST_F(BuildAttack, ReadOnlyFolderIsNamed)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a build as another user";
    std::string ro = dir.file("ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    writeFile(ro + "/words.NRI", "old index");
    ASSERT_EQ(chown(ro.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chown((ro + "/words.NRI").c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    ASSERT_EQ(chmod(dir.path.c_str(), 0777), 0);
    ASSERT_EQ(chmod(dic.c_str(), 0644), 0);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E", "-o", "ro/words.NRI"}, kOtherUser);
    if (r.status == 96) GTEST_SKIP() << "cannot switch to another user here";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("ro に書き込めません"))) << r.err;
    EXPECT_EQ(readFile(ro + "/words.NRI"), "old index");
    chmod(ro.c_str(), 0755);
}

} // namespace

namespace {

mode_t modeOf(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 ? sb.st_mode & 07777 : 0;
}

// A new index takes its mode from the umask; a replaced one keeps its own.
TEST(BuildModes, NewIndexFromTheUmaskReplacedIndexKeepsItsMode)
{
    ScratchDir dir;
    std::string dic = dir.file("words.txt"), index = dir.file("words.NRI");
    writeFile(dic, sortedEDictionary(10));
    mode_t old = umask(027);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E"});
    umask(old);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(index), 0640u);
    ASSERT_EQ(chmod(index.c_str(), 0604), 0);
    r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(modeOf(index), 0604u);
}

// A directory at the index path is refused like any other non-file.
TEST(BuildModes, DirectoryAsTheIndexIsRefused)
{
    ScratchDir dir;
    writeFile(dir.file("words.txt"), sortedEDictionary(10));
    ASSERT_EQ(mkdir(dir.file("words.NRI").c_str(), 0755), 0);
    ToolResult r = runTool(dir, {"words.txt", "-t", "E"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, sjis("words.NRI に書き込めません"))) << r.err;
}

} // namespace
