// Shift-JIS classes, folding and the case-folded comparisons.
#include "sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Byte tables, in-place folding, comparisons and byte-position answers are checked against rows of
// literal Shift-JIS bytes with the expected result beside each input. One test adds generated
// texts and takes its expected answer from a plain walk over the characters. The tests share no
// changing state, so they can run in any order. Comparison results pass through sign, which
// reduces them to -1, 0 or 1, so the rows fix the direction of a difference and not its size.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(SjisClass, RangesCarryTheirBits)
{
    // The ranges include both ends and follow one another without a gap from 0x00 to 0xFF, so all
    // 256 entries are compared. Equality is exact: an extra bit fails as well as a missing one.
    struct Range {
        int lo, hi;
        unsigned char bits;
    } ranges[] = {
        {0x00, 0x3F, 0},
        {0x40, 0x7E, SJIS_TRAIL},
        {0x7F, 0x7F, 0},
        {0x80, 0x80, SJIS_TRAIL},
        {0x81, 0x9F, SJIS_LEAD | SJIS_TRAIL},
        {0xA0, 0xA0, SJIS_TRAIL},
        {0xA1, 0xA5, SJIS_KANA_PUNCT | SJIS_TRAIL},
        {0xA6, 0xDF, SJIS_KANA | SJIS_TRAIL},
        {0xE0, 0xFC, SJIS_LEAD | SJIS_TRAIL},
        {0xFD, 0xFF, 0},
    };
    for (const Range &r : ranges)
        for (int c = r.lo; c <= r.hi; ++c) EXPECT_EQ(sjisClass[c], r.bits) << "byte 0x" << std::hex << c;
}

TEST(SjisFold, NeverTouchesDoubleByteCharacters)
{
    struct Case {
        const char *name, *in, *upper, *lower;
    } cases[] = {
        {"ヂa: second byte 0x61 stays", "\x83\x61\x61", "\x83\x61\x41", "\x83\x61\x61"},
        {"ascii both ways", "aBc1_", "ABC1_", "abc1_"},
        {"half-width kana and punctuation unchanged", "\xb1\xa1z", "\xb1\xa1Z", "\xb1\xa1z"},
        {"lone lead byte at the end kept", "a\x83", "A\x83", "a\x83"},
        {"second byte 0x41 of ア not lowered", "\x83\x41Q", "\x83\x41Q", "\x83\x41q"},
        {"empty", "", "", ""},
    };
    for (const Case &c : cases) {
        // Folding works in place, so each direction gets its own writable copy; lowering the
        // already raised text would hide errors of either.
        std::string u = c.in, l = c.in;
        sjisUpper(u.data());
        sjisLower(l.data());
        EXPECT_EQ(u, c.upper) << c.name;
        EXPECT_EQ(l, c.lower) << c.name;
    }
}

TEST(FoldCompare, OrdersFoldedToUpperCase)
{
    // b300 and c300 first differ at index 255, one past the last byte that counts; the final row
    // differs at index 254, the last that does.
    std::string a255(255, 'a'), b300 = a255 + "zzz", c300 = a255 + "aaa";
    // The underscore row tells the fold direction: '_' is 0x5F, above 'A' (0x41) but below 'a'
    // (0x61), so folding to lower case would reverse the result.
    struct Case {
        const char *name;
        std::string a, b;
        int expect;
    } cases[] = {
        {"case ignored", "Apple", "aPPLE", 0},
        {"underscore sorts after letters", "a_", "aa", 1},
        {"bracket sorts after letters", "a[", "az", 1},
        {"shorter first", "ab", "abc", -1},
        {"double-byte after ascii", "\x82\xa0", "z", 1},
        {"only 255 bytes take part", b300, c300, 0},
        {"difference inside 255 bytes", a255.substr(0, 254) + "b", a255, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(sign(foldCompare(c.a.c_str(), c.b.c_str())), c.expect) << c.name;
}

TEST(FoldCompareBounded, ReachAndNulQuirks)
{
    std::string x(300, 'a'), y(300, 'a');
    // The only difference lies at index 280, inside n = 300 but beyond the 255 bytes compared.
    y[280] = 'b';
    struct Case {
        const char *name;
        std::string a, b;
        int n;
        int bytes, bounded;
    } cases[] = {
        {"n 0 is equal", "abc", "xyz", 0, 0, 0},
        {"prefix over 2 bytes", "abc", "ABD", 2, 0, 0},
        {"NUL of the shorter text meets a letter", std::string("ab\0", 3), "ABC", 3, -1, -1},
        {"n 300 compares 255 bytes", x, y, 300, 0, 0},
        {"negative n is 0", "a", "b", -5, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(sign(foldCompareBytes(c.a.data(), c.b.data(), c.n)), c.bytes) << c.name;
        EXPECT_EQ(sign(foldCompareN(c.a.c_str(), c.b.c_str(), c.n)), c.bounded) << c.name;
    }
    // foldCompareN stops at the first NUL pair; foldCompareBytes compares the
    // bytes after an embedded NUL too, and those unfolded.
    std::string p("a\0b", 3), q("A\0B", 3);
    EXPECT_EQ(foldCompareN(p.c_str(), q.c_str(), 3), 0);
    EXPECT_NE(foldCompareBytes(p.data(), q.data(), 3), 0);
    // With n = 5 beyond both texts, the NUL of "ab" meets 'C' at index 2 and decides the order.
    EXPECT_LT(sign(foldCompareN("ab", "ABC", 5)), 0);
}

TEST(HasKanaOrLeadByte, TellsJapaneseFromEnglish)
{
    // 0xA0 and 0xA1 mark the lower edge of the half-width range; 0x80 and 0xFD lie just outside
    // the lead bytes.
    struct Case {
        const char *text;
        int16_t expect;
    } cases[] = {
        {"\xb1", 1}, {"abc\x82\xa0", 1}, {"abc", 0}, {"", 0}, {"\xa0", 0}, {"\xa1", 1}, {"\xfd", 0}, {"\x80", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(hasKanaOrLeadByte(c.text), c.expect) << c.text;
}

TEST(EndsWithFolded, WordMustBeLongerThanSuffix)
{
    struct Case {
        const char *word, *suffix;
        int16_t expect;
    } cases[] = {
        {"ed", "ed", 0}, {"STOPPED", "ed", 1}, {"a.", ".", 1}, {".", ".", 0}, {"walk", "ed", 0}, {"Xing", "ING", 1},
    };
    for (const Case &c : cases) EXPECT_EQ(endsWithFolded(c.word, c.suffix), c.expect) << c.word << "/" << c.suffix;
}

TEST(CutTail, NeverEmptiesTheText)
{
    // A cut happens only when n is less than the length: 2 off "abc" leaves "a", while 2 off "ab"
    // changes nothing.
    struct Case {
        const char *in;
        uint16_t n;
        const char *out;
    } cases[] = {{"abc", 2, "a"}, {"ab", 2, "ab"}, {"ab", 5, "ab"}, {"abc", 0, "abc"}, {"", 1, ""}};
    for (const Case &c : cases) {
        std::string s = c.in;
        cutTail(s.data(), c.n);
        EXPECT_STREQ(s.c_str(), c.out) << c.in << " by " << c.n;
    }
}

// The shortcut rules must give the answer of a full walk from position 0.
int16_t byteKindByWalk(const std::string &t, int pos)
{
    int i = 0;
    while (i < pos) i += sjisIsLead((unsigned char)t[i]) ? 2 : 1;
    // Landing on pos means a character starts there; stepping over it means pos is a second byte.
    // For "a\x83\x41" and pos 2, i runs 0, 1, 3, giving 2.
    return i == pos ? 1 : 2;
}

TEST(SjisByteKind, MatchesAFullWalk)
{
    // In a run of 0x83 each byte could be first or second, so only the count from the run's start
    // decides: index 4 starts the third pair, index 5 ends it.
    struct Case {
        std::string text;
        int pos;
        int16_t expect;
    } cases[] = {
        {"a\x83\x41", 2, 2}, {"a\x83\x41", 0, 1}, {"a\x83\x41", 1, 1}, {"\xb1\xb2", 1, 1},
        {"\x83\x41\x83\x41", 3, 2}, {"\x83\x41\x83\x41", 2, 1}, {"\x83\x83\x83\x83\x83", 4, 1},
        {"\x83\x83\x83\x83\x83\x83", 5, 2},
    };
    for (const Case &c : cases) EXPECT_EQ(sjisByteKind(c.text.c_str(), (int16_t)c.pos), c.expect) << c.pos;

    // Every position of texts mixing ascii, kana, lead bytes and bytes above
    // 0x80 that lead nothing.
    const std::string pieces[] = {"a", "\x83\x41", "\xb1", "\x88\x9f", "\xfd", "\x81\x81", "\x80"};
    // The fixed seed repeats the same texts on every run, so a reported round and position can be
    // reproduced.
    unsigned seed = 12345;
    for (int round = 0; round < 300; ++round) {
        std::string t;
        int len = 1 + (int)(seed % 40);
        for (int k = 0; k < len; ++k) {
            seed = seed * 1103515245u + 12345u;
            // The high bits choose the piece, since the low bits of such a generator repeat after
            // short periods.
            t += pieces[(seed >> 16) % 7];
        }
        for (int pos = 0; pos < (int)t.size(); ++pos)
            ASSERT_EQ(sjisByteKind(t.c_str(), (int16_t)pos), byteKindByWalk(t, pos)) << "round " << round << " pos " << pos;
    }
}

} // namespace
