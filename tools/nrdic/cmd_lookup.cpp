// nrdic lookup: looks a word up in up to five dictionaries, as a host does
// with DICSTART, and prints the result text or its JSON form.  Every
// settings field and DICSTART argument can be set; the everyday
// dictionaries can come from a configuration file; --batch answers one
// word per input line with the index cache kept between them.
#include "nrdic16.h"
#include "batch_input.h"
#include "help_texts.h"
#include "index_state.h"
#include "lookup_config.h"
#include "paths.h"
#include "platform.h"
#include "terminal_dialog.h"
#include "result_json.h"
#include "terminal_messages.h"
#include "tool_messages.h"
#include "word_at.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <memory>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// The smallest result buffer that holds the longest entry (2007 bytes)
// with its slot's separator line and the NUL: a smaller one can lose an
// entry without a trace.
constexpr long kMinCapacity = 2048;
constexpr long kMaxCapacity = 16L << 20;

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
    bool json = false;
    bool exactWord = false;
    std::string word;
    std::string following;
    bool followingGiven = false;
};

// The answers before it go out first: in a batch, a message stays after
// the answers of the lines before its own.
void fail(const std::string &text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "nrdic lookup: %s\n", text.c_str());
}

// Bad usage: one line of what was wrong, and where the rest is.
int usageError(const std::string &what)
{
    std::fprintf(stderr, "nrdic lookup: %s (see nrdic lookup --help)\n", what.c_str());
    return 2;
}

enum LongOption {
    OPT_ENABLED = 256, OPT_INFLECTION, OPT_PHRASE, OPT_FALLBACK, OPT_LIMIT, OPT_FOLLOWING, OPT_CAPACITY,
    OPT_POPUP, OPT_OFFSET_Y, OPT_TEXT_COLOR, OPT_BACK_COLOR, OPT_FONT, OPT_OWNER, OPT_RAW, OPT_BATCH, OPT_JSON,
    OPT_EXACT_WORD, OPT_CONFIG, OPT_NO_CONFIG,
};

const struct option kOptions[] = {
    {"dict", required_argument, nullptr, 'd'},
    {"type", required_argument, nullptr, 't'},
    {"enabled", required_argument, nullptr, OPT_ENABLED},
    {"inflection", required_argument, nullptr, OPT_INFLECTION},
    {"phrase", no_argument, nullptr, OPT_PHRASE},
    {"fallback", no_argument, nullptr, OPT_FALLBACK},
    {"limit", required_argument, nullptr, OPT_LIMIT},
    {"following", required_argument, nullptr, OPT_FOLLOWING},
    {"capacity", required_argument, nullptr, OPT_CAPACITY},
    {"popup", required_argument, nullptr, OPT_POPUP},
    {"offset-y", required_argument, nullptr, OPT_OFFSET_Y},
    {"text-color", required_argument, nullptr, OPT_TEXT_COLOR},
    {"back-color", required_argument, nullptr, OPT_BACK_COLOR},
    {"font", required_argument, nullptr, OPT_FONT},
    {"owner", required_argument, nullptr, OPT_OWNER},
    {"raw", no_argument, nullptr, OPT_RAW},
    {"batch", no_argument, nullptr, OPT_BATCH},
    {"json", no_argument, nullptr, OPT_JSON},
    {"exact-word", no_argument, nullptr, OPT_EXACT_WORD},
    {"config", required_argument, nullptr, OPT_CONFIG},
    {"no-config", no_argument, nullptr, OPT_NO_CONFIG},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The name of an option as the user wrote it, for messages.
std::string optionName(int c)
{
    for (const struct option *o = kOptions; o->name; ++o)
        if (o->val == c) return std::string("--") + o->name;
    return std::string("-") + (char)c;
}

bool parseInt16(const std::string &s, int16_t *out)
{
    long v;
    if (!parseNumber(s, INT16_MIN, INT16_MAX, &v)) return false;
    *out = (int16_t)v;
    return true;
}

// Lays one option over o; "" when it was good, else what was wrong.
std::string applyOption(int c, const std::string &v, Options &o)
{
    long n;
    std::string name = optionName(c);
    switch (c) {
    case 'd':
        if (!o.dictsGiven) {
            o.c.dicts.clear();
            o.c.dictTypes.clear();
        }
        o.dictsGiven = true;
        o.c.dicts.push_back(v);
        o.c.dictTypes.push_back(0);
        if (o.c.dicts.size() > NRDIC_SLOTS) return "at most 5 dictionaries (-d given 6 times)";
        return "";
    case 't': {
        char type = v.size() == 1 ? (char)(v[0] & ~0x20) : 0;
        if (!o.dictsGiven) return "-t names the type of the dictionary given before it with -d";
        if (type == 0 || std::strchr("EFPST", type) == nullptr) return "-t wants one of E, F, P, S, T, not '" + v + "'";
        o.c.dictTypes.back() = type;
        return "";
    }
    case OPT_ENABLED:
    case OPT_INFLECTION:
        if (!parseSlotList(v, c == OPT_ENABLED ? o.c.enabled : o.c.inflection))
            return name + " wants slot numbers 1 to 5 separated by commas, all, or none, not '" + v + "'";
        return "";
    case OPT_PHRASE: o.c.phrase = 1; return "";
    case OPT_FALLBACK: o.c.fallback = 1; return "";
    case OPT_RAW: o.raw = true; return "";
    case OPT_BATCH: o.batch = true; return "";
    case OPT_JSON: o.json = true; return "";
    case OPT_EXACT_WORD: o.exactWord = true; return "";
    case OPT_CONFIG:
    case OPT_NO_CONFIG: return "";
    case OPT_LIMIT:
        if (!parseNumber(v, LONG_MIN, LONG_MAX, &n)) return "--limit wants a number, not '" + v + "'";
        if (n <= 0) return "--limit must be at least 1 (entries per dictionary), not " + v;
        if (n > INT16_MAX) return "--limit is at most 32767, not " + v;
        o.c.limit = (int16_t)n;
        return "";
    case OPT_FOLLOWING:
        o.following = v;
        o.followingGiven = true;
        return "";
    case OPT_CAPACITY:
        if (!parseNumber(v, LONG_MIN, LONG_MAX, &n)) return "--capacity wants a number of bytes, not '" + v + "'";
        if (n < kMinCapacity)
            return "--capacity " + v + " is too small: at least 2048 bytes hold the longest entry with its separator";
        if (n > kMaxCapacity) return "--capacity is at most 16777216 bytes, not " + v;
        o.capacity = (size_t)n;
        return "";
    case OPT_POPUP: {
        size_t comma = v.find(',');
        if (comma == std::string::npos || !parseInt16(v.substr(0, comma), &o.x) ||
            !parseInt16(v.substr(comma + 1), &o.y))
            return "--popup wants the screen point X,Y, not '" + v + "'";
        o.popup = true;
        return "";
    }
    case OPT_OFFSET_Y:
        return parseInt16(v, &o.offsetY) ? "" : "--offset-y wants a number from -32768 to 32767, not '" + v + "'";
    case OPT_TEXT_COLOR:
    case OPT_BACK_COLOR:
        return parseColor(v, c == OPT_TEXT_COLOR ? &o.textColor : &o.backColor)
                   ? ""
                   : name + " wants a colour RRGGBB in hex, not '" + v + "'";
    case OPT_FONT:
    case OPT_OWNER:
        if (!parseNumber(v, 0, LONG_MAX, &n)) return name + " wants a handle (a number), not '" + v + "'";
        (c == OPT_FONT ? o.font : o.owner) = (NrHandle)n;
        return "";
    default:
        return "unknown option";
    }
}

// 0 when the options were read; -1 after --help; otherwise the exit status.
int parseArgs(int argc, char **argv, Options &o)
{
    // Every option first, so that the configuration file (--config,
    // --no-config) is read before the options are laid over it.  Options
    // end at the word: what follows it is the following text.
    std::vector<std::pair<int, std::string>> given;
    bool noConfig = false;
    std::string configPath;
    opterr = 0;
    optind = 0;
    int c;
    while ((c = getopt_long(argc, argv, "+:d:t:h", kOptions, nullptr)) != -1) {
        if (c == 'h') {
            std::fputs(kLookupHelp, stdout);
            return -1;
        }
        if (c == '?') {
            std::string a = optopt ? std::string("-") + (char)optopt : std::string(argv[optind - 1]);
            return usageError("unknown option '" + a + "'");
        }
        if (c == ':') {
            std::string a = optopt ? optionName(optopt) : std::string(argv[optind - 1]);
            return usageError("option '" + a + "' needs a value");
        }
        if (c == OPT_NO_CONFIG) noConfig = true;
        if (c == OPT_CONFIG) configPath = optarg;
        given.emplace_back(c, optarg ? optarg : "");
    }
    if (!noConfig) {
        bool mustExist = !configPath.empty();
        std::string path = mustExist ? configPath : userLookupConfigPath();
        std::string error;
        if (!path.empty() && !readLookupConfig(path, mustExist, &o.c, &error)) {
            fail(error);
            return 2;
        }
    }
    for (const auto &[opt, value] : given) {
        std::string wrong = applyOption(opt, value, o);
        if (!wrong.empty()) return usageError(wrong);
    }

    std::vector<std::string> rest(argv + optind, argv + argc);
    if (o.batch) {
        if (!rest.empty()) return usageError("--batch reads its words from the standard input, not '" + rest[0] + "'");
        return 0;
    }
    if (rest.empty()) return usageError("no word to look up");
    o.word = rest[0];
    if (rest.size() > 1) {
        if (o.followingGiven) return usageError("the following text is given twice: --following and after the word");
        std::string f;
        for (size_t i = 1; i < rest.size(); ++i) f += (i > 1 ? " " : "") + rest[i];
        o.following = f;
    }
    return 0;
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
        std::string index = deriveIndexPath(dic.c_str());
        if (indexState(dic, index, type) == INDEX_CURRENT) continue;
        std::fprintf(stderr, "nrdic: building the index of %s (type %c)\n", dic.c_str(), type);
        DICMAKEINDEX(0, dic.c_str(), index.c_str(), type);
        if (indexState(dic, index, type) == INDEX_CURRENT) continue;
        std::fprintf(stderr, "nrdic: slot %d (%s) left out: its index could not be built\n", (int)i + 1,
                     dic.c_str());
        c.enabled[i] = 0;
    }
}

bool writeAll(std::string_view bytes)
{
    return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
}

bool validUtf8(const std::string &s)
{
    bool ascii = true;
    for (unsigned char c : s) ascii = ascii && c < 0x80;
    if (ascii) return true;
    static EncodingConverter check("UTF-32LE", "UTF-8");
    std::string ignored;
    return check.convert(s, ignored, false) != 0;
}

// Outcome of one look-up.
enum Outcome { FOUND = 0, NOTHING = 1, FAILED = 2 };

// The path the library is given for a dictionary the user named.  A
// relative one is made full here, once, instead of by the library at every
// look-up (a getcwd each time): the tool never changes its directory, and
// the library opens and shows the full path either way.  Where the library
// would come to other full paths of it (its directory unknown, a path too
// long for it, a name its index path is made of differently) it gets the
// path as the user wrote it.
std::string libraryPath(const std::string &dict)
{
    if (dict.empty() || dict[0] == '/') return dict;
    std::string full = resolveFullPath(dict.c_str());
    std::string index = resolveFullPath(deriveIndexPath(dict.c_str()).c_str());
    if (full.empty() || full.size() >= PATH_MAX || index.size() >= PATH_MAX) return dict;
    return index == deriveIndexPath(full.c_str()) ? full : dict;
}

struct Session {
    Options &o;
    DicSettings settings{};
    // Not zero-filled: the library writes the text and its NUL, and a
    // one-shot look-up pays a page fault for every 4 KiB touched.
    std::unique_ptr<char[]> result;
    // Kept for the whole session: a batch opens its converters once.
    EncodingConverter toLibraryText{"CP932", "UTF-8"};
    EncodingConverter toTerminalText{"UTF-8", "CP932"};
    std::vector<ResultSlot> searched; // the slots that take part, for --json
    std::string paths[NRDIC_SLOTS];   // what settings.dicPath point to
    // Kept from word to word, so that a batch allocates nothing per word:
    // the word and the following text for the library, the answer as it
    // goes out, and the result text's length.
    std::string word, following, shown;
    size_t textLength = 0;

    explicit Session(Options &opts) : o(opts), result(new char[opts.capacity + 1])
    {
        result[0] = '\0';
        result[opts.capacity] = '\0';
        settings.hwndOwner = o.owner;
        for (int i = 0; i < NRDIC_SLOTS; ++i) {
            const std::string &dict = i < (int)o.c.dicts.size() ? o.c.dicts[i] : std::string();
            paths[i] = libraryPath(dict);
            settings.dicPath[i] = paths[i].c_str();
            settings.useInflection[i] = o.c.inflection[i];
            settings.enabled[i] = o.c.enabled[i];
            if (settings.enabled[i] && !dict.empty()) {
                ResultSlot s;
                s.slot = i + 1;
                s.path = dict;
                searched.push_back(s);
            }
        }
        settings.textColor = o.textColor;
        settings.backColor = o.backColor;
        settings.popupOffsetY = o.offsetY;
        settings.phraseMatch = o.c.phrase;
        settings.hFont = o.font;
        settings.fallbackSearch = o.c.fallback;
    }

    // Terminal text in the library's Shift-JIS; "" when it could be
    // converted, else what was wrong.
    std::string toLibrary(const std::string &in, std::string &out, const char *what)
    {
        if (o.raw) {
            out = in;
            return "";
        }
        if (toLibraryText.convert(in, out, false)) return "";
        if (!validUtf8(in))
            return std::string("the ") + what + " holds bytes that are not UTF-8 (give Shift-JIS input with --raw)";
        return std::string("the ") + what + " '" + in + "' cannot be written in Shift-JIS (CP932)";
    }

    // Looks a word of running text up; error tells what the tool found
    // wrong before the look-up.
    Outcome lookUp(std::string &wordIn, const std::string &followingIn, JsonAnswer &a)
    {
        a.text.clear();
        textLength = 0;
        if (!o.exactWord) {
            // The check of the UTF-8 only where the edges change the word.
            std::string core = runningTextWord(wordIn);
            if (core != wordIn && validUtf8(wordIn)) wordIn.swap(core);
        }
        std::string next = nextWordOf(followingIn);
        a.word = wordIn;
        a.following = next;
        a.error = toLibrary(wordIn, word, "word");
        if (a.error.empty()) {
            a.error = toLibrary(next, following, "following text");
            // Past its first word the following text plays no part; a
            // following text that has no Shift-JIS form is taken as far as
            // it goes.
            if (!a.error.empty() && !o.raw && validUtf8(next)) {
                toLibraryText.convert(next, following, true);
                a.error.clear();
            }
        }
        if (o.raw) {
            toTerminalText.convert(wordIn, a.word, true);
            toTerminalText.convert(next, a.following, true);
        }
        if (!a.error.empty()) {
            a.status = "failed";
            return FAILED;
        }
        int16_t r = DICSTARTEX(word.c_str(), following.c_str(), o.x, o.y, o.popup ? 1 : 0, o.c.limit, result.get(),
                               o.capacity, &settings);
        textLength = std::strlen(result.get());
        if (o.json) a.text.assign(result.get(), textLength);
        Outcome out = r == 0 || settings.loadOk == 0 ? FAILED : textLength == 0 ? NOTHING : FOUND;
        a.status = out == FAILED ? "failed" : out == NOTHING ? "nothing" : "found";
        return out;
    }

    void print(JsonAnswer &a)
    {
        if (!a.error.empty()) fail(messageLinePrefix() + a.error);
        if (o.json) {
            a.slots = splitResultText(a.text, searched);
            shown.clear();
            appendAnswerJson(shown, a);
            shown += '\n';
            writeAll(shown);
        } else if (o.raw) {
            writeAll(std::string_view(result.get(), textLength));
        } else {
            toTerminalText.convert(result.get(), textLength, shown, true);
            writeAll(shown);
        }
    }
};

int runOne(Session &s)
{
    JsonAnswer a;
    Outcome out = s.lookUp(s.o.word, s.o.following, a);
    s.print(a);
    return out;
}

int runBatch(Session &s)
{
    bool anyFound = false, anyFailed = false;
    long number = 0;
    BatchInput input(STDIN_FILENO, stdout);
    std::string_view line;
    std::string word, following;
    JsonAnswer a; // every field is set again for each line
    while (input.next(&line)) {
        setMessageLine(++number);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t tab = line.find('\t');
        word.assign(line.substr(0, tab));
        following.assign(tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1));
        a.line = number;
        Outcome out = s.lookUp(word, following, a);
        anyFound = anyFound || out == FOUND;
        anyFailed = anyFailed || out == FAILED;
        s.print(a);
        if (s.o.json) {
        } else if (s.o.raw) {
            std::fputc('\0', stdout);
        } else {
            std::fputc('\n', stdout);
        }
    }
    return anyFailed ? FAILED : anyFound ? FOUND : NOTHING;
}

// Whether any slot is switched on and has a dictionary; says why not.
bool anyDictionaryEnabled(const LookupConfig &c)
{
    bool anyPath = false;
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        bool path = i < (int)c.dicts.size() && !c.dicts[i].empty();
        if (path && c.enabled[i]) return true;
        anyPath = anyPath || path;
    }
    fail(anyPath ? "no dictionary is enabled: --enabled (or enabled = in nrdic.conf) switches on no slot that has one"
                 : "no dictionary is given: every dict is empty");
    return false;
}

// Everything is written by now: what is left to release (the converters,
// the library's indexes and kept blocks, the C++ runtime's objects) goes
// with the process, which ends here instead of paying for the release
// and for the pages of the code that would do it.
// The sanitizer builds end as usual, so that their leak check still runs.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define NRDIC_CHECKED_EXIT 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define NRDIC_CHECKED_EXIT 1
#endif
void endLookupProcess([[maybe_unused]] int rc)
{
#ifndef NRDIC_CHECKED_EXIT
    std::fflush(stderr); // unbuffered unless a caller made it otherwise
    _exit(rc);
#endif
}

} // namespace

int cmdLookup(int argc, char **argv)
{
    // Loading the locale is a good part of a short look-up's start-up: where
    // the system's texts are English either way, it is left to the first
    // message, and a look-up that shows none does not load it.
    if (!systemTextsInEnglish()) initToolMessages();
    Options o;
    int status = parseArgs(argc, argv, o);
    if (status != 0) return status < 0 ? 0 : status;

    if (o.c.dicts.empty()) {
        o.c.dicts.push_back(sampleDictionary());
        o.c.dictTypes.assign(1, 'E');
    }
    if (!anyDictionaryEnabled(o.c)) return FAILED;
    std::vector<MessageContext::Slot> slots;
    for (size_t i = 0; i < o.c.dicts.size(); ++i)
        slots.push_back({o.c.dicts[i], i < o.c.dictTypes.size() ? o.c.dictTypes[i] : (char)0});
    NrdicPlatform table{};
    table.size = sizeof table;
    installTerminalMessages(&table, slots);
    // Indexes built on the way show their progress on the terminal.
    static TerminalDialogSettings dialogSettings;
    installTerminalDialog(&table, &dialogSettings);
    DICSETPLATFORM(&table);
    prepareIndexes(o.c);
    if (o.popup) INITDICTIONARY();

    // A batch's answers go out in large writes (see BatchInput).  A single
    // answer goes through the same buffer: written at the end either way, it
    // spares a one-shot look-up the stream's own buffer and its questions
    // about the output (its file status, whether it is a terminal).
    static char answers[64 * 1024];
    std::setvbuf(stdout, answers, _IOFBF, sizeof answers);
    Session s(o);
    int rc = o.batch ? runBatch(s) : runOne(s);
    // An answer that could not be written is a failure, whenever it was.
    if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && rc != FAILED) rc = FAILED;
    endLookupProcess(rc);
    ENDDICTIONARY(); // the sanitizer builds, whose leak check wants everything released
    return rc;
}
