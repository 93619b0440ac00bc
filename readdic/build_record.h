// The record of one build and the reading of its records, shared by the
// builder's steps (index_build.cpp) and the record loop (build_record.cpp).
#ifndef NRDIC_BUILD_RECORD_H
#define NRDIC_BUILD_RECORD_H

#include "build_stream.h"
#include "formats.h"
#include "record_keys.h"
#include "index_build.h"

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

// The record loop: reads every record and cuts the dictionary into
// blocks.  MADE once the whole dictionary has been read; else
// TOO_MANY_ERRORS (at the hundredth problem), TOO_LARGE or CANCELLED.
DicBuildStatus readRecords(Build &b);
// Writes a block's length (2 bytes, low byte first).
void putLength(Build &b, uint64_t length);
// Reports the share read so far (nothing for an empty dictionary).
void reportProgress(Build &b, int32_t percent);

#endif
