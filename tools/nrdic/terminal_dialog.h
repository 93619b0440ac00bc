// The terminal as the build dialog of the nrdic tool: the dictionary line,
// the type line and a live progress bar on stderr when it is a terminal
// (plain lines when asked for off a terminal), and Ctrl-C as the cancel
// button.  The tool installs it through DICSETPLATFORM like any host.
#ifndef NRDIC_TERMINAL_DIALOG_H
#define NRDIC_TERMINAL_DIALOG_H

#include "nrdic16.h"

enum class TerminalProgress {
    Auto,   // a live bar when stderr is a terminal, nothing otherwise
    Always, // the bar on a terminal, a plain line per change elsewhere
};

// What the terminal dialog shares between the dialogs of one table: kept
// by the caller for as long as the table is in use.
struct TerminalDialogSettings {
    TerminalProgress progress = TerminalProgress::Auto;
};

// Puts the terminal dialog's functions and settings into table (the user
// pointer becomes settings).  Several dialogs may be open at once, on
// several threads; each has its own state.  SIGINT is taken while at least
// one is open and given back when the last one closes.
void installTerminalDialog(NrdicPlatform *table, TerminalDialogSettings *settings);

#endif
