/*
 * Swaps one entry of a platform table, the path notice box, for a function that rewords the
 * library's messages and passes them on to the FLTK backend. installReaderMessages fills the
 * shared context first; pathNoticeBox then reads it, remembers each error with the state of the
 * files, and leaves a held back repeat for takeRepeatedMessage to collect.
 */
#include "reader_messages.h"

#include "nrdic16_fltk.h"
#include "paths.h"
#include "platform.h"
#include "tool_messages.h"

#include <map>
#include <sys/stat.h>

namespace {

MessageContext gContext;
std::map<std::string, std::string> gShown; // message text -> the files' state when shown
std::string gRepeated;

// What the dictionaries and indexes of the slots are now: a message about
// them may be worth showing again once this changes.
std::string filesState()
{
    // Compared only for equality. A slot whose dictionary exists but whose index does not gives
    // "inode:size:seconds.nanoseconds;-;", so building the index changes the string.
    std::string state;
    for (const MessageContext::Slot &s : gContext.slots) {
        if (s.dict.empty()) continue;
        for (const std::string &path : {s.dict, deriveIndexPath(s.dict.c_str())}) {
            struct stat sb;
            if (stat(path.c_str(), &sb) != 0) {
                state += "-;";
                continue;
            }
            state += std::to_string(sb.st_ino) + ":" + std::to_string(sb.st_size) + ":" +
                     std::to_string(sb.st_mtim.tv_sec) + "." + std::to_string(sb.st_mtim.tv_nsec) + ";";
        }
    }
    return state;
}

void pathNoticeBox(void *user, NrHandle owner, const char *text, const char *title, int16_t kind, size_t pathStart,
                   size_t pathLength)
{
    std::string original = text ? text : "";
    ShownMessage m = explainLibraryMessage({original, pathStart, pathLength}, gContext);
    if (m.error) {
        std::string state = filesState();
        auto seen = gShown.find(original);
        if (seen != gShown.end() && seen->second == state) {
            gRepeated = m.text;
            for (char &c : gRepeated)
                if (c == '\n') c = ' ';
            return;
        }
        gShown[original] = state;
    }
    // The backend shows the path as it is, also what Shift-JIS lacks.
    std::string before, after;
    // The offsets count UTF-8 bytes, but the text around the path becomes CP932, where a
    // three-byte kana takes two. So the path's new start is before.size(), not m.pathStart.
    convertUtf8ToCp932(m.text.substr(0, m.pathStart), before, true);
    convertUtf8ToCp932(m.text.substr(m.pathStart + m.pathLength) + (m.hint.empty() ? "" : "\n\n" + m.hint), after,
                       true);
    std::string sjis = before + m.text.substr(m.pathStart, m.pathLength) + after;
    // The backend's own table, not the installed copy: the copy's entry is this function and would
    // call itself.
    const NrdicPlatform *fltk = nrdicFltkPlatform();
    fltk->pathNoticeBox(user, owner, sjis.c_str(), title, m.error ? NRDIC_NOTICE_ERROR : kind, before.size(),
                        m.pathLength);
}

} // namespace

void installReaderMessages(NrdicPlatform *table, const ViewConfig &config, bool menuHints)
{
    initToolMessages();
    gContext.reader = menuHints;
    // Appends, so call this once per process.
    for (int i = 0; i < NRDIC_SLOTS; ++i) gContext.slots.push_back({config.dicPath[i], config.dicType[i]});
    table->pathNoticeBox = pathNoticeBox;
}

std::string takeRepeatedMessage()
{
    std::string r;
    r.swap(gRepeated);
    return r;
}
