// The builder's reading of the dictionary layouts (see formats.h).
#include "formats.h"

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
