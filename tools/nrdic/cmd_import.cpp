// nrdic import: writes a sorted Shift-JIS dictionary from an EDICT file, a
// StarDict or dictd database or a tab-separated list, and builds its index.
#include "import/import.h"

#include "dicstate.h"
#include "build_dialog.h"
#include "index_build.h"
#include "paths.h"
#include "terminal_dialog.h"
#include "tool_messages.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "help_texts.h"

namespace {

// Linux gives ru_maxrss in kilobytes, which the KB in cmdImport's memory message relies on. A
// failed call yields 0.
long peakKilobytes()
{
    struct rusage ru;
    return getrusage(RUSAGE_SELF, &ru) == 0 ? ru.ru_maxrss : 0;
}

void printCounts(const ImportCounts &c, char type, const std::string &path)
{
    std::fprintf(stderr,
                 "nrdic import: %s (type %c): %llu entries read, %llu records made, %llu written, %llu merged, "
                 "%llu cut, %llu characters replaced, %llu skipped\n",
                 path.c_str(), type, (unsigned long long)c.read, (unsigned long long)c.records,
                 (unsigned long long)c.written,
                 (unsigned long long)c.merged, (unsigned long long)c.cut, (unsigned long long)c.replaced,
                 (unsigned long long)c.skipped);
    // The three reasons break down the skipped total, so this line appears only when something was
    // skipped.
    if (c.skipped > 0)
        std::fprintf(stderr,
                     "nrdic import: skipped: %llu with an unmappable character, %llu without a headword, "
                     "%llu with a headword the layout cannot hold\n",
                     (unsigned long long)c.unmappable, (unsigned long long)c.noHeadword,
                     (unsigned long long)c.badHeadword);
}

} // namespace

// Builds the index of a dictionary just written, as nrdic index does.
// Result: 0 made without a problem, 1 otherwise (told on stderr).
int buildImportedIndex(const std::string &dic, char type)
{
    // Static, so the address handed to installTerminalDialog stays valid after this function
    // returns.
    static TerminalDialogSettings dialogSettings;
    NrdicPlatform table{};
    table.size = sizeof table;
    installTerminalDialog(&table, &dialogSettings);
    // The table has to be registered before dicMakeIndex runs, so that the build finds the
    // terminal's dialog.
    DICSETPLATFORM(&table);
    // cmdLookup derives its index path with the same function, so a later look-up of this
    // dictionary path expects the index here.
    std::string index = deriveIndexPath(dic.c_str());
    DicBuildOutcome outcome;
    dicMakeIndex(libraryState(), 0, dic.c_str(), index.c_str(), (int16_t)type, &outcome);
    // Every status but DIC_BUILD_MADE ends here, a cancelled build included.
    if (outcome.status != DIC_BUILD_MADE) {
        std::fprintf(stderr, "nrdic: no index was made for %s\n", shownPath(dic).c_str());
        return 1;
    }
    // Stricter than cmdIndex, which returns 0 for an index that was made with logged problems.
    if (outcome.errorCount > 0) {
        std::fprintf(stderr, "nrdic: %d problem%s logged in %s\n", (int)outcome.errorCount,
                     outcome.errorCount == 1 ? "" : "s", shownPath(outcome.logPath).c_str());
        return 1;
    }
    return 0;
}

// Exit status: 0 for success or help, 1 when the import, the write or the index build failed, 2
// for bad usage, 3 when the work was done but counts.lost() reports a loss.
int cmdImport(int argc, char **argv)
{
    std::string format, output, typeText, encoding = "UTF-8";
    std::vector<std::string> sources;
    ImportOptions options;
    bool invert = false, noIndex = false;
    // Values from 256 up cannot collide with the character codes getopt_long returns for short
    // options, ':' and '?'.
    enum { INVERT = 256, ENCODING, SKIP_UNMAPPABLE, NO_INDEX };
    static const option kOptions[] = {
        {"output", required_argument, nullptr, 'o'},
        {"type", required_argument, nullptr, 't'},
        {"invert", no_argument, nullptr, INVERT},
        {"encoding", required_argument, nullptr, ENCODING},
        {"skip-unmappable", no_argument, nullptr, SKIP_UNMAPPABLE},
        {"no-index", no_argument, nullptr, NO_INDEX},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0; // a fresh scan of this argument vector
    opterr = 0;
    for (;;) {
        // The leading ':' makes a missing value come back as ':' instead of '?', so the two
        // mistakes get different messages.
        int c = getopt_long(argc, argv, ":o:t:h", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'o': output = optarg; break;
        case 't': typeText = optarg; break;
        case INVERT: invert = true; break;
        case ENCODING: encoding = optarg; break;
        case SKIP_UNMAPPABLE: options.skipUnmappable = true; break;
        case NO_INDEX: noIndex = true; break;
        case 'h': std::fputs(kImportHelp, stdout); return 0;
        case ':': std::fprintf(stderr, "nrdic import: %s needs a value\n", argv[optind - 1]); return 2;
        default:
            std::fprintf(stderr, "nrdic import: unknown option '%s'\nsee nrdic import --help\n", argv[optind - 1]);
            return 2;
        }
    }
    // GNU getopt_long has moved the plain arguments behind the options: the first is the format,
    // all others are sources.
    if (optind < argc) format = argv[optind++];
    while (optind < argc) sources.push_back(argv[optind++]);
    if (format.empty() || sources.empty() || output.empty()) {
        // Only the first thing missing is named, in the order format, source, output.
        std::fputs(format.empty()    ? "nrdic import: no format given\n"
                   : sources.empty() ? "nrdic import: no source given\n"
                                     : "nrdic import: no output given (-o DICT)\n",
                   stderr);
        std::fputs("see nrdic import --help\n", stderr);
        return 2;
    }
    if (!typeText.empty()) {
        // The cast matters because toupper is undefined for negative char values. 't' becomes 'T'
        // and passes, while "tt" fails the length test below.
        char t = (char)std::toupper((unsigned char)typeText[0]);
        if (typeText.size() != 1 || !isDicType(t)) {
            std::fprintf(stderr, "nrdic import: unknown type '%s' (one of E F P S T)\n", typeText.c_str());
            return 2;
        }
        options.type = t;
    }
    if (invert && format != "edict") {
        std::fputs("nrdic import: --invert is for edict only\n", stderr);
        return 2;
    }
    // An explicit -t has already made the type nonzero and wins over these defaults.
    if (format == "edict" && options.type == 0) options.type = invert ? 'E' : 'T';

    ImportCounts counts;
    // The writer and the importer share this one counts object, so printCounts reports both stages
    // together.
    DicWriter writer(options, counts);
    std::string error;
    bool ok;
    if (format == "tsv") ok = importTsv(sources, encoding, writer, counts, &error);
    else if (format == "edict") ok = importEdict(sources, invert, writer, counts, &error);
    else if (format == "stardict") ok = importStardict(sources, writer, counts, &error);
    else if (format == "dictd") ok = importDictd(sources, writer, counts, &error);
    else {
        std::fprintf(stderr, "nrdic import: unknown format '%s' (tsv, edict, stardict, dictd)\n", format.c_str());
        return 2;
    }
    // The output is written only after a successful import; whichever step fails leaves its reason
    // in error.
    if (!ok || !writer.write(output, &error)) {
        std::fprintf(stderr, "nrdic import: %s\n", error.c_str());
        return 1;
    }
    // The type comes from the writer because options.type may still be 0 when a format other than
    // edict was given without -t.
    printCounts(counts, writer.type(), output);
    // Only the variable's presence counts: even an empty value turns the message on.
    if (std::getenv("NRDIC_IMPORT_MEMORY") != nullptr)
        std::fprintf(stderr, "nrdic import: peak memory %ld KB, %zu bytes held per record besides its text\n",
                     peakKilobytes(), DicWriter::recordOverhead());
    // An index failure returns 1 before the loss check, so it hides a status of 3. The dictionary
    // itself is already written by then.
    if (!noIndex && buildImportedIndex(output, writer.type()) != 0) return 1;
    return counts.lost() ? 3 : 0;
}
