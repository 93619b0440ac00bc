#include "view_config.h"

#include "lookup_config.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

bool fileExists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0 && S_ISREG(sb.st_mode);
}

} // namespace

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

int parseViewArguments(int argc, char **argv, ViewConfig *config, std::string *textPath, std::string *error)
{
    // The configuration file first, so that the options override it.
    bool noConfig = false;
    std::string configPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-config") noConfig = true;
        else if (a == "--config" && i + 1 < argc) configPath = argv[++i];
        else if (a.rfind("--config=", 0) == 0) configPath = a.substr(9);
    }
    LookupConfig file;
    if (!noConfig) {
        bool given = !configPath.empty();
        std::string path = given ? configPath : userLookupConfigPath();
        if (!path.empty() && !readLookupConfig(path, given, &file, error)) return 2;
    }
    for (size_t i = 0; i < file.dicts.size() && i < NRDIC_SLOTS; ++i) {
        config->dicPath[i] = file.dicts[i];
        config->dicType[i] = file.dictTypes[i];
    }
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        config->enabled[i] = file.enabled[i];
        config->useInflection[i] = file.inflection[i];
    }
    config->phraseMatch = file.phrase;
    config->fallbackSearch = file.fallback;
    config->limit = file.limit;

    int slots = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        std::string name = a, v;
        bool inlineValue = false;
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            name = a.substr(0, a.find('='));
            v = a.substr(a.find('=') + 1);
            inlineValue = true;
        }
        auto value = [&]() {
            if (inlineValue) return true;
            if (i + 1 >= argc) {
                *error = "option " + name + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        long n;
        if (name == "-h" || name == "--help") {
            usage();
            return -1;
        } else if (name == "--no-config") {
        } else if (name == "--config") {
            if (!value()) return 2;
        } else if (name == "-d" || name == "--dict") {
            if (!value()) return 2;
            if (slots >= NRDIC_SLOTS) {
                *error = "at most 5 dictionaries";
                return 2;
            }
            if (slots == 0)
                for (int k = 0; k < NRDIC_SLOTS; ++k) {
                    config->dicPath[k].clear();
                    config->dicType[k] = 0;
                }
            config->dicPath[slots++] = v;
        } else if (name == "-t" || name == "--type") {
            if (!value()) return 2;
            if (slots == 0 || v.size() != 1 || !std::strchr("EFPST", v[0])) {
                *error = "--type wants one of E, F, P, S, T after a --dict";
                return 2;
            }
            config->dicType[slots - 1] = v[0];
        } else if (name == "--enabled" || name == "--inflection") {
            if (!value()) return 2;
            if (!parseSlotList(v, name == "--enabled" ? config->enabled : config->useInflection)) {
                *error = name + " wants slot numbers 1 to 5 separated by commas, all, or none";
                return 2;
            }
        } else if (name == "--phrase") {
            config->phraseMatch = 1;
        } else if (name == "--fallback") {
            config->fallbackSearch = 1;
        } else if (name == "--limit" || name == "--offset-y" || name == "--font-size") {
            if (!value()) return 2;
            long lo = name == "--font-size" || name == "--limit" ? 1 : -32768;
            if (!parseNumber(v, lo, name == "--font-size" ? 500 : 32767, &n)) {
                *error = "bad number for " + name + ": " + v + " (from " + std::to_string(lo) + ")";
                return 2;
            }
            if (name == "--limit") config->limit = (int16_t)n;
            else if (name == "--offset-y") config->popupOffsetY = (int16_t)n;
            else config->fontSize = (int)n;
        } else if (name == "--text-color" || name == "--back-color") {
            if (!value()) return 2;
            if (!parseColor(v, name == "--text-color" ? &config->textColor : &config->backColor)) {
                *error = name + " wants a colour RRGGBB";
                return 2;
            }
        } else if (name == "--font-family") {
            if (!value()) return 2;
            config->fontFamily = v;
        } else if (!a.empty() && a[0] == '-') {
            *error = "unknown option " + a + " (see --help)";
            return 2;
        } else if (textPath->empty()) {
            *textPath = a;
        } else {
            *error = "only one text file";
            return 2;
        }
    }
    bool any = false;
    for (const std::string &p : config->dicPath) any = any || !p.empty();
    if (!any) {
        config->dicPath[0] = sampleDictionary();
        config->dicType[0] = 'E';
        config->sample = true;
    }
    if (textPath->empty()) {
        std::string sample = sampleText();
        if (fileExists(sample)) *textPath = sample;
    }
    return 0;
}
