// Whole look-ups through DICSTART over small dictionaries: the worked
// examples of the look-up path, the case rules of each type, Japanese words,
// phrases, limits, the text cap and failing blocks.
#include "dic_fixture.h"
#include "expected_texts.h"
#include "driver.h"
#include "build_dialog.h"
#include "index_format.h"
#include "platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// Expected texts and dictionary lines are compared as Shift-JIS bytes, while the literals in this
// file are UTF-8, so every Japanese literal in the tables goes through here.
std::string J(const char *utf8) { return sjis(utf8); }

// One row of the table that WorkedExamples runs. Each inner vector of blocks holds the lines of
// one block, in file order, so a row decides exactly where the block boundaries fall. An empty
// expected text means that the whole answer is empty, without even the separator line.
struct E2eCase {
    const char *name;
    char type;
    std::vector<std::vector<std::string>> blocks;
    std::string word;
    std::string following;
    int16_t phrase;
    int16_t fallback;
    std::string expected; // the slot's entries, before its separator line
};

// A type E dictionary of several blocks used by many cases.
std::vector<std::vector<std::string>> englishE()
{
    // The boundaries matter: "comput" ends the first block and "compute" begins the second, so the
    // look-up of "comp" has to carry on from one block into the next. The inflected cases are
    // spread the same way, with "add" and "carry" in the first block, "die" in the second and
    // "play" in the third.
    return {
        {"*sample", efLine("add", "A"), efLine("carry", "C"), efLine("close", "CL"), efLine("comput", "X")},
        {efLine("compute", "1"), efLine("computer", "2"), efLine("computer science", "3"), efLine("computing", "4"),
         efLine("con", "5"), efLine("die", "D"), efLine("don", "DN"), efLine("etc", "E")},
        {efLine("knife", "K"), efLine("play", "P"), efLine("stop", "S")},
        {efLine("take", J("取る")), efLine("take {" + J("動") + "}", J("取る")), efLine("take (a bus)", J("乗る")),
         efLine("take off", J("離陸する")), efLine("take; took", J("取った")), efLine("taken", J("取られた"))},
        {efLine("taxi", "T"), efLine("zoo", "Z")},
    };
}

std::vector<E2eCase> e2eCases()
{
    std::string take = J("取る");
    // What "take" gives with phrase matching off: the entries whose headword is the bare word, or
    // the word followed by a brace or semicolon part. "take (a bus)", "take off" and "taken" stand
    // in the same block and must stay out. With phrase matching on, "take (a bus)" comes in and
    // "take; took" drops out.
    std::string takeBlock = entryLine("take", take) + entryLine("take {" + J("動") + "}", take) +
                            entryLine("take; took", J("取った"));
    // Sorted by byte, so the capital of "Mr" puts it before "go", and "mr." comes later, in the
    // second block. The expected text for "Mr." still lists "mr." first, which shows that the
    // order of the answer follows the order in which the forms are tried, not the order of the
    // file. "went" carries the past marker that leads on to "go" in the other block.
    std::vector<std::vector<std::string>> wentF = {
        {efLine("Mr", "M2"), efLine("go", J("行く"))}, {efLine("mr.", "M1"), efLine("went", "go" + kPast)}};
    return {
        {"take, phrase off", 'E', englishE(), "take", "", 0, 0, takeBlock},
        {"Take at a sentence start, type E", 'E', englishE(), "Take", "", 0, 0, takeBlock},
        {"take off, phrase on", 'E', englishE(), "take", "off", 1, 0,
         entryLine("take", take) + entryLine("take {" + J("動") + "}", take) +
             entryLine("take (a bus)", J("乗る")) + entryLine("take off", J("離陸する"))},
        {"take up, phrase on", 'E', englishE(), "take", "up", 1, 0,
         entryLine("take", take) + entryLine("take {" + J("動") + "}", take) +
             entryLine("take (a bus)", J("乗る"))},
        {"comput exact", 'E', englishE(), "comput", "", 0, 1, entryLine("comput", "X")},
        {"comp non-exact", 'E', englishE(), "comp", "", 0, 1,
         nearbyLine("comput", "X") + nearbyLine("compute", "1") + nearbyLine("computer", "2") +
             nearbyLine("computing", "4")},
        {"etc.", 'E', englishE(), "etc.", "", 0, 0, entryLine("etc", "E")},
        {"don't", 'E', englishE(), "don't", "", 0, 0, entryLine("don", "DN")},
        {"knives", 'E', englishE(), "knives", "", 0, 0, entryLine("knife", "K")},
        {"added", 'E', englishE(), "added", "", 0, 0, entryLine("add", "A")},
        {"playing", 'E', englishE(), "playing", "", 0, 0, entryLine("play", "P")},
        {"CLOSED", 'E', englishE(), "CLOSED", "", 0, 0, entryLine("close", "CL")},
        {"dying", 'E', englishE(), "dying", "", 0, 0, entryLine("die", "D")},
        {"carried", 'E', englishE(), "carried", "", 0, 0, entryLine("carry", "C")},
        {"stopped", 'E', englishE(), "stopped", "", 0, 0, entryLine("stop", "S")},
        {"Went in type F", 'F', wentF, "Went", "", 0, 0,
         entryLine("went", "go" + kPast) + entryLine("go", J("行く"))},
        {"Mr. in type F", 'F', wentF, "Mr.", "", 0, 0, entryLine("mr.", "M1") + entryLine("Mr", "M2")},
        {"E folds case", 'E', {{efLine("apple", "a")}}, "APPLE", "", 0, 0, entryLine("apple", "a")},
        {"F by byte finds the lower form of a capital word", 'F', {{efLine("apple", "a")}}, "APPLE", "", 0, 0,
         entryLine("apple", "a")},
        {"F: a lower-case word not found tries its capitalised form", 'F', {{efLine("Apple", "a")}}, "apple", "", 0,
         0, entryLine("Apple", "a")},
        {"F: the capitalised form of a lower-case word is not inflected", 'F', {{efLine("Apple", "a")}}, "apples", "",
         0, 0, ""},
        {"P by byte", 'P', {{"apple", "a"}}, "Apple", "", 0, 0, entryLine("apple", "a")},
        {"S folds case", 'S', {{"apple a"}}, "APPLE", "", 0, 0, entryLine("apple", "a")},
        {"T folds case", 'T', {{"apple\ta", "New York\t" + J("ニューヨーク")}}, "APPLE", "", 0, 0,
         entryLine("apple", "a")},
        {"T multi-word headword, phrase on", 'T', {{"apple\ta", "New York\t" + J("ニューヨーク")}}, "New", "York", 1, 0,
         entryLine("New York", J("ニューヨーク"))},
        {"Japanese word finds its shorter headwords", 'E',
         {{efLine(J("電話"), "1"), efLine(J("電話番号"), "2")}, {efLine(J("電車"), "3")}}, J("電話番号"), "", 0, 0,
         entryLine(J("電話"), "1") + entryLine(J("電話番号"), "2")},
        {"Japanese word stops at 日本 (にほん) in type E", 'E',
         {{efLine(J("日"), "0"), efLine(J("日本"), "1"), efLine(J("日本 (にほん)"), "2"), efLine(J("日本語"), "3")}},
         J("日本語"), "", 0, 0, entryLine(J("日"), "0") + entryLine(J("日本"), "1")},
        {"Japanese word in type T passes over 日本 (にほん)", 'T',
         {{J("日\t0"), J("日本\t1"), J("日本 (にほん)\t2"), J("日本語\t3"), J("日本人\t4")}}, J("日本語"), "", 0, 0,
         entryLine(J("日"), "0") + entryLine(J("日本"), "1") + entryLine(J("日本語"), "3")},
        {"headwords sharing six bytes at the end of the block before", 'E',
         {{efLine("abcdef", "1"), efLine("abcdefgh", "2")}, {efLine("abcdefgh", "3"), efLine("abcdefz", "4")}},
         "abcdefgh", "", 0, 0, entryLine("abcdefgh", "2") + entryLine("abcdefgh", "3")},
        {"T sorted folded: both cases found", 'T', {{"apple\t3", "Apple\t1", "Banana\t2"}}, "apple", "", 0, 0,
         entryLine("apple", "3") + entryLine("Apple", "1")},
        {"T sorted by byte: look-ups still compare folded", 'T', {{"Apple\t1", "Banana\t2", "apple\t3"}}, "apple",
         "", 0, 0, entryLine("Apple", "1")},
        {"nothing found: no separator", 'E', englishE(), "xylophone", "", 0, 0, ""},
    };
}

TEST(LookupE2e, WorkedExamples)
{
    // Each row gets its own fixture, so no index or cached state from one row can help or disturb
    // the next.
    for (const E2eCase &c : e2eCases()) {
        SCOPED_TRACE(c.name);
        DicFixture f;
        f.make(c.type, c.blocks);
        f.settings.phraseMatch = c.phrase;
        f.settings.fallbackSearch = c.fallback;
        // Starts at 0 so that the check for 1 proves the call reported success, which it must do
        // even in the row that finds nothing.
        int16_t r = 0;
        std::string text = lookUp(f.st(), f.settings, c.word, c.following, 100, &r);
        // The separator is expected only behind at least one entry; a slot that finds nothing adds
        // no text at all.
        EXPECT_EQ(text, c.expected.empty() ? "" : c.expected + separatorLine(1));
        EXPECT_EQ(r, 1);
        EXPECT_EQ(f.settings.loadOk, 1);
    }
}

TEST(LookupE2e, FallbackLimitHoldsForLaterDictionaries)
{
    // "gamma" is missing from this first dictionary, so with the fallback on, slot 1 goes through
    // its fallback search and finds nothing, yet the lower limit it brings must still hold in slot
    // 2.
    DicFixture f;
    f.make('T', {{"alpha\t1", "beta\t2"}}, "one.txt");
    std::string one = f.dicPath;
    std::vector<std::string> lines;
    // 60 entries lie between the fallback limit of 50 and the requested 100, so the number of
    // lines tells which limit was in force.
    for (int i = 0; i < 60; ++i) lines.push_back("gamma\t" + std::to_string(i));
    DicFixture g; // writes its own files; slot 2 of f's settings uses them
    g.make('T', {lines}, "two.txt");
    // The settings keep only a pointer into g's string, so g must live, with its path unchanged,
    // until the last look-up through f.
    f.settings.dicPath[1] = g.dicPath.c_str();
    f.settings.enabled[1] = 1;
    f.settings.fallbackSearch = 1;
    std::string text = f.lookUpWord("gamma", "", 100);
    // 50 entries and one separator line, 51 line ends in all; the second look-up gives 60 and one.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 50 + 1);
    EXPECT_EQ(text.substr(0, entryLine("gamma", "0").size()), entryLine("gamma", "0"));
    // Without the fallback in slot 1 the limit stays 100.
    f.settings.fallbackSearch = 0;
    text = f.lookUpWord("gamma", "", 100);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 60 + 1);
}

TEST(LookupE2e, EveryEnabledDictionaryWithItsSeparator)
{
    // The three dictionaries sit in slots 1, 3 and 5 with gaps between them. The separator carries
    // the slot's number, that is the array index plus one, and not a running count of the
    // dictionaries that answered.
    DicFixture f;
    f.make('E', {{efLine("stop", "E")}}, "e.txt");
    DicFixture g;
    g.make('F', {{efLine("Stop", "F1"), efLine("stop", "F2")}}, "f.txt");
    DicFixture h;
    h.make('T', {{"stop\tT"}}, "t.txt");
    f.settings.dicPath[2] = g.dicPath.c_str();
    f.settings.enabled[2] = 1;
    f.settings.dicPath[4] = h.dicPath.c_str();
    // The path is set but the slot is off, so the first answer must hold nothing from this
    // dictionary although it has a "stop".
    f.settings.enabled[4] = 0;
    // Without inflection "stops" matches nothing in slot 1, so that slot leaves neither an entry
    // nor a separator in the first answer.
    f.settings.useInflection[0] = 0;
    f.settings.useInflection[2] = 1;
    f.settings.useInflection[4] = 1;
    std::string text = f.lookUpWord("stops");
    // Type F: the inflection finds "stop", so the capitalised form is not tried.
    EXPECT_EQ(text, entryLine("stop", "F2") + separatorLine(3));
    f.settings.useInflection[0] = 1;
    f.settings.enabled[4] = 1;
    text = f.lookUpWord("stops");
    EXPECT_EQ(text, entryLine("stop", "E") + separatorLine(1) + entryLine("stop", "F2") + separatorLine(3) +
                        entryLine("stop", "T") + separatorLine(5));
}

TEST(LookupE2e, ResultLimitInTheMiddleOfABlock)
{
    // The first block gives two entries and the second has three more, so a limit of 3 is reached
    // after the first entry of the second block. The separator is still written and does not count
    // towards the limit.
    DicFixture f;
    f.make('E', {{efLine("a", "1"), efLine("a", "2")}, {efLine("a", "3"), efLine("a", "4"), efLine("a", "5")}});
    std::string text = f.lookUpWord("a", "", 3);
    EXPECT_EQ(text, entryLine("a", "1") + entryLine("a", "2") + entryLine("a", "3") + separatorLine(1));
}

TEST(LookupE2e, TextCapAt20480Bytes)
{
    // Entries of 1000 bytes in blocks of ten: the walk ends after the entry
    // that takes the text past 20480 bytes.
    std::string body(1000 - entryLine("a", "").size(), 'b');
    // The sum at the end rests on entries of exactly 1000 bytes, so the size is checked before the
    // dictionary is built.
    ASSERT_EQ(entryLine("a", body).size(), 1000u);
    std::vector<std::vector<std::string>> blocks(4);
    for (auto &b : blocks)
        for (int i = 0; i < 10; ++i) b.push_back(efLine("a", body));
    DicFixture f;
    f.make('E', blocks);
    std::string text = f.lookUpWord("a", "", 1000);
    // After 20 entries the text has 20000 bytes, still under 20480, so a 21st is added and makes
    // 21000. The file holds 40 entries and the limit is 1000, so only the cap can end the walk
    // here. The separator comes on top of the capped text.
    EXPECT_EQ(text.size(), 21 * 1000 + separatorLine(1).size());
}

TEST(LookupE2e, BlockBufferBoundsThroughTheWalk)
{
    // 16384 bytes is the longest block that is still read; one byte more and the block gives
    // nothing.
    for (size_t length : {16384u, 16385u}) {
        SCOPED_TRACE(length);
        std::string line = efLine("a", "x") + "\r\n";
        // A comment line fills the block up to the chosen length: the star and CR LF are the 3
        // bytes taken off, and the entry's own line ends the block. The entry is therefore found
        // only if the block is read to its last byte.
        std::string text = "*" + std::string(length - line.size() - 3, 'f') + "\r\n" + line;
        ASSERT_EQ(text.size(), length);
        DicFixture f;
        f.makeRaw('E', text, {{0, "*fffff", (uint16_t)length}});
        std::string got = f.lookUpWord("a");
        EXPECT_EQ(got, length == 16384 ? entryLine("a", "x") + separatorLine(1) : "");
    }
}

TEST(LookupE2e, ZeroByteInsideABlock)
{
    // The NUL is added as a counted string, because a literal would end at it and add nothing. It
    // stands directly before the second entry.
    std::string text = efLine("a", "1") + "\r\n" + std::string(1, '\0') + efLine("a", "2") + "\r\n";
    std::string second = efLine("a", "3") + "\r\n";
    DicFixture f;
    // The length of the first block counts the NUL and the entry behind it, so the second block
    // starts at its true offset. The NUL ends the search in its own block only: entry 2 is lost,
    // but the walk goes on and finds entry 3.
    f.makeRaw('E', text + second,
              {{0, "a", (uint16_t)text.size()}, {(uint32_t)text.size(), "a", (uint16_t)second.size()}});
    EXPECT_EQ(f.lookUpWord("a"), entryLine("a", "1") + entryLine("a", "3") + separatorLine(1));
}

TEST(LookupE2e, DictionaryOpenedOnceWithItsIndex)
{
    // The dictionary is opened when its index is loaded and kept open while
    // it stays the same file, so later opens that would fail are never made
    // and the look-up answers.  (It was once opened again for every block:
    // a failing open then gave an empty answer.)
    DicFixture f;
    f.make('E', {{efLine("a", "1")}, {efLine("b", "2")}});
    int opens = 0;
    std::string path = f.img()->dicPath;
    // Counts and refuses opens of the dictionary alone; the increment is always above 0, so it
    // only does the counting within the condition. Opens of other files, such as the index, go
    // through.
    f.ts.backend.failOpen = [&](const std::string &p, int) { return p == path && ++opens > 0; };
    int16_t r = 0;
    std::string text = lookUp(f.st(), f.settings, "a", "", 100, &r);
    EXPECT_EQ(text, entryLine("a", "1") + separatorLine(1));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(f.settings.loadOk, 1);
    EXPECT_TRUE(f.ts.backend.messages.empty());
    EXPECT_EQ(opens, 0);
}

// The headless backend's own state (its own fullPath and file checks):
// the dictionary a slot names is the one its spelling names at each
// look-up.  An absolute spelling's full paths are worked out once, a
// relative one follows the current directory, and a host's fullPath is
// asked at every look-up.
TEST(LookupE2e, SlotPathsFollowTheSpellingTheDirectoryAndTheHost)
{
    ScratchDir dir;
    std::string a = dir.file("a"), b = dir.file("b");
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    // The state is set up by initDicState and must be given back with freeDicState at the end; the
    // unique_ptr releases only the memory of the struct itself.
    std::unique_ptr<DicState> st(new DicState);
    initDicState(st.get());
    for (const std::string &d : {a, b}) {
        std::string dic = d + "/words.dic";
        writeFile(dic, efLine("apple", d == a ? "from-a" : "from-b") + "\r\n");
        // Both files get the same time, and their texts have the same length, so neither date nor
        // size can tell them apart. Only a correctly resolved path gives the right answer.
        setFileTime(dic, 1700000000);
        ASSERT_EQ(dicMakeIndex(st.get(), 0, dic.c_str(), deriveIndexPath(dic.c_str()).c_str(), 'E'), 1);
    }
    DicSettings s{};
    s.enabled[0] = 1;
    std::string spelled;
    auto answer = [&](const std::string &path) {
        // The string is stored outside the lambda because the settings keep a bare pointer to it.
        // The pointer is taken again after each assignment, since the assignment may move the
        // text.
        spelled = path;
        s.dicPath[0] = spelled.c_str();
        std::string text = lookUp(st.get(), s, "apple");
        return text.find("from-a") != std::string::npos   ? 'a'
               : text.find("from-b") != std::string::npos ? 'b'
                                                          : '-';
    };
    EXPECT_EQ(answer(a + "/words.dic"), 'a');
    EXPECT_EQ(answer(b + "/words.dic"), 'b');
    // Going back to the first path catches an answer kept from the look-up just before.
    EXPECT_EQ(answer(a + "/words.dic"), 'a');
    EXPECT_EQ(answer(a + "//./words.dic"), 'a');

    // The same relative spelling is looked up from two directories, so the current directory is
    // all that changes between the two answers. The old directory is restored before the results
    // are checked.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(a.c_str()), 0);
    char inA = answer("words.dic");
    ASSERT_EQ(chdir(b.c_str()), 0);
    char inB = answer("words.dic");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(inA, 'a');
    EXPECT_EQ(inB, 'b');

    // A host whose full path of one spelling changes between look-ups.
    static std::string target;
    // The callback is a plain function pointer, so its lambda cannot capture anything; that is why
    // target is static.
    NrdicPlatform host{};
    host.size = sizeof host;
    host.fullPath = [](void *, const char *path, char *out, size_t capacity) -> int16_t {
        std::string p = path;
        // Dropping 8 characters removes "/virtual" but keeps the slash after it: with target at
        // folder a, "/virtual/words.dic" becomes a's path plus "/words.dic". Other paths pass
        // through unchanged.
        std::string full = p.rfind("/virtual/", 0) == 0 ? target + p.substr(8) : p;
        // The extra byte is for the closing NUL; a path that does not fit is reported as a failure
        // and never cut short.
        if (full.size() + 1 > capacity) return 0;
        std::memcpy(out, full.c_str(), full.size() + 1);
        return 1;
    };
    ASSERT_EQ(mergePlatform(&st->platform, &host), 1);
    target = a;
    EXPECT_EQ(answer("/virtual/words.dic"), 'a');
    target = b;
    EXPECT_EQ(answer("/virtual/words.dic"), 'b');
    freeDicState(st.get());
}

TEST(LookupE2e, CapacityHoldsOnEveryPath)
{
    // A small host buffer: every form and the fallback stop at a whole entry
    // and the text never passes the capacity.
    DicFixture f;
    std::vector<std::string> lines;
    // 40 entries with bodies of 50 bytes come to more than 2000 bytes, so even the largest
    // capacity below runs out before the entries do.
    for (int i = 0; i < 40; ++i) lines.push_back(efLine("stop", std::string(50, (char)('a' + i % 26))));
    f.make('F', {lines});
    f.settings.fallbackSearch = 1;
    for (size_t capacity : {1u, 20u, 100u, 500u, 1000u}) {
        SCOPED_TRACE(capacity);
        // The 16 bytes past the stated capacity are a guard: dicStart is told only of capacity, so
        // the first of them must still be '#' afterwards.
        std::vector<char> buf(capacity + 16, '#');
        dicStart(f.st(), "Stopped", "", 0, 0, 0, 100, buf.data(), capacity, &f.settings);
        std::string text(buf.data());
        // Strictly less, because the closing NUL needs a byte of the capacity as well. With a
        // capacity of 1 only the empty text can pass.
        EXPECT_LT(text.size(), capacity);
        EXPECT_EQ(buf[capacity], '#');
        // A text that is not empty must end with a line end, which shows that no entry was cut in
        // the middle.
        if (!text.empty()) {
            EXPECT_EQ(text.back(), '\n');
        }
    }
}

} // namespace

namespace {

// The lead word of a headword and the next word after it, as the matcher
// takes them.
bool isWordByte(unsigned char c)
{
    // The test for c < 0x80 keeps isalnum to ASCII, so the locale has no say over the upper bytes.
    // 0xA1 to 0xDF are the single-byte katakana of Shift-JIS; the double-byte characters are
    // handled by the caller, which has to step over two bytes at once.
    return (c < 0x80 && std::isalnum(c)) || std::strchr(".-@'_:/~", c) != nullptr || (c >= 0xA1 && c <= 0xDF);
}

TEST(SampleDictionary, EveryHeadwordIsFound)
{
    // Every entry of the bundled sample is found by its lead word, with the
    // word after it as the following text: the file's order and its blocks
    // hide nothing.
    DicFixture f;
    std::string dic = f.dir.file("sample-e.dic");
    std::string text = readFile(std::string(NRDIC_DATA_DIR) + "/sample-e.dic");
    ASSERT_GT(text.size(), 1000u);
    // The bundled file is copied into the scratch folder, so the index is built beside the copy
    // and the data folder stays as it was.
    writeFile(dic, text);
    std::string index = f.dir.file("sample-e.NRI");
    ASSERT_EQ(buildAndTell(f.st(), dic.c_str(), index.c_str(), 'E'), 1);
    f.settings = DicSettings{};
    f.settings.dicPath[0] = dic.c_str();
    f.settings.enabled[0] = 1;
    f.settings.useInflection[0] = 1;
    f.settings.phraseMatch = 1;
    int entries = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF";
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        // Comment lines have no headword to look up.
        if (line[0] == '*') continue;
        ASSERT_EQ(line.compare(0, 2, "\x81\xa1"), 0) << line;
        size_t colon = line.find(" : ");
        ASSERT_NE(colon, std::string::npos) << line;
        // An entry line is a two-byte mark, the headword, " : " and the body, so the headword
        // starts at 2 and the body 3 bytes after the position found.
        std::string head = line.substr(2, colon - 2), body = line.substr(colon + 3);
        size_t lead = 0;
        while (lead < head.size()) {
            unsigned char c = (unsigned char)head[lead];
            // A double-byte character is taken whole, because its second byte may have the value
            // of an ASCII character and would be misjudged on its own.
            if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && lead + 1 < head.size())
                lead += 2;
            else if (isWordByte(c))
                ++lead;
            else
                break;
        }
        // Steps over the byte that ended the lead word, then over further spaces. "take off" gives
        // lead 4, rest 5 and next 8, so "off" follows. In "take (a bus)" rest stops at the
        // bracket, which is no word byte, and the following text stays empty.
        size_t rest = lead + 1;
        while (rest < head.size() && head[rest] == ' ') ++rest;
        size_t next = rest;
        while (next < head.size() && isWordByte((unsigned char)head[next])) ++next;
        std::string word = head.substr(0, lead);
        // When the lead word is the whole headword, rest is one past the end and substr would
        // throw, hence the test.
        std::string following = rest < head.size() ? head.substr(rest, next - rest) : "";
        SCOPED_TRACE(word + " / " + following);
        std::string found = f.lookUpWord(word, following);
        // The answer may hold other entries too, so the entry is searched for within it. Including
        // the mark in front and the line end behind makes sure that a longer headword or body does
        // not count as a match.
        EXPECT_NE(found.find("\x81\xa1" + head + " \x81\xa8 " + body + "\n"), std::string::npos) << found;
        ++entries;
    }
    // Guards against a pass that checked little or nothing, for instance if most lines were
    // skipped as comments.
    EXPECT_GE(entries, 300);
}

} // namespace
