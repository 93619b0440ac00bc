// Shift-JIS (code page 932) character classes and string helpers.
//
// Free functions over NUL-terminated byte strings.  Bytes are always taken
// as unsigned values; letter, digit and case tests mean ASCII only, and case
// mapping never touches a double-byte character.  Nothing here allocates,
// keeps state or reports an error.
#ifndef NRDIC_SJIS_H
#define NRDIC_SJIS_H

#include <cstddef>
#include <cstdint>

enum : unsigned char {
    SJIS_KANA = 0x01,       // half-width katakana 0xA6-0xDF
    SJIS_KANA_PUNCT = 0x02, // half-width kana punctuation 0xA1-0xA5
    SJIS_LEAD = 0x04,       // first byte of a double-byte character
    SJIS_TRAIL = 0x08,      // may stand second in a double-byte character
};

extern const unsigned char sjisClass[256];

// The rules sjisClass is made from, for tables built at compile time.
constexpr bool sjisLeadByte(int c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
constexpr bool sjisTrailByte(int c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

inline bool sjisIsLead(unsigned char c) { return (sjisClass[c] & SJIS_LEAD) != 0; }
inline bool sjisIsTrail(unsigned char c) { return (sjisClass[c] & SJIS_TRAIL) != 0; }
inline bool sjisIsKana(unsigned char c) { return (sjisClass[c] & (SJIS_KANA | SJIS_KANA_PUNCT)) != 0; }
inline bool asciiIsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool asciiIsUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }
inline bool asciiIsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
inline bool asciiIsAlpha(unsigned char c) { return asciiIsUpper(c) || asciiIsLower(c); }
inline bool asciiIsAlnum(unsigned char c) { return asciiIsAlpha(c) || asciiIsDigit(c); }
inline unsigned char asciiToUpper(unsigned char c) { return asciiIsLower(c) ? (unsigned char)(c - 32) : c; }
inline unsigned char asciiToLower(unsigned char c) { return asciiIsUpper(c) ? (unsigned char)(c + 32) : c; }

// Fold a text in place to upper / lower case, stepping over double-byte
// characters (a lead byte takes the next byte with it, whatever it is).
void sjisUpper(char *text);
void sjisLower(char *text);

// Case-folded comparisons; only the sign of the result counts.  Each side is
// copied (at most 255 bytes) into a 256-byte work area and folded there.
int16_t foldCompare(const char *a, const char *b);
int16_t foldCompareBytes(const char *a, const char *b, int n);
int16_t foldCompareN(const char *a, const char *b, int n);

// The sign of foldCompare on two texts given as spans of la and lb bytes
// without a NUL, without copying them: the bytes are compared as they
// stand up to the first that differ, and only those are folded (unless
// they are the second bytes of double-byte characters).
int foldCompareSpans(const char *a, size_t la, const char *b, size_t lb);

// 1 when the text holds a half-width kana byte or a lead byte.
int16_t hasKanaOrLeadByte(const char *text);

// 1 when word is longer than suffix and its last bytes equal it, folded.
int16_t endsWithFolded(const char *word, const char *suffix);

// Remove the last n bytes, only when the text is longer than n.
void cutTail(char *text, uint16_t n);

// 2 when the byte at pos is the second byte of a double-byte character
// (counting from the start of text by the lead-takes-next rule), else 1.
int16_t sjisByteKind(const char *text, int16_t pos);

#endif
