// nrdic index --show-log: the build log NMKDIC.LOG as a user reads it.
//
// The log's lines are Shift-JIS as the builder wrote them: "PATH LINE :
// 不正な行 TEXT", "PATH LINE : SortErr [A][B]", "PATH LINE : IndexErr
// [A][B]", "PATH LINE : IndexErr1 [A][B]".  The quoted texts may end inside
// a double-byte character (a line read in pieces, a key cut to its first
// bytes); what is printed cuts them before such a character, so that the
// conversion to the terminal's encoding does not swallow the bracket after
// it.  The file stays as it is.
#include "terminal_messages.h"

#include "messages.h"
#include "paths.h"
#include "platform.h"
#include "sjis.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// text cut before a double-byte character that it holds only the first
// byte of.
std::string wholeCharacters(const std::string &text)
{
    size_t i = 0;
    while (i < text.size()) {
        if (sjisIsLead((unsigned char)text[i])) {
            if (i + 1 >= text.size()) break;
            i += 2;
        } else {
            ++i;
        }
    }
    return text.substr(0, i);
}

// A quoted dictionary text as UTF-8, its control characters made visible:
// the log may be another user's file, and what it quotes must not reach
// the terminal as escape sequences.
std::string utf8(const std::string &sjis)
{
    std::string out;
    convertCp932ToUtf8(sjis, out, true);
    // Tabs, as in a type T line, are kept.
    std::string shown;
    for (size_t at = 0;;) {
        size_t tab = out.find('\t', at);
        shown += pathForMessage(out.substr(at, tab == std::string::npos ? std::string::npos : tab - at), true);
        if (tab == std::string::npos) return shown;
        shown += '\t';
        at = tab + 1;
    }
}

// The log's path and line number, shown as a path is.
std::string shownHead(const std::string &head) { return pathForMessage(head, true); }

enum LogKind { LOG_OTHER, LOG_INVALID, LOG_SORT, LOG_INDEX, LOG_INDEX1, LOG_KINDS };

struct LogLine {
    LogKind kind = LOG_OTHER;
    std::string head;   // "PATH LINE"
    std::string marker; // " : SortErr [" ...
    std::string first, second; // quoted texts (second: the bracketed pair's)
};

// Where a marker stands after "PATH LINE"; npos when it does not.
size_t markerAt(const std::string &line, const char *marker)
{
    for (size_t at = line.find(marker); at != std::string::npos; at = line.find(marker, at + 1)) {
        size_t d = at;
        while (d > 0 && line[d - 1] >= '0' && line[d - 1] <= '9') --d;
        if (d < at && d > 0 && line[d - 1] == ' ') return at;
    }
    return std::string::npos;
}

LogLine parseLogLine(const std::string &line)
{
    const struct {
        LogKind kind;
        const char *marker;
    } kinds[] = {{LOG_INVALID, kLogInvalidLine}, {LOG_SORT, kLogSortErr}, {LOG_INDEX1, kLogIndexErr1},
                 {LOG_INDEX, kLogIndexErr}};
    LogLine l;
    for (const auto &k : kinds) {
        size_t at = markerAt(line, k.marker);
        if (at == std::string::npos) continue;
        std::string rest = line.substr(at + std::strlen(k.marker));
        if (k.kind != LOG_INVALID) {
            size_t pair = rest.find("][");
            if (pair == std::string::npos || rest.empty() || rest.back() != ']') continue;
            l.first = wholeCharacters(rest.substr(0, pair));
            l.second = wholeCharacters(rest.substr(pair + 2, rest.size() - pair - 3));
        } else {
            l.first = wholeCharacters(rest);
        }
        l.kind = k.kind;
        l.head = line.substr(0, at);
        l.marker = k.marker;
        return l;
    }
    l.first = wholeCharacters(line);
    return l;
}

std::string shownLine(const LogLine &l)
{
    switch (l.kind) {
    case LOG_INVALID: return shownHead(l.head) + _(utf8(kLogInvalidLine).c_str()) + utf8(l.first);
    case LOG_SORT:
    case LOG_INDEX:
    case LOG_INDEX1: return shownHead(l.head) + utf8(l.marker) + utf8(l.first) + "][" + utf8(l.second) + "]";
    default: return utf8(l.first);
    }
}

const char *meaning(LogKind kind)
{
    switch (kind) {
    case LOG_INVALID:
        return _("a line of a type E or F dictionary that begins with neither the entry mark nor \"*\" (an "
                 "empty line too); it is indexed as an entry all the same.");
    case LOG_SORT:
        return _("SortErr [A][B]: the headword B of that line sorts before A, the one of the entry before it: the "
                 "dictionary is not sorted the way its type compares (E, S, T without case, F, P by bytes).  Look-ups "
                 "can miss entries around it; nrdic sort sorts the dictionary.");
    case LOG_INDEX:
        return _("IndexErr [A][B]: the block of the index that begins at that line, after lines that are not "
                 "entries, has a key (the first 6 bytes of B) below the key A of the block before it.  Look-ups can "
                 "miss the entries of these blocks; sort the dictionary (nrdic sort).");
    case LOG_INDEX1:
        return _("IndexErr1 [A][B]: as IndexErr, for a block that begins right after the block before it.");
    default:
        return nullptr;
    }
}

} // namespace

int showBuildLog(const char *dicPath)
{
    std::string logPath = deriveLogPath(dicPath);
    // Read with stdio: the C++ streams would bring their locale machinery
    // into the tool, and its start-up, that every look-up pays for.
    FILE *f = std::fopen(logPath.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "nrdic index: %s\n",
                     toTerminal(fillText(_("no log %s: the last build of this folder's dictionary logged no "
                                           "problem, or no build ran"),
                                         {pathForMessage(logPath, true)}))
                         .c_str());
        return 1;
    }
    std::string bytes;
    char chunk[8192];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
    std::fclose(f);
    bool seen[LOG_KINDS] = {};
    size_t count = 0;
    std::string out;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        std::string line = bytes.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        LogLine l = parseLogLine(line);
        seen[l.kind] = true;
        ++count;
        out += shownLine(l) + "\n";
    }
    std::printf("%s\n", toTerminal(fillText(_("%s: %s problems"), {pathForMessage(logPath, true), std::to_string(count)})).c_str());
    std::fputs(toTerminal(out).c_str(), stdout);
    bool first = true;
    for (int k = LOG_INVALID; k < LOG_KINDS; ++k) {
        if (!seen[k]) continue;
        if (first) std::fputs("\n", stdout);
        first = false;
        std::string what = k == LOG_INVALID ? _(utf8(kLogInvalidLine).c_str()) : "";
        size_t a = what.find_first_not_of(" :"), b = what.find_last_not_of(' ');
        if (k == LOG_INVALID && a != std::string::npos) what = what.substr(a, b + 1 - a) + ": ";
        std::printf("%s\n", toTerminal(what + meaning((LogKind)k)).c_str());
    }
    return 0;
}
