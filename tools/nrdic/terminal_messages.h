// The library's message boxes for the nrdic commands: one line on stderr
// in the user's language and the terminal's encoding, then what to do next.
#ifndef NRDIC_TOOLS_TERMINAL_MESSAGES_H
#define NRDIC_TOOLS_TERMINAL_MESSAGES_H

#include "nrdic16.h"
#include "tool_messages.h"

#include <vector>

// Puts the message box into a platform table for DICSETPLATFORM; slots are
// the dictionaries the command works on (slot 1 first), for the hints.
void installTerminalMessages(NrdicPlatform *table, const std::vector<MessageContext::Slot> &slots);

// The batch input line being answered (0: none), named in the messages.
void setMessageLine(long line);

// "line N: " for the batch line being answered, "" outside a batch.
std::string messageLinePrefix();

// Prints NMKDIC.LOG of a dictionary's directory with what its lines mean
// (nrdic index --show-log).  Exit status: 0 printed, 1 no log.
int showBuildLog(const char *dicPath);

#endif
