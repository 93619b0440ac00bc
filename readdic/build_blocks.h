// The record of one build and what both readings of a record share
// (build_blocks.cpp): the log and its problem lines, the index entries
// where blocks begin and end, the progress reports at block boundaries and
// the previous sort key; the readings themselves are build_record.h's.
#ifndef NRDIC_BUILD_BLOCKS_H
#define NRDIC_BUILD_BLOCKS_H

#include "build_stream.h"
#include "formats.h"
#include "record_keys.h"
#include "index_build.h"
#include "messages.h"

#include <cstdint>
#include <string>

constexpr uint64_t kOffsetLimit = 0xFFFFFFFFull; // blockOffset is 32 bits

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
    // The previous sort key (at most 511 bytes): on the fast path it stays
    // where its line lay (previousKey) until that place is read over, and is
    // kept in previousSortKey from then on.  16 readable bytes follow it.
    char previousSortKey[DIC_SORT_KEY + 16];
    size_t previousSortLength = 0;
    const char *previousKey = nullptr; // previousSortKey when null
    char lineBuffer[DIC_LINE_BUFFER + 16]; // + the 16 readable bytes after a key
    char secondLineBuffer[DIC_LINE_BUFFER];
    char headword[DIC_LINE_BUFFER];
    char sortKey[DIC_LINE_BUFFER];
    unsigned char logBuffer[4096];
};

// How one record left the loop.
enum class RecordResult {
    Read,        // the record was read and cut
    End,         // the dictionary has ended
    TooLarge,    // the index would no longer load
    NotInBuffer, // the one-pass reading leaves the record to processRecord
};
// One more problem, and its log line: the dictionary path, the line
// number, middle and first, then "][second]" when there is a second text.
void logProblem(Build &b, const char *middle, const char *first, const char *second);
// Keeps the previous sort key in previousSortKey, NUL-ended, before the
// place it lies in is read over (or its text is needed).
void keepPreviousKey(Build &b);
// Logs the sort problem of the key of n bytes at key.
__attribute__((noinline)) void logSortProblem(Build &b, const char *key, size_t n);
// Writes a block's length (2 bytes, low byte first).
void putLength(Build &b, uint64_t length);
// Begins a block at offset with the record's indexed headword (of a
// length still to be found when it is (size_t)-1): writes the offset and
// the key and checks the key's order.  false when the index would no
// longer load (too many blocks, or an offset past 32 bits).
bool beginBlock(Build &b, uint64_t offset, const char *headword, size_t length, const char *logMiddle);
// Reports the share read so far (nothing for an empty dictionary).
void reportProgress(Build &b, int32_t percent);
// The same at a block boundary.
void reportBlockBoundary(Build &b);

// Cuts the record just read (its length bytes end bytesRead; lines: the
// lines it takes) into blocks: a block ends before the record that passes
// DIC_BLOCK_LIMIT and the next begins at the first entry from there on.
inline RecordResult cutRecord(Build &b, uint64_t length, bool entry, const char *headword, size_t hwLength,
                              int lines)
{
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
    b.lineNumber += lines;
    return RecordResult::Read;
}

#endif
