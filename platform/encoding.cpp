// Conversion between CP932 and UTF-8 with iconv, used only at the edges:
// stderr messages, the terminal, drawing, the reader's files.  It has no
// other dependency, so tools that link only the shared library compile it
// in as well.
#include "platform.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <memory>

namespace {

bool asciiCompatible(const char *name)
{
    return std::strcmp(name, "CP932") == 0 || std::strcmp(name, "UTF-8") == 0;
}

bool isAscii(const char *s, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if ((unsigned char)s[i] >= 0x80) return false;
    return true;
}

// What iconv makes of one character's bytes alone.
enum CharKind : uint8_t {
    CHAR_UNASKED = 0,
    CHAR_CONVERTED, // out[0..len) is its text
    CHAR_INVALID,   // an invalid sequence
    CHAR_LEAD,      // a byte that wants a trail byte
    CHAR_OTHER,     // anything else: the text goes through iconv whole
};

// Its text first: a character is copied as the whole 8 bytes, and len
// of them count.
struct MemoChar {
    char out[6];
    uint8_t len;
    CharKind kind;
};
static_assert(sizeof(MemoChar) == 8);

// The whole text through iconv: invalid or cut-off sequences become '?'
// when lossy, one byte at a time; otherwise the call fails.
int16_t convertWithIconv(iconv_t c, const char *in, size_t size, std::string &out, bool lossy)
{
    iconv(c, nullptr, nullptr, nullptr, nullptr); // a fresh start after an earlier cut-off text
    std::string result;
    result.reserve(size * 2 + 16);
    char *src = const_cast<char *>(in);
    size_t srcLeft = size;
    char buf[4096];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        size_t r = iconv(c, &src, &srcLeft, &dst, &dstLeft);
        result.append(buf, (size_t)(dst - buf));
        if (r == (size_t)-1) {
            if (errno == E2BIG) continue;
            if (!lossy) return 0;
            result.push_back('?');
            ++src;
            --srcLeft;
        }
    }
    out.swap(result);
    return 1;
}

// iconv's answer for the n bytes at s as a text of their own.
MemoChar askIconv(iconv_t c, const char *s, size_t n)
{
    iconv(c, nullptr, nullptr, nullptr, nullptr);
    MemoChar m{};
    char *src = const_cast<char *>(s);
    size_t srcLeft = n;
    char *dst = m.out;
    size_t dstLeft = sizeof m.out;
    size_t r = iconv(c, &src, &srcLeft, &dst, &dstLeft);
    int error = r == (size_t)-1 ? errno : 0;
    bool untouched = srcLeft == n && dst == m.out;
    if (error == 0 && srcLeft == 0) {
        m.kind = CHAR_CONVERTED;
        m.len = (uint8_t)(dst - m.out);
    } else if (error == EINVAL && untouched && n == 1) {
        m.kind = CHAR_LEAD;
    } else if (error == EILSEQ && untouched) {
        m.kind = CHAR_INVALID;
    } else {
        m.kind = CHAR_OTHER;
    }
    return m;
}

} // namespace

// A character in the large tables: at most three bytes once converted
// (the most either way), kept in four, so that as many characters as can
// share a cache line: its text, then its length and kind.  0 is unasked.
struct SmallChar {
    char out[3];
    uint8_t meta; // len | kind << 2
    CharKind kind() const { return (CharKind)(meta >> 2); }
    size_t len() const { return meta & 3; }
};
static_assert(sizeof(SmallChar) == 4);

SmallChar askIconvSmall(iconv_t c, const char *s, size_t n)
{
    MemoChar a = askIconv(c, s, n);
    SmallChar m{};
    if (a.kind == CHAR_CONVERTED && a.len > sizeof m.out) a.kind = CHAR_OTHER;
    std::memcpy(m.out, a.out, sizeof m.out);
    m.meta = (uint8_t)((a.kind == CHAR_CONVERTED ? a.len : 0) | a.kind << 2);
    return m;
}

// From CP932: by first byte, and for a lead byte by its trail byte.  From
// UTF-8: by code point, for the characters of two and three bytes.  (The
// tables are zero pages from calloc, 256 KB each, of which only those of
// the characters met are ever touched.)  A text is converted in room, kept
// from text to text.
struct CharMemo {
    MemoChar single[256] = {};
    SmallChar *pair;
    SmallChar *wide;
    std::unique_ptr<char[]> room;
    size_t roomSize = 0;
    explicit CharMemo(bool fromUtf8)
        : pair(fromUtf8 ? nullptr : (SmallChar *)std::calloc(65536, sizeof(SmallChar))),
          wide(fromUtf8 ? (SmallChar *)std::calloc(65536, sizeof(SmallChar)) : nullptr)
    {
    }
    ~CharMemo()
    {
        std::free(pair);
        std::free(wide);
    }
    CharMemo(const CharMemo &) = delete;
    CharMemo &operator=(const CharMemo &) = delete;

    // Room for a text of size bytes that grows at most threefold, and for
    // a store of 8 bytes at its end: no bound to check per character.
    char *roomFor(size_t size)
    {
        size_t need = size * 3 + sizeof(MemoChar);
        if (roomSize < need) {
            roomSize = std::max(need, roomSize * 2);
            room.reset(new char[roomSize]);
        }
        return room.get();
    }
};

namespace {

// The text converted character by character from the memo, asking iconv
// for each character not met before: 1 converted, 0 failed (not lossy),
// -1 when a character is of a kind the memo does not keep.
// The ASCII at s, which both encodings keep as it is: eight bytes go out
// at once, and as many count as are ASCII before the first that is not.
inline void copyAscii(const char *&s, const char *end, char *&o)
{
    if (end - s < 8) {
        *o++ = *s++;
        return;
    }
    uint64_t eight;
    std::memcpy(&eight, s, 8);
    std::memcpy(o, &eight, 8);
    uint64_t high = eight & 0x8080808080808080u;
    int ascii = high == 0 ? 8
                : std::endian::native == std::endian::little ? std::countr_zero(high) / 8
                                                              : std::countl_zero(high) / 8;
    o += ascii;
    s += ascii;
}

int convertWithMemo(CharMemo &memo, iconv_t c, const char *in, size_t size, std::string &out, bool lossy)
{
    char *o = memo.roomFor(size); // at most 3 bytes of UTF-8 per byte
    const char *s = in, *end = in + size;
    MemoChar *single = memo.single; // kept in registers: the text's stores may alias
    SmallChar *pair = memo.pair;
    // Where eight bytes are left, they are looked at at once: ASCII goes out
    // as many bytes at once as are ASCII, and a double-byte character met
    // before by its pair's entry, which says all, the character after it
    // taken from the same eight bytes.  Anything else, and the last bytes,
    // go one character at a time.
    constexpr bool kLittle = std::endian::native == std::endian::little;
    const char *bulk = kLittle && size >= 8 ? end - 8 : nullptr;
    while (s < end) {
        if (bulk != nullptr && s <= bulk) {
            uint64_t eight;
            std::memcpy(&eight, s, 8);
            if ((eight & 0x80) == 0) {
                std::memcpy(o, &eight, 8);
                uint64_t high = eight & 0x8080808080808080u;
                int ascii = high == 0 ? 8 : std::countr_zero(high) / 8;
                o += ascii;
                s += ascii;
                continue;
            }
            uint32_t v;
            std::memcpy(&v, &pair[(eight & 0xff) << 8 | (eight >> 8 & 0xff)], sizeof v);
            if (v >> 26 == CHAR_CONVERTED) {
                std::memcpy(o, &v, sizeof v);
                o += v >> 24 & 3;
                s += 2;
                if (eight & 0x800000) {
                    std::memcpy(&v, &pair[(eight >> 16 & 0xff) << 8 | (eight >> 24 & 0xff)], sizeof v);
                    if (v >> 26 == CHAR_CONVERTED) {
                        std::memcpy(o, &v, sizeof v);
                        o += v >> 24 & 3;
                        s += 2;
                    }
                }
                continue;
            }
        }
        unsigned char b = (unsigned char)*s;
        if (b < 0x80) {
            copyAscii(s, end, o);
            continue;
        }
        // The bytes a character takes come from the small table of first
        // bytes (and so from a branch the processor foresees), not from the
        // pairs' entry: the next character need not wait for that load.
        MemoChar *m = &single[b];
        if (m->kind == CHAR_UNASKED) *m = askIconv(c, s, 1);
        if (m->kind == CHAR_LEAD && end - s >= 2) {
            SmallChar *p = &pair[b << 8 | (unsigned char)s[1]];
            if (p->meta == 0) *p = askIconvSmall(c, s, 2);
            if (p->kind() == CHAR_CONVERTED) {
                std::memcpy(o, p, sizeof *p); // a fixed size: no call
                o += p->len();
                s += 2;
                continue;
            }
            if (p->kind() != CHAR_INVALID) return -1;
            if (!lossy) return 0;
            *o++ = '?';
            ++s;
            continue;
        }
        if (m->kind == CHAR_CONVERTED) {
            std::memcpy(o, m, sizeof *m); // a fixed size: no call
            o += m->len;
            ++s;
        } else if (m->kind == CHAR_INVALID || m->kind == CHAR_LEAD) { // or a lead byte that ends the text
            if (!lossy) return 0;
            *o++ = '?';
            ++s;
        } else {
            return -1;
        }
    }
    // Into the caller's string, whose room a caller that keeps it reuses.
    out.assign(memo.room.get(), (size_t)(o - memo.room.get()));
    return 1;
}

// The UTF-8 text converted to CP932 character by character from the memo,
// asking iconv for each character not met before: 1 converted, -1 at
// anything else (a sequence that is not UTF-8 of two or three bytes, a
// character without a CP932 form), which is left to iconv.
int convertUtf8WithMemo(CharMemo &memo, iconv_t c, const char *in, size_t size, std::string &out)
{
    char *o = memo.roomFor(size);
    const char *s = in, *end = in + size;
    SmallChar *wide = memo.wide;
    while (s < end) {
        unsigned char b = (unsigned char)*s;
        if (b < 0x80) {
            copyAscii(s, end, o);
            continue;
        }
        size_t n = (b & 0xe0) == 0xc0 ? 2 : (b & 0xf0) == 0xe0 ? 3 : 0;
        if (n == 0 || (size_t)(end - s) < n) return -1;
        unsigned char t1 = (unsigned char)s[1], t2 = n == 3 ? (unsigned char)s[2] : 0x80;
        if ((t1 & 0xc0) != 0x80 || (t2 & 0xc0) != 0x80) return -1;
        uint32_t cp = n == 2 ? (b & 0x1fu) << 6 | (t1 & 0x3fu) : (b & 0x0fu) << 12 | (t1 & 0x3fu) << 6 | (t2 & 0x3fu);
        // Not the shortest form, or a surrogate: not UTF-8.
        if (cp < (n == 2 ? 0x80u : 0x800u) || (cp >= 0xd800 && cp <= 0xdfff)) return -1;
        SmallChar *m = &wide[cp];
        if (m->meta == 0) *m = askIconvSmall(c, s, n);
        if (m->kind() != CHAR_CONVERTED) return -1;
        std::memcpy(o, m, sizeof *m);
        o += m->len();
        s += n;
    }
    out.assign(memo.room.get(), (size_t)(o - memo.room.get()));
    return 1;
}

} // namespace

EncodingConverter::EncodingConverter(const char *toName, const char *fromName)
    : to(toName), from(fromName), asciiSame(asciiCompatible(toName) && asciiCompatible(fromName)),
      memoWanted(asciiSame && std::strcmp(fromName, toName) != 0), cd(nullptr)
{
}

EncodingConverter::~EncodingConverter()
{
    if (cd != nullptr) iconv_close((iconv_t)cd);
    delete memo;
}

int16_t EncodingConverter::convert(const std::string &in, std::string &out, bool lossy)
{
    return convert(in.data(), in.size(), out, lossy);
}

int16_t EncodingConverter::convert(const char *in, size_t size, std::string &out, bool lossy)
{
    if (asciiSame && isAscii(in, size)) {
        out.assign(in, size);
        return 1;
    }
    if (cd == nullptr) {
        iconv_t opened = iconv_open(to, from);
        if (opened == (iconv_t)-1) return 0;
        cd = opened;
    }
    if (memoWanted && ++texts > 1) {
        bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
        if (memo == nullptr) memo = new CharMemo(fromUtf8);
        int r = -1;
        if (memo->pair != nullptr) r = convertWithMemo(*memo, (iconv_t)cd, in, size, out, lossy);
        else if (memo->wide != nullptr) r = convertUtf8WithMemo(*memo, (iconv_t)cd, in, size, out);
        if (r >= 0) return (int16_t)r;
    }
    return convertWithIconv((iconv_t)cd, in, size, out, lossy);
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
