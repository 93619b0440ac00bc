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

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
// share a cache line.  Its length last, so that one load and one test of
// its top byte tell a converted character and how many bytes it gives:
// len 0 is a character not converted, whose kind out[0] tells (0: unasked).
struct SmallChar {
    char out[3];
    uint8_t len;
    CharKind kind() const { return len != 0 ? CHAR_CONVERTED : (CharKind)out[0]; }
};
static_assert(sizeof(SmallChar) == 4);

SmallChar askIconvSmall(iconv_t c, const char *s, size_t n)
{
    MemoChar a = askIconv(c, s, n);
    SmallChar m{};
    if (a.kind == CHAR_CONVERTED && (a.len == 0 || a.len > sizeof m.out)) a.kind = CHAR_OTHER;
    if (a.kind == CHAR_CONVERTED) {
        std::memcpy(m.out, a.out, sizeof m.out);
        m.len = a.len;
    } else {
        m.out[0] = (char)a.kind;
    }
    return m;
}

// Whole texts met again, with what they became: a batch's answers repeat
// as its words do (the, of, and ...), and a text is found again at the cost
// of comparing it, well under that of converting it.  A text's place comes
// from its length and three of its 8-byte words, read in a few steps
// whatever its length.  A place first only marks a text as met; the text
// is kept when it comes again, in place of the one kept there, so that
// texts met once take no room (fresh pages are dear).  Only texts long
// enough for the memo to pay are kept, none longer than TEXT_MAX, and no
// more than TEXTS_KEPT bytes of them all.
struct TextMemo {
    enum : size_t { PLACES = 512, TEXT_MIN = 64, TEXT_MAX = 16 * 1024, TEXTS_KEPT = 1024 * 1024 };
    struct Place {
        std::string in, out;
        uint64_t met = 0;  // the mark of the last text met here
        bool lossy = false;
        bool kept = false; // out is what in became
    };
    std::unique_ptr<Place[]> places; // made at the first text that may be kept
    size_t bytes = 0;                // of in and out in every place

    static bool keeps(size_t size) { return size >= TEXT_MIN && size <= TEXT_MAX; }

    // The mark of a text that keeps(size), never 0.
    static uint64_t markOf(const char *in, size_t size)
    {
        uint64_t a, b, c;
        std::memcpy(&a, in, 8);
        std::memcpy(&b, in + size / 2 - 4, 8);
        std::memcpy(&c, in + size - 8, 8);
        uint64_t h = (size * 0x9E3779B97F4A7C15u) ^ a;
        h = (h ^ (h >> 29) ^ b) * 0xBF58476D1CE4E5B9u;
        h = (h ^ (h >> 32) ^ c) * 0x94D049BB133111EBu;
        return h | 1;
    }

    Place &placeOf(uint64_t mark)
    {
        if (!places) places.reset(new Place[PLACES]);
        return places[(mark >> 40) % PLACES];
    }

    static bool holds(const Place &p, const char *in, size_t size, bool lossy)
    {
        return p.kept && p.lossy == lossy && p.in.size() == size && std::memcmp(p.in.data(), in, size) == 0;
    }

    // Whether the text is to be kept in p once converted: the second time
    // it is met there, room allowing.  Then it is copied in at once (out may
    // be in).
    bool take(Place &p, uint64_t mark, const char *in, size_t size, bool lossy)
    {
        if (p.met != mark) {
            p.met = mark;
            return false;
        }
        size_t freed = p.in.size() + p.out.size();
        // Room for the text and what it becomes: at most three times its size.
        if (bytes - freed + size * 4 > TEXTS_KEPT) return false;
        bytes -= freed;
        p.out.clear();
        p.in.assign(in, size);
        p.lossy = lossy;
        p.kept = false;
        bytes += size;
        return true;
    }

    void keep(Place &p, const std::string &out)
    {
        p.out = out;
        p.kept = true;
        bytes += out.size();
    }
};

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
    TextMemo texts;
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

// The ASCII run at s, as far as it goes: 16 bytes at once while 16 are
// left (each chunk stored whole, as many counting as are ASCII before the
// first byte that is not), then eight or one at a time.  chunks: what
// chunkLimit(in, end) gave for the text.
inline const char *chunkLimit(const char *in, const char *end)
{
    return end - in >= 16 ? end - 15 : in; // a chunk starts before it
}

inline void copyAsciiRun(const char *&s, const char *end, const char *chunks, char *&o)
{
#ifdef __SSE2__
    while (s < chunks) {
        __m128i chunk = _mm_loadu_si128((const __m128i *)s);
        _mm_storeu_si128((__m128i *)o, chunk);
        unsigned high = (unsigned)_mm_movemask_epi8(chunk);
        if (high != 0) {
            unsigned ascii = (unsigned)std::countr_zero(high);
            o += ascii;
            s += ascii;
            return;
        }
        o += 16;
        s += 16;
    }
#else
    (void)chunks;
#endif
    while (s < end && (unsigned char)*s < 0x80) copyAscii(s, end, o);
}

constexpr bool kLittle = std::endian::native == std::endian::little;

inline unsigned pairAt(const char *s)
{
    uint16_t w;
    std::memcpy(&w, s, sizeof w);
    if constexpr (!kLittle) w = (uint16_t)(w >> 8 | w << 8);
    return w;
}

// The text converted character by character from the memo, asking iconv
// for each character not met before: 1 converted, 0 failed (not lossy),
// -1 when a character is of a kind the memo does not keep.
int convertWithMemo(CharMemo &memo, iconv_t c, const char *in, size_t size, std::string &out, bool lossy)
{
    char *o = memo.roomFor(size); // at most 3 bytes of UTF-8 per byte
    const char *s = in, *end = in + size;
    MemoChar *single = memo.single; // kept in registers: the text's stores may alias
    SmallChar *pair = memo.pair;
    const char *pairEnd = size > 0 ? end - 1 : end; // a pair starts before it
    const char *chunks = chunkLimit(in, end);
    for (;;) {
        copyAsciiRun(s, end, chunks, o);
        // A run of double-byte characters met before: one entry each, the
        // run ending at the text's last byte or at an entry of a character
        // not converted: unasked, invalid, or not a pair at all, ASCII
        // included, since only a lead byte's pairs are ever asked about.
        while (s < pairEnd) {
            uint32_t v;
            std::memcpy(&v, &pair[pairAt(s)], sizeof v);
            size_t len = kLittle ? v >> 24 : v & 0xff;
            if (len == 0) break;
            std::memcpy(o, &v, sizeof v); // a fixed size: no call
            o += len;
            s += 2;
        }
        if (s == end) break;
        unsigned char b = (unsigned char)*s;
        if (b < 0x80) continue;
        // One character, asking iconv where it was not met before.
        MemoChar *m = &single[b];
        if (m->kind == CHAR_UNASKED) *m = askIconv(c, s, 1);
        if (m->kind == CHAR_LEAD && end - s >= 2) {
            SmallChar *p = &pair[pairAt(s)];
            if (p->kind() == CHAR_UNASKED) *p = askIconvSmall(c, s, 2);
            if (p->kind() == CHAR_CONVERTED) {
                std::memcpy(o, p, sizeof *p);
                o += p->len;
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
    const char *chunks = chunkLimit(in, end);
    while (s < end) {
        unsigned char b = (unsigned char)*s;
        if (b < 0x80) {
            copyAsciiRun(s, end, chunks, o);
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
        if (m->kind() == CHAR_UNASKED) *m = askIconvSmall(c, s, n);
        if (m->kind() != CHAR_CONVERTED) return -1;
        std::memcpy(o, m, sizeof *m);
        o += m->len;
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
    if (!memoWanted || ++texts == 1) return convertWithIconv((iconv_t)cd, in, size, out, lossy);
    bool fromUtf8 = std::strcmp(from, "UTF-8") == 0;
    if (memo == nullptr) memo = new CharMemo(fromUtf8);
    TextMemo &seen = memo->texts;
    TextMemo::Place *place = nullptr;
    if (TextMemo::keeps(size)) {
        uint64_t mark = TextMemo::markOf(in, size);
        place = &seen.placeOf(mark);
        if (TextMemo::holds(*place, in, size, lossy)) {
            out.assign(place->out);
            return 1;
        }
        if (!seen.take(*place, mark, in, size, lossy)) place = nullptr;
    }
    int r = -1;
    if (memo->pair != nullptr) r = convertWithMemo(*memo, (iconv_t)cd, in, size, out, lossy);
    else if (memo->wide != nullptr) r = convertUtf8WithMemo(*memo, (iconv_t)cd, in, size, out);
    if (r < 0) r = convertWithIconv((iconv_t)cd, in, size, out, lossy);
    if (r == 1 && place != nullptr) seen.keep(*place, out);
    return (int16_t)r;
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
