// Block notes (see block_notes.h).
#include "block_notes.h"

#include "formats.h"
#include "sjis.h"

#include <algorithm>
#include <cstring>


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
        h.add(step == 2 ? 0x10000u | (uint32_t)p[i] << 8 | p[i + 1] : p[i]);
        i += step;
    }
    return h.value();
}

// Copies the first n bytes of a lead word (n at most 255) to out, folded
// (when folded) as sjisUpper folds the form a comparison sees: its pairs as
// they are, its single bytes upper-cased.  Result: the hash of the copy.
// In a lead word a lead byte is followed by a trail byte, the last one of
// the n bytes alone excepted.
uint16_t copyLead(const unsigned char *lead, size_t n, bool folded, unsigned char *out)
{
    Hasher h;
    for (size_t i = 0; i < n;) {
        unsigned char c = lead[i];
        if (sjisIsLead(c) && i + 1 < n) {
            out[i] = c;
            out[i + 1] = lead[i + 1];
            h.add(0x10000u | (uint32_t)c << 8 | lead[i + 1]);
            i += 2;
        } else {
            unsigned char u = folded ? asciiToUpper(c) : c;
            out[i++] = u;
            h.add(u);
        }
    }
    return h.value();
}

// A compared form in the block being noted: n bytes at p, no zero byte
// among them.
struct Form {
    const unsigned char *p;
    size_t n;
};

// strcmp of two forms.
int compareForms(Form a, Form b)
{
    size_t m = std::min(a.n, b.n), i = 0;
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

// Bytes that a (n bytes) and key have in common at their fronts.
size_t commonLength(const unsigned char *a, size_t n, const DicNoteKey &key)
{
    size_t m = std::min<size_t>(n, key.length), i = 0;
    while (i < m && a[i] == key.bytes[i]) ++i;
    return i;
}

// Whether hash is among count hashes.
bool holds(const uint16_t *hashes, size_t count, uint16_t hash)
{
    bool found = false;
    for (size_t i = 0; i < count; ++i) found |= hashes[i] == hash;
    return found;
}

} // namespace

void prepareNoteWord(char type, const char *word, DicNoteWord *out)
{
    bool folded = foldsCase(type) != 0;
    size_t n = strnlen(word, DIC_WORD_AREA - 1);
    std::memcpy(out->form, word, n);
    out->form[n] = '\0';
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
        h.add(step == 2 ? 0x10000u | (uint32_t)f[i] << 8 | f[i + 1] : f[i]);
        i += step;
        out->lengths[out->hashCount] = (uint8_t)i;
        out->hashes[out->hashCount++] = h.value();
    }
}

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
    bool folded = foldsCase(type) != 0;
    // The block is read as the matcher cuts it, without writing into it; the
    // compared forms of its lead words are built in scratch (together no
    // longer than the block) where they are folded, else read where they
    // stand.
    const unsigned char *guard = text + DIC_BLOCK_BUFFER;
    const unsigned char *end = text + length;
    unsigned char *forms = scratch;

    DicBlockNote note{};
    note.hashStart = (uint32_t)notes->hashes.size();
    // Lead words that may make the block answer: every one with phrases
    // (the host's text decides), without phrases only those whose rest lets
    // them match or stop the walk.  A record has at least a separator and a
    // line end.
    std::vector<uint16_t> &plainHashes = notes->plainHashes; // not on the stack: 16 KB of fresh pages
    plainHashes.clear();
    Form greatest{text, 0}, least{text, 0}, greatestLead{text, 0}, last{text, 0};
    bool greatestPasses = true; // every record of that order key passes when equal
    bool any = false;
    bool marked = type == 'E' || type == 'F';
    bool layoutOrdered = marked || type == 'S' || type == 'T';
    bool ascend = true;
    size_t lineStart = notes->lines.size();
    // Record by record, to the block's end or its first zero byte.
    const unsigned char *rec = text;
    while (rec < end && *rec != '\0') {
        notes->lines.push_back((uint16_t)(rec - text));
        notes->passEqual.push_back(0); // set below for a record of an ascending block
        DicRecordSpan span = spanLookupRecord(type, rec, guard);
        if (span.head == nullptr) {
            ascend = false;
            rec = span.next;
            continue;
        }
        // The headword as the cut leaves it: its lead word, and the byte
        // after it (zero at the headword's end).
        const unsigned char *head = span.head;
        size_t leadLength = leadWordLengthWithin(head, span.headEnd);
        const unsigned char *endPos = head + leadLength;
        unsigned char endByte = endPos < span.headEnd ? *endPos : 0;
        Form form{forms, std::min<size_t>(leadLength, REACH)};
        uint16_t hash = copyLead(head, form.n, folded, forms);
        forms += form.n;
        // The lead word the first-bytes rules read (orderedLeadLength): the
        // headword's from its first byte, when it has one of under 255 bytes.
        // While they ascend, the last lead word is the greatest so far and
        // the first the least, so this one is compared with the last only.
        bool inOrder = false;
        int afterLast = 1;
        if (ascend) {
            bool ordered = layoutOrdered && head == rec + (marked ? 2 : 0) && leadLength > 0 && leadLength < REACH;
            afterLast = ordered ? -compareForms(last, form) : -1;
            if (afterLast < 0) ascend = false;
            // Only a block whose lead words ascend is stepped over by the
            // flags; its lead words are the ones the first-bytes rules read.
            if (ascend && headwordGoesOn(type, head, leadLength)) notes->passEqual.back() = 1;
            inOrder = ascend && any;
            last = form;
        }
        // The order key: the single-byte run of an E or F headword when it
        // is not empty, else the lead word.  The order test compares with it
        // again (and an equal key passes) for P and S, for T unless the lead
        // word is empty, for E and F when the run is not empty.  The run has
        // no lead byte, so its compared form begins the lead word's.
        size_t runLength = marked ? std::min(singleByteRunLength((const char *)head), leadLength) : 0;
        bool run = runLength > 0;
        bool compared = type == 'P' || type == 'S' || (type == 'T' && leadLength > 0) || run;
        if (leadLength < DIC_WORD_AREA) {
            notes->hashes.push_back(hash);
            if (note.hashCount == 0 || (!inOrder && compareForms(form, least) < 0)) least = form;
            if (note.hashCount == 0 || inOrder || compareForms(form, greatestLead) > 0) greatestLead = form;
            ++note.hashCount;
            // Without phrases, a rest that goes on as a word gives -1: the
            // record then only passes or stops by its order key.
            bool matches = true;
            if (endByte != 0 && !(endByte == ';' && marked)) {
                const unsigned char *rest = endPos + 1;
                while (rest < span.headEnd && *rest == ' ') ++rest;
                unsigned char r = rest < span.headEnd ? *rest : 0;
                matches = !(asciiIsAlnum(r) || r >= 0x80 || isDicContinuation(r));
            }
            if (matches || !compared) plainHashes.push_back(hash);
        }
        Form key{form.p, run ? std::min(runLength, form.n) : form.n};
        int c = !any ? 1 : inOrder && !marked ? afterLast : compareForms(key, greatest);
        if (c > 0) {
            greatest = key;
            greatestPasses = compared;
        } else if (c == 0) {
            greatestPasses = greatestPasses && compared;
        }
        any = true;
        rec = span.next;
    }

    note.plainHashStart = (uint32_t)notes->hashes.size();
    note.plainHashCount = (uint16_t)plainHashes.size();
    notes->hashes.insert(notes->hashes.end(), plainHashes.begin(), plainHashes.end());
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
    size_t n = std::min<size_t>(word->length, max.length);
    int c = std::memcmp(word->form, max.bytes, n);
    if (c != 0) return c > 0;
    if (!max.whole) return false;
    if (word->length > max.length) return true;
    return word->length == max.length && note.maxPassesEqual;
}
