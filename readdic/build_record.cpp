// Reading the records of a dictionary and cutting them into blocks: the
// record's line (in place in the stream's buffer on the fast path), its
// kind, indexed headword and sort key, the sort and block key checks with
// their log lines, and the index entries at block boundaries.
#include "build_record.h"

#include "fast_compare.h"
#include "messages.h"
#include "sjis.h"

#include <cstdio>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

int foldCompareCopying(const char *a, const char *b) { return foldCompare(a, b); }

// memcpy kept out of line: the keys are short, and an inline copy of a
// bounded but unknown length becomes a slow string instruction.
__attribute__((noinline)) void copyBytes(char *to, const char *from, size_t n) { std::memcpy(to, from, n); }

bool hasDigit(const char *text)
{
    for (const unsigned char *p = (const unsigned char *)text; *p; ++p)
        if (asciiIsDigit(*p)) return true;
    return false;
}

int16_t sortOrderOkWith(bool plain, int16_t dicType, const char *sortKey, const char *previousSortKey);

// The log is made when its first line is written, so that a build without
// problems leaves no empty log behind (a killed one neither).  When it
// cannot be made the build goes on without it.
void openLog(Build &b)
{
    b.logTried = true;
    NrdicPlatform &p = b.st->platform;
    b.log.st = b.st;
    b.log.buffer = b.logBuffer;
    b.log.capacity = sizeof b.logBuffer;
    b.log.file = p.fileOpen(p.user, b.logPath.c_str(), NRDIC_FILE_WRITE);
}

// One more problem, and its log line: the dictionary path, the line
// number, middle and first, then "][second]" when there is a second text.
void logProblem(Build &b, const char *middle, const char *first, const char *second)
{
    ++b.errorCount;
    if (!b.logTried) openLog(b);
    char number[24];
    std::snprintf(number, sizeof number, "%ld", (long)b.lineNumber);
    putText(b.log, b.dicPath);
    putText(b.log, " ");
    putText(b.log, number);
    putText(b.log, middle);
    putText(b.log, first);
    if (second != nullptr) {
        putText(b.log, "][");
        putText(b.log, second);
        putText(b.log, "]");
    }
    putText(b.log, "\r\n");
}

} // namespace

void putLength(Build &b, uint64_t length)
{
    unsigned char bytes[2] = {(unsigned char)(length & 0xFF), (unsigned char)(length >> 8 & 0xFF)};
    put(b.index, bytes, 2);
}

namespace {

// Begins a block at offset with the record's indexed headword (of a
// length still to be found when it is (size_t)-1): writes the offset and
// the key and checks the key's order.  false when the index would no
// longer load (too many blocks, or an offset past 32 bits).
bool beginBlock(Build &b, uint64_t offset, const char *headword, size_t length, const char *logMiddle)
{
    if (offset > kOffsetLimit || DIC_HDR_AREA + (int64_t)(b.blocks + 1) * DIC_ENTRY_SIZE > DIC_INDEX_MAX)
        return false;
    if (length == (size_t)-1) length = markedHeadwordLength(headword);
    ++b.blocks;
    unsigned char entry[4 + DIC_KEY_SIZE];
    for (int i = 0; i < 4; ++i) entry[i] = (unsigned char)(offset >> (8 * i) & 0xFF);
    char key[DIC_KEY_SIZE + 1];
    makeBlockKey(headword, length, key);
    key[DIC_KEY_SIZE] = '\0';
    std::memcpy(entry + 4, key, DIC_KEY_SIZE);
    put(b.index, entry, sizeof entry);
    if (!blockKeyOrderOk(b.type, b.previousBlockKey, key)) {
        // The whole indexed headword, as a text.
        if (headword != b.headword) std::memmove(b.headword, headword, length);
        b.headword[length] = '\0';
        logProblem(b, logMiddle, b.previousBlockKey, b.headword);
    }
    std::memcpy(b.previousBlockKey, key, sizeof key);
    return true;
}

} // namespace

// The share read so far, for the one who runs the build.  Its answer to a
// progress report is not a cancel: cancels come at the start of a pass.
void reportProgress(Build &b, int32_t percent)
{
    if (b.dictionaryLength <= 0 || b.progress == nullptr || b.progress->progress == nullptr) return;
    b.progress->progress(b.progress->context, percent, b.errorCount);
}

namespace {

void reportBlockBoundary(Build &b)
{
    if (b.dictionaryLength > 0) reportProgress(b, (int32_t)(b.bytesRead * 100 / (uint64_t)b.dictionaryLength));
}

// The line that begins a record: its text (ended by a byte below 0x20),
// its length, and the bytes of the whole record in the dictionary.
struct RecordLine {
    const char *text;
    size_t length;
    uint64_t recordBytes;
};

// Keeps the previous sort key in previousSortKey, NUL-ended, before the
// place it lies in is read over (or its text is needed).
void keepPreviousKey(Build &b)
{
    if (b.previousKey == nullptr) return;
    std::memmove(b.previousSortKey, b.previousKey, b.previousSortLength);
    b.previousSortKey[b.previousSortLength] = '\0';
    b.previousKey = nullptr;
}

// Reads one record.  On the fast path the first line is read in place in
// the stream's buffer when it lies whole there, its keys found on the way
// to its line end (k); type P's is then copied, since reading its
// second line may refill the buffer.  false at the end.
bool readRecord(Build &b, RecordLine &line, DicRecordKeys &k)
{
    bool fast = !b.in->plain;
    int16_t first = 0;
    size_t avail;
    if (const char *ahead = fast ? dicLineAhead(b.in, &avail) : nullptr) {
        scanRecordKeys(b.type, ahead, avail, &k);
        first = takeDicLine(b.in, (size_t)(k.headword - ahead) + k.sortKeyLength, &line.length);
        line.text = ahead;
    }
    if (first == 0) {
        keepPreviousKey(b); // the buffer may be refilled, the line buffer is
        first = readDicLine(b.lineBuffer, DIC_LINE_LIMIT, b.in);
        if (first == 0) return false;
        line.text = b.lineBuffer;
        line.length = std::strlen(b.lineBuffer);
        if (fast) scanRecordKeys(b.type, line.text, line.length, &k);
    }
    line.recordBytes = (uint16_t)first;
    if (b.type == 'P') {
        keepPreviousKey(b);
        if (line.text != b.lineBuffer) {
            std::memcpy(b.lineBuffer, line.text, line.length);
            b.lineBuffer[line.length] = '\0';
            k.headword = b.lineBuffer + (k.headword - line.text);
            line.text = b.lineBuffer;
        }
        const char *second;
        size_t secondLength;
        int16_t n = nextDicLine(b.in, b.secondLineBuffer, &second, &secondLength);
        if (n == 0) return false;
        line.recordBytes += (uint16_t)n;
    }
    return true;
}

// The line as a NUL-terminated text, for the log.
const char *lineText(Build &b, const RecordLine &line)
{
    if (line.text == b.lineBuffer) return b.lineBuffer;
    keepPreviousKey(b);
    std::memcpy(b.lineBuffer, line.text, line.length);
    b.lineBuffer[line.length] = '\0';
    return b.lineBuffer;
}

// The plain path's reading of the keys: the headword and the sort key
// copied out and compared by the copying comparison.
void checkSortPlain(Build &b, const char *headword, size_t hwLength)
{
    copyBytes(b.headword, headword, hwLength);
    b.headword[hwLength] = '\0';
    size_t keyLength = sortKeyLength(b.type, b.headword, hwLength);
    if (keyLength == 0) return;
    copyBytes(b.sortKey, b.headword, keyLength);
    b.sortKey[keyLength] = '\0';
    if (!sortOrderOkWith(true, b.type, b.sortKey, b.previousSortKey))
        logProblem(b, kLogSortErr, b.previousSortKey, b.sortKey);
    size_t keep = keyLength < DIC_SORT_KEY - 1 ? keyLength : DIC_SORT_KEY - 1;
    copyBytes(b.previousSortKey, b.sortKey, keep);
    b.previousSortKey[keep] = '\0';
    b.previousSortLength = keep;
}

// Unsigned bytes, then the shorter first: strcmp on texts without NULs.
// 16 bytes may be read after the shorter length of either side.
int compareSpans(const char *a, size_t an, const char *b, size_t bn)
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

// The fast path's sort check, on the key where the line lies: the same
// answers as sortOrderOk, each comparison made on the bytes as they stand
// (the folded one folds only where the keys differ), and the folded one
// only where the type's order needs it.  The key then stays where it is as
// the previous one.
void checkSortFast(Build &b, const DicRecordKeys &k)
{
    size_t n = k.sortKeyLength;
    if (n == 0) return;
    const char *key = k.headword;
    const char *previous = b.previousKey ? b.previousKey : b.previousSortKey;
    // Both keys lie where 16 bytes may be read after them.
    auto plain = [&] { return compareSpans(key, n, previous, b.previousSortLength); };
    auto folded = [&] { return foldCompareSpansPadded(key, n, previous, b.previousSortLength); };
    bool ok;
    switch (b.type) {
    case 'E': ok = k.sortKeyHasDigit || folded() >= 0; break;
    case 'F': ok = k.sortKeyHasDigit || plain() >= 0; break;
    case 'P': ok = plain() >= 0; break;
    case 'S': ok = folded() >= 0; break;
    default: ok = plain() >= 0 || folded() >= 0; break; // T
    }
    if (!ok) {
        keepPreviousKey(b);
        std::memcpy(b.sortKey, key, n);
        b.sortKey[n] = '\0';
        logProblem(b, kLogSortErr, b.previousSortKey, b.sortKey);
    }
    b.previousKey = key;
    b.previousSortLength = n < DIC_SORT_KEY - 1 ? n : DIC_SORT_KEY - 1;
}

// The record's kind and indexed headword (on the fast path the length of an
// E or F headword is (size_t)-1, found where a block begins); its sort
// order checked and logged.  Result: whether it is an entry line.
bool readKeys(Build &b, const RecordLine &line, const DicRecordKeys &k, const char **headword, size_t *hwLength)
{
    if (b.in->plain) {
        bool entry = true;
        const char *text = line.text;
        if (b.type == 'E' || b.type == 'F') {
            DicLineKind kind = classifyMarkedLine(line.text, &text);
            if (kind == DIC_LINE_NON_ENTRY) entry = false;
            if (kind == DIC_LINE_INVALID) logProblem(b, kLogInvalidLine, lineText(b, line), nullptr);
        }
        *hwLength = 0;
        if (!entry) return false;
        *hwLength = indexedHeadword(b.type, text, headword);
        checkSortPlain(b, *headword, *hwLength);
        return true;
    }
    if (k.kind == DIC_LINE_INVALID) logProblem(b, kLogInvalidLine, lineText(b, line), nullptr);
    *headword = k.headword;
    *hwLength = k.headwordLength;
    if (k.kind == DIC_LINE_NON_ENTRY) return false;
    checkSortFast(b, k);
    return true;
}

} // namespace

namespace {

const int kErrorStop = 100;

// The start of a pass of the record loop; true when the build is cancelled.
bool passCancelled(Build &b)
{
    return b.progress != nullptr && b.progress->pass != nullptr && b.progress->pass(b.progress->context);
}

// How one record left the loop.
enum class RecordResult {
    Read,     // the record was read and cut
    End,      // the dictionary has ended
    TooLarge, // the index would no longer load
};

// Reads one record and cuts it into blocks.
RecordResult processRecord(Build &b)
{
    RecordLine line;
    DicRecordKeys keys{}; // the fast path's
    if (!readRecord(b, line, keys)) return RecordResult::End;
    uint64_t length = line.recordBytes;
    b.bytesRead += length;
    b.blockBytes += length;
    const char *headword = nullptr;
    size_t hwLength = 0;
    bool entry = readKeys(b, line, keys, &headword, &hwLength);

    uint64_t offset = b.bytesRead - length;
    if (b.blockPending && entry) {
        if (!beginBlock(b, offset, headword, hwLength, kLogIndexErr)) return RecordResult::TooLarge;
        b.blockPending = false;
        b.blockBytes = length;
    } else if (b.lineNumber == 1 || b.blockBytes >= DIC_BLOCK_LIMIT) {
        if (!entry) {
            if (!b.blockPending) {
                putLength(b, b.blockBytes - length);
                b.blockPending = true;
                b.blockBytes = length;
                reportBlockBoundary(b);
            }
        } else {
            putLength(b, b.blockBytes - length);
            if (!beginBlock(b, offset, headword, hwLength, kLogIndexErr1)) return RecordResult::TooLarge;
            b.blockBytes = length;
            reportBlockBoundary(b);
        }
    }
    b.lineNumber += b.type == 'P' ? 2 : 1;
    return RecordResult::Read;
}

// The sort problem of the fast path's key where the line lies.
__attribute__((noinline)) void logSortProblem(Build &b, const char *key, size_t n)
{
    keepPreviousKey(b);
    std::memcpy(b.sortKey, key, n);
    b.sortKey[n] = '\0';
    logProblem(b, kLogSortErr, b.previousSortKey, b.sortKey);
}

// The next line end at or after the from-th byte of the line at the
// stream's position, as takeDicLine takes it: 0 when the line is not whole
// in the buffer below the builder's limit, else the bytes the line takes
// with its line break, its text's length in *length.  The bit at the end
// of the buffer's bytes stops the search.
inline uint32_t lineInBuffer(const DicReadStream *s, size_t from, size_t *length)
{
    size_t pos = s->pos, window = s->len - pos;
    if (window > (size_t)DIC_LINE_LIMIT) window = DIC_LINE_LIMIT;
    size_t e = nextDicLineEnd(s, pos + from);
    if (e >= pos + window) return 0;
    size_t used = e - pos + 1;
    if (s->buffer[e] == '\r') {
        // A CR as the buffer's last byte waits for the next byte.
        if (e + 1 == s->len) return 0;
        used += s->buffer[e + 1] == '\n';
    }
    *length = e - pos;
    return (uint32_t)used;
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
// key of pn bytes (16 readable bytes at previous) by compareSpans: in one
// look, for only the first n bytes of each side are compared.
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

// One record of a type other than P whose line lies whole in the stream's
// buffer, read in one pass and cut as processRecord cuts it; NotHere
// (nothing read) for every other record, which processRecord reads: a line
// past the buffer or the limit, a byte put back, an invalid E or F line.
// A key shorter than 16 bytes (of ASCII bytes for E and F) is found and
// compared with the previous one in one look at its first 16 bytes.
enum class FastResult { Read, NotHere, TooLarge };

template <int Type>
FastResult fastRecord(Build &b)
{
    using namespace record_keys;
    DicReadStream *s = b.in;
    if (s->putBack >= 0 || s->pos >= s->len) return FastResult::NotHere;
    const unsigned char *line = s->buffer + s->pos;
    size_t avail = s->len - s->pos;
    const unsigned char *head; // the headword, or the text of a non-entry line
    bool entry = true;
    size_t keyLength = 0, hwLength = (size_t)-1;
    bool hasDigit = false, shortKey = false;
#ifdef __SSE2__
    __m128i v = _mm_setzero_si128();
#endif
    if (Type == 'E' || Type == 'F') {
        if (line[0] == 0x81 && line[1] == 0xA1) {
            head = line + 2;
            entry = !(line[2] == '-' || (line[2] >= '0' && line[2] <= '9'));
        } else if (line[0] == '*') {
            head = line;
            entry = false;
        } else {
            return FastResult::NotHere;
        }
        if (entry) {
            while (*head == ' ') ++head;
#ifdef __SSE2__
            // The bytes read lie before the line's end or in the buffer's
            // readable bytes after it, and the NUL after the buffer's bytes
            // ends a key.
            v = _mm_loadu_si128((const __m128i *)head);
            __m128i digits = inRange(v, '0', '9');
            __m128i letters = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
            __m128i key = _mm_or_si128(_mm_or_si128(letters, digits), _mm_cmpeq_epi8(v, _mm_set1_epi8('[')));
            unsigned outside = ~(unsigned)_mm_movemask_epi8(key) & 0xFFFF;
            if (outside != 0 && head[__builtin_ctz(outside)] < 0x80) {
                keyLength = (size_t)__builtin_ctz(outside);
                hasDigit = ((unsigned)_mm_movemask_epi8(digits) & ((1u << keyLength) - 1)) != 0;
                shortKey = true;
            } else
#endif
            {
                DicRecordKeys k;
                markedSortKey(head, avail - (size_t)(head - line), &k);
                keyLength = k.sortKeyLength;
                hasDigit = k.sortKeyHasDigit;
            }
        }
    } else {
        head = line;
        while (*head == ' ') ++head;
#ifdef __SSE2__
        v = _mm_loadu_si128((const __m128i *)head);
        unsigned stops;
        if (Type == 'T') {
            stops = controlBits(v);
        } else {
            __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                                    _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
            stops = (unsigned)_mm_movemask_epi8(_mm_or_si128(hit, _mm_cmpeq_epi8(v, _mm_set1_epi8(' '))));
        }
        if (stops != 0) {
            keyLength = (size_t)__builtin_ctz(stops);
            shortKey = true;
        } else
#endif
        {
            size_t rest = avail - (size_t)(head - line);
            keyLength = Type == 'S' ? headwordEnd<true, false>(head, rest) : headwordEnd<false, true>(head, rest);
        }
        hwLength = keyLength;
    }
    size_t textLength;
    uint32_t used = lineInBuffer(s, 0, &textLength);
    if (used == 0) return FastResult::NotHere;
    s->pos += used;
    b.bytesRead += used;
    b.blockBytes += used;

    if (entry && keyLength != 0) {
        const char *key = (const char *)head;
        const char *previous = b.previousKey ? b.previousKey : b.previousSortKey;
        size_t pn = b.previousSortLength;
        // Whether the key may follow the previous one, by byte or folded.
        auto plain = [&] {
#ifdef __SSE2__
            if (shortKey) return notBeforeShortKey(v, keyLength, previous, pn);
#endif
            return compareSpans(key, keyLength, previous, pn) >= 0;
        };
        auto folded = [&] {
#ifdef __SSE2__
            // Only E and F keys are all ASCII when short.
            if (shortKey && (Type == 'E' || Type == 'F'))
                return foldedNotBeforeShortKey(v, key, keyLength, previous, pn);
#endif
            return foldCompareSpansPadded(key, keyLength, previous, pn) >= 0;
        };
        bool ok;
        switch (Type) {
        case 'E': ok = folded() || hasDigit; break;
        case 'F': ok = plain() || hasDigit; break;
        case 'S': ok = folded(); break;
        default: ok = plain() || folded(); break; // T
        }
        if (!ok) logSortProblem(b, key, keyLength);
        b.previousKey = key;
        b.previousSortLength = keyLength < DIC_SORT_KEY - 1 ? keyLength : DIC_SORT_KEY - 1;
    }

    uint64_t offset = b.bytesRead - used;
    if (b.blockPending && entry) {
        if (!beginBlock(b, offset, (const char *)head, hwLength, kLogIndexErr)) return FastResult::TooLarge;
        b.blockPending = false;
        b.blockBytes = used;
    } else if (b.lineNumber == 1 || b.blockBytes >= DIC_BLOCK_LIMIT) {
        if (!entry) {
            if (!b.blockPending) {
                putLength(b, b.blockBytes - used);
                b.blockPending = true;
                b.blockBytes = used;
                reportBlockBoundary(b);
            }
        } else {
            putLength(b, b.blockBytes - used);
            if (!beginBlock(b, offset, (const char *)head, hwLength, kLogIndexErr1)) return FastResult::TooLarge;
            b.blockBytes = used;
            reportBlockBoundary(b);
        }
    }
    ++b.lineNumber;
    return FastResult::Read;
}

// The record loop of one type: the fast path's records in one pass where
// they lie whole in the buffer (Type 0: every record the usual way).
template <int Type>
DicBuildStatus recordLoop(Build &b)
{
    while (b.errorCount < kErrorStop) {
        if (passCancelled(b)) return DIC_BUILD_CANCELLED;
        RecordResult result = RecordResult::Read;
        FastResult fast = Type != 0 ? fastRecord<Type>(b) : FastResult::NotHere;
        if (fast == FastResult::TooLarge) result = RecordResult::TooLarge;
        if (fast == FastResult::NotHere) result = processRecord(b);
        switch (result) {
        case RecordResult::Read:
            break;
        case RecordResult::End:
            // The last block ends at the last complete record.
            if (!b.blockPending) putLength(b, b.blockBytes);
            reportProgress(b, 100);
            return DIC_BUILD_MADE;
        case RecordResult::TooLarge:
            return DIC_BUILD_TOO_LARGE;
        }
    }
    return DIC_BUILD_TOO_MANY_ERRORS;
}

} // namespace

DicBuildStatus readRecords(Build &b)
{
    if (b.in->plain) return recordLoop<0>(b);
    switch (b.type) {
    case 'E': return recordLoop<'E'>(b);
    case 'F': return recordLoop<'F'>(b);
    case 'S': return recordLoop<'S'>(b);
    case 'T': return recordLoop<'T'>(b);
    default: return recordLoop<0>(b);
    }
}


namespace {

// sortOrderOk, with the case-folded comparison that copies (plain) or the
// one that folds as it goes.
int16_t sortOrderOkWith(bool plain, int16_t dicType, const char *sortKey, const char *previousSortKey)
{
    int (*folded)(const char *, const char *) = plain ? foldCompareCopying : foldCompareFast;
    switch (dicType) {
    case 'E':
        return folded(sortKey, previousSortKey) >= 0 || hasDigit(sortKey);
    case 'F':
        return std::strcmp(sortKey, previousSortKey) >= 0 || hasDigit(sortKey);
    case 'P':
        return std::strcmp(sortKey, previousSortKey) >= 0;
    case 'S':
        return folded(sortKey, previousSortKey) >= 0;
    case 'T':
        return std::strcmp(sortKey, previousSortKey) >= 0 || folded(sortKey, previousSortKey) >= 0;
    default:
        return 1;
    }
}

} // namespace

int16_t sortOrderOk(int16_t dicType, const char *sortKey, const char *previousSortKey)
{
    return sortOrderOkWith(false, dicType, sortKey, previousSortKey);
}

int16_t blockKeyOrderOk(int16_t dicType, const char *previousBlockKey, const char *blockKey)
{
    switch (dicType) {
    case 'E':
    case 'S':
    case 'T':
        return foldCompareBytes(previousBlockKey, blockKey, DIC_KEY_SIZE) <= 0;
    case 'F':
    case 'P':
        return std::memcmp(previousBlockKey, blockKey, DIC_KEY_SIZE) <= 0;
    default:
        return 1;
    }
}
