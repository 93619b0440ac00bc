// The look-up's reading of a record without writing into it (see
// spanLookupRecord, formats.h), inline and per layout, for the loops that
// read a whole block record by record.  Its steps are those of the cut in
// formats.cpp (cutMarked, cutSeparated and the P layout); the formats tests
// hold the two readings together.
#ifndef NRDIC_RECORD_SPAN_H
#define NRDIC_RECORD_SPAN_H

#include "formats.h"
#include "sjis.h"

#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

inline bool spanIsLineEnd(unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; }

#ifdef __SSE2__
// 16 bytes at p, with a zero where a byte is 13 or less (CR, LF, the zero
// byte and TAB among them).
inline __m128i spanLowBytes(const unsigned char *p)
{
    return _mm_subs_epu8(_mm_loadu_si128((const __m128i *)p), _mm_set1_epi8(13));
}
inline uint32_t spanZeroMask(__m128i v)
{
    return (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128()));
}
#endif

// The first line end (CR, LF or a zero byte) from p on; guard is the zero
// byte that ends the buffer.  The bytes up to 13 are picked out 64 at a
// time while the buffer lasts (a body is longer than that), then 16, then
// one by one, and told apart.
inline const unsigned char *spanLineEnd(const unsigned char *p, const unsigned char *guard)
{
#ifdef __SSE2__
    for (; p + 64 <= guard + 1; p += 64) {
        __m128i a = spanLowBytes(p), b = spanLowBytes(p + 16), c = spanLowBytes(p + 32), d = spanLowBytes(p + 48);
        if (spanZeroMask(_mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d))) == 0) continue;
        uint64_t mask = spanZeroMask(a) | (uint64_t)spanZeroMask(b) << 16 | (uint64_t)spanZeroMask(c) << 32 |
                        (uint64_t)spanZeroMask(d) << 48;
        for (; mask != 0; mask &= mask - 1) {
            const unsigned char *q = p + __builtin_ctzll(mask);
            if (spanIsLineEnd(*q)) return q;
        }
    }
    for (; p + 16 <= guard + 1; p += 16)
        for (uint32_t mask = spanZeroMask(spanLowBytes(p)); mask != 0; mask &= mask - 1) {
            const unsigned char *q = p + __builtin_ctz(mask);
            if (spanIsLineEnd(*q)) return q;
        }
#endif
    while (!spanIsLineEnd(*p)) ++p;
    return p;
}

// Where the line whose end is at p goes on: after its CR, LF or CR LF.
inline const unsigned char *spanAfterLineEnd(const unsigned char *p)
{
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    return p;
}

// A headword's separator and its line's end.
struct DicLineStops {
    const unsigned char *separator; // null when the line ends first
    const unsigned char *end;       // the first line end
};

// From p on: the first byte that is Stop or Other before the line's end,
// and that end; guard as spanLineEnd.  The bytes up to 13 and Stop are
// picked out 32 at a time, then told apart.
template <unsigned char Stop, unsigned char Other>
inline DicLineStops spanSeparator(const unsigned char *p, const unsigned char *guard)
{
    auto stops = [](unsigned char c) { return c == Stop || c == Other; };
#ifdef __SSE2__
    auto hits = [](const unsigned char *q) {
        __m128i v = _mm_loadu_si128((const __m128i *)q);
        __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(v, _mm_set1_epi8(13)), _mm_setzero_si128());
        if constexpr (Stop <= 13) return (uint32_t)_mm_movemask_epi8(low); // a TAB is among those
        return (uint32_t)_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8((char)Stop))));
    };
    for (; p + 32 <= guard + 1; p += 32) {
        for (uint32_t mask = hits(p) | hits(p + 16) << 16; mask != 0; mask &= mask - 1) {
            const unsigned char *q = p + __builtin_ctz(mask);
            if (spanIsLineEnd(*q)) return DicLineStops{nullptr, q};
            if (!stops(*q)) continue;
            // The line end among the bytes after it here, else after these
            // (the guard, a line end, is not among them then).
            for (mask &= mask - 1; mask != 0; mask &= mask - 1) {
                const unsigned char *e = p + __builtin_ctz(mask);
                if (spanIsLineEnd(*e)) return DicLineStops{q, e};
            }
            return DicLineStops{q, spanLineEnd(p + 32, guard)};
        }
    }
#endif
    while (!spanIsLineEnd(*p) && !stops(*p)) ++p;
    return spanIsLineEnd(*p) ? DicLineStops{nullptr, p} : DicLineStops{p, spanLineEnd(p + 1, guard)};
}

// spanLookupRecord for a dictionary of type Type.  No step before the
// separator passes a line end (marks, spaces), nor one after it (the body's
// spaces and TABs), so the record's next line begins after the first line
// end from its separator or, without one, from its first byte.
template <char Type>
inline DicRecordSpan spanRecord(const unsigned char *rec, const unsigned char *guard)
{
    DicRecordSpan span{nullptr, nullptr, nullptr};
    const unsigned char *p = rec;
    if constexpr (Type == 'P') {
        // The headword line after its spaces; the body is the next line.
        while (*p == ' ') ++p;
        span.head = p;
        span.headEnd = spanLineEnd(p, guard);
        span.next = spanAfterLineEnd(spanLineEnd(spanAfterLineEnd(span.headEnd), guard));
        return span;
    } else if constexpr (Type == 'E' || Type == 'F' || Type == 'S' || Type == 'T') {
        constexpr bool marked = Type == 'E' || Type == 'F';
        if constexpr (marked) {
            // The mark, then (unless a hyphen or a digit follows it) the
            // headword up to the colon, without the spaces before it.
            if (p[0] != 0x81 || p[1] != 0xA1 || p[2] == '-' || asciiIsDigit(p[2])) {
                span.next = spanAfterLineEnd(spanLineEnd(p, guard));
                return span;
            }
            p += 2;
        }
        // After leading spaces, up to the colon (E, F), the first space or
        // TAB (S: a TAB first means no headword) or the TAB (T).
        while (*p == ' ') ++p;
        constexpr unsigned char stop = marked ? ':' : Type == 'S' ? ' ' : '\t';
        DicLineStops stops = spanSeparator<stop, marked ? ':' : '\t'>(p, guard);
        span.next = spanAfterLineEnd(stops.end);
        if (stops.separator == nullptr || *stops.separator != stop) return span;
        const unsigned char *end = stops.separator;
        if constexpr (marked)
            while (end > p && end[-1] == ' ') --end;
        span.head = p;
        span.headEnd = end;
        return span;
    } else {
        // No layout: no headword.
        span.next = spanAfterLineEnd(spanLineEnd(p, guard));
        return span;
    }
}

#endif
