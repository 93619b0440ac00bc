// What nrdic index tells beside the build: a dictionary that looks like
// UTF-8, and one whose problems are sort errors.
#ifndef NRDIC_TOOLS_INDEX_HINTS_H
#define NRDIC_TOOLS_INDEX_HINTS_H

#include <string>

// True for text that is valid UTF-8 with multi-byte sequences and not
// plausible Shift-JIS (a broken double-byte character, or more half-width
// katakana than a Shift-JIS dictionary holds).
bool looksLikeUtf8(const std::string &sample);

// Warns on stderr when the first 64 KB of the dictionary look like UTF-8.
void warnIfUtf8(const std::string &dicPath);

// The number of sort errors in a build's log (0 without a log).
int sortErrorsLogged(const std::string &logPath);

// Points to nrdic sort when the log holds sort errors.
void hintIfUnsorted(const std::string &dicPath, char type, const std::string &logPath);

#endif
