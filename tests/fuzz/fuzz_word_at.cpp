// Fuzz target: the word a host takes from its text at the pointer.
//
// Property: on any bytes and any position, wordAt reads nothing outside the
// text, and when it finds a word, start <= pos < end <= size and word is
// exactly the text from start to end.  The text is read as UTF-8 where a
// byte that does not begin a well-formed shortest-form sequence (no
// surrogates, at most U+10FFFF) is a character of its own.
// - An English word (pos on an ASCII letter) starts with a letter, holds
//   only letters and apostrophes with a letter on either side, may end with
//   one full stop after a letter, and cannot be extended on either side.
// - A Japanese word starts at pos, is made of whole characters that are all
//   letters in their own right (wordAt finds a word at each of them), none
//   of them ASCII, at most kJapaneseChars; fewer only when the character at
//   end is no Japanese letter or the text ends.
// - Whether a word is found at pos depends on the character at pos alone.
// - following is the text after end, character by character, with line
//   feeds, carriage returns and tabs made spaces: kFollowingChars
//   characters, or all of the rest when it is shorter.
//
// Input: two bytes of position (little-endian, taken modulo size + 2, so
// that positions at and past the end are tried too), then the text.
#include "fuzz_support.h"
#include "word_at.h"

#include <cstring>
#include <string>

namespace {

bool letter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the character at i under the rule above.
size_t charLength(const std::string &s, size_t i)
{
    unsigned char c = (unsigned char)s[i];
    size_t n;
    uint32_t cp, least;
    if (c >= 0xC0 && c <= 0xDF) n = 2, cp = c & 0x1F, least = 0x80;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F, least = 0x800;
    else if (c >= 0xF0 && c <= 0xF7) n = 4, cp = c & 0x07, least = 0x10000;
    else return 1;
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = (unsigned char)s[i + k];
        if ((d & 0xC0) != 0x80) return 1;
        cp = cp << 6 | (d & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 1;
    return n;
}

bool foundAt(const std::string &text, size_t pos)
{
    WordAt w;
    return wordAt(text, pos, &w);
}

void checkEnglish(const std::string &t, size_t pos, const WordAt &w)
{
    const std::string &word = w.word;
    FUZZ_CHECK(letter((unsigned char)word[0]));
    size_t body = word.size();
    if (word.back() == '.') {
        --body;
        FUZZ_CHECK(body > 0 && letter((unsigned char)word[body - 1]));
    }
    for (size_t i = 0; i < body; ++i) {
        unsigned char c = (unsigned char)word[i];
        FUZZ_CHECK(letter(c) || (c == '\'' && i > 0 && i + 1 < body && letter((unsigned char)word[i - 1]) &&
                                 letter((unsigned char)word[i + 1])));
    }
    // Nothing more belongs to it: no letter before, no apostrophe with a
    // letter before it; after it no letter, apostrophe with a letter after
    // it or (unless it has one) full stop.
    size_t s = w.start, e = w.end;
    if (s > 0) {
        unsigned char b = (unsigned char)t[s - 1];
        FUZZ_CHECK(!letter(b));
        FUZZ_CHECK(!(b == '\'' && s >= 2 && letter((unsigned char)t[s - 2])));
    }
    if (word.back() != '.' && e < t.size()) {
        unsigned char a = (unsigned char)t[e];
        FUZZ_CHECK(!letter(a) && a != '.');
        FUZZ_CHECK(!(a == '\'' && e + 1 < t.size() && letter((unsigned char)t[e + 1])));
    }
    FUZZ_CHECK(s <= pos);
}

void checkJapanese(const std::string &t, size_t pos, const WordAt &w)
{
    FUZZ_CHECK(w.start == pos);
    int chars = 0;
    size_t i = w.start;
    while (i < w.end) {
        FUZZ_CHECK((unsigned char)t[i] >= 0x80);
        FUZZ_CHECK(foundAt(t, i));
        // Alone, the character is a word of one character.
        std::string alone = t.substr(i, charLength(t, i));
        WordAt a;
        FUZZ_CHECK(wordAt(alone, 0, &a) && a.word == alone);
        i += charLength(t, i);
        ++chars;
    }
    FUZZ_CHECK(i == w.end);
    FUZZ_CHECK(chars >= 1 && chars <= kJapaneseChars);
    if (chars < kJapaneseChars && w.end < t.size())
        FUZZ_CHECK((unsigned char)t[w.end] < 0x80 || !foundAt(t, w.end));
}

void checkFollowing(const std::string &t, const WordAt &w)
{
    std::string want;
    size_t i = w.end;
    for (int chars = 0; i < t.size() && chars < kFollowingChars; ++chars) {
        size_t n = charLength(t, i);
        char c = t[i];
        if (c == '\n' || c == '\r' || c == '\t') want += ' ';
        else want.append(t, i, n);
        i += n;
    }
    FUZZ_CHECK(w.following == want);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) return 0;
    const std::string text((const char *)data + 2, size - 2);
    size_t pos = (data[0] | (size_t)data[1] << 8) % (text.size() + 2);
    fuzzNote("text", text);

    WordAt w;
    w.start = w.end = 12345;
    bool found = wordAt(text, pos, &w);
    if (pos >= text.size()) {
        FUZZ_CHECK(!found);
        return 0;
    }
    // The character alone decides whether there is a word.
    std::string alone = text.substr(pos, charLength(text, pos));
    FUZZ_CHECK(found == foundAt(alone, 0));
    if (!found) return 0;

    FUZZ_CHECK(w.start <= pos && pos < w.end && w.end <= text.size());
    FUZZ_CHECK(w.word == text.substr(w.start, w.end - w.start));
    if ((unsigned char)text[pos] < 0x80)
        checkEnglish(text, pos, w);
    else
        checkJapanese(text, pos, w);
    checkFollowing(text, w);
    return 0;
}
