#include "sjis.h"

#include <cstring>

namespace {

constexpr unsigned char classOf(int c)
{
    unsigned char k = 0;
    if (c >= 0xA6 && c <= 0xDF) k |= SJIS_KANA;
    if (c >= 0xA1 && c <= 0xA5) k |= SJIS_KANA_PUNCT;
    if (sjisLeadByte(c)) k |= SJIS_LEAD;
    if (sjisTrailByte(c)) k |= SJIS_TRAIL;
    return k;
}

struct ClassTable {
    unsigned char v[256];
    constexpr ClassTable() : v()
    {
        for (int c = 0; c < 256; ++c) v[c] = classOf(c);
    }
};

constexpr ClassTable kTable;

template <unsigned char (*Map)(unsigned char)>
void foldText(char *text)
{
    size_t n = std::strlen(text);
    size_t i = 0;
    while (i < n) {
        unsigned char c = (unsigned char)text[i];
        if (sjisIsLead(c)) {
            if (text[i + 1] == '\0') return;
            i += 2;
        } else {
            text[i] = (char)Map(c);
            ++i;
        }
    }
}

// Copies at most 255 bytes of a text (stopping at its NUL) into a 256-byte
// area and folds the copy.
void foldedCopy(char (&area)[256], const char *text)
{
    size_t i = 0;
    while (i < 255 && text[i] != '\0') {
        area[i] = text[i];
        ++i;
    }
    area[i] = '\0';
    sjisUpper(area);
}

int clampReach(int n) { return n >= 255 ? 255 : (n < 0 ? 0 : n); }

int16_t signOf(int d) { return (int16_t)(d < 0 ? -1 : (d > 0 ? 1 : 0)); }

} // namespace

const unsigned char sjisClass[256] = {
#define R(i) kTable.v[i]
#define R8(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7)
#define R64(i) R8(i), R8(i + 8), R8(i + 16), R8(i + 24), R8(i + 32), R8(i + 40), R8(i + 48), R8(i + 56)
    R64(0), R64(64), R64(128), R64(192)
#undef R64
#undef R8
#undef R
};

void sjisUpper(char *text) { foldText<asciiToUpper>(text); }
void sjisLower(char *text) { foldText<asciiToLower>(text); }

int16_t foldCompare(const char *a, const char *b)
{
    char ca[256], cb[256];
    foldedCopy(ca, a);
    foldedCopy(cb, b);
    return signOf(std::strcmp(ca, cb));
}

int16_t foldCompareBytes(const char *a, const char *b, int n)
{
    int m = clampReach(n);
    if (m == 0) return 0;
    char ca[256], cb[256];
    std::memcpy(ca, a, (size_t)m);
    std::memcpy(cb, b, (size_t)m);
    ca[m] = '\0';
    cb[m] = '\0';
    sjisUpper(ca);
    sjisUpper(cb);
    return signOf(std::memcmp(ca, cb, (size_t)m));
}

int16_t foldCompareN(const char *a, const char *b, int n)
{
    int m = clampReach(n);
    if (m == 0) return 0;
    char ca[256], cb[256];
    // The copy stops at the text's NUL: the rest of the area is never
    // looked at, since the bounded comparison stops at the first NUL.
    size_t la = strnlen(a, (size_t)m), lb = strnlen(b, (size_t)m);
    std::memcpy(ca, a, la);
    std::memcpy(cb, b, lb);
    ca[la] = '\0';
    cb[lb] = '\0';
    sjisUpper(ca);
    sjisUpper(cb);
    return signOf(std::strncmp(ca, cb, (size_t)m));
}

namespace {

// The upper case of every byte: ASCII letters only.
struct UpperTable {
    unsigned char v[256];
    constexpr UpperTable() : v()
    {
        for (int c = 0; c < 256; ++c) v[c] = (unsigned char)(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
};
constexpr UpperTable kUpper;

// The first i from `from` on below n where a and b differ, else n; eight
// bytes at a time.
size_t firstDifference(const unsigned char *a, const unsigned char *b, size_t from, size_t n)
{
    size_t i = from;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) return i + (size_t)(__builtin_ctzll(x ^ y) / 8);
    }
    while (i < n && a[i] == b[i]) ++i;
    return i;
}

} // namespace

int foldCompareSpans(const char *a, size_t la, const char *b, size_t lb)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    // As the 255-byte work areas of foldCompare.
    if (la > 255) la = 255;
    if (lb > 255) lb = 255;
    size_t n = la < lb ? la : lb;
    size_t start = 0; // a byte known to begin a character
    for (size_t i = firstDifference(p, q, 0, n); i < n; i = firstDifference(p, q, i, n)) {
        // Equal bytes before i: the same characters on both sides.  After a
        // byte that is no lead byte a character begins, so the run of lead
        // bytes just before i tells whether i is the second of a pair.
        size_t k = i;
        while (k > start && sjisIsLead(p[k - 1])) --k;
        unsigned char x = p[i], y = q[i];
        if (((i - k) & 1) == 0) {
            x = kUpper.v[x];
            y = kUpper.v[y];
        }
        if (x != y) return x < y ? -1 : 1;
        start = ++i; // two letters of different case: single bytes
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
}

int16_t hasKanaOrLeadByte(const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        if (sjisClass[*p] & (SJIS_KANA | SJIS_KANA_PUNCT | SJIS_LEAD)) return 1;
    return 0;
}

int16_t endsWithFolded(const char *word, const char *suffix)
{
    size_t lw = std::strlen(word), ls = std::strlen(suffix);
    if (lw <= ls) return 0;
    return foldCompare(word + (lw - ls), suffix) == 0 ? 1 : 0;
}

void cutTail(char *text, uint16_t n)
{
    size_t len = std::strlen(text);
    if (len > n) text[len - n] = '\0';
}

int16_t sjisByteKind(const char *text, int16_t pos)
{
    const unsigned char *t = (const unsigned char *)text;
    if (pos <= 0) return 1;
    int start = 0, span = pos;
    if (pos >= 2) {
        if (t[pos - 1] <= 0x80) return 1;
        if (t[pos - 2] <= 0x80) {
            start = pos - 1;
            span = 1;
        } else {
            int h = pos / 2;
            if (t[h] <= 0x80) {
                start = h + 1;
                span = pos - h - 1;
            }
        }
    }
    int i = 0;
    while (i < span) i += sjisIsLead(t[start + i]) ? 2 : 1;
    return i == span + 1 ? 2 : 1;
}
