// The reader's settings: the dictionaries of the five slots and the look-up
// flags, from the configuration file that `nrdic lookup` reads and from the
// command line, plus the popup's colours and font.
#ifndef NRDIC_VIEW_CONFIG_H
#define NRDIC_VIEW_CONFIG_H

#include "nrdic16.h"

#include <string>

struct ViewConfig {
    std::string dicPath[NRDIC_SLOTS];
    char dicType[NRDIC_SLOTS] = {}; // type letter for index builds; 0 = ask
    int16_t useInflection[NRDIC_SLOTS] = {1, 1, 1, 1, 1};
    int16_t enabled[NRDIC_SLOTS] = {1, 1, 1, 1, 1};
    int16_t phraseMatch = 0;
    int16_t fallbackSearch = 0;
    int16_t limit = 100;
    int16_t popupOffsetY = 0;
    uint32_t textColor = 0x00000000;  // black
    uint32_t backColor = 0x00e0ffff;  // light yellow (0x00BBGGRR)
    std::string fontFamily;           // empty: a Japanese face
    int fontSize = 16;
    bool sample = false;              // no dictionary named: the bundled sample

    // A settings record for DICSTART; its paths point into this object.
    DicSettings settings() const;
};

// Reads the command line (and the configuration file unless options name
// the dictionaries).  Result 0: run; -1: done (help printed); 2: bad usage,
// error says why.
int parseViewArguments(int argc, char **argv, ViewConfig *config, std::string *textPath, std::string *error);

#endif
