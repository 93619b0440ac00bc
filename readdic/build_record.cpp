// Reading a record in every case the record loop's one-pass reading does
// not take (and every record on the plain path): its line (in place in the
// stream's buffer on the fast path), its kind, indexed headword and sort
// key, and the sort check with its log line; then the two order checks.
#include "build_keys.h"
#include "build_record.h"

#include "messages.h"
#include "sjis.h"

#include <cstring>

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

// The line that begins a record: its text (ended by a byte below 0x20),
// its length, and the bytes of the whole record in the dictionary.
struct RecordLine {
    const char *text;
    size_t length;
    uint64_t recordBytes;
};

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
    if (!ok) logSortProblem(b, key, n);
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
    return cutRecord(b, length, entry, headword, hwLength, b.type == 'P' ? 2 : 1);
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

