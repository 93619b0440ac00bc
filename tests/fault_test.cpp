// Faults under a running host: dictionaries and indexes that change, vanish,
// turn into directories or become unreadable between two look-ups of one
// state; hostile indexes; hostile dictionaries.  Whatever happens, a
// look-up answers with the current files' text or with a loader message
// (slot emptied, result 0), never crashes, stays inside the result buffer
// and never shows text of a file that is gone.
#include "expected_texts.h"
#include "test_support.h"

#include "build_dialog.h"
#include "driver.h"
#include "matcher.h"
#include "paths.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#define BYTES(s) std::string(s, sizeof(s) - 1)

std::string line(const std::string &head, const std::string &body) { return kMark + head + " : " + body + "\r\n"; }

const time_t kT0 = 1700000000;
const std::string kNotFit = "(does not fit)";

// Every line of a result text is a result entry, a nearby entry or a
// separator, and its headword and body are text of the dictionary.
void expectWellFormed(const std::string &text, const std::string &dictionary)
{
    ASSERT_TRUE(text.empty() || text.back() == '\n') << text;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string l = text.substr(pos, end - pos + 1);
        pos = end + 1;
        if (l.compare(0, 4, "\x81@\x81\xac") == 0) continue;
        ASSERT_TRUE(l.compare(0, 2, kMark) == 0 || l.compare(0, 2, "\x81\xa0") == 0) << l;
        size_t first = l.find(kArrow), last = l.rfind(kArrow);
        ASSERT_NE(first, std::string::npos) << l;
        std::string head = l.substr(2, first - 2);
        if (l.compare(0, 2, "\x81\xa0") == 0 && !head.empty() && head.back() == ' ') head.pop_back();
        std::string body = l.substr(last + kArrow.size(), l.size() - last - kArrow.size() - 1);
        EXPECT_NE(dictionary.find(head), std::string::npos) << l;
        EXPECT_NE(dictionary.find(body), std::string::npos) << l;
    }
}

struct Host {
    TestState ts;
    DicSettings s{};
    std::string dic, index;
    explicit Host(const std::string &dicPath) : dic(dicPath), index(deriveIndexPath(dicPath.c_str()))
    {
        s.dicPath[0] = dic.c_str();
        for (int i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = "";
        s.enabled[0] = 1;
        s.useInflection[0] = 1;
    }
    int16_t build(char type = 'E')
    {
        return dicMakeIndex(ts.st, 0, dic.c_str(), index.c_str(), type);
    }
    // Writes the dictionary with the time stamp t and builds its index.
    int16_t makeIndexed(const std::string &text, time_t t)
    {
        writeFile(dic, text);
        setFileTime(dic, t);
        return build();
    }
    // A look-up with a buffer of exactly capacity bytes.
    std::string look(const std::string &word, int16_t *r, size_t capacity = NRDIC_RESULT_SIZE)
    {
        std::vector<char> buf(capacity, 'x');
        *r = dicStart(ts.st, word.c_str(), "", 0, 0, 0, 100, buf.data(), capacity, &s);
        size_t len = strnlen(buf.data(), capacity);
        EXPECT_LT(len, capacity);
        return std::string(buf.data(), len);
    }
    std::string lastMessage() const
    {
        return ts.backend.messages.empty() ? "" : ts.backend.messages.back().text;
    }
};

enum Expect { ANSWER, DIC_CANNOT_USE, DIC_UPDATED, INDEX_CANNOT_USE, INDEX_BROKEN };

void makeUnreadable(Host &h, const std::string &path)
{
    chmod(path.c_str(), 0);
    // Root reads files whatever their mode: the open fails through the
    // backend instead, as it does for a user.
    std::string full = resolveFullPath(path.c_str());
    if (geteuid() == 0) h.ts.backend.failOpen = [full](const std::string &p, int) { return p == full; };
}

void replaceByDirectory(const std::string &path)
{
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
}

TEST(FaultBetweenLookUps, EveryChangeIsAnsweredByTheCurrentFilesOrAMessage)
{
    const std::string oldText = line("apple", "OLDAPPLE") + line("banana", "OLDBANANA") + line("cherry", "OLDCHERRY");
    const std::string newText = line("apple", "NEWAPPLE") + line("banana", "NEWBANANA") + line("cherry", "NEWCHERRY");
    // A shorter file with other text, whose time stamp is set back to the
    // old one: the loader cannot tell it from the old file.
    const std::string shortText = line("apple", "SHORT");
    const std::string movedText = line("aaa", "MOVED") + line("apple", "MOVEDAPPLE") + line("zzz", "MOVEDZZZ");
    struct Case {
        const char *name;
        std::function<void(Host &)> change;
        Expect expect;
        std::string answer; // the apple entries, for ANSWER
        std::string nowText; // what the dictionary holds afterwards
    } cases[] = {
        {"dictionary rewritten with a new time",
         [&](Host &h) { writeFile(h.dic, newText); setFileTime(h.dic, kT0 + 10); }, DIC_UPDATED, "", newText},
        {"dictionary truncated",
         [&](Host &h) { truncate(h.dic.c_str(), 10); setFileTime(h.dic, kT0 + 10); }, DIC_UPDATED, "", ""},
        {"dictionary emptied", [&](Host &h) { writeFile(h.dic, ""); }, DIC_UPDATED, "", ""},
        {"dictionary deleted", [&](Host &h) { std::filesystem::remove(h.dic); }, DIC_CANNOT_USE, "", ""},
        {"dictionary replaced by a directory", [&](Host &h) { replaceByDirectory(h.dic); }, DIC_CANNOT_USE, "", ""},
        // The dictionary stays open from its index's load while it is the same
        // file: its text, unchanged, is still answered.  (It was once opened
        // at every look-up, and this case said "cannot use".)
        {"dictionary made unreadable", [&](Host &h) { makeUnreadable(h, h.dic); }, ANSWER, entryLine("apple", "OLDAPPLE"),
         oldText},
        // Stamps that cannot tell the files apart: the blocks of the index
        // that the new file does not hold whole show that the index was not
        // made for it.  (These once answered nothing, or any well-formed
        // text of the new file, without a message.)
        {"dictionary shortened, old time stamp kept",
         [&](Host &h) { writeFile(h.dic, shortText); setFileTime(h.dic, kT0); }, DIC_UPDATED, "", shortText},
        {"dictionary rewritten with other offsets, old time stamp kept",
         [&](Host &h) { writeFile(h.dic, movedText); setFileTime(h.dic, kT0); }, DIC_UPDATED, "", movedText},
        {"dictionary and index rebuilt",
         [&](Host &h) {
             ASSERT_EQ(h.makeIndexed(newText, kT0 + 10), 1);
             setFileTime(h.index, kT0 + 12);
         },
         ANSWER,
         entryLine("apple", "NEWAPPLE"), newText},
        {"index truncated", [&](Host &h) { truncate(h.index.c_str(), 600); setFileTime(h.index, kT0 + 20); },
         INDEX_BROKEN, "", oldText},
        {"index emptied", [&](Host &h) { writeFile(h.index, ""); setFileTime(h.index, kT0 + 20); }, INDEX_BROKEN, "",
         oldText},
        {"index deleted", [&](Host &h) { std::filesystem::remove(h.index); }, INDEX_CANNOT_USE, "", oldText},
        {"index replaced by a directory", [&](Host &h) { replaceByDirectory(h.index); }, INDEX_CANNOT_USE, "",
         oldText},
        // The cache knows the index file by its identity, which did not
        // change: the image in memory still answers.  (The index was once
        // opened at every look-up, and this case said "cannot use".)
        {"index made unreadable", [&](Host &h) { makeUnreadable(h, h.index); }, ANSWER, entryLine("apple", "OLDAPPLE"),
         oldText},
        // The cache tells index files apart by more than their stamps: the
        // rewritten file is read again and found broken.  (With only the DOS
        // stamp to go by, the cached image once stayed.)
        {"index rewritten with its old time stamp",
         [&](Host &h) {
             struct stat sb;
             stat(h.index.c_str(), &sb);
             writeFile(h.index, std::string(2000, 'x'));
             setFileTime(h.index, sb.st_mtime);
         },
         INDEX_BROKEN, "", oldText},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Host h(dir.file("words.dic"));
        ASSERT_EQ(h.makeIndexed(oldText, kT0), 1);
        int16_t r = 0;
        ASSERT_EQ(h.look("apple", &r), entryLine("apple", "OLDAPPLE") + separatorLine(1));
        ASSERT_EQ(r, 1);
        ASSERT_NE(h.ts.st->slotImage[0], nullptr);
        c.change(h);
        size_t messagesBefore = h.ts.backend.messages.size();
        std::string text = h.look("apple", &r);
        // Only the case whose dictionary is left as it was may show its text.
        if (c.answer.find("OLD") == std::string::npos) {
            EXPECT_EQ(text.find("OLD"), std::string::npos) << "text of the old file shown: " << text;
        }
        std::string dicFull = resolveFullPath(h.dic.c_str()), indexFull = resolveFullPath(h.index.c_str());
        if (c.expect == ANSWER) {
            EXPECT_EQ(r, 1);
            EXPECT_EQ(h.s.loadOk, 1);
            EXPECT_EQ(h.ts.backend.messages.size(), messagesBefore);
            if (c.answer != "?") {
                EXPECT_EQ(text, c.answer.empty() ? "" : c.answer + separatorLine(1));
            }
            expectWellFormed(text, c.nowText);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(h.s.loadOk, 0);
            EXPECT_EQ(text, "");
            EXPECT_EQ(h.ts.st->slotImage[0], nullptr) << "slot not emptied";
            ASSERT_EQ(h.ts.backend.messages.size(), messagesBefore + 1);
            std::string want = c.expect == DIC_UPDATED        ? dicFull + kUpdated
                               : c.expect == DIC_CANNOT_USE   ? dicFull + kCannotUse
                               : c.expect == INDEX_CANNOT_USE ? indexFull + kCannotUse
                                                              : indexFull + kBroken;
            EXPECT_EQ(h.lastMessage().substr(0, want.size()), want);
            // The next look-up tells it again: the slot does not come back by
            // itself.
            h.look("apple", &r);
            EXPECT_EQ(r, 0);
            EXPECT_EQ(h.ts.backend.messages.size(), messagesBefore + 2);
        }

        // Once the files are sound again, the same host answers from them.
        h.ts.backend.failOpen = nullptr;
        std::error_code ec;
        std::filesystem::permissions(h.dic, std::filesystem::perms::owner_all, ec);
        if (std::filesystem::is_directory(h.dic)) std::filesystem::remove(h.dic);
        if (std::filesystem::is_directory(h.index)) std::filesystem::remove(h.index);
        writeFile(h.dic, newText);
        setFileTime(h.dic, kT0 + 30);
        std::filesystem::remove(h.index, ec);
        ASSERT_EQ(h.build(), 1);
        // Time stamps have a resolution of two seconds: the rebuilt index
        // must not share its stamp with the cached one.
        setFileTime(h.index, kT0 + 50);
        text = h.look("apple", &r);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(text.find("OLD"), std::string::npos) << text;
        expectWellFormed(text, readFile(h.dic));
    }
}

// Index and dictionary times are kept in two-second steps, but the cache
// tells files apart by their identity (device, inode, size, time in
// nanoseconds): an index rebuilt within the two seconds of the one in the
// cache is loaded anew at once and answers.  (Taken for the cached one, it
// once made the look-up fail once with the "updated" message.)  Stale text
// is never shown.
TEST(FaultBetweenLookUps, IndexRebuiltWithinTheSameTwoSeconds)
{
    ScratchDir dir;
    Host h(dir.file("words.dic"));
    ASSERT_EQ(h.makeIndexed(line("apple", "OLDAPPLE"), kT0), 1);
    setFileTime(h.index, kT0 + 100);
    int16_t r = 0;
    ASSERT_EQ(h.look("apple", &r), entryLine("apple", "OLDAPPLE") + separatorLine(1));
    ASSERT_EQ(h.makeIndexed(line("apple", "NEWAPPLE"), kT0 + 10), 1);
    setFileTime(h.index, kT0 + 101);
    size_t messagesBefore = h.ts.backend.messages.size();
    EXPECT_EQ(h.look("apple", &r), entryLine("apple", "NEWAPPLE") + separatorLine(1));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(h.ts.backend.messages.size(), messagesBefore);
}

// The dictionary rewritten in its place within the two seconds of its
// index's stamp, the index left as it was: the old index does not fit the
// new text, and the look-up says so instead of reading the new text at the
// old offsets.  It says so until the index is rebuilt.
TEST(FaultBetweenLookUps, DictionaryRewrittenWithinTheSameTwoSeconds)
{
    ScratchDir dir;
    Host h(dir.file("words.dic"));
    const std::string oldText = line("apple", "OLDAPPLE") + line("cherry", "OLDCHERRY");
    const std::string newText = line("aaa", "shifted") + line("apple", "NEWAPPLE") + line("cherry", "NEWCHERRY");
    ASSERT_EQ(h.makeIndexed(oldText, kT0), 1);
    int16_t r = 0;
    ASSERT_EQ(h.look("cherry", &r), entryLine("cherry", "OLDCHERRY") + separatorLine(1));
    writeFile(h.dic, newText); // a new time of its own, in the index's two-second step or not
    const std::string dicFull = resolveFullPath(h.dic.c_str());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(h.look("cherry", &r), "");
        EXPECT_EQ(r, 0);
        EXPECT_EQ(h.lastMessage().substr(0, dicFull.size() + kUpdated.size()), dicFull + kUpdated);
    }
    ASSERT_EQ(h.build(), 1);
    EXPECT_EQ(h.look("cherry", &r), entryLine("cherry", "NEWCHERRY") + separatorLine(1));
}

// A dictionary replaced while a look-up reads it.  Renamed over: the
// look-up reads the file it opened, which its index describes, and answers
// from it; the next look-up finds the new file and says it changed.
// Rewritten in place between two block reads: what was read of it is
// dropped and the look-up ends as for a dictionary updated since its index
// was built.  The new text is never read through the old index.
TEST(FaultBetweenLookUps, DictionaryReplacedInTheMiddleOfALookUp)
{
    const std::string oldText = line("apple", "OLDAPPLE") + line("banana", "OLDBANANA") + line("cherry", "OLDCHERRY");
    // The new version has one more line at the top: every offset moves.
    const std::string newText = line("aaa", "shifted") + line("apple", "NEWAPPLE") + line("banana", "NEWBANANA") +
                                line("cherry", "NEWCHERRY");
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "renamed over");
        ScratchDir dir;
        Host h(dir.file("words.dic"));
        ASSERT_EQ(h.makeIndexed(oldText, kT0), 1);
        int16_t r = 0;
        ASSERT_EQ(h.look("cherry", &r), entryLine("cherry", "OLDCHERRY") + separatorLine(1));
        std::string next = dir.file("words.new");
        writeFile(next, newText);
        const std::string dicFull = resolveFullPath(h.dic.c_str());
        int reads = 0;
        // The look-up must read the file while it changes: the block kept
        // from the first look-up would answer it without a read.
        forgetKeptBlocks(h.ts.st);
        h.ts.backend.beforeReadAt = [&](uint64_t) {
            if (++reads != 1) return;
            if (inPlace)
                writeFile(h.dic, newText);
            else
                std::filesystem::rename(next, h.dic);
        };
        size_t messagesBefore = h.ts.backend.messages.size();
        std::string text = h.look("cherry", &r);
        ASSERT_GE(reads, 1);
        h.ts.backend.beforeReadAt = nullptr;
        if (!inPlace) {
            EXPECT_EQ(text, entryLine("cherry", "OLDCHERRY") + separatorLine(1));
            EXPECT_EQ(r, 1);
            text = h.look("cherry", &r);
        }
        EXPECT_EQ(r, 0);
        EXPECT_EQ(h.s.loadOk, 0);
        EXPECT_EQ(text, "");
        EXPECT_EQ(h.ts.st->slotImage[0], nullptr);
        ASSERT_EQ(h.ts.backend.messages.size(), messagesBefore + 1);
        EXPECT_EQ(h.lastMessage().substr(0, dicFull.size() + kUpdated.size()), dicFull + kUpdated);
        // Rebuilt, the new version answers.
        ASSERT_EQ(h.build(), 1);
        EXPECT_EQ(h.look("cherry", &r), entryLine("cherry", "NEWCHERRY") + separatorLine(1));
    }
}

// Blocks kept from one look-up answer the next without a read only while
// the dictionary is the file they were read from: renamed over, rewritten
// in place (to the same length or another), cut short, touched or removed
// between two look-ups, the next one reports it and shows none of the old
// text, even though every block it needs is kept.
TEST(FaultBetweenLookUps, KeptBlocksServeOnlyTheFileTheyCameFrom)
{
    const std::string oldText = line("apple", "OLDAPPLE") + line("cherry", "OLDCHERRY");
    const std::string sameLength = line("apple", "NEWAPPLE") + line("cherry", "NEWCHERRY");
    struct Case {
        const char *name;
        std::function<void(Host &, const std::string &next)> change;
        bool gone;
        const char *bodyAfter; // cherry's body once the index is rebuilt
    } cases[] = {
        {"renamed over", [](Host &h, const std::string &next) { std::filesystem::rename(next, h.dic); }, false,
         "NEWCHERRY"},
        {"rewritten in place, same length", [&](Host &h, const std::string &) { writeFile(h.dic, sameLength); },
         false, "NEWCHERRY"},
        {"rewritten in place, longer",
         [&](Host &h, const std::string &) { writeFile(h.dic, line("aaa", "shifted") + sameLength); }, false,
         "NEWCHERRY"},
        {"cut short", [](Host &h, const std::string &) { std::filesystem::resize_file(h.dic, 10); }, false, nullptr},
        {"touched", [](Host &h, const std::string &) { setFileTime(h.dic, kT0 + 4); }, false, "OLDCHERRY"},
        {"removed", [](Host &h, const std::string &) { std::filesystem::remove(h.dic); }, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Host h(dir.file("words.dic"));
        ASSERT_EQ(h.makeIndexed(oldText, kT0), 1);
        int16_t r = 0;
        const std::string oldAnswer = entryLine("cherry", "OLDCHERRY") + separatorLine(1);
        ASSERT_EQ(h.look("cherry", &r), oldAnswer);
        h.ts.backend.blockReads.clear();
        ASSERT_EQ(h.look("cherry", &r), oldAnswer);
        ASSERT_TRUE(h.ts.backend.blockReads.empty()) << "the second look-up is answered from the kept block";
        std::string next = dir.file("words.new");
        writeFile(next, sameLength);
        c.change(h, next);
        const std::string dicFull = resolveFullPath(h.dic.c_str());
        size_t messagesBefore = h.ts.backend.messages.size();
        EXPECT_EQ(h.look("cherry", &r), "");
        EXPECT_EQ(r, 0);
        ASSERT_EQ(h.ts.backend.messages.size(), messagesBefore + 1);
        const std::string &want = c.gone ? kCannotUse : kUpdated;
        EXPECT_EQ(h.lastMessage().substr(0, dicFull.size() + want.size()), dicFull + want);
        // Sound again, the current text answers.
        if (c.bodyAfter == nullptr) writeFile(h.dic, sameLength);
        setFileTime(h.dic, kT0 + 30);
        ASSERT_EQ(h.build(), 1);
        setFileTime(h.index, kT0 + 50);
        EXPECT_EQ(h.look("cherry", &r),
                  entryLine("cherry", c.bodyAfter ? c.bodyAfter : "NEWCHERRY") + separatorLine(1));
        EXPECT_EQ(r, 1);
    }
}

TEST(FaultHostileIndex, BlocksThatLieAboutTheDictionary)
{
    ScratchDir dir;
    std::string dic = dir.file("words.dic");
    const std::string l1 = line("apple", "ringo"), l2 = line("banana", "BANANA"), l3 = line("cherry", "sakura");
    const std::string text = l1 + l2 + l3;
    const uint32_t a = 0, b = (uint32_t)l1.size(), c = (uint32_t)(l1.size() + l2.size());
    const uint16_t n = (uint16_t)text.size();
    struct Case {
        const char *name;
        std::vector<TestBlock> blocks;
        std::string word;
        std::string expected; // "?" when any well-formed answer will do
    } cases[] = {
        {"sound index", {{a, "apple", (uint16_t)l1.size()}, {b, "banana", (uint16_t)(l2.size() + l3.size())}},
         "banana", entryLine("banana", "BANANA") + separatorLine(1)},
        // A block the file does not hold whole: the index was not made for
        // this file, which the look-up says as for an updated dictionary.
        // (It once answered nothing and said nothing.)
        {"block past the end of the dictionary", {{(uint32_t)n + 100, "apple", 50}}, "apple", kNotFit},
        {"block running past the end", {{a, "apple", (uint16_t)(n + 50)}}, "apple", kNotFit},
        {"block at offset 0xFFFFFFFF", {{0xFFFFFFFFu, "apple", 20}}, "apple", kNotFit},
        {"block of length 0", {{a, "apple", 0}}, "apple", ""},
        {"block of length 16385", {{a, "apple", 16385}}, "apple", ""},
        {"block of length 65535", {{a, "apple", 65535}}, "apple", ""},
        {"overlapping blocks", {{a, "apple", (uint16_t)(b + l2.size())}, {b, "banana", (uint16_t)(n - b)}},
         "banana", entryLine("banana", "BANANA") + entryLine("banana", "BANANA") + separatorLine(1)},
        {"blocks out of key order", {{b, "banana", (uint16_t)l2.size()}, {a, "apple", (uint16_t)l1.size()},
                                     {c, "cherry", (uint16_t)l3.size()}},
         "cherry", entryLine("cherry", "sakura") + separatorLine(1)},
        {"keys of NUL bytes", {{a, std::string(6, '\0'), n}}, "apple", entryLine("apple", "ringo") + separatorLine(1)},
        {"NUL byte inside keys", {{a, BYTES("ap\0le"), (uint16_t)l1.size()}, {b, "ban\0na", (uint16_t)(n - b)}},
         "banana", "?"},
        {"block starting inside a line", {{3, "apple", (uint16_t)(n - 3)}}, "banana", "?"},
        {"every block the whole file", {{a, "apple", n}, {a, "banana", n}, {a, "cherry", n}}, "cherry", "?"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        writeFile(dic, text);
        setFileTime(dic, kT0);
        Host h(dic);
        writeFile(h.index, makeIndexBytes(dic, 'E', k.blocks));
        for (size_t capacity : {(size_t)NRDIC_RESULT_SIZE, (size_t)40, (size_t)1}) {
            SCOPED_TRACE(capacity);
            int16_t r = 0;
            std::string got = h.look(k.word, &r, capacity);
            if (k.expected == kNotFit) {
                EXPECT_EQ(r, 0);
                EXPECT_EQ(h.s.loadOk, 0);
                EXPECT_EQ(got, "");
                std::string want = resolveFullPath(dic.c_str()) + kUpdated;
                EXPECT_EQ(h.lastMessage().substr(0, want.size()), want);
                continue;
            }
            EXPECT_EQ(r, 1);
            EXPECT_EQ(h.s.loadOk, 1);
            EXPECT_TRUE(h.ts.backend.messages.empty()) << h.lastMessage();
            expectWellFormed(got, text);
            if (capacity == NRDIC_RESULT_SIZE && k.expected != "?") {
                EXPECT_EQ(got, k.expected);
            }
        }
        EXPECT_EQ(readFile(dic), text) << "the dictionary was changed";
    }
}

TEST(FaultHostileDictionary, AwkwardBytesAreBuiltAndLookedUpSafely)
{
    const std::string x4078(4086 - 8, 'x'); // "■long : " is 8 bytes: the line is 4086 bytes
    struct Case {
        const char *name;
        char type;
        std::string text;
        std::vector<std::pair<std::string, std::string>> lookups; // word, expected entries ("?": any)
    } cases[] = {
        {"line of 4086 bytes", 'E', kMark + "long : " + x4078 + "\r\n" + line("next", "n"),
         {{"long", entryLine("long", std::string(1000, 'x'))}, {"next", entryLine("next", "n")}}},
        {"line of 4087 bytes", 'E', kMark + "long : " + x4078 + "y\r\n" + line("next", "n"),
         {{"long", entryLine("long", std::string(1000, 'x'))}, {"next", entryLine("next", "n")}}},
        {"line of 20000 bytes", 'E', kMark + "long : " + std::string(20000, 'z') + "\r\n" + line("next", "n"),
         {{"long", "?"}, {"next", entryLine("next", "n")}}},
        {"type T line of 9000 bytes", 'T', "long\t" + std::string(9000, 'q') + "\nnext\tn\n",
         {{"long", "?"}, {"next", kMark + "next" + kArrow + "n\n"}}},
        {"NUL byte ends the block's text", 'E', line("apple", BYTES("a\0b")) + line("banana", "b"),
         {{"apple", entryLine("apple", "a")}, {"banana", ""}}},
        {"NUL bytes at line starts", 'E', BYTES("\0\0\r\n") + line("apple", "a"), {{"apple", "?"}}},
        {"0x1A bytes", 'E', line("apple", "a\x1a" "b") + "\x1a\r\n" + line("banana", "b") + "\x1a",
         {{"apple", entryLine("apple", "a\x1a" "b")}, {"banana", entryLine("banana", "b")}}},
        {"5000-byte headword, type E", 'E', kMark + std::string(5000, 'h') + " : body\r\n" + line("i", "2"),
         {{std::string(127, 'h'), ""}, {"i", entryLine("i", "2")}}},
        {"5000-byte headword, type T", 'T', std::string(5000, 'h') + "\tbody\ni\t2\n",
         {{std::string(127, 'h'), ""}, {"i", kMark + "i" + kArrow + "2\n"}}},
        {"type P, NUL in the headword line", 'P', BYTES("ap\0ple\r\nringo\r\nbanana\r\nb\r\n"),
         {{"banana", "?"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        Host h(dir.file("words.dic"));
        writeFile(h.dic, c.text);
        ASSERT_EQ(h.build(c.type), 1);
        ASSERT_TRUE(fileExists(h.index));
        for (const auto &[word, expected] : c.lookups) {
            SCOPED_TRACE(word.substr(0, 20));
            for (size_t capacity : {(size_t)NRDIC_RESULT_SIZE, (size_t)30}) {
                int16_t r = 0;
                std::string got = h.look(word, &r, capacity);
                EXPECT_EQ(r, 1);
                expectWellFormed(got, c.text);
                if (capacity == NRDIC_RESULT_SIZE && expected != "?") {
                    EXPECT_EQ(got, expected.empty() ? "" : expected + separatorLine(1));
                }
            }
        }
        EXPECT_EQ(readFile(h.dic), c.text);
    }
}

TEST(FaultHostileDictionary, LoneLeadByteAtEveryPosition)
{
    const std::string base = line("apple", "ringo") + line("banana", "b") + line("\x93\xfa\x96{", "nihon");
    for (size_t pos = 0; pos <= base.size(); ++pos) {
        SCOPED_TRACE(pos);
        for (char lead : {'\x81', '\x9f', '\xe0', '\xfc'}) {
            std::string text = base;
            text.insert(pos, 1, lead);
            ScratchDir dir;
            Host h(dir.file("words.dic"));
            writeFile(h.dic, text);
            ASSERT_EQ(h.build(), 1);
            for (const char *word : {"apple", "banana", "\x93\xfa\x96{\x8c\xea"}) {
                int16_t r = 0;
                std::string got = h.look(word, &r, pos % 2 ? NRDIC_RESULT_SIZE : 25);
                EXPECT_EQ(r, 1);
                expectWellFormed(got, text);
            }
        }
    }
}

} // namespace
