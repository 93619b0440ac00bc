// What the fuzz targets share: a scratch directory for the files a target
// writes, a quiet backend that counts message boxes instead of printing
// them, and small file helpers.  Compiled into the libFuzzer targets and
// into their replay drivers alike.
#ifndef NRDIC_FUZZ_SUPPORT_H
#define NRDIC_FUZZ_SUPPORT_H

#include "dicstate.h"
#include "quiet_backend.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Aborts with a line on stderr when a checked property does not hold, so
// that libFuzzer keeps the input as a finding.
#define FUZZ_CHECK(cond)                                                                                 \
    do {                                                                                                 \
        if (!(cond)) fuzzFail(__FILE__, __LINE__, #cond);                                                \
    } while (0)
[[noreturn]] void fuzzFail(const char *file, int line, const char *what);

// The message boxes a state was asked to show.
using FuzzMessages = QuietMessages;

// Puts st into its loaded condition with a backend that records message
// boxes in messages and has a build dialog that exists, sends nothing and
// draws nothing.  Files are the real files of the headless backend.
void initFuzzState(DicState *st, FuzzMessages *messages);

// A directory of this process for the target's files; removed at exit.
const std::string &fuzzDir();

void writeBytes(const std::string &path, const void *data, size_t n);
bool readBytes(const std::string &path, std::string &out);
bool pathExists(const std::string &path);
// Names of the entries of a directory, "." and ".." left out.
std::vector<std::string> listDir(const std::string &dir);
// Removes every entry of a directory (not recursive).
void clearDir(const std::string &dir);

#endif

// Checks a look-up's result text in a buffer of capacity bytes: it is
// NUL-terminated inside the buffer, and it is a run of whole lines, each a
// result entry ("■headword → body"), a nearby entry ("□headword  → body")
// or a separator line ("　〓〓〓 N 〓〓〓"), where headword and body are text
// of one of the dictionaries (the bodies and headwords may be cut, so they
// are checked as substrings).  Aborts on a violation.
void checkResultText(const char *buf, size_t capacity, const std::vector<std::string> &dictionaries);

// With FUZZ_VERBOSE set in the environment, prints what a target saw (to
// look into a corpus by hand).
void fuzzNote(const char *what, const std::string &text);

// Sets a file's modification time (UTC seconds).
void setMtime(const std::string &path, long t);
