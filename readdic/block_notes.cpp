// Block notes (see block_notes.h).
#include "block_notes.h"

#include "formats.h"
#include "sjis.h"

#include <algorithm>
#include <cstring>

namespace {

// The comparisons of the look-up reach at most 255 bytes of each side.
enum : size_t { REACH = 255 };

struct Hasher {
    uint32_t h = 2166136261u;
    void add(unsigned char c) { h = (h ^ c) * 16777619u; }
    uint16_t value() const { return (uint16_t)(h ^ h >> 16); }
};

uint16_t hashOf(const unsigned char *p, size_t n)
{
    Hasher h;
    for (size_t i = 0; i < n; ++i) h.add(p[i]);
    return h.value();
}

// The form a comparison of the type sees: at most 255 bytes, folded in the
// folding types.  Result its length.
size_t comparedForm(bool folded, const unsigned char *text, unsigned char (&out)[REACH + 1])
{
    size_t n = strnlen((const char *)text, REACH);
    std::memcpy(out, text, n);
    out[n] = '\0';
    if (folded) sjisUpper((char *)out);
    return std::strlen((const char *)out);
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
    const unsigned char *w = (const unsigned char *)word;
    if (!hasKanaOrLeadByte(word)) {
        // An English word matches a lead word equal to it only.
        out->hashes[out->hashCount++] = hashOf(out->form, out->length);
        return;
    }
    // A Japanese word also matches every lead word that begins it; a lead
    // word ends only between characters, so the beginnings that end there
    // are the ones to ask about (the empty one included).
    Hasher h;
    size_t i = 0;
    out->hashes[out->hashCount++] = h.value();
    while (i < out->length) {
        size_t step = sjisIsLead(w[i]) && sjisIsTrail(w[i + 1]) ? 2 : 1;
        for (size_t k = 0; k < step && i < out->length; ++k) h.add(out->form[i++]);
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
    }
    if (entry < 0 || entry >= count || notes->noteOf[(size_t)entry] != 0) return;
    bool folded = foldsCase(type) != 0;
    std::memcpy(scratch, text, (size_t)length);
    std::memset(scratch + length, 0, (size_t)DIC_BLOCK_BUFFER + 1 - length);
    const unsigned char *guard = scratch + DIC_BLOCK_BUFFER;
    unsigned char *end = scratch + length;

    // Lead words that may make the block answer: every one with phrases
    // (the host's text decides), without phrases only those whose rest lets
    // them match or stop the walk.
    std::vector<uint16_t> all, withoutPhrases;
    unsigned char greatest[REACH + 1];
    size_t greatestLength = 0;
    bool greatestPasses = true; // every record of that order key passes when equal
    bool any = false;
    unsigned char rec0[REACH + 1];
    bool marked = type == 'E' || type == 'F';
    bool ascend = true;
    unsigned char lastLead[REACH + 1] = {};
    std::vector<uint16_t> starts;
    // The same cutting the matcher does, record by record, to the block's
    // end or its first zero byte.
    unsigned char *rec = scratch;
    while (rec < end && *rec != '\0') {
        starts.push_back((uint16_t)(rec - scratch));
        size_t ordered = ascend ? orderedLeadLength(type, rec) : 0;
        DicRecordCut cut = cutLookupRecord(type, rec, guard, false);
        if (cut.head == nullptr) {
            ascend = false;
            rec = endLookupLine(cut.next, guard, false);
            continue;
        }
        if (ordered == 0) {
            ascend = false;
        } else if (ascend) {
            unsigned char lead[REACH + 1];
            std::memcpy(lead, cut.head, ordered);
            lead[ordered] = '\0';
            if (folded) sjisUpper((char *)lead);
            if (std::strcmp((const char *)lastLead, (const char *)lead) > 0) ascend = false;
            std::memcpy(lastLead, lead, ordered + 1);
        }
        unsigned char *endPos = leadWordEnd(cut.head);
        unsigned char endByte = *endPos;
        *endPos = '\0';
        size_t leadLength = (size_t)(endPos - cut.head);
        // The order key: the single-byte run of an E or F headword when it
        // is not empty, else the lead word.  The order test compares with it
        // again (and an equal key passes) for P and S, for T unless the lead
        // word is empty, for E and F when the run is not empty.
        unsigned char *runEnd = singleByteRunEnd(cut.head);
        bool run = marked && runEnd > cut.head;
        bool compared = type == 'P' || type == 'S' || (type == 'T' && *cut.head != '\0') || run;
        if (leadLength < DIC_WORD_AREA) {
            size_t n = comparedForm(folded, cut.head, rec0);
            uint16_t h = hashOf(rec0, n);
            all.push_back(h);
            // Without phrases, a rest that goes on as a word gives -1: the
            // record then only passes or stops by its order key.
            bool matches = true;
            if (endByte != 0 && !(endByte == ';' && marked)) {
                unsigned char *rest = endPos + 1;
                while (*rest == ' ') ++rest;
                matches = !(asciiIsAlnum(*rest) || *rest >= 0x80 || isDicContinuation(*rest));
            }
            if (matches || !compared) withoutPhrases.push_back(h);
        }
        unsigned char saved = *runEnd;
        if (run) *runEnd = '\0';
        size_t n = comparedForm(folded, cut.head, rec0);
        if (run) *runEnd = saved;
        int c = any ? std::strcmp((const char *)rec0, (const char *)greatest) : 1;
        if (c > 0) {
            std::memcpy(greatest, rec0, n + 1);
            greatestLength = n;
            greatestPasses = compared;
        } else if (c == 0) {
            greatestPasses = greatestPasses && compared;
        }
        any = true;
        *endPos = endByte;
        rec = endLookupLine(cut.body, guard, false);
    }

    DicBlockNote note{};
    auto keep = [&](std::vector<uint16_t> &h, uint32_t *start, uint16_t *count) {
        std::sort(h.begin(), h.end());
        h.erase(std::unique(h.begin(), h.end()), h.end());
        *start = (uint32_t)notes->hashes.size();
        *count = (uint16_t)h.size();
        notes->hashes.insert(notes->hashes.end(), h.begin(), h.end());
    };
    keep(all, &note.hashStart, &note.hashCount);
    keep(withoutPhrases, &note.plainHashStart, &note.plainHashCount);
    note.noRecords = any ? 0 : 1;
    // The whole block was walked: no zero byte ended it early.
    note.leadsAscend = ascend && any && rec >= end ? 1 : 0;
    note.maxLength = (uint8_t)std::min<size_t>(greatestLength, DIC_NOTE_KEY);
    note.maxWhole = greatestLength <= DIC_NOTE_KEY ? 1 : 0;
    note.maxPassesEqual = greatestPasses ? 1 : 0;
    std::memcpy(note.maxKey, greatest, note.maxLength);
    note.lineStart = (uint32_t)notes->lines.size();
    note.lineCount = (uint16_t)starts.size();
    notes->lines.insert(notes->lines.end(), starts.begin(), starts.end());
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
    // No lead word may equal what the word can match.
    const uint16_t *first = notes->hashes.data() + (phrases ? note.hashStart : note.plainHashStart);
    const uint16_t *last = first + (phrases ? note.hashCount : note.plainHashCount);
    for (int i = 0; i < word->hashCount; ++i)
        if (std::binary_search(first, last, word->hashes[i])) return false;
    // The word must sort after every order key (the greatest), or equal the
    // greatest where each record of it passes when equal.
    size_t n = std::min<size_t>(word->length, note.maxLength);
    int c = std::memcmp(word->form, note.maxKey, n);
    if (c != 0) return c > 0;
    if (!note.maxWhole) return false;
    if (word->length > note.maxLength) return true;
    return word->length == note.maxLength && note.maxPassesEqual;
}
