// The look-up driver: the slot walk, separators, failures, the out fields,
// the control-character replacement and the capacity bound, with a double
// standing in for the per-slot search.
#include "expected_texts.h"
#include "test_support.h"

#include "platform.h"
#include "driver.h"
#include "index_format.h"
#include "paths.h"
#include "result_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <map>

namespace {

// What the double appends for each slot, and the calls it saw.
struct Double {
    // Keys count slots from 1, like the separator lines. Looking up a slot that has no key makes
    // an empty vector, so that slot adds no entries.
    std::map<int, std::vector<std::string>> entries; // slot -> entries
    std::vector<std::string> calls;                  // "slot:word:following:infl:fallback"
};
// No parameter of the look-up function carries a test object, so the double finds its data here;
// SetUp points it at the running test's member.
Double *gDouble;

// Finds the slot by comparing the image pointer with those the state holds: the image in
// slotImage[1] is recorded as slot 2, and an image held by no slot as 0.
void fakeLookup(DicState *st, const DicIndexImage *img, int16_t infl, const char *word, const char *following,
                int16_t fallback)
{
    int slot = 0;
    for (int i = 0; i < NRDIC_SLOTS; ++i)
        if (st->slotImage[i] == img) slot = i + 1;
    gDouble->calls.push_back(std::to_string(slot) + ":" + word + ":" + following + ":" + std::to_string(infl) + ":" +
                             std::to_string(fallback));
    // A refused entry ends this slot's list, so no later, shorter entry can slip in behind a gap.
    for (const std::string &e : gDouble->entries[slot])
        if (!appendResult(st, e.data(), e.size())) return;
}

struct DriverTest : ::testing::Test {
    TestState ts;
    ScratchDir dir;
    Double dbl;
    // Starts zeroed, so useInflection and fallbackSearch are 0 unless a test sets them; the ":0:0"
    // expected for the long words rests on this.
    DicSettings s{};
    // Owns the strings that s.dicPath points into, so an element must not change while the
    // settings still name it.
    std::string dics[NRDIC_SLOTS];

    void SetUp() override
    {
        gDouble = &dbl;
        ts.st->lookupForms = fakeLookup;
        for (int i = 0; i < NRDIC_SLOTS; ++i) {
            dics[i] = dir.file("d" + std::to_string(i + 1) + ".txt");
            // The literal is split after \xa1 because the letter a is a hex digit and would be
            // read as part of the escape.
            writeFile(dics[i], "\x81\xa1" "a : b\r\n");
            // The 9 is the length of the one record: 2 bytes of mark, 5 of "a : b" and 2 of line
            // end.
            writeFile(dir.file("d" + std::to_string(i + 1) + ".NRI"), makeIndexBytes(dics[i], 'E', {{0, "a", 9}}));
            s.dicPath[i] = dics[i].c_str();
            s.enabled[i] = 1;
        }
    }

    int16_t run(std::string &text, const char *word = "w", int16_t popup = 0, size_t capacity = NRDIC_RESULT_SIZE)
    {
        // The 64 spare bytes hold '#', and the one ten past the capacity is checked after the
        // call. With capacity 1 the buffer has 65 bytes and byte 11 is looked at.
        std::vector<char> buf(capacity + 64, '#');
        int16_t r = dicStart(ts.st, word, "next", 10, 20, popup, 100, buf.data(), capacity, &s);
        // Reads up to the first NUL, so the driver must have ended the text; a capacity of 0
        // therefore cannot go through this helper.
        text = buf.data();
        EXPECT_EQ(buf[capacity + 10], '#') << "wrote past the capacity";
        return r;
    }
};

TEST_F(DriverTest, NoSlotToSearch)
{
    for (int i = 0; i < NRDIC_SLOTS; ++i) s.enabled[i] = 0;
    // Slot 3 is enabled but names no dictionary, while the others name one but are disabled: a
    // slot needs both to be searched.
    s.enabled[2] = 1;
    s.dicPath[2] = "";
    // Neither field may keep its 7, which shows that the call sets them even when no slot is
    // searched. Having nothing to search is no load failure, so loadOk becomes 1 although the
    // result is 0.
    s.loadOk = 7;
    s.popupShown = 7;
    std::string text;
    EXPECT_EQ(run(text, "w", 1), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(s.loadOk, 1);
    EXPECT_EQ(s.popupShown, 0);
    EXPECT_TRUE(dbl.calls.empty());
    EXPECT_TRUE(ts.backend.messages.empty());
}

TEST_F(DriverTest, SeparatorsCarrySlotNumbersWithGaps)
{
    s.enabled[0] = 0;     // disabled
    s.dicPath[2] = "";    // no dictionary
    dbl.entries[2] = {"two\n"};
    dbl.entries[5] = {"five\n", "more\n"};
    // Index 1 is slot 2, so only that call carries infl 1, whereas fallbackSearch is one setting
    // for all slots and ends every expected call with 1.
    s.useInflection[1] = 1;
    s.fallbackSearch = 1;
    std::string text;
    EXPECT_EQ(run(text), 1);
    // Slot 4 is searched but has no entries, so it leaves no separator line, and slot 5 keeps its
    // own number although it is the second block.
    EXPECT_EQ(text, "two\n" + separatorLine(2) + "five\nmore\n" + separatorLine(5));
    std::vector<std::string> calls = {"2:w:next:1:1", "4:w:next:0:1", "5:w:next:0:1"};
    EXPECT_EQ(dbl.calls, calls);
    EXPECT_EQ(s.loadOk, 1);
}

TEST_F(DriverTest, FailingSlotEndsTheWalkKeepingEarlierEntries)
{
    dbl.entries[1] = {"one\n"};
    // Slot 4 has an entry so that a walk going on past the failing slot 3 would show in the text
    // as well as in the calls.
    dbl.entries[4] = {"four\n"};
    std::remove(dir.file("d3.NRI").c_str());
    std::string text;
    EXPECT_EQ(run(text), 0);
    EXPECT_EQ(s.loadOk, 0);
    EXPECT_EQ(text, "one\n" + separatorLine(1));
    EXPECT_EQ(dbl.calls.size(), 2u); // slots 1 and 2; 4 and 5 not searched
    ASSERT_EQ(ts.backend.messages.size(), 1u);
    EXPECT_NE(ts.backend.messages[0].text.find("d3.NRI"), std::string::npos);
    EXPECT_EQ(ts.st->slotImage[2], nullptr);
}

TEST_F(DriverTest, ControlCharactersOnlyReplacedForThePopup)
{
    dbl.entries[1] = {"a\tb\rc\nd\x01\n"};
    for (int i = 1; i < NRDIC_SLOTS; ++i) s.enabled[i] = 0;
    std::string text;
    EXPECT_EQ(run(text, "w", 0), 1);
    EXPECT_EQ(text, "a\tb\rc\nd\x01\n" + separatorLine(1));
    // The same entry again: tab, carriage return and \x01 each become one space, while the
    // newlines stay because they divide the lines.
    EXPECT_EQ(run(text, "w", 1), 1);
    EXPECT_EQ(text, "a b c\nd \n" + separatorLine(1));
}

TEST_F(DriverTest, PopupBeforeInitShowsNothing)
{
    dbl.entries[1] = {"x\n"};
    std::string text;
    EXPECT_EQ(run(text, "w", 1), 1);
    EXPECT_EQ(s.popupShown, 0);
}

TEST_F(DriverTest, LongWordIsCutWithoutSplittingACharacter)
{
    for (int i = 1; i < NRDIC_SLOTS; ++i) s.enabled[i] = 0;
    // A word is cut to 127 bytes, and a pair the cut would halve goes as a whole: 126 letters and
    // a pair make 128 bytes, so 126 are seen. A word of 127 bytes is not cut, so a lead byte at
    // its end stays. Seventy pairs are 140 bytes, of which 63 pairs, 126 bytes, fit.
    struct Case {
        const char *name;
        std::string word;
        std::string seen;
    } cases[] = {
        {"127 bytes kept", std::string(127, 'a'), std::string(127, 'a')},
        {"128 bytes cut to 127", std::string(128, 'a'), std::string(127, 'a')},
        {"127 bytes ending in a lead byte kept", std::string(126, 'a') + "\x82", std::string(126, 'a') + "\x82"},
        {"128 bytes ending in a pair lose it", std::string(126, 'a') + "\x82\xa0", std::string(126, 'a')},
        {"double-byte character across byte 127 dropped whole", std::string(126, 'a') + "\x82\xa0" + "b",
         std::string(126, 'a')},
        {"double-byte characters only", [] {
             std::string w;
             for (int i = 0; i < 70; ++i) w += "\x82\xa0";
             return w;
         }(),
         [] {
             std::string w;
             for (int i = 0; i < 63; ++i) w += "\x82\xa0";
             return w;
         }()},
    };
    for (const Case &c : cases) {
        // All cases share one double, so the calls of the case before must go for calls[0] to be
        // this one's.
        dbl.calls.clear();
        std::string text;
        run(text, c.word.c_str());
        ASSERT_EQ(dbl.calls.size(), 1u) << c.name;
        EXPECT_EQ(dbl.calls[0], "1:" + c.seen + ":next:0:0") << c.name;
    }
}

TEST_F(DriverTest, CapacityIsNeverPassedAndEntriesStayWhole)
{
    for (int slot = 1; slot <= NRDIC_SLOTS; ++slot)
        for (int k = 0; k < 40; ++k) dbl.entries[slot].push_back("entry " + std::to_string(slot) + "-" + std::to_string(k) + "\n");
    // A separator line is 18 bytes, 19 with the NUL, so 18, 19 and 20 lie around the smallest text
    // that could hold one. All entries and separators together take 2240 bytes: 5000 holds
    // everything and 1000 cuts.
    for (size_t capacity : {1u, 18u, 19u, 20u, 40u, 100u, 333u, 1000u, 5000u}) {
        SCOPED_TRACE(capacity);
        std::string text;
        // The result is 1 even at capacity 1, where no entry fits: the slots did have entries, and
        // the cut does not turn that into a failure.
        EXPECT_EQ(run(text, "w", 0, capacity), 1);
        EXPECT_LT(text.size(), capacity);
        // Only whole entries, each slot's block ended by its separator.
        size_t pos = 0;
        // Stays 0 until an entry is seen, so a separator line with no entry before it is compared
        // with number 0 and does not match.
        int lastSlot = 0;
        while (pos < text.size()) {
            size_t nl = text.find('\n', pos);
            // Must stop the test here: with npos, nl + 1 would wrap to 0 and the loop would start
            // over from the first line.
            ASSERT_NE(nl, std::string::npos);
            std::string line = text.substr(pos, nl + 1 - pos);
            if (line.rfind("entry ", 0) == 0) {
                lastSlot = line[6] - '0';
            } else {
                EXPECT_EQ(line, separatorLine(lastSlot));
            }
            pos = nl + 1;
        }
        if (!text.empty()) {
            // The first 9 bytes of a separator line come before its number, so the comparison
            // holds whichever slot was the last to be written.
            EXPECT_EQ(text.substr(text.size() - separatorLine(1).size(), 9), separatorLine(1).substr(0, 9));
        }
    }
    // With room for everything, nothing is cut.
    std::string text;
    run(text);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5 * 41);
    // A capacity of 0 writes nothing at all.
    char buf[4] = {'#', '#', '#', '#'};
    // Called directly since run() reads the buffer as a string, and with no capacity there is no
    // NUL to end it.
    EXPECT_EQ(dicStart(ts.st, "w", "", 0, 0, 0, 100, buf, 0, &s), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST_F(DriverTest, SettingsAreCopiedAndCachesKeptUntilEnd)
{
    std::string text;
    run(text);
    for (int i = 0; i < NRDIC_SLOTS; ++i) ASSERT_NE(ts.st->slotImage[i], nullptr);
    EXPECT_EQ(ts.st->settings.dicPath[3], s.dicPath[3]);
    // Two slots naming one dictionary get images of their own.
    s.dicPath[1] = dics[0].c_str();
    run(text);
    EXPECT_NE(ts.st->slotImage[0], ts.st->slotImage[1]);
    EXPECT_STREQ(ts.st->slotImage[0]->indexPath, ts.st->slotImage[1]->indexPath);

    EXPECT_EQ(endDictionary(ts.st), 1);
    // A second end finds nothing left to let go of and still answers 1.
    EXPECT_EQ(endDictionary(ts.st), 1);
    for (int i = 0; i < NRDIC_SLOTS; ++i) EXPECT_EQ(ts.st->slotImage[i], nullptr);
    int reads = ts.backend.fileReads;
    run(text);
    EXPECT_GT(ts.backend.fileReads, reads);
}

// Only the last extension of the last path part is replaced. A dot in a directory name does not
// count, nor does one that begins the file name, so "/x/.hidden" gets .NRI added at its end.
TEST(IndexPath, ExtensionBecomesNri)
{
    struct Case {
        const char *dic, *index;
    } cases[] = {
        {"/d/dic/WORDS.TXT", "/d/dic/WORDS.NRI"},
        {"words", "words.NRI"},
        {"/a.b/words", "/a.b/words.NRI"},
        {"/x/words.tar.gz", "/x/words.tar.NRI"},
        {"/x/.hidden", "/x/.hidden.NRI"},
        {"rel/dir/eiwa.dic", "rel/dir/eiwa.NRI"},
    };
    for (const Case &c : cases) EXPECT_EQ(deriveIndexPath(c.dic), c.index) << c.dic;
}

TEST(Exports, VersionText)
{
    char buf[NRDIC_VERSION_SIZE];
    // Filled with 'x' so that a text written without its NUL would not compare equal.
    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(DICVERSION(buf), 100);
    EXPECT_STREQ(buf, "Dic Version 1.0");
    EXPECT_EQ(DICVERSION(nullptr), 100);
}

TEST(DosTime, UtcWordsAndClamping)
{
    struct Case {
        const char *name;
        time_t t;
        // time holds hours from bit 11, minutes from bit 5 and seconds halved, so :06 and :07 both
        // give 3. date holds years since 1980 from bit 9, the month from bit 5 and the day; seven
        // year bits end at 127, which is 2107.
        uint16_t time, date;
    } cases[] = {
        {"2000-01-02 03:04:06", 946782246, (3 << 11) | (4 << 5) | 3, (20 << 9) | (1 << 5) | 2},
        {"odd second rounds down", 946782247, (3 << 11) | (4 << 5) | 3, (20 << 9) | (1 << 5) | 2},
        {"before 1980 clamps", 0, 0, (0 << 9) | (1 << 5) | 1},
        {"first DOS day", 315532800, 0, (0 << 9) | (1 << 5) | 1},
        {"after 2107 clamps", (time_t)4354819200LL, (23 << 11) | (59 << 5) | 29, (127 << 9) | (12 << 5) | 31},
    };
    for (const Case &c : cases) {
        uint16_t t, d;
        dosTimeFromUnix(c.t, &t, &d);
        EXPECT_EQ(t, c.time) << c.name;
        EXPECT_EQ(d, c.date) << c.name;
    }
}

// The words are worked out without gmtime_r (which reads the time zone
// file): they must be the ones gmtime_r gives, clamped as before, over
// leap days, century years, negative times and times no struct tm holds.
TEST(DosTime, SameWordsAsTheCLibrarysUtcCalendar)
{
    // A null from gmtime_r leaves tm without a usable date, so it is tested first. Such a time
    // gets the 1980 words even when it lies far in the future.
    auto viaGmtime = [](time_t t, uint16_t *time, uint16_t *date) {
        struct tm tm;
        if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 1980) {
            *time = 0;
            *date = (0 << 9) | (1 << 5) | 1;
        } else if (tm.tm_year + 1900 > 2107) {
            *time = (23 << 11) | (59 << 5) | 29;
            *date = (127 << 9) | (12 << 5) | 31;
        } else {
            *time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
            *date = (uint16_t)(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
        }
    };
    // Pairs around the edges: the second before 1980 and its first, the start of 29 February 2000
    // and the second before, the last second of 2107 and the one after.
    std::vector<time_t> times = {0, -1, 1, 315532799, 315532800, 951782399, 951782400, 951868800, 4102444800LL,
                                 4354819199LL, 4354819200LL, INT64_MAX, INT64_MIN, INT64_MAX / 86400 * 86400,
                                 (time_t)67767976233532799LL, (time_t)67767976233532800LL, (time_t)-67768040609740800LL,
                                 (time_t)-67768040609740801LL};
    // Every 13 hours and 7 seconds from 1969 to 2110, and random times.
    for (int64_t t = -86400LL * 400; t < 4420000000LL; t += 13 * 3600 + 7) times.push_back((time_t)t);
    // A fixed seed gives the same times in every run; it must not be 0, since the shifts and xors
    // below would then yield 0 for ever.
    uint64_t x = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Odd rounds take all 64 bits, mostly years far outside the DOS range; even rounds fall
        // between about 1938 and 2191, across both clamps.
        times.push_back((time_t)(i % 2 ? (int64_t)x : (int64_t)(x % 8000000000ull) - 1000000000));
    }
    for (time_t t : times) {
        uint16_t gotTime, gotDate, wantTime, wantDate;
        dosTimeFromUnix(t, &gotTime, &gotDate);
        viaGmtime(t, &wantTime, &wantDate);
        ASSERT_EQ(gotTime, wantTime) << (int64_t)t;
        ASSERT_EQ(gotDate, wantDate) << (int64_t)t;
    }
}

TEST(HeadlessBackend, MessageIsOneLineOnStderr)
{
    const NrdicPlatform *h = headlessPlatform();
    setenv("LC_ALL", "C.UTF-8", 1);
    ::testing::internal::CaptureStderr();
    // The newline inside the message becomes a space and the one at its end is not doubled. The
    // last pair has the letter C as its trail byte, written apart so that it does not join the hex
    // escape.
    h->messageBox(h->user, 0, "/x/a.txt \x82\xaa\x8dX\x90V\n\x83" "C\n", "zeredud");
    std::string out = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "zeredud: /x/a.txt \xe3\x81\x8c\xe6\x9b\xb4\xe6\x96\xb0 \xe3\x82\xa4\n");
    // With no UTF-8 locale the message bytes go out as they came.
    setenv("LC_ALL", "C", 1);
    ::testing::internal::CaptureStderr();
    h->messageBox(h->user, 0, "a\x82\xaa", "zeredud");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zeredud: a\x82\xaa\n");
    unsetenv("LC_ALL");
}

TEST(HeadlessBackend, DirectoriesAreNotFiles)
{
    ScratchDir dir;
    const NrdicPlatform *h = headlessPlatform();
    // On Linux a plain open for reading succeeds on a directory, so the backend itself has to
    // refuse it.
    EXPECT_EQ(h->fileOpen(h->user, dir.path.c_str(), NRDIC_FILE_READ), nullptr);
    std::string f = dir.file("x");
    void *w = h->fileOpen(h->user, f.c_str(), NRDIC_FILE_CREATE);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(h->fileClose(h->user, w), 1);
    EXPECT_EQ(h->fileOpen(h->user, f.c_str(), NRDIC_FILE_CREATE), nullptr); // must not exist yet
}

TEST(Platform, MergeKeepsHeadlessForNullFields)
{
    NrdicPlatform mine{};
    mine.size = offsetof(NrdicPlatform, fileOpen); // knows only the first fields
    mine.messageBox = [](void *, NrHandle, const char *, const char *) {};
    mine.fileOpen = [](void *, const char *, int) -> void * { return nullptr; }; // beyond size: ignored
    NrdicPlatform out;
    ASSERT_EQ(mergePlatform(&out, &mine), 1);
    EXPECT_EQ(out.messageBox, mine.messageBox);
    EXPECT_EQ(out.fileOpen, headlessPlatform()->fileOpen);
    EXPECT_EQ(out.lastActivePopup, headlessPlatform()->lastActivePopup);
    // A size this small is refused with 0 instead of being merged as a table with no fields.
    mine.size = 4;
    EXPECT_EQ(mergePlatform(&out, &mine), 0);
}

// A host learns from DICSTARTEX that the capacity cut its text: the result
// is NRDIC_START_CUT, the text ends with whole entries and the separator
// line of the slot that reached the capacity, for which room was kept.
TEST(Exports, DicStartExTellsACutText)
{
    ScratchDir dir;
    std::string dic = dir.file("words.dic");
    std::string text;
    for (int i = 0; i < 4; ++i) text += efLine("apple", "body" + std::to_string(i)) + "\r\n";
    writeFile(dic, text);
    setFileTime(dic, 1700000000);
    // One block spans all four records; its length is a 16-bit field, so the text must stay under
    // 65536 bytes.
    writeFile(deriveIndexPath(dic.c_str()), makeIndexBytes(dic, 'E', {{0, "apple", (uint16_t)text.size()}}));
    DicSettings s{};
    s.dicPath[0] = dic.c_str();
    for (int i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = "";
    s.enabled[0] = 1;
    // The bodies differ in one digit only, so all four lines are equally long and 3 * one.size()
    // is exactly three whole entries.
    std::string one = entryLine("apple", "body0");
    std::string whole;
    for (int i = 0; i < 4; ++i) whole += entryLine("apple", "body" + std::to_string(i));
    // Entries may use the capacity less NRDIC_SEPARATOR_ROOM. The exact fit is not a cut; one byte
    // less drops the whole fourth entry. When not even the first fits, the text is empty, without
    // a separator line, and the result still tells of the cut.
    struct Case {
        size_t capacity;
        int16_t result;
        std::string text;
    } cases[] = {
        {NRDIC_RESULT_SIZE, 1, whole + separatorLine(1)},
        {whole.size() + NRDIC_SEPARATOR_ROOM, 1, whole + separatorLine(1)},
        {whole.size() + NRDIC_SEPARATOR_ROOM - 1, NRDIC_START_CUT, whole.substr(0, 3 * one.size()) + separatorLine(1)},
        {one.size() + NRDIC_SEPARATOR_ROOM, NRDIC_START_CUT, one + separatorLine(1)},
        {one.size() + NRDIC_SEPARATOR_ROOM - 1, NRDIC_START_CUT, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.capacity);
        std::vector<char> buf(c.capacity, 'x');
        EXPECT_EQ(DICSTARTEX("apple", "", 0, 0, 0, 100, buf.data(), buf.size(), &s), c.result);
        EXPECT_EQ(std::string(buf.data()), c.text);
        EXPECT_EQ(s.loadOk, 1);
    }
    std::vector<char> big(NRDIC_RESULT_SIZE);
    // DICSTART is given no capacity, so its buffer must have the full NRDIC_RESULT_SIZE.
    EXPECT_EQ(DICSTART("apple", "", 0, 0, 0, 100, big.data(), &s), 1);
    // The exports take no state argument, so what they loaded would outlast this test without this
    // call.
    ENDDICTIONARY();
}

} // namespace
