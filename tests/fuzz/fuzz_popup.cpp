// Fuzz target: the popup's line breaking and placement on arbitrary text.
//
// Property: on any bytes, at any width, the lines cover the text in order
// and hold all of it but spaces and line feeds: each line lies inside one
// paragraph (a line feed ends a line and is never inside one, even after a
// lead byte that lost its second byte), begins and ends on a character
// boundary (a lead byte takes the next byte with it unless that byte is a
// line feed or the text has ended), and leaves out only spaces; its width is
// that of its bytes, and it is no wider than the width asked for unless it
// holds a single character (after a paragraph's leading spaces).  The
// extent is the widest line and the line count times the line height.  The
// popup's rectangle is 10 pixels wider and higher than the extent, on the
// screen when it fits there, below the point when it fits below, else with
// its bottom edge at the point when it fits above.
//
// Input: two bytes of width (value mod 1500), one byte that sets the byte
// widths, one byte of line height (mod 40, plus 1), eight bytes of x, y,
// offset and screen height (each a signed 16-bit value, mod 2000 where a
// size), then the text up to the first NUL byte (at most 2000 bytes).
#include "fuzz_support.h"
#include "popup.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

int gWidthSeed = 0;
int gLineHeight = 16;

// Widths add up byte by byte, so that every piece's width can be checked.
int byteWidth(unsigned char c) { return (int)((c * (unsigned)(gWidthSeed | 1)) % 13) + 1; }

int16_t fuzzTextWidth(void *, NrHandle, const char *text, int32_t n)
{
    int w = 0;
    for (int32_t i = 0; i < n; ++i) w += byteWidth((unsigned char)text[i]);
    return (int16_t)w;
}

int16_t fuzzLineHeight(void *, NrHandle) { return (int16_t)gLineHeight; }

bool lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

int16_t read16(const uint8_t *p) { return (int16_t)(p[0] | p[1] << 8); }

// Character starts by the rule, walked once from the start of the text.
std::vector<bool> characterStarts(const std::string &t)
{
    std::vector<bool> starts(t.size() + 1, false);
    for (size_t i = 0; i < t.size();) {
        starts[i] = true;
        i += lead((unsigned char)t[i]) && i + 1 < t.size() && t[i + 1] != '\n' ? 2 : 1;
    }
    starts[t.size()] = true;
    return starts;
}

void checkLayout(DicState *st, const std::string &text, int width)
{
    PopupText laid;
    preparePopupText(st, 0, text.c_str(), &laid);
    std::vector<PopupLine> lines;
    int16_t right = -1, bottom = -1;
    layoutPopupText(st, laid, width, &lines, &right, &bottom);

    std::vector<bool> starts = characterStarts(text);
    std::vector<bool> covered(text.size(), false);
    int32_t previousEnd = 0;
    int widest = 0;
    for (const PopupLine &l : lines) {
        FUZZ_CHECK(l.start >= previousEnd && l.length >= 0 && (size_t)(l.start + l.length) <= text.size());
        int32_t end = l.start + l.length;
        FUZZ_CHECK(starts[(size_t)l.start] && starts[(size_t)end]);
        // Between two lines: only spaces, and the line feeds that end them.
        for (int32_t i = previousEnd; i < l.start; ++i) FUZZ_CHECK(text[(size_t)i] == ' ' || text[(size_t)i] == '\n');
        // Characters other than spaces (a space after a lead byte is that
        // character's second byte), and whether the line ends in a space.
        int sum = 0, chars = 0;
        bool endsInSpace = false;
        for (int32_t i = l.start; i < end; ++i) {
            FUZZ_CHECK(text[(size_t)i] != '\n');
            covered[(size_t)i] = true;
            sum += byteWidth((unsigned char)text[(size_t)i]);
            if (!starts[(size_t)i]) continue;
            endsInSpace = text[(size_t)i] == ' ';
            if (!endsInSpace) ++chars;
        }
        FUZZ_CHECK(l.width == sum);
        FUZZ_CHECK(!endsInSpace);
        if (l.width > width) FUZZ_CHECK(chars == 1);
        if (l.width > widest) widest = l.width;
        previousEnd = end;
    }
    for (size_t i = (size_t)previousEnd; i < text.size(); ++i) FUZZ_CHECK(text[i] == ' ' || text[i] == '\n');
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] != ' ' && text[i] != '\n') FUZZ_CHECK(covered[i]);

    // Each paragraph (a line feed that ends the text starts none) gives at
    // least one line, and no line reaches across a line feed (checked
    // above): so there are at least as many lines as paragraphs.
    size_t paragraphs = text.empty() ? 0 : 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' && i + 1 < text.size()) ++paragraphs;
    FUZZ_CHECK(lines.size() >= paragraphs);
    FUZZ_CHECK(right == (widest > INT16_MAX ? INT16_MAX : widest));
    long tall = (long)lines.size() * gLineHeight;
    FUZZ_CHECK(bottom == (tall > INT16_MAX ? INT16_MAX : tall));
}

void checkPlacement(int16_t x, int16_t y, int16_t offset, int16_t right, int16_t bottom, int16_t sw, int16_t sh)
{
    PopupRect r = placePopup(x, y, offset, right, bottom, sw, sh);
    FUZZ_CHECK(r.width == right + 10 && r.height == bottom + 10);
    int32_t below = (int32_t)y + offset;
    // A point left of the screen stays as the host gave it.
    if (x >= 0 && r.width <= sw) FUZZ_CHECK(r.x >= 0 && r.x + r.width <= sw);
    if (x >= 0 && x + r.width <= sw) FUZZ_CHECK(r.x == x);
    if (below + r.height <= sh) {
        FUZZ_CHECK(r.y == (below < INT16_MIN ? INT16_MIN : below));
    } else if ((int32_t)y - r.height >= 0) {
        FUZZ_CHECK(r.y + r.height == y);
    } else {
        FUZZ_CHECK(r.y >= 0);
        if (r.height <= sh) FUZZ_CHECK(r.y + r.height == sh);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 12) return 0;
    int width = (data[0] | data[1] << 8) % 1500;
    gWidthSeed = data[2];
    gLineHeight = data[3] % 40 + 1;
    int16_t x = read16(data + 4), y = read16(data + 6), offset = read16(data + 8);
    int16_t sh = (int16_t)((uint16_t)read16(data + 10) % 2000);
    std::string text((const char *)data + 12, size - 12);
    text = text.substr(0, text.find('\0'));
    // Widths of up to 13 pixels a byte stay within 16 bits.
    if (text.size() > 2000) text.resize(2000);

    static DicState *st = [] {
        static DicState state;
        static FuzzMessages messages;
        initFuzzState(&state, &messages);
        state.platform.textWidth = fuzzTextWidth;
        state.platform.lineHeight = fuzzLineHeight;
        return &state;
    }();
    checkLayout(st, text, width);

    PopupText laid;
    preparePopupText(st, 0, text.c_str(), &laid);
    int16_t sw = (int16_t)(width + 200);
    PopupWidthSearch search;
    searchPopupWidth(st, laid, (int16_t)(y + offset), sw, sh, &search);
    FUZZ_CHECK(search.triedCount >= 1 && search.triedCount <= 11);
    if (search.right < INT16_MAX - 10 && search.bottom < INT16_MAX - 10)
        checkPlacement(x, y, offset, search.right, search.bottom, sw, sh);
    return 0;
}
