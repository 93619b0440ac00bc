// The index builder: the two order checks, the progress interface, the
// outcome record of a build, and the builder itself (its streams are in
// build_stream.h).
#ifndef NRDIC_INDEX_BUILD_H
#define NRDIC_INDEX_BUILD_H

#include "build_stream.h"
#include "dicstate.h"
#include "index_format.h"

#include <cstdint>
#include <string>

// 1 when sortKey may follow previousSortKey in a dictionary of dicType.
int16_t sortOrderOk(int16_t dicType, const char *sortKey, const char *previousSortKey);
// 1 when the 6-byte blockKey may follow the 6-byte previousBlockKey.
int16_t blockKeyOrderOk(int16_t dicType, const char *previousBlockKey, const char *blockKey);

// How a build ended, for callers that must tell the outcomes apart (the
// build dialog, the command line); the exports report only 1 or 0.
enum DicBuildStatus : int16_t {
    DIC_BUILD_MADE = 0,        // the index is in place (errors may be logged)
    DIC_BUILD_BAD_TYPE,        // not one of the five types; no file touched
    DIC_BUILD_BUSY,            // a build of the same state is running
    DIC_BUILD_NO_DICTIONARY,   // the dictionary could not be opened
    DIC_BUILD_PATH_TOO_LONG,   // its full path does not fit the header
    DIC_BUILD_NO_INDEX,        // the index cannot be written (refusedPath says where)
    DIC_BUILD_TOO_MANY_ERRORS, // stopped at 100 problems
    DIC_BUILD_TOO_LARGE,       // the dictionary or its index passes what offsets or the loader take
    DIC_BUILD_WRITE_FAILED,    // reading or writing failed
    DIC_BUILD_CANCELLED,       // cancelled through the progress interface
};

// Every status but MADE leaves the index path as it was before the build.
struct DicBuildOutcome {
    DicBuildStatus status = DIC_BUILD_BAD_TYPE;
    int16_t errorCount = 0;
    std::string dicPath;     // as the caller passed it
    std::string indexPath;   // the index path used ("NDIC.NRI" for none)
    std::string logPath;     // where the log is (or would be)
    std::string refusedPath; // NO_INDEX: the path that cannot be written
    bool logKept = false;    // a log with this build's lines stays on disk
};

// What a build tells the one who runs it while it runs.  Every function
// may be null; context is passed to each.
struct DicBuildProgress {
    void *context = nullptr;
    // The build begins (the type is one of the five); end follows for sure.
    void (*begin)(void *context) = nullptr;
    // At every block boundary, and once more when the whole dictionary has
    // been read: the share of it read so far in percent (0 to 100) and the
    // problems found.  Not called for an empty dictionary.
    void (*progress)(void *context, int32_t percent, int16_t errorCount) = nullptr;
    // At the start of every pass of the record loop (the read that finds
    // the end is a pass).  Result true: the build is cancelled there.
    bool (*pass)(void *context) = nullptr;
    // The reading is over, before the files are closed and the index put in
    // place.
    void (*end)(void *context) = nullptr;
};

// The index builder.  dicType is the character code of the type letter.
// Result 0 when no index file could be begun (bad type, dictionary
// unreadable or too large, path too long, index not writable); else 1.
// The outcome record may be null.  Shows nothing.
int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType,
                      const DicBuildProgress *progress, DicBuildOutcome *outcome);

#endif
