// The result text cut into its entries, and the JSON answer of
// `nrdic lookup --json` (its schema is in the README).
#ifndef NRDIC_TOOLS_RESULT_JSON_H
#define NRDIC_TOOLS_RESULT_JSON_H

#include <string>
#include <string_view>
#include <vector>

struct ResultEntry {
    std::string headword; // Shift-JIS, as in the result text
    std::string body;
    bool match = true; // "■" entry; false for a nearby "□" entry
};

struct ResultSlot {
    int slot = 0;     // 1 to 5
    std::string path; // the dictionary, as the user named it
    std::vector<ResultEntry> entries;
};

// Cuts a result text into the entries of each slot.  searched lists the
// slots that took part (number and dictionary), in order; each gets its
// ResultSlot, with the entries before its separator line.  Entries after
// the last separator line belong to the first listed slot past it.  Lines
// of another form are not entries.
std::vector<ResultSlot> splitResultText(const std::string &text, const std::vector<ResultSlot> &searched);

// A JSON string literal of UTF-8 text; appendJsonString puts it at the end
// of out.
std::string jsonString(const std::string &utf8);
void appendJsonString(std::string &out, std::string_view utf8);

// One answer as a JSON object on one line, without the line break; the
// Shift-JIS texts are given in UTF-8.  status: "found", "nothing" or
// "failed"; line is the batch input line (0: not in batch mode); error is
// the reason of a failure that the tool itself found (empty otherwise).
struct JsonAnswer {
    long line = 0;
    std::string word, following; // UTF-8
    std::string status;
    std::string error;
    std::vector<ResultSlot> slots;
    std::string text; // the result text, Shift-JIS
};
std::string answerJson(const JsonAnswer &a);
// The same at the end of out.
void appendAnswerJson(std::string &out, const JsonAnswer &a);

#endif
