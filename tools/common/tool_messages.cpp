/*
 * Recognises a library message by matching its text against the library's own printf formats, then
 * rebuilds it in the user's language with a hint on what to do next. parseLibraryMessage yields a
 * kind, a raw path and a count; explainLibraryMessage uses the kind to find the format again,
 * looks up its UTF-8 form in the catalogue, fills in the path and words the hint from the slot the
 * path belongs to. Catalogue look-ups go through toolText, which runs initToolMessages first, so
 * callers need no set-up call. That set-up changes process-wide state: the locale, the LANGUAGE
 * variable and the gettext binding.
 */
#include "tool_messages.h"

#include "index_format.h"
#include "messages.h"
#include "paths.h"
#include "platform.h"
#include "lookup_config.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <libintl.h>

namespace {

const char kDomain[] = "nrdic";

// The locale the user asked for messages in, as the environment names it
// (also when that locale is not installed here).
std::string messageLocaleName()
{
    // POSIX precedence: LC_ALL overrides LC_MESSAGES, which overrides LANG. A variable set to an
    // empty string counts as unset and the next one is tried.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *v = std::getenv(name);
        if (v != nullptr && *v != '\0') return v;
    }
    return "C";
}

std::string utf8Of(const char *sjis)
{
    std::string out;
    convertCp932ToUtf8(sjis, out, true);
    return out;
}

// Matches text against a printf format of the library's without a path
// (%d, %ld, %%): the pieces in between must be equal, %d takes digits.
// The values go to args in order.
bool matchFormat(const char *f, const char *t, std::vector<std::string> &args)
{
    // Values are appended as they are met, so a match that fails late leaves the earlier ones in
    // args; callers that try several formats clear it in between.
    while (*f != '\0') {
        if (f[0] == '%' && f[1] == '%') {
            if (*t != '%') return false;
            f += 2;
            ++t;
            continue;
        }
        if (f[0] == '%') {
            const char *conv = f + 1;
            if (*conv == 'l') ++conv;
            if (*conv != 'd') return false;
            const char *start = t;
            // The sign stays in the value and at least one digit must follow: "%d left" against
            // "-12 left" yields "-12", against "- left" it fails.
            if (*t == '-') ++t;
            if (*t < '0' || *t > '9') return false;
            while (*t >= '0' && *t <= '9') ++t;
            args.emplace_back(start, (size_t)(t - start));
            f = conv + 1;
            continue;
        }
        if (*f != *t) return false;
        ++f;
        ++t;
    }
    // The text must end where the format does, so a format that is merely the beginning of a
    // longer message does not claim it.
    return *t == '\0';
}

// Whether a message box's text is what format makes: the text before its
// path equals the format before "%s", the rest matches the rest.  A format
// without "%s" is for a text without a path.
bool matchMessage(const std::string &format, const MessageText &m, std::vector<std::string> &args)
{
    // The path is skipped by its given length and not searched for, so it may contain per cent
    // signs or words of the format itself. With the format "ab %s: %d", conv is 3: the path must
    // start at byte 3, and matching resumes at format byte 5 (": %d") and at the first text byte
    // after the path.
    size_t conv = format.find("%s");
    if (conv == std::string::npos)
        return m.pathLength == 0 && matchFormat(format.c_str(), m.text.c_str(), args);
    if (m.pathStart != conv || m.text.compare(0, conv, format, 0, conv) != 0) return false;
    return matchFormat(format.c_str() + conv + 2, m.text.c_str() + m.pathStart + m.pathLength, args);
}

} // namespace

std::string fillText(const std::string &format, const std::vector<std::string> &values, size_t *firstAt)
{
    std::string out;
    size_t next = 0;
    // One pass over the format only: inserted values are not scanned again, so a path containing
    // "%s" stays as it is. "%d%% of %s" with "5" and "x" gives "5% of x". A conversion with no
    // value left disappears, and any other per cent sequence is copied unchanged.
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char c = format[i + 1];
            if (c == '%') {
                out += '%';
                ++i;
                continue;
            }
            size_t j = i + 1;
            if (format[j] == 'l') ++j;
            if (j < format.size() && (format[j] == 's' || format[j] == 'd')) {
                // Taken before the value is appended, so it is the byte offset of the value's
                // first byte. Without a conversion *firstAt keeps what the caller put there.
                if (next == 0 && firstAt != nullptr) *firstAt = out.size();
                if (next < values.size()) out += values[next++];
                i = j;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

namespace {

std::string printf1(const char *format, const std::string &a)
{
    return fillText(format, {a});
}

} // namespace

// A path as a shell command takes it; one with a control character or
// bytes that are not UTF-8 in the $'...' quoting of bash and zsh, whose
// escapes the terminal shows as they are.
std::string shellWord(const std::string &s)
{
    // An empty string goes on to the quoting below and comes out as '', which the shell still
    // takes as a word.
    if (!s.empty() && s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+~=,:@") ==
                          std::string::npos)
        return s;
    // pathForMessage altering the string is the test for bytes that cannot be shown as they are.
    if (pathForMessage(s, true) != s) {
        static const char kHex[] = "0123456789abcdef";
        std::string out = "$'";
        // The unsigned type matters: bytes from 0x80 up must compare as large values and index
        // kHex within its 16 digits. Byte 0xe9 becomes \xe9, with two digits in each escape so
        // that a following hex digit is not drawn into it.
        for (unsigned char c : s) {
            if (c == '\'' || c == '\\') out += '\\';
            if (c < 0x20 || c >= 0x7f) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
            else out += (char)c;
        }
        return out + "'";
    }
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string shownPath(const std::string &path) { return pathForMessage(path, terminalCodeset() == "UTF-8"); }

namespace {

struct Kind {
    LibraryMessage kind;
    const char *format;
};

// Searched in order, the first match winning, and read again by explainLibraryMessage to get from
// a kind back to its format. A new kind needs a row here to be recognised.
const Kind kKinds[] = {
    {LibraryMessage::CannotUse, kMsgCannotUse},         {LibraryMessage::Updated, kMsgUpdated},
    {LibraryMessage::Broken, kMsgBroken},               {LibraryMessage::CannotRead, kMsgCannotUseLine},
    {LibraryMessage::CannotWrite, kMsgCannotWrite},     {LibraryMessage::NotMade, kMsgNotMade},
    {LibraryMessage::TooManyErrors, kMsgTooManyErrors}, {LibraryMessage::Made, kMsgMade},
    {LibraryMessage::BadType, kMsgBadType},             {LibraryMessage::PathTooLong, kMsgPathTooLong},
    {LibraryMessage::TooLarge, kMsgTooLarge},
};

bool samePath(const std::string &a, const std::string &b)
{
    // An empty path equals nothing, so a message without a path belongs to no slot.
    if (a.empty() || b.empty()) return false;
    return a == b || resolveFullPath(a.c_str()) == resolveFullPath(b.c_str());
}

// The command that builds a slot's index, as a hint.
std::string indexCommand(const MessageContext::Slot &s)
{
    std::string type = s.type ? std::string(1, s.type) : "TYPE";
    std::string cmd = "nrdic index " + shellWord(s.dict) + " -t " + type;
    if (!s.type) cmd += printf1(_(" (TYPE: E, F, P, S or T, see %s)"), "nrdic index --help");
    return cmd;
}

// The text in what is already translated. When no slot matches, the reader's hint names the menu
// item for a file of the user's choice, and the command line shows DICT as a placeholder.
std::string buildHint(const ParsedMessage &m, const MessageContext &ctx, const char *what)
{
    int slot = slotOfMessage(m, ctx);
    if (ctx.reader) {
        if (slot > 0) return fillText(_("%s: choose File > Build index > Slot %d."), {what, std::to_string(slot)});
        return fillText(_("%s: choose File > Build index of a file..."), {what});
    }
    MessageContext::Slot s;
    if (slot > 0) s = ctx.slots[(size_t)slot - 1];
    else s.dict = "DICT";
    return fillText(_("%s, run: %s"), {what, indexCommand(s)});
}

} // namespace

void initToolMessages()
{
    static bool done = false;
    if (done) return;
    done = true;
    // Only the character type and message categories follow the environment; the others, such as
    // number formatting, stay as they were.
    std::setlocale(LC_CTYPE, "");
    const char *m = std::setlocale(LC_MESSAGES, "");
    // Null means the named locale is not installed, which leaves the category at "C". gettext
    // ignores LANGUAGE there, hence the move to C.UTF-8.
    if (m == nullptr || std::strcmp(m, "C") == 0 || std::strcmp(m, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    // Judged by the environment's name and not by setlocale's result, so Japanese is still chosen
    // when its locale is not installed.
    bool japanese = messageLocaleName().compare(0, 2, "ja") == 0;
    const char *l = std::getenv("LANGUAGE");
    std::string language = l ? l : "";
    // An existing LANGUAGE keeps its priority. Under a Japanese locale an empty one becomes "ja";
    // under another, empty becomes "en" and "de" becomes "de:en".
    if (japanese && language.empty()) language = "ja";
    else if (!japanese) language = language.empty() ? "en" : language + ":en";
    setenv("LANGUAGE", language.c_str(), 1);
    bindtextdomain(kDomain, toolLocaleDir().c_str());
    // Texts come back in UTF-8 whatever the terminal uses; toTerminal does the conversion on
    // output.
    bind_textdomain_codeset(kDomain, "UTF-8");
    // Setting the default domain again makes gettext forget what it found
    // under an earlier LANGUAGE.
    textdomain(textdomain(nullptr));
}

bool systemTextsInEnglish()
{
    // initToolMessages makes English the only language unless LANGUAGE or a
    // Japanese locale names another.
    const char *language = std::getenv("LANGUAGE");
    return (language == nullptr || *language == '\0') && messageLocaleName().compare(0, 2, "ja") != 0;
}

const char *toolText(const char *msgid)
{
    initToolMessages();
    return dgettext(kDomain, msgid);
}

std::string terminalCodeset()
{
    initToolMessages();
    std::string cs = nl_langinfo(CODESET);
    // ANSI_X3.4-1968 is glibc's name for ASCII, which the C locale reports. Such an answer is
    // treated as none.
    if (!cs.empty() && cs != "ANSI_X3.4-1968" && cs != "ASCII" && cs != "US-ASCII") return cs;
    // The C locale, or one that is not installed here: the name tells, and
    // without a word of UTF-8 the library's own bytes go out as they are,
    // as the library's default backend prints them.
    return localeIsUtf8() ? "UTF-8" : "CP932";
}

std::string toTerminal(const std::string &utf8)
{
    std::string cs = terminalCodeset();
    if (cs == "UTF-8") return utf8;
    std::string out;
    // If the conversion fails, the UTF-8 text is returned unchanged so that the message is not
    // lost.
    if (!convertEncoding(cs.c_str(), "UTF-8", utf8, out, true)) return utf8;
    return out;
}

ParsedMessage parseLibraryMessage(const MessageText &text)
{
    ParsedMessage m;
    std::vector<std::string> args;
    // A build with problems yields two library texts joined. The joined form is tried on its own
    // because the plain kMsgMade row, which must match to the end, would reject the added total. A
    // plain match leaves count at 0.
    if (matchMessage(std::string(kMsgMade) + kMsgErrorTotal, text, args) && args.size() == 1) {
        m.kind = LibraryMessage::Made;
        m.count = std::strtol(args[0].c_str(), nullptr, 10);
    }
    for (const Kind &k : kKinds) {
        if (m.kind != LibraryMessage::Unknown) break;
        args.clear();
        if (matchMessage(k.format, text, args)) m.kind = k.kind;
    }
    if (m.kind != LibraryMessage::Unknown) m.path = text.text.substr(text.pathStart, text.pathLength);
    return m;
}

bool matchLibraryFormat(const char *format, const std::string &text, std::vector<std::string> *values)
{
    // After a false result values may still hold conversions matched before the mismatch.
    values->clear();
    return matchFormat(format, text.c_str(), *values);
}

bool isErrorMessage(const ParsedMessage &m) { return m.kind != LibraryMessage::Made; }

int slotOfMessage(const ParsedMessage &m, const MessageContext &ctx)
{
    // The first match wins, so a dictionary named in two slots is reported under the lower number.
    for (size_t i = 0; i < ctx.slots.size() && i < 5; ++i) {
        const std::string &dict = ctx.slots[i].dict;
        if (samePath(m.path, dict) || samePath(m.path, deriveIndexPath(dict.c_str()))) return (int)i + 1;
    }
    return 0;
}

int largestDictionaryMB()
{
    long blocks = (DIC_INDEX_MAX - DIC_HDR_AREA) / DIC_ENTRY_SIZE;
    // Multiplying before dividing keeps the precision: 1000 blocks of 2000 bytes would give 2,
    // while dividing 2000 by 1000000 first would give 0.
    return (int)(blocks * (DIC_BLOCK_LIMIT - 1) / 1000000);
}

ShownMessage explainLibraryMessage(const MessageText &text, const MessageContext &ctx)
{
    ParsedMessage m = parseLibraryMessage(text);
    ShownMessage out;
    out.error = isErrorMessage(m);
    std::string path = pathForMessage(m.path, true);
    if (m.kind == LibraryMessage::Unknown) {
        out.text = utf8Of(text.text.c_str());
    } else {
        for (const Kind &k : kKinds) {
            if (k.kind != m.kind) continue;
            size_t at = std::string::npos;
            // The catalogue's key is the format with its %s still in place. A translation may put
            // the path elsewhere, so its position is taken from the filled text and not from
            // text.pathStart.
            out.text = fillText(_(utf8Of(k.format).c_str()), {path}, &at);
            if (at != std::string::npos && !path.empty()) {
                out.pathStart = at;
                out.pathLength = path.size();
            }
        }
        // The total is a catalogue entry of its own, and appending it leaves the path's offset
        // valid.
        if (m.kind == LibraryMessage::Made && m.count > 0)
            out.text += fillText(_(utf8Of(kMsgErrorTotal).c_str()), {std::to_string(m.count)});
    }
    while (!out.text.empty() && out.text.back() == '\n') out.text.pop_back();

    int slot = slotOfMessage(m, ctx);
    std::string dict = slot > 0 ? ctx.slots[(size_t)slot - 1].dict : path;
    // slotOfMessage accepts the dictionary or its index, so a second comparison tells which of the
    // two the message names.
    bool isIndex = slot > 0 && samePath(m.path, deriveIndexPath(dict.c_str()));
    switch (m.kind) {
    case LibraryMessage::CannotUse:
        // Without a slot the ending decides: "a.NRI" counts as an index, "a.nri" or a bare ".NRI"
        // does not.
        if (isIndex || (slot == 0 && path.size() > 4 && path.compare(path.size() - 4, 4, ".NRI") == 0))
            out.hint = buildHint(m, ctx, _("To make the index"));
        else
            out.hint = ctx.reader ? _("Check the dictionary's path (the -d options or the dict lines of nrdic.conf).")
                                  : _("Check the dictionary's path (-d or the dict lines of nrdic.conf).");
        break;
    case LibraryMessage::Broken:
        out.hint = buildHint(m, ctx, _("To make the index again"));
        break;
    case LibraryMessage::Updated:
        out.hint = buildHint(m, ctx, _("To make the index again"));
        break;
    case LibraryMessage::TooManyErrors:
        // The three values fill the conversions strictly in order (dictionary, dictionary, type),
        // so a translation must keep that order.
        out.hint = ctx.reader ? _("Sort the dictionary with nrdic sort, or choose its right type; nrdic index "
                                  "--show-log lists the problems.")
                              : fillText(_("The problems: nrdic index --show-log %s.  To sort the dictionary, run: "
                                       "nrdic sort %s -t %s (or give its right type)"),
                                     {shellWord(dict), shellWord(dict),
                                      slot > 0 && ctx.slots[(size_t)slot - 1].type
                                          ? std::string(1, ctx.slots[(size_t)slot - 1].type)
                                          : std::string("TYPE")});
        break;
    case LibraryMessage::Made:
        if (m.count > 0) out.hint = printf1(_("The problems: nrdic index --show-log %s"), shellWord(dict));
        break;
    case LibraryMessage::CannotWrite:
        out.hint = _("Check that the index's folder can be written, or name another index (nrdic index -o).");
        break;
    case LibraryMessage::BadType:
        out.hint = _("The type is one of E, F, P, S and T (see nrdic index --help).");
        break;
    case LibraryMessage::TooLarge:
        out.hint = fillText(_("An index serves a dictionary of at most about %d MB; split the dictionary into parts "
                          "below that and give each a slot of its own."),
                        {std::to_string(largestDictionaryMB())});
        break;
    case LibraryMessage::PathTooLong:
        out.hint = fillText(_("Paths of at most %d bytes can be indexed; move the dictionary to a shorter path."),
                        {std::to_string(DIC_HDR_PATH_SIZE - 1)});
        break;
    // Unknown, CannotRead and NotMade end here with an empty hint.
    default:
        break;
    }
    return out;
}
