// The index builder: reads a dictionary from its first byte to its last,
// cuts it into blocks of whole records below 11264 bytes, checks the sort
// order and the block keys, logs every problem to NMKDIC.LOG beside the
// dictionary, and writes the index in one pass without seeking.
//
// The index is written to a temporary file beside it ("INDEX.tmp") and
// renamed over the index path only when the build succeeded: a cut-off file
// would carry a valid header and silently hide the rest of the dictionary.
#include "index_build.h"

#include "build_dialog.h"
#include "fast_compare.h"
#include "formats.h"
#include "messages.h"
#include "platform.h"
#include "sjis.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kDefaultIndex[] = "NDIC.NRI";
const char kLogName[] = "NMKDIC";
const char kLogExt[] = ".LOG";
const char kTempSuffix[] = ".tmp";

const int kErrorStop = 100;
const int kPumpEvery = 1000;
const uint64_t kOffsetLimit = 0xFFFFFFFFull; // blockOffset is 32 bits
const char kSixSpaces[] = "      ";

// A file written through the platform with a buffer of its own.  Failed
// writes are remembered and reported when the file is closed; a stream
// without a file (the log that could not be created) swallows everything.
struct WriteStream {
    DicState *st = nullptr;
    void *file = nullptr;
    unsigned char *buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t used = 0;
    bool failed = false;
};

void flushStream(WriteStream &w)
{
    if (w.file == nullptr || w.used == 0) return;
    if (!w.st->platform.fileWrite(w.st->platform.user, w.file, w.buffer, w.used)) w.failed = true;
    w.used = 0;
}

void put(WriteStream &w, const void *data, size_t n)
{
    if (w.file == nullptr) return;
    const unsigned char *p = (const unsigned char *)data;
    while (n > 0) {
        size_t room = w.capacity - w.used;
        size_t part = n < room ? n : room;
        std::memcpy(w.buffer + w.used, p, part);
        w.used += (uint32_t)part;
        p += part;
        n -= part;
        if (w.used == w.capacity) flushStream(w);
    }
}

void putText(WriteStream &w, const char *text) { put(w, text, std::strlen(text)); }

// Closes the stream's file; true when everything written reached it.
bool closeStream(WriteStream &w)
{
    if (w.file == nullptr) return false;
    flushStream(w);
    bool ok = w.st->platform.fileClose(w.st->platform.user, w.file) != 0;
    w.file = nullptr;
    return ok && !w.failed;
}

int streamGet(DicReadStream *s)
{
    if (s->putBack >= 0) {
        int c = s->putBack;
        s->putBack = -1;
        return c;
    }
    if (s->pos == s->len) {
        if (s->atEnd) return -1;
        int32_t r = s->st->platform.fileRead(s->st->platform.user, s->file, s->buffer, DIC_STREAM_BUFFER);
        if (r <= 0) {
            s->atEnd = true;
            if (r < 0) s->failed = true;
            return -1;
        }
        s->pos = 0;
        s->len = (uint32_t)r;
    }
    return s->buffer[s->pos++];
}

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

// The state of one build.
struct Build {
    DicState *st;
    int16_t type;
    const char *dicPath;   // as the caller passed it (messages and log)
    const char *indexPath; // the index path used
    DicReadStream *in;
    WriteStream index;
    WriteStream log;
    int64_t dictionaryLength = 0;
    uint64_t bytesRead = 0;
    uint64_t blockBytes = 0;
    int32_t lineNumber = 1;
    int16_t errorCount = 0;
    bool blockPending = false;
    int32_t blocks = 0;     // blocks begun
    bool tooLarge = false;  // the index would not fit what the loader takes
    char previousBlockKey[DIC_KEY_SIZE + 1];
};

// One more problem, and its log line: the dictionary path, the line
// number, middle and first, then "][second]" when there is a second text.
void logProblem(Build &b, const char *middle, const char *first, const char *second)
{
    ++b.errorCount;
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

void putLength(Build &b, uint64_t length)
{
    unsigned char bytes[2] = {(unsigned char)(length & 0xFF), (unsigned char)(length >> 8 & 0xFF)};
    put(b.index, bytes, 2);
}

// Begins a block at offset with the record's indexed headword: writes the
// offset and the key and checks the key's order.  false when the index
// would no longer load (too many blocks, or an offset past 32 bits).
bool beginBlock(Build &b, uint64_t offset, const char *headword, size_t length, const char *logMiddle)
{
    if (offset > kOffsetLimit || DIC_HDR_AREA + (int64_t)(b.blocks + 1) * DIC_ENTRY_SIZE > DIC_INDEX_MAX) {
        b.tooLarge = true;
        return false;
    }
    ++b.blocks;
    unsigned char entry[4 + DIC_KEY_SIZE];
    for (int i = 0; i < 4; ++i) entry[i] = (unsigned char)(offset >> (8 * i) & 0xFF);
    char key[DIC_KEY_SIZE + 1];
    makeBlockKey(headword, length, key);
    key[DIC_KEY_SIZE] = '\0';
    std::memcpy(entry + 4, key, DIC_KEY_SIZE);
    put(b.index, entry, sizeof entry);
    if (!blockKeyOrderOk(b.type, b.previousBlockKey, key)) logProblem(b, logMiddle, b.previousBlockKey, headword);
    std::memcpy(b.previousBlockKey, key, sizeof key);
    return true;
}

// The progress line, when its percentage has changed.
void showProgress(Build &b)
{
    DicState *st = b.st;
    if (b.dictionaryLength <= 0) return;
    int32_t percent = (int32_t)(b.bytesRead * 100 / (uint64_t)b.dictionaryLength);
    if (percent == st->lastPercent) return;
    char text[64];
    std::snprintf(text, sizeof text, kMsgBuildProgress, (long)percent, (int)b.errorCount);
    if (st->buildDialog != 0) st->platform.dialogSetText(st->platform.user, st->buildDialog, 100, text);
    st->lastPercent = percent;
}

// Hands on the waiting messages.  false when the dialog is gone: the build
// is cancelled.  Without a dialog at all there is nothing to cancel with.
bool pumpMessages(DicState *st)
{
    NrdicPlatform &p = st->platform;
    for (;;) {
        if (!st->buildNoDialog && (st->buildDialog == 0 || !p.dialogExists(p.user, st->buildDialog))) return false;
        if (!p.pumpMessage(p.user, st->buildDialog)) {
            st->pumpCounter = 0;
            return true;
        }
    }
}

// Reads one record and cuts it into blocks.  false at the end of the
// dictionary or when the index has become too large.
bool processRecord(Build &b, char *headword, char *sortKey)
{
    DicState *st = b.st;
    uint64_t length = (uint16_t)readDicLine(st->lineBuffer, DIC_LINE_LIMIT, b.in);
    if (length == 0) return false;
    if (b.type == 'P') {
        int16_t second = readDicLine(st->secondLineBuffer, DIC_LINE_LIMIT, b.in);
        if (second == 0) return false;
        length += (uint16_t)second;
    }
    b.bytesRead += length;
    b.blockBytes += length;

    bool entry = true;
    const char *text = st->lineBuffer;
    if (b.type == 'E' || b.type == 'F') {
        DicLineKind kind = classifyMarkedLine(st->lineBuffer, &text);
        if (kind == DIC_LINE_NON_ENTRY) entry = false;
        if (kind == DIC_LINE_INVALID) logProblem(b, kLogInvalidLine, st->lineBuffer, nullptr);
    }

    size_t hwLength = 0;
    if (entry) {
        const char *start;
        hwLength = indexedHeadword(b.type, text, &start);
        copyBytes(headword, start, hwLength);
        headword[hwLength] = '\0';
        size_t keyLength = sortKeyLength(b.type, headword, hwLength);
        if (keyLength > 0) {
            copyBytes(sortKey, headword, keyLength);
            sortKey[keyLength] = '\0';
            if (!sortOrderOkWith(st->plainSearch != 0, b.type, sortKey, st->previousSortKey))
                logProblem(b, kLogSortErr, st->previousSortKey, sortKey);
            size_t keep = keyLength < DIC_SORT_KEY - 1 ? keyLength : DIC_SORT_KEY - 1;
            copyBytes(st->previousSortKey, sortKey, keep);
            st->previousSortKey[keep] = '\0';
        }
    }

    uint64_t offset = b.bytesRead - length;
    if (b.blockPending && entry) {
        if (!beginBlock(b, offset, headword, hwLength, kLogIndexErr)) return false;
        b.blockPending = false;
        b.blockBytes = length;
    } else if (b.lineNumber == 1 || b.blockBytes >= DIC_BLOCK_LIMIT) {
        if (!entry) {
            if (!b.blockPending) {
                putLength(b, b.blockBytes - length);
                b.blockPending = true;
                b.blockBytes = length;
                showProgress(b);
            }
        } else {
            putLength(b, b.blockBytes - length);
            if (!beginBlock(b, offset, headword, hwLength, kLogIndexErr1)) return false;
            b.blockBytes = length;
            showProgress(b);
        }
    }
    b.lineNumber += b.type == 'P' ? 2 : 1;
    return true;
}

void deleteFile(DicState *st, const std::string &path) { st->platform.fileDelete(st->platform.user, path.c_str()); }

} // namespace

void openDicReadStream(DicReadStream *s, DicState *st, void *file)
{
    s->st = st;
    s->file = file;
    s->pos = s->len = 0;
    s->putBack = -1;
    s->atEnd = false;
    s->failed = false;
}

namespace {

// readDicLine over whole runs of the stream's buffer: the bytes up to the
// next line end are found with memchr and copied at once.  Gives the same
// lines and counts as reading byte by byte.
int16_t readDicLineFast(char *buffer, int16_t limit, DicReadStream *s)
{
    int16_t count = 0;
    for (;;) {
        if (s->pos == s->len) {
            if (s->atEnd) break;
            int32_t r = s->st->platform.fileRead(s->st->platform.user, s->file, s->buffer, DIC_STREAM_BUFFER);
            if (r <= 0) {
                s->atEnd = true;
                if (r < 0) s->failed = true;
                break;
            }
            s->pos = 0;
            s->len = (uint32_t)r;
        }
        const unsigned char *p = s->buffer + s->pos;
        size_t n = s->len - s->pos;
        if (n > (size_t)(limit - count)) n = (size_t)(limit - count);
        const unsigned char *lf = (const unsigned char *)std::memchr(p, '\n', n);
        size_t run = lf ? (size_t)(lf - p) : n;
        const unsigned char *cr = (const unsigned char *)std::memchr(p, '\r', run);
        if (cr != nullptr) run = (size_t)(cr - p);
        std::memcpy(buffer + count, p, run);
        count = (int16_t)(count + run);
        s->pos += (uint32_t)run;
        if (run < n) {
            // A line end: LF, or CR with an LF after it if there is one.
            buffer[count] = '\0';
            int c = s->buffer[s->pos++];
            if (c == '\n') return (int16_t)(count + 1);
            int next = streamGet(s);
            if (next == '\n') return (int16_t)(count + 2);
            if (next >= 0) s->putBack = next;
            return (int16_t)(count + 1);
        }
        if (count >= limit) {
            buffer[count] = '\0';
            return count;
        }
    }
    buffer[count] = '\0';
    return 0;
}

} // namespace

int16_t readDicLine(char *buffer, int16_t limit, DicReadStream *stream)
{
    // The fast reader starts from the stream's buffer; a byte put back, or a
    // limit that leaves no room, takes the byte-by-byte way.
    if (!stream->st->plainSearch && stream->putBack < 0 && limit > 0)
        return readDicLineFast(buffer, limit, stream);
    int16_t count = 0;
    for (;;) {
        int c = streamGet(stream);
        if (c < 0) {
            buffer[count] = '\0';
            return 0;
        }
        if (c == '\n') {
            buffer[count] = '\0';
            return (int16_t)(count + 1);
        }
        if (c == '\r') {
            buffer[count] = '\0';
            int next = streamGet(stream);
            if (next == '\n') return (int16_t)(count + 2);
            if (next >= 0) stream->putBack = next;
            return (int16_t)(count + 1);
        }
        buffer[count++] = (char)c;
        if (count >= limit) {
            buffer[count] = '\0';
            return count;
        }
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

int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType)
{
    return buildDicIndex(st, dicPath, indexPath, dicType, nullptr);
}

int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType,
                      DicBuildOutcome *outcome)
{
    DicBuildOutcome local;
    DicBuildOutcome &out = outcome ? *outcome : local;
    out = DicBuildOutcome{};
    NrdicPlatform &p = st->platform;
    const char *dic = dicPath ? dicPath : "";
    const char *idx = indexPath ? indexPath : kDefaultIndex;
    out.indexPath = idx;

    // No reading rules exist for other types: refuse before touching a file.
    if (!isDicType(dicType)) {
        closeBuildDialog(st);
        showBuildMessage(st, kMsgBadType, dic);
        return 0;
    }

    st->previousSortKey[0] = '\0';
    PathParts parts = splitPath(dic);
    std::string logPath = joinPath(parts.dir, kLogName, kLogExt);
    out.logPath = logPath;

    Build b{};
    b.st = st;
    b.type = dicType;
    b.dicPath = dic;
    b.indexPath = idx;
    std::memcpy(b.previousBlockKey, kSixSpaces, sizeof b.previousBlockKey);

    void *dicFile = p.fileOpen(p.user, dic, NRDIC_FILE_READ);
    if (dicFile == nullptr) {
        closeBuildDialog(st);
        showBuildMessage(st, kMsgCannotUseLine, dic);
        out.status = DIC_BUILD_NO_DICTIONARY;
        return 0;
    }
    b.dictionaryLength = p.fileLength(p.user, dicFile);
    if (b.dictionaryLength < 0) b.dictionaryLength = 0;
    // Offsets are 32 bits: a longer dictionary cannot be indexed.
    if ((uint64_t)b.dictionaryLength > kOffsetLimit) {
        p.fileClose(p.user, dicFile);
        closeBuildDialog(st);
        showBuildMessage(st, kMsgTooLarge, dic);
        out.status = DIC_BUILD_TOO_LARGE;
        return 0;
    }

    // The header keeps the full path in a field of 270 bytes; a path that
    // does not fit would make an index that always fails its dictionary
    // check.
    bool resolved = p.fullPath(p.user, dic, st->lineBuffer, sizeof st->lineBuffer) != 0;
    const char *stored = resolved ? st->lineBuffer : dic;
    if (std::strlen(stored) > DIC_HDR_PATH_SIZE - 1) {
        p.fileClose(p.user, dicFile);
        closeBuildDialog(st);
        showBuildMessage(st, kMsgPathTooLong, dic);
        return 0;
    }

    std::string tempPath = std::string(idx) + kTempSuffix;
    void *indexFile = p.fileOpen(p.user, tempPath.c_str(), NRDIC_FILE_WRITE);
    if (indexFile == nullptr) {
        closeBuildDialog(st);
        showBuildMessage(st, kMsgCannotWrite, idx);
        p.fileClose(p.user, dicFile);
        out.status = DIC_BUILD_NO_INDEX;
        return 0;
    }

    DicReadStream in;
    openDicReadStream(&in, st, dicFile);
    b.in = &in;
    unsigned char indexBuffer[DIC_STREAM_BUFFER];
    b.index.st = st;
    b.index.file = indexFile;
    b.index.buffer = indexBuffer;
    b.index.capacity = sizeof indexBuffer;

    unsigned char header[DIC_HDR_AREA] = {};
    std::memcpy(header + DIC_HDR_MAGIC, dicIndexMagic, sizeof dicIndexMagic);
    header[DIC_HDR_SIZE] = DIC_HDR_AREA & 0xFF;
    header[DIC_HDR_SIZE + 1] = DIC_HDR_AREA >> 8;
    for (int i = 0; i < 4; ++i) header[DIC_HDR_BLOCK_LIMIT + i] = (unsigned char)(DIC_BLOCK_LIMIT >> (8 * i) & 0xFF);
    header[DIC_HDR_TYPE] = (unsigned char)(dicType & 0xFF);
    uint16_t dosTime = 0, dosDate = 0;
    p.fileTime(p.user, dicFile, &dosTime, &dosDate);
    header[DIC_HDR_TIME] = (unsigned char)(dosTime & 0xFF);
    header[DIC_HDR_TIME + 1] = (unsigned char)(dosTime >> 8);
    header[DIC_HDR_TIME + 2] = (unsigned char)(dosDate & 0xFF);
    header[DIC_HDR_TIME + 3] = (unsigned char)(dosDate >> 8);
    std::memcpy(header + DIC_HDR_PATH, stored, std::strlen(stored));
    // The last two bytes of the area are the length of the block before the
    // first one, written at the first record.
    put(b.index, header, DIC_HDR_AREA - 2);

    unsigned char logBuffer[4096];
    b.log.st = st;
    b.log.file = p.fileOpen(p.user, logPath.c_str(), NRDIC_FILE_WRITE);
    b.log.buffer = logBuffer;
    b.log.capacity = sizeof logBuffer;
    bool logOpened = b.log.file != nullptr;

    char headword[DIC_LINE_BUFFER];
    char sortKey[DIC_LINE_BUFFER];
    bool ended = false;
    while (b.errorCount < kErrorStop) {
        if (++st->pumpCounter > kPumpEvery && !pumpMessages(st)) {
            // Cancelled: the dialog is gone already, and nothing is shown.
            p.fileClose(p.user, dicFile);
            closeStream(b.index);
            deleteFile(st, tempPath);
            deleteFile(st, idx);
            closeStream(b.log);
            out.status = DIC_BUILD_CANCELLED;
            out.errorCount = b.errorCount;
            out.logKept = logOpened;
            return 1;
        }
        if (!processRecord(b, headword, sortKey)) {
            ended = !b.tooLarge;
            break;
        }
    }
    if (ended && !b.blockPending) putLength(b, b.blockBytes);

    closeBuildDialog(st);
    closeStream(b.log);
    p.fileClose(p.user, dicFile);
    bool indexOk = closeStream(b.index) && !in.failed;
    out.errorCount = b.errorCount;

    if (b.tooLarge) {
        showBuildMessage(st, kMsgTooLarge, dic);
        deleteFile(st, tempPath);
        deleteFile(st, idx);
        if (logOpened) deleteFile(st, logPath);
        out.status = DIC_BUILD_TOO_LARGE;
        return 1;
    }
    if (indexOk && b.errorCount < kErrorStop && !p.fileRename(p.user, tempPath.c_str(), idx)) indexOk = false;
    if (!indexOk) {
        showBuildMessage(st, kMsgNotMade, idx);
        deleteFile(st, tempPath);
        deleteFile(st, idx);
        if (logOpened) deleteFile(st, logPath);
        out.status = DIC_BUILD_WRITE_FAILED;
        return 1;
    }
    if (b.errorCount >= kErrorStop) {
        deleteFile(st, tempPath);
        deleteFile(st, idx);
        showBuildMessage(st, "%s", kMsgTooManyErrors);
        out.status = DIC_BUILD_TOO_MANY_ERRORS;
        out.logKept = logOpened;
        return 1;
    }
    int n = std::snprintf(st->lineBuffer, sizeof st->lineBuffer, kMsgMade, idx);
    if (b.errorCount > 0) {
        size_t used = n < 0 ? 0 : (size_t)n < sizeof st->lineBuffer ? (size_t)n : sizeof st->lineBuffer - 1;
        std::snprintf(st->lineBuffer + used, sizeof st->lineBuffer - used, kMsgErrorTotal, (int)b.errorCount);
        out.logKept = logOpened;
    } else if (logOpened) {
        deleteFile(st, logPath);
    }
    showBuildMessage(st, "%s", st->lineBuffer);
    out.status = DIC_BUILD_MADE;
    return 1;
}
