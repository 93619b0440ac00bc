// Whether a dictionary's index can serve look-ups as it is, for the tools
// that build a missing or out-of-date index before they look words up.
#ifndef NRDIC_TOOLS_INDEX_STATE_H
#define NRDIC_TOOLS_INDEX_STATE_H

#include <string>

enum IndexState {
    INDEX_CURRENT,    // made for this dictionary, its type and its time stamp
    INDEX_MISSING,    // no index file, or not an index
    INDEX_OUT_OF_DATE // made for another file, type or version of the file
};

// The state of index for the dictionary dic of the given type letter.  A
// dictionary that does not exist counts as current: the look-up reports it.
IndexState indexState(const std::string &dic, const std::string &index, char type);

#endif
