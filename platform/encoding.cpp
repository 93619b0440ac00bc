// Conversion between CP932 and UTF-8 with iconv, used only at the edges:
// stderr messages, the terminal, drawing, the reader's files.  It has no
// other dependency, so tools that link only the shared library compile it
// in as well.
#include "platform.h"

#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iconv.h>

namespace {

bool asciiCompatible(const char *name)
{
    return std::strcmp(name, "CP932") == 0 || std::strcmp(name, "UTF-8") == 0;
}

bool isAscii(const std::string &s)
{
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

} // namespace

EncodingConverter::EncodingConverter(const char *toName, const char *fromName)
    : to(toName), from(fromName), asciiSame(asciiCompatible(toName) && asciiCompatible(fromName)), cd(nullptr)
{
}

EncodingConverter::~EncodingConverter()
{
    if (cd != nullptr) iconv_close((iconv_t)cd);
}

int16_t EncodingConverter::convert(const std::string &in, std::string &out, bool lossy)
{
    if (asciiSame && isAscii(in)) {
        out = in;
        return 1;
    }
    if (cd == nullptr) {
        iconv_t opened = iconv_open(to, from);
        if (opened == (iconv_t)-1) return 0;
        cd = opened;
    }
    iconv_t c = (iconv_t)cd;
    iconv(c, nullptr, nullptr, nullptr, nullptr); // a fresh start after an earlier cut-off text
    std::string result;
    result.reserve(in.size() * 2 + 16);
    char *src = const_cast<char *>(in.data());
    size_t srcLeft = in.size();
    char buf[4096];
    int16_t ok = 1;
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(c, &src, &srcLeft, &dst, &dstLeft);
        result.append(buf, (size_t)(dst - buf));
        if (r == (size_t)-1) {
            if (errno == E2BIG) continue;
            if (!lossy) {
                ok = 0;
                break;
            }
            // An invalid or cut-off sequence: show one '?' and go on.
            result.push_back('?');
            ++src;
            --srcLeft;
        }
    }
    if (ok) out.swap(result);
    return ok;
}

int16_t convertEncoding(const char *to, const char *from, const std::string &in, std::string &out, bool lossy)
{
    EncodingConverter c(to, from);
    return c.convert(in, out, lossy);
}

int16_t convertCp932ToUtf8(const std::string &in, std::string &out, bool lossy)
{
    return convertEncoding("UTF-8", "CP932", in, out, lossy);
}

int16_t convertUtf8ToCp932(const std::string &in, std::string &out, bool lossy)
{
    return convertEncoding("CP932", "UTF-8", in, out, lossy);
}

bool localeIsUtf8()
{
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char *n : names) {
        const char *v = getenv(n);
        if (v != nullptr && *v != '\0') {
            std::string s = v;
            for (char &c : s) c = (char)tolower((unsigned char)c);
            return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
        }
    }
    return false;
}

namespace {

// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogate,
// at most U+10FFFF) and its code point; 0 when the byte starts none.
size_t utf8Sequence(const std::string &s, size_t i, uint32_t *cp)
{
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    uint32_t v = n == 1 ? c : c & (0x7f >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char t = (unsigned char)s[i + k];
        if ((t & 0xc0) != 0x80) return 0;
        v = v << 6 | (t & 0x3f);
    }
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kLeast[n] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return 0;
    *cp = v;
    return n;
}

void appendEscaped(std::string &out, unsigned char c)
{
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

} // namespace

std::string pathForMessage(const std::string &path, bool utf8)
{
    // Positions of bad bytes are needed, which iconv does not tell: the
    // UTF-8 rules are checked here.
    std::string out;
    out.reserve(path.size());
    for (size_t i = 0; i < path.size();) {
        unsigned char c = (unsigned char)path[i];
        if (!utf8) {
            if (c < 0x20 || c == 0x7f) appendEscaped(out, c);
            else out += (char)c;
            ++i;
            continue;
        }
        uint32_t cp = 0;
        size_t n = utf8Sequence(path, i, &cp);
        bool control = cp < 0x20 || (cp >= 0x7f && cp < 0xa0);
        if (n == 0 || control) {
            for (size_t k = 0; k < (n ? n : 1); ++k) appendEscaped(out, (unsigned char)path[i + k]);
            i += n ? n : 1;
            continue;
        }
        out.append(path, i, n);
        i += n;
    }
    return out;
}
