// What both readings of a record share: the log and its problem lines, the
// index entries where blocks begin and end, the progress reports at block
// boundaries, and the previous sort key kept out of the reader's buffer.
#include "build_blocks.h"

#include "messages.h"
#include "sjis.h"

#include <cstdio>
#include <cstring>

namespace {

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

} // namespace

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

void keepPreviousKey(Build &b)
{
    if (b.previousKey == nullptr) return;
    std::memmove(b.previousSortKey, b.previousKey, b.previousSortLength);
    b.previousSortKey[b.previousSortLength] = '\0';
    b.previousKey = nullptr;
}

void logSortProblem(Build &b, const char *key, size_t n)
{
    keepPreviousKey(b);
    std::memcpy(b.sortKey, key, n);
    b.sortKey[n] = '\0';
    logProblem(b, kLogSortErr, b.previousSortKey, b.sortKey);
}

void putLength(Build &b, uint64_t length)
{
    unsigned char bytes[2] = {(unsigned char)(length & 0xFF), (unsigned char)(length >> 8 & 0xFF)};
    put(b.index, bytes, 2);
}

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
