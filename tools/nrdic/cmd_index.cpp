// nrdic index: builds the block index of one dictionary through the
// library's build dialog, which on a terminal is the progress bar on stderr
// and Ctrl-C as its cancel button.
#include "dicstate.h"
#include "build_dialog.h"
#include "index_build.h"
#include "paths.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

void usage(FILE *out)
{
    std::fputs("usage: nrdic index DICT -t TYPE [-o INDEX]\n"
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
               "  -h, --help    print this help\n"
               "\n"
               "Lines that break the layout or the sort order are listed in NMKDIC.LOG in\n"
               "the dictionary's directory; the build stops at 100 of them.  On a terminal\n"
               "the progress shows on stderr, and Ctrl-C cancels the build (no index is\n"
               "left behind).\n"
               "\n"
               "exit status: 0 the index was made (problems may have been logged),\n"
               "             1 no index was made, 2 wrong usage, 130 cancelled\n",
               out);
}

// The value of an option given as "-t X", "-tX" or "--type=X"; null when
// argv[i] is not that option.  Advances i past a separate value.
const char *optionValue(int argc, char **argv, int &i, const char *shortName, const char *longName, bool &missing)
{
    const char *a = argv[i];
    size_t longLen = std::strlen(longName);
    const char *value = nullptr;
    if (std::strcmp(a, shortName) == 0 || std::strcmp(a, longName) == 0) {
        if (i + 1 >= argc) {
            missing = true;
            return nullptr;
        }
        value = argv[++i];
    } else if (std::strncmp(a, shortName, 2) == 0 && a[2] != '\0' && a[1] != '-') {
        value = a + 2;
    } else if (std::strncmp(a, longName, longLen) == 0 && a[longLen] == '=') {
        value = a + longLen + 1;
    }
    return value;
}

} // namespace

int cmdIndex(int argc, char **argv)
{
    const char *dicPath = nullptr;
    const char *indexPath = nullptr;
    const char *typeText = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            usage(stdout);
            return 0;
        }
        bool missing = false;
        if (const char *v = optionValue(argc, argv, i, "-t", "--type", missing)) {
            typeText = v;
            continue;
        }
        if (const char *v = optionValue(argc, argv, i, "-o", "--output", missing)) {
            indexPath = v;
            continue;
        }
        if (missing) {
            std::fprintf(stderr, "nrdic index: %s needs a value\n", a);
            return 2;
        }
        if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "nrdic index: unknown option '%s'\n", a);
            usage(stderr);
            return 2;
        }
        if (dicPath != nullptr) {
            std::fprintf(stderr, "nrdic index: only one dictionary at a time ('%s')\n", a);
            return 2;
        }
        dicPath = a;
    }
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

    DicBuildOutcome outcome;
    dicMakeIndex(libraryState(), 0, dicPath, indexPath, (int16_t)type, &outcome);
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
