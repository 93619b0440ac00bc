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

void noticeBox(void *user, NrHandle owner, const char *text, const char *title, int16_t kind)
{
    std::string original = text ? text : "";
    ShownMessage m = explainLibraryMessage(original, gContext);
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
    std::string shown = m.text + (m.hint.empty() ? "" : "\n\n" + m.hint), sjis;
    convertUtf8ToCp932(shown, sjis, true);
    const NrdicPlatform *fltk = nrdicFltkPlatform();
    fltk->noticeBox(user, owner, sjis.c_str(), title, m.error ? NRDIC_NOTICE_ERROR : kind);
}

void messageBox(void *user, NrHandle owner, const char *text, const char *title)
{
    noticeBox(user, owner, text, title, NRDIC_NOTICE_ERROR);
}

} // namespace

void installReaderMessages(NrdicPlatform *table, const ViewConfig &config, bool menuHints)
{
    initToolMessages();
    gContext.reader = menuHints;
    for (int i = 0; i < NRDIC_SLOTS; ++i) gContext.slots.push_back({config.dicPath[i], config.dicType[i]});
    table->noticeBox = noticeBox;
    table->messageBox = messageBox;
}

std::string takeRepeatedMessage()
{
    std::string r;
    r.swap(gRepeated);
    return r;
}
