// Fuzz target: the look-up on arbitrary dictionary text.
//
// Property: after the builder made an index of the dictionary, every
// DICSTART on it (phraseMatch, fallbackSearch and inflection each on and
// off; a small and a large result limit; a small and the full result
// capacity) returns 1 with loadOk 1 and no message, and leaves a result
// text that is NUL-terminated inside the buffer and made of whole lines:
// result entries, nearby entries and separator lines, whose headwords and
// bodies are text of the dictionary.  A small buffer holds the same text as
// the full one when nothing was cut off, and otherwise a run of its whole
// leading lines (and the separator line).  When the builder made no index,
// DICSTART returns 0 with loadOk 0 and one message.
//
// Input: byte 0 picks the type ("EFPST"[byte % 5]), byte 1 the small
// capacity (1 + 3 * byte), byte 2 the small limit (1 + byte % 4); then up to
// three words, one a line, each optionally followed by a TAB and its
// following text, ended by a NUL byte; then the dictionary.
#include "build_dialog.h"
#include "driver.h"
#include "expected_texts.h"
#include "fuzz_support.h"
#include "index_build.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Word {
    std::string word, following;
};

std::string lookUp(DicState *st, DicSettings &s, const Word &w, int16_t limit, size_t capacity, bool *full)
{
    // Exactly capacity bytes, so that a write past the end is seen by the
    // address sanitizer.
    std::vector<char> buf(capacity, 'x');
    int16_t r = dicStart(st, w.word.c_str(), w.following.c_str(), 0, 0, 0, limit, buf.data(), capacity, &s);
    FUZZ_CHECK(r == 1 && s.loadOk == 1);
    *full = st->resultFull;
    size_t len = strnlen(buf.data(), capacity);
    FUZZ_CHECK(len < capacity);
    fuzzNote(w.word.c_str(), std::string(buf.data(), len));
    return std::string(buf.data(), len);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 4 || size > 300000) return 0;
    const char type = "EFPST"[data[0] % 5];
    const size_t smallCapacity = 1 + 3 * (size_t)data[1];
    const int16_t smallLimit = (int16_t)(1 + data[2] % 4);
    std::string rest((const char *)data + 3, size - 3);
    size_t nul = rest.find('\0');
    if (nul == std::string::npos) return 0;
    std::vector<Word> words;
    std::string list = rest.substr(0, nul);
    for (size_t pos = 0; pos <= list.size() && words.size() < 3;) {
        size_t end = list.find('\n', pos);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(pos, end - pos);
        size_t tab = line.find('\t');
        words.push_back({line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1)});
        pos = end + 1;
    }
    std::string dictionary = rest.substr(nul + 1);

    const std::string dir = fuzzDir();
    clearDir(dir);
    const std::string dic = dir + "/d.dic", index = dir + "/d.NRI";
    writeBytes(dic, dictionary.data(), dictionary.size());

    DicState *st = new DicState;
    FuzzMessages messages;
    initFuzzState(st, &messages);
    DicBuildOutcome outcome;
    FUZZ_CHECK(dicMakeIndex(st, 0, dic.c_str(), index.c_str(), type, &outcome) == 1);
    int built = messages.count;

    DicSettings s{};
    s.dicPath[0] = dic.c_str();
    for (int i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = "";
    s.enabled[0] = 1;
    if (outcome.status != DIC_BUILD_MADE) {
        std::vector<char> buf(NRDIC_RESULT_SIZE);
        FUZZ_CHECK(dicStart(st, "a", "", 0, 0, 0, 100, buf.data(), buf.size(), &s) == 0);
        FUZZ_CHECK(s.loadOk == 0 && messages.count == built + 1);
    } else {
        for (const Word &w : words) {
            for (int flags = 0; flags < 8; ++flags) {
                s.phraseMatch = flags & 1;
                s.fallbackSearch = (flags >> 1) & 1;
                s.useInflection[0] = (flags >> 2) & 1;
                for (int16_t limit : {smallLimit, (int16_t)1000}) {
                    bool fullCut = false, smallCut = false;
                    std::string whole = lookUp(st, s, w, limit, NRDIC_RESULT_SIZE, &fullCut);
                    checkResultText(whole.c_str(), whole.size() + 1, {dictionary});
                    std::string part = lookUp(st, s, w, limit, smallCapacity, &smallCut);
                    checkResultText(part.c_str(), part.size() + 1, {dictionary});
                    if (fullCut) continue;
                    if (!smallCut) {
                        FUZZ_CHECK(part == whole);
                        continue;
                    }
                    // Cut off: whole leading lines of the full text, then
                    // perhaps the separator line.
                    size_t sep = part.rfind(kSeparatorHead);
                    std::string lines = sep != std::string::npos && part.find('\n', sep) == part.size() - 1 &&
                                                (sep == 0 || part[sep - 1] == '\n')
                                            ? part.substr(0, sep)
                                            : part;
                    FUZZ_CHECK(whole.compare(0, lines.size(), lines) == 0);
                }
            }
        }
        FUZZ_CHECK(messages.count == built);
    }
    freeDicState(st);
    delete st;
    return 0;
}
