// Fuzz target: the configuration file of `nrdic lookup` and the reader.
//
// Property: on any bytes, readLookupConfig succeeds exactly when every line
// (the bytes up to a line feed, however long) is blank, a comment, or a
// known setting with a good value, and then the record holds what a plain
// model of the file's rules gives: each setting the file names replaced,
// the others as they were, the dict paths taken from the file's directory
// or from $HOME.  Otherwise it fails with "PATH:N: bad setting: LINE" for
// the first bad line N.  A NUL byte makes its line bad.
//
// The model's rules: lines trimmed of spaces, tabs and CR; '#' starts a
// comment; KEY = VALUE split at the first '='; dict (at most five, "~/"
// from $HOME, relative from the file's directory, empty kept empty; a
// letter after the last comma is the type, one of E F P S T in either
// case, anything else after it belongs to the path; a path in double or
// single quotes loses them and keeps any comma, and only ", TYPE" may
// follow the closing quote),
// enabled and inflection (all, none, or slot numbers 1 to 5 between
// commas), phrase and fallback (yes/on/true/1, no/off/false/0) and limit
// (1 to 32767).  Six dictionaries and a limit of 0 or below add a reason to
// the message.  Numbers are decimal with an optional sign and may
// have white space before them.
//
// Input: the file's bytes.
#include "fuzz_support.h"
#include "lookup_config.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kHome[] = "/home/fuzz";

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool number(const std::string &s, long lo, long hi, long *out)
{
    size_t i = 0;
    while (i < s.size() && std::strchr(" \t\n\v\f\r", s[i]) != nullptr && s[i] != '\0') ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == s.size()) return false;
    long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
        if (v > 100000) return false; // far past every range checked here
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool slots(const std::string &s, int16_t flags[NRDIC_SLOTS])
{
    int16_t f[NRDIC_SLOTS] = {};
    if (s == "all") {
        for (int16_t &x : f) x = 1;
    } else if (s != "none") {
        size_t start = 0;
        for (;;) {
            size_t comma = s.find(',', start);
            long n;
            if (!number(s.substr(start, comma == std::string::npos ? comma : comma - start), 1, NRDIC_SLOTS, &n))
                return false;
            f[n - 1] = 1;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    std::memcpy(flags, f, sizeof f);
    return true;
}

bool yesNo(const std::string &s, int16_t *out)
{
    for (const char *y : {"yes", "on", "true", "1"})
        if (s == y) return *out = 1, true;
    for (const char *n : {"no", "off", "false", "0"})
        if (s == n) return *out = 0, true;
    return false;
}

// The model: result, record and error of reading bytes from path.
bool model(const std::string &bytes, const std::string &path, LookupConfig *c, std::string *error)
{
    const std::string dir = path.substr(0, path.rfind('/') + 1);
    std::vector<std::string> dicts;
    std::vector<char> types;
    size_t pos = 0;
    for (int n = 1; pos < bytes.size(); ++n) {
        size_t lf = bytes.find('\n', pos);
        std::string s = trim(bytes.substr(pos, lf == std::string::npos ? lf : lf - pos));
        pos = lf == std::string::npos ? bytes.size() : lf + 1;
        if (s.empty() || s[0] == '#') continue;
        size_t eq = s.find('=');
        bool good = eq != std::string::npos && s.find('\0') == std::string::npos;
        std::string why;
        if (good) {
            std::string key = trim(s.substr(0, eq)), value = trim(s.substr(eq + 1));
            long v;
            if (key == "dict") {
                char type = 0;
                if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
                    size_t close = value.find(value[0], 1);
                    std::string rest = close == std::string::npos ? "," : trim(value.substr(close + 1));
                    if (!rest.empty()) {
                        std::string letter = rest[0] == ',' ? trim(rest.substr(1)) : "";
                        type = letter.size() == 1 ? (char)std::toupper((unsigned char)letter[0]) : 0;
                        good = std::isalpha((unsigned char)type) && std::strchr("EFPST", type) != nullptr;
                    }
                    if (close != std::string::npos) value = value.substr(1, close - 1);
                } else {
                    size_t comma = value.rfind(',');
                    std::string letter = comma == std::string::npos ? "" : trim(value.substr(comma + 1));
                    if (letter.size() == 1 && std::isalpha((unsigned char)letter[0])) {
                        type = (char)std::toupper((unsigned char)letter[0]);
                        good = std::strchr("EFPST", type) != nullptr;
                        value = trim(value.substr(0, comma));
                    }
                }
                if (value.compare(0, 2, "~/") == 0) value = kHome + value.substr(1);
                else if (!value.empty() && value[0] != '/') value = dir + value;
                dicts.push_back(value);
                types.push_back(type);
                if (good && dicts.size() > NRDIC_SLOTS) {
                    good = false;
                    why = " (at most 5 dictionaries)";
                }
            } else if (key == "enabled") good = slots(value, c->enabled);
            else if (key == "inflection") good = slots(value, c->inflection);
            else if (key == "phrase") good = yesNo(value, &c->phrase);
            else if (key == "fallback") good = yesNo(value, &c->fallback);
            else if (key == "limit") {
                good = number(value, 1, INT16_MAX, &v);
                if (good) c->limit = (int16_t)v;
                else if (number(value, INT16_MIN, 0, &v)) why = " (the limit is at least 1)";
            } else good = false;
        }
        if (!good) {
            *error = path + ":" + std::to_string(n) + ": bad setting: " + s + why;
            return false;
        }
    }
    if (!dicts.empty()) {
        c->dicts = dicts;
        c->dictTypes = types;
    }
    return true;
}

// A record unlike the defaults, so that settings left alone show.
LookupConfig startingRecord()
{
    LookupConfig c;
    c.dicts = {"/before/a.txt"};
    c.dictTypes = {'S'};
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        c.enabled[i] = (int16_t)(i % 2);
        c.inflection[i] = (int16_t)(i % 3 == 0);
    }
    c.phrase = 1;
    c.fallback = 1;
    c.limit = 7;
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const std::string path = [] {
        setenv("HOME", kHome, 1);
        return fuzzDir() + "/nrdic.conf";
    }();
    const std::string bytes((const char *)data, size);
    writeBytes(path, data, size);
    fuzzNote("file", bytes);

    LookupConfig got = startingRecord(), want = startingRecord();
    std::string error, wantError;
    bool ok = readLookupConfig(path, true, &got, &error);
    bool wantOk = model(bytes, path, &want, &wantError);
    FUZZ_CHECK(ok == wantOk);
    if (!ok) {
        FUZZ_CHECK(error == wantError);
        return 0;
    }
    FUZZ_CHECK(got.dicts == want.dicts && got.dictTypes == want.dictTypes);
    FUZZ_CHECK(std::memcmp(got.enabled, want.enabled, sizeof got.enabled) == 0);
    FUZZ_CHECK(std::memcmp(got.inflection, want.inflection, sizeof got.inflection) == 0);
    FUZZ_CHECK(got.phrase == want.phrase && got.fallback == want.fallback && got.limit == want.limit);
    return 0;
}
