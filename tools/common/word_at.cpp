#include "word_at.h"

#include <cstdint>
#include <cstring>

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The code point at byte i and its length in bytes.  A broken, overlong or
// out-of-range sequence is its first byte alone (a code point of 0x80 or
// more that is no letter): an overlong form of an ASCII letter would
// otherwise start an English word that holds no byte.
uint32_t decode(const std::string &s, size_t i, size_t *len)
{
    static const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1f) : n == 3 ? (c & 0x0f) : (c & 0x07);
    *len = 1;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = (unsigned char)s[i + k];
        if ((d & 0xc0) != 0x80) return c;
        cp = (cp << 6) | (d & 0x3f);
    }
    if (n > 1 && (cp < least[n] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))) return c;
    *len = n;
    return cp;
}

// Japanese punctuation and spaces: they end a Japanese word.
bool endsJapaneseWord(uint32_t cp)
{
    return (cp >= 0x3000 && cp <= 0x3003) || (cp >= 0x3008 && cp <= 0x3011) || (cp >= 0x3014 && cp <= 0x301f) ||
           cp == 0x30fb || (cp >= 0xff01 && cp <= 0xff0f) || (cp >= 0xff1a && cp <= 0xff20) ||
           (cp >= 0xff3b && cp <= 0xff40) || (cp >= 0xff5b && cp <= 0xff65);
}

// Kana, kanji, full-width letters and digits, half-width katakana.
bool isJapaneseLetter(uint32_t cp)
{
    if (endsJapaneseWord(cp)) return false;
    return (cp >= 0x3040 && cp <= 0x30ff) || (cp >= 0x3400 && cp <= 0x9fff) || (cp >= 0xf900 && cp <= 0xfaff) ||
           (cp >= 0xff10 && cp <= 0xffef) || cp == 0x3005 || cp == 0x3006;
}

bool letterAround(const std::string &t, size_t i) { return i < t.size() && isAsciiLetter((unsigned char)t[i]); }

// The bounds of the word at pos, as wordAt takes it; false when pos is on
// no word.
bool wordBounds(const std::string &text, size_t pos, size_t *wordStart, size_t *wordEnd)
{
    if (pos >= text.size()) return false;
    size_t len;
    uint32_t cp = decode(text, pos, &len);
    size_t start = pos, end = pos;
    if (cp < 0x80) {
        if (!isAsciiLetter((unsigned char)cp)) return false;
        // Back over letters, and over an apostrophe with a letter before it.
        while (start > 0) {
            unsigned char p = (unsigned char)text[start - 1];
            if (isAsciiLetter(p) || (p == '\'' && start >= 2 && isAsciiLetter((unsigned char)text[start - 2])))
                --start;
            else
                break;
        }
        while (end < text.size()) {
            unsigned char c = (unsigned char)text[end];
            if (isAsciiLetter(c) || (c == '\'' && letterAround(text, end + 1)))
                ++end;
            else
                break;
        }
        if (end < text.size() && text[end] == '.') ++end;
    } else {
        if (!isJapaneseLetter(cp)) return false;
        int chars = 0;
        while (end < text.size() && chars < kJapaneseChars) {
            uint32_t c = decode(text, end, &len);
            if (c < 0x80 || !isJapaneseLetter(c)) break;
            end += len;
            ++chars;
        }
    }
    *wordStart = start;
    *wordEnd = end;
    return true;
}

} // namespace

bool wordAt(const std::string &text, size_t pos, WordAt *out)
{
    size_t start, end, len;
    if (!wordBounds(text, pos, &start, &end)) return false;
    out->start = start;
    out->end = end;
    out->word = text.substr(start, end - start);
    out->following.clear();
    size_t i = end;
    for (int chars = 0; i < text.size() && chars < kFollowingChars; ++chars) {
        decode(text, i, &len);
        if (text[i] == '\n' || text[i] == '\r' || text[i] == '\t') out->following += ' ';
        else out->following.append(text, i, len);
        i += len;
    }
    return true;
}

std::string nextWordOf(const std::string &following)
{
    const char *space = " \t\r\n\f\v";
    size_t start = following.find_first_not_of(space);
    if (start == std::string::npos) return std::string();
    size_t wordStart, wordEnd;
    if (wordBounds(following, start, &wordStart, &wordEnd)) {
        // The full stop that the word rules keep for the word itself (the
        // look-up drops it there) would make "off." begin no headword's
        // next word: "took off." must match "take off" as "took off" does.
        if (wordEnd > wordStart && following[wordEnd - 1] == '.') --wordEnd;
        return following.substr(wordStart, wordEnd - wordStart);
    }
    size_t end = following.find_first_of(space, start);
    return following.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

int selectionChars(const std::string &selection)
{
    const char *space = " \t\r\n\f\v";
    size_t first = selection.find_first_not_of(space);
    if (first == std::string::npos) return 0;
    size_t last = selection.find_last_not_of(space);
    // Characters, not bytes: the continuation bytes of UTF-8 do not count.
    int chars = 0;
    for (size_t i = first; i <= last; ++i)
        if (((unsigned char)selection[i] & 0xc0) != 0x80) ++chars;
    return chars;
}

bool wordOfSelection(const std::string &selection, WordAt *out)
{
    const char *space = " \t\r\n\f\v";
    size_t first = selection.find_first_not_of(space);
    if (first == std::string::npos || selectionChars(selection) > kSelectionChars) return false;
    size_t last = selection.find_last_not_of(space);
    std::string text = selection.substr(first, last + 1 - first);
    size_t len;
    for (size_t i = 0; i < text.size(); i += len) {
        decode(text, i, &len);
        if (!wordAt(text, i, out)) continue;
        out->start += first;
        out->end += first;
        out->following = nextWordOf(out->following);
        return true;
    }
    return false;
}

namespace {

// The ASCII quote a typographic quote or apostrophe stands for; 0 for any
// other code point.
char asciiQuoteOf(uint32_t cp)
{
    switch (cp) {
    case 0x2018: case 0x2019: case 0x201a: case 0x201b: case 0x2032: case 0x02bc:
        return '\'';
    case 0x201c: case 0x201d: case 0x201e: case 0x201f: case 0x2033: case 0x00ab: case 0x00bb:
        return '"';
    default:
        return 0;
    }
}

bool isEdgePunctuation(char c) { return c != '\0' && std::strchr("\"'`()[]{}<>,:;?!", c) != nullptr; }

} // namespace

std::string runningTextWord(const std::string &word)
{
    // The edges go only around an English word: a word without an ASCII
    // letter (most Japanese words) comes back at once.
    bool letter = false, ascii = true;
    for (unsigned char c : word) {
        letter = letter || isAsciiLetter(c);
        ascii = ascii && c < 0x80;
    }
    if (!letter) return word;
    std::string w;
    size_t len;
    if (ascii) {
        w = word; // no typographic quote in it
    } else {
        for (size_t i = 0; i < word.size(); i += len) {
            uint32_t cp = decode(word, i, &len);
            char q = asciiQuoteOf(cp);
            if (q) w += q;
            else w.append(word, i, len);
        }
    }
    size_t first = 0, last = w.size();
    while (first < last && isEdgePunctuation(w[first])) ++first;
    while (last > first) {
        char c = w[last - 1];
        if (isEdgePunctuation(c)) --last;
        else if (c == '.' && last >= 2 && isEdgePunctuation(w[last - 2])) --last;
        else break;
    }
    std::string core = w.substr(first, last - first);
    // Only an English word loses its edges.
    if (core.empty() || !isAsciiLetter((unsigned char)core[0]) ||
        !(isAsciiLetter((unsigned char)core.back()) || core.back() == '.'))
        return word;
    return core;
}
