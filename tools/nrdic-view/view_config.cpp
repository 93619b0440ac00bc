/*
 * Builds a ViewConfig from the configuration file and the command line, and turns it into the
 * DicSettings that a look-up takes. parseViewArguments scans for the configuration options first,
 * copies the file's values in, then scans again and lays each option over them with applyOption.
 * Errors travel as text, where an empty string means success. Both scans and getoptError work on
 * getopt's global variables, so their order matters and two parses cannot run at once.
 */
#include "view_config.h"

#include "lookup_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <sys/stat.h>

namespace {

void usage()
{
    std::fputs(
        "usage: nrdic-view [OPTIONS] [TEXT-FILE]\n"
        "\n"
        "Shows a text file (UTF-8 or Shift-JIS).  Click a word, or hold Ctrl and move\n"
        "the pointer over the words: the dictionary entries appear in a popup below\n"
        "the line (above it where there is no room below).  Escape, a click elsewhere\n"
        "or moving off the word hides it.  File > Build index makes\n"
        "the index (.NRI) of a dictionary.  Without TEXT-FILE the bundled sample text\n"
        "is shown.\n"
        "\n"
        "The dictionaries and look-up settings are those of `nrdic lookup`: its\n"
        "configuration file $XDG_CONFIG_HOME/nrdic/nrdic.conf (or\n"
        "~/.config/nrdic/nrdic.conf; see `nrdic lookup --help`), overridden by these\n"
        "options; with no dictionary named anywhere, the bundled sample dictionary.\n"
        "\n"
        "  -d, --dict PATH       dictionary of the next slot (1 to 5 in the order given;\n"
        "                        any -d replaces the file's dict lines)\n"
        "  -t, --type LETTER     type (E, F, P, S, T) of the dictionary named last, for\n"
        "                        index builds (asked for when not known)\n"
        "  --enabled LIST        slots that are switched on (default all)\n"
        "  --inflection LIST     slots that undo English inflections (default all)\n"
        "                        LIST: slot numbers such as 1,3, or all, or none\n"
        "  --phrase              match multi-word headwords against the following text\n"
        "  --fallback            list nearby headwords when nothing matched\n"
        "  --limit N             entries per dictionary and pass (default 100)\n"
        "  --offset-y N          pixels added to the popup's place below the line\n"
        "                        (may be negative)\n"
        "  --text-color RRGGBB   popup text and frame colour (default 000000)\n"
        "  --back-color RRGGBB   popup background colour (default ffffe0)\n"
        "  --font-family NAME    popup font: a fontconfig family with Japanese glyphs\n"
        "                        (default: one found by fontconfig, VL Gothic first)\n"
        "  --font-size N         its pixel size (default 16)\n"
        "  --config FILE         read this configuration file instead of the user's\n"
        "  --no-config           read no configuration file\n"
        "  -h, --help            print this help\n",
        stdout);
}

// True for a regular file only, or a link to one; a directory or a failing stat gives false.
bool fileExists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

} // namespace

// The paths in the result point into this ViewConfig's strings, so it must outlive the result and
// keep its paths unchanged meanwhile. Members not set here are zero; Reader::lookUp adds the
// owner, the font and the line height. The entry limit is not part of the result: the caller hands
// it to DICSTART itself.
DicSettings ViewConfig::settings() const
{
    DicSettings s{};
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        s.dicPath[i] = dicPath[i].c_str();
        s.useInflection[i] = useInflection[i];
        s.enabled[i] = enabled[i];
    }
    s.textColor = textColor;
    s.backColor = backColor;
    s.popupOffsetY = popupOffsetY;
    s.phraseMatch = phraseMatch;
    s.fallbackSearch = fallbackSearch;
    return s;
}

namespace {

enum LongOption {
    // Starts above every single-character code, so a value below 256 is a short option's letter.
    // getoptError relies on this to tell the two kinds apart.
    OPT_ENABLED = 256, OPT_INFLECTION, OPT_PHRASE, OPT_FALLBACK, OPT_LIMIT, OPT_OFFSET_Y, OPT_FONT_SIZE,
    OPT_TEXT_COLOR, OPT_BACK_COLOR, OPT_FONT_FAMILY, OPT_CONFIG, OPT_NO_CONFIG,
};

// The null flag member makes getopt_long return the last member of an entry. The all-null entry
// ends the table for getopt_long and for the loop in optionName.
const struct option kOptions[] = {
    {"dict", required_argument, nullptr, 'd'},
    {"type", required_argument, nullptr, 't'},
    {"enabled", required_argument, nullptr, OPT_ENABLED},
    {"inflection", required_argument, nullptr, OPT_INFLECTION},
    {"phrase", no_argument, nullptr, OPT_PHRASE},
    {"fallback", no_argument, nullptr, OPT_FALLBACK},
    {"limit", required_argument, nullptr, OPT_LIMIT},
    {"offset-y", required_argument, nullptr, OPT_OFFSET_Y},
    {"text-color", required_argument, nullptr, OPT_TEXT_COLOR},
    {"back-color", required_argument, nullptr, OPT_BACK_COLOR},
    {"font-family", required_argument, nullptr, OPT_FONT_FAMILY},
    {"font-size", required_argument, nullptr, OPT_FONT_SIZE},
    {"config", required_argument, nullptr, OPT_CONFIG},
    {"no-config", no_argument, nullptr, OPT_NO_CONFIG},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// The leading "+" keeps getopt from moving operands behind the options. The ":" after it makes a
// missing value come back as ':' instead of '?', which getoptError needs to word the two cases
// differently.
const char kShortOptions[] = "+:d:t:h";

// Gives the long form also when the short one was typed: 'd' becomes "--dict".
std::string optionName(int c)
{
    for (const struct option *o = kOptions; o->name; ++o)
        if (o->val == c) return std::string("--") + o->name;
    return std::string("-") + (char)c;
}

// Lays one option over config; "" when it was good, else what was wrong.
std::string applyOption(int c, const std::string &v, ViewConfig *config, int *slots)
{
    std::string name = optionName(c);
    long n;
    switch (c) {
    case 'd':
        // slots counts the -d options seen so far, not the filled slots, and is also the index of
        // the next one. Checking it before the store keeps a sixth -d out of the arrays.
        if (*slots >= NRDIC_SLOTS) return "at most 5 dictionaries";
        // Only the first -d clears the file's dictionaries. With three in the file and a single
        // -d, slot 1 holds the new one and the others are empty. The types go too, or a new path
        // would inherit the type of the old one.
        if (*slots == 0)
            for (int k = 0; k < NRDIC_SLOTS; ++k) {
                config->dicPath[k].clear();
                config->dicType[k] = 0;
            }
        config->dicPath[(*slots)++] = v;
        return "";
    case 't':
        if (*slots == 0 || v.size() != 1 || !std::strchr("EFPST", v[0]))
            return "--type wants one of E, F, P, S, T after a --dict";
        // The type belongs to the -d before it: "-d a -d b -t P" sets index 1 and leaves the first
        // dictionary's type unknown.
        config->dicType[*slots - 1] = v[0];
        return "";
    case OPT_ENABLED:
    case OPT_INFLECTION:
        if (!parseSlotList(v, c == OPT_ENABLED ? config->enabled : config->useInflection))
            return name + " wants slot numbers 1 to 5 separated by commas, all, or none";
        return "";
    case OPT_PHRASE: config->phraseMatch = 1; return "";
    case OPT_FALLBACK: config->fallbackSearch = 1; return "";
    case OPT_LIMIT:
    case OPT_OFFSET_Y:
    case OPT_FONT_SIZE: {
        // The limit and the offset are stored as int16_t, so the bounds passed here must stay
        // within -32768 to 32767 for the casts below to keep the value.
        long lo = c == OPT_OFFSET_Y ? -32768 : 1;
        if (!parseNumber(v, lo, c == OPT_FONT_SIZE ? 500 : 32767, &n))
            return "bad number for " + name + ": " + v + " (from " + std::to_string(lo) + ")";
        if (c == OPT_LIMIT) config->limit = (int16_t)n;
        else if (c == OPT_OFFSET_Y) config->popupOffsetY = (int16_t)n;
        else config->fontSize = (int)n;
        return "";
    }
    case OPT_TEXT_COLOR:
    case OPT_BACK_COLOR:
        if (!parseColor(v, c == OPT_TEXT_COLOR ? &config->textColor : &config->backColor))
            return name + " wants a colour RRGGBB";
        return "";
    case OPT_FONT_FAMILY: config->fontFamily = v; return "";
    default: return ""; // --config and --no-config were taken first
    }
}

// getopt_long's complaint as a sentence; the option is the argument before optind.
std::string getoptError(int c, char **argv)
{
    std::string given = optind > 0 ? argv[optind - 1] : "";
    if (c == ':') {
        // For a long option without a letter optopt holds its enum value, such as 260 for --limit,
        // so the name is taken from the argument as typed. For --dict optopt is 'd', and the
        // message says "-d".
        std::string name = optopt != 0 && optopt < 256 ? std::string("-") + (char)optopt : given;
        return "option " + name.substr(0, name.find('=')) + " needs a value";
    }
    if (optopt != 0 && optopt < 256 && given.rfind("--", 0) != 0) given = std::string("-") + (char)optopt;
    return "unknown option " + given + " (see --help)";
}

} // namespace

// Returns 0 to go on, -1 when the help was printed, and 2 with error set; main turns -1 into exit
// status 0. textPath must come in empty, since a non-empty one counts as a text file already
// given. After an error config may be partly filled.
int parseViewArguments(int argc, char **argv, ViewConfig *config, std::string *textPath, std::string *error)
{
    // The configuration file first, so that the options override it.
    bool noConfig = false;
    std::string configPath;
    // Keeps getopt from printing its own complaints; the caller prints error instead.
    opterr = 0;
    // With glibc, 0 rather than 1 makes getopt start afresh and read the "+" again. This scan
    // passes over bad options, as the second one reports them.
    optind = 0;
    for (int c; (c = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1;) {
        if (c == OPT_NO_CONFIG) noConfig = true;
        else if (c == OPT_CONFIG) configPath = optarg;
    }
    LookupConfig file;
    if (!noConfig) {
        // An empty --config value counts as not given, and the user's own file is read.
        // --no-config wins over --config in either order.
        bool given = !configPath.empty();
        std::string path = given ? configPath : userLookupConfigPath();
        if (!path.empty() && !readLookupConfig(path, given, &file, error)) return 2;
    }
    for (size_t i = 0; i < file.dicts.size() && i < NRDIC_SLOTS; ++i) {
        config->dicPath[i] = file.dicts[i];
        config->dicType[i] = file.dictTypes[i];
    }
    // These are copied even when no file was read, so LookupConfig's initial values are the
    // defaults of the viewer.
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        config->enabled[i] = file.enabled[i];
        config->useInflection[i] = file.inflection[i];
    }
    config->phraseMatch = file.phrase;
    config->fallbackSearch = file.fallback;
    config->limit = file.limit;

    int slots = 0;
    optind = 0;
    for (;;) {
        // "+" stops at the first operand: the text file; options after it
        // are read on the next round.
        int c = getopt_long(argc, argv, kShortOptions, kOptions, nullptr);
        // Reached at an operand as well as at the end. For "a.txt --phrase" the loop takes a.txt,
        // steps optind past it and breaks, and the next round reads --phrase. A second operand
        // finds textPath filled and is refused.
        if (c == -1) {
            // After "--" every argument is an operand.
            bool rest = optind > 0 && optind <= argc && std::strcmp(argv[optind - 1], "--") == 0;
            for (; optind < argc; ++optind) {
                if (!textPath->empty()) {
                    *error = "only one text file";
                    return 2;
                }
                *textPath = argv[optind];
                if (!rest) {
                    ++optind;
                    break;
                }
            }
            if (optind >= argc) break;
            continue;
        }
        if (c == 'h') {
            usage();
            return -1;
        }
        if (c == '?' || c == ':') {
            *error = getoptError(c, argv);
            return 2;
        }
        *error = applyOption(c, optarg ? optarg : "", config, &slots);
        // A good option leaves error empty, so nothing stale is printed after a later --help.
        if (!error->empty()) return 2;
    }
    // Looks at the paths rather than at slots, so dictionaries from the file count, and "-d" with
    // an empty value does not. The type 'E' lets prepareIndexes build the sample's index without
    // asking.
    bool any = false;
    for (const std::string &p : config->dicPath) any = any || !p.empty();
    if (!any) {
        config->dicPath[0] = sampleDictionary();
        config->dicType[0] = 'E';
        config->sample = true;
    }
    if (textPath->empty()) {
        std::string sample = sampleText();
        // Without the sample file textPath stays empty; that is no error, and main then opens no
        // text.
        if (fileExists(sample)) *textPath = sample;
    }
    return 0;
}
