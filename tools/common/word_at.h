// The word a host hands the library for the text under the pointer, and the
// text that follows it, taken from a UTF-8 text: the rules the reader and the
// selection scanner share.
#ifndef NRDIC_WORD_AT_H
#define NRDIC_WORD_AT_H

#include <string>

struct WordAt {
    size_t start = 0; // byte offsets of the word in the text
    size_t end = 0;
    std::string word;      // UTF-8
    std::string following; // UTF-8, the text after the word
};

// The word at byte offset pos of a UTF-8 text.  An English word is the run
// of ASCII letters around pos with the apostrophes inside it and a full
// stop right after it; a Japanese word is the text from pos on, up to
// kJapaneseChars characters, ending before a space, a line feed, ASCII or a
// Japanese punctuation mark.  following is the text after the word up to
// kFollowingChars characters, line feeds made spaces.  Result false when
// pos is not on a letter, kana or kanji.
constexpr int kJapaneseChars = 16;
constexpr int kFollowingChars = 200;
bool wordAt(const std::string &text, size_t pos, WordAt *out);

// The next word of a following text, what a multi-word headword is
// compared with: white space skipped, then the word that starts there
// (without the full stop the word rules keep after a word), or
// when none does (punctuation, digits) the characters up to the next white
// space, so that no phrase takes them for its next word.  Empty when only
// white space follows.
std::string nextWordOf(const std::string &following);

// The word a selected text stands for: its first word, with the next word
// as the following text.  Result false when the text, less the white space
// around it, is longer than kSelectionChars characters (more than a phrase
// was selected) or holds no word.
constexpr int kSelectionChars = 60;
bool wordOfSelection(const std::string &selection, WordAt *out);
// The characters of a selected text that count against kSelectionChars.
int selectionChars(const std::string &selection);

// The word a word of running text stands for, as a reader takes it: the
// typographic quotes and apostrophes become ASCII ones, and around an
// English word the quotes, brackets, commas, colons, semicolons, question
// and exclamation marks that no headword holds at its edges go (with a
// full stop before them: "(word)." gives word).  An apostrophe or full stop
// inside the word stays, and so does a full stop at its end.  Any other
// word (Japanese, digits only) comes back as it is.
std::string runningTextWord(const std::string &word);

#endif
