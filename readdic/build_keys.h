// The builder's comparisons of a sort key with the previous one where both
// lie in place (in the reader's buffer or the build's copy), with 16
// readable bytes after each: by byte as strcmp orders texts without NULs,
// and, for a key shorter than 16 bytes, both orders in one look at its
// first 16 bytes.  The same answers as compareSpans and
// foldCompareSpansPadded, which the tests hold them to.
#ifndef NRDIC_BUILD_KEYS_H
#define NRDIC_BUILD_KEYS_H

#include "fast_compare.h"

#include <cstddef>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Unsigned bytes, then the shorter first: strcmp on texts without NULs.
// 16 bytes may be read after the shorter length of either side.
inline int compareSpans(const char *a, size_t an, const char *b, size_t bn)
{
    size_t n = an < bn ? an : bn;
#ifdef __SSE2__
    for (size_t i = 0; i < n; i += 16) {
        __m128i x = _mm_loadu_si128((const __m128i *)(a + i)), y = _mm_loadu_si128((const __m128i *)(b + i));
        unsigned valid = n - i >= 16 ? 0xFFFFu : (1u << (n - i)) - 1;
        if (unsigned diff = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) & valid) {
            size_t at = i + (size_t)__builtin_ctz(diff);
            return (unsigned char)a[at] < (unsigned char)b[at] ? -1 : 1;
        }
    }
#else
    if (int c = std::memcmp(a, b, n)) return c;
#endif
    return an < bn ? -1 : an > bn ? 1 : 0;
}

#ifdef __SSE2__
// v with the bytes from 'a' to 'z' made capitals: moved to -128..-103, the
// letters are the only bytes below -102.
inline __m128i foldedBlock(__m128i v)
{
    __m128i moved = _mm_add_epi8(v, _mm_set1_epi8((char)(0x80 - 'a')));
    __m128i lower = _mm_cmpgt_epi8(_mm_set1_epi8((char)(-128 + 26)), moved);
    return _mm_sub_epi8(v, _mm_and_si128(lower, _mm_set1_epi8(0x20)));
}

// The answer at the first difference (the key's byte the smaller where
// below has its bit), or by the lengths when there is none.
inline bool notBeforeAt(unsigned diff, unsigned below, size_t n, size_t pn)
{
    return diff != 0 ? (below & diff & (0u - diff)) == 0 : n >= pn;
}

// Whether a key of n < 16 bytes (v: its first 16) may follow the previous
// key of pn bytes by compareSpans: in one look, for only the first n bytes
// of each side are compared.
inline bool notBeforeShortKey(__m128i v, size_t n, const char *previous, size_t pn)
{
    __m128i w = _mm_loadu_si128((const __m128i *)previous);
    size_t m = n < pn ? n : pn;
    unsigned diff = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, w)) & ((1u << m) - 1);
    // At the first difference: is the key's byte the smaller one?
    unsigned below = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, w), v));
    return notBeforeAt(diff, below, n, pn);
}

// The same by foldCompareSpansPadded, for such a key made of ASCII bytes:
// in one look while the previous key holds ASCII up to the first
// difference.
inline bool foldedNotBeforeShortKey(__m128i v, const char *key, size_t n, const char *previous, size_t pn)
{
    __m128i w = _mm_loadu_si128((const __m128i *)previous);
    size_t m = n < pn ? n : pn;
    unsigned valid = (1u << m) - 1;
    __m128i fv = foldedBlock(v), fw = foldedBlock(w);
    unsigned diff = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(fv, fw)) & valid;
    unsigned high = (unsigned)_mm_movemask_epi8(w) & valid;
    if (high != 0 && (diff == 0 || __builtin_ctz(high) <= __builtin_ctz(diff)))
        return foldCompareSpansPadded(key, n, previous, pn) >= 0;
    // ASCII on both sides up to the first difference: signed compares.
    unsigned below = (unsigned)_mm_movemask_epi8(_mm_cmplt_epi8(fv, fw));
    return notBeforeAt(diff, below, n, pn);
}
#endif

#endif
