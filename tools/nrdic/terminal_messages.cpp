/*
 * Sends the library's path notices to stderr as explained text. Installing stores the slots in
 * file-wide state; the callback reads them, plus the current batch line, at each notice.
 */
#include "terminal_messages.h"

#include "nrdic16.h"

#include <cstdio>
#include <string>

namespace {

MessageContext gContext;
long gLine = 0;

void pathNoticeBox(void *, NrHandle, const char *text, const char *title, int16_t, size_t pathStart,
                   size_t pathLength)
{
    ShownMessage m = explainLibraryMessage({text ? text : "", pathStart, pathLength}, gContext);
    // Line breaks become spaces so the message stays on one line.
    for (char &ch : m.text)
        if (ch == '\n') ch = ' ';
    // Buffered results go out first, keeping their order relative to the message on a shared
    // terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s%s\n", title ? title : "", messageLinePrefix().c_str(), toTerminal(m.text).c_str());
    if (!m.hint.empty()) std::fprintf(stderr, "nrdic: %s\n", toTerminal(m.hint).c_str());
}

} // namespace

void installTerminalMessages(NrdicPlatform *table, const std::vector<MessageContext::Slot> &slots)
{
    gContext.slots = slots;
    table->pathNoticeBox = pathNoticeBox;
}

void setMessageLine(long line) { gLine = line; }

std::string messageLinePrefix() { return gLine > 0 ? "line " + std::to_string(gLine) + ": " : ""; }
