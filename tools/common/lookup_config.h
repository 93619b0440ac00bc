// The dictionary configuration file shared by `nrdic lookup` and the
// reader: $XDG_CONFIG_HOME/nrdic/nrdic.conf (or ~/.config/nrdic/
// nrdic.conf), lines "KEY = VALUE", '#' starting a comment line:
//   dict = PATH        one line per slot, in order (empty: slot left empty);
//                      relative to the file's directory, ~/ from $HOME
//   dict = PATH, TYPE  the same with the dictionary's type letter (E F P S
//                      T), so that its index can be built when needed
//   enabled = LIST     inflection = LIST   (slot numbers 1,3 / all / none)
//   phrase = yes|no    fallback = yes|no   limit = N
#ifndef NRDIC_TOOLS_LOOKUP_CONFIG_H
#define NRDIC_TOOLS_LOOKUP_CONFIG_H

#include "nrdic16.h"

#include <cstdio>
#include <string>
#include <vector>

struct LookupConfig {
    std::vector<std::string> dicts; // the dict lines, in order
    std::vector<char> dictTypes;    // beside each: its type letter, 0 if none named
    int16_t enabled[NRDIC_SLOTS] = {1, 1, 1, 1, 1};
    int16_t inflection[NRDIC_SLOTS] = {1, 1, 1, 1, 1};
    int16_t phrase = 0;
    int16_t fallback = 0;
    int16_t limit = 100;
};

// The user's configuration file; empty when there is no home directory.
std::string userLookupConfigPath();

// Reads a configuration file into out (settings it names replace those in
// out).  A missing file is no error unless mustExist.  Result false with
// error naming the file (and line) otherwise.
bool readLookupConfig(const std::string &path, bool mustExist, LookupConfig *out, std::string *error);

// Opens a file for reading only when it is a regular file: a FIFO or device
// at the path would block the tool or never end, a directory reads as
// nothing.  The open itself does not wait.  Null with errno set otherwise
// (EISDIR for a directory, EINVAL for anything else that is not regular).
FILE *openRegularFile(const std::string &path);
// The same as a descriptor (-1 with errno set): for files read whole,
// without a stream's buffer.
int openRegularFd(const std::string &path);
// Reads from fd to its end or up to max bytes, whichever comes first (an
// error ends it as the end would).  The number of bytes read.
size_t readUpTo(int fd, void *buffer, size_t max);

// The value of a dict line: "PATH" or "PATH, TYPE" with a type letter
// after the last comma (upper or lower case).  A comma followed by anything
// else belongs to the path.  false for a comma followed by one letter that
// is no type.
bool parseDictValue(const std::string &value, std::string *path, char *type);

// Numbers (decimal, lo to hi), colours (RRGGBB or #RRGGBB, into the
// library's 0x00BBGGRR), slot lists ("1,3", "all", "none") and yes/no
// values as the file and the options of every tool take them.
bool parseNumber(const std::string &s, long lo, long hi, long *out);
bool parseColor(std::string s, uint32_t *out);
bool parseSlotList(const std::string &s, int16_t flags[NRDIC_SLOTS]);
bool parseYesNo(const std::string &s, int16_t *out);

// The bundled sample dictionary and sample text: the installed copy in the
// data directory beside the executable's (../share/nrdic), or for a tool
// run from its build tree, the source tree's data/.  When
// the sample's index is missing or old and its directory is not writable,
// the dictionary is a copy in $XDG_CACHE_HOME/nrdic (~/.cache/nrdic), where
// its index can be built.
std::string sampleDictionary();
std::string sampleText();

// path with its "." and "dir/.." steps and repeated separators taken out,
// without asking the file system: what std::filesystem's lexically_normal
// makes of it.  (The tools do not link std::filesystem: it brings the C++
// locales with it, whose set-up every start pays for.)
std::string lexicallyNormal(const std::string &path);

// The directory of the tools' message catalogues (LANG/LC_MESSAGES/nrdic.mo),
// found as the data is.
std::string toolLocaleDir();

#endif
