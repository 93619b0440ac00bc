// The nrdic tool as a child process, and the check that every headword of
// a dictionary the tool wrote is found by a look-up.
#ifndef NRDIC_TESTS_TOOL_SUPPORT_H
#define NRDIC_TESTS_TOOL_SUPPORT_H

#include "test_support.h"

#include <string>
#include <vector>

struct NrdicRun {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};

std::vector<char *> cStrings(std::vector<std::string> &v);
int exitStatus(int wstatus);

// Runs the tool in dir (or in the directory cwd, when given) with args
// after "nrdic", the given environment and input as its standard input.
NrdicRun runNrdic(const ScratchDir &dir, std::vector<std::string> args, std::vector<std::string> env,
                  const std::string &input = std::string(), const std::string &cwd = std::string());

// The records of a dictionary of the given type as the look-up cuts them:
// headword and body, for the entry lines only.
struct DicEntry {
    std::string headword, body;
};
std::vector<DicEntry> readDicEntries(const std::string &dicPath, char type);

// Looks up every sampled headword (one in every `every`) of the indexed
// dictionary at dicPath through DICSTART: its lead word, with the next word
// of the headword as the following text and phrase matching on when the
// headword goes on after its lead word.  missing lists the headwords whose
// own entry was not written.  Counted apart: a look-up that filled the
// result text (a word with very many entries), and one that walked 20
// blocks without meeting its entry (the walk's bound: in a dictionary with
// more than 20 blocks of headwords that begin with the same character, or
// of phrases that begin with the same word, the later ones lie beyond it).
struct FoundCheck {
    std::vector<std::string> missing;
    size_t checked = 0, filled = 0;
};
FoundCheck checkHeadwordsFound(const std::string &dicPath, char type, size_t every);

#endif
