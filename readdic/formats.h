// The grammar of the five dictionary layouts, as both readers take it: the
// builder's (which letters are types, which types fold case, how an E or F
// line is classified, where a record's indexed headword, sort key and block
// key lie), the word characters both share, the order of headwords that
// satisfies both (the one a dictionary writer sorts by), and the look-up's
// reading (a block cut in place into records, each record's headword, body
// and lead word).
#ifndef NRDIC_FORMATS_H
#define NRDIC_FORMATS_H

#include <cstddef>
#include <cstdint>

// 1 when type is the character code of E, F, P, S or T (the whole value is
// compared: lower-case letters and other values are not types).
int16_t isDicType(int type);
// 1 for the types that compare headwords and block keys case-folded (E, S,
// T), 0 for those that compare by byte (F, P) and for non-types.
int16_t foldsCase(int type);

// Kinds of an E or F line.
enum DicLineKind : int16_t {
    DIC_LINE_ENTRY = 0,     // begins with the mark: has a headword
    DIC_LINE_NON_ENTRY = 1, // mark + '-' or digit, or '*': no headword
    DIC_LINE_INVALID = 2,   // neither mark nor '*' (empty lines too)
};

// Classifies an E or F line.  *text is where the headword search starts:
// after the mark of an entry line, at the first byte of an invalid one.
// The mark is "■" (0x81 0xA1).
inline DicLineKind classifyMarkedLine(const char *line, const char **text)
{
    const unsigned char *p = (const unsigned char *)line;
    if (p[0] == 0x81 && p[1] == 0xA1) {
        *text = line + 2;
        if (p[2] == '-' || (p[2] >= '0' && p[2] <= '9')) return DIC_LINE_NON_ENTRY;
        return DIC_LINE_ENTRY;
    }
    *text = line;
    if (p[0] == '*') return DIC_LINE_NON_ENTRY;
    return DIC_LINE_INVALID;
}

// The indexed headword of an entry line of the given type, as a span of
// text: *start is its first byte and the result its length (0 allowed).
// For E and F, text is what classifyMarkedLine pointed at; for P, S and T
// the whole line.
size_t indexedHeadword(int type, const char *text, const char **start);

// Length of the sort key at the front of an indexed headword: for E and F
// the run of double-byte characters, ASCII letters, digits and '['; for the
// other types the whole headword.
size_t sortKeyLength(int type, const char *headword, size_t length);

// The length of the indexed headword of an E or F entry line that begins at
// headword (after the spaces), as indexedHeadword finds it; the line ends
// with a byte below 0x20.
size_t markedHeadwordLength(const char *headword);

// The 6-byte block key of an indexed headword: its first 6 bytes (cut even
// inside a double-byte character), padded with spaces.
void makeBlockKey(const char *headword, size_t length, char key[6]);

// The look-up's word characters: ASCII letters and digits, the joining
// marks . - @ ' _ : / ~ and half-width katakana bytes.
constexpr bool dicWordChar(int c)
{
    bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    bool kana = c >= 0xA1 && c <= 0xDF; // half-width katakana and its punctuation
    bool joining = c == '.' || c == '-' || c == '@' || c == '\'' || c == '_' || c == ':' || c == '/' || c == '~';
    return alnum || kana || joining;
}
bool isDicWordChar(unsigned char c); // by a table
// Length of the lead word at the front of text: double-byte characters (a
// lead byte followed by a trail byte) and word characters.
size_t leadWordLength(const char *text);
// The same for a lead word that must end by end (a headword's end, where
// the look-up's cut writes a zero byte).
size_t leadWordLengthWithin(const unsigned char *text, const unsigned char *end);
// Length of the single-byte run at the front of text: word characters only.
size_t singleByteRunLength(const char *text);

// Where the parts of a headword end, as prefix lengths of the headword as it
// stands in the line (E and F: after the mark and spaces, up to the colon;
// S: up to the space; T: up to the TAB; P: the headword line).
struct DicOrderKeys {
    uint16_t primary; // E, F: the sort key, or the indexed headword when that is empty; else the indexed headword
    uint16_t run;     // the single-byte run
    uint16_t lead;    // the lead word
    uint16_t indexed; // the indexed headword
};
DicOrderKeys dicOrderKeys(int type, const char *headword);

// The order of two headwords of a dictionary of the given type that the
// builder accepts without a sort error and that the look-up walks without
// stopping before a match: the sort key under the type's comparison (folded
// for E, S and T, by byte for F and P); then, where the look-up compares
// something else, the single-byte run (E, F) and the lead word; then the
// indexed headword; last the bytes of the whole headword, so that equal
// headwords stand together.  P has the byte order of whole headword lines.
// Headwords are NUL-terminated; only the sign of the result counts.
int compareDicHeadwords(int type, const char *a, const DicOrderKeys &ka, const char *b, const DicOrderKeys &kb);
// --- The look-up's reading: a block cut in place -------------------------
//
// A block lies in a buffer that ends with a zero byte, so every search ends
// inside it.  Records are cut by writing zero bytes into the buffer (at line
// ends and at the separator that ends a headword) instead of copying.

// A record as the look-up cuts it.  head is null when the record is passed
// over (no entry of the type); then next is where the search for its line
// end goes on.  Otherwise head is the NUL-ended headword and body the start
// of its body, whose line is not yet ended.
struct DicRecordCut {
    unsigned char *head;
    unsigned char *body;
    unsigned char *next;
};

// Cuts the record that begins at rec by the layout of type.
DicRecordCut cutLookupRecord(char type, unsigned char *rec, const unsigned char *guard, bool plain);

// A record as cutLookupRecord would cut it, found without writing: the
// headword is the bytes from head to headEnd (where the cut writes its
// zero byte), and next is where the record after it begins, as
// endLookupLine finds it after the body (after the line when head is null).
struct DicRecordSpan {
    const unsigned char *head;
    const unsigned char *headEnd;
    const unsigned char *next;
};
DicRecordSpan spanLookupRecord(char type, const unsigned char *rec, const unsigned char *guard);

// Ends the line that holds p: a zero byte at its CR, LF or CR LF.  Returns
// where the next line begins (at a zero byte: the block's text ends there).
// guard is the zero byte that ends the buffer.
unsigned char *endLookupLine(unsigned char *p, const unsigned char *guard, bool plain);

// A word as the first-bytes rules below compare it with the lead words of
// a block's records, made once for a walk over the block
// (prepareLeadWord).  Eight bytes are compared at a time where both sides
// have them readable.
enum : int { DIC_LEAD_AREA = 272 }; // bytes of prepareLeadWord's area
struct DicLeadWord {
    const char *word;              // NUL-ended
    char type;
    bool folded;                   // compared case-folded (foldsCase)
    size_t run;                    // its first bytes that are characters of a lead word
    const unsigned char *compared; // those bytes as compared (folded or not), 8 zero bytes after them
    const unsigned char *foldable; // per byte of those, 0x80 unless it stands second in a pair, then 8 zeros
    const unsigned char *readEnd;  // the records' text may be read up to here
};
// Prepares word for records of type whose text may be read up to readEnd
// (the end of the block's zero bytes); area (DIC_LEAD_AREA bytes) holds
// the compared bytes.
void prepareLeadWord(char type, bool folded, const char *word, const unsigned char *readEnd, unsigned char *area,
                     DicLeadWord *out);

// The lead word at the front of the record at rec against the word, as the
// look-up compares them.
enum class DicLeadOrder {
    BEFORE,      // the lead word sorts before the word by one of its bytes
    BEGINS_WORD, // the lead word ends first: it begins the word
    EQUALS,      // the lead word is the word
    UNKNOWN,     // after the word, or the first bytes cannot tell
};
DicLeadOrder recordLeadOrder(const DicLeadWord &word, const unsigned char *rec);

// Whether the look-up passes over the record that begins at rec (not yet
// cut), as its first bytes show: its lead word sorts before word under the
// type's comparison (folded or by byte), by one of its bytes or by ending
// first (unless prefixes: a lead word that begins the word matches it, as
// for a Japanese word); or, without phrases, it equals the word and the
// headword goes on as a longer word or a phrase.  The word then sorts after
// the record's order key too.  false when the first bytes cannot tell (a
// headword after spaces or without a lead word, 255 equal bytes, the P
// layout): the record must be cut and compared.
bool recordPassedOver(const DicLeadWord &word, const unsigned char *rec, bool prefixes, bool phrases);

// The same for the lead word's order alone: 0 unless the lead word sorts
// before the word by one of its bytes (then 1 + the place of that byte) or,
// unless prefixes, by ending first (then 256).  Among records whose lead
// words ascend (orderedLeadLength), those that sort before the word form a
// run from the first; with prefixes, the lead words that begin the word
// (which match it) lie among them, but never between two records that
// differ from the word at the same place.
int recordLeadSortsBefore(const DicLeadWord &word, const unsigned char *rec, bool prefixes);
// The length of the lead word those rules read at the front of an entry
// record of type E, F, S or T that begins at rec: 0 when they read none (a
// record of another layout or kind, a headword after spaces, no lead word,
// or one of 255 bytes or more).
size_t orderedLeadLength(char type, const unsigned char *rec);

// Whether the lead word the first-bytes rules read at the front of the
// record at rec equals word under the type's comparison.
bool recordLeadEquals(const DicLeadWord &word, const unsigned char *rec);
// Whether recordPassedOver, without phrases, passes over a record of type
// E, F, S or T for a word equal to its lead word: its headword, which
// begins at head with a lead word of leadLength bytes as those rules read
// it, goes on after it as a longer word or a phrase.
bool headwordGoesOn(char type, const unsigned char *head, size_t leadLength);

// The first CR, LF or zero byte of the line that holds p, looked for in
// its first `most` bytes only (p + most when there is none there), without
// writing anything.
const unsigned char *lookupLineEndWithin(const unsigned char *p, const unsigned char *guard, size_t most);

// Where the line that holds p ends as endLookupLine ends it, without
// writing anything: the next line's first byte.
unsigned char *nextLookupLine(unsigned char *p, const unsigned char *guard);

// Bytes after a lead word that make the headword a longer word or a phrase
// rather than the word with a note: " $ ' ( . @ [ \ ~.
bool isDicContinuation(unsigned char c);

// End of the lead word at p: over double-byte characters (a lead byte
// followed by a trail byte) and word characters, to the first other byte or
// the NUL.
unsigned char *leadWordEnd(unsigned char *p);

// End of the single-byte run at p: word characters only.
unsigned char *singleByteRunEnd(unsigned char *p);

// Whether a block of the dictionary (text, length bytes) begins with a line
// whose block key, as the builder takes it, is key (6 bytes).  A block the
// builder made always does.
bool blockBeginsWithKey(char type, const unsigned char *text, size_t length, const char *key);

#endif
