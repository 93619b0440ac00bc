// The record loop, and its one-pass reading of the records whose line lies
// whole in the reader's buffer: the line's kind, headword and sort key
// found in one look at the line where it lies, its end from the buffer's
// line-end bits, the key ordered against the previous one where both lie.
// Every other record (and every record of the plain path) is read by
// processRecord, with the same results.
#include "build_keys.h"
#include "build_record.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const int kErrorStop = 100;


// One record whose line (both lines for type P) lies whole in the buffer:
// read and cut as processRecord does; NotInBuffer (nothing read) for the
// records it leaves to processRecord: a line past the buffer or the limit,
// a byte put back, an invalid E or F line.  A key shorter than 16 bytes
// (of ASCII bytes for E and F) is found and ordered in one look at its
// first 16 bytes.
template <int Type>
RecordResult fastRecord(Build &b)
{
    using namespace record_keys;
    DicReadStream *s = b.in;
    if (s->putBack >= 0 || s->pos >= s->len) return RecordResult::NotInBuffer;
    const unsigned char *line = s->buffer + s->pos;
    size_t avail = s->len - s->pos;
    const unsigned char *head; // the headword, or the text of a non-entry line
    bool entry = true;
    size_t keyLength = 0, hwLength = (size_t)-1;
    bool shortKey = false;
    // The key's ASCII digits, wanted only where its order is not met.
    unsigned digitBits = 0;
#ifdef __SSE2__
    // The 16 bytes read lie in the line or in the buffer's readable bytes
    // after it; the NUL after the buffer's bytes ends every key.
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
            return RecordResult::NotInBuffer;
        }
        if (entry) {
            while (*head == ' ') ++head;
#ifdef __SSE2__
            v = _mm_loadu_si128((const __m128i *)head);
            unsigned digits;
            unsigned outside = markedKeyOutside(v, &digits);
            // Ended by an ASCII byte: a byte of 0x80 or above may begin a
            // double-byte character of the key.
            if (outside != 0 && head[__builtin_ctz(outside)] < 0x80) {
                keyLength = (size_t)__builtin_ctz(outside);
                digitBits = digits & ((1u << keyLength) - 1);
                shortKey = true;
            } else
#endif
            {
                DicRecordKeys k;
                markedSortKey(head, avail - (size_t)(head - line), &k);
                keyLength = k.sortKeyLength;
                digitBits = k.sortKeyHasDigit;
            }
        }
    } else {
        // S and T skip the spaces before the headword; P's is the whole line.
        head = line;
        if (Type != 'P')
            while (*head == ' ') ++head;
#ifdef __SSE2__
        v = _mm_loadu_si128((const __m128i *)head);
        if (unsigned stops = headwordStops<Type == 'S', Type == 'T'>(v)) {
            keyLength = (size_t)__builtin_ctz(stops);
            shortKey = true;
        } else
#endif
        {
            size_t rest = avail - (size_t)(head - line);
            keyLength = Type == 'S'   ? headwordEnd<true, false>(head, rest)
                        : Type == 'T' ? headwordEnd<false, true>(head, rest)
                                      : headwordEnd<false, false>(head, rest);
        }
        hwLength = keyLength;
    }
    // The line's end is searched for from its start, not from the key's
    // end: the search need not wait for the key.
    size_t textLength;
    uint32_t start = s->pos;
    uint32_t used = (uint32_t)takeDicLine(s, 0, &textLength);
    if (used == 0) return RecordResult::NotInBuffer;
    if (Type == 'P') {
        // The body line too, or neither (the headword line is given back).
        uint32_t body = (uint32_t)takeDicLine(s, 0, &textLength);
        if (body == 0) {
            s->pos = start;
            return RecordResult::NotInBuffer;
        }
        used += body;
    }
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
        case 'E': ok = folded() || digitBits != 0; break;
        case 'F': ok = plain() || digitBits != 0; break;
        case 'P': ok = plain(); break;
        case 'S': ok = folded(); break;
        default: ok = plain() || folded(); break; // T
        }
        if (!ok) logSortProblem(b, key, keyLength);
        // The key stays where it lies as the previous one.
        b.previousKey = key;
        b.previousSortLength = keyLength < DIC_SORT_KEY - 1 ? keyLength : DIC_SORT_KEY - 1;
    }
    return cutRecord(b, used, entry, (const char *)head, hwLength, Type == 'P' ? 2 : 1);
}

// The record loop of one type: the one-pass reading first where Type is
// one it takes (0: every record by processRecord).
template <int Type>
DicBuildStatus recordLoop(Build &b)
{
    // The start of every pass asks whether the build is cancelled.
    bool (*pass)(void *) = b.progress != nullptr ? b.progress->pass : nullptr;
    void *context = b.progress != nullptr ? b.progress->context : nullptr;
    while (b.errorCount < kErrorStop) {
        if (pass != nullptr && pass(context)) return DIC_BUILD_CANCELLED;
        RecordResult result = Type != 0 ? fastRecord<Type>(b) : RecordResult::NotInBuffer;
        if (result == RecordResult::NotInBuffer) result = processRecord(b);
        switch (result) {
        case RecordResult::Read:
        case RecordResult::NotInBuffer:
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
    case 'P': return recordLoop<'P'>(b);
    default: return recordLoop<0>(b);
    }
}
