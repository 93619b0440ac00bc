// Parallel look-ups: the exports share one library state and are not
// re-entrant, but every internal operation works on the state it is given.
// Four threads with four states of their own give, word for word, the same
// bytes as one thread; built with -fsanitize=thread (scripts/test.sh, the
// build-tsan section), this test also shows that they share nothing
// unguarded.
#include "expected_texts.h"
#include "test_support.h"

#include "driver.h"
#include "build_dialog.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

struct Word {
    std::string word, following;
    int16_t phrase, fallback, limit;
};

// Five dictionaries, one of each type, of several blocks each, with
// headwords that inflections, phrases and Japanese words reach.
std::vector<std::pair<char, std::string>> dictionaries()
{
    std::vector<std::pair<char, std::string>> out;
    const char *stems[] = {"add", "carry", "close", "die", "go", "knife", "play", "stop", "take", "went"};
    std::string e, f, p, s, t;
    char buf[160];
    for (int i = 0; i < 900; ++i) {
        std::snprintf(buf, sizeof buf, "a%04d", i);
        std::string head = buf;
        e += kMark + head + " : body " + head + " of e\r\n";
        f += kMark + head + " : body " + head + " of f\r\n";
        p += head + "\r\nbody " + head + " of p\r\n";
        s += head + " body " + head + " of s\r\n";
        t += head + "\tbody " + head + " of t\r\n";
    }
    for (const char *stem : stems) {
        e += kMark + std::string(stem) + " : " + (std::string(stem) == "went" ? "go\x82\xcc\x89\xdf\x8b\x8e" : "stem") +
             "\r\n";
        e += kMark + std::string(stem) + " off : phrase\r\n";
        t += std::string(stem) + "\tt " + stem + "\r\n";
    }
    // Japanese headwords that begin longer words.
    e += kMark + "\x93\xfa\x96{ : nihon\r\n" + kMark + "\x93\xfa\x96{\x8c\xea : nihongo\r\n";
    t += "\x93\xfa\x96{\tnihon\r\n\x93\xfa\x96{\x90l\tnihonjin\r\n";
    out = {{'E', e}, {'F', f}, {'P', p}, {'S', s}, {'T', t}};
    return out;
}

std::vector<Word> wordList()
{
    std::vector<Word> words;
    const char *forms[] = {"adds", "added", "carried", "closing", "dying", "goes", "knives", "playing", "stopped",
                           "takes", "Went", "TAKE", "take", "go", "a0", "a01", "zzz", "", "\x93\xfa\x96{\x8c\xea\x8aw",
                           "\x93\xfa\x96{\x90l", "Mr.", "don't"};
    int n = 0;
    for (const char *w : forms) {
        for (int flags = 0; flags < 4; ++flags)
            words.push_back({w, flags % 2 ? "off" : "", (int16_t)(flags & 1), (int16_t)(flags >> 1), 100});
        ++n;
    }
    char buf[16];
    for (int i = 0; i < 900; i += 7) {
        std::snprintf(buf, sizeof buf, i % 3 ? "a%04d" : "A%04ds", i);
        words.push_back({buf, "", 0, (int16_t)(i % 2), (int16_t)(1 + i % 3)});
    }
    return words;
}

// The answers of one state to the whole list, three times over (so that
// the cached indexes serve the later rounds): result, loadOk and text of
// every look-up, one after another.
std::string answers(const std::vector<std::string> &paths, const std::vector<Word> &words)
{
    TestState ts;
    DicSettings s{};
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        s.dicPath[i] = paths[(size_t)i].c_str();
        s.enabled[i] = 1;
        s.useInflection[i] = 1;
    }
    std::string out;
    std::vector<char> buf(NRDIC_RESULT_SIZE);
    for (int round = 0; round < 3; ++round) {
        for (const Word &w : words) {
            s.phraseMatch = w.phrase;
            s.fallbackSearch = w.fallback;
            int16_t r = dicStart(ts.st, w.word.c_str(), w.following.c_str(), 0, 0, 0, w.limit, buf.data(), buf.size(),
                                 &s);
            out += std::to_string(r) + " " + std::to_string(s.loadOk) + "\n" + buf.data() + "\x01";
        }
    }
    return out;
}

TEST(ParallelLookUps, FourThreadsWithFourStatesAnswerAsOneThread)
{
    ScratchDir dir;
    std::vector<std::string> paths;
    {
        TestState builder;
        int i = 0;
        for (const auto &[type, text] : dictionaries()) {
            std::string dic = dir.file(std::string("dict") + std::to_string(++i) + ".txt");
            writeFile(dic, text);
            ASSERT_EQ(buildAndTell(builder.st, dic.c_str(), deriveIndexPath(dic.c_str()).c_str(), type), 1);
            paths.push_back(dic);
        }
    }
    const std::vector<Word> words = wordList();
    const std::string one = answers(paths, words);
    // The list finds something in every dictionary.
    for (int slot = 1; slot <= NRDIC_SLOTS; ++slot)
        EXPECT_NE(one.find(" " + std::to_string(slot) + " \x81\xac"), std::string::npos) << "slot " << slot;

    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i) threads.emplace_back([&, i] { got[i] = answers(paths, words); });
    for (std::thread &t : threads) t.join();
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(got[i] == one) << "thread " << i << " answered differently";
    }
}

} // namespace
