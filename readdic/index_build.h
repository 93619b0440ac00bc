// The index builder's pieces that callers and tests reach directly: the
// buffered dictionary stream and its line reader, the two order checks, the
// and outcome record of a build.
#ifndef NRDIC_INDEX_BUILD_H
#define NRDIC_INDEX_BUILD_H

#include "index_format.h"
#include "dicstate.h"

#include <cstdint>
#include <string>

enum : int {
    DIC_STREAM_BUFFER = 32768, // buffer of the dictionary and index streams
};

// A dictionary opened for reading through the platform, read byte by byte
// from a buffer of its own, with room to put one byte back.
struct DicReadStream {
    DicState *st;
    void *file;
    uint32_t pos, len;
    int putBack;  // the byte put back, or -1
    bool atEnd;   // the file has no more bytes
    bool failed;  // a read failed: what came before is all there is
    unsigned char buffer[DIC_STREAM_BUFFER];
};

// Makes a stream over an open file (owned by the caller).
void openDicReadStream(DicReadStream *s, DicState *st, void *file);

// Reads one line into buffer (limit + 1 bytes at least), NUL-terminated.
// Result: the bytes consumed, line break included; 0 at the end of the
// input, also when a last line without a line break was stored.  A line of
// limit bytes is returned without reading further.
int16_t readDicLine(char *buffer, int16_t limit, DicReadStream *stream);

// 1 when sortKey may follow previousSortKey in a dictionary of dicType.
int16_t sortOrderOk(int16_t dicType, const char *sortKey, const char *previousSortKey);
// 1 when the 6-byte blockKey may follow the 6-byte previousBlockKey.
int16_t blockKeyOrderOk(int16_t dicType, const char *previousBlockKey, const char *blockKey);

// How a build ended, for callers that must tell the outcomes apart (the
// command line); the exports report only 1 or 0.
enum DicBuildStatus : int16_t {
    DIC_BUILD_MADE = 0,           // the index is in place (errors may be logged)
    DIC_BUILD_REFUSED,            // bad type, path too long, or a build running
    DIC_BUILD_NO_DICTIONARY,      // the dictionary could not be opened
    DIC_BUILD_NO_INDEX,           // the index file could not be created
    DIC_BUILD_TOO_MANY_ERRORS,    // stopped at 100 problems
    DIC_BUILD_TOO_LARGE,          // the index would pass what the loader takes
    DIC_BUILD_WRITE_FAILED,       // reading or writing failed; no index
    DIC_BUILD_CANCELLED,          // cancelled through the dialog
};

struct DicBuildOutcome {
    DicBuildStatus status = DIC_BUILD_REFUSED;
    int16_t errorCount = 0;
    std::string indexPath; // the index path used ("NDIC.NRI" for none)
    std::string logPath;   // where the log is (or was)
    bool logKept = false;  // the log file stays on disk
};

// Index builder (DICMAKEINDEX's worker).  dicType is the character code of
// the type letter.  Result 0 when the dictionary could not be read or the
// index could not be created; else 1.  The outcome record may be null.
int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType);
int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType,
                      DicBuildOutcome *outcome);

#endif
