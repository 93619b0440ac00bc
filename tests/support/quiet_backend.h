// The quiet backend of the fuzz targets, the soak run and the benchmarks:
// message boxes are counted and the last one kept, nothing is printed;
// everything else is the library's own (which has no build dialog).
#ifndef NRDIC_QUIET_BACKEND_H
#define NRDIC_QUIET_BACKEND_H

#include "nrdic16.h"

#include <string>

struct QuietMessages {
    int count = 0;
    std::string last; // Shift-JIS, as the library passed it
};

// A table with the quiet message box, counting into messages (its user
// pointer); the other fields are null, so the library's own are kept.
NrdicPlatform quietPlatform(QuietMessages *messages);

#endif
