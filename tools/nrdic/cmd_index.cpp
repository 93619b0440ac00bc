// nrdic index: builds the block index of one dictionary through the
// library's build dialog, for which the tool brings the terminal's: the
// progress bar on stderr when it is a terminal, and Ctrl-C as its cancel
// button.  Off a terminal it prints only the final message.
#include "build_dialog.h"
#include "dicstate.h"
#include "index_hints.h"
#include "paths.h"
#include "terminal_dialog.h"

#include <getopt.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage(FILE *out)
{
    std::fputs("usage: nrdic index DICT -t TYPE [-o INDEX] [--progress]\n"
               "\n"
               "Builds the block index (.NRI file) of a sorted Shift-JIS text dictionary,\n"
               "which look-ups need before they can search it.\n"
               "\n"
               "  DICT          the dictionary text file\n"
               "  -t, --type TYPE\n"
               "                its layout, one letter:\n"
               "                  E, F  lines \"\xe2\x96\xa0headword : body\" (E compares without case, F with)\n"
               "                  P     a headword line followed by a body line\n"
               "                  S     headword, space, body (compared without case)\n"
               "                  T     headword, TAB, body (compared without case)\n"
               "  -o, --output INDEX\n"
               "                the index to write; by default DICT with its extension\n"
               "                replaced by .NRI, where look-ups expect it\n"
               "      --progress\n"
               "                show the progress even when stderr is not a terminal\n"
               "                (a line per change)\n"
               "  -h, --help    print this help\n"
               "\n"
               "Lines that break the layout or the sort order are listed in NMKDIC.LOG in\n"
               "the dictionary's directory; the build stops at 100 of them.  On a terminal\n"
               "the progress shows on stderr, and Ctrl-C cancels the build.  A build that\n"
               "does not finish leaves an existing index as it was.\n"
               "\n"
               "exit status: 0 the index was made (problems may have been logged),\n"
               "             1 no index was made, 2 wrong usage, 130 cancelled\n",
               out);
}

} // namespace

int cmdIndex(int argc, char **argv)
{
    const char *indexPath = nullptr;
    const char *typeText = nullptr;
    bool progress = false;
    static const option kOptions[] = {
        {"type", required_argument, nullptr, 't'},
        {"output", required_argument, nullptr, 'o'},
        {"progress", no_argument, nullptr, 'p'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0; // a fresh scan of this argument vector
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":t:o:h", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 't': typeText = optarg; break;
        case 'o': indexPath = optarg; break;
        case 'p': progress = true; break;
        case 'h': usage(stdout); return 0;
        case ':':
            std::fprintf(stderr, "nrdic index: %s needs a value\n", argv[optind - 1]);
            return 2;
        default:
            std::fprintf(stderr, "nrdic index: unknown option '%s'\n", argv[optind - 1]);
            usage(stderr);
            return 2;
        }
    }
    if (optind + 1 < argc) {
        std::fprintf(stderr, "nrdic index: only one dictionary at a time ('%s')\n", argv[optind + 1]);
        return 2;
    }
    const char *dicPath = optind < argc ? argv[optind] : nullptr;
    if (dicPath == nullptr || typeText == nullptr) {
        std::fputs(dicPath == nullptr ? "nrdic index: no dictionary given\n" : "nrdic index: no type given (-t)\n",
                   stderr);
        usage(stderr);
        return 2;
    }
    char type = typeText[0] >= 'a' && typeText[0] <= 'z' ? (char)(typeText[0] - 32) : typeText[0];
    if (typeText[1] != '\0' || std::strchr("EFPST", type) == nullptr || type == '\0') {
        std::fprintf(stderr, "nrdic index: unknown type '%s' (one of E F P S T)\n", typeText);
        return 2;
    }
    std::string derived;
    if (indexPath == nullptr) {
        derived = deriveIndexPath(dicPath);
        indexPath = derived.c_str();
    }

    // The terminal is this host's build dialog.
    static TerminalDialogSettings dialogSettings;
    dialogSettings.progress = progress ? TerminalProgress::Always : TerminalProgress::Auto;
    NrdicPlatform table{};
    table.size = sizeof table;
    installTerminalDialog(&table, &dialogSettings);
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
                         outcome.errorCount == 1 ? "" : "s", outcome.logPath.c_str());
        else if (outcome.errorCount > 0)
            std::fprintf(stderr, "nrdic index: %d problem%s found; the log %s could not be written\n",
                         (int)outcome.errorCount, outcome.errorCount == 1 ? "" : "s", outcome.logPath.c_str());
        return 0;
    case DIC_BUILD_CANCELLED:
        std::fprintf(stderr, "nrdic index: cancelled, no index written%s%s\n",
                     outcome.logKept ? "; log in " : "", outcome.logKept ? outcome.logPath.c_str() : "");
        return 130;
    case DIC_BUILD_TOO_MANY_ERRORS:
        std::fprintf(stderr, "nrdic index: no index written; the problems are logged in %s\n",
                     outcome.logPath.c_str());
        return 1;
    default:
        return 1;
    }
}
