// What the benchmarks share: a quiet backend, a backend that records the
// file work of a look-up, the floors (the bare file work a look-up or a build
// cannot avoid), and the benchmark data.
#ifndef NRDIC_BENCH_SUPPORT_H
#define NRDIC_BENCH_SUPPORT_H

#include "dicstate.h"
#include "quiet_backend.h"

#include <cstdint>
#include <string>
#include <vector>

// The headless backend without its voice: message boxes are counted, not
// printed, and the build dialog cannot be made (a build then runs without a
// cancel control and without progress output).
NrdicPlatform benchPlatform(QuietMessages *messages);

// One word to look up and the text that follows it.
struct BenchWord {
    std::string word;
    std::string following;
};
// Reads "WORD[\tFOLLOWING]" lines.
std::vector<BenchWord> readWords(const std::string &path);

// A block read by a look-up: the dictionary, the offset and the length.
struct BlockRead {
    std::string path;
    uint64_t offset;
    uint32_t length;
    bool operator==(const BlockRead &o) const
    {
        return offset == o.offset && length == o.length && path == o.path;
    }
};

// The file work one look-up did: every open in order (path and whether the
// file was read), the distinct blocks and the number of block reads.
struct FileWork {
    std::vector<std::string> opens;      // in order, "R " or "T " + path
    std::vector<std::string> timeChecks; // files opened and not read
    std::vector<std::string> infos;      // paths asked about (fileInfo), in order
    std::vector<BlockRead> blocks;       // distinct blocks, in first-read order
    int blockReads = 0;                  // block reads, repeats included
};

// The files a look-up read (sorted paths) and its distinct blocks (sorted).
std::vector<std::string> filesRead(const FileWork &work);
std::vector<BlockRead> sortedBlocks(const FileWork &work);

// A backend over the headless one that records the file work of the calls
// made while it is recording.
struct FileRecorder {
    bool recording = false;
    FileWork work;
    NrdicPlatform platform; // hand this to the state
};
void initFileRecorder(FileRecorder *r, QuietMessages *messages);

// The floors of one look-up, each a bare replay of file work, the result
// the bytes read (kept so that the work is not optimised away):
// - lookupFloor, the file work the look-up did: every open it made, with a
//   stat of the open file and a close, a stat of every path it asked about,
//   and one read of each distinct block through a descriptor kept open;
// - lookupBareFloor, what no look-up can avoid: one stat of each of the
//   dictionaries (has it changed?) and one read of each distinct block.
uint64_t lookupFloor(const FileWork &work);
uint64_t lookupBareFloor(const FileWork &work, const std::vector<std::string> &dicts);

// The floor of a build: reads the file through a buffer of the builder's
// size (DIC_READ_BUFFER) and finds its line ends with memchr.  Result: the
// number of line ends.
uint64_t buildFloor(const std::string &path);

// Settings that look up in the given dictionaries, inflection on in every
// slot.
void benchSettings(DicSettings *s, const std::vector<std::string> &dicts);

// The peak resident set of this process (VmHWM) and its current one (VmRSS)
// in KiB.
long peakRssKib();
long currentRssKib();

int64_t nowNs();

#endif
