// nrdic lookup: looks a word up in up to five dictionaries, as a host does
// with DICSTART, and prints the result text.  Every settings field and
// DICSTART argument can be set; the everyday dictionaries can come from a
// configuration file; --batch answers one word per input line with the
// index cache kept between them.
#include "nrdic16.h"
#include "index_state.h"
#include "lookup_config.h"
#include "platform.h"
#include "terminal_dialog.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {


void usage(FILE *out)
{
    std::fputs(
        "usage: nrdic lookup [OPTIONS] WORD [FOLLOWING-TEXT]\n"
        "       nrdic lookup [OPTIONS] --batch < WORDS\n"
        "\n"
        "Looks WORD up in up to five dictionaries (slots 1 to 5) through their indexes\n"
        "and prints every entry found, \"\xe2\x96\xa0headword \xe2\x86\x92 body\", with the line\n"
        "\"\xe3\x80\x80\xe3\x80\x93\xe3\x80\x93\xe3\x80\x93 N \xe3\x80\x93\xe3\x80\x93\xe3\x80\x93\" after the entries of slot N.  FOLLOWING-TEXT is the text\n"
        "after the word in the document; multi-word headwords are matched against it.\n"
        "\n"
        "dictionaries:\n"
        "  -d, --dict PATH       the dictionary of the next slot, 1 to 5 in the order\n"
        "                        given; an empty PATH leaves that slot without one.\n"
        "                        Its index is PATH with the extension .NRI (nrdic index).\n"
        "  --enabled LIST        slots that are switched on (default all)\n"
        "  --inflection LIST     slots that undo English inflections and follow\n"
        "                        past-tense references (default all)\n"
        "                        LIST: slot numbers such as 1,3, or all, or none\n"
        "look-up:\n"
        "  --phrase              match multi-word headwords against the following text\n"
        "  --fallback            list nearby headwords when nothing matched\n"
        "  --limit N             entries per dictionary and pass (default 100)\n"
        "  --following TEXT      the following text, instead of the second argument\n"
        "  --capacity N          size of the result buffer in bytes (default 32768)\n"
        "popup:\n"
        "  --popup X,Y           show the result in the popup at the screen point X,Y\n"
        "                        (control characters of the result become spaces)\n"
        "  --offset-y N          pixels added to Y before the popup is placed\n"
        "  --text-color RRGGBB   popup text and frame colour (hex)\n"
        "  --back-color RRGGBB   popup background colour (hex)\n"
        "  --font N, --owner N   font and owner window handles of the backend\n"
        "input and output:\n"
        "  --raw                 the word and the following text are Shift-JIS bytes,\n"
        "                        and the result text is written byte for byte as the\n"
        "                        library left it; otherwise all three are UTF-8\n"
        "  --batch               read one word a line from stdin, optionally followed\n"
        "                        by a TAB and its following text; one look-up a line.\n"
        "                        Each answer ends with an empty line (with --raw: with\n"
        "                        one NUL byte)\n"
        "  --config FILE         read this configuration file instead of the user's\n"
        "  --no-config           read no configuration file\n"
        "  -h, --help            print this help\n"
        "\n"
        "configuration: $XDG_CONFIG_HOME/nrdic/nrdic.conf (or ~/.config/nrdic/nrdic.conf),\n"
        "lines \"KEY = VALUE\", '#' starts a comment line:\n"
        "  dict = PATH           one line per slot, in order (empty: slot left empty);\n"
        "                        a relative PATH is taken from the file's directory,\n"
        "                        ~/ from the home directory\n"
        "  enabled = LIST        inflection = LIST\n"
        "  phrase = yes|no       fallback = yes|no       limit = N\n"
        "Options override the file; any -d replaces all of its dict lines.  With no\n"
        "dictionary given anywhere, the bundled sample dictionary is used (its index\n"
        "is built when it is missing or older than the dictionary).\n"
        "\n"
        "exit status: 0 something found, 1 nothing found, 2 error (an index could\n"
        "not be used, no dictionary to search, a word that cannot be written in\n"
        "Shift-JIS, wrong usage).  With --batch: 2 when any line failed, else 0 when\n"
        "any line found something, else 1.\n",
        out);
}

// Everything a look-up needs, as gathered from the file and the options.
struct Options {
    LookupConfig c;          // what the file says, options laid over it
    bool dictsGiven = false; // -d on the command line
    size_t capacity = NRDIC_RESULT_SIZE;
    bool popup = false;
    int16_t x = 0, y = 0;
    int16_t offsetY = 0;
    uint32_t textColor = 0x000000;
    uint32_t backColor = 0xFFFFFF;
    NrHandle font = 0;
    NrHandle owner = 0;
    bool raw = false;
    bool batch = false;
    bool noConfig = false;
    std::string configPath;
    std::vector<std::string> args;
    std::string following;
    bool followingGiven = false;
};

void fail(const std::string &text) { std::fprintf(stderr, "nrdic: %s\n", text.c_str()); }

bool parseLong(const std::string &s, long lo, long hi, long &out)
{
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    out = v;
    return true;
}

bool parseInt16(const std::string &s, int16_t &out)
{
    long v;
    if (!parseLong(s, INT16_MIN, INT16_MAX, v)) return false;
    out = (int16_t)v;
    return true;
}

// RRGGBB (or #RRGGBB) into the library's 0x00BBGGRR.
bool parseColor(std::string s, uint32_t &out)
{
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    unsigned long rgb = std::strtoul(s.c_str(), nullptr, 16);
    out = (uint32_t)((rgb >> 16) & 0xFF) | (uint32_t)(rgb & 0xFF00) | (uint32_t)((rgb & 0xFF) << 16);
    return true;
}

// Reads the configuration file into o; a missing user file is no error.
bool readConfig(const std::string &path, bool mustExist, Options &o)
{
    std::string error;
    if (readLookupConfig(path, mustExist, &o.c, &error)) return true;
    fail(error);
    return false;
}

// Builds the index of every dictionary whose type is known when it is
// missing or out of date; a slot whose index still cannot be used is
// switched off with a warning, so that the other slots still answer.
void prepareIndexes(LookupConfig &c)
{
    for (size_t i = 0; i < c.dicts.size() && i < NRDIC_SLOTS; ++i) {
        char type = i < c.dictTypes.size() ? c.dictTypes[i] : 0;
        const std::string &dic = c.dicts[i];
        if (type == 0 || dic.empty() || !c.enabled[i]) continue;
        PathParts parts = splitPath(dic.c_str());
        std::string index = joinPath(parts.dir, parts.name, ".NRI");
        if (indexState(dic, index, type) == INDEX_CURRENT) continue;
        std::fprintf(stderr, "nrdic: building the index of %s (type %c)\n", dic.c_str(), type);
        DICMAKEINDEX(0, dic.c_str(), index.c_str(), type);
        if (indexState(dic, index, type) == INDEX_CURRENT) continue;
        std::fprintf(stderr, "nrdic: slot %d (%s) left out: its index could not be built\n", (int)i + 1,
                     dic.c_str());
        c.enabled[i] = 0;
    }
}

// What the option at argv[i] takes as its value ("--x V" or "--x=V").
bool takeValue(int argc, char **argv, int &i, const char *name, std::string &value, bool &missing)
{
    const char *a = argv[i];
    size_t n = std::strlen(name);
    if (std::strcmp(a, name) == 0) {
        if (i + 1 >= argc) {
            missing = true;
            return true;
        }
        value = argv[++i];
        return true;
    }
    if (std::strncmp(a, name, n) == 0 && a[n] == '=') {
        value = a + n + 1;
        return true;
    }
    return false;
}

// 0 when the options were read; otherwise the exit status.
int parseArgs(int argc, char **argv, Options &o, bool &help)
{
    // The configuration file comes first, so that options override it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--no-config") == 0) o.noConfig = true;
        std::string v;
        bool missing = false;
        if (takeValue(argc, argv, i, "--config", v, missing)) o.configPath = v;
    }
    if (!o.noConfig) {
        bool given = !o.configPath.empty();
        std::string path = given ? o.configPath : userLookupConfigPath();
        if (!path.empty() && !readConfig(path, given, o)) return 2;
    }

    bool onlyArgs = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (onlyArgs || a[0] != '-' || a[1] == '\0') {
            o.args.push_back(a);
            continue;
        }
        std::string v;
        bool missing = false;
        bool bad = false;
        if (std::strcmp(a, "--") == 0) {
            onlyArgs = true;
        } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
            help = true;
            return 0;
        } else if (std::strcmp(a, "--phrase") == 0) {
            o.c.phrase = 1;
        } else if (std::strcmp(a, "--fallback") == 0) {
            o.c.fallback = 1;
        } else if (std::strcmp(a, "--raw") == 0) {
            o.raw = true;
        } else if (std::strcmp(a, "--batch") == 0) {
            o.batch = true;
        } else if (std::strcmp(a, "--no-config") == 0) {
        } else if (takeValue(argc, argv, i, "-d", v, missing) || takeValue(argc, argv, i, "--dict", v, missing)) {
            if (!o.dictsGiven) {
                o.c.dicts.clear();
                o.c.dictTypes.clear();
            }
            o.dictsGiven = true;
            o.c.dicts.push_back(v);
            o.c.dictTypes.push_back(0);
            if (o.c.dicts.size() > NRDIC_SLOTS) {
                fail("at most 5 dictionaries");
                return 2;
            }
        } else if (takeValue(argc, argv, i, "-t", v, missing) || takeValue(argc, argv, i, "--type", v, missing)) {
            char type = v.size() == 1 ? (char)std::toupper((unsigned char)v[0]) : 0;
            bad = !o.dictsGiven || type == 0 || std::strchr("EFPST", type) == nullptr;
            if (!bad) o.c.dictTypes.back() = type;
        } else if (takeValue(argc, argv, i, "--enabled", v, missing)) {
            bad = !parseSlotList(v, o.c.enabled);
        } else if (takeValue(argc, argv, i, "--inflection", v, missing)) {
            bad = !parseSlotList(v, o.c.inflection);
        } else if (takeValue(argc, argv, i, "--limit", v, missing)) {
            bad = !parseInt16(v, o.c.limit);
        } else if (takeValue(argc, argv, i, "--following", v, missing)) {
            o.following = v;
            o.followingGiven = true;
        } else if (takeValue(argc, argv, i, "--capacity", v, missing)) {
            long n;
            bad = !parseLong(v, 1, 16L << 20, n);
            if (!bad) o.capacity = (size_t)n;
        } else if (takeValue(argc, argv, i, "--popup", v, missing)) {
            size_t comma = v.find(',');
            bad = comma == std::string::npos || !parseInt16(v.substr(0, comma), o.x) ||
                  !parseInt16(v.substr(comma + 1), o.y);
            o.popup = true;
        } else if (takeValue(argc, argv, i, "--offset-y", v, missing)) {
            bad = !parseInt16(v, o.offsetY);
        } else if (takeValue(argc, argv, i, "--text-color", v, missing)) {
            bad = !parseColor(v, o.textColor);
        } else if (takeValue(argc, argv, i, "--back-color", v, missing)) {
            bad = !parseColor(v, o.backColor);
        } else if (takeValue(argc, argv, i, "--font", v, missing) || takeValue(argc, argv, i, "--owner", v, missing)) {
            long n;
            bad = !parseLong(v, 0, LONG_MAX, n);
            if (!bad) (std::strncmp(a, "--font", 6) == 0 ? o.font : o.owner) = (NrHandle)n;
        } else if (takeValue(argc, argv, i, "--config", v, missing)) {
        } else {
            fail(std::string("unknown option '") + a + "'");
            return 2;
        }
        if (missing) {
            fail(std::string("option '") + a + "' needs a value");
            return 2;
        }
        if (bad) {
            fail(std::string("bad value for '") + a + "': " + v);
            return 2;
        }
    }
    size_t most = o.batch ? 0 : (o.followingGiven ? 1 : 2);
    if ((!o.batch && o.args.empty()) || o.args.size() > most) {
        usage(stderr);
        return 2;
    }
    return 0;
}

// The library's message boxes, on stderr in the terminal's encoding.
bool gRawMessages = false;
void messageBox(void *, NrHandle, const char *text, const char *title)
{
    std::string t = text ? text : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    for (char &c : t)
        if (c == '\n' || c == '\r') c = ' ';
    std::string shown = t;
    if (!gRawMessages) convertCp932ToUtf8(t, shown, true);
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", title ? title : "", shown.c_str());
}

bool writeAll(const std::string &bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

// Outcome of one look-up.
enum Outcome { FOUND = 0, NOTHING = 1, FAILED = 2 };

struct Session {
    Options &o;
    DicSettings settings{};
    std::vector<char> result;
    // Kept for the whole session: a batch opens its converters once.
    EncodingConverter toLibraryText{"CP932", "UTF-8"};
    EncodingConverter toTerminalText{"UTF-8", "CP932"};

    explicit Session(Options &opts) : o(opts), result(opts.capacity + 1, '\0')
    {
        settings.hwndOwner = o.owner;
        for (int i = 0; i < NRDIC_SLOTS; ++i) {
            settings.dicPath[i] = i < (int)o.c.dicts.size() ? o.c.dicts[i].c_str() : "";
            settings.useInflection[i] = o.c.inflection[i];
            settings.enabled[i] = o.c.enabled[i];
        }
        settings.textColor = o.textColor;
        settings.backColor = o.backColor;
        settings.popupOffsetY = o.offsetY;
        settings.phraseMatch = o.c.phrase;
        settings.hFont = o.font;
        settings.fallbackSearch = o.c.fallback;
    }

    // Converts terminal text to the library's Shift-JIS.
    bool toLibrary(const std::string &in, std::string &out, const char *what)
    {
        if (o.raw) {
            out = in;
            return true;
        }
        if (toLibraryText.convert(in, out, false)) return true;
        fail(std::string("the ") + what + " '" + in + "' cannot be written in Shift-JIS (CP932)");
        return false;
    }

    Outcome lookUp(const std::string &wordIn, const std::string &followingIn, std::string &text)
    {
        text.clear();
        std::string word, following;
        if (!toLibrary(wordIn, word, "word") || !toLibrary(followingIn, following, "following text")) return FAILED;
        int16_t r = DICSTARTEX(word.c_str(), following.c_str(), o.x, o.y, o.popup ? 1 : 0, o.c.limit, result.data(),
                               o.capacity, &settings);
        text.assign(result.data());
        if (r == 0 || settings.loadOk == 0) return FAILED;
        return text.empty() ? NOTHING : FOUND;
    }

    bool print(const std::string &text)
    {
        if (o.raw) return writeAll(text);
        std::string shown;
        toTerminalText.convert(text, shown, true);
        return writeAll(shown);
    }
};

int runOne(Session &s)
{
    const Options &o = s.o;
    std::string following = o.followingGiven ? o.following : (o.args.size() > 1 ? o.args[1] : "");
    std::string text;
    Outcome out = s.lookUp(o.args[0], following, text);
    s.print(text);
    return out;
}

int runBatch(Session &s)
{
    bool anyFound = false, anyFailed = false;
    std::string line;
    int c;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = std::getchar()) != EOF && c != '\n') line.push_back((char)c);
        if (c == EOF) {
            more = false;
            if (line.empty()) break;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        std::string word = line.substr(0, tab);
        std::string following = tab == std::string::npos ? "" : line.substr(tab + 1);
        std::string text;
        Outcome out = s.lookUp(word, following, text);
        anyFound = anyFound || out == FOUND;
        anyFailed = anyFailed || out == FAILED;
        s.print(text);
        if (s.o.raw)
            std::fputc('\0', stdout);
        else
            std::fputs("\n", stdout);
        std::fflush(stdout);
    }
    return anyFailed ? FAILED : anyFound ? FOUND : NOTHING;
}

} // namespace

int cmdLookup(int argc, char **argv)
{
    Options o;
    bool help = false;
    int status = parseArgs(argc, argv, o, help);
    if (help) {
        usage(stdout);
        return 0;
    }
    if (status != 0) return status;

    gRawMessages = o.raw;
    NrdicPlatform table{};
    table.size = sizeof table;
    table.messageBox = messageBox;
    // Indexes built on the way show their progress on the terminal.
    static TerminalDialogSettings dialogSettings;
    installTerminalDialog(&table, &dialogSettings);
    DICSETPLATFORM(&table);

    if (o.c.dicts.empty()) {
        o.c.dicts.push_back(sampleDictionary());
        o.c.dictTypes.assign(1, 'E');
    }
    prepareIndexes(o.c);
    if (o.popup) INITDICTIONARY();

    Session s(o);
    int rc = o.batch ? runBatch(s) : runOne(s);
    if (std::fflush(stdout) != 0 && rc != FAILED) rc = FAILED;
    ENDDICTIONARY();
    return rc;
}
