// The dictionary layouts as the builder and the look-up read them (see
// formats.h).  The five layouts' record cutting, headword rules and
// headword order stand together in this one file on purpose: the builder,
// the look-up and the importer must read a line the same way.
#include "formats.h"

#include "fast_compare.h"
#include "record_span.h"
#include "sjis.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// "■", the mark that begins an E or F entry line.
const unsigned char kMark0 = 0x81, kMark1 = 0xA1;

// Steps over one character by the lead-and-trail rule: a lead byte followed
// by a trail byte is one character, anything else a single byte.
inline size_t charStep(const unsigned char *p)
{
    return sjisIsLead(p[0]) && p[1] != 0 && sjisIsTrail(p[1]) ? 2 : 1;
}

// E and F: from text, after its spaces, to the first ':' or control byte,
// without the spaces before that end; then cut at the first ';' or ','.
size_t markedHeadword(const char *text, const char **start)
{
    const unsigned char *p = (const unsigned char *)text;
    while (*p == ' ') ++p;
    *start = (const char *)p;
    size_t end = 0;
    while (p[end] >= 0x20 && p[end] != ':') end += charStep(p + end);
    while (end > 0 && p[end - 1] == ' ') --end;
    for (size_t i = 0; i < end; i += charStep(p + i))
        if (p[i] == ';' || p[i] == ',') return i;
    return end;
}

} // namespace

int16_t isDicType(int type)
{
    return type == 'E' || type == 'F' || type == 'P' || type == 'S' || type == 'T' ? 1 : 0;
}

int16_t foldsCase(int type) { return type == 'E' || type == 'S' || type == 'T' ? 1 : 0; }

size_t indexedHeadword(int type, const char *text, const char **start)
{
    const unsigned char *p = (const unsigned char *)text;
    switch (type) {
    case 'E':
    case 'F':
        return markedHeadword(text, start);
    case 'S': {
        while (*p == ' ') ++p;
        *start = (const char *)p;
        size_t n = 0;
        while (p[n] != 0 && p[n] != ' ') ++n;
        return n;
    }
    case 'T': {
        while (*p == ' ') ++p;
        *start = (const char *)p;
        size_t n = 0;
        while (p[n] >= 0x20) ++n;
        return n;
    }
    default: // P: the whole headword line, leading spaces included
        *start = text;
        return std::strlen(text);
    }
}

size_t markedHeadwordLength(const char *headword)
{
    const char *start;
    return markedHeadword(headword, &start);
}

size_t sortKeyLength(int type, const char *headword, size_t length)
{
    if (type != 'E' && type != 'F') return length;
    const unsigned char *p = (const unsigned char *)headword;
    size_t i = 0;
    while (i < length) {
        size_t step = charStep(p + i);
        if (step == 2 && i + 1 < length) {
            i += 2;
            continue;
        }
        if (!asciiIsAlnum(p[i]) && p[i] != '[') break;
        ++i;
    }
    return i;
}

void makeBlockKey(const char *headword, size_t length, char key[6])
{
    for (size_t i = 0; i < 6; ++i) key[i] = i < length ? headword[i] : ' ';
}

namespace {

// The word characters, one table look-up per byte of a headword.
struct WordTable {
    bool word[256];
    constexpr WordTable() : word()
    {
        for (int c = 0; c < 256; ++c) word[c] = dicWordChar(c);
    }
};
constexpr WordTable kWord;

// What the lead-word walk steps over without its general rules: a
// single-byte word character of the lead word (an E or F lead word ends at
// a colon), or the lead byte of a pair; with the upper case of every byte.
enum : unsigned char { STEP_END = 0, STEP_SINGLE = 1, STEP_PAIR = 2 };
struct LeadStepTable {
    unsigned char kind[2][256];  // [marked][byte]
    unsigned char compared[2][256]; // [folded][byte]: the byte as compared
    constexpr LeadStepTable() : kind(), compared()
    {
        for (int c = 0; c < 256; ++c) {
            bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
            unsigned char k = kWord.word[c] ? (unsigned char)STEP_SINGLE : lead ? (unsigned char)STEP_PAIR : (unsigned char)STEP_END;
            kind[0][c] = k;
            kind[1][c] = c == ':' ? (unsigned char)STEP_END : k;
            compared[0][c] = (unsigned char)c;
            compared[1][c] = (unsigned char)(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
};
constexpr LeadStepTable kLeadStep;

} // namespace

bool isDicWordChar(unsigned char c) { return kWord.word[c]; }

size_t leadWordLength(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t i = 0;
    for (;;) {
        if (kWord.word[p[i]]) ++i;
        else if (sjisIsLead(p[i]) && sjisIsTrail(p[i + 1])) i += 2;
        else return i;
    }
}

size_t leadWordLengthWithin(const unsigned char *p, const unsigned char *end)
{
    size_t n = (size_t)(end - p), i = 0;
    while (i < n) {
        if (kWord.word[p[i]]) ++i;
        else if (i + 1 < n && sjisIsLead(p[i]) && sjisIsTrail(p[i + 1])) i += 2;
        else break;
    }
    return i;
}

size_t singleByteRunLength(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t i = 0;
    while (kWord.word[p[i]]) ++i;
    return i;
}

namespace {

uint16_t clampLength(size_t n) { return n > 0xFFFF ? 0xFFFF : (uint16_t)n; }

// Compares the first la bytes of a with the first lb bytes of b, folded
// (as foldCompare: at most 255 bytes of each take part) or by byte.
int comparePrefixes(bool folded, const char *a, size_t la, const char *b, size_t lb)
{
    if (!folded) {
        int c = std::memcmp(a, b, la < lb ? la : lb);
        return c != 0 ? c : la < lb ? -1 : la > lb ? 1 : 0;
    }
    char x[256], y[256];
    size_t nx = la < 255 ? la : 255, ny = lb < 255 ? lb : 255;
    std::memcpy(x, a, nx);
    std::memcpy(y, b, ny);
    x[nx] = y[ny] = '\0';
    return foldCompareFast(x, y);
}

} // namespace

DicOrderKeys dicOrderKeys(int type, const char *headword)
{
    DicOrderKeys k{};
    const char *start = headword;
    size_t indexed = type == 'E' || type == 'F' ? markedHeadword(headword, &start) : indexedHeadword(type, headword, &start);
    size_t skipped = (size_t)(start - headword); // leading spaces, none in a well-formed headword
    k.indexed = clampLength(skipped + indexed);
    k.run = clampLength(singleByteRunLength(headword));
    k.lead = clampLength(leadWordLength(headword));
    size_t key = sortKeyLength(type, start, indexed);
    k.primary = clampLength(skipped + (key > 0 ? key : indexed));
    return k;
}

int compareDicHeadwords(int type, const char *a, const DicOrderKeys &ka, const char *b, const DicOrderKeys &kb)
{
    bool folded = foldsCase(type) != 0;
    int c = comparePrefixes(folded, a, ka.primary, b, kb.primary);
    if (c != 0 || type == 'P') return c != 0 ? c : std::strcmp(a, b);
    if (type == 'E' || type == 'F') {
        c = comparePrefixes(folded, a, ka.run, b, kb.run);
        if (c != 0) return c;
    }
    c = comparePrefixes(folded, a, ka.lead, b, kb.lead);
    if (c == 0) c = comparePrefixes(folded, a, ka.indexed, b, kb.indexed);
    return c != 0 ? c : std::strcmp(a, b);
}

// --- The look-up's reading -------------------------------------------------

namespace {

bool isLineEnd(unsigned char c) { return c == '\r' || c == '\n' || c == '\0'; }

// The first CR, LF or zero byte from p on; guard is the buffer's final zero.
unsigned char *findLineEnd(unsigned char *p, const unsigned char *guard, bool plain)
{
    if (!plain) {
#ifdef __SSE2__
        // The three kinds at once, 16 bytes at a time while the buffer lasts.
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
        for (; p + 16 <= guard + 1; p += 16) {
            __m128i v = _mm_loadu_si128((const __m128i *)p);
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
            int mask = _mm_movemask_epi8(hit);
            if (mask != 0) return p + __builtin_ctz((unsigned)mask);
        }
#endif
    }
    while (!isLineEnd(*p)) ++p;
    return p;
}

// The first colon, CR, LF or zero byte from p on; guard as findLineEnd's.
unsigned char *findColonOrLineEnd(unsigned char *p, const unsigned char *guard, bool plain)
{
#ifdef __SSE2__
    if (!plain) {
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), colon = _mm_set1_epi8(':');
        const __m128i zero = _mm_setzero_si128();
        for (; p + 16 <= guard + 1; p += 16) {
            __m128i v = _mm_loadu_si128((const __m128i *)p);
            __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_cmpeq_epi8(v, colon)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
            int mask = _mm_movemask_epi8(hit);
            if (mask != 0) return p + __builtin_ctz((unsigned)mask);
        }
    }
#endif
    while (!isLineEnd(*p) && *p != ':') ++p;
    return p;
}

// E and F: the mark, then (unless a hyphen or a digit follows it) the
// headword up to the colon, without the spaces before it.
DicRecordCut cutMarked(unsigned char *rec, const unsigned char *guard, bool plain)
{
    DicRecordCut cut{nullptr, nullptr, rec};
    unsigned char *p = rec;
    if (p[0] != kMark0 || p[1] != kMark1) return cut;
    p += 2;
    if (*p == '-' || asciiIsDigit(*p)) {
        cut.next = p;
        return cut;
    }
    while (*p == ' ') ++p;
    unsigned char *colon = findColonOrLineEnd(p, guard, plain);
    if (*colon != ':') {
        cut.next = colon;
        return cut;
    }
    *colon = '\0';
    for (unsigned char *q = colon; q > p && q[-1] == ' '; --q) q[-1] = '\0';
    cut.head = p;
    cut.body = colon + 1;
    while (*cut.body == ' ') ++cut.body;
    return cut;
}

// S and T: after leading spaces, the headword up to the first space (S) or
// TAB (T); the body after every following space and TAB.
DicRecordCut cutSeparated(char type, unsigned char *rec)
{
    DicRecordCut cut{nullptr, nullptr, rec};
    unsigned char *p = rec;
    while (*p == ' ') ++p;
    unsigned char *sep = p;
    while (!isLineEnd(*sep) && *sep != '\t' && !(type == 'S' && *sep == ' ')) ++sep;
    if (!((type == 'T' && *sep == '\t') || (type == 'S' && *sep == ' '))) {
        cut.next = sep;
        return cut;
    }
    *sep = '\0';
    cut.head = p;
    cut.body = sep + 1;
    while (*cut.body == ' ' || *cut.body == '\t') ++cut.body;
    return cut;
}

} // namespace

DicRecordCut cutLookupRecord(char type, unsigned char *rec, const unsigned char *guard, bool plain)
{
    if (type == 'P') {
        // The headword line after its spaces; the body is the next line.
        unsigned char *head = rec;
        while (*head == ' ') ++head;
        return DicRecordCut{head, endLookupLine(head, guard, plain), rec};
    }
    if (type == 'E' || type == 'F') return cutMarked(rec, guard, plain);
    return cutSeparated(type, rec);
}

DicRecordSpan spanLookupRecord(char type, const unsigned char *rec, const unsigned char *guard)
{
    switch (type) {
    case 'E': return spanRecord<'E'>(rec, guard);
    case 'F': return spanRecord<'F'>(rec, guard);
    case 'P': return spanRecord<'P'>(rec, guard);
    case 'S': return spanRecord<'S'>(rec, guard);
    case 'T': return spanRecord<'T'>(rec, guard);
    default: return spanRecord<0>(rec, guard);
    }
}

const unsigned char *lookupLineEndWithin(const unsigned char *p, const unsigned char *guard, size_t most)
{
    const unsigned char *limit = (size_t)(guard - p) < most ? guard : p + most;
#ifdef __SSE2__
    // Long lines first 64 bytes at a time, by the bytes up to CR alone
    // (a byte is at most CR when the lesser of it and CR is itself); the
    // 16 bytes at a time below find which byte ends the line.
    const __m128i upToCr = _mm_set1_epi8('\r');
    auto low = [&](const unsigned char *at) {
        __m128i v = _mm_loadu_si128((const __m128i *)at);
        return _mm_cmpeq_epi8(_mm_min_epu8(v, upToCr), v);
    };
    for (; p < limit && p + 64 <= guard + 1; p += 64) {
        __m128i any = _mm_or_si128(_mm_or_si128(low(p), low(p + 16)), _mm_or_si128(low(p + 32), low(p + 48)));
        if (_mm_movemask_epi8(any) != 0) break;
    }
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    for (; p < limit && p + 16 <= guard + 1; p += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, zero), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0) {
            p += __builtin_ctz((unsigned)mask);
            return p < limit ? p : limit;
        }
    }
#endif
    while (p < limit && !isLineEnd(*p)) ++p;
    return p < limit ? p : limit;
}

unsigned char *endLookupLine(unsigned char *p, const unsigned char *guard, bool plain)
{
    p = findLineEnd(p, guard, plain);
    if (*p == '\r') *p++ = '\0';
    if (*p == '\n') *p++ = '\0';
    return p;
}

namespace {

// A record whose lead word equals the word and ends at h + j: whether,
// without phrase matching, the rest of its headword makes it a longer word
// or a phrase, whose order key the word does not sort before.  false when
// the headword may end there (E and F: at its colon or the spaces before it,
// or at ';'; S: at the space; T: at the TAB) or has no order key to go by.
bool restGoesOn(char type, const unsigned char *h, int j)
{
    unsigned char y = h[j];
    bool marked = type == 'E' || type == 'F';
    if (type == 'S' || isLineEnd(y) || (marked && (y == ';' || y == ':')) || (type == 'T' && y == '\t')) return false;
    // E and F: the order key is the single-byte run, which must not be empty.
    if (marked && !kWord.word[h[0]]) return false;
    const unsigned char *rest = h + j + 1;
    while (*rest == ' ') ++rest;
    return asciiIsAlnum(*rest) || *rest >= 0x80 || isDicContinuation(*rest);
}

} // namespace

namespace {

// The eight bytes at p with their ASCII lower-case letters upper-cased where
// foldable holds 0x80, every other byte as it is.
inline uint64_t upperEight(const unsigned char *p, const unsigned char *foldable)
{
    uint64_t x, f;
    std::memcpy(&x, p, 8);
    std::memcpy(&f, foldable, 8);
    const uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    uint64_t low = x & ~highs;
    // High bit of each byte: at least 'a', above 'z' (no carry crosses a
    // byte: the low seven bits plus 0x1F or 0x05 stay below 0x100).
    uint64_t atLeastA = low + ones * (0x80 - 'a'), aboveZ = low + ones * (0x80 - 'z' - 1);
    uint64_t lower = atLeastA & ~aboveZ & ~x & f;
    return x - (lower >> 2); // 0x80 >> 2 is the 0x20 between the cases
}

// The general rules of leadAgainstWord from byte i of the headword at p on,
// where the bytes before agree with the word's and no pair is open.
DicLeadOrder leadFrom(const DicLeadWord &lw, const unsigned char *p, int i, bool marked, int *j)
{
    const unsigned char *w = (const unsigned char *)lw.word;
    bool folded = lw.folded;
    // Characters of the lead word equal on both sides (a pair byte for
    // byte) first, which the rules below would step over as they do.
    const unsigned char *kind = kLeadStep.kind[marked ? 1 : 0];
    const unsigned char *as = kLeadStep.compared[folded ? 1 : 0];
    while (i < 255) {
        unsigned char y = p[i], k = kind[y];
        if (k == STEP_SINGLE && as[y] == as[w[i]])
            ++i;
        else if (k == STEP_PAIR && sjisIsTrail(p[i + 1]) && y == w[i] && p[i + 1] == w[i + 1])
            i += 2;
        else
            break;
    }
    bool second = false; // p[i] is the second byte of a pair
    for (; i < 255; ++i) {
        unsigned char y = p[i], x = w[i];
        bool pairStart = false;
        if (!second) {
            bool inLead = true;
            if (kWord.word[y])
                inLead = !(marked && y == ':');
            else if (sjisIsLead(y) && sjisIsTrail(p[i + 1]))
                pairStart = true;
            else
                inLead = false;
            if (!inLead) {
                if (i == 0) return DicLeadOrder::UNKNOWN;
                *j = i;
                return x != 0 ? DicLeadOrder::BEGINS_WORD : DicLeadOrder::EQUALS;
            }
        }
        unsigned char fx = x, fy = y;
        if (folded && !second) {
            fx = asciiToUpper(x);
            fy = asciiToUpper(y);
        }
        if (fx != fy) {
            *j = i;
            return fx > fy ? DicLeadOrder::BEFORE : DicLeadOrder::UNKNOWN;
        }
        second = pairStart;
    }
    return DicLeadOrder::UNKNOWN;
}

// The lead word at the front of the record at rec, against the word, as
// the look-up compares them.  *h is where the headword begins, *j where its
// lead word ends (BEGINS_WORD, EQUALS) or differs from the word (BEFORE).
//
// The headword begins after the mark unless spaces come first, and its lead
// word goes on as far as the word and the headword agree, byte for byte.  A
// colon ends an E or F headword, and with it the lead word.  Agreeing bytes
// keep the pairs of both sides in step.  Over the word's first single-byte
// characters and pairs (its run) eight bytes are compared at a time; the
// first byte that differs there, or the one after a run that is the whole
// word, decides at once.
__attribute__((always_inline)) inline DicLeadOrder leadAgainstWord(const DicLeadWord &lw, const unsigned char *rec,
                                                                   const unsigned char **h, int *j)
{
    bool marked = lw.type == 'E' || lw.type == 'F';
    const unsigned char *p = rec;
    if (marked) {
        if (p[0] != kMark0 || p[1] != kMark1) return DicLeadOrder::UNKNOWN;
        p += 2;
    } else if (lw.type != 'S' && lw.type != 'T') {
        return DicLeadOrder::UNKNOWN;
    }
    *h = p;
    size_t run = lw.run, i = 0;
    for (;;) {
        if (i >= run) break;
        if (p + i + 8 > lw.readEnd) {
            if (lw.foldable[i] == 0) --i; // to the pair's first byte
            return leadFrom(lw, p, (int)i, marked, j);
        }
        uint64_t r, c;
        if (lw.folded) {
            r = upperEight(p + i, lw.foldable + i);
        } else {
            std::memcpy(&r, p + i, 8);
        }
        std::memcpy(&c, lw.compared + i, 8);
        uint64_t d = r ^ c;
        size_t left = run - i;
        if (left < 8) d |= ~0ull << (8 * left); // the run ends there
        if (d == 0) {
            i += 8;
            continue;
        }
        i += (size_t)__builtin_ctzll(d) / 8;
        break;
    }
    // Here the bytes before i agree, and the word's byte x is one of its
    // run's, which the headword's byte y differs from, or its end.
    unsigned char x = (unsigned char)lw.word[i];
    if (i == run && x != 0) return leadFrom(lw, p, (int)i, marked, j);
    unsigned char y = p[i];
    if (i < run && lw.foldable[i] == 0) {
        // The second byte of a pair of the word: the headword's pair when
        // y can stand second, compared by byte; else its lead word ended
        // before the pair.
        if (sjisIsTrail(y)) {
            *j = (int)i;
            return x > y ? DicLeadOrder::BEFORE : DicLeadOrder::UNKNOWN;
        }
        if (i == 1) return DicLeadOrder::UNKNOWN;
        *j = (int)i - 1;
        return DicLeadOrder::BEGINS_WORD;
    }
    unsigned char k = kLeadStep.kind[marked ? 1 : 0][y];
    if (k == STEP_SINGLE || (k == STEP_PAIR && sjisIsTrail(p[i + 1]))) {
        // A character of the lead word, compared by its first byte.
        *j = (int)i;
        const unsigned char *as = kLeadStep.compared[lw.folded ? 1 : 0];
        return as[x] > as[y] ? DicLeadOrder::BEFORE : DicLeadOrder::UNKNOWN;
    }
    if (i == 0) return DicLeadOrder::UNKNOWN;
    *j = (int)i;
    return x != 0 ? DicLeadOrder::BEGINS_WORD : DicLeadOrder::EQUALS;
}

} // namespace

void prepareLeadWord(char type, bool folded, const char *word, const unsigned char *readEnd, unsigned char *area,
                     DicLeadWord *out)
{
    const unsigned char *kind = kLeadStep.kind[type == 'E' || type == 'F' ? 1 : 0];
    const unsigned char *as = kLeadStep.compared[folded ? 1 : 0];
    const unsigned char *w = (const unsigned char *)word;
    unsigned char *foldable = area + DIC_LEAD_AREA / 2;
    const size_t most = DIC_LEAD_AREA / 2 - 8;
    size_t run = 0;
    for (;;) {
        unsigned char k = kind[w[run]];
        if (k == STEP_SINGLE && run + 1 <= most) {
            area[run] = as[w[run]];
            foldable[run++] = 0x80;
        } else if (k == STEP_PAIR && sjisIsTrail(w[run + 1]) && run + 2 <= most) {
            area[run] = w[run];
            area[run + 1] = w[run + 1];
            foldable[run] = 0x80;
            foldable[run + 1] = 0;
            run += 2;
        } else {
            break;
        }
    }
    std::memset(area + run, 0, 8);
    std::memset(foldable + run, 0, 8);
    *out = DicLeadWord{word, type, folded, run, area, foldable, readEnd};
}

DicLeadOrder recordLeadOrder(const DicLeadWord &word, const unsigned char *rec)
{
    const unsigned char *h = nullptr;
    int j = 0;
    return leadAgainstWord(word, rec, &h, &j);
}

bool recordPassedOver(const DicLeadWord &word, const unsigned char *rec, bool prefixes, bool phrases)
{
    const unsigned char *h = nullptr;
    int j = 0;
    switch (leadAgainstWord(word, rec, &h, &j)) {
    case DicLeadOrder::BEFORE:
        return true;
    case DicLeadOrder::BEGINS_WORD:
        // A lead word that ends before the word sorts before it, unless it
        // matches the word by beginning it.
        return !prefixes;
    case DicLeadOrder::EQUALS:
        return !phrases && restGoesOn(word.type, h, j);
    default:
        return false;
    }
}

int recordLeadSortsBefore(const DicLeadWord &word, const unsigned char *rec, bool prefixes)
{
    const unsigned char *h = nullptr;
    int j = 0;
    DicLeadOrder o = leadAgainstWord(word, rec, &h, &j);
    if (o == DicLeadOrder::BEFORE) return j + 1;
    return o == DicLeadOrder::BEGINS_WORD && !prefixes ? 256 : 0;
}

bool recordLeadEquals(const DicLeadWord &word, const unsigned char *rec)
{
    return recordLeadOrder(word, rec) == DicLeadOrder::EQUALS;
}

bool headwordGoesOn(char type, const unsigned char *head, size_t leadLength)
{
    return restGoesOn(type, head, (int)leadLength);
}

size_t orderedLeadLength(char type, const unsigned char *rec)
{
    bool marked = type == 'E' || type == 'F';
    const unsigned char *p = rec;
    if (marked) {
        if (p[0] != kMark0 || p[1] != kMark1 || p[2] == '-' || asciiIsDigit(p[2])) return 0;
        p += 2;
    } else if (type != 'S' && type != 'T') {
        return 0;
    }
    size_t i = 0;
    while (i < 255) {
        if (kWord.word[p[i]] && !(marked && p[i] == ':'))
            ++i;
        else if (sjisIsLead(p[i]) && sjisIsTrail(p[i + 1]))
            i += 2;
        else
            break;
    }
    return i < 255 ? i : 0;
}

unsigned char *nextLookupLine(unsigned char *p, const unsigned char *guard)
{
    p = findLineEnd(p, guard, false);
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    return p;
}

bool isDicContinuation(unsigned char c)
{
    switch (c) {
    case '"': case '$': case '\'': case '(': case '.': case '@': case '[': case '\\': case '~':
        return true;
    default:
        return false;
    }
}

unsigned char *leadWordEnd(unsigned char *p) { return p + leadWordLength((const char *)p); }

unsigned char *singleByteRunEnd(unsigned char *p) { return p + singleByteRunLength((const char *)p); }

bool blockBeginsWithKey(char type, const unsigned char *text, size_t length, const char *key)
{
    // The first line as the builder reads it: at most 4086 bytes, up to its
    // CR or LF.
    char line[4086 + 1];
    size_t n = 0;
    while (n < length && n < sizeof line - 1 && text[n] != '\r' && text[n] != '\n') {
        line[n] = (char)text[n];
        ++n;
    }
    line[n] = '\0';
    const char *from = line;
    if ((type == 'E' || type == 'F') && classifyMarkedLine(line, &from) == DIC_LINE_NON_ENTRY) return false;
    const char *start;
    size_t headLength = indexedHeadword(type, from, &start);
    char made[6];
    makeBlockKey(start, headLength, made);
    return std::memcmp(made, key, 6) == 0;
}
