// The builder's grammar of the dictionary layouts: types, the kinds of E/F
// lines, indexed headwords, sort keys, block keys and the two order checks.
#include "formats.h"
#include "index_build.h"
#include "record_keys.h"
#include "sjis.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each function takes an int and must judge the whole value. The row 0x100 | 'E' is 0x145, whose
// low byte is that of 'E', so narrowing the argument to a byte before the test would wrongly
// accept it.
TEST(DicTypes, OnlyTheFiveUpperCaseLettersAreTypes)
{
    struct Case {
        int type;
        // Compared with EXPECT_EQ, so the functions must return exactly 1 or 0, not just any
        // non-zero value.
        int16_t isType, folds;
    } cases[] = {
        {'E', 1, 1}, {'F', 1, 0}, {'P', 1, 0}, {'S', 1, 1}, {'T', 1, 1},
        {'e', 0, 0}, {'G', 0, 0}, {0, 0, 0},   {0x100 | 'E', 0, 0}, {-'E', 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isDicType(c.type), c.isType) << "type " << c.type;
        EXPECT_EQ(foldsCase(c.type), c.folds) << "type " << c.type;
    }
}

// Only the byte straight after the two-byte mark decides between an entry and a non-entry: a
// hyphen or a digit there makes a non-entry, while a space before the hyphen leaves the line an
// entry.
TEST(MarkedLines, ClassifiedByTheMarkAndTheByteAfterIt)
{
    const std::string mark = sjis("■");
    struct Case {
        const char *name;
        std::string line;
        DicLineKind kind;
        // The classifier must set its text pointer for every kind, refused lines included: offset
        // 2 is past the mark, offset 0 is the line's start where no whole mark was found.
        size_t textAt; // where the headword search starts
    } cases[] = {
        {"entry", mark + "apple : x", DIC_LINE_ENTRY, 2},
        {"mark + hyphen", mark + "-ing: x", DIC_LINE_NON_ENTRY, 2},
        {"mark + digit", mark + "2 x", DIC_LINE_NON_ENTRY, 2},
        {"mark + 9", mark + "9", DIC_LINE_NON_ENTRY, 2},
        {"mark + space + hyphen is an entry", mark + " -x : y", DIC_LINE_ENTRY, 2},
        {"asterisk", "* comment", DIC_LINE_NON_ENTRY, 0},
        {"no mark", "apple: x", DIC_LINE_INVALID, 0},
        {"empty line", "", DIC_LINE_INVALID, 0},
        {"lone first byte of the mark", "\x81", DIC_LINE_INVALID, 0},
        {"another square", sjis("□") + "a : b", DIC_LINE_INVALID, 0},
        {"mark alone", mark, DIC_LINE_ENTRY, 2},
    };
    for (const Case &c : cases) {
        const char *text = nullptr;
        EXPECT_EQ(classifyMarkedLine(c.line.c_str(), &text), c.kind) << c.name;
        EXPECT_EQ(text - c.line.c_str(), (long)c.textAt) << c.name;
    }
}

// The indexed headword, the sort key and the block key of one entry line.
// The headword's length as the builder takes it from the scan: E and F
// headwords are measured where they are needed.
size_t scannedHeadwordLength(char type, const DicRecordKeys &keys)
{
    // For P, S and T the scan has already measured the headword, so its length is used as it
    // stands.
    if (type != 'E' && type != 'F') return keys.headwordLength;
    // For E and F the scan leaves (size_t)-1 in the length, which must not be used as a size; the
    // headword is measured from its bytes instead. EXPECT, not ASSERT, because a fatal assertion
    // can only stand in a function returning void.
    EXPECT_EQ(keys.headwordLength, (size_t)-1);
    return markedHeadwordLength(keys.headword);
}

// The sort key is a prefix of the headword, and the block key is the headword's first six bytes,
// filled up with spaces. So "take off; take-off {v} : x" gives the headword "take off", the sort
// key "take" and the block key "take o".
struct KeyCase {
    const char *name;
    char type;
    std::string text; // after the mark for E and F
    std::string headword, sortKey, blockKey;
};

TEST(RecordKeys, IndexedHeadwordSortKeyAndBlockKeyPerType)
{
    // In Shift-JIS the second byte of 表 is 0x5C, a backslash, and that of ア is 0x41, an 'A'. Code
    // that looked at single bytes would take either for a character of its own.
    const std::string a = sjis("ア"), kanji = sjis("表"), katakana = "\xb1\xb2"; // ｱｲ
    // For P, S and T the sort key is the whole headword; for E and F it may stop earlier, at a
    // space, an apostrophe, a hyphen or a closing bracket, so "[a]b" gives "[a". Spaces before a
    // colon are dropped from an E headword, but those before a semicolon stay: "ab ; c : x" gives
    // "ab " with its space.
    const KeyCase cases[] = {
        {"E plain", 'E', "apple : x", "apple", "apple", "apple "},
        {"E spaces after the mark and before the colon", 'E', "   apple   :  x", "apple", "apple", "apple "},
        {"E cut at semicolon", 'E', "take off; take-off {v} : x", "take off", "take", "take o"},
        {"E cut at comma", 'E', "a,b : x", "a", "a", "a     "},
        {"E apostrophe ends the sort key", 'E', "o'clock : x", "o'clock", "o", "o'cloc"},
        {"E hyphen ends the sort key", 'E', "ice-cream : x", "ice-cream", "ice", "ice-cr"},
        {"E bracket stays in the sort key", 'E', "[a]b : x", "[a]b", "[a", "[a]b  "},
        {"E no colon: to the line end", 'E', "word", "word", "word", "word  "},
        {"E TAB ends the headword", 'E', "ab\tcd : x", "ab", "ab", "ab    "},
        {"E empty headword", 'E', "  : x", "", "", "      "},
        {"E spaces before semicolon stay", 'E', "ab ; c : x", "ab ", "ab", "ab    "},
        {"E double-byte characters belong to the sort key", 'E', a + kanji + "x : y", a + kanji + "x",
         a + kanji + "x", a + kanji + "x "},
        {"E half-width katakana ends the sort key", 'E', "ab" + katakana + " : y", "ab" + katakana, "ab",
         "ab" + katakana + "  "},
        {"E leading katakana: empty sort key", 'E', katakana + " : y", katakana, "", katakana + "    "},
        // 0x83 0x5C: the second byte is a backslash, still one character.
        {"E trail byte 0x5C kept", 'E', "\x83\x5c" "a : y", "\x83\x5c" "a", "\x83\x5c" "a", "\x83\x5c" "a   "},
        {"E lead byte before a colon is a single byte", 'E', "a\x83: y", "a\x83", "a", "a\x83    "},
        {"E long key cut inside a character", 'E', "abcde" + a + " : y", "abcde" + a, "abcde" + a,
         "abcde" + a.substr(0, 1)},
        {"F same rules", 'F', "New York : x", "New York", "New", "New Yo"},
        {"S to the first space", 'S', "abc def", "abc", "abc", "abc   "},
        {"S leading spaces skipped", 'S', "  abc def", "abc", "abc", "abc   "},
        {"S TAB stays in the headword", 'S', "ab\tc d", "ab\tc", "ab\tc", "ab\tc  "},
        {"S no space: the whole line", 'S', "abcdefgh", "abcdefgh", "abcdefgh", "abcdef"},
        {"S empty line", 'S', "", "", "", "      "},
        {"T to the TAB, spaces kept", 'T', "New York\tx", "New York", "New York", "New Yo"},
        {"T leading spaces skipped", 'T', "  abc\tdef", "abc", "abc", "abc   "},
        {"T other control byte ends it", 'T', "ab\x01" "c\tx", "ab", "ab", "ab    "},
        {"P whole line with leading spaces", 'P', "  apple pie", "  apple pie", "  apple pie", "  appl"},
    };
    for (const KeyCase &c : cases) {
        // The one-pass scan finds the same spans on the line as the record
        // sits in the stream's buffer, ended by its line break (E and F
        // lines get their mark).
        for (const char *end : {"\r\n", "\n", ""}) {
            // The table holds E and F texts without the mark because indexedHeadword below starts
            // after it, whereas the scan reads the line from its very first byte and needs the
            // mark there.
            std::string line = (c.type == 'E' || c.type == 'F' ? std::string("\x81\xa1") : "") + c.text;
            std::string buffered = line + end;
            DicRecordKeys keys;
            // The length passed leaves out the line break, though the buffer holds it. A headword
            // that runs to the line's end, such as "word" with no colon, must come out the same
            // before "\r\n", "\n" or the closing zero byte.
            scanRecordKeys(c.type, buffered.c_str(), line.size(), &keys);
            EXPECT_EQ(std::string(keys.headword, scannedHeadwordLength(c.type, keys)), c.headword) << c.name << " (scan)";
            EXPECT_EQ(std::string(keys.headword, keys.sortKeyLength), c.sortKey) << c.name << " (scan)";
        }
        const char *start = nullptr;
        size_t n = indexedHeadword(c.type, c.text.c_str(), &start);
        std::string hw(start, n);
        EXPECT_EQ(hw, c.headword) << c.name;
        EXPECT_EQ(std::string(start, sortKeyLength(c.type, start, n)), c.sortKey) << c.name;
        // A block key is six bytes with no terminator, hence the explicit length when it is made
        // into a string. The cut counts bytes, not characters: "abcde" followed by a double-byte
        // character keeps only that character's first byte.
        char key[6];
        makeBlockKey(start, n, key);
        EXPECT_EQ(std::string(key, 6), c.blockKey) << c.name;
    }
}

// E, S and T compare with case folded, F and P byte by byte. For E and F a key with a digit is let
// through out of order: "abc2" after "abd" passes for E but fails for S. '_' lies between 'Z' and
// 'a', so its rows fix how letters fold: E puts "aa" before "a_", T puts "_" before "a". A letter
// that is no type passes whatever the keys.
TEST(SortOrder, ByTypeAsTheOrderTableSays)
{
    struct Case {
        char type;
        const char *previous, *key;
        int16_t ok;
    } cases[] = {
        {'E', "b", "a", 0},      {'E', "a", "b", 1},      {'E', "B", "a", 0},      {'E', "a", "B", 1},
        {'E', "abd", "abc2", 1}, {'E', "b", "b", 1},      {'E', "", "a", 1},       {'E', "a_", "aa", 0},
        {'F', "a", "B", 0},      {'F', "B", "a", 1},      {'F', "Apple", "apple", 1}, {'F', "apple", "Apple", 0},
        {'F', "a", "B2", 1},     {'P', "apple", "Apple", 0}, {'P', "Apple", "apple", 1}, {'P', "b", "a1", 0},
        {'S', "abd", "abc2", 0}, {'S', "apple", "Apple", 1}, {'S', "b", "A", 0},
        {'T', "apple", "Apple", 1}, {'T', "Apple", "apple", 1}, {'T', "b", "a", 0}, {'T', "_", "a", 1},
        {'G', "z", "a", 1},
    };
    // sortOrderOk takes the new key first and the previous one second, the reverse of the table's
    // columns and of blockKeyOrderOk. Both are strings, so a swap would compile unnoticed.
    for (const Case &c : cases)
        EXPECT_EQ(sortOrderOk(c.type, c.key, c.previous), c.ok)
            << c.type << ": [" << c.previous << "] then [" << c.key << "]";
}

TEST(SortOrder, FoldedComparisonSeesOnly255Bytes)
{
    // The keys differ only in byte 256, where the new one has 'a' after the previous one's 'b'.
    // The folded comparison stops before it and sees equal keys, which pass; the plain one reaches
    // it and refuses.
    std::string a(255, 'a');
    EXPECT_EQ(sortOrderOk('S', (a + "a").c_str(), (a + "b").c_str()), 1) << "folded: equal in 255 bytes";
    EXPECT_EQ(sortOrderOk('P', (a + "a").c_str(), (a + "b").c_str()), 0) << "plain: whole strings";
}

// Equal keys pass, as neighbouring blocks may share their first six bytes: "banker" and "bankers"
// both give "banker". The filling spaces count as bytes, so "bank  " after "banker" is refused,
// and so is a P key starting with a TAB (0x09) after one of spaces (0x20).
TEST(BlockKeyOrder, SixBytesFoldedOrPlain)
{
    struct Case {
        char type;
        const char *previous, *key;
        int16_t ok;
    } cases[] = {
        {'E', "bank  ", "bank  ", 1}, {'E', "banker", "bank  ", 0}, {'E', "BANK  ", "bank  ", 1},
        {'E', "bank  ", "BANK  ", 1}, {'S', "b     ", "a     ", 0}, {'T', "abcdef", "ABCDEF", 1},
        {'F', "bank  ", "BANK  ", 0}, {'F', "BANK  ", "bank  ", 1}, {'P', "banker", "bank  ", 0},
        {'P', "      ", "\tabc  ", 0}, {'E', "      ", "!     ", 1}, {'G', "zzzzzz", "aaaaaa", 1},
    };
    // Here the previous key comes before the new one, unlike in sortOrderOk.
    for (const Case &c : cases)
        EXPECT_EQ(blockKeyOrderOk(c.type, c.previous, c.key), c.ok)
            << c.type << ": [" << c.previous << "] then [" << c.key << "]";
}

} // namespace

// The one-pass scan against the separate steps on lines of every kind: the
// same kind, spans and digit flag, and the sort key compared in place as
// the case-folded comparison compares the copied key.
TEST(RecordKeys, OnePassScanAgreesWithTheSeparateSteps)
{
    const std::string mark = "\x81\xa1";
    std::vector<std::string> texts = {"abc : x", "  ab;cd : x", "a,b : x", "ab cd  : x", "Ab1[z]-q : x", "a\x83",
                                      "\x93\xfa\x96{abc : x", "x\x93\xfa;y : z", "\xb1\xb2 : x", "a\x83\x5c\x81 : x",
                                      std::string(300, 'q') + " : x", std::string(150, 'a') + "\x82\xa0" + std::string(150, 'b'),
                                      "abc\0def : x", "", " ", "ab\tcd ef", "1abc : x", "-abc"};
    for (char type : {'E', 'F', 'P', 'S', 'T'}) {
        for (const std::string &t : texts) {
            // On E and F lines the prefixes bring out the three kinds: the mark gives an entry
            // unless a digit or hyphen follows, no prefix an invalid line, and "*" or the mark
            // with "2" a non-entry.
            for (const std::string &prefix : {mark, std::string(""), std::string("*"), mark + "2"}) {
                std::string line = (type == 'E' || type == 'F' ? prefix : "") + t;
                SCOPED_TRACE(std::string(1, type) + " [" + line + "]");
                std::string buffered = line + "\r\n";
                DicRecordKeys keys;
                scanRecordKeys(type, buffered.c_str(), line.size(), &keys);
                std::string cstr(line.c_str()); // the NUL-terminated reading
                const char *text = cstr.c_str();
                // P, S and T lines have no mark to classify, so the scan must report them as
                // entries, with the text starting at the line's first byte.
                DicLineKind kind = DIC_LINE_ENTRY;
                if (type == 'E' || type == 'F') kind = classifyMarkedLine(cstr.c_str(), &text);
                ASSERT_EQ(keys.kind, kind);
                // Only non-entries are skipped. An invalid line still has its headword and sort
                // key compared, read from the start of the line since it has no mark.
                if (kind == DIC_LINE_NON_ENTRY) continue;
                const char *start;
                size_t n = indexedHeadword(type, text, &start);
                ASSERT_EQ(std::string(keys.headword, scannedHeadwordLength(type, keys)), std::string(start, n));
                std::string key(start, sortKeyLength(type, start, n));
                ASSERT_EQ(std::string(keys.headword, keys.sortKeyLength), key);
                // The digit flag is raised for E and F alone, the types whose order check lets
                // keys with digits through. For S, "1abc : x" has a digit in its key and the flag
                // must still be clear.
                EXPECT_EQ(keys.sortKeyHasDigit, key.find_first_of("0123456789") != std::string::npos &&
                                                    (type == 'E' || type == 'F'));
                EXPECT_EQ(foldCompareSpans(keys.headword, keys.sortKeyLength, key.data(), key.size()), 0);
                // Each text also serves as the other key, and the results must be equal as
                // numbers, not only in sign. The texts of more than 255 bytes take the comparison
                // past the length at which folding stops.
                for (const std::string &other : texts) {
                    std::string o(other.c_str());
                    EXPECT_EQ(foldCompareSpans(keys.headword, keys.sortKeyLength, o.data(), o.size()),
                              foldCompare(key.c_str(), o.c_str()))
                        << "[" << o << "]";
                }
            }
        }
    }
}

namespace {

TEST(RecordSpans, AsTheLookUpsCutFindsThem)
{
    // Blocks of lines of every kind the cut tells apart (marks, comment
    // lines, spaces before a headword or a colon, TABs, semicolons, pairs
    // whose second byte is a letter, a lone lead byte, each line end, a zero
    // byte, control bytes, lines longer than a step of the search): the
    // reading that writes nothing finds the headword, its lead word and the
    // next record where the cut does.
    static const char *const pool[] = {"\x81\xa1", "\x81\xa1-", "\x81\xa1" "2", "*", " ", "  ", "\t", ":", " : ",
                                       ";", "a", "Ab", "x y", ".", "'", "\x82\xa0", "\x83\x61", "\x93\xfa", "\x82",
                                       "\xb1", "(p)", "\x0b", "\r\n", "\n", "\r",
                                       "a body longer than one step of the line-end search: 64 bytes and more....",
                                       ""}; // "": a zero byte
    // One generator runs on through all types and rounds, so each type gets blocks of its own, and
    // a change to the pool or the number of rounds changes the blocks that follow.
    Lcg r{21};
    for (char type : {'E', 'F', 'P', 'S', 'T'}) {
        for (int round = 0; round < 300; ++round) {
            std::string text;
            int n = 1 + (int)(r.next() % 40);
            for (int i = 0; i < n; ++i) {
                size_t k = r.next() % (sizeof pool / sizeof pool[0]);
                text += *pool[k] == '\0' ? std::string(1, '\0') : std::string(pool[k]);
            }
            SCOPED_TRACE(std::string(1, type) + " [" + text + "]");
            // Two copies, because the cut writes terminators into its buffer while the span
            // reading must not write. The zero fill ends the text, and the extra byte is where the
            // guards point. The copy is not bounds-checked: 40 pieces of at most 73 bytes make
            // 2920, which DIC_BLOCK_BUFFER must hold.
            std::vector<unsigned char> read(DIC_BLOCK_BUFFER + 1, 0), cut(DIC_BLOCK_BUFFER + 1, 0);
            std::copy(text.begin(), text.end(), read.begin());
            cut = read;
            const unsigned char *readGuard = read.data() + DIC_BLOCK_BUFFER;
            unsigned char *cutGuard = cut.data() + DIC_BLOCK_BUFFER;
            size_t at = 0;
            // The end is looked for in the untouched copy, since a zero byte in the other may be
            // one the cut wrote. Both walks share one offset, which holds because the next
            // record's place is asserted equal in each step.
            while (at < text.size() && read[at] != '\0') {
                DicRecordSpan span = spanLookupRecord(type, read.data() + at, readGuard);
                DicRecordCut c = cutLookupRecord(type, cut.data() + at, cutGuard, false);
                unsigned char *next;
                if (c.head == nullptr) {
                    ASSERT_EQ(span.head, nullptr);
                    // Without a headword the cut has no body to go on from, so the search for the
                    // line's end starts at c.next; otherwise it starts at c.body.
                    next = endLookupLine(c.next, cutGuard, false);
                } else {
                    ASSERT_NE(span.head, nullptr);
                    ASSERT_EQ(span.head - read.data(), c.head - cut.data());
                    // The cut ends its headword with a zero byte, so strlen measures it; the span
                    // has to give the end as a pointer, as nothing marks it in its buffer. The
                    // lead word is likewise bounded by headEnd on one side and by the terminator
                    // on the other.
                    ASSERT_EQ((size_t)(span.headEnd - span.head), std::strlen((const char *)c.head));
                    EXPECT_EQ(leadWordLengthWithin(span.head, span.headEnd), leadWordLength((const char *)c.head));
                    next = endLookupLine(c.body, cutGuard, false);
                }
                ASSERT_EQ(span.next - read.data(), next - cut.data());
                at = (size_t)(next - cut.data());
            }
            // After the whole walk the span's buffer must still hold the text byte for byte, zero
            // bytes included, which shows that the reading wrote nothing there.
            EXPECT_EQ(std::string(read.begin(), read.begin() + (long)text.size()), text);
        }
    }
}

} // namespace
