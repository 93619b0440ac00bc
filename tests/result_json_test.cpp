// The JSON string literals of nrdic lookup --json: every byte that needs an
// escape gets it, wherever it stands in the text (the plain runs between
// them are copied eight bytes at a time).
#include "result_json.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// The literal one byte at a time, as JSON spells it.
std::string expectedLiteral(const std::string &s)
{
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += (char)c;
    }
    return out + "\"";
}

TEST(JsonString, EscapesEveryByteThatNeedsItAtEveryPlace)
{
    struct Case {
        const char *name;
        std::string in, out;
    } cases[] = {
        {"empty", "", "\"\""},
        {"plain", "went", "\"went\""},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"line ends and tab", "a\r\nb\tc", "\"a\\r\\nb\\tc\""},
        {"other control bytes", std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"bytes past ASCII stay", "\xe6\x97\xa5 \xff\x80", "\"\xe6\x97\xa5 \xff\x80\""},
        {"the bytes around the escaped ones stay", "\x1e\x20\x21\x22\x23\x5b\x5c\x5d", "\"\\u001e !\\\"#[\\\\]\""},
    };
    for (const Case &c : cases) EXPECT_EQ(jsonString(c.in), c.out) << c.name;

    // Every byte at every place of texts longer than two runs of eight.
    for (int b = 0; b < 256; ++b)
        for (size_t at = 0; at < 24; ++at)
            for (size_t size : {at + 1, at + 9, (size_t)24}) {
                if (at >= size) continue;
                std::string t(size, 'x');
                t[at] = (char)b;
                ASSERT_EQ(jsonString(t), expectedLiteral(t)) << "byte " << b << " at " << at << " of " << size;
            }
}

} // namespace
