// Faults of the platform's file calls: each call a look-up or a build makes
// (open, read, seek, length, time stamp, write, close, delete, rename, full
// path) failing on each file it touches.  A look-up then answers from the
// files or tells why it cannot, a build leaves a whole index or none, and
// everything recovers once the files are sound.
#include "build_dialog.h"
#include "driver.h"
#include "expected_texts.h"
#include "platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

const std::string kText = efLine("apple", "ringo") + "\r\n" + efLine("banana", "BANANA") + "\r\n" +
                          efLine("cherry", "sakura") + "\r\n";

// A dictionary with its index in a scratch directory, and a look-up of one
// word in slot 1 through a state of its own.
struct Files {
    ScratchDir dir;
    std::string dic = dir.file("words.dic");
    std::string index = dir.file("words.NRI");
    std::string dicFull = resolveFullPath(dic.c_str());
    std::string indexFull = resolveFullPath(index.c_str());
};

struct LookUp {
    int16_t result;
    std::string text;
};

LookUp lookUpIn(TestState &ts, const Files &f, const std::string &word)
{
    DicSettings s{};
    s.dicPath[0] = f.dic.c_str();
    for (int i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = "";
    s.enabled[0] = 1;
    int16_t r = 0;
    std::string text = lookUp(ts.st, s, word, "", 100, &r);
    return {r, text};
}

void clearHooks(RecordingBackend &b)
{
    b.failOpen = nullptr;
    b.failRead = nullptr;
    b.failWrite = nullptr;
    b.failSeek = nullptr;
    b.failLength = nullptr;
    b.failTime = nullptr;
    b.failClose = nullptr;
    b.failDelete = nullptr;
    b.failRename = nullptr;
    b.failFullPath = nullptr;
    b.failInfo = nullptr;
}

// Hooks of any of the backend's signatures that fail every call on one
// file, or on every file whose name begins with prefix.
auto on(const std::string &path)
{
    return [path](const std::string &p, auto...) { return p == path; };
}
auto onPrefix(const std::string &prefix)
{
    return [prefix](const std::string &p, auto...) { return p.rfind(prefix, 0) == 0; };
}
// A read, write or seek hook that fails on one file at the offsets from lo
// to hi.
auto onOffsets(const std::string &path, uint64_t lo, uint64_t hi)
{
    return [=](const std::string &p, uint64_t at) { return p == path && at >= lo && at <= hi; };
}

// The nth call (from 1) of a hook on one path fails, the others pass.
std::function<bool(const std::string &)> nthOn(const std::string &path, int n)
{
    auto calls = std::make_shared<int>(0);
    return [=](const std::string &p) { return p == path && ++*calls == n; };
}

TEST(BackendFaultInALookUp, EveryFileCallFailingAnswersOrTellsWhy)
{
    const std::string banana = entryLine("banana", "BANANA") + separatorLine(1);
    enum Outcome { ANSWER, INDEX_CANNOT_USE, INDEX_BROKEN, DIC_CANNOT_USE, DIC_UPDATED };
    struct Case {
        const char *name;
        std::function<void(RecordingBackend &, const Files &)> fault;
        Outcome outcome;
    } cases[] = {
        {"index does not open",
         [](RecordingBackend &b, const Files &f) { b.failOpen = on(f.indexFull); },
         INDEX_CANNOT_USE},
        {"index time stamp unreadable: only the cache needs it",
         [](RecordingBackend &b, const Files &f) { b.failTime = nthOn(f.indexFull, 1); }, ANSWER},
        {"index length unreadable",
         [](RecordingBackend &b, const Files &f) { b.failLength = nthOn(f.indexFull, 1); }, INDEX_BROKEN},
        {"index magic unreadable",
         [](RecordingBackend &b, const Files &f) { b.failRead = onOffsets(f.indexFull, 0, 0); },
         INDEX_BROKEN},
        // The index is read whole in one go from its start; where the file
        // hands it over in pieces, a piece that cannot be read fails it
        // wherever it begins.
        {"index unreadable after the magic",
         [](RecordingBackend &b, const Files &f) {
             b.readLimit = 16;
             b.failRead = onOffsets(f.indexFull, 16, 16);
         },
         INDEX_BROKEN},
        {"index unreadable inside the header record",
         [](RecordingBackend &b, const Files &f) {
             b.readLimit = 100;
             b.failRead = onOffsets(f.indexFull, 300, 300);
         },
         INDEX_BROKEN},
        {"index entries unreadable",
         [](RecordingBackend &b, const Files &f) {
             b.readLimit = 1024;
             b.failRead = onOffsets(f.indexFull, 1024, UINT64_MAX);
         },
         INDEX_BROKEN},
        // Read in one go, the index is never sought in: seeks that would
        // fail are not made.
        {"index seeks would fail",
         [](RecordingBackend &b, const Files &f) { b.failSeek = on(f.indexFull); }, ANSWER},
        {"dictionary does not open for its time check",
         [](RecordingBackend &b, const Files &f) {
             auto check = nthOn(f.dicFull, 1);
             b.failOpen = [check](const std::string &p, int) { return check(p); };
         },
         DIC_CANNOT_USE},
        {"dictionary time stamp unreadable at the check",
         [](RecordingBackend &b, const Files &f) { b.failTime = nthOn(f.dicFull, 1); }, DIC_UPDATED},
        // The dictionary stays open from the index's load and its stamp is
        // not asked again for the blocks (once it was, at every block).
        {"dictionary time stamp unreadable after the check",
         [](RecordingBackend &b, const Files &f) { b.failTime = nthOn(f.dicFull, 2); }, ANSWER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        writeFile(f.dic, kText);
        {
            TestState builder;
            ASSERT_EQ(dicMakeIndex(builder.st, 0, f.dic.c_str(), f.index.c_str(), 'E'), 1);
            ASSERT_TRUE(fileExists(f.index)) << builder.backend.messages.back().text;
        }
        TestState ts;
        c.fault(ts.backend, f);
        LookUp got = lookUpIn(ts, f, "banana");
        const std::vector<RecordedMessage> &m = ts.backend.messages;
        if (c.outcome == ANSWER) {
            EXPECT_EQ(got.result, 1);
            EXPECT_EQ(got.text, banana);
            EXPECT_TRUE(m.empty()) << m.front().text;
        } else {
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(got.text, "");
            EXPECT_EQ(ts.st->slotImage[0], nullptr) << "slot not emptied";
            std::string want = c.outcome == INDEX_CANNOT_USE ? f.indexFull + kCannotUse
                               : c.outcome == INDEX_BROKEN   ? f.indexFull + kBroken
                               : c.outcome == DIC_CANNOT_USE ? f.dicFull + kCannotUse
                                                             : f.dicFull + kUpdated;
            ASSERT_EQ(m.size(), 1u);
            EXPECT_EQ(m[0].text, want);
        }
        // Once the calls work again, the same state answers.
        clearHooks(ts.backend);
        got = lookUpIn(ts, f, "banana");
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.text, banana);
    }
}

// The dictionary is opened once, with its index, and its blocks are read at
// their offsets (no seek): later opens and seeks that would fail are never
// made, and the look-up answers.  A block read that fails comes short of
// the block: the file is not the one the index was made for, and the slot
// fails with the "updated" message as for a dictionary replaced during the
// look-up.  (The walk once ended quietly, with no entry of that block.)
TEST(BackendFaultInALookUp, UnreadableBlockFailsTheSlotAndTellsWhy)
{
    struct Case {
        const char *name;
        std::function<void(RecordingBackend &, const Files &)> fault;
        bool answers;
    } cases[] = {
        {"dictionary would not open again for the block",
         [](RecordingBackend &b, const Files &f) {
             auto block = nthOn(f.dicFull, 2);
             b.failOpen = [block](const std::string &p, int) { return block(p); };
         },
         true},
        {"dictionary seeks would fail",
         [](RecordingBackend &b, const Files &f) {
             b.failSeek = on(f.dicFull);
         },
         true},
        {"dictionary read of the block fails",
         [](RecordingBackend &b, const Files &f) {
             b.failRead = on(f.dicFull);
         },
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        writeFile(f.dic, kText);
        TestState ts;
        ASSERT_EQ(dicMakeIndex(ts.st, 0, f.dic.c_str(), f.index.c_str(), 'E'), 1);
        ts.backend.messages.clear();
        c.fault(ts.backend, f);
        LookUp got = lookUpIn(ts, f, "banana");
        if (c.answers) {
            EXPECT_EQ(got.result, 1);
            EXPECT_EQ(got.text, entryLine("banana", "BANANA") + separatorLine(1));
            EXPECT_TRUE(ts.backend.messages.empty());
        } else {
            EXPECT_EQ(got.result, 0);
            EXPECT_EQ(got.text, "");
            ASSERT_EQ(ts.backend.messages.size(), 1u);
            EXPECT_EQ(ts.backend.messages[0].text.substr(0, f.dicFull.size() + kUpdated.size()),
                      f.dicFull + kUpdated);
        }
        clearHooks(ts.backend);
        got = lookUpIn(ts, f, "banana");
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.text, entryLine("banana", "BANANA") + separatorLine(1));
    }
}

TEST(BackendFaultInABuild, EveryFileCallFailingLeavesAWholeIndexOrNone)
{
    enum Outcome { MADE, NO_DICTIONARY, NO_INDEX, NOT_MADE };
    struct Case {
        const char *name;
        std::function<void(RecordingBackend &, const Files &)> fault;
        Outcome outcome;
    } cases[] = {
        {"dictionary does not open",
         [](RecordingBackend &b, const Files &f) { b.failOpen = on(f.dic); },
         NO_DICTIONARY},
        {"dictionary length unreadable: only the progress needs it",
         [](RecordingBackend &b, const Files &f) { b.failLength = on(f.dic); },
         MADE},
        // Changed on purpose: this build used to say "made" and leave an
        // index with a zero stamp, which every look-up then refused as
        // "updated"; now it is refused before anything is written.
        {"dictionary time stamp unreadable: refused, not an index no look-up can use",
         [](RecordingBackend &b, const Files &f) { b.failTime = on(f.dic); },
         NO_DICTIONARY},
        {"dictionary unreadable",
         [](RecordingBackend &b, const Files &f) { b.failRead = on(f.dic); },
         NOT_MADE},
        {"index does not open",
         [](RecordingBackend &b, const Files &f) {
             // The temporary index is made beside it, asked for by its name.
             b.failOpen = [ix = f.index](const std::string &p, int mode) {
                 return p == ix && mode == NRDIC_FILE_CREATE;
             };
         },
         NO_INDEX},
        {"index write fails",
         [](RecordingBackend &b, const Files &f) { b.failWrite = onPrefix(f.index + ".tmp."); },
         NOT_MADE},
        {"index close fails",
         [](RecordingBackend &b, const Files &f) { b.failClose = onPrefix(f.index + ".tmp."); },
         NOT_MADE},
        {"index rename into place fails",
         [](RecordingBackend &b, const Files &) { b.failRename = onPrefix(""); },
         NOT_MADE},
        {"full path of the dictionary unresolved: the path as given is kept",
         [](RecordingBackend &b, const Files &) { b.failFullPath = onPrefix(""); }, MADE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Files f;
        writeFile(f.dic, kText);
        TestState ts;
        c.fault(ts.backend, f);
        int16_t r = dicMakeIndex(ts.st, 0, f.dic.c_str(), f.index.c_str(), 'E');
        const std::vector<RecordedMessage> &m = ts.backend.messages;
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(readFile(f.dic), kText) << "the dictionary was changed";
        EXPECT_TRUE(temporariesOf(f.index).empty());
        switch (c.outcome) {
        case MADE:
            EXPECT_EQ(r, 1);
            EXPECT_EQ(m[0].text, madeText(f.index));
            break;
        case NO_DICTIONARY:
            EXPECT_EQ(r, 0);
            EXPECT_EQ(m[0].text, cannotUseLine(f.dic));
            break;
        case NO_INDEX:
            EXPECT_EQ(r, 0);
            EXPECT_EQ(m[0].text, cannotWriteText(f.dir.path)); // the folder that takes no new file
            break;
        case NOT_MADE:
            EXPECT_EQ(r, 1);
            EXPECT_EQ(m[0].text, notMadeText(f.index));
            break;
        }
        clearHooks(ts.backend);
        // A made index serves look-ups; none is there otherwise.
        if (c.outcome != MADE) {
            EXPECT_FALSE(fileExists(f.index));
            ASSERT_EQ(dicMakeIndex(ts.st, 0, f.dic.c_str(), f.index.c_str(), 'E'), 1);
        }
        LookUp got = lookUpIn(ts, f, "cherry");
        EXPECT_EQ(got.result, 1);
        EXPECT_EQ(got.text, entryLine("cherry", "sakura") + separatorLine(1));
    }
}

} // namespace
