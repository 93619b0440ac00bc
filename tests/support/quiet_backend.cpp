/*
 * Builds a callback table whose one callback, the message box, counts each call and keeps its
 * text, printing nothing.
 */
#include "quiet_backend.h"

namespace {

void quietMessageBox(void *user, NrHandle, const char *text, const char *)
{
    QuietMessages *m = (QuietMessages *)user;
    ++m->count;
    m->last = text ? text : "";
}

} // namespace

NrdicPlatform quietPlatform(QuietMessages *messages)
{
    NrdicPlatform t{};
    t.size = sizeof t;
    t.user = messages;
    t.messageBox = quietMessageBox;
    return t;
}
