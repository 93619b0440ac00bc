// The builder's reading of the dictionary layouts (see formats.h).
#include "formats.h"

#include "fast_compare.h"
#include "sjis.h"

#include <cstring>

namespace {

// "■", the mark that begins an E or F entry line.
const unsigned char kMark0 = 0x81, kMark1 = 0xA1;

// Steps over one character by the lead-and-trail rule: a lead byte followed
// by a trail byte is one character, anything else a single byte.
inline size_t charStep(const unsigned char *p)
{
    return sjisIsLead(p[0]) && p[1] != 0 && sjisIsTrail(p[1]) ? 2 : 1;
}

// E and F: from text, after its spaces, to the first ':' or control byte,
// without the spaces before that end; then cut at the first ';' or ','.
size_t markedHeadword(const char *text, const char **start)
{
    const unsigned char *p = (const unsigned char *)text;
    while (*p == ' ') ++p;
    *start = (const char *)p;
    size_t end = 0;
    while (p[end] >= 0x20 && p[end] != ':') end += charStep(p + end);
    while (end > 0 && p[end - 1] == ' ') --end;
    for (size_t i = 0; i < end; i += charStep(p + i))
        if (p[i] == ';' || p[i] == ',') return i;
    return end;
}

} // namespace

int16_t isDicType(int type)
{
    return type == 'E' || type == 'F' || type == 'P' || type == 'S' || type == 'T' ? 1 : 0;
}

int16_t foldsCase(int type) { return type == 'E' || type == 'S' || type == 'T' ? 1 : 0; }

DicLineKind classifyMarkedLine(const char *line, const char **text)
{
    const unsigned char *p = (const unsigned char *)line;
    if (p[0] == kMark0 && p[1] == kMark1) {
        *text = line + 2;
        if (p[2] == '-' || asciiIsDigit(p[2])) return DIC_LINE_NON_ENTRY;
        return DIC_LINE_ENTRY;
    }
    *text = line;
    if (p[0] == '*') return DIC_LINE_NON_ENTRY;
    return DIC_LINE_INVALID;
}

size_t indexedHeadword(int type, const char *text, const char **start)
{
    const unsigned char *p = (const unsigned char *)text;
    switch (type) {
    case 'E':
    case 'F':
        return markedHeadword(text, start);
    case 'S': {
        while (*p == ' ') ++p;
        *start = (const char *)p;
        size_t n = 0;
        while (p[n] != 0 && p[n] != ' ') ++n;
        return n;
    }
    case 'T': {
        while (*p == ' ') ++p;
        *start = (const char *)p;
        size_t n = 0;
        while (p[n] >= 0x20) ++n;
        return n;
    }
    default: // P: the whole headword line, leading spaces included
        *start = text;
        return std::strlen(text);
    }
}

size_t sortKeyLength(int type, const char *headword, size_t length)
{
    if (type != 'E' && type != 'F') return length;
    const unsigned char *p = (const unsigned char *)headword;
    size_t i = 0;
    while (i < length) {
        size_t step = charStep(p + i);
        if (step == 2 && i + 1 < length) {
            i += 2;
            continue;
        }
        if (!asciiIsAlnum(p[i]) && p[i] != '[') break;
        ++i;
    }
    return i;
}

void makeBlockKey(const char *headword, size_t length, char key[6])
{
    for (size_t i = 0; i < 6; ++i) key[i] = i < length ? headword[i] : ' ';
}

bool isDicWordChar(unsigned char c)
{
    if (asciiIsAlnum(c) || sjisIsKana(c)) return true;
    switch (c) {
    case '.': case '-': case '@': case '\'': case '_': case ':': case '/': case '~':
        return true;
    default:
        return false;
    }
}

size_t leadWordLength(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t i = 0;
    for (;;) {
        if (p[i] == '\0') return i;
        if (sjisIsLead(p[i]) && sjisIsTrail(p[i + 1])) i += 2;
        else if (isDicWordChar(p[i])) ++i;
        else return i;
    }
}

size_t singleByteRunLength(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t i = 0;
    while (p[i] != '\0' && isDicWordChar(p[i])) ++i;
    return i;
}

namespace {

uint16_t clampLength(size_t n) { return n > 0xFFFF ? 0xFFFF : (uint16_t)n; }

// Compares the first la bytes of a with the first lb bytes of b, folded
// (as foldCompare: at most 255 bytes of each take part) or by byte.
int comparePrefixes(bool folded, const char *a, size_t la, const char *b, size_t lb)
{
    if (!folded) {
        int c = std::memcmp(a, b, la < lb ? la : lb);
        return c != 0 ? c : la < lb ? -1 : la > lb ? 1 : 0;
    }
    char x[256], y[256];
    size_t nx = la < 255 ? la : 255, ny = lb < 255 ? lb : 255;
    std::memcpy(x, a, nx);
    std::memcpy(y, b, ny);
    x[nx] = y[ny] = '\0';
    return foldCompareFast(x, y);
}

} // namespace

DicOrderKeys dicOrderKeys(int type, const char *headword)
{
    DicOrderKeys k{};
    const char *start = headword;
    size_t indexed = type == 'E' || type == 'F' ? markedHeadword(headword, &start) : indexedHeadword(type, headword, &start);
    size_t skipped = (size_t)(start - headword); // leading spaces, none in a well-formed headword
    k.indexed = clampLength(skipped + indexed);
    k.run = clampLength(singleByteRunLength(headword));
    k.lead = clampLength(leadWordLength(headword));
    size_t key = sortKeyLength(type, start, indexed);
    k.primary = clampLength(skipped + (key > 0 ? key : indexed));
    return k;
}

int compareDicHeadwords(int type, const char *a, const DicOrderKeys &ka, const char *b, const DicOrderKeys &kb)
{
    bool folded = foldsCase(type) != 0;
    int c = comparePrefixes(folded, a, ka.primary, b, kb.primary);
    if (c != 0 || type == 'P') return c != 0 ? c : std::strcmp(a, b);
    if (type == 'E' || type == 'F') {
        c = comparePrefixes(folded, a, ka.run, b, kb.run);
        if (c != 0) return c;
    }
    c = comparePrefixes(folded, a, ka.lead, b, kb.lead);
    if (c == 0) c = comparePrefixes(folded, a, ka.indexed, b, kb.indexed);
    return c != 0 ? c : std::strcmp(a, b);
}
