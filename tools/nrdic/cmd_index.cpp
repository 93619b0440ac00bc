// nrdic index: builds the block index of one dictionary through the
// library's build dialog, for which the tool brings the terminal's: the
// progress bar on stderr when it is a terminal, and Ctrl-C as its cancel
// button.  Off a terminal it prints only the final message.
#include "build_dialog.h"
#include "dicstate.h"
#include "index_hints.h"
#include "paths.h"
#include "terminal_dialog.h"
#include "terminal_messages.h"
#include "tool_messages.h"
#include "help_texts.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const struct option kOptions[] = {
    {"type", required_argument, nullptr, 't'},
    {"output", required_argument, nullptr, 'o'},
    {"progress", no_argument, nullptr, 'p'},
    {"show-log", no_argument, nullptr, 'L'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// Bad usage: one line of what was wrong, and where the rest is.
int usageError(const std::string &what)
{
    std::fprintf(stderr, "nrdic index: %s (see nrdic index --help)\n", what.c_str());
    return 2;
}

} // namespace

int cmdIndex(int argc, char **argv)
{
    const char *indexPath = nullptr;
    const char *typeText = nullptr;
    bool progress = false;
    bool showLog = false;
    optind = 0; // a fresh scan of this argument vector
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":t:o:h", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 't': typeText = optarg; break;
        case 'o': indexPath = optarg; break;
        case 'p': progress = true; break;
        case 'L': showLog = true; break;
        case 'h': std::fputs(kIndexHelp, stdout); return 0;
        case ':': return usageError(std::string("option '") + argv[optind - 1] + "' needs a value");
        default:
            return usageError(std::string("unknown option '") +
                              (optopt ? std::string("-") + (char)optopt : std::string(argv[optind - 1])) + "'");
        }
    }
    if (optind + 1 < argc) return usageError(std::string("only one dictionary at a time ('") + argv[optind + 1] + "')");
    const char *dicPath = optind < argc ? argv[optind] : nullptr;
    if (dicPath == nullptr) return usageError("no dictionary given");
    initToolMessages();
    if (showLog) return showBuildLog(dicPath);
    if (typeText == nullptr) return usageError("no type given (-t E, F, P, S or T)");
    char type = typeText[0] >= 'a' && typeText[0] <= 'z' ? (char)(typeText[0] - 32) : typeText[0];
    if (typeText[1] != '\0' || std::strchr("EFPST", type) == nullptr || type == '\0')
        return usageError(std::string("unknown type '") + typeText + "' (one of E F P S T)");
    std::string derived;
    if (indexPath == nullptr) {
        derived = deriveIndexPath(dicPath);
        indexPath = derived.c_str();
    }

    // The terminal is this host's build dialog and message box.
    static TerminalDialogSettings dialogSettings;
    dialogSettings.progress = progress ? TerminalProgress::Always : TerminalProgress::Auto;
    NrdicPlatform table{};
    table.size = sizeof table;
    installTerminalDialog(&table, &dialogSettings);
    installTerminalMessages(&table, {{dicPath, type}});
    DICSETPLATFORM(&table);

    warnIfUtf8(dicPath);
    DicBuildOutcome outcome;
    dicMakeIndex(libraryState(), 0, dicPath, indexPath, (int16_t)type, &outcome);
    // An unsorted dictionary ends the output with the way to sort it.
    struct Hint {
        const DicBuildOutcome &o;
        char type;
        ~Hint()
        {
            if (o.logKept) hintIfUnsorted(o.dicPath, type, o.logPath);
        }
    } hint{outcome, type};
    switch (outcome.status) {
    case DIC_BUILD_MADE:
        if (outcome.errorCount > 0 && outcome.logKept)
            std::fprintf(stderr, "nrdic index: %d problem%s logged in %s\n", (int)outcome.errorCount,
                         outcome.errorCount == 1 ? "" : "s", shownPath(outcome.logPath).c_str());
        else if (outcome.errorCount > 0)
            std::fprintf(stderr, "nrdic index: %d problem%s found; the log %s could not be written\n",
                         (int)outcome.errorCount, outcome.errorCount == 1 ? "" : "s", shownPath(outcome.logPath).c_str());
        return 0;
    case DIC_BUILD_CANCELLED:
        std::fprintf(stderr, "nrdic index: cancelled, no index written%s%s\n",
                     outcome.logKept ? "; log in " : "", outcome.logKept ? shownPath(outcome.logPath).c_str() : "");
        return 130;
    case DIC_BUILD_TOO_MANY_ERRORS:
        std::fprintf(stderr, "nrdic index: no index written; the problems are logged in %s\n",
                     shownPath(outcome.logPath).c_str());
        return 1;
    default:
        return 1;
    }
}
