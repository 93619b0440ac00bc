// The paths of a dictionary's files: its full path through the backend and
// the index path beside it.
#ifndef NRDIC_PATHS_H
#define NRDIC_PATHS_H

#include "dicstate.h"

#include <string>

// The full path of a file through the backend; the path unchanged when it
// cannot be resolved.
std::string fullPathOf(DicState *st, const char *path);

// The index path of a dictionary: its extension replaced by ".NRI".
std::string deriveIndexPath(const char *dicPath);

// The build log of a dictionary: NMKDIC.LOG in its directory.
std::string deriveLogPath(const char *dicPath);

#endif
