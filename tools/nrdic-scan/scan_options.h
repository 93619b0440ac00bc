// The command line of nrdic-scan: its own options, and the dictionary and
// popup options of the reader (configuration file, -d, colours, font),
// which mean the same here.
#ifndef NRDIC_SCAN_OPTIONS_H
#define NRDIC_SCAN_OPTIONS_H

#include "view_config.h"

#include <string>

enum class ScanModifier { None, Control, Shift, Alt };

struct ScanOptions {
    ViewConfig view;
    bool clipboard = false; // CLIPBOARD instead of PRIMARY
    ScanModifier modifier = ScanModifier::None;
    int delayMs = 0;        // wait after a selection change before the look-up
    bool once = false;      // one popup, then exit
    bool verbose = false;   // each look-up and its result on stdout
};

// Result 0: run; -1: done (help printed); 2: bad usage, error says why.
int parseScanArguments(int argc, char **argv, ScanOptions *options, std::string *error);

#endif
