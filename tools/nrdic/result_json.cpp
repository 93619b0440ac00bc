#include "result_json.h"

#include "messages.h"
#include "platform.h"
#include "tool_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool startsWith(const std::string &s, size_t at, const char *prefix)
{
    return s.compare(at, std::strlen(prefix), prefix) == 0;
}

// One line of the result text as an entry: "■headword → body" or
// "□headword  → body" (a nearby entry's headword is followed by a space of
// its own).  The arrow's first byte is a space, never the second byte of a
// double-byte character, so a byte search finds it.
bool parseEntry(const std::string &line, ResultEntry *e)
{
    bool match = startsWith(line, 0, kResultMark);
    if (!match && !startsWith(line, 0, kNearbyMark)) return false;
    size_t start = std::strlen(match ? kResultMark : kNearbyMark);
    std::string arrow = match ? std::string(kResultArrow) : std::string(" ") + kResultArrow;
    size_t at = line.find(arrow, start);
    if (at == std::string::npos) return false;
    e->match = match;
    e->headword = line.substr(start, at - start);
    e->body = line.substr(at + arrow.size());
    return true;
}

std::string utf8(const std::string &sjis)
{
    // Kept for the process: a batch converts every entry of every answer.
    static EncodingConverter toUtf8("UTF-8", "CP932");
    std::string out;
    toUtf8.convert(sjis, out, true);
    return out;
}

// Whether any of eight bytes needs an escape in a JSON string: a byte
// below 0x20, '"' or '\\' (the word tricks are exact about whether there
// is one, not about where).
bool anyEscaped(uint64_t v)
{
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    auto anyZero = [](uint64_t x) { return (x - ones) & ~x & highs; };
    return (((v - ones * 0x20) & ~v & highs) | anyZero(v ^ (ones * '"')) | anyZero(v ^ (ones * '\\'))) != 0;
}

} // namespace

std::vector<ResultSlot> splitResultText(const std::string &text, const std::vector<ResultSlot> &searched)
{
    std::vector<ResultSlot> slots = searched;
    std::vector<ResultEntry> pending;
    int lastSeparator = 0;
    auto give = [&](int number) {
        for (ResultSlot &s : slots)
            if (s.slot == number) {
                s.entries.insert(s.entries.end(), pending.begin(), pending.end());
                pending.clear();
                return;
            }
    };
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::vector<std::string> values;
        ResultEntry e;
        if (matchLibraryFormat(kResultSeparator, line, &values)) {
            lastSeparator = std::atoi(values[0].c_str());
            give(lastSeparator);
            continue;
        }
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (parseEntry(line, &e)) pending.push_back(e);
    }
    if (!pending.empty())
        for (const ResultSlot &s : slots)
            if (s.slot > lastSeparator) {
                give(s.slot);
                break;
            }
    return slots;
}

std::string jsonString(const std::string &s)
{
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    size_t plain = 0; // the start of the bytes that go out as they are
    for (size_t i = 0; i < s.size(); ++i) {
        uint64_t eight;
        while (i + 8 <= s.size() && (std::memcpy(&eight, s.data() + i, 8), !anyEscaped(eight))) i += 8;
        if (i >= s.size()) break;
        unsigned char c = (unsigned char)s[i];
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s, plain, i - plain);
        plain = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        }
        }
    }
    out.append(s, plain, std::string::npos);
    out += '"';
    return out;
}

std::string answerJson(const JsonAnswer &a)
{
    std::string j = "{";
    if (a.line > 0) j += "\"line\":" + std::to_string(a.line) + ",";
    j += "\"word\":" + jsonString(a.word) + ",\"following\":" + jsonString(a.following);
    j += ",\"status\":" + jsonString(a.status);
    if (!a.error.empty()) j += ",\"error\":" + jsonString(a.error);
    j += ",\"slots\":[";
    for (size_t i = 0; i < a.slots.size(); ++i) {
        const ResultSlot &s = a.slots[i];
        j += i ? ",{" : "{";
        j += "\"slot\":" + std::to_string(s.slot) + ",\"path\":" + jsonString(s.path) + ",\"entries\":[";
        for (size_t k = 0; k < s.entries.size(); ++k) {
            const ResultEntry &e = s.entries[k];
            j += k ? ",{" : "{";
            j += "\"headword\":" + jsonString(utf8(e.headword)) + ",\"body\":" + jsonString(utf8(e.body)) +
                 ",\"match\":" + (e.match ? "true" : "false") + "}";
        }
        j += "]}";
    }
    j += "],\"text\":" + jsonString(utf8(a.text)) + "}";
    return j;
}
