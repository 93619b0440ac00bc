// The builder's reading of a record's first line, kept inline for the
// builder's record loop: its kind, where its indexed headword begins, and
// its sort key, found in one pass over the line as it lies in the reader's
// buffer.  The same spans as classifyMarkedLine, indexedHeadword and
// sortKeyLength (formats.h) give, which are the rules; the tests hold the
// two readings together.
#ifndef NRDIC_RECORD_KEYS_H
#define NRDIC_RECORD_KEYS_H

#include "formats.h"

#include <cstddef>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// The end of an E or F headword is not needed for most records and is left
// to markedHeadwordLength.
struct DicRecordKeys {
    DicLineKind kind;      // E and F; DIC_LINE_ENTRY for the other types
    const char *headword;  // the indexed headword (not NUL-terminated)
    size_t headwordLength; // P, S and T; (size_t)-1 for E and F
    size_t sortKeyLength;  // its first bytes
    bool sortKeyHasDigit;  // E and F
};

// scanRecordKeys(type, line, avail, keys): line is the line as it lies in
// the reader's buffer: its text, then its line break (CR or LF) or a NUL,
// and a NUL at line[avail] at the latest; avail bytes from line on may be
// read 16 at a time.  A NUL inside the line ends it, as in the
// NUL-terminated reading.  The scan reads nothing past the end of the sort
// key but the bytes that end it and bytes within avail; no byte before
// headword + sortKeyLength is a line break.

namespace record_keys {

// The byte classes of the key scan, one table look-up per byte.
enum : unsigned char {
    KEY_CHAR = 1,  // an ASCII letter or digit, or '[': part of an E/F sort key
    KEY_DIGIT = 2, // an ASCII digit
    KEY_LEAD = 4,  // a Shift-JIS lead byte
    KEY_TRAIL = 8, // a Shift-JIS trail byte
};
struct KeyTable {
    unsigned char cls[256];
    constexpr KeyTable() : cls()
    {
        for (int c = 0; c < 256; ++c) {
            unsigned char k = 0;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '[') k |= KEY_CHAR;
            if (c >= '0' && c <= '9') k |= KEY_CHAR | KEY_DIGIT;
            if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) k |= KEY_LEAD;
            if (c >= 0x40 && c <= 0xFC && c != 0x7F) k |= KEY_TRAIL;
            cls[c] = k;
        }
    }
};
inline constexpr KeyTable kKeys;

#ifdef __SSE2__
// Unsigned lo <= c <= hi for every byte.
inline __m128i inRange(__m128i v, char lo, char hi)
{
    __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(lo));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8((char)(hi - lo))), t);
}
// The bits of the bytes at or below 0x1F.
inline unsigned controlBits(__m128i v)
{
    return (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x1F)), v));
}
// The bits of the 16 bytes at v that cannot be part of an E or F sort key
// by themselves (neither an ASCII letter or digit nor '['), and in *digits
// those of the ASCII digits.
inline unsigned markedKeyOutside(__m128i v, unsigned *digits)
{
    __m128i digit = inRange(v, '0', '9');
    // With the 0x20 bit set the capitals are small letters.
    __m128i letters = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    __m128i key = _mm_or_si128(_mm_or_si128(letters, digit), _mm_cmpeq_epi8(v, _mm_set1_epi8('[')));
    *digits = (unsigned)_mm_movemask_epi8(digit);
    return ~(unsigned)_mm_movemask_epi8(key) & 0xFFFF;
}

// The bits of the bytes at v that end a headword of type S (NUL, CR, LF or
// a space), T (a control byte) or P (NUL, CR or LF).
template <bool S, bool T>
inline unsigned headwordStops(__m128i v)
{
    if (T) return controlBits(v);
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                               _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                            _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
    if (S) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
    return (unsigned)_mm_movemask_epi8(hit);
}
#endif

// The sort key at the front of an E or F headword: the run of ASCII
// letters, digits, '[' and double-byte characters (a lead byte and a trail
// byte).  No such byte can end the headword, so the run ends inside it.
// The ASCII letters and digits are taken 16 at a time while avail bytes
// last.
inline void markedSortKey(const unsigned char *p, size_t avail, DicRecordKeys *keys)
{
    size_t i = 0;
    unsigned char all = 0;
#ifdef __SSE2__
    for (; i + 16 <= avail; i += 16) {
        unsigned digits;
        unsigned outside = markedKeyOutside(_mm_loadu_si128((const __m128i *)(p + i)), &digits);
        unsigned inKey = outside ? (1u << __builtin_ctz(outside)) - 1 : 0xFFFF;
        if (digits & inKey) all |= KEY_DIGIT;
        if (outside) {
            i += (size_t)__builtin_ctz(outside);
            // An ASCII byte ends the key; a byte of 0x80 or above may
            // begin a double-byte character.
            if (p[i] < 0x80) {
                keys->sortKeyLength = i;
                keys->sortKeyHasDigit = (all & KEY_DIGIT) != 0;
                return;
            }
            break;
        }
    }
#endif
    for (;;) {
        unsigned char k = kKeys.cls[p[i]];
        // A lead byte is no NUL: the byte after it may be read.
        if ((k & KEY_LEAD) && (kKeys.cls[p[i + 1]] & KEY_TRAIL)) {
            i += 2;
            continue;
        }
        if (!(k & KEY_CHAR)) break;
        all |= k;
        ++i;
    }
    keys->sortKeyLength = i;
    keys->sortKeyHasDigit = (all & KEY_DIGIT) != 0;
}

// Where a headword of type S (a space), T (a control byte) or P ends, at
// the latest at the line's end or a NUL: 16 bytes at a time while avail
// lasts, then byte by byte up to the NUL that ends the text.
template <bool S, bool T>
inline size_t headwordEnd(const unsigned char *p, size_t avail)
{
    auto stops = [](unsigned char c) {
        if (T) return c < 0x20;
        return c == 0 || c == '\r' || c == '\n' || (S && c == ' ');
    };
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= avail; i += 16) {
        unsigned mask = headwordStops<S, T>(_mm_loadu_si128((const __m128i *)(p + i)));
        if (mask != 0) return i + (size_t)__builtin_ctz(mask);
    }
#endif
    while (!stops(p[i])) ++i;
    return i;
}

} // namespace record_keys

inline void scanRecordKeys(int type, const char *line, size_t avail, DicRecordKeys *keys)
{
    using namespace record_keys;
    const unsigned char *p = (const unsigned char *)line;
    keys->kind = DIC_LINE_ENTRY;
    keys->sortKeyHasDigit = false;
    if (type == 'E' || type == 'F') {
        const char *text;
        keys->kind = classifyMarkedLine(line, &text);
        if (keys->kind == DIC_LINE_NON_ENTRY) {
            keys->headword = text;
            keys->headwordLength = keys->sortKeyLength = 0;
            return;
        }
        // The headword begins after the spaces; its end is found only where
        // it is needed (markedHeadwordLength).
        const unsigned char *q = (const unsigned char *)text;
        while (*q == ' ') ++q;
        keys->headword = (const char *)q;
        keys->headwordLength = (size_t)-1;
        markedSortKey(q, avail - (size_t)((const char *)q - line), keys);
        return;
    }
    if (type == 'S' || type == 'T')
        while (*p == ' ') ++p;
    size_t rest = avail - (size_t)(p - (const unsigned char *)line);
    // S: to the first space; T: to the first control byte; P: the whole
    // line.  Each stops at the line's end.
    size_t n = type == 'S' ? headwordEnd<true, false>(p, rest)
             : type == 'T' ? headwordEnd<false, true>(p, rest)
                           : headwordEnd<false, false>(p, rest);
    keys->headword = (const char *)p;
    keys->headwordLength = keys->sortKeyLength = n;
}

#endif
