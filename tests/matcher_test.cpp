// The record matcher: cutting records by type, lead words, the rest rule
// with and without phraseMatch, the order test, nearby entries, the entry
// formats and cuts, the result limit, the 20480-byte cap and the block
// buffer's bounds.
#include "dic_fixture.h"
#include "index_format.h"
#include "matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace {

// One row of the table below. Rows fill the fields by position, so a change in the order or number
// of fields here changes the meaning of each row.
struct MatchCase {
    const char *name;
    // The type decides both how a record is cut and whether case counts: in the rows below E and T
    // find apple for APPLE, while F and P compare bytes, so lower-case apple sorts after APPLE and
    // ends the walk.
    char type;
    // An element may hold line ends of its own, as in the row with mixed LF and CR, where one
    // element makes three records.
    std::vector<std::string> lines; // one block
    std::string word;
    // The text after the word, used in the rows with phrase on. The entry's next word must begin
    // with it, case aside: for "take off", both "of" and "OFF" match, "up" and "off the table" do
    // not, and an empty one accepts the entry.
    std::string following;
    // Goes to begin() as a setting of the search, not to the block call.
    int16_t phrase;
    // 0 also lets nearby entries be written, as long as the word itself has not been found.
    int16_t exact;
    std::string expected; // result text
    // 0 when nothing was written, 1 when the word matched, 2 when nearby entries were written. A
    // match that comes after a nearby entry in the same block leaves it at 2.
    int16_t result;
    // 1 when a headword past the word was met, so later blocks need no reading; 0 when the block
    // ran out first.
    int16_t stop;
};

// The literals here are UTF-8, but dictionaries, search words and results are Shift-JIS bytes, so
// Japanese text has to pass through this before it is stored or compared.
std::string J(const char *utf8) { return sjis(utf8); }

// matchDicBlock with the walk's end as a flag: 1 when the walk must stop.
int16_t matchBlock(DicFixture &f, const std::string &word, const std::string &following, uint32_t offset,
                   uint16_t length, int16_t previous, int16_t exact, int16_t *stop, DicBlockEnd *end = nullptr)
{
    // The search state must already be set up by begin(): phrase matching, the result limit and
    // the capacity are not arguments here. Word and following go as C strings, so a zero byte in
    // either would cut it short.
    DicBlockOutcome o = matchDicBlock(f.st(), f.img(), word.c_str(), following.c_str(), offset, length, previous, exact);
    *stop = o.end == DIC_BLOCK_STOP ? 1 : 0;
    // The flag is 0 for a capped block as well as for one that goes on, so a test that must tell
    // those two apart asks for the end itself.
    if (end) *end = o.end;
    return o.result;
}

// Each row is one block searched once from an empty result. Rows often come in pairs that differ
// in one input, such as the type or the following text, so that a failure points at one rule.
std::vector<MatchCase> matchCases()
{
    const std::string take = J("取る");
    // The first row shows the rest rule with phrase off. "take" has no rest, "take {動}" and "take;
    // took" have a rest that counts as a note, so these three are written. "take (a bus)" and
    // "take off" go on with more of a phrase and are passed over. "taken" is another lead word,
    // past "take", so it ends the walk: result 1, stop 1, three lines.
    return {
        {"take block, phrase off", 'E',
         {efLine("take", take), efLine("take {" + J("動") + "}", take), efLine("take (a bus)", J("乗る")),
          efLine("take off", J("離陸する")), efLine("take; took", J("取った")), efLine("taken", J("取られた"))},
         "take", "", 0, 1,
         entryLine("take", take) + entryLine("take {" + J("動") + "}", take) + entryLine("take; took", J("取った")),
         1, 1},
        {"E folds case", 'E', {efLine("apple", J("りんご"))}, "APPLE", "", 0, 1, entryLine("apple", J("りんご")), 1, 0},
        {"F compares by byte: apple is past APPLE", 'F', {efLine("apple", J("りんご"))}, "APPLE", "", 0, 1, "", 0, 1},
        {"F finds the same case", 'F', {efLine("Apple", "A"), efLine("apple", "a")}, "apple", "", 0, 1,
         entryLine("apple", "a"), 1, 0},
        {"T folds case", 'T', {"apple\t" + J("りんご")}, "APPLE", "", 0, 1, entryLine("apple", J("りんご")), 1, 0},
        {"P by byte", 'P', {"apple", J("りんご")}, "APPLE", "", 0, 1, "", 0, 1},
        {"P record of two lines", 'P', {"  apple", J("りんご"), "banana", "b"}, "apple", "", 0, 1,
         entryLine("apple", J("りんご")), 1, 1},
        {"S cuts at the first space, body after spaces and TABs", 'S', {"apple  \t" + J("りんご")}, "apple", "", 0, 1,
         entryLine("apple", J("りんご")), 1, 0},
        {"S needs a space before a TAB", 'S', {"apple\tx y"}, "apple", "", 0, 1, "", 0, 0},
        {"T keeps spaces in the headword", 'T', {"  New York\t \t" + J("ニューヨーク")}, "New", "", 0, 1, "", 0, 0},
        {"an English word with a space never matches", 'T', {"New York\t" + J("ニューヨーク")}, "New York", "", 0, 1,
         "", 0, 0},
        {"E spaces around mark and colon", 'E', {"\x81\xa1   apple   :   " + J("りんご")}, "apple", "", 0, 1,
         entryLine("apple", J("りんご")), 1, 0},
        {"E non-entry lines", 'E',
         {"*comment", "\x81\xa1-- " + J("名詞") + " --", "\x81\xa1" "1. x : y", "no mark : z", "\x81\xa1" "a b",
          "\x81\xa1 -x : y"},
         "-x", "", 0, 1, entryLine("-x", "y"), 1, 0},
        {"phrase on, following begins the next word", 'E', {efLine("take off", "t")}, "take", "of", 1, 1,
         entryLine("take off", "t"), 1, 0},
        {"phrase on, following is the next word", 'E', {efLine("take off", "t")}, "take", "OFF", 1, 1,
         entryLine("take off", "t"), 1, 0},
        {"phrase on, other next word", 'E', {efLine("take off", "t")}, "take", "up", 1, 1, "", 0, 0},
        {"phrase on, following longer than the next word", 'E', {efLine("take off", "t")}, "take", "off the table",
         1, 1, "", 0, 0},
        {"phrase on, empty following", 'E', {efLine("take off", "t")}, "take", "", 1, 1, entryLine("take off", "t"),
         1, 0},
        {"phrase on, next word not a letter", 'E', {efLine("take 2", "t")}, "take", "x", 1, 1,
         entryLine("take 2", "t"), 1, 0},
        {"phrase on, semicolon rule off: to", 'E', {efLine("take; took", "t")}, "take", "to", 1, 1,
         entryLine("take; took", "t"), 1, 0},
        {"phrase on, semicolon rule off: up", 'E', {efLine("take; took", "t")}, "take", "up", 1, 1, "", 0, 0},
        {"phrase off, S semicolon is no note", 'S', {"take;took t"}, "take", "", 0, 1, "", 0, 0},
        {"phrase off, T semicolon is no note", 'T', {"take;took\tt"}, "take", "", 0, 1, "", 0, 0},
        {"phrase off, F semicolon is a note", 'F', {efLine("take;took", "t")}, "take", "", 0, 1,
         entryLine("take;took", "t"), 1, 0},
        {"phrase off, a comma before a second word", 'E', {efLine("colour, color", "c")}, "colour", "", 0, 1, "", 0,
         0},
        {"phrase on, a comma before the following word", 'E', {efLine("colour, color", "c")}, "colour", "color", 1, 1,
         entryLine("colour, color", "c"), 1, 0},
        {"phrase off, the rest begins with a continuation byte", 'E',
         {efLine("take \"x\"", "1"), efLine("take $5", "2"), efLine("take 'x'", "3"), efLine("take (x)", "4"),
          efLine("take .x", "5"), efLine("take @x", "6"), efLine("take [x]", "7"), efLine("take \\x", "8"),
          efLine("take ~x", "9"), efLine("take " + J("語"), "10")},
         "take", "", 0, 1, "", 0, 0},
        {"phrase off, the rest begins after the end byte", 'E', {efLine("take$", "1"), efLine("take, ,x", "2")},
         "take", "", 0, 1, entryLine("take$", "1") + entryLine("take, ,x", "2"), 1, 0},
        {"lead word over joining marks", 'E', {efLine("e-mail", "e"), efLine("o'clock", "o")}, "e-mail", "", 0, 1,
         entryLine("e-mail", "e"), 1, 1},
        {"T Japanese word and its shorter headwords", 'T',
         {J("日本\tにっぽん"), J("日本 (にほん)\tにほん"), J("日本語\tにほんご"), J("日本人\tにほんじん")}, J("日本語"), "", 0, 1,
         entryLine(J("日本"), J("にっぽん")) + entryLine(J("日本語"), J("にほんご")), 1, 1},
        {"E Japanese word stops at a reading in parentheses", 'E',
         {efLine(J("日本"), J("にっぽん")), efLine(J("日本 (にほん)"), J("にほん")), efLine(J("日本語"), J("にほんご"))},
         J("日本語"), "", 0, 1, entryLine(J("日本"), J("にっぽん")), 1, 1},
        {"empty headword for a Japanese word", 'E', {"\x81\xa1 : abc"}, J("語"), "", 0, 1, entryLine("", "abc"), 1, 0},
        {"empty headword never for an English word", 'E', {"\x81\xa1 : abc"}, "abc", "", 0, 1, "", 0, 0},
        {"non-exact nearby entries", 'E',
         {efLine("compute", "1"), efLine("computer", "2"), efLine("computer science", "3"), efLine("computing", "4"),
          efLine("con", "5")},
         "comput", "", 0, 0, nearbyLine("compute", "1") + nearbyLine("computer", "2") + nearbyLine("computing", "4"),
         2, 1},
        {"non-exact nearby entries, phrase on", 'E',
         {efLine("compute", "1"), efLine("computer", "2"), efLine("computer science", "3"), efLine("computing", "4"),
          efLine("con", "5")},
         "comput", "", 1, 0,
         nearbyLine("compute", "1") + nearbyLine("computer", "2") + nearbyLine("computer science", "3") +
             nearbyLine("computing", "4"),
         2, 1},
        {"non-exact, the word itself found", 'E', {efLine("comput", "0"), efLine("computer", "2")}, "comput", "", 0,
         0, entryLine("comput", "0"), 1, 1},
        {"non-exact, nearby then a match keeps 2", 'F', {efLine("abc", "1"), efLine("ab", "2")}, "ab", "", 0, 0,
         nearbyLine("abc", "1") + entryLine("ab", "2"), 2, 0},
        {"mixed line ends", 'E', {efLine("a", "1") + "\n" + efLine("b", "2") + "\r" + efLine("c", "3")}, "c", "", 0, 1,
         entryLine("c", "3"), 1, 0},
        {"LF CR makes an empty line", 'E', {efLine("a", "1") + "\n\r" + efLine("c", "3")}, "c", "", 0, 1,
         entryLine("c", "3"), 1, 0},
    };
}

// Runs each row on a fixture of its own, so no text, count or open dictionary carries over from
// the row before.
TEST(Matcher, Cases)
{
    for (const MatchCase &c : matchCases()) {
        SCOPED_TRACE(c.name);
        DicFixture f;
        f.make(c.type, {c.lines});
        // The limit of 100 entries and the full result size are far above what a row writes, so
        // neither can end a block early here.
        f.begin(100, NRDIC_RESULT_SIZE, c.phrase);
        // 7 is neither of the flag's values, so a stop of 0 below was really written by the call.
        int16_t stop = 7;
        // Block 0 is found through the index that make() built, and the 0 after its length says
        // that no earlier block had a match.
        int16_t r = matchBlock(f, c.word, c.following, entryOffset(f.img(), 0), entryLength(f.img(), 0), 0, c.exact,
                               &stop);
        EXPECT_EQ(f.text(), c.expected);
        EXPECT_EQ(r, c.result);
        EXPECT_EQ(stop, c.stop);
        // Each entry, nearby ones included, takes one line, so the line ends in the expected text
        // give the count the state must hold: three for the first row.
        size_t lines = std::count(c.expected.begin(), c.expected.end(), '\n');
        EXPECT_EQ(f.st()->resultCount, (int16_t)lines);
    }
}

// Reads block 0 of f for word; returns the result.
int16_t matchFirst(DicFixture &f, const std::string &word, int16_t *stop, int16_t previous = 0, int16_t exact = 1,
                   DicBlockEnd *end = nullptr)
{
    return matchBlock(f, word, "", entryOffset(f.img(), 0), entryLength(f.img(), 0), previous, exact, stop, end);
}

// With previous at 1 the word was already found in an earlier block, so "computer" is not offered
// as a nearby entry for "comput". It still lies past the word, which is why the walk stops with
// nothing written.
TEST(Matcher, NonExactAfterAMatchInTheBlockBefore)
{
    DicFixture f;
    f.make('E', {{efLine("computer", "2")}});
    f.begin();
    int16_t stop = 0;
    EXPECT_EQ(matchFirst(f, "comput", &stop, 1, 0), 0);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(f.text(), "");
}

// The headword of a match and the body are cut at 1000 bytes each, but the headword of a nearby
// entry at 500.
TEST(Matcher, LongHeadwordAndBodyAreCut)
{
    // 1507 bytes long: the cut keeps "take {" and 994 of the h's and drops the closing brace.
    // Matching is done on the uncut headword.
    std::string longHead = "take {" + std::string(1500, 'h') + "}";
    std::string longBody(1200, 'b');
    DicFixture f;
    f.make('E', {{efLine(longHead, longBody)}});
    f.begin();
    int16_t stop = 0;
    EXPECT_EQ(matchFirst(f, "take", &stop), 1);
    EXPECT_EQ(f.text(), entryLine(longHead.substr(0, 1000), longBody.substr(0, 1000)));

    DicFixture g;
    // 711 bytes, between the two headword limits: it would stay whole under the limit for matches,
    // so the cut to 500 bytes shows that nearby entries have their own.
    std::string nearHead = "computer {" + std::string(700, 'h') + "}";
    g.make('E', {{efLine(nearHead, longBody)}});
    g.begin();
    EXPECT_EQ(matchFirst(g, "comput", &stop, 0, 0), 2);
    EXPECT_EQ(g.text(), nearbyLine(nearHead.substr(0, 500), longBody.substr(0, 1000)));
}

// Five entries match and the limit is three. The block ends after the third with stop still 0, so
// the limit shows in resultCount and not in the flag.
TEST(Matcher, ResultLimitInTheMiddleOfABlock)
{
    DicFixture f;
    f.make('E', {{efLine("a", "1"), efLine("a", "2"), efLine("a", "3"), efLine("a", "4"), efLine("a", "5")}});
    f.begin(3);
    int16_t stop = 7;
    EXPECT_EQ(matchFirst(f, "a", &stop), 1);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(f.text(), entryLine("a", "1") + entryLine("a", "2") + entryLine("a", "3"));
    EXPECT_EQ(f.st()->resultCount, 3);
}

TEST(Matcher, CapAt20480Bytes)
{
    // The block ends, said so in its outcome, at the first entry after which
    // the text is longer than 20480 bytes; that entry is written whole.
    std::string body(590, 'b');
    std::string first = entryLine("a", body);
    std::string second = entryLine("a", "second");
    // filler is the number of bytes already in the result before the block is read, added what the
    // block must append to them.
    struct Case {
        size_t filler;
        std::string added;
    };
    // 20380 bytes plus an entry with a 590-byte body pass 20480 at once, so only the first entry
    // is added. In the other case the first entry brings the text to exactly 20480, which is not
    // yet longer than the cap, so the second is added too and ends the block. "third" is written
    // in neither.
    for (const Case &c : std::vector<Case>{{20380, first}, {DIC_TEXT_CAP - first.size(), first + second}}) {
        SCOPED_TRACE(c.filler);
        DicFixture f;
        f.make('E', {{efLine("a", body), efLine("a", "second"), efLine("a", "third")}});
        f.begin();
        std::string filler(c.filler, '.');
        // This has to follow begin(), which empties the result. Text and length are set by hand
        // while resultCount stays 0, so the count checked below covers the added entries alone.
        std::memcpy(f.st()->resultText, filler.data(), filler.size());
        f.st()->resultLength = filler.size();
        int16_t stop = 7;
        DicBlockEnd end = DIC_BLOCK_GO_ON;
        EXPECT_EQ(matchFirst(f, "a", &stop, 0, 1, &end), 1);
        std::string text = f.text();
        EXPECT_EQ(text.size(), filler.size() + c.added.size());
        EXPECT_TRUE(text.substr(filler.size()) == c.added);
        EXPECT_EQ(end, DIC_BLOCK_CAPPED);
        EXPECT_EQ(f.st()->resultCount, (int16_t)std::count(c.added.begin(), c.added.end(), '\n'));
        // The cap ends this block but does not stop the walk, unlike a full result buffer.
        EXPECT_EQ(stop, 0);
    }
}

// The second entry is as long as the first and no longer fits, so it is left out whole instead of
// being cut. The result is then marked full and the walk stops, since later blocks would find no
// room either.
TEST(Matcher, CapacityEndsAtAWholeEntry)
{
    DicFixture f;
    f.make('E', {{efLine("a", "1"), efLine("a", "2")}});
    size_t one = entryLine("a", "1").size();
    // Room for one entry, its separator and the NUL.
    f.begin(100, one + 1 + DIC_SEPARATOR_MAX + 3);
    int16_t stop = 0;
    EXPECT_EQ(matchFirst(f, "a", &stop), 1);
    EXPECT_EQ(f.text(), entryLine("a", "1"));
    EXPECT_EQ(stop, 1);
    EXPECT_TRUE(f.st()->resultFull);
}

// A block of exactly n bytes: entries padded to fill it.
std::string blockOf(size_t n)
{
    std::string line = efLine("a", "x");
    // The 5 bytes taken off are the star and the two CR LF pairs, so the sum is exactly n. n must
    // be at least the entry's length plus 5, or the unsigned subtraction wraps round. A line with
    // a star is no entry, and as it comes first, the entry is found only when the block is read to
    // its end.
    std::string filler = "*" + std::string(n - line.size() - 2 - 3, 'f') + "\r\n";
    return filler + line + "\r\n";
}

TEST(Matcher, BlockBufferBounds)
{
    struct Case {
        size_t length;
        std::string expected;
        int16_t stop;
    };
    // A block of 16384 bytes is read whole and its last line found. One byte more and the block is
    // refused: nothing is written and the walk stops.
    for (const Case &c : std::vector<Case>{{16384, entryLine("a", "x"), 0}, {16385, "", 1}}) {
        SCOPED_TRACE(c.length);
        DicFixture f;
        std::string text = blockOf(c.length);
        ASSERT_EQ(text.size(), c.length);
        f.makeRaw('E', text, {{0, "*fffff", (uint16_t)c.length}});
        f.begin();
        int16_t stop = 7;
        matchFirst(f, "a", &stop);
        EXPECT_EQ(f.text(), c.expected);
        EXPECT_EQ(stop, c.stop);
        // The byte behind the buffer's last must be 0 in both cases: a zero byte ends the scan,
        // also when the block leaves no other room for one.
        EXPECT_EQ(f.st()->blockBuffer[DIC_BLOCK_BUFFER], 0);
    }
}

// The file does hold a matching entry at this offset, so an empty result shows that the length of
// 0 was kept to. Stop stays 0, and the walk may go on to the next block.
TEST(Matcher, EmptyBlockReadsNothing)
{
    DicFixture f;
    f.makeRaw('E', efLine("a", "x") + "\r\n", {{0, "a", 0}});
    f.begin();
    int16_t stop = 7;
    EXPECT_EQ(matchFirst(f, "a", &stop), 0);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(f.text(), "");
}

TEST(Matcher, LastLineWithoutLineEnd)
{
    DicFixture f;
    std::string text = efLine("a", "1") + "\r\n" + efLine("b", "2");
    // The length ends right after the body of "b", so the end of the block has to serve as the end
    // of its line.
    f.makeRaw('E', text, {{0, "a", (uint16_t)text.size()}});
    f.begin();
    int16_t stop = 0;
    EXPECT_EQ(matchFirst(f, "b", &stop), 1);
    EXPECT_EQ(f.text(), entryLine("b", "2"));
}

TEST(Matcher, ZeroByteEndsTheBlock)
{
    DicFixture f;
    // The zero byte is made by count because a literal "\0" would convert to an empty string and
    // add nothing. The block's length covers the third entry too, so only the zero byte keeps the
    // second "b" out of the result.
    std::string text = efLine("a", "1") + "\r\n" + efLine("b", "2") + "\r\n" + std::string(1, '\0') +
                       efLine("b", "3") + "\r\n";
    f.makeRaw('E', text, {{0, "a", (uint16_t)text.size()}});
    f.begin();
    int16_t stop = 7;
    EXPECT_EQ(matchFirst(f, "b", &stop), 1);
    EXPECT_EQ(stop, 0);
    EXPECT_EQ(f.text(), entryLine("b", "2"));
}

TEST(Matcher, DictionaryGoneOrShort)
{
    // The dictionary was opened with its index and stays open: deleted
    // after that, it is still the version read.
    DicFixture f;
    f.make('E', {{efLine("a", "1")}});
    f.begin();
    int16_t stop = 0;
    // Unlinking removes only the name; the open descriptor still reaches the file's bytes.
    ASSERT_EQ(unlink(f.dicPath.c_str()), 0);
    EXPECT_EQ(matchFirst(f, "a", &stop), 1);
    EXPECT_EQ(f.text(), entryLine("a", "1"));
    // A block that reaches past the end of the file cannot be read whole:
    // the file is not the one the index was made for.  Nothing is written,
    // and the dictionary is marked changed, so nothing more is read of it.
    f.begin();
    // The file holds one short line, so 200 bytes from offset 0 run past its end.
    EXPECT_EQ(matchBlock(f, "a", "", 0, 200, 0, 1, &stop), 0);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(f.img()->dic->changed, 1);
    // Counted after the failed read, so that the next call, for a block that could be read, can be
    // shown to return without reading again.
    int reads = (int)f.ts.backend.blockReads.size();
    EXPECT_EQ(matchFirst(f, "a", &stop), 0);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ((int)f.ts.backend.blockReads.size(), reads);
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.st()->resultCount, 0);
    // The failure is told through the mark and the stop flag alone; no message is shown.
    EXPECT_TRUE(f.ts.backend.messages.empty());
}

TEST(Matcher, ReadsTheDictionaryOpenedWithItsIndex)
{
    // One open when the index is loaded; then one positioned read per block
    // and search (each begin() starts a search).
    DicFixture f;
    f.make('E', {{efLine("a", "1")}});
    f.begin();
    // Cleared after begin() so that the open made while loading the index is not counted.
    f.ts.backend.opened.clear();
    f.ts.backend.blockReads.clear();
    int16_t stop = 0;
    matchFirst(f, "a", &stop);
    f.begin();
    matchFirst(f, "a", &stop);
    EXPECT_TRUE(f.ts.backend.opened.empty());
    // Both reads are of block 0, at offset 0: the second search reads it again and does not reuse
    // what the first left in the buffer.
    EXPECT_EQ(f.ts.backend.blockReads, (std::vector<uint64_t>{0, 0}));
}

} // namespace
