// Case-folded comparisons that fold as they go, for the look-up's and the
// builder's inner loops.  Each gives the same sign as its counterpart in
// sjis.h (foldCompare, foldCompareN), which copies each side into a
// 256-byte area and folds the copy first: the copy reaches at most 255
// bytes, and folding steps over double-byte characters (a lead byte keeps
// the byte after it as it is).
#ifndef NRDIC_FAST_COMPARE_H
#define NRDIC_FAST_COMPARE_H

#include "sjis.h"

#include <cstddef>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

inline int foldCompareFastN(const char *a, const char *b, int reach)
{
    const unsigned char *p = (const unsigned char *)a, *q = (const unsigned char *)b;
    bool pairA = false, pairB = false; // the byte is the second of a pair
    for (int i = 0; i < reach; ++i) {
        unsigned char x = p[i], y = q[i];
        unsigned char fx = pairA ? x : asciiToUpper(x);
        unsigned char fy = pairB ? y : asciiToUpper(y);
        if (fx != fy) return fx < fy ? -1 : 1;
        if (fx == 0) return 0;
        pairA = !pairA && sjisIsLead(x);
        pairB = !pairB && sjisIsLead(y);
    }
    return 0;
}

// As foldCompare.
inline int foldCompareFast(const char *a, const char *b) { return foldCompareFastN(a, b, 255); }

// As foldCompareN.
inline int foldCompareFastBounded(const char *a, const char *b, int n)
{
    return foldCompareFastN(a, b, n >= 255 ? 255 : (n < 0 ? 0 : n));
}

// As foldCompareSpans (sjis.h), for spans after whose first min(length,
// 255) bytes 16 more bytes may be read: 16 bytes at a time folded as they
// stand while both sides hold only ASCII, where no byte is the second of a
// pair; from the first byte of 0x80 or above on, foldCompareSpans.
inline int foldCompareSpansPadded(const char *a, size_t la, const char *b, size_t lb)
{
#ifdef __SSE2__
    if (la > 255) la = 255;
    if (lb > 255) lb = 255;
    size_t n = la < lb ? la : lb;
    const __m128i lo = _mm_set1_epi8('a' - 1), hi = _mm_set1_epi8('z' + 1), bit = _mm_set1_epi8(0x20);
    for (size_t i = 0; i < n; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i *)(a + i)), y = _mm_loadu_si128((const __m128i *)(b + i));
        // Signed compares: the bytes of 0x80 and above are below 'a'.
        __m128i fx = _mm_sub_epi8(x, _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(x, lo), _mm_cmplt_epi8(x, hi)), bit));
        __m128i fy = _mm_sub_epi8(y, _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(y, lo), _mm_cmplt_epi8(y, hi)), bit));
        unsigned valid = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
        unsigned diff = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(fx, fy)) & valid;
        unsigned high = (unsigned)_mm_movemask_epi8(_mm_or_si128(x, y)) & valid;
        if (high != 0 && (diff == 0 || __builtin_ctz(high) <= __builtin_ctz(diff))) {
            // Equal up to a byte that begins a character on both sides.
            size_t at = i + (size_t)__builtin_ctz(high);
            return foldCompareSpans(a + at, la - at, b + at, lb - at);
        }
        if (diff != 0) {
            size_t at = i + (size_t)__builtin_ctz(diff);
            return asciiToUpper((unsigned char)a[at]) < asciiToUpper((unsigned char)b[at]) ? -1 : 1;
        }
    }
    return la < lb ? -1 : la > lb ? 1 : 0;
#else
    return foldCompareSpans(a, la, b, lb);
#endif
}

#endif
