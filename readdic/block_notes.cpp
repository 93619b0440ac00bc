// Block notes (see block_notes.h).
#include "block_notes.h"

#include "formats.h"
#include "record_span.h"
#include "sjis.h"

#include <algorithm>
#include <cstring>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif


namespace {

// The comparisons of the look-up reach at most 255 bytes of each side.
enum : size_t { REACH = 255 };

// The hash of a compared form, one step per character (a lead byte and
// the trail byte after it, or one byte), so that a word's beginnings are
// hashed in one pass over it.
struct Hasher {
    uint32_t h = 2166136261u;
    void add(uint32_t character) { h = (h ^ character) * 16777619u; }
    uint16_t value() const { return (uint16_t)(h ^ h >> 16); }
};

// A pair as the hash takes it: its two bytes as one load gives them (in
// the machine's order, the same for every hash), apart from every byte.
inline uint32_t pairCharacter(const unsigned char *p)
{
    uint16_t both;
    std::memcpy(&both, p, 2);
    return 0x10000u | both;
}

// The characters of n bytes at p, by the step the hash takes: a pair is a
// lead byte and a trail byte within the n bytes.
inline size_t characterStep(const unsigned char *p, size_t i, size_t n)
{
    return i + 1 < n && sjisIsLead(p[i]) && sjisIsTrail(p[i + 1]) ? 2 : 1;
}

uint16_t hashOf(const unsigned char *p, size_t n)
{
    Hasher h;
    for (size_t i = 0; i < n;) {
        size_t step = characterStep(p, i, n);
        h.add(step == 2 ? pairCharacter(p + i) : p[i]);
        i += step;
    }
    return h.value();
}

// Per layout kind (marked: E and F, where a colon ends the headword) and
// folding, per byte: LEAD_BYTE for a lead byte, 0 for a byte that ends a
// lead word, else (a word character, none of them a lead byte or below
// 0x20) the byte as a comparison sees it, upper-cased when folded; then,
// per byte, 1 for a trail byte (next to the first, so that one address
// reaches both).
enum : unsigned char { LEAD_BYTE = 1 };
enum : size_t { TRAIL = 256 };
struct LeadTables {
    unsigned char byte[2][2][2 * 256];
    constexpr LeadTables() : byte()
    {
        for (int marked = 0; marked < 2; ++marked)
            for (int folded = 0; folded < 2; ++folded)
                for (int c = 1; c < 256; ++c) {
                    byte[marked][folded][TRAIL + c] = sjisTrailByte(c) ? 1 : 0;
                    bool word = dicWordChar(c) && !(marked && c == ':');
                    bool lower = c >= 'a' && c <= 'z';
                    byte[marked][folded][c] = sjisLeadByte(c) ? LEAD_BYTE
                                              : !word         ? 0
                                                              : (unsigned char)(folded && lower ? c - 32 : c);
                }
    }
};
constexpr LeadTables kLead;

// A headword's lead word as the notes read it.
struct Lead {
    size_t length; // as leadWordLengthWithin finds it in the headword
    size_t run;    // its single-byte run: up to its first pair
    uint16_t hash; // of its compared form
};

// Reads the lead word at the front of a headword (of an E or F record when
// marked) in one pass: its length, its run, and the whole of it copied to
// out, folded (when folded) as sjisUpper folds the form a comparison sees
// (its pairs as they are, its single bytes upper-cased), with its hash.
// The headword ends at a byte that goes on no lead word and is no trail
// byte (the colon or a space of E and F, the space of S, the TAB of T, the
// line end of P), so the lead word ends by itself within it.  The copy is
// not cut at REACH: its first REACH bytes are the same either way (a pair
// across the cut leaves its lead byte there as it is), and only the hashes
// of shorter lead words are kept.  out has room for the lead word: it is
// no longer than its record.
template <bool Marked, bool Folded>
inline __attribute__((always_inline)) Lead readLead(const unsigned char *head, unsigned char *out)
{
    const unsigned char *table = kLead.byte[Marked][Folded];
    Hasher h;
    const unsigned char *p = head;
    unsigned char u;
    // The single-byte run, then single bytes and pairs.
    while ((u = table[*p]) > LEAD_BYTE) {
        *out++ = u;
        h.add(u);
        ++p;
    }
    size_t run = (size_t)(p - head);
    for (;;) {
        unsigned char c = *p;
        if ((u = table[c]) > LEAD_BYTE) {
            *out++ = u;
            h.add(u);
            ++p;
        } else if (u == LEAD_BYTE && table[TRAIL + p[1]] != 0) {
            uint16_t both; // read once: out may be anywhere
            std::memcpy(&both, p, 2);
            std::memcpy(out, &both, 2);
            out += 2;
            h.add(0x10000u | both);
            p += 2;
        } else {
            return Lead{(size_t)(p - head), run, h.value()};
        }
    }
}

// Whether the n bytes at p are those at q, both in a block whose buffer
// ends at guard (a zero byte): 8 bytes a step where the buffer lasts.
inline bool beginsWith(const unsigned char *p, const unsigned char *q, size_t n, const unsigned char *guard)
{
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n <= 16 && p + 16 <= guard + 1 && q + 16 <= guard + 1) {
        uint64_t a0, a1, b0, b1;
        std::memcpy(&a0, p, 8);
        std::memcpy(&a1, p + 8, 8);
        std::memcpy(&b0, q, 8);
        std::memcpy(&b1, q + 8, 8);
        uint64_t low = n >= 8 ? ~(uint64_t)0 : ((uint64_t)1 << 8 * n) - 1;
        uint64_t high = n <= 8 ? 0 : n == 16 ? ~(uint64_t)0 : ((uint64_t)1 << 8 * (n - 8)) - 1;
        return (((a0 ^ b0) & low) | ((a1 ^ b1) & high)) == 0;
    }
#endif
    return std::memcmp(p, q, n) == 0;
}

// A compared form in the block being noted: n bytes at p, no zero byte
// among them.
struct Form {
    const unsigned char *p;
    size_t n;
};

// strcmp of two forms in the area that ends at limit, 8 bytes a step where
// both have that many to read there (the bytes past a form are masked
// off): neighbouring lead words share their fronts.
inline __attribute__((always_inline)) int compareForms(Form a, Form b, const unsigned char *limit)
{
    size_t m = std::min(a.n, b.n), i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (m > 0 && a.p + m + 7 <= limit && b.p + m + 7 <= limit) {
        for (;; i += 8) {
            uint64_t x, y;
            std::memcpy(&x, a.p + i, 8);
            std::memcpy(&y, b.p + i, 8);
            uint64_t d = x ^ y;
            if (m - i < 8) d &= ((uint64_t)1 << 8 * (m - i)) - 1;
            if (d != 0) {
                i += (size_t)__builtin_ctzll(d) / 8; // the first byte that differs
                return (int)a.p[i] - (int)b.p[i];
            }
            if (m - i <= 8) break;
        }
        return a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
    }
#endif
    while (i < m && a.p[i] == b.p[i]) ++i;
    if (i < m) return (int)a.p[i] - (int)b.p[i];
    return a.n < b.n ? -1 : a.n > b.n ? 1 : 0;
}

// Keeps form (n bytes) as key.
void keepKey(DicNoteKey *key, Form form)
{
    const unsigned char *p = form.p;
    size_t n = form.n;
    key->length = (uint8_t)std::min<size_t>(n, DIC_NOTE_KEY);
    key->whole = n <= DIC_NOTE_KEY ? 1 : 0;
    if (key->length > 0) std::memcpy(key->bytes, p, key->length); // an empty form may have no bytes at all
}

// Bytes that a (n bytes) and key have in common at their fronts; a has
// DIC_NOTE_KEY bytes to read (a word's form, zero bytes after it).
size_t commonLength(const unsigned char *a, size_t n, const DicNoteKey &key)
{
    size_t m = std::min<size_t>(n, key.length), i = 0;
#ifdef __SSE2__
    static_assert(DIC_NOTE_KEY == 16, "a key is one vector");
    __m128i x = _mm_loadu_si128((const __m128i *)a), y = _mm_loadu_si128((const __m128i *)key.bytes);
    unsigned differ = ~(unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)) & 0xFFFFu;
    i = differ != 0 ? (size_t)__builtin_ctz(differ) : (size_t)DIC_NOTE_KEY;
    return std::min(i, m);
#else
    while (i < m && a[i] == key.bytes[i]) ++i;
    return i;
#endif
}

// Whether hash is among count hashes: 8 at a time, then one by one.
bool holds(const uint16_t *hashes, size_t count, uint16_t hash)
{
    size_t i = 0;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi16((short)hash);
    __m128i seen = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8)
        seen = _mm_or_si128(seen, _mm_cmpeq_epi16(_mm_loadu_si128((const __m128i *)(hashes + i)), wanted));
    if (_mm_movemask_epi8(seen) != 0) return true;
#endif
    bool found = false;
    for (; i < count; ++i) found |= hashes[i] == hash;
    return found;
}

} // namespace

void prepareNoteWord(char type, const char *word, DicNoteWord *out)
{
    bool folded = foldsCase(type) != 0;
    size_t n = strnlen(word, DIC_WORD_AREA - 1);
    std::memcpy(out->form, word, n);
    std::memset(out->form + n, 0, sizeof out->form - n); // read a key's length at a time
    if (folded) sjisUpper((char *)out->form);
    out->length = std::strlen((const char *)out->form);
    out->hashCount = 0;
    if (!hasKanaOrLeadByte(word)) {
        // An English word matches a lead word equal to it only.
        out->lengths[out->hashCount] = (uint8_t)out->length;
        out->hashes[out->hashCount++] = hashOf(out->form, out->length);
        return;
    }
    // A Japanese word also matches every lead word that begins it; a lead
    // word ends only between characters, so the beginnings that end there
    // are the ones to ask about (the empty one included), shortest first.
    // The form steps by the word's characters: folding changes no lead or
    // trail byte.
    Hasher h;
    const unsigned char *f = out->form;
    out->lengths[out->hashCount] = 0;
    out->hashes[out->hashCount++] = h.value();
    for (size_t i = 0; i < out->length;) {
        size_t step = characterStep(f, i, out->length);
        h.add(step == 2 ? pairCharacter(f + i) : f[i]);
        i += step;
        out->lengths[out->hashCount] = (uint8_t)i;
        out->hashes[out->hashCount++] = h.value();
    }
}

namespace {

// headwordGoesOn for a headword of a dictionary of type Type whose lead word
// (leadLength bytes, its single-byte run run bytes) ends before the
// headword does, from its rest as the note read it: the first byte after
// the spaces that follow the byte ending the lead word, when that lies in
// the headword (restWithin), and whether it goes on (restGoesOn).  The
// byte ending the lead word is inside the headword, so it is no line end,
// nor a TAB of T or a colon of E and F (those end the headword); a rest
// that reaches the headword's end is read again as it stands.
template <char Type>
inline bool goesOnAsPhrase(const unsigned char *head, size_t leadLength, size_t run, bool restWithin,
                           bool restGoesOn)
{
    constexpr bool marked = Type == 'E' || Type == 'F';
    if (!restWithin) return headwordGoesOn(Type, head, leadLength);
    if (Type == 'S' || (marked && (head[leadLength] == ';' || run == 0))) return false;
    return restGoesOn;
}

// Notes the records of a block of a dictionary of type Type (see noteBlock).
template <char Type>
void noteRecords(DicBlockNotes *notes, int entry, const unsigned char *text, uint16_t length, unsigned char *scratch)
{
    constexpr bool marked = Type == 'E' || Type == 'F';
    constexpr bool folded = Type == 'E' || Type == 'S' || Type == 'T';
    constexpr bool layoutOrdered = marked || Type == 'S' || Type == 'T';
    // The block's lists are written in room for every record a block can
    // hold (each takes a byte at least), made once and not on the stack
    // (fresh pages), then join the notes' lists, which grow by doubling.
    DicNoteRoom &work = notes->room;
    constexpr size_t ROOM = (size_t)DIC_BLOCK_BUFFER + 1;
    if (!work.lines) work.lines.reset(new (std::nothrow) uint16_t[ROOM]);
    if (!work.passEqual) work.passEqual.reset(new (std::nothrow) uint8_t[ROOM]);
    if (!work.hashes) work.hashes.reset(new (std::nothrow) uint16_t[ROOM]);
    if (!work.plainHashes) work.plainHashes.reset(new (std::nothrow) uint16_t[ROOM]);
    // Without room the block stays unnoted: its walks read it whole.
    if (!work.lines || !work.passEqual || !work.hashes || !work.plainHashes) return;
    uint16_t *lineOut = work.lines.get(), *hashOut = work.hashes.get(), *plainOut = work.plainHashes.get();
    uint8_t *passOut = work.passEqual.get();
    // The block is read as the matcher cuts it, without writing into it; the
    // compared forms of its lead words are built in scratch (together no
    // longer than the block).
    const unsigned char *guard = text + DIC_BLOCK_BUFFER;
    const unsigned char *end = text + length;
    unsigned char *forms = scratch;
    const unsigned char *limit = scratch + DIC_BLOCK_BUFFER + 1;

    DicBlockNote note{};
    note.hashStart = (uint32_t)notes->hashes.size();
    // Lead words that may make the block answer: every one with phrases
    // (the host's text decides), without phrases only those whose rest lets
    // them match or stop the walk.
    Form greatest{text, 0}, least{text, 0}, greatestLead{text, 0}, last{text, 0};
    // The record before with a headword: where it begins, its lead word.
    struct Before {
        const unsigned char *head;
        Lead lead;
        Form form;
    } before{nullptr, Lead{0, 0, 0}, Form{text, 0}};
    bool greatestPasses = true;  // every record of that order key passes when equal
    bool greatestIsLast = false; // the greatest order key is the last lead word, whole
    bool any = false;
    bool ascend = true;
    size_t lineStart = notes->lines.size();
    // Record by record, to the block's end or its first zero byte.
    const unsigned char *rec = text;
    while (rec < end && *rec != '\0') {
        *lineOut++ = (uint16_t)(rec - text);
        *passOut++ = 0; // set below for a record of an ascending block
        DicRecordSpan span = spanRecord<Type>(rec, guard);
        if (span.head == nullptr) {
            ascend = false;
            rec = span.next;
            continue;
        }
        // The headword as the cut leaves it: its lead word, and the byte
        // after it (zero at the headword's end).
        const unsigned char *head = span.head;
        // The phrases of a word follow one another in E and F, where the
        // lead word is a headword's first word: that of the record before
        // is taken again, form and all, when the headword begins with its
        // bytes and goes on with none a lead word goes on with (those bytes
        // then lie in the headword: none of them ends it).
        bool again = marked && before.head != nullptr && before.lead.length < (size_t)(guard - head) &&
                     kLead.byte[marked][folded][head[before.lead.length]] == 0 &&
                     beginsWith(head, before.head, before.lead.length, guard);
        Lead lead = before.lead;
        Form form = before.form;
        if (!again) {
            lead = readLead<marked, folded>(head, forms);
            form = Form{forms, std::min<size_t>(lead.length, REACH)};
            forms += form.n;
        }
        before = Before{head, lead, form};
        size_t leadLength = lead.length;
        const unsigned char *endPos = head + leadLength;
        unsigned char endByte = endPos < span.headEnd ? *endPos : 0;
        // The rest after the byte that ends the lead word: its first byte
        // after spaces, when the headword holds one, and whether that goes
        // on as a word or a phrase.
        bool restWithin = false;
        unsigned char r = 0;
        if (endByte != 0) {
            const unsigned char *rest = endPos + 1;
            while (rest < span.headEnd && *rest == ' ') ++rest;
            restWithin = rest < span.headEnd;
            r = restWithin ? *rest : 0;
        }
        bool restGoesOn = restWithin && (asciiIsAlnum(r) || r >= 0x80 || isDicContinuation(r));
        // The lead word the first-bytes rules read (orderedLeadLength): the
        // headword's from its first byte, when it has one of under 255 bytes.
        // While they ascend, the last lead word is the greatest so far and
        // the first the least, so this one is compared with the last only.
        bool inOrder = false;
        int afterLast = 1;
        if (ascend) {
            bool ordered = layoutOrdered && head == rec + (marked ? 2 : 0) && leadLength > 0 && leadLength < REACH;
            // The last lead word is the one before while they ascend.
            afterLast = !ordered ? -1 : again ? 0 : -compareForms(last, form, limit);
            if (afterLast < 0) ascend = false;
            // Only a block whose lead words ascend is stepped over by the
            // flags; its lead words are the ones the first-bytes rules read.
            // A lead word that ends the headword ends at its separator (or
            // the spaces before an E or F colon): no rest goes on then.
            if (ascend && endPos < span.headEnd && goesOnAsPhrase<Type>(head, leadLength, lead.run, restWithin, restGoesOn))
                passOut[-1] = 1;
            inOrder = ascend && any;
            last = form;
        }
        // The order key: the single-byte run of an E or F headword when it
        // is not empty, else the lead word.  The order test compares with it
        // again (and an equal key passes) for P and S, for T unless the lead
        // word is empty, for E and F when the run is not empty.  The run has
        // no lead byte, so its compared form begins the lead word's.
        size_t runLength = marked ? lead.run : 0;
        bool run = runLength > 0;
        bool compared = Type == 'P' || Type == 'S' || (Type == 'T' && leadLength > 0) || run;
        if (leadLength < DIC_WORD_AREA) {
            bool firstHash = hashOut == work.hashes.get();
            *hashOut++ = lead.hash;
            if (firstHash || (!inOrder && compareForms(form, least, limit) < 0)) least = form;
            if (firstHash || inOrder || compareForms(form, greatestLead, limit) > 0) greatestLead = form;
            // Without phrases, a rest that goes on as a word gives -1: the
            // record then only passes or stops by its order key.
            bool matches = endByte == 0 || (endByte == ';' && marked) || !restGoesOn;
            if (matches || !compared) *plainOut++ = lead.hash;
        }
        // While the lead words ascend, a whole lead word as the key is
        // after every key before it (each begins an earlier lead word)
        // when it is after the last lead word, and equals the greatest
        // when that is the last lead word and this one equals it.
        Form key{form.p, run ? std::min(runLength, form.n) : form.n};
        bool whole = key.n == form.n;
        int c = !any                                                                ? 1
                : inOrder && (!marked || (whole && (afterLast > 0 || greatestIsLast))) ? afterLast
                                                                                       : compareForms(key, greatest, limit);
        if (c > 0) {
            greatest = key;
            greatestPasses = compared;
        } else if (c == 0) {
            greatestPasses = greatestPasses && compared;
        }
        greatestIsLast = c >= 0 && whole;
        any = true;
        rec = span.next;
    }

    note.hashCount = (uint16_t)(hashOut - work.hashes.get());
    notes->hashes.insert(notes->hashes.end(), work.hashes.get(), hashOut);
    note.plainHashStart = (uint32_t)notes->hashes.size();
    note.plainHashCount = (uint16_t)(plainOut - work.plainHashes.get());
    notes->hashes.insert(notes->hashes.end(), work.plainHashes.get(), plainOut);
    notes->lines.insert(notes->lines.end(), work.lines.get(), lineOut);
    notes->passEqual.insert(notes->passEqual.end(), work.passEqual.get(), passOut);
    note.noRecords = any ? 0 : 1;
    // The whole block was walked: no zero byte ended it early.
    note.leadsAscend = ascend && any && rec >= end ? 1 : 0;
    keepKey(&note.maxKey, greatest);
    keepKey(&note.leastLead, least);
    keepKey(&note.greatestLead, greatestLead);
    note.maxPassesEqual = greatestPasses ? 1 : 0;
    note.lineStart = (uint32_t)lineStart;
    note.lineCount = (uint16_t)(notes->lines.size() - lineStart);
    note.known = 1;
    notes->noted.push_back(note);
    notes->noteOf[(size_t)entry] = (uint16_t)notes->noted.size();
}

} // namespace

constexpr size_t NOTES_BEFORE_ROOM = 16;

void noteBlock(DicBlockNotes *notes, int count, int entry, char type, const unsigned char *text, uint16_t length,
               unsigned char *scratch)
{
    if (notes->noteOf.size() != (size_t)count) {
        notes->noteOf.assign((size_t)count, 0);
        notes->noted.clear();
        notes->lines.clear();
        notes->passEqual.clear();
        notes->hashes.clear();
    }
    if (entry < 0 || entry >= count || notes->noteOf[(size_t)entry] != 0) return;
    // Once a run has noted a few blocks, the lists get room for every block
    // of the index at the rate so far: room not yet written costs nothing,
    // and the lists are no longer copied over as they grow (each copy
    // touching fresh pages).
    if (notes->noted.size() == NOTES_BEFORE_ROOM) {
        size_t blocks = (size_t)count, seen = notes->noted.size();
        auto roomFor = [blocks, seen](auto &list) {
            size_t want = list.size() / seen * blocks;
            if (want > list.capacity()) list.reserve(want);
        };
        roomFor(notes->lines);
        roomFor(notes->passEqual);
        roomFor(notes->hashes);
        notes->noted.reserve(blocks);
    }
    switch (type) {
    case 'E': return noteRecords<'E'>(notes, entry, text, length, scratch);
    case 'F': return noteRecords<'F'>(notes, entry, text, length, scratch);
    case 'P': return noteRecords<'P'>(notes, entry, text, length, scratch);
    case 'S': return noteRecords<'S'>(notes, entry, text, length, scratch);
    case 'T': return noteRecords<'T'>(notes, entry, text, length, scratch);
    default: return noteRecords<0>(notes, entry, text, length, scratch);
    }
}

const DicBlockNote *blockNote(const DicBlockNotes *notes, int entry)
{
    if (notes == nullptr || entry < 0 || (size_t)entry >= notes->noteOf.size() || notes->noteOf[(size_t)entry] == 0)
        return nullptr;
    const DicBlockNote &note = notes->noted[notes->noteOf[(size_t)entry] - 1u];
    return note.known ? &note : nullptr;
}

bool blockCannotAnswer(const DicBlockNotes *notes, int entry, const DicNoteWord *word, bool phrases)
{
    if (entry < 0 || (size_t)entry >= notes->noteOf.size() || notes->noteOf[(size_t)entry] == 0) return false;
    const DicBlockNote &note = notes->noted[notes->noteOf[(size_t)entry] - 1u];
    if (!note.known) return false;
    if (note.noRecords) return true;
    // No lead word may equal what the word can match.  The beginnings that
    // can equal one lie between the least lead word and the greatest: from
    // the word's first bytes in common with each, the beginnings up to some
    // length sort up to the greatest, and those from some length on from
    // the least (a beginning cut from a key kept in part may be either).
    const uint16_t *first = notes->hashes.data() + (phrases ? note.hashStart : note.plainHashStart);
    size_t count = phrases ? note.hashCount : note.plainHashCount;
    if (count > 0) {
        const unsigned char *w = word->form;
        const DicNoteKey &lo = note.leastLead, &hi = note.greatestLead;
        size_t low = commonLength(w, word->length, lo), high = commonLength(w, word->length, hi);
        bool afterHigh = high < hi.length ? w[high] > hi.bytes[high] : hi.whole != 0;
        bool pastLow = low < lo.length ? w[low] > lo.bytes[low] : true;
        for (int i = 0; i < word->hashCount; ++i) {
            size_t n = word->lengths[i];
            if (n > high && afterHigh) break; // this one and the longer ones sort after the greatest
            bool fromLow = n <= low ? lo.whole && n == lo.length : pastLow;
            if (fromLow && holds(first, count, word->hashes[i])) return false;
        }
    }
    // The word must sort after every order key (the greatest), or equal the
    // greatest where each record of it passes when equal.
    const DicNoteKey &max = note.maxKey;
    size_t n = std::min<size_t>(word->length, max.length), same = commonLength(word->form, word->length, max);
    if (same < n) return word->form[same] > max.bytes[same];
    if (!max.whole) return false;
    if (word->length > max.length) return true;
    return word->length == max.length && note.maxPassesEqual;
}
