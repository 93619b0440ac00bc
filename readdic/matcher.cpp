// The record matcher: takes one block of the slot's dictionary (from
// block_cache.cpp), cuts it into records by the dictionary's type
// (formats.cpp), compares every headword with the word and appends the
// matches to the result text.
//
// Records are cut by writing zero bytes into the buffer (at line ends, at the
// separator that ends a headword, and for the time of a comparison at the
// end of a lead word), so nothing is copied but the finished entries.
#include "matcher.h"

#include "block_cache.h"
#include "block_notes.h"
#include "fast_compare.h"
#include "formats.h"
#include "messages.h"
#include "result_text.h"
#include "sjis.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

enum : int {
    HEADWORD_CUT = 1000, // longest headword of a result entry
    BODY_CUT = 1000,     // longest body of any entry
    NEARBY_CUT = 500,    // longest headword of a nearby entry
    // "■" headword " → " body "\n": the largest entry the matcher builds.
    ENTRY_MAX = 2 + HEADWORD_CUT + 1 + 4 + BODY_CUT + 1,
    COPY_END = 16, // zero bytes written after a record's copy
};

typedef unsigned char byte;

int compareFolded(const char *a, const char *b) { return foldCompareFast(a, b); }
int comparePlainFolded(const char *a, const char *b) { return foldCompare(a, b); }
int compareBytes(const char *a, const char *b) { return std::strcmp(a, b); }

// Appends text cut to at most limit bytes.
size_t putCut(char *out, const char *text, size_t limit)
{
    size_t n = strnlen(text, limit);
    std::memcpy(out, text, n);
    return n;
}

// Appends one entry: mark, headword (cut to headCut bytes), gap, " → " and
// the body (bodyLength bytes, at most 1000), built whole first so that a
// full result buffer ends the look-up at an entry boundary.  Result as
// appendResult.
int16_t appendEntry(DicState *st, const char *mark, const byte *head, size_t headCut, const char *gap,
                    const byte *body, size_t bodyLength)
{
    char entry[ENTRY_MAX];
    size_t n = 0;
    std::memcpy(entry + n, mark, 2);
    n += 2;
    n += putCut(entry + n, (const char *)head, headCut);
    n += putCut(entry + n, gap, 1);
    std::memcpy(entry + n, kResultArrow, 4);
    n += 4;
    std::memcpy(entry + n, body, bodyLength);
    n += bodyLength;
    entry[n++] = '\n';
    return appendResult(st, entry, n);
}

// One call's view of the word and the dictionary.
struct Matching {
    DicState *st;
    const char *word;
    const char *following;
    size_t wordLength;
    char type;
    bool japanese, folded, plain, exact;
    int16_t previous;
    bool noted; // the records come from a note, one at a time
    int (*compare)(const char *, const char *);
    const byte *guard; // the buffer's final zero byte
    DicBlockOutcome out;
    const DicLeadWord *lead; // the word for the first-bytes rules
};

// One record, cut: the headword reads as its lead word while endByte (the
// byte after the lead word, 0 when there is none) is taken out.
struct Record {
    byte *head;
    byte *body;
    byte *endPos;
    byte endByte;
    size_t leadLength;
    const char *lead() const { return (const char *)head; }
    void restore() const
    {
        if (endByte != 0) *endPos = endByte;
    }
};

// The word against the n bytes at text, which end there (a zero byte).  The
// fast path compares folded spans, whose lengths are known.
int compareWithText(const Matching &m, const byte *text, size_t n)
{
    if (m.folded && !m.plain) return foldCompareSpans(m.word, m.wordLength, (const char *)text, n);
    return m.compare(m.word, (const char *)text);
}

// The word against the lead word: a Japanese word also matches every lead
// word that begins it.
int compareWithLead(const Matching &m, const Record &r)
{
    if (m.japanese && r.leadLength < m.wordLength) {
        int n = (int)r.leadLength;
        if (!m.folded) return std::strncmp(m.word, r.lead(), r.leadLength);
        return m.plain ? foldCompareN(m.word, r.lead(), n) : foldCompareFastBounded(m.word, r.lead(), n);
    }
    return compareWithText(m, r.head, r.leadLength);
}

// A headword that goes on after its lead word matches only when the rest
// is a note rather than more of a word or a phrase; with phrase matching,
// when the phrase goes on as the host's text does.
int applyRestRule(const Matching &m, Record &r, int t)
{
    if (t != 0 || r.endByte == 0) return t;
    byte *rest = r.endPos + 1;
    while (*rest == ' ') ++rest;
    if (m.st->settings.phraseMatch) {
        if (*m.following == '\0') return 0;
        byte *nextEnd = leadWordEnd(rest);
        byte nextByte = *nextEnd;
        *nextEnd = '\0';
        if (nextEnd > rest && foldCompareN(m.following, (const char *)rest, (int)std::strlen(m.following)) != 0 &&
            asciiIsAlpha(*rest)) {
            // The phrase does not go on as the document does: the record is
            // not written, and stays cut at its lead word.
            t = 1;
            r.endByte = 0;
        }
        *nextEnd = nextByte;
        return t;
    }
    if (r.endByte == ';' && (m.type == 'E' || m.type == 'F')) return 0;
    if (asciiIsAlnum(*rest) || *rest >= 0x80 || isDicContinuation(*rest)) return -1;
    return 0;
}

// Does a record that did not match still sort before the word (positive)?
int orderTest(const Matching &m, Record &r, int t)
{
    if (m.type == 'P' || m.type == 'S' || (m.type == 'T' && *r.head != '\0')) {
        t = compareWithText(m, r.head, r.leadLength);
        return t == 0 ? 1 : t;
    }
    if (m.type == 'E' || m.type == 'F') {
        byte *runEnd = singleByteRunEnd(r.head);
        if (runEnd > r.head) {
            byte saved = *runEnd;
            *runEnd = '\0';
            t = compareWithText(m, r.head, (size_t)(runEnd - r.head));
            *runEnd = saved;
            return t == 0 ? 1 : t;
        }
    }
    return t;
}

// What becomes of one record.
enum class Action { PASS, RESULT, NEARBY, STOP };

// Compares one record whose headword was cut and decides: written as a
// result entry, as a nearby entry, passed over, or the end of the walk.
// The lead word's end byte is back in place for the two kinds of entry.
Action decide(const Matching &m, Record &r)
{
    r.endPos = leadWordEnd(r.head);
    r.endByte = *r.endPos;
    if (r.endByte != 0) *r.endPos = '\0';
    r.leadLength = (size_t)(r.endPos - r.head);
    int t = applyRestRule(m, r, compareWithLead(m, r));
    if (t == 0) {
        r.restore();
        return Action::RESULT;
    }
    t = orderTest(m, r, t);
    if (t > 0) return Action::PASS;
    // Past the word.  In non-exact mode a headword that begins with the
    // word is listed as a nearby entry, unless the word itself was found.
    if (m.exact || m.previous == DIC_MATCH_FOUND || m.out.result == DIC_MATCH_FOUND ||
        r.leadLength <= m.wordLength || foldCompareBytes(m.word, r.lead(), (int)m.wordLength) != 0)
        return Action::STOP;
    r.restore();
    if (!m.st->settings.phraseMatch) {
        // Without phrases, a headword of two words is no nearby entry.
        byte *p = singleByteRunEnd(r.head);
        while (*p == ' ') ++p;
        if (isDicWordChar(*p)) return Action::PASS;
    }
    return Action::NEARBY;
}

// Appends an entry and counts it.  false when the block ends here: the host's
// buffer is full (the walk stops), the text passed its cap, or the result
// limit was reached.
bool writeEntry(Matching &m, const Record &r, Action kind, size_t bodyLength)
{
    DicState *st = m.st;
    bool result = kind == Action::RESULT;
    if (!appendEntry(st, result ? kResultMark : kNearbyMark, r.head, result ? HEADWORD_CUT : NEARBY_CUT,
                     result ? "" : " ", r.body, bodyLength)) {
        m.out.end = DIC_BLOCK_STOP;
        return false;
    }
    if (!result)
        m.out.result = DIC_MATCH_NEARBY;
    else if (m.out.result == DIC_MATCH_NONE)
        m.out.result = DIC_MATCH_FOUND;
    ++st->resultCount;
    if (st->resultLength > DIC_TEXT_CAP) {
        m.out.end = DIC_BLOCK_CAPPED;
        return false;
    }
    return st->resultCount < st->resultLimit;
}

// One record of the block now in the block buffer, not passed over by its
// first bytes: cut, compared and written.  lineEnd: where the record's line
// ends, when a note tells (else null).  Result: where the next record
// begins, or null when the block ends here.
byte *matchRecord(Matching &m, byte *rec, const byte *lineEnd = nullptr)
{
    DicRecordCut cut = cutLookupRecord(m.type, rec, m.guard, m.plain);
    if (cut.head == nullptr) return endLookupLine(cut.next, m.guard, m.plain);
    Record r{cut.head, cut.body, nullptr, 0, 0};
    Action action = decide(m, r);
    if (action == Action::STOP) {
        m.out.end = DIC_BLOCK_STOP;
        return nullptr;
    }
    // A noted record needs no line end (the next record is found from the
    // note), only its body's first 1000 bytes up to where the line ends.
    if (m.noted) {
        if (action == Action::PASS) return r.body;
        size_t bodyLength = lineEnd != nullptr && r.body <= lineEnd
                                ? std::min((size_t)(lineEnd - r.body), (size_t)BODY_CUT)
                                : (size_t)(lookupLineEndWithin(r.body, m.guard, BODY_CUT) - r.body);
        return writeEntry(m, r, action, bodyLength) ? r.body : nullptr;
    }
    // The body's line is ended before its entry is written.
    byte *after = endLookupLine(r.body, m.guard, m.plain);
    if (action != Action::PASS && !writeEntry(m, r, action, strnlen((const char *)r.body, BODY_CUT))) return nullptr;
    return after;
}

// Matches the records of the block now in the block buffer, going from line
// to line.
void matchRecords(Matching &m, uint16_t blockLength)
{
    byte *const end = m.st->blockBuffer + blockLength;
    byte *rec = m.st->blockBuffer;
    while (rec != nullptr && rec < end && *rec != '\0') {
        // Records that the first bytes show to be passed over are not cut.
        if (!m.plain && recordPassedOver(*m.lead, rec, m.japanese, m.st->settings.phraseMatch != 0))
            rec = nextLookupLine(rec, m.guard);
        else
            rec = matchRecord(m, rec);
    }
}

// Copies record k of a noted block (its bytes up to the next record's
// start, or to the block's end) into the block buffer, zero bytes after it,
// so that the kept text is never cut.  Result: the record to cut.  Every
// reading of the record stops at the first of those zero bytes, so only a
// few are written; what an earlier copy left beyond them stays counted in
// blockBufferUsed, for the next whole block to clear.
//
// *lineEnd is where the record's line ends in what is cut: a record other
// than the last one ends with its line, whose end (CR, LF, CR LF) the next
// one follows; null for the last one, whose line may end at a zero byte
// before the block does.
unsigned char *recordCopy(DicState *st, const unsigned char *text, uint16_t length, const uint16_t *lines, size_t k,
                          size_t n, const unsigned char **lineEnd)
{
    size_t end = k + 1 < n ? lines[k + 1] : length;
    *lineEnd = nullptr;
    if (k + 1 < n) {
        size_t e = end;
        if (e > lines[k] && text[e - 1] == '\n') --e;
        if (e > lines[k] && text[e - 1] == '\r') --e;
        *lineEnd = st->blockBuffer + (text == st->blockBuffer ? e : e - lines[k]);
    }
    // A block read into the block buffer itself is cut where it lies.
    if (text == st->blockBuffer) return st->blockBuffer + lines[k];
    uint16_t bytes = (uint16_t)(end - lines[k]);
    std::memcpy(st->blockBuffer, text + lines[k], bytes);
    if (bytes < st->blockBufferUsed) {
        // Bytes past the used ones are zero already: where the buffer has
        // room, the zero bytes are written in one step.
        if ((size_t)bytes + COPY_END <= DIC_BLOCK_BUFFER)
            std::memset(st->blockBuffer + bytes, 0, COPY_END);
        else
            std::memset(st->blockBuffer + bytes, 0, st->blockBufferUsed - bytes);
    } else {
        st->blockBufferUsed = bytes;
    }
    return st->blockBuffer;
}

// The same for a block whose note tells where its records begin, from its
// text as read (length bytes, then zero bytes), which is only read: a
// record to be cut is cut in a copy.  Over lead words that ascend, the
// records before the word form a run from the first, found by halving;
// where lead words that begin the word match it, the run ends where the
// records stop differing from the word where the first one does, so that
// none of those lies inside.
// Where the run of records from k on whose lead words sort before the
// Japanese word at the place `here` tells (recordLeadSortsBefore) ends,
// over lead words that ascend: found by halving.
size_t runOfSameOrder(const Matching &m, const unsigned char *text, const uint16_t *lines, size_t k, size_t n,
                      int here)
{
    size_t lo = k + 1, hi = n;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        if (recordLeadSortsBefore(*m.lead, text + lines[mid], true) == here)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void matchNotedRecords(Matching &m, const DicBlockNote &note, const uint16_t *lines, const uint8_t *passEqual,
                       const unsigned char *text, uint16_t length)
{
    size_t k = 0, n = note.lineCount;
    bool phrases = m.st->settings.phraseMatch != 0;
    // An English word without phrases: the records from there whose lead
    // word equals it form a run (found by halving too), and of those the
    // first-bytes rules pass over every one whose headword goes on as a
    // phrase, as the note tells without reading them.
    size_t runEnd = 0;
    if (note.leadsAscend && n > 0 && m.japanese) {
        int here = recordLeadSortsBefore(*m.lead, text + lines[0], true);
        if (here != 0) k = runOfSameOrder(m, text, lines, 0, n, here);
    } else if (note.leadsAscend && n > 0) {
        // The halving that finds the first record not before the word also
        // tells of the records it looked at past it whether their lead
        // words equal it (inside the run) or not (after it): the run's end
        // is halved for between those only.
        size_t lo = 0, hi = n, equalUpTo = 0, after = n;
        DicLeadOrder atHi = DicLeadOrder::UNKNOWN;
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            DicLeadOrder o = recordLeadOrder(*m.lead, text + lines[mid]);
            if (o == DicLeadOrder::BEFORE || o == DicLeadOrder::BEGINS_WORD) {
                lo = mid + 1;
            } else {
                hi = mid;
                atHi = o;
                if (o == DicLeadOrder::EQUALS)
                    equalUpTo = mid + 1;
                else if (mid < after)
                    after = mid;
            }
        }
        k = lo;
        if (!phrases && k < n && atHi == DicLeadOrder::EQUALS) {
            size_t from = equalUpTo > k + 1 ? equalUpTo : k + 1;
            lo = from;
            hi = after;
            // A long run often goes on to the block's end: its last record
            // is looked at first.
            if (lo < hi) {
                if (recordLeadEquals(*m.lead, text + lines[hi - 1]))
                    lo = hi;
                else
                    --hi;
            }
            while (lo < hi) {
                size_t mid = lo + (hi - lo) / 2;
                if (recordLeadEquals(*m.lead, text + lines[mid]))
                    lo = mid + 1;
                else
                    hi = mid;
            }
            runEnd = lo;
        }
    }
    if (runEnd < k) runEnd = k;
    for (; k < n; ++k) {
        // Over the run, straight to the next record it does not pass over.
        if (k < runEnd && passEqual[k] != 0) {
            const void *next = std::memchr(passEqual + k, 0, runEnd - k);
            k = next != nullptr ? (size_t)((const uint8_t *)next - passEqual) : runEnd;
            if (k == n) break;
        }
        if (k >= runEnd && m.japanese && note.leadsAscend) {
            // A Japanese word: the records that differ from it where this
            // one does, sorting before it, form a run (no lead word that
            // begins the word lies inside), all passed over.
            int here = recordLeadSortsBefore(*m.lead, text + lines[k], true);
            if (here != 0) {
                k = runOfSameOrder(m, text, lines, k, n, here) - 1;
                continue;
            }
        }
        if (k < runEnd ? passEqual[k] != 0 : recordPassedOver(*m.lead, text + lines[k], m.japanese, phrases))
            continue;
        const unsigned char *lineEnd;
        unsigned char *rec = recordCopy(m.st, text, length, lines, k, n, &lineEnd);
        if (matchRecord(m, rec, lineEnd) == nullptr) return;
    }
}

} // namespace

DicBlockOutcome matchDicBlock(DicState *st, const DicIndexImage *img, const char *word, const char *following,
                              uint32_t blockOffset, uint16_t blockLength, int16_t previous, int16_t exact)
{
    return matchDicEntry(st, img, -1, blockOffset, blockLength, word, following, previous, exact);
}

void prepareMatchWord(const DicIndexImage *img, const char *word, bool japanese, DicMatchWord *out)
{
    out->word = word;
    out->length = std::strlen(word);
    out->japanese = japanese;
    char type = dicType(img);
    // Where the records may be read to is the block's, set for each.
    prepareLeadWord(type, foldsCase(type) != 0, word, nullptr, out->leadArea, &out->lead);
}

DicBlockOutcome matchDicEntry(DicState *st, const DicIndexImage *img, int entry, uint32_t blockOffset,
                              uint16_t blockLength, const char *word, const char *following, int16_t previous,
                              int16_t exact)
{
    DicMatchWord w;
    prepareMatchWord(img, word, hasKanaOrLeadByte(word) != 0, &w);
    return matchDicEntryFor(st, img, entry, blockOffset, blockLength, w, following, previous, exact);
}

DicBlockOutcome matchDicEntryFor(DicState *st, const DicIndexImage *img, int entry, uint32_t blockOffset,
                                 uint16_t blockLength, DicMatchWord &word, const char *following,
                                 int16_t previous, int16_t exact)
{
    Matching m{};
    m.st = st;
    m.word = word.word;
    m.following = following;
    m.wordLength = word.length;
    m.type = dicType(img);
    m.japanese = word.japanese;
    m.folded = foldsCase(m.type) != 0;
    m.plain = st->plainSearch;
    m.exact = exact != 0;
    m.previous = previous;
    m.compare = m.folded ? (m.plain ? comparePlainFolded : compareFolded) : compareBytes;
    m.guard = st->blockBuffer + DIC_BLOCK_BUFFER; // always zero
    m.out = DicBlockOutcome{DIC_MATCH_NONE, DIC_BLOCK_GO_ON};

    const unsigned char *text =
        blockText(st, img, blockOffset, blockLength, entry >= 0 ? entryKey(img, entry) : nullptr);
    if (text == nullptr) {
        m.out.end = DIC_BLOCK_STOP;
        return m.out;
    }
    // A block of the index on the fast path is noted, and its records are
    // read where the block lies: only the records that are cut are copied.
    const DicBlockNote *note = nullptr;
    if (entry >= 0 && !m.plain && img->notes != nullptr) {
        noteBlock(img->notes, img->entryCount, entry, m.type, text, blockLength, st->noteBuffer);
        note = blockNote(img->notes, entry);
    }
    // The records are read from the kept text, 16 zero bytes after it, or
    // from the block buffer.
    const unsigned char *readEnd = text == st->blockBuffer ? m.guard + 1 : text + blockLength + KEPT_PAD;
    m.lead = &word.lead;
    if (note != nullptr) {
        m.noted = true;
        word.lead.readEnd = readEnd;
        matchNotedRecords(m, *note, img->notes->lines.data() + note->lineStart,
                          img->notes->passEqual.data() + note->lineStart, text, blockLength);
    } else {
        intoBlockBuffer(st, text, blockLength);
        word.lead.readEnd = m.guard + 1;
        matchRecords(m, blockLength);
    }
    return m.out;
}
