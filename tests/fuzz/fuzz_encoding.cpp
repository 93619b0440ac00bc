// Fuzz target: the kept converters between CP932 and UTF-8 on arbitrary
// bytes.
//
// Property: text after text, a kept converter (which from its second text
// on converts from its memo of iconv's answers per character, and writes
// into room it keeps) gives what a one-off conversion through iconv gives,
// result and bytes, in both directions, lossy or not; and a text that
// cannot be converted leaves the output as it was.
//
// Input: texts, each a length byte and that many bytes (a last text cut
// off by the end of the input is taken as far as it goes).
#include "fuzz_support.h"
#include "platform.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::string> texts;
    for (size_t at = 0; at < size;) {
        size_t n = std::min<size_t>(data[at], size - at - 1);
        texts.emplace_back((const char *)data + at + 1, n);
        at += 1 + n;
    }
    for (const char *to : {"UTF-8", "CP932"}) {
        const char *from = to[0] == 'U' ? "CP932" : "UTF-8";
        for (bool lossy : {true, false}) {
            EncodingConverter kept(to, from);
            std::string got = "unchanged";
            for (int round = 0; round < 2; ++round) {
                for (const std::string &t : texts) {
                    std::string expected = "unchanged", before = got;
                    int16_t ok = convertEncoding(to, from, t, expected, lossy);
                    FUZZ_CHECK(kept.convert(t, got, lossy) == ok);
                    FUZZ_CHECK(got == (ok ? expected : before));
                }
            }
        }
    }
    return 0;
}
