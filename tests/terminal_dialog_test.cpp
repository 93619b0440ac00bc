// The nrdic tool's terminal dialog, called through its table: Ctrl-C as the
// cancel command at the next pump, several dialogs at once, and builds on
// two threads through it (each dialog's state its own: the ThreadSanitizer
// run of scripts/test.sh runs ParallelBuilds).  And the library's default
// backend, which takes no signal and prints nothing but its message line.
#include "test_support.h"

#include "build_dialog.h"
#include "build_dialog_template.h"
#include "index_build.h"
#include "platform.h"
#include "terminal_dialog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

struct CommandLog {
    std::vector<int> ids;
};
void recordCommand(void *context, NrHandle, int id) { ((CommandLog *)context)->ids.push_back(id); }
void otherHandler(int) {}

// stderr into a file for the time of a test.
struct CapturedStderr {
    std::string path;
    int saved;
    explicit CapturedStderr(const std::string &p) : path(p)
    {
        fflush(stderr);
        saved = dup(2);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 2);
        close(fd);
    }
    std::string text()
    {
        restore();
        return readFile(path);
    }
    void restore()
    {
        if (saved < 0) return;
        dup2(saved, 2);
        close(saved);
        saved = -1;
    }
    ~CapturedStderr() { restore(); }
};

sighandler_t currentHandler()
{
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
}

struct HandlerGuard {
    struct sigaction before {};
    HandlerGuard()
    {
        struct sigaction mine {};
        mine.sa_handler = otherHandler;
        sigemptyset(&mine.sa_mask);
        sigaction(SIGINT, &mine, &before);
    }
    ~HandlerGuard() { sigaction(SIGINT, &before, nullptr); }
};

TEST(TerminalDialog, InterruptIsTheCancelCommandOfEveryOpenDialogAtItsNextPump)
{
    HandlerGuard guard;
    TerminalDialogSettings settings;
    NrdicPlatform t{};
    installTerminalDialog(&t, &settings);

    CommandLog first, second;
    NrHandle a = t.dialogCreate(t.user, &makeIndexTemplate, 0, recordCommand, &first);
    NrHandle b = t.dialogCreate(t.user, &makeIndexTemplate, 0, recordCommand, &second);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_NE(a, b);
    EXPECT_EQ(t.dialogExists(t.user, a), 1);
    EXPECT_NE(currentHandler(), otherHandler) << "SIGINT is the dialogs' while they are open";
    EXPECT_EQ(t.pumpMessage(t.user, a), 0) << "nothing waiting";
    raise(SIGINT);
    EXPECT_TRUE(first.ids.empty()) << "the signal only counts";
    EXPECT_EQ(t.pumpMessage(t.user, a), 1);
    EXPECT_EQ(first.ids, std::vector<int>{NRDIC_ID_CANCEL});
    EXPECT_EQ(t.pumpMessage(t.user, a), 0);
    t.dialogDestroy(t.user, a);
    EXPECT_EQ(t.dialogExists(t.user, a), 0);
    EXPECT_EQ(t.pumpMessage(t.user, a), 0) << "a closed dialog gets nothing";
    EXPECT_NE(currentHandler(), otherHandler) << "one dialog is still open";
    EXPECT_EQ(t.pumpMessage(t.user, b), 1);
    EXPECT_EQ(second.ids, std::vector<int>{NRDIC_ID_CANCEL});
    t.dialogDestroy(t.user, b);
    EXPECT_EQ(currentHandler(), otherHandler) << "the previous handler is back";
}

// Off a terminal the dialog prints nothing unless asked to; asked, it
// prints the dictionary and type lines and one line per progress text.
TEST(TerminalDialog, OffATerminalLinesOnlyWhenAsked)
{
    ScratchDir dir;
    for (TerminalProgress mode : {TerminalProgress::Auto, TerminalProgress::Always}) {
        TerminalDialogSettings settings;
        settings.progress = mode;
        NrdicPlatform t{};
        installTerminalDialog(&t, &settings);
        CapturedStderr err(dir.file("err"));
        NrHandle d = t.dialogCreate(t.user, &makeIndexTemplate, 0, recordCommand, nullptr);
        t.dialogSetText(t.user, d, 200, "words.txt");
        t.dialogSetText(t.user, d, 300, "DICTYPE=E");
        t.dialogShow(t.user, d);
        t.dialogSetText(t.user, d, 100, " 42%");
        t.dialogDestroy(t.user, d);
        std::string text = err.text();
        EXPECT_EQ(text, mode == TerminalProgress::Auto ? "" : "words.txt\nDICTYPE=E\n 42%\n");
    }
}

std::string dictionary(int n, int shift)
{
    std::string d;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "\x81\xa1w%07d : body %d\r\n", i * 2 + shift, i);
        d += buf;
    }
    return d;
}

// Two states on two threads build through the terminal dialog at the same
// time (progress lines on, so that every dialog call does its work): each
// index is whole and the same as one built alone.
TEST(ParallelBuilds, TwoThreadsTwoStatesThroughTheTerminalDialog)
{
    ScratchDir dir;
    TerminalDialogSettings settings;
    settings.progress = TerminalProgress::Always;
    std::string dics[2] = {dir.file("a.txt"), dir.file("b.txt")};
    writeFile(dics[0], dictionary(30000, 0));
    writeFile(dics[1], dictionary(20000, 1));
    std::string reference[2];
    for (int i = 0; i < 2; ++i) {
        TestState ts;
        ASSERT_EQ(buildAndTell(ts.st, dics[i].c_str(), (dics[i] + ".ref").c_str(), 'E'), 1);
        reference[i] = readFile(dics[i] + ".ref");
    }
    CapturedStderr err(dir.file("err"));
    for (int round = 0; round < 3; ++round) {
        DicBuildOutcome outcome[2];
        std::thread threads[2];
        for (int i = 0; i < 2; ++i) {
            threads[i] = std::thread([&, i] {
                DicState *st = new DicState;
                initDicState(st);
                NrdicPlatform t{};
                t.size = sizeof t;
                installTerminalDialog(&t, &settings);
                t.messageBox = [](void *, NrHandle, const char *, const char *) {};
                mergePlatform(&st->platform, &t);
                dicMakeIndex(st, 0, dics[i].c_str(), (dics[i] + ".NRI").c_str(), 'E', &outcome[i]);
                freeDicState(st);
                delete st;
            });
        }
        for (std::thread &t : threads) t.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(outcome[i].status, DIC_BUILD_MADE);
            EXPECT_TRUE(readFile(dics[i] + ".NRI") == reference[i]) << i;
        }
    }
    std::string text = err.text();
    EXPECT_NE(text.find("100%"), std::string::npos);
}

// The library's own backend: no dialog, no signal handler, no progress
// output; a build prints its one message line and nothing else.
TEST(QuietLibrary, DefaultBackendTakesNoSignalAndPrintsOnlyTheMessage)
{
    HandlerGuard guard;
    ScratchDir dir;
    std::string dic = dir.file("words.txt"), index = dir.file("words.NRI");
    writeFile(dic, dictionary(5000, 0));
    DicState *st = new DicState;
    initDicState(st);
    EXPECT_EQ(st->platform.dialogCreate(st->platform.user, &makeIndexTemplate, 0, recordCommand, nullptr), 0u);
    // The handler as it is in the middle of the build.
    static sighandler_t during;
    during = nullptr;
    st->platform.fileLength = [](void *, void *file) {
        during = currentHandler();
        return headlessPlatform()->fileLength(nullptr, file);
    };
    CapturedStderr err(dir.file("err"));
    DicBuildOutcome outcome;
    EXPECT_EQ(dicMakeIndex(st, 0, dic.c_str(), index.c_str(), 'E', &outcome), 1);
    std::string text = err.text();
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_EQ(during, otherHandler);
    std::string message = sjis("辞書のインデックス(") + index + sjis(")を作成しました"), shown = message;
    if (localeIsUtf8()) convertCp932ToUtf8(message, shown, true);
    EXPECT_EQ(text, "zeredud: " + shown + "\n");
    freeDicState(st);
    delete st;
}

} // namespace
