// The watches that spare a look-up its stats: quiet exactly while nothing
// happened that a stat of a watched path could see, never made where the
// kernel cannot tell, and look-ups through them answer from the current
// files after every kind of change.
#include "dic_fixture.h"
#include "driver.h"
#include "index_build.h"
#include "index_load.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

// A dictionary and its index two folders down a scratch folder, with a
// neighbour beside each of them.
struct Tree {
    ScratchDir root;
    std::string top, folder, dic, index;
    WatchQueue *queue;
    // ring: whether the queue may be looked at through io_uring; every
    // behaviour holds both ways.
    explicit Tree(bool ring = true)
        : top(root.file("top")), folder(top + "/dics"), dic(folder + "/words.dic"), index(folder + "/words.NRI"),
          queue(makeWatchQueue(ring))
    {
        mkdir(top.c_str(), 0700);
        mkdir(folder.c_str(), 0700);
        writeFile(dic, "dictionary\n");
        writeFile(index, "index\n");
        writeFile(folder + "/other.dic", "other\n");
        writeFile(root.file("neighbour"), "n\n");
    }
    ~Tree() { freeWatchQueue(queue); }
    FileWatch *watch() const
    {
        const char *paths[2] = {index.c_str(), dic.c_str()};
        return watchFiles(*headlessPlatform(), queue, paths, 2);
    }
};

void appendFile(const std::string &path, const std::string &bytes)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
}

void check(int r) { ASSERT_EQ(r, 0) << strerror(errno); }

TEST(FileWatch, QuietUntilAChangeAStatCouldSee)
{
    struct Case {
        const char *name;
        bool quiet;
        std::function<void(Tree &)> change;
    };
    const Case cases[] = {
        {"nothing", true, [](Tree &) {}},
        {"the files are read", true, [](Tree &t) { readFile(t.dic), readFile(t.index); }},
        {"a neighbour is written", true, [](Tree &t) { writeFile(t.folder + "/other.dic", "changed\n"); }},
        {"a neighbour is made and removed", true,
         [](Tree &t) {
             writeFile(t.folder + "/new", "x");
             check(unlink((t.folder + "/new").c_str()));
         }},
        {"a neighbour is renamed", true,
         [](Tree &t) { check(rename((t.folder + "/other.dic").c_str(), (t.folder + "/moved").c_str())); }},
        {"a folder beside the path is made", true, [](Tree &t) { check(mkdir(t.root.file("side").c_str(), 0700)); }},
        {"a neighbour of an upper folder is touched", true, [](Tree &t) { setFileTime(t.root.file("neighbour"), 1000); }},
        {"the dictionary is appended to", false, [](Tree &t) { appendFile(t.dic, "more\n"); }},
        {"the dictionary is rewritten in place at its length", false,
         [](Tree &t) {
             int fd = open(t.dic.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             EXPECT_EQ(pwrite(fd, "D", 1, 0), 1);
             close(fd);
         }},
        {"the index is cut short", false, [](Tree &t) { check(truncate(t.index.c_str(), 2)); }},
        {"the dictionary's time is set", false, [](Tree &t) { setFileTime(t.dic, 1000); }},
        {"the dictionary's mode is changed", false, [](Tree &t) { check(chmod(t.dic.c_str(), 0400)); }},
        {"another file is renamed over the dictionary", false,
         [](Tree &t) {
             writeFile(t.folder + "/next", "next\n");
             check(rename((t.folder + "/next").c_str(), t.dic.c_str()));
         }},
        {"the index is removed", false, [](Tree &t) { check(unlink(t.index.c_str())); }},
        {"the dictionary is renamed away", false,
         [](Tree &t) { check(rename(t.dic.c_str(), (t.folder + "/gone").c_str())); }},
        {"the folder is renamed", false, [](Tree &t) { check(rename(t.folder.c_str(), (t.top + "/old").c_str())); }},
        {"the upper folder is renamed", false, [](Tree &t) { check(rename(t.top.c_str(), t.root.file("old").c_str())); }},
        {"the folder's mode is changed", false, [](Tree &t) { check(chmod(t.folder.c_str(), 0500)); }},
        {"the upper folder's mode is changed", false, [](Tree &t) { check(chmod(t.top.c_str(), 0500)); }},
    };
    for (bool ring : {true, false})
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SCOPED_TRACE(ring ? "through the ring" : "by reads");
        Tree t(ring);
        FileWatch *w = t.watch();
        ASSERT_NE(w, nullptr) << "the scratch folder's file system is not watched";
        EXPECT_TRUE(watchQuiet(w));
        c.change(t);
        EXPECT_EQ(watchQuiet(w), c.quiet);
        // Once not quiet, a watch stays so: the caller makes a new one.
        if (!c.quiet) {
            EXPECT_FALSE(watchQuiet(w));
        }
        freeFileWatch(w);
        chmod(t.top.c_str(), 0700), chmod(t.folder.c_str(), 0700);
        chmod(t.root.file("old").c_str(), 0700);
    }
}

TEST(FileWatch, NotMadeWhereTheKernelCannotTell)
{
    Tree t;
    check(symlink(t.folder.c_str(), t.root.file("linked").c_str()));
    check(symlink(t.dic.c_str(), (t.folder + "/link.dic").c_str()));
    RecordingBackend host;
    struct Case {
        const char *name;
        std::string path;
        const NrdicPlatform *table;
    } cases[] = {
        {"as spelt", t.dic, headlessPlatform()},
        {"a folder on the way is a link", t.root.file("linked") + "/words.dic", headlessPlatform()},
        {"the file is a link", t.folder + "/link.dic", headlessPlatform()},
        {"a relative path", "words.dic", headlessPlatform()},
        {"a dot on the way", t.top + "/./dics/words.dic", headlessPlatform()},
        {"a dot-dot on the way", t.folder + "/../dics/words.dic", headlessPlatform()},
        {"two slashes", t.top + "//dics/words.dic", headlessPlatform()},
        {"a missing file", t.folder + "/missing.dic", headlessPlatform()},
        {"a folder", t.folder, headlessPlatform()},
        {"a host's own files", t.dic, &host.table},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const char *paths[1] = {c.path.c_str()};
        FileWatch *w = watchFiles(*c.table, t.queue, paths, 1);
        EXPECT_EQ(w != nullptr, &c == &cases[0]);
        freeFileWatch(w);
    }
    EXPECT_FALSE(watchQuiet(nullptr));
    const char *paths[1] = {t.dic.c_str()};
    EXPECT_EQ(watchFiles(*headlessPlatform(), nullptr, paths, 1), nullptr);
}

// The watches of a queue share its kernel watches (here "/" and every
// folder above the scratch folder): a change tells only the watches it
// could matter to, and a watch that goes leaves the others' kernel
// watches in place.
TEST(FileWatch, WatchesOfOneQueueTellOnlyTheirOwnChanges)
{
    for (bool ring : {true, false}) {
    SCOPED_TRACE(ring ? "through the ring" : "by reads");
    Tree t(ring);
    std::string second = t.top + "/second.dic";
    writeFile(second, "second\n");
    const char *firstPaths[1] = {t.dic.c_str()}, *secondPaths[1] = {second.c_str()};
    FileWatch *first = watchFiles(*headlessPlatform(), t.queue, firstPaths, 1);
    FileWatch *other = watchFiles(*headlessPlatform(), t.queue, secondPaths, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(other, nullptr);
    appendFile(second, "more\n");
    EXPECT_TRUE(watchQuiet(first));
    EXPECT_FALSE(watchQuiet(other));
    freeFileWatch(other);
    EXPECT_TRUE(watchQuiet(first)) << "the kernel watch the other one dropped was not its alone";
    // Told only through kernel watches the two shared.
    check(rename(t.top.c_str(), t.root.file("moved").c_str()));
    EXPECT_FALSE(watchQuiet(first));
    // Made anew after a change: quiet again until the next one.
    freeFileWatch(first);
    std::string moved = t.root.file("moved") + "/dics/words.dic";
    const char *movedPaths[1] = {moved.c_str()};
    first = watchFiles(*headlessPlatform(), t.queue, movedPaths, 1);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(watchQuiet(first));
    setFileTime(moved, 1000);
    EXPECT_FALSE(watchQuiet(first));
    freeFileWatch(first);
    }
}

// A child shares its parent's queue: reading it there would take events
// from the parent, so a child's watch is never quiet and reads nothing.
TEST(FileWatch, NeverQuietInAForkedChild)
{
    for (bool ring : {true, false}) {
        SCOPED_TRACE(ring ? "through the ring" : "by reads");
        Tree t(ring);
        FileWatch *w = t.watch();
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(watchQuiet(w));
        appendFile(t.dic, "more\n");
        pid_t child = fork();
        if (child == 0) _exit(watchQuiet(w) ? 1 : 0);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_FALSE(watchQuiet(w)) << "the child took the parent's event";
        freeFileWatch(w);
    }
}

// Through the ring, a look at shared memory stands in for the read: it must
// still tell a change another process made, and stay right when events
// come faster than the ring holds their completions.
TEST(FileWatch, TheRingTellsWhatTheReadsWould)
{
    Tree t;
    if (!watchQueueUsesRing(t.queue)) GTEST_SKIP() << "io_uring is not available here: the queue is read instead";
    FileWatch *w = t.watch();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(watchQuiet(w));
    EXPECT_TRUE(watchQuiet(w));
    // A change by another process, known to be done when it has exited.
    pid_t child = fork();
    if (child == 0) {
        int fd = open(t.dic.c_str(), O_WRONLY | O_APPEND);
        _exit(fd >= 0 && write(fd, "x\n", 2) == 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(watchQuiet(w)) << "a change by another process went untold";
    freeFileWatch(w);

    // A flood of neighbours' events between two looks: quiet, and the next
    // change of the file is still told.
    w = t.watch();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(watchQuiet(w));
    for (int i = 0; i < 2000; ++i) {
        std::string name = t.folder + "/n" + std::to_string(i);
        writeFile(name, "n");
        check(unlink(name.c_str()));
    }
    EXPECT_TRUE(watchQuiet(w));
    EXPECT_TRUE(watchQuiet(w));
    EXPECT_TRUE(watchQueueUsesRing(t.queue)) << "the ring was given up after a flood";
    appendFile(t.dic, "more\n");
    EXPECT_FALSE(watchQuiet(w)) << "a change after a flood went untold";
    freeFileWatch(w);

    // A change between watches: the next watch starts from an empty queue.
    appendFile(t.index, "more\n");
    w = t.watch();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(watchQuiet(w));
    appendFile(t.index, "more\n");
    EXPECT_FALSE(watchQuiet(w));
    freeFileWatch(w);
}

std::string efDic(const std::string &body) { return efLine("apple", body) + "\r\n" + efLine("word", body) + "\r\n"; }

// Look-ups on the headless backend's files, where the watches serve: once
// the watch is made (after DIC_WATCH_AFTER look-ups by stamps) each change
// below is answered from the files as they are now; and so through a
// linked folder, where no watch is made and the files are stamped.
TEST(FileWatch, LookUpsThroughAWatchAnswerFromTheCurrentFiles)
{
    struct Case {
        const char *name;
        std::function<void(Tree &, DicState *)> change;
        std::string want; // the answer's body, or "" for a failed look-up
    };
    auto rebuild = [](const std::string &dic, DicState *st) {
        DicBuildOutcome outcome;
        ASSERT_EQ(buildDicIndex(st, dic.c_str(), deriveIndexPath(dic.c_str()).c_str(), 'E', nullptr, &outcome), 1);
    };
    const Case cases[] = {
        {"nothing", [](Tree &, DicState *) {}, "old"},
        {"a new version renamed over and indexed",
         [&](Tree &t, DicState *st) {
             writeFile(t.folder + "/next", efDic("new"));
             check(rename((t.folder + "/next").c_str(), t.dic.c_str()));
             rebuild(t.dic, st);
         },
         "new"},
        {"a new version written in place, not indexed", [](Tree &t, DicState *) { writeFile(t.dic, efDic("newer")); },
         ""},
        {"the dictionary removed", [](Tree &t, DicState *) { check(unlink(t.dic.c_str())); }, ""},
        {"the folder swapped for another",
         [&](Tree &t, DicState *st) {
             check(rename(t.folder.c_str(), (t.top + "/old").c_str()));
             check(mkdir(t.folder.c_str(), 0700));
             writeFile(t.dic, efDic("swapped"));
             rebuild(t.dic, st);
         },
         "swapped"},
        {"the upper folder swapped for another",
         [&](Tree &t, DicState *st) {
             check(rename(t.top.c_str(), t.root.file("old").c_str()));
             check(mkdir(t.top.c_str(), 0700));
             check(mkdir(t.folder.c_str(), 0700));
             writeFile(t.dic, efDic("swapped"));
             rebuild(t.dic, st);
         },
         "swapped"},
    };
    // Spelt as it is, or through a linked folder (not watched: stamped).
    for (bool linked : {false, true})
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (linked ? ", through a link" : ""));
        Tree t;
        TestState ts;
        useHeadlessFiles(ts.st);
        writeFile(t.dic, efDic("old"));
        setFileTime(t.dic, time(nullptr) - 100);
        rebuild(t.dic, ts.st);
        std::string spelt = linked ? t.root.file("linked") + "/words.dic" : t.dic;
        if (linked) check(symlink(t.folder.c_str(), t.root.file("linked").c_str()));
        DicSettings s{};
        s.dicPath[0] = spelt.c_str();
        s.enabled[0] = 1;
        // A short run makes no watch (the load, then the look-ups by stamps).
        for (uint32_t i = 0; i <= DIC_WATCH_AFTER; ++i)
            ASSERT_NE(lookUp(ts.st, s, "apple").find("old"), std::string::npos);
        EXPECT_EQ(ts.st->slotImage[0]->watch, nullptr);
        for (int i = 0; i < 2; ++i) ASSERT_NE(lookUp(ts.st, s, "apple").find("old"), std::string::npos);
        EXPECT_EQ(ts.st->slotImage[0]->watch != nullptr, !linked);
        c.change(t, ts.st);
        size_t messages = ts.backend.messages.size();
        int16_t r = 0;
        std::string text = lookUp(ts.st, s, "apple", "", 100, &r);
        if (c.want.empty()) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(text, "");
            EXPECT_EQ(ts.backend.messages.size(), messages + 1);
        } else {
            EXPECT_EQ(r, 1);
            EXPECT_NE(text.find(c.want), std::string::npos) << text;
            EXPECT_EQ(ts.backend.messages.size(), messages);
        }
    }
}

} // namespace
