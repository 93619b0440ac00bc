// Fuzz target: the Shift-JIS helpers on arbitrary bytes.
//
// Property: on any two texts and any count, every helper gives what a plain
// byte-by-byte model of its rule gives, and never reads or writes outside
// the texts.  Case folding keeps the length, never changes either byte of a
// double-byte character (a lead byte takes the next byte with it) and is
// idempotent; the folded comparisons agree in sign with the model, compare
// a text equal to itself and to its folded form, and are antisymmetric
// (the span comparisons too, on exactly the texts' bytes);
// sjisByteKind at every position agrees with a walk from the start of the
// text.
//
// Input: two bytes of count (n = value mod 400), then text a up to the
// first NUL byte, then text b up to the next NUL byte.
#include "fuzz_support.h"
#include "fast_compare.h"
#include "sjis.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

int sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

unsigned char lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string modelFold(const std::string &in, bool upper)
{
    std::string s = in;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = (unsigned char)s[i];
        if (lead(c)) {
            if (i + 1 >= s.size()) break;
            i += 2;
            continue;
        }
        if (upper && c >= 'a' && c <= 'z') s[i] = (char)(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') s[i] = (char)(c + 32);
        ++i;
    }
    return s;
}

// Both sides cut to 255 bytes (or to m bytes with a NUL after), folded up,
// then compared as unsigned bytes.
int modelFoldCompare(const std::string &a, const std::string &b)
{
    std::string x = modelFold(a.substr(0, 255), true), y = modelFold(b.substr(0, 255), true);
    return sign(std::strcmp(x.c_str(), y.c_str()));
}

int modelFoldCompareN(const std::string &a, const std::string &b, int n)
{
    int m = n >= 255 ? 255 : n;
    if (m <= 0) return 0;
    std::string x = modelFold(a.substr(0, (size_t)m), true), y = modelFold(b.substr(0, (size_t)m), true);
    return sign(std::strncmp(x.c_str(), y.c_str(), (size_t)m));
}

// Exactly m bytes of each area (NULs included); folding of each copy ends at
// its first NUL.
int modelFoldCompareBytes(const std::string &a, const std::string &b, int n)
{
    int m = n >= 255 ? 255 : n;
    if (m <= 0) return 0;
    auto fold = [](std::string s) {
        size_t nul = s.find('\0');
        std::string head = modelFold(s.substr(0, nul), true);
        return nul == std::string::npos ? head : head + s.substr(nul);
    };
    std::string x = fold(a.substr(0, (size_t)m)), y = fold(b.substr(0, (size_t)m));
    return sign(std::memcmp(x.data(), y.data(), (size_t)m));
}

bool modelKana(const std::string &s)
{
    for (unsigned char c : s)
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xA1 && c <= 0xDF) || (c >= 0xE0 && c <= 0xFC)) return true;
    return false;
}

// Heap copies of exactly the text and its NUL, so that any read past the
// end is seen by the address sanitizer.
struct Text {
    std::vector<char> bytes;
    explicit Text(const std::string &s) : bytes(s.begin(), s.end()) { bytes.push_back('\0'); }
    char *get() { return bytes.data(); }
    std::string str() const { return std::string(bytes.data()); }
};

void checkFolding(const std::string &a)
{
    Text up(a), low(a);
    sjisUpper(up.get());
    sjisLower(low.get());
    FUZZ_CHECK(up.str() == modelFold(a, true));
    FUZZ_CHECK(low.str() == modelFold(a, false));
    FUZZ_CHECK(up.str().size() == a.size() && low.str().size() == a.size());
    Text again(up.str());
    sjisUpper(again.get());
    FUZZ_CHECK(again.str() == up.str());
}

void checkCompares(const std::string &a, const std::string &b, int n)
{
    Text ta(a), tb(b);
    FUZZ_CHECK(sign(foldCompare(ta.get(), tb.get())) == modelFoldCompare(a, b));
    FUZZ_CHECK(sign(foldCompare(ta.get(), tb.get())) == -sign(foldCompare(tb.get(), ta.get())));
    FUZZ_CHECK(foldCompare(ta.get(), ta.get()) == 0);
    Text upper(modelFold(a, true));
    FUZZ_CHECK(foldCompare(ta.get(), upper.get()) == 0);
    FUZZ_CHECK(sign(foldCompareN(ta.get(), tb.get(), n)) == modelFoldCompareN(a, b, n));
    // The span comparisons, on exactly the texts' bytes (the padded one with
    // 16 readable bytes after each).
    std::vector<char> sa(a.begin(), a.end()), sb(b.begin(), b.end());
    FUZZ_CHECK(foldCompareSpans(sa.data(), sa.size(), sb.data(), sb.size()) == modelFoldCompare(a, b));
    std::vector<char> qa(sa), qb(sb);
    qa.resize(std::max(qa.size(), std::min<size_t>(qa.size(), 255) + 16), 'q');
    qb.resize(std::max(qb.size(), std::min<size_t>(qb.size(), 255) + 16), '\x81');
    FUZZ_CHECK(foldCompareSpansPadded(qa.data(), a.size(), qb.data(), b.size()) == modelFoldCompare(a, b));
    // foldCompareBytes reads exactly min(n, 255) bytes of each area.
    int m = n >= 255 ? 255 : n;
    std::string pa = a, pb = b;
    pa.resize((size_t)m, '\0');
    pb.resize((size_t)m, '\0');
    std::vector<char> ba(pa.begin(), pa.end()), bb(pb.begin(), pb.end());
    if (m > 0) FUZZ_CHECK(sign(foldCompareBytes(ba.data(), bb.data(), n)) == modelFoldCompareBytes(pa, pb, n));
    else FUZZ_CHECK(foldCompareBytes(a.c_str(), b.c_str(), 0) == 0);
}

void checkTails(const std::string &word, const std::string &suffix, int n)
{
    Text tw(word), ts(suffix);
    bool ends = word.size() > suffix.size() && modelFoldCompare(word.substr(word.size() - suffix.size()), suffix) == 0;
    FUZZ_CHECK(endsWithFolded(tw.get(), ts.get()) == (ends ? 1 : 0));
    FUZZ_CHECK(hasKanaOrLeadByte(tw.get()) == (modelKana(word) ? 1 : 0));
    Text cut(word);
    cutTail(cut.get(), (uint16_t)n);
    FUZZ_CHECK(cut.str() == (word.size() > (size_t)n ? word.substr(0, word.size() - (size_t)n) : word));
}

void checkByteKind(const std::string &a)
{
    if (a.size() > 32767) return;
    Text t(a);
    // One walk from the start by the lead-takes-next rule marks every byte.
    std::vector<int> kind(a.size(), 1);
    for (size_t i = 0; i < a.size();) {
        if (lead((unsigned char)a[i])) {
            if (i + 1 < a.size()) kind[i + 1] = 2;
            i += 2;
        } else {
            ++i;
        }
    }
    for (size_t pos = 0; pos < a.size(); ++pos) FUZZ_CHECK(sjisByteKind(t.get(), (int16_t)pos) == kind[pos]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    int n = (data[0] | data[1] << 8) % 400;
    std::string rest((const char *)data + 2, size - 2);
    size_t cut = rest.find('\0');
    std::string a = rest.substr(0, cut);
    std::string b;
    if (cut != std::string::npos) {
        b = rest.substr(cut + 1);
        b = b.substr(0, b.find('\0'));
    }
    checkFolding(a);
    checkFolding(b);
    checkCompares(a, b, n);
    checkTails(a, b, n);
    checkByteKind(a);
    return 0;
}
