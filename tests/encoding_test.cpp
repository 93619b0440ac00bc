// The conversions at the edges: one-off and kept-open converters give the
// same text, plain ASCII needs no converter module, a converter stays
// usable after a text it could not convert, and the characters a kept
// CP932 converter remembers give iconv's own text for every byte sequence
// and at every length.
#include "platform.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

const std::string kNihongoSjis = "\x93\xfa\x96\x7b\x8c\xea";        // 日本語
const std::string kNihongoUtf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // 日本語

// Two rounds of texts through one kept converter (the second from what the
// first remembered), each against the one-off call to iconv the same way.
void agreesWithIconvTwice(EncodingConverter &kept, const std::vector<std::string> &texts, bool lossy)
{
    for (int round = 0; round < 2; ++round) {
        for (const std::string &t : texts) {
            std::string expected = "unchanged", got = "unchanged";
            int16_t ok = convertEncoding(kept.to, kept.from, t, expected, lossy);
            ASSERT_EQ(kept.convert(t, got, lossy), ok) << testing::PrintToString(t) << " lossy " << lossy;
            ASSERT_EQ(got, expected) << testing::PrintToString(t) << " lossy " << lossy;
        }
    }
}

struct Case {
    const char *to, *from;
    std::string in;
    bool lossy;
    int16_t ok;
    std::string out;
};

TEST(EncodingConverter, ConvertsLikeTheOneOffCall)
{
    const Case cases[] = {
        {"UTF-8", "CP932", "went", false, 1, "went"},
        {"UTF-8", "CP932", std::string("a\0b\\~", 5), false, 1, std::string("a\0b\\~", 5)},
        {"UTF-8", "CP932", "", false, 1, ""},
        {"UTF-8", "CP932", "go " + kNihongoSjis, false, 1, "go " + kNihongoUtf8},
        {"CP932", "UTF-8", kNihongoUtf8 + "!", false, 1, kNihongoSjis + "!"},
        {"UTF-8", "CP932", "a\x93", true, 1, "a?"},             // cut off after a lead byte
        {"UTF-8", "CP932", "a\x93", false, 0, "unchanged"},     // the same, not lossy: fails
        {"CP932", "UTF-8", "\xf0\x9f\x98\x80", false, 0, "unchanged"}, // no CP932 form
        {"UTF-16LE", "UTF-8", "ab", false, 1, std::string("a\0b\0", 4)}, // ASCII copied only where both keep it
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to + ": " + c.in);
        std::string once = "unchanged", kept = "unchanged";
        EXPECT_EQ(convertEncoding(c.to, c.from, c.in, once, c.lossy), c.ok);
        EncodingConverter conv(c.to, c.from);
        EXPECT_EQ(conv.convert(c.in, kept, c.lossy), c.ok);
        EXPECT_EQ(once, c.out);
        EXPECT_EQ(kept, c.out);
    }
}

TEST(EncodingConverter, OpensIconvOnlyForTextThatNeedsIt)
{
    EncodingConverter conv("UTF-8", "CP932");
    std::string out;
    EXPECT_EQ(conv.convert("plain ascii", out, false), 1);
    EXPECT_EQ(conv.cd, nullptr);
    EXPECT_EQ(conv.convert(kNihongoSjis, out, false), 1);
    EXPECT_NE(conv.cd, nullptr);
    EXPECT_EQ(out, kNihongoUtf8);
}

TEST(EncodingConverter, StaysUsableAfterAFailedText)
{
    EncodingConverter conv("UTF-8", "CP932");
    std::string out = "kept";
    EXPECT_EQ(conv.convert(kNihongoSjis + "\x93", out, false), 0);
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(conv.convert(kNihongoSjis, out, false), 1);
    EXPECT_EQ(out, kNihongoUtf8);
}

// Every text of one or two bytes, and mixed texts of every kind of byte,
// cut-off and invalid sequences among them: the kept converter (which from
// its second text on remembers iconv's answer per character) gives what a
// one-off call through iconv gives, lossy or not, text after text.
TEST(EncodingConverter, RememberedCharactersGiveIconvsText)
{
    std::vector<std::string> texts;
    for (int b = 0; b < 256; ++b) {
        texts.push_back(std::string(1, (char)b));
        for (int t = 0; t < 256; ++t) texts.push_back(std::string{(char)b, (char)t});
    }
    std::mt19937 random(13);
    const std::string bytes = "ab\\~\x7f\x80\x81\x82\x9f\xa0\xa1\xdf\xe0\xef\xf0\xfc\xfd\xff\x40\x7e\xfc";
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        size_t n = random() % 40;
        for (size_t k = 0; k < n; ++k) {
            if (random() % 3 == 0) t += kNihongoSjis;
            else if (random() % 4 == 0) t += "plain ascii text";
            else t += bytes[random() % bytes.size()];
        }
        texts.push_back(t);
    }
    for (bool lossy : {true, false}) {
        EncodingConverter kept("UTF-8", "CP932");
        ASSERT_NO_FATAL_FAILURE(agreesWithIconvTwice(kept, texts, lossy));
        EXPECT_NE(kept.memo, nullptr);
    }
}

// From UTF-8 to CP932 the kept converter remembers iconv's answer per
// character of two and three bytes and leaves everything else to iconv:
// every character below U+10000 alone and among others, and texts with
// what is not UTF-8 (cut-off, overlong and surrogate sequences, stray
// continuation bytes) or has no CP932 form (four-byte characters), give
// what a one-off call through iconv gives, lossy or not, text after text.
TEST(EncodingConverter, RememberedUtf8CharactersGiveIconvsText)
{
    auto utf8 = [](uint32_t cp) {
        std::string s;
        if (cp < 0x80) s += (char)cp;
        else if (cp < 0x800) s += {(char)(0xc0 | cp >> 6), (char)(0x80 | (cp & 0x3f))};
        else s += {(char)(0xe0 | cp >> 12), (char)(0x80 | (cp >> 6 & 0x3f)), (char)(0x80 | (cp & 0x3f))};
        return s;
    };
    std::vector<std::string> texts;
    for (uint32_t cp = 0x80; cp < 0x10000; ++cp) texts.push_back(utf8(cp)); // surrogates too, as bytes
    std::mt19937 random(13);
    const std::vector<std::string> pieces = {kNihongoUtf8, "plain ascii", "\xef\xbd\xb1", "\xe3\x80\x80",
                                             "\xc2\xa5", "\xe2\x80\xbe", "\xf0\x9f\x98\x80", "\xe6\x97",
                                             "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\x80", "\xff",
                                             "a", "~", "\\", "\xc3\x97", "\xe0\x83\x97", "\xc2\xa7",
                                             "\xe0\x82\xa7"}; // × and §, and their overlong forms
    for (int i = 0; i < 20000; ++i) {
        std::string t;
        size_t n = random() % 12;
        for (size_t k = 0; k < n; ++k)
            t += random() % 2 ? pieces[random() % pieces.size()] : utf8(0x80 + random() % (0x10000 - 0x80));
        texts.push_back(t);
    }
    for (bool lossy : {true, false}) {
        EncodingConverter kept("CP932", "UTF-8");
        ASSERT_NO_FATAL_FAILURE(agreesWithIconvTwice(kept, texts, lossy));
        EXPECT_NE(kept.memo, nullptr);
    }
}

// The kept converter converts into room of its own, made for three bytes
// of UTF-8 per byte (the most a CP932 byte gives: a half-width katakana)
// and kept from text to text: texts of only such bytes, longer ones after
// shorter ones and the reverse, lead bytes cut off at the end, and a text
// converted into the string it came from all give iconv's own text.
TEST(EncodingConverter, KeptRoomGivesIconvsTextAtEveryLength)
{
    const std::string kana = "\xb1\xb2\xb3"; // ｱｲｳ: 3 bytes of UTF-8 each
    std::vector<std::string> texts = {"\xb1", "", "x"};
    for (size_t n : {1, 7, 8, 9, 1365, 1366, 4096, 20000, 3, 70000, 5}) {
        std::string t;
        while (t.size() < n) t += kana;
        texts.push_back(t.substr(0, n));
        texts.push_back(t.substr(0, n) + "\x93");              // a lead byte at the very end
        texts.push_back(std::string(n, 'a') + kNihongoSjis);     // ASCII runs of every length before it
        texts.push_back(t.substr(0, n / 2) + std::string(n - n / 2, 'a'));
    }
    for (bool lossy : {true, false}) {
        EncodingConverter kept("UTF-8", "CP932");
        std::string got = "unchanged";
        for (const std::string &t : texts) {
            std::string expected = "unchanged";
            std::string before = got;
            int16_t ok = convertEncoding("UTF-8", "CP932", t, expected, lossy);
            ASSERT_EQ(kept.convert(t, got, lossy), ok) << t.size() << " bytes, lossy " << lossy;
            ASSERT_EQ(got, ok ? expected : before) << t.size() << " bytes, lossy " << lossy;
            std::string same = t;
            ASSERT_EQ(kept.convert(same, same, lossy), ok);
            ASSERT_EQ(same, ok ? expected : t);
        }
    }
}

// The kept converter keeps whole texts it meets again (a batch's answers
// repeat as its words do) with what they became: texts met once, twice and
// many times, lossy and not, that fail or not, that differ in one byte in
// the middle only (the bytes its memo's places are found by are the same),
// more of them than it keeps, both ways, and a text converted into the
// string it came from, all give iconv's own text every time.
TEST(EncodingConverter, TextsMetAgainGiveIconvsText)
{
    const std::string kana = "\xb1\xb2\xb3";
    std::vector<std::string> sjis, utf8;
    for (int i = 0; i < 1500; ++i) {
        std::string t = "entry " + std::to_string(i % 700) + " " + kNihongoSjis;
        while (t.size() < 60 + (size_t)(i % 7) * 300) t += kana + kNihongoSjis + "  ";
        t += " end";
        if (i % 11 == 0) t[t.size() / 2] = '\x93'; // a lead byte without its trail byte
        if (i % 13 == 0) t[t.size() / 2] = 'X';     // only the middle differs
        sjis.push_back(t);
        std::string u;
        if (convertEncoding("UTF-8", "CP932", t, u, true)) utf8.push_back(u);
    }
    sjis.push_back(std::string(20000, 'a') + kNihongoSjis); // longer than any kept text
    for (const auto &[to, from, texts] : {std::tuple{"UTF-8", "CP932", &sjis}, std::tuple{"CP932", "UTF-8", &utf8}})
        for (bool lossy : {true, false}) {
            EncodingConverter kept(to, from);
            for (int round = 0; round < 4; ++round)
                for (size_t k = 0; k < texts->size(); k += 1 + (size_t)round) {
                    const std::string &t = (*texts)[k];
                    std::string expected = "unchanged", got = "unchanged";
                    int16_t ok = convertEncoding(to, from, t, expected, lossy);
                    ASSERT_EQ(kept.convert(t, got, lossy), ok) << from << " text " << k << " lossy " << lossy;
                    ASSERT_EQ(got, expected) << from << " text " << k << " lossy " << lossy;
                    std::string same = t;
                    ASSERT_EQ(kept.convert(same, same, lossy), ok);
                    ASSERT_EQ(same, ok ? expected : t);
                }
        }
}

// The kept converter copies ASCII 16 bytes at a time and takes runs of
// double-byte characters one entry each: every piece (a double-byte
// character, one whose trail byte is ASCII, a lone lead byte, an invalid
// byte, a half-width katakana) at every place around a 16-byte chunk's
// end, between ASCII runs of every length, at the text's end and a byte
// before it, gives iconv's own text.
TEST(EncodingConverter, ChunkAndRunEdgesGiveIconvsText)
{
    const std::vector<std::string> pieces = {
        "\x93\xfa",         // 日
        "\x83\x41",         // ア: a trail byte that is ASCII
        "\x93",              // a lead byte alone (or before ASCII: a pair iconv may refuse)
        "\x80", "\xa0", "\xfd", "\xff", // bytes that start no character
        "\xb1",              // ｱ: one byte
        "\x81\x7f",         // a lead byte with a trail byte out of range
        kNihongoSjis + kNihongoSjis + "\xb1" + kNihongoSjis, // a run of them
    };
    std::vector<std::string> texts;
    for (const std::string &piece : pieces) {
        for (size_t before = 0; before <= 34; ++before) {
            for (size_t after : {0, 1, 2, 3, 15, 16, 17}) {
                std::string t = std::string(before, 'a') + piece + std::string(after, 'b');
                texts.push_back(t);
                texts.push_back(t + "\x93");                  // a lead byte as the last byte
                texts.push_back(t + piece + std::string(before, 'c')); // twice, ASCII between
            }
        }
    }
    for (bool lossy : {true, false}) {
        EncodingConverter kept("UTF-8", "CP932");
        ASSERT_NO_FATAL_FAILURE(agreesWithIconvTwice(kept, texts, lossy));
    }
}

} // namespace
