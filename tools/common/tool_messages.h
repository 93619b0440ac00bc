// The library's messages as the tools show them: in the user's language
// through the tools' gettext catalogue (domain "nrdic"; po/ holds one file
// per language), each followed by what to do next.
//
// The catalogue is looked up by the library's own texts (messages.h),
// converted from Shift-JIS to UTF-8: a Japanese locale shows them as they
// are, any other locale in English.  The hints are the tools' own texts,
// English in the sources and translated by the Japanese catalogue.
#ifndef NRDIC_TOOLS_TOOL_MESSAGES_H
#define NRDIC_TOOLS_TOOL_MESSAGES_H

#include "messages.h"

#include <string>
#include <vector>

// Sets the locale of messages and binds the catalogue, once: at start, or
// left to the first text looked up (toolText, terminalCodeset), since
// loading the locale is a good part of a short look-up's start-up.
// Under a locale other than Japanese English is the language of last resort
// (also under "C", whose catalogue lookups gettext would otherwise skip).
void initToolMessages();
// Whether the system's own texts (strerror) come out in English whether or
// not initToolMessages has run: the environment names no other language.
bool systemTextsInEnglish();

// The catalogue's text for msgid (UTF-8), msgid itself when it has none.
const char *toolText(const char *msgid);
#define _(s) toolText(s)

// A format of the catalogue filled with values in order (each %s or %d
// takes the next one; %% is a per cent sign).  firstAt, when given, is set
// to where the first value went in the result.
std::string fillText(const std::string &format, const std::vector<std::string> &values, size_t *firstAt = nullptr);

// The character set the terminal takes: the locale's; for the C locale (or
// one not installed) UTF-8 when the locale's name says so, else CP932, the
// library's own.
std::string terminalCodeset();
// UTF-8 text in the terminal's character set, '?' for what it lacks.
std::string toTerminal(const std::string &utf8);

// The kinds of library message a tool tells apart.
enum class LibraryMessage {
    Unknown,
    CannotUse,      // a look-up: the index or the dictionary cannot be opened
    Updated,        // a look-up: the dictionary changed after its index was made
    Broken,         // a look-up: the index is damaged
    CannotRead,     // a build: the dictionary cannot be opened
    CannotWrite,    // a build: the index cannot be created
    NotMade,        // a build: the index could not be completed
    TooManyErrors,  // a build: stopped after 100 problems
    Made,           // a build: the index was made (count: problems logged)
    BadType,        // a build: no such dictionary type
    PathTooLong,    // a build: the dictionary's path is too long
    TooLarge,       // a build: the index would not load
};

struct ParsedMessage {
    LibraryMessage kind = LibraryMessage::Unknown;
    std::string path; // the path in the text, the file system's bytes
    long count = 0;   // Made: the number of problems, 0 for none
};

// Which of the library's texts a message box's text is, and its path (the
// library tells where the path is).  Kind Unknown for any other text.
ParsedMessage parseLibraryMessage(const MessageText &text);

// Whether text is what a printf format of the library's without a path
// (%d, %ld, %%) makes; the values of the conversions go to values, in
// order.
bool matchLibraryFormat(const char *format, const std::string &text, std::vector<std::string> *values);

// Whether a message reports a failure (everything but Made).
bool isErrorMessage(const ParsedMessage &m);

// What the tools know of the dictionaries, for the hints.
struct MessageContext {
    struct Slot {
        std::string dict; // as the user named it
        char type = 0;    // type letter, 0 when not known
    };
    std::vector<Slot> slots; // slot N at index N-1
    bool reader = false;     // the hints name the reader's menu items
};

// The slot (1 to 5) whose dictionary or index a message's path names; 0
// when none does.
int slotOfMessage(const ParsedMessage &m, const MessageContext &ctx);

// The message in the user's language (UTF-8, its line breaks kept, no
// trailing one, its path as pathForMessage shows it), and separately what
// to do next (empty when nothing).
struct ShownMessage {
    std::string text;
    std::string hint;
    bool error = true;
    size_t pathStart = 0; // where the path is in text
    size_t pathLength = 0;
};
ShownMessage explainLibraryMessage(const MessageText &text, const MessageContext &ctx);

// A path as a shell command takes it (quoted where it must be; control
// characters and bytes that are not UTF-8 in $'...').
std::string shellWord(const std::string &s);
// A path as the tool's own lines show it on this terminal (pathForMessage).
std::string shownPath(const std::string &path);

// The largest dictionary an index can serve, in MB (10^6 bytes), rounded
// down: as many full blocks as the loader takes entries.
int largestDictionaryMB();

#endif
