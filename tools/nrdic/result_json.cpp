#include "result_json.h"

#include "messages.h"
#include "platform.h"
#include "tool_messages.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

bool startsWith(std::string_view s, size_t at, const char *prefix)
{
    return s.compare(at, std::strlen(prefix), prefix) == 0;
}

// One line of the result text as an entry: "■headword → body" or
// "□headword  → body" (a nearby entry's headword is followed by a space of
// its own).  The arrow's first byte is a space, never the second byte of a
// double-byte character, so a byte search finds it.
bool parseEntry(std::string_view line, ResultEntry *e)
{
    bool match = startsWith(line, 0, kResultMark);
    if (!match && !startsWith(line, 0, kNearbyMark)) return false;
    size_t start = std::strlen(match ? kResultMark : kNearbyMark);
    static const std::string kArrows[2] = {std::string(" ") + kResultArrow, kResultArrow};
    const std::string &arrow = kArrows[match];
    size_t at = line.find(arrow, start);
    if (at == std::string_view::npos) return false;
    e->match = match;
    e->headword.assign(line.substr(start, at - start));
    e->body.assign(line.substr(at + arrow.size()));
    return true;
}

// Shift-JIS text as a JSON string literal, at the end of out.
void appendJsonOfSjis(std::string &out, const std::string &sjis)
{
    // Kept for the process: a batch converts every entry of every answer.
    static EncodingConverter toUtf8("UTF-8", "CP932");
    static std::string utf8;
    toUtf8.convert(sjis, utf8, true);
    appendJsonString(out, utf8);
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
    // A separator line begins as its format does up to the number.
    static const std::string separatorHead(kResultSeparator, std::strcspn(kResultSeparator, "%"));
    std::string_view all(text);
    size_t at = 0;
    while (at < all.size()) {
        size_t end = all.find('\n', at);
        std::string_view line = all.substr(at, end == std::string_view::npos ? std::string_view::npos : end + 1 - at);
        at = end == std::string_view::npos ? all.size() : end + 1;
        std::vector<std::string> values;
        if (line.starts_with(separatorHead) && matchLibraryFormat(kResultSeparator, std::string(line), &values)) {
            lastSeparator = std::atoi(values[0].c_str());
            give(lastSeparator);
            continue;
        }
        if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
        ResultEntry e;
        if (parseEntry(line, &e)) pending.push_back(std::move(e));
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
    appendJsonString(out, s);
    return out;
}

void appendJsonString(std::string &out, std::string_view s)
{
    out.reserve(out.size() + s.size() + 2);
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
    out.append(s.substr(plain));
    out += '"';
}

std::string answerJson(const JsonAnswer &a)
{
    std::string j;
    appendAnswerJson(j, a);
    return j;
}

void appendAnswerJson(std::string &j, const JsonAnswer &a)
{
    j += "{";
    if (a.line > 0) j.append("\"line\":").append(std::to_string(a.line)).append(",");
    j += "\"word\":";
    appendJsonString(j, a.word);
    j += ",\"following\":";
    appendJsonString(j, a.following);
    j += ",\"status\":";
    appendJsonString(j, a.status);
    if (!a.error.empty()) {
        j += ",\"error\":";
        appendJsonString(j, a.error);
    }
    j += ",\"slots\":[";
    for (size_t i = 0; i < a.slots.size(); ++i) {
        const ResultSlot &s = a.slots[i];
        j += i ? ",{" : "{";
        j.append("\"slot\":").append(std::to_string(s.slot)).append(",\"path\":");
        appendJsonString(j, s.path);
        j += ",\"entries\":[";
        for (size_t k = 0; k < s.entries.size(); ++k) {
            const ResultEntry &e = s.entries[k];
            j += k ? ",{\"headword\":" : "{\"headword\":";
            appendJsonOfSjis(j, e.headword);
            j += ",\"body\":";
            appendJsonOfSjis(j, e.body);
            j += e.match ? ",\"match\":true}" : ",\"match\":false}";
        }
        j += "]}";
    }
    j += "],\"text\":";
    appendJsonOfSjis(j, a.text);
    j += "}";
}
