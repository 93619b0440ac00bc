#include "lookup_config.h"

#include "paths.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}


std::string homeDir()
{
    const char *h = std::getenv("HOME");
    return h ? h : "";
}

bool exists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// Directory of the running executable, with its trailing '/'.
std::string exeDir()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "";
    std::string p(buf, (size_t)n);
    return p.substr(0, p.rfind('/') + 1);
}

// The tools' data: in the installed tree at NRDIC_DATA_FROM_BIN from the
// executable's directory (so that it moves with the install prefix); for an
// executable of the build tree NRDIC_BUILD_TREE that has no such copy, the
// source tree's data/ (NRDIC_SOURCE_DATA).  Nothing of the build machine
// is used once the tool runs elsewhere.
#ifndef NRDIC_DATA_FROM_BIN
#define NRDIC_DATA_FROM_BIN "../share/nrdic"
#endif

} // namespace

std::string lexicallyNormal(const std::string &path)
{
    // Separators alone are kept as they are, as std::filesystem keeps them.
    if (path.find_first_not_of('/') == std::string::npos) return path;
    const bool rooted = path[0] == '/';
    std::vector<std::string_view> names;
    bool endsInDir = false; // a separator after the last name
    std::string_view rest = path;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty()) continue;
        if (name == ".") {
            endsInDir = true;
        } else if (name != "..") {
            names.push_back(name);
            endsInDir = slash != std::string_view::npos;
        } else if (!names.empty() && names.back() != "..") {
            names.pop_back();
            endsInDir = true;
        } else if (!rooted) { // above the root, ".." is the root
            names.push_back(name);
            endsInDir = false;
        }
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < names.size(); ++i) (out += names[i]) += i + 1 < names.size() ? "/" : "";
    if (endsInDir && !names.empty() && names.back() != "..") out += '/';
    return out.empty() ? "." : out;
}

namespace {

std::string dataFile(const char *name)
{
    const std::string exe = exeDir();
    const std::string rel = NRDIC_DATA_FROM_BIN;
    // Without the "bin/.." of the way there, for the messages.
    std::string installed = lexicallyNormal((rel[0] == '/' ? rel : exe + rel) + "/" + name);
    if (exists(installed)) return installed;
#if defined(NRDIC_BUILD_TREE) && defined(NRDIC_SOURCE_DATA)
    const std::string tree = NRDIC_BUILD_TREE "/";
    if (exe.compare(0, tree.size(), tree) == 0) return std::string(NRDIC_SOURCE_DATA "/") + name;
#endif
    return installed;
}

#ifndef NRDIC_LOCALE_FROM_BIN
#define NRDIC_LOCALE_FROM_BIN "../share/locale"
#endif


} // namespace

namespace {

// A type letter after the comma of a dict line, 0 when the text is none.
char typeLetter(const std::string &text)
{
    std::string letter = trim(text);
    if (letter.size() != 1 || !std::isalpha((unsigned char)letter[0])) return 0;
    return (char)std::toupper((unsigned char)letter[0]);
}

} // namespace

bool parseDictValue(const std::string &given, std::string *path, char *type)
{
    const std::string value = given; // path may be given itself
    *path = value;
    *type = 0;
    if (!value.empty() && (value[0] == '"' || value[0] == '\'')) {
        // A quoted path: the quotes go, a comma inside belongs to the path.
        size_t close = value.find(value[0], 1);
        if (close == std::string::npos) return false;
        *path = value.substr(1, close - 1);
        std::string rest = trim(value.substr(close + 1));
        if (rest.empty()) return true;
        char t = rest[0] == ',' ? typeLetter(rest.substr(1)) : 0;
        if (t == 0 || std::strchr("EFPST", t) == nullptr) return false;
        *type = t;
        return true;
    }
    size_t comma = value.rfind(',');
    if (comma == std::string::npos) return true;
    char t = typeLetter(value.substr(comma + 1));
    if (t == 0) return true;
    if (std::strchr("EFPST", t) == nullptr) return false;
    *path = trim(value.substr(0, comma));
    *type = t;
    return true;
}

bool parseNumber(const std::string &s, long lo, long hi, long *out)
{
    if (s.empty()) return false;
    char *end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool parseColor(std::string s, uint32_t *out)
{
    if (!s.empty() && s[0] == '#') s.erase(0, 1);
    if (s.size() != 6 || s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    unsigned long rgb = std::strtoul(s.c_str(), nullptr, 16);
    *out = (uint32_t)((rgb >> 16) & 0xFF) | (uint32_t)(rgb & 0xFF00) | (uint32_t)((rgb & 0xFF) << 16);
    return true;
}

bool parseSlotList(const std::string &s, int16_t flags[NRDIC_SLOTS])
{
    int16_t out[NRDIC_SLOTS] = {};
    if (s == "all") {
        for (int16_t &f : out) f = 1;
    } else if (s != "none") {
        size_t start = 0;
        for (;;) {
            size_t comma = s.find(',', start);
            std::string item = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            long n;
            if (!parseNumber(item, 1, NRDIC_SLOTS, &n)) return false;
            out[n - 1] = 1;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
    }
    std::memcpy(flags, out, sizeof out);
    return true;
}

bool parseYesNo(const std::string &s, int16_t *out)
{
    if (s == "yes" || s == "on" || s == "true" || s == "1") *out = 1;
    else if (s == "no" || s == "off" || s == "false" || s == "0") *out = 0;
    else return false;
    return true;
}

std::string userLookupConfigPath()
{
    const char *x = std::getenv("XDG_CONFIG_HOME");
    if (x != nullptr && *x == '/') return std::string(x) + "/nrdic/nrdic.conf";
    std::string home = homeDir();
    if (home.empty()) return "";
    return home + "/.config/nrdic/nrdic.conf";
}

int openRegularFd(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat sb;
    int why = 0;
    if (fstat(fd, &sb) != 0) why = errno;
    else if (S_ISDIR(sb.st_mode)) why = EISDIR;
    else if (!S_ISREG(sb.st_mode)) why = EINVAL;
    // O_NONBLOCK stays: it changes nothing for a regular file, the only
    // kind that gets this far.
    if (why) {
        close(fd);
        errno = why;
        return -1;
    }
    return fd;
}

FILE *openRegularFile(const std::string &path)
{
    int fd = openRegularFd(path);
    if (fd < 0) return nullptr;
    FILE *f = fdopen(fd, "rb");
    if (f == nullptr) {
        int why = errno;
        close(fd);
        errno = why;
    }
    return f;
}

size_t readUpTo(int fd, void *buffer, size_t max)
{
    size_t got = 0;
    while (got < max) {
        ssize_t r = read(fd, (char *)buffer + got, max - got);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += (size_t)r;
    }
    return got;
}

bool readLookupConfig(const std::string &path, bool mustExist, LookupConfig *out, std::string *error)
{
    int fd = openRegularFd(path);
    if (fd < 0) {
        if (!mustExist && errno == ENOENT) return true;
        *error = "cannot read " + path + ": " +
                 (errno == EINVAL ? std::string("not a regular file") : std::strerror(errno));
        return false;
    }
    std::string dir = path.substr(0, path.rfind('/') + 1);
    std::vector<std::string> dicts;
    std::vector<char> types;
    bool ok = true;
    // Whole lines of any length: a piece of a long line read as a line of
    // its own could be taken for a setting.  A NUL byte would hide the rest
    // of its line, so the line is a bad one.  Read straight from the file
    // (no stream): a one-shot look-up reads it at every start.
    std::string pending; // read, not yet taken as lines
    size_t taken = 0;
    bool atEnd = false;
    char chunk[4096];
    for (int number = 1;; ++number) {
        size_t lf, from = taken;
        while ((lf = pending.find('\n', from)) == std::string::npos && !atEnd) {
            pending.erase(0, taken);
            taken = 0;
            from = pending.size(); // no line end in what is there
            size_t n = readUpTo(fd, chunk, sizeof chunk);
            atEnd = n < sizeof chunk;
            pending.append(chunk, n);
        }
        if (taken == pending.size()) break;
        size_t end = lf == std::string::npos ? pending.size() : lf + 1;
        std::string s = trim(pending.substr(taken, end - taken));
        taken = end;
        if (s.empty() || s[0] == '#') continue;
        size_t eq = s.find('=');
        std::string key = trim(s.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : trim(s.substr(eq + 1));
        bool good = eq != std::string::npos && s.find('\0') == std::string::npos;
        std::string why; // what the message adds to "bad setting"
        long n;
        if (!good) {
        } else if (key == "dict") {
            char type = 0;
            good = parseDictValue(value, &value, &type);
            if (value.compare(0, 2, "~/") == 0) value = homeDir() + value.substr(1);
            else if (!value.empty() && value[0] != '/') value = dir + value;
            dicts.push_back(value);
            types.push_back(type);
            if (good && dicts.size() > NRDIC_SLOTS) {
                good = false;
                why = " (at most 5 dictionaries)";
            }
        } else if (key == "enabled") {
            good = parseSlotList(value, out->enabled);
        } else if (key == "inflection") {
            good = parseSlotList(value, out->inflection);
        } else if (key == "phrase") {
            good = parseYesNo(value, &out->phrase);
        } else if (key == "fallback") {
            good = parseYesNo(value, &out->fallback);
        } else if (key == "limit") {
            good = parseNumber(value, 1, INT16_MAX, &n);
            if (good) out->limit = (int16_t)n;
            else if (parseNumber(value, INT16_MIN, 0, &n)) why = " (the limit is at least 1)";
        } else {
            good = false;
        }
        if (!good && ok) {
            *error = path + ":" + std::to_string(number) + ": bad setting: " + s + why;
            ok = false;
        }
    }
    close(fd);
    if (!dicts.empty()) {
        out->dicts = dicts;
        out->dictTypes = types;
    }
    return ok;
}

namespace {

// A copy of the bundled dictionary in the user's cache directory, for an
// installed sample whose directory the user cannot write its index into.
std::string cachedCopy(const std::string &dic)
{
    const char *x = std::getenv("XDG_CACHE_HOME");
    std::string dir = x != nullptr && *x == '/' ? std::string(x) : homeDir().empty() ? "" : homeDir() + "/.cache";
    if (dir.empty()) return dic;
    mkdir(dir.c_str(), 0777);
    dir += "/nrdic";
    mkdir(dir.c_str(), 0777);
    std::string copy = dir + "/sample-e.dic";
    struct stat src, dst;
    if (stat(dic.c_str(), &src) != 0) return dic;
    if (stat(copy.c_str(), &dst) == 0 && dst.st_size == src.st_size && dst.st_mtime >= src.st_mtime) return copy;
    FILE *in = std::fopen(dic.c_str(), "rb");
    std::string part = copy + ".part";
    FILE *out = in ? std::fopen(part.c_str(), "wb") : nullptr;
    bool ok = in != nullptr && out != nullptr;
    char buf[8192];
    size_t n;
    while (ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0) ok = std::fwrite(buf, 1, n, out) == n;
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    if (!ok || std::rename(part.c_str(), copy.c_str()) != 0) {
        std::remove(part.c_str());
        return dic;
    }
    return copy;
}

} // namespace

std::string sampleDictionary()
{
    std::string dic = dataFile("sample-e.dic");
    std::string dir = dic.substr(0, dic.rfind('/') + 1);
    std::string index = deriveIndexPath(dic.c_str());
    struct stat d, i;
    bool current = stat(dic.c_str(), &d) == 0 && stat(index.c_str(), &i) == 0 && i.st_mtime >= d.st_mtime;
    if (current || access(dir.empty() ? "." : dir.c_str(), W_OK) == 0) return dic;
    return cachedCopy(dic);
}
std::string sampleText() { return dataFile("sample.txt"); }

std::string toolLocaleDir()
{
    const std::string exe = exeDir();
    const std::string rel = NRDIC_LOCALE_FROM_BIN;
    std::string installed = rel[0] == '/' ? rel : exe + rel;
    if (exists(installed + "/en/LC_MESSAGES/nrdic.mo")) return installed;
#if defined(NRDIC_BUILD_TREE) && defined(NRDIC_BUILD_LOCALE)
    const std::string tree = NRDIC_BUILD_TREE "/";
    if (exe.compare(0, tree.size(), tree) == 0) return NRDIC_BUILD_LOCALE;
#endif
    return installed;
}
