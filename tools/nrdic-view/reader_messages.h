// The library's message boxes in the reader: in the user's language with
// what to do next (the menu item that builds an index), the error icon for
// every message but "index made", and a message that a click would show
// again and again (a missing index) shown once until the files change.
#ifndef NRDIC_VIEW_READER_MESSAGES_H
#define NRDIC_VIEW_READER_MESSAGES_H

#include "nrdic16.h"
#include "view_config.h"

#include <string>

// Puts the reader's message boxes into a copy of the FLTK backend's table.
// menuHints: the hints name the reader's menu items; otherwise the nrdic
// commands to run (for nrdic-scan, which has no menu).
void installReaderMessages(NrdicPlatform *table, const ViewConfig &config, bool menuHints = true);

// The message (translated, one line) that was not shown again since the
// last call, or "" when every message was shown.
std::string takeRepeatedMessage();

#endif
