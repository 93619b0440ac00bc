// The index builder: reads a dictionary from its first byte to its last,
// cuts it into blocks of whole records below 11264 bytes, checks the sort
// order and the block keys, logs every problem to NMKDIC.LOG beside the
// dictionary, and writes the index in one pass without seeking.
//
// The index is written to a temporary file of its own beside it (made
// exclusively under a fresh name) and renamed over the index path only when
// the build succeeded: a cut-off file would carry a valid header and
// silently hide the rest of the dictionary, and a build that does not
// finish leaves the index that worked as it was.  Two builds of one index
// each write their own file; the last rename wins, and both are whole.
//
// The builder talks to nobody: it reports its progress through the
// DicBuildProgress it is given and returns its outcome; the build dialog
// turns both into the dialog's lines and the message box.
#include "index_build.h"

#include "fast_compare.h"
#include "formats.h"
#include "messages.h"
#include "platform.h"
#include "sjis.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kDefaultIndex[] = "NDIC.NRI";
const char kLogName[] = "NMKDIC";
const char kLogExt[] = ".LOG";

const int kErrorStop = 100;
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

// The state of one build: its files, its counters and its buffers.
struct Build {
    DicState *st;
    int16_t type;
    const char *dicPath;   // as the caller passed it (messages and log)
    const char *indexPath; // the index path used
    const DicBuildProgress *progress;
    DicReadStream *in;
    WriteStream index;
    WriteStream log;
    std::string logPath;
    bool logTried = false; // the log is opened at its first line, once
    int64_t dictionaryLength = 0;
    uint64_t bytesRead = 0;
    uint64_t blockBytes = 0;
    int32_t lineNumber = 1;
    int16_t errorCount = 0;
    bool blockPending = false;
    int32_t blocks = 0;    // blocks begun
    char previousBlockKey[DIC_KEY_SIZE + 1];
    char previousSortKey[DIC_SORT_KEY];
    char lineBuffer[DIC_LINE_BUFFER];
    char secondLineBuffer[DIC_LINE_BUFFER];
    char headword[DIC_LINE_BUFFER];
    char sortKey[DIC_LINE_BUFFER];
    unsigned char logBuffer[4096];
};

// How one record left the loop.
enum class RecordResult {
    Read,     // the record was read and cut
    End,      // the dictionary has ended
    TooLarge, // the index would no longer load
};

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
    if (offset > kOffsetLimit || DIC_HDR_AREA + (int64_t)(b.blocks + 1) * DIC_ENTRY_SIZE > DIC_INDEX_MAX)
        return false;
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

// The share read so far, for the one who runs the build.  Its answer to a
// progress report is not a cancel: cancels come at the start of a pass.
void reportProgress(Build &b, int32_t percent)
{
    if (b.dictionaryLength <= 0 || b.progress == nullptr || b.progress->progress == nullptr) return;
    b.progress->progress(b.progress->context, percent, b.errorCount);
}

void reportBlockBoundary(Build &b)
{
    if (b.dictionaryLength > 0) reportProgress(b, (int32_t)(b.bytesRead * 100 / (uint64_t)b.dictionaryLength));
}

// The start of a pass of the record loop; true when the build is cancelled.
bool passCancelled(Build &b)
{
    return b.progress != nullptr && b.progress->pass != nullptr && b.progress->pass(b.progress->context);
}

// Reads one record and cuts it into blocks.
RecordResult processRecord(Build &b)
{
    uint64_t length = (uint16_t)readDicLine(b.lineBuffer, DIC_LINE_LIMIT, b.in);
    if (length == 0) return RecordResult::End;
    if (b.type == 'P') {
        int16_t second = readDicLine(b.secondLineBuffer, DIC_LINE_LIMIT, b.in);
        if (second == 0) return RecordResult::End;
        length += (uint16_t)second;
    }
    b.bytesRead += length;
    b.blockBytes += length;

    bool entry = true;
    const char *text = b.lineBuffer;
    if (b.type == 'E' || b.type == 'F') {
        DicLineKind kind = classifyMarkedLine(b.lineBuffer, &text);
        if (kind == DIC_LINE_NON_ENTRY) entry = false;
        if (kind == DIC_LINE_INVALID) logProblem(b, kLogInvalidLine, b.lineBuffer, nullptr);
    }

    size_t hwLength = 0;
    if (entry) {
        const char *start;
        hwLength = indexedHeadword(b.type, text, &start);
        copyBytes(b.headword, start, hwLength);
        b.headword[hwLength] = '\0';
        size_t keyLength = sortKeyLength(b.type, b.headword, hwLength);
        if (keyLength > 0) {
            copyBytes(b.sortKey, b.headword, keyLength);
            b.sortKey[keyLength] = '\0';
            if (!sortOrderOkWith(b.st->plainSearch != 0, b.type, b.sortKey, b.previousSortKey))
                logProblem(b, kLogSortErr, b.previousSortKey, b.sortKey);
            size_t keep = keyLength < DIC_SORT_KEY - 1 ? keyLength : DIC_SORT_KEY - 1;
            copyBytes(b.previousSortKey, b.sortKey, keep);
            b.previousSortKey[keep] = '\0';
        }
    }

    uint64_t offset = b.bytesRead - length;
    if (b.blockPending && entry) {
        if (!beginBlock(b, offset, b.headword, hwLength, kLogIndexErr)) return RecordResult::TooLarge;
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
            if (!beginBlock(b, offset, b.headword, hwLength, kLogIndexErr1)) return RecordResult::TooLarge;
            b.blockBytes = length;
            reportBlockBoundary(b);
        }
    }
    b.lineNumber += b.type == 'P' ? 2 : 1;
    return RecordResult::Read;
}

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

namespace {

bool sameFile(const NrdicFileInfo &a, const NrdicFileInfo &b)
{
    return a.kind != NRDIC_KIND_MISSING && b.kind != NRDIC_KIND_MISSING && a.device == b.device && a.inode == b.inode;
}

// The folder of a path as a message names it.
std::string folderOf(const char *path)
{
    std::string dir = splitPath(path).dir;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir.empty() ? "." : dir;
}

// What a build has open, for the one path that closes it all.
struct BuildFiles {
    void *dictionary = nullptr;
    std::string tempPath; // the temporary index this build made, or empty
};

DicBuildStatus refuse(DicBuildOutcome &out, DicBuildStatus status, const std::string &path)
{
    out.refusedPath = path;
    return status;
}

// Where the index and the log may go: nowhere that is the dictionary
// itself, and never over something that is not a regular file.  Checked
// before anything is written.
DicBuildStatus checkTargets(Build &b, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    NrdicFileInfo dic{}, target{};
    bool dicKnown = p.fileInfo(p.user, b.dicPath, &dic) != 0;
    if (p.fileInfo(p.user, b.indexPath, &target)) {
        if (target.kind != NRDIC_KIND_MISSING && target.kind != NRDIC_KIND_REGULAR)
            return refuse(out, DIC_BUILD_NO_INDEX, b.indexPath);
        if (dicKnown && sameFile(dic, target)) return refuse(out, DIC_BUILD_NO_INDEX, b.indexPath);
    }
    if (dicKnown && p.fileInfo(p.user, b.logPath.c_str(), &target) && sameFile(dic, target))
        return refuse(out, DIC_BUILD_NO_INDEX, b.logPath);
    return DIC_BUILD_MADE;
}

// A temporary file through the backend's own way; a host whose files are
// its own but that makes no temporary files gets them through its fileOpen,
// exclusively, under names of the same pattern.
void *createTempFile(NrdicPlatform &p, const char *path, char *tempPath, size_t capacity)
{
    if (!hostFilesWithoutTemp(p)) return p.fileCreateTemp(p.user, path, tempPath, capacity);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        unsigned n = counter.fetch_add(1) * 2654435761u ^ (unsigned)(uintptr_t)&attempt;
        std::snprintf(suffix, sizeof suffix, ".tmp.%06x", n & 0xFFFFFF);
        std::string name = std::string(path) + suffix;
        if (name.size() + 1 > capacity) return nullptr;
        if (void *f = p.fileOpen(p.user, name.c_str(), NRDIC_FILE_CREATE)) {
            std::memcpy(tempPath, name.c_str(), name.size() + 1);
            return f;
        }
    }
    return nullptr;
}

// Creates the temporary index beside the index path.  When that fails in a
// folder that exists, the folder is what cannot be written, and the
// message names it.
DicBuildStatus createTemporaryIndex(Build &b, BuildFiles &files, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    char tempPath[DIC_LINE_BUFFER];
    b.index.file = createTempFile(p, b.indexPath, tempPath, sizeof tempPath);
    if (b.index.file == nullptr) {
        std::string folder = folderOf(b.indexPath);
        NrdicFileInfo info{};
        bool folderThere = p.fileInfo(p.user, folder.c_str(), &info) && info.kind == NRDIC_KIND_DIRECTORY;
        return refuse(out, DIC_BUILD_NO_INDEX, folderThere ? folder : std::string(b.indexPath));
    }
    files.tempPath = tempPath;
    return DIC_BUILD_MADE;
}

// The header area: the record of the index format, zero up to byte 1021.
// The last two bytes are the length of the block before the first one,
// written at the first record.
void writeHeader(Build &b, void *dictionary, const char *fullPath)
{
    NrdicPlatform &p = b.st->platform;
    unsigned char header[DIC_HDR_AREA] = {};
    std::memcpy(header + DIC_HDR_MAGIC, dicIndexMagic, sizeof dicIndexMagic);
    header[DIC_HDR_SIZE] = DIC_HDR_AREA & 0xFF;
    header[DIC_HDR_SIZE + 1] = DIC_HDR_AREA >> 8;
    for (int i = 0; i < 4; ++i) header[DIC_HDR_BLOCK_LIMIT + i] = (unsigned char)(DIC_BLOCK_LIMIT >> (8 * i) & 0xFF);
    header[DIC_HDR_TYPE] = (unsigned char)(b.type & 0xFF);
    uint16_t dosTime = 0, dosDate = 0;
    p.fileTime(p.user, dictionary, &dosTime, &dosDate);
    header[DIC_HDR_TIME] = (unsigned char)(dosTime & 0xFF);
    header[DIC_HDR_TIME + 1] = (unsigned char)(dosTime >> 8);
    header[DIC_HDR_TIME + 2] = (unsigned char)(dosDate & 0xFF);
    header[DIC_HDR_TIME + 3] = (unsigned char)(dosDate >> 8);
    std::memcpy(header + DIC_HDR_PATH, fullPath, std::strlen(fullPath));
    put(b.index, header, DIC_HDR_AREA - 2);
}

// Opens the dictionary, checks what the index may hold and where it and
// the log may go, creates the temporary index and writes its header.
DicBuildStatus prepareBuild(Build &b, BuildFiles &files, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    files.dictionary = p.fileOpen(p.user, b.dicPath, NRDIC_FILE_READ);
    if (files.dictionary == nullptr) return DIC_BUILD_NO_DICTIONARY;
    b.dictionaryLength = p.fileLength(p.user, files.dictionary);
    if (b.dictionaryLength < 0) b.dictionaryLength = 0;
    // Offsets are 32 bits: a longer dictionary cannot be indexed.
    if ((uint64_t)b.dictionaryLength > kOffsetLimit) return DIC_BUILD_TOO_LARGE;

    // The header keeps the full path in a field of 270 bytes; a path that
    // does not fit would make an index that always fails its dictionary
    // check.
    char fullPath[DIC_LINE_BUFFER];
    if (!p.fullPath(p.user, b.dicPath, fullPath, sizeof fullPath)) {
        if (std::strlen(b.dicPath) >= sizeof fullPath) return DIC_BUILD_PATH_TOO_LONG;
        std::strcpy(fullPath, b.dicPath);
    }
    if (std::strlen(fullPath) > DIC_HDR_PATH_SIZE - 1) return DIC_BUILD_PATH_TOO_LONG;

    DicBuildStatus status = checkTargets(b, out);
    if (status == DIC_BUILD_MADE) status = createTemporaryIndex(b, files, out);
    if (status != DIC_BUILD_MADE) return status;
    writeHeader(b, files.dictionary, fullPath);
    return DIC_BUILD_MADE;
}

// The record loop: MADE once the whole dictionary has been read.
DicBuildStatus readRecords(Build &b)
{
    while (b.errorCount < kErrorStop) {
        if (passCancelled(b)) return DIC_BUILD_CANCELLED;
        switch (processRecord(b)) {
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

// Closes everything the build opened and puts the index in place when it
// is whole.  Only the build's own temporary file is ever deleted: an index
// that is not replaced stays as it was.  The log keeps its lines when the
// index was made or the build was stopped; a build that wrote no line also
// removes an older log, as a build that found no problem always has.
DicBuildStatus finishBuild(Build &b, BuildFiles &files, DicBuildStatus status, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    bool logWritten = b.log.file != nullptr;
    closeStream(b.log);
    if (files.dictionary != nullptr) p.fileClose(p.user, files.dictionary);
    if (!files.tempPath.empty()) {
        bool whole = closeStream(b.index) && !b.in->failed;
        if (status == DIC_BUILD_MADE && !(whole && p.fileRename(p.user, files.tempPath.c_str(), b.indexPath)))
            status = DIC_BUILD_WRITE_FAILED;
        if (status != DIC_BUILD_MADE) p.fileDelete(p.user, files.tempPath.c_str());
    }
    bool keepLog = status == DIC_BUILD_MADE || status == DIC_BUILD_CANCELLED || status == DIC_BUILD_TOO_MANY_ERRORS;
    if (logWritten && !keepLog) {
        p.fileDelete(p.user, b.logPath.c_str());
    } else if (!logWritten && !files.tempPath.empty()) {
        NrdicFileInfo old{};
        if (p.fileInfo(p.user, b.logPath.c_str(), &old) && old.kind == NRDIC_KIND_REGULAR && old.ownedByUser)
            p.fileDelete(p.user, b.logPath.c_str());
    }
    out.logKept = logWritten && keepLog;
    out.errorCount = b.errorCount;
    return status;
}

} // namespace

int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType,
                      const DicBuildProgress *progress, DicBuildOutcome *outcome)
{
    DicBuildOutcome local;
    DicBuildOutcome &out = outcome ? *outcome : local;
    out = DicBuildOutcome{};
    const char *dic = dicPath ? dicPath : "";
    const char *idx = indexPath ? indexPath : kDefaultIndex;
    out.dicPath = dic;
    out.indexPath = idx;
    // No reading rules exist for other types: refuse before touching a file.
    if (!isDicType(dicType)) {
        out.status = DIC_BUILD_BAD_TYPE;
        return 0;
    }
    out.logPath = joinPath(splitPath(dic).dir, kLogName, kLogExt);

    Build b{};
    b.st = st;
    b.type = dicType;
    b.dicPath = dic;
    b.indexPath = idx;
    b.progress = progress;
    b.logPath = out.logPath;
    std::memcpy(b.previousBlockKey, kSixSpaces, sizeof b.previousBlockKey);
    unsigned char indexBuffer[DIC_STREAM_BUFFER];
    b.index.st = st;
    b.index.buffer = indexBuffer;
    b.index.capacity = sizeof indexBuffer;
    DicReadStream in;
    b.in = &in;

    if (progress != nullptr && progress->begin != nullptr) progress->begin(progress->context);
    BuildFiles files;
    DicBuildStatus status = prepareBuild(b, files, out);
    if (status == DIC_BUILD_MADE) {
        openDicReadStream(&in, st, files.dictionary);
        status = readRecords(b);
    } else {
        openDicReadStream(&in, st, nullptr);
    }
    if (progress != nullptr && progress->end != nullptr) progress->end(progress->context);
    out.status = finishBuild(b, files, status, out);
    // 0 when no index file could even be begun.
    return files.tempPath.empty() ? 0 : 1;
}
