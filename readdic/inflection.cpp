// English inflection and irregular forms.  Dictionaries list English words
// in their base form: undoInflection strips one regular ending by fixed rules
// and looks each candidate base form up; findIrregularBase reads the entries
// just written for the word named before the past-tense marker "の過去".
#include "inflection.h"

#include "fast_compare.h"
#include "index_scan.h"
#include "messages.h"
#include "word_forms.h"
#include "sjis.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const size_t kPastMarkerLength = 6; // bytes of kPastMarker

enum : int { BASE_WORD_LIMIT = 100 }; // a base word is shorter than this

struct Candidate {
    DicState *st;
    const DicIndexImage *img;
    const char *following;
    DicStartHint *hint;
    char form[DIC_WORD_AREA];
    int16_t result;
    size_t n; // bytes of form

    void start(const char *word)
    {
        n = cutWord(word, form);
    }
    // As cutTail: only a longer form is cut.
    void cut(size_t k)
    {
        if (n > k) form[n -= k] = '\0';
    }
    // Every candidate is as long as the word or shorter, so this fits.
    void append(const char *s)
    {
        size_t k = std::strlen(s);
        std::memcpy(form + n, s, k + 1);
        n += k;
    }
    // As endsWithFolded.
    bool endsWith(const char *s) const
    {
        size_t k = std::strlen(s);
        return n > k && foldCompareFast(form + (n - k), s) == 0;
    }
    bool doubledLast() const { return n > 2 && form[n - 1] == form[n - 2]; }
    int16_t lookUp()
    {
        if (st->resultFull) return 0;
        DicMatch r = searchDicIndex(st, img, form, following, 1, hint);
        if (r == DIC_MATCH_FOUND) result = 1;
        return r;
    }
};

// The first place in text (n bytes) where the past-tense marker stands, as
// memmem finds it, or null.  The marker's fourth byte is rare in running
// text, unlike its first: places where it stands are looked for 64 at a
// time, and only those are compared whole.
const char *findPastMarker(const char *text, size_t n)
{
    if (n < kPastMarkerLength) return nullptr;
    const unsigned char *s = (const unsigned char *)text, *m = (const unsigned char *)kPastMarker;
    const unsigned char *last = s + n - kPastMarkerLength, *q = s;
#ifdef __SSE2__
    const __m128i fourth = _mm_set1_epi8((char)m[3]);
    auto at = [&](const unsigned char *p) {
        return _mm_cmpeq_epi8(_mm_loadu_si128((const __m128i *)(p + 3)), fourth);
    };
    for (; q + 3 + 64 <= s + n; q += 64) {
        __m128i any = _mm_or_si128(_mm_or_si128(at(q), at(q + 16)), _mm_or_si128(at(q + 32), at(q + 48)));
        if (_mm_movemask_epi8(any) == 0) continue;
        for (int part = 0; part < 64; part += 16)
            for (unsigned mask = (unsigned)_mm_movemask_epi8(at(q + part)); mask != 0; mask &= mask - 1) {
                const unsigned char *c = q + part + __builtin_ctz(mask);
                if (c <= last && std::memcmp(c, m, kPastMarkerLength) == 0) return (const char *)c;
            }
    }
#endif
    for (; q <= last; ++q)
        if (q[3] == m[3] && std::memcmp(q, m, kPastMarkerLength) == 0) return (const char *)q;
    return nullptr;
}

} // namespace

int16_t undoInflection(DicState *st, const DicIndexImage *img, const char *word, const char *following,
                       DicStartHint *hint)
{
    Candidate c{st, img, following, hint, {}, 0, 0};
    c.start(word);

    // -ed, -er, -est
    uint16_t ending = 0;
    if (c.endsWith("ed") || c.endsWith("er"))
        ending = 2;
    else if (c.endsWith("est"))
        ending = 3;
    if (ending != 0) {
        c.cut(ending);
        if (c.doubledLast()) {
            // stopped -> stop first; added -> add only when "ad" has nothing.
            c.cut(1);
            if (c.lookUp() == 1) return 1;
            c.start(word);
            c.cut(ending);
            c.lookUp();
            return c.result;
        }
        c.append("e"); // closed -> close
        c.lookUp();
        c.cut(1); // walked -> walk
        c.lookUp();
        if (c.endsWith("i")) { // carried -> carry
            c.cut(1);
            c.append("y");
            c.lookUp();
        }
        return c.result;
    }

    // -s, -es, -ies, -ves
    if (c.endsWith("s")) {
        c.cut(1); // books -> book
        c.lookUp();
        if (c.endsWith("ve")) {
            c.cut(2); // knives -> knife
            c.append("fe");
            c.lookUp();
            c.cut(1); // wolves -> wolf
            c.lookUp();
        } else if (c.endsWith("e")) {
            c.cut(1); // boxes -> box
            c.lookUp();
            if (c.endsWith("i")) { // flies -> fly
                c.cut(1);
                c.append("y");
                c.lookUp();
            }
        }
        return c.result;
    }

    // -ing
    if (c.endsWith("ing")) {
        c.cut(3);
        if (c.doubledLast()) {
            c.lookUp(); // killing -> kill
            c.cut(1);   // running -> run
            c.lookUp();
            return c.result;
        }
        c.append("e"); // making -> make
        c.lookUp();
        c.cut(1); // walking -> walk
        c.lookUp();
        if (c.endsWith("y")) { // dying -> die
            c.cut(1);
            c.append("ie");
            c.lookUp();
        }
        return c.result;
    }
    return 0;
}

int16_t findIrregularBase(DicState *st, size_t start, char *base)
{
    const char *text = st->resultText;
    size_t length = st->resultLength;
    if (text == nullptr || start >= length) return 0;
    const char *hit = findPastMarker(text + start, length - start);
    if (hit == nullptr) return 0;
    ptrdiff_t s = (ptrdiff_t)start;
    ptrdiff_t m = hit - text;

    // The base word ends at its last letter: spaces between it and the
    // marker are not part of it (real dictionaries write "go の過去").
    ptrdiff_t q = m - 1;
    while (q >= s && text[q] == ' ') --q;
    ptrdiff_t wordEnd = q + 1;
    while (q >= s && asciiIsAlpha((unsigned char)text[q])) --q;
    ptrdiff_t p = q + 1;

    // A letter code right after a lead byte is that character's second byte.
    // The position test walks from a known character start: the start
    // position, or, where the distance would not fit its 16-bit position,
    // the byte after the last byte of 0x80 or less before p (such a byte is
    // never a lead byte, so a character begins after it).
    ptrdiff_t from = s;
    if (p - s > INT16_MAX) {
        ptrdiff_t b = p - 1;
        while (b >= p - INT16_MAX && (unsigned char)text[b] > 0x80) --b;
        // Entries end with a line feed at least every few thousand bytes, so
        // a boundary is always found; without one the test is left out.
        from = b >= p - INT16_MAX ? b + 1 : p;
    }
    if (p > from && sjisByteKind(text + from, (int16_t)(p - from)) == 2) ++p;

    ptrdiff_t len = wordEnd - p;
    if (len < 1 || len >= BASE_WORD_LIMIT) return 0;
    std::memcpy(base, text + p, (size_t)len);
    base[len] = '\0';
    return 1;
}
