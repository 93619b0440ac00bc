// The record matcher: reads one block of a dictionary into the block buffer,
// cuts it in place into records by the dictionary's type, compares every
// headword with the word and appends the matches to the result text.
//
// Records are cut by writing zero bytes into the buffer (at line ends, at the
// separator that ends a headword, and for the time of a comparison at the
// end of a lead word), so nothing is copied but the finished entries.
#include "matcher.h"

#include "messages.h"
#include "result_text.h"
#include "fast_compare.h"
#include "formats.h"
#include "sjis.h"

#include <cstring>

namespace {

enum : int {
    HEADWORD_CUT = 1000, // longest headword of a result entry
    BODY_CUT = 1000,     // longest body of any entry
    NEARBY_CUT = 500,    // longest headword of a nearby entry
    // "■" headword " → " body "\n": the largest entry the matcher builds.
    ENTRY_MAX = 2 + HEADWORD_CUT + 1 + 4 + BODY_CUT + 1,
};


typedef unsigned char byte;

// Bytes after a lead word that make the headword a longer word or a phrase
// rather than the word with a note.
bool isContinuation(byte c)
{
    switch (c) {
    case '"': case '$': case '\'': case '(': case '.': case '@': case '[': case '\\': case '~':
        return true;
    default:
        return false;
    }
}

bool isLineEnd(byte c) { return c == '\r' || c == '\n' || c == '\0'; }

byte *leadWordEnd(byte *p) { return p + leadWordLength((const char *)p); }
byte *singleByteRunEnd(byte *p) { return p + singleByteRunLength((const char *)p); }
bool isWordChar(byte c) { return isDicWordChar(c); }

// The first CR, LF or zero byte from p on.  The block buffer ends with a
// zero byte, so the search always ends inside it; limit is that byte.
byte *findLineEnd(byte *p, const byte *limit, bool plain)
{
    if (plain) {
        while (!isLineEnd(*p)) ++p;
        return p;
    }
    // Line ends and zero bytes are searched for one kind at a time, each
    // search bounded by what the one before found.
    size_t n = (size_t)(limit - p) + 1;
    byte *lf = (byte *)std::memchr(p, '\n', n);
    if (lf != nullptr) n = (size_t)(lf - p);
    byte *cr = (byte *)std::memchr(p, '\r', n);
    if (cr != nullptr) n = (size_t)(cr - p);
    byte *nul = (byte *)std::memchr(p, '\0', n);
    if (nul != nullptr) return nul;
    return p + n;
}

// Ends the line that holds p: a zero byte at CR, LF or CR LF.  Returns where
// the next line begins (at a zero byte: the block's text ends there).
byte *endLine(byte *p, const byte *guard, bool plain)
{
    p = findLineEnd(p, guard, plain);
    if (*p == '\r') *p++ = '\0';
    if (*p == '\n') *p++ = '\0';
    return p;
}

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
// the body (cut to 1000 bytes), built whole first so that a full result
// buffer ends the look-up at an entry boundary.  Result as appendResult.
int16_t appendEntry(DicState *st, const char *mark, const byte *head, size_t headCut, const char *gap,
                    const byte *body)
{
    char entry[ENTRY_MAX];
    size_t n = 0;
    std::memcpy(entry + n, mark, 2);
    n += 2;
    n += putCut(entry + n, (const char *)head, headCut);
    n += putCut(entry + n, gap, 1);
    std::memcpy(entry + n, kResultArrow, 4);
    n += 4;
    n += putCut(entry + n, (const char *)body, BODY_CUT);
    entry[n++] = '\n';
    return appendResult(st, entry, n);
}

// Reads the block whole into the zeroed block buffer; 0 on any failure.
bool readBlock(DicState *st, const DicIndexImage *img, uint32_t offset, uint16_t length)
{
    NrdicPlatform &pf = st->platform;
    void *file = pf.fileOpen(pf.user, dicFullPath(img), NRDIC_FILE_READ);
    if (file == nullptr) return false;
    // The block must come from the file the index describes: a dictionary
    // renamed over it since the loader's check has a time stamp of its own.
    uint16_t t = 0, d = 0;
    if (!pf.fileTime(pf.user, file, &t, &d) || ((uint32_t)t | (uint32_t)d << 16) != dicFileTime(img)) {
        st->dicReplaced = 1;
        pf.fileClose(pf.user, file);
        return false;
    }
    bool ok = pf.fileSeek(pf.user, file, offset) != 0;
    if (ok) {
        // Everything after the block must read as zero bytes.  Only the bytes
        // an earlier block left behind can be other than zero, so the fast
        // way clears those past this block's end.
        if (st->plainSearch)
            std::memset(st->blockBuffer, 0, sizeof st->blockBuffer);
        else if (length < st->blockBufferUsed)
            std::memset(st->blockBuffer + length, 0, st->blockBufferUsed - length);
        ok = length <= DIC_BLOCK_BUFFER;
        if (ok) st->blockBufferUsed = length;
    }
    uint32_t got = 0;
    while (ok && got < length) {
        int32_t r = pf.fileRead(pf.user, file, st->blockBuffer + got, length - got);
        if (r <= 0) break;
        got += (uint32_t)r;
    }
    pf.fileClose(pf.user, file);
    return ok && got == length;
}

} // namespace

int16_t matchDicBlock(DicState *st, const DicIndexImage *img, const char *word, const char *following,
                      uint32_t blockOffset, uint16_t blockLength, int16_t previous, int16_t exact, int16_t *stop)
{
    bool japanese = hasKanaOrLeadByte(word) != 0;
    char type = dicType(img);
    bool folded = foldsCase(type) != 0;
    bool plain = st->plainSearch != 0;
    int (*compare)(const char *, const char *) =
        folded ? (plain ? comparePlainFolded : compareFolded) : compareBytes;
    size_t wordLength = std::strlen(word);
    int16_t result = 0;
    *stop = 0;

    if (!readBlock(st, img, blockOffset, blockLength)) {
        *stop = 1;
        return 0;
    }

    byte *const end = st->blockBuffer + blockLength;
    const byte *const guard = st->blockBuffer + DIC_BLOCK_BUFFER; // always zero
    byte *rec = st->blockBuffer;

    while (rec < end && *rec != '\0') {
        byte *next = rec; // where the line-end search starts when passing over
        byte *head = nullptr;
        byte *body = nullptr;

        // Cut the record into headword and body.
        if (type == 'P') {
            head = rec;
            while (*head == ' ') ++head;
            body = endLine(head, guard, plain);
        } else if (type == 'E' || type == 'F') {
            byte *p = rec;
            if (p[0] == 0x81 && p[1] == 0xA1) {
                p += 2;
                if (*p != '-' && !asciiIsDigit(*p)) {
                    while (*p == ' ') ++p;
                    byte *colon = p;
                    while (!isLineEnd(*colon) && *colon != ':') ++colon;
                    if (*colon == ':') {
                        head = p;
                        *colon = '\0';
                        for (byte *q = colon; q > head && q[-1] == ' '; --q) q[-1] = '\0';
                        body = colon + 1;
                        while (*body == ' ') ++body;
                    } else {
                        next = colon;
                    }
                } else {
                    next = p;
                }
            }
        } else { // S, T
            byte *p = rec;
            while (*p == ' ') ++p;
            byte *sep = p;
            while (!isLineEnd(*sep) && *sep != '\t' && !(type == 'S' && *sep == ' ')) ++sep;
            if ((type == 'T' && *sep == '\t') || (type == 'S' && *sep == ' ')) {
                head = p;
                *sep = '\0';
                body = sep + 1;
                while (*body == ' ' || *body == '\t') ++body;
            } else {
                next = sep;
            }
        }
        if (head == nullptr) {
            rec = endLine(next, guard, plain);
            continue;
        }

        // The lead word, cut off for the comparisons.
        byte *endPos = leadWordEnd(head);
        byte endByte = *endPos;
        if (endByte != 0) *endPos = '\0';
        const char *lead = (const char *)head;
        size_t leadLength = (size_t)(endPos - head);

        int t;
        if (japanese && leadLength < wordLength)
            t = !folded ? std::strncmp(word, lead, leadLength)
                : plain   ? foldCompareN(word, lead, (int)leadLength)
                          : foldCompareFastBounded(word, lead, (int)leadLength);
        else
            t = compare(word, lead);

        // The rest of a headword that goes on after its lead word.
        if (t == 0 && endByte != 0) {
            byte *rest = endPos + 1;
            while (*rest == ' ') ++rest;
            if (st->settings.phraseMatch) {
                if (*following != '\0') {
                    byte *nextEnd = leadWordEnd(rest);
                    byte nextByte = *nextEnd;
                    *nextEnd = '\0';
                    if (nextEnd > rest &&
                        foldCompareN(following, (const char *)rest, (int)std::strlen(following)) != 0 &&
                        asciiIsAlpha(*rest)) {
                        // The phrase does not go on as the document does: the
                        // record is not written, and stays cut at its lead word.
                        t = 1;
                        endByte = 0;
                    }
                    *nextEnd = nextByte;
                }
            } else if (!(endByte == ';' && (type == 'E' || type == 'F'))) {
                if (asciiIsAlnum(*rest) || *rest >= 0x80 || isContinuation(*rest)) t = -1;
            }
        }

        if (t == 0) {
            if (endByte != 0) *endPos = endByte;
            byte *after = endLine(body, guard, plain);
            if (!appendEntry(st, kResultMark, head, HEADWORD_CUT, "", body)) {
                *stop = 1;
                return result;
            }
            if (result == 0) result = 1;
            ++st->resultCount;
            if (st->resultLength > DIC_TEXT_CAP) {
                st->resultCount = 1000;
                return result;
            }
            if (st->resultCount >= st->resultLimit) return result;
            rec = after;
            continue;
        }

        // Order test: does the record still sort before the word?
        if (type == 'P' || type == 'S') {
            t = compare(word, lead);
            if (t == 0) t = 1;
        } else if (type == 'T') {
            if (*head != '\0') {
                t = compare(word, lead);
                if (t == 0) t = 1;
            }
        } else {
            byte *runEnd = singleByteRunEnd(head);
            if (runEnd > head) {
                byte saved = *runEnd;
                *runEnd = '\0';
                t = compare(word, lead);
                *runEnd = saved;
                if (t == 0) t = 1;
            }
        }
        if (t > 0) {
            rec = endLine(body, guard, plain);
            continue;
        }

        // Past the word.  In non-exact mode a headword that begins with the
        // word is listed as a nearby entry, unless the word itself was found.
        if (!(exact == 0 && previous != 1 && result != 1 && leadLength > wordLength &&
              foldCompareBytes(word, lead, (int)wordLength) == 0)) {
            *stop = 1;
            return result;
        }
        if (endByte != 0) *endPos = endByte;
        if (!st->settings.phraseMatch) {
            byte *p = singleByteRunEnd(head);
            while (*p == ' ') ++p;
            if (isWordChar(*p)) {
                rec = endLine(body, guard, plain);
                continue;
            }
        }
        byte *after = endLine(body, guard, plain);
        if (!appendEntry(st, kNearbyMark, head, NEARBY_CUT, " ", body)) {
            *stop = 1;
            return result;
        }
        result = 2;
        ++st->resultCount;
        if (st->resultLength > DIC_TEXT_CAP) {
            st->resultCount = 1000;
            return result;
        }
        if (st->resultCount >= st->resultLimit) return result;
        rec = after;
    }
    return result;
}
