// Dictionaries that change under a running host.  A writer replaces a
// dictionary by another version whose offsets differ (renamed over or
// rewritten in place, often within one two-second step of the time stamps)
// and re-indexes it, again and again, while a reader looks words up.  Every
// answer must be the old version's, the new version's, or empty with a
// message; never a mix, a cut entry or the new text read through the old
// index.  Runs NRDIC_CHURN_SECONDS seconds (60 by default; the soak run
// sets more).  Also: a FIFO at a dictionary's or an index's path is refused
// at once.
#include "dic_fixture.h"
#include "driver.h"
#include "index_build.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <map>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Two versions of one dictionary: the second has other lines before every
// headword and other bodies, so that no block lies where it lay.
std::string version(int v)
{
    std::string text;
    for (int i = 0; i < 600; ++i) {
        char head[16];
        std::snprintf(head, sizeof head, "w%04d", i);
        if (v == 1 && i % 7 == 0) text += efLine(std::string(head) + "a", "inserted") + "\r\n";
        text += efLine(head, (v == 0 ? "old-" : "NEW-version-") + std::string(i % 13 + 1, 'x')) + "\r\n";
    }
    return text;
}

std::vector<std::string> churnWords()
{
    std::vector<std::string> words;
    for (int i = 0; i < 600; i += 37) {
        char head[16];
        std::snprintf(head, sizeof head, "w%04d", i);
        words.push_back(head);
        words.push_back(std::string(head) + "a");
        words.push_back(std::string(head) + "s"); // through inflection
    }
    words.push_back("zzz");
    return words;
}

bool buildIndex(DicState *st, const std::string &dic)
{
    DicBuildOutcome outcome;
    std::string index = deriveIndexPath(dic.c_str());
    return buildDicIndex(st, dic.c_str(), index.c_str(), 'E', nullptr, &outcome) == 1 &&
           outcome.status == DIC_BUILD_MADE;
}

// The answer of each word in a version, from a quiet copy of its own.
std::map<std::string, std::string> answersOf(int v)
{
    ScratchDir dir;
    TestState ts;
    std::string dic = dir.file("words.dic");
    writeFile(dic, version(v));
    EXPECT_TRUE(buildIndex(ts.st, dic));
    DicSettings s{};
    s.dicPath[0] = dic.c_str();
    s.enabled[0] = s.useInflection[0] = 1;
    std::map<std::string, std::string> out;
    for (const std::string &w : churnWords()) out[w] = lookUp(ts.st, s, w);
    return out;
}

int churnSeconds()
{
    const char *v = getenv("NRDIC_CHURN_SECONDS");
    int n = v ? atoi(v) : 60;
    return n > 0 ? n : 60;
}

TEST(Churn, EveryAnswerIsOneVersionsOrEmptyWithAMessage)
{
    const std::map<std::string, std::string> answers[2] = {answersOf(0), answersOf(1)};
    ScratchDir dir;
    const std::string dic = dir.file("words.dic"), next = dir.file("words.next");
    {
        TestState writer;
        writeFile(dic, version(0));
        ASSERT_TRUE(buildIndex(writer.st, dic));
    }
    std::atomic<bool> done{false};
    std::atomic<long> replacements{0};
    std::thread writer([&] {
        TestState ts;
        std::mt19937 random(20261221);
        int v = 0;
        while (!done) {
            v = 1 - v;
            if (random() % 2) {
                writeFile(next, version(v));
                std::filesystem::rename(next, dic);
            } else {
                writeFile(dic, version(v)); // in place: truncated, then written
            }
            if (random() % 3) std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
            buildIndex(ts.st, dic);
            ++replacements;
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000));
        }
    });

    TestState ts;
    DicSettings s{};
    s.dicPath[0] = dic.c_str();
    s.enabled[0] = s.useInflection[0] = 1;
    const std::vector<std::string> words = churnWords();
    long lookUps = 0, wrong = 0, failed = 0, byVersion[2] = {0, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(churnSeconds());
    while (std::chrono::steady_clock::now() < end) {
        for (const std::string &w : words) {
            size_t messages = ts.backend.messages.size();
            int16_t r = 0;
            std::string text = lookUp(ts.st, s, w, "", 100, &r);
            ++lookUps;
            if (text == answers[0].at(w) && r == 1) {
                ++byVersion[0];
            } else if (text == answers[1].at(w) && r == 1) {
                ++byVersion[1];
            } else if (text.empty() && r == 0 && s.loadOk == 0 && ts.backend.messages.size() == messages + 1) {
                ++failed;
            } else {
                if (wrong < 5) ADD_FAILURE() << "wrong answer for " << w << ": [" << text << "]";
                ++wrong;
            }
        }
    }
    done = true;
    writer.join();
    std::printf("churn: %ld look-ups, %ld replacements, old %ld, new %ld, failed with a message %ld, wrong %ld\n",
                lookUps, replacements.load(), byVersion[0], byVersion[1], failed, wrong);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(byVersion[0], 0);
    EXPECT_GT(byVersion[1], 0);
    EXPECT_GT(replacements.load(), 10);
}

// A FIFO at the dictionary's or the index's path: the look-up says "cannot
// use" at once instead of waiting for a writer that never comes.
TEST(Churn, FifoAtADictionaryOrIndexPathIsRefusedAtOnce)
{
    for (bool atIndex : {false, true}) {
        SCOPED_TRACE(atIndex ? "index" : "dictionary");
        ScratchDir dir;
        TestState ts;
        std::string dic = dir.file("words.dic"), index = dir.file("words.NRI");
        writeFile(dic, version(0));
        ASSERT_TRUE(buildIndex(ts.st, dic));
        std::string fifo = atIndex ? index : dic;
        ASSERT_EQ(unlink(fifo.c_str()), 0);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        DicSettings s{};
        s.dicPath[0] = dic.c_str();
        s.enabled[0] = 1;
        size_t messages = ts.backend.messages.size();
        auto call = std::async(std::launch::async, [&] {
            int16_t r = 1;
            std::string text = lookUp(ts.st, s, "w0000", "", 100, &r);
            return std::make_pair(r, text);
        });
        if (call.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the open that hangs go, so that the test can end.
            int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) close(fd);
            FAIL() << "the look-up waited on the FIFO";
        }
        auto [r, text] = call.get();
        EXPECT_EQ(r, 0);
        EXPECT_EQ(text, "");
        ASSERT_EQ(ts.backend.messages.size(), messages + 1);
        std::string want = resolveFullPath(fifo.c_str()) + " \x82\xf0\x8eg\x97p\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1";
        EXPECT_EQ(ts.backend.messages.back().text, want);
    }
}

} // namespace
