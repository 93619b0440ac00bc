// The conversions at the edges: one-off and kept-open converters give the
// same text, plain ASCII needs no converter module, and a converter stays
// usable after a text it could not convert.
#include "platform.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const std::string kNihongoSjis = "\x93\xfa\x96\x7b\x8c\xea";        // 日本語
const std::string kNihongoUtf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // 日本語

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

} // namespace
