// The look-up driver and the exports: DICSTART walks the five dictionary
// slots, has each slot's index made current, lets the word-form strategy
// append the slot's entries, and ends each slot's output with a separator
// line.
#include "dicindex.h"
#include "dicsearch.h"
#include "dicstate.h"
#include "platform.h"
#include "wstr.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kTitle[] = "zeredud";
// "　〓〓〓 %d 〓〓〓\n"
const char kSeparator[] = "\x81@\x81\xac\x81\xac\x81\xac %d \x81\xac\x81\xac\x81\xac\n";

} // namespace

void initDicState(DicState *st)
{
    *st = DicState{};
    st->lastPercent = -1;
    st->lookupForms = lookupWordForms;
    mergePlatform(&st->platform, nullptr);
}

void freeDicState(DicState *st) { endDictionary(st); }

DicState *libraryState()
{
    static DicState *state = [] {
        static DicState s;
        initDicState(&s);
        return &s;
    }();
    return state;
}

int16_t appendResult(DicState *st, const char *bytes, size_t n)
{
    if (st->resultText == nullptr || st->resultFull) return 0;
    // An entry leaves room for the separator line that may follow it.
    size_t used = st->resultLength + 1 + DIC_SEPARATOR_MAX;
    if (used > st->resultCapacity || n > st->resultCapacity - used) {
        st->resultFull = 1;
        return 0;
    }
    std::memcpy(st->resultText + st->resultLength, bytes, n);
    st->resultLength += n;
    st->resultText[st->resultLength] = '\0';
    return 1;
}

int16_t appendSeparator(DicState *st, int slot)
{
    char line[DIC_SEPARATOR_MAX + 8];
    int n = std::snprintf(line, sizeof line, kSeparator, slot);
    if (n <= 0 || st->resultText == nullptr || st->resultLength + (size_t)n + 1 > st->resultCapacity) return 0;
    std::memcpy(st->resultText + st->resultLength, line, (size_t)n + 1);
    st->resultLength += (size_t)n;
    return 1;
}

void showLookupMessage(DicState *st, const char *format, const char *path)
{
    std::string text;
    const char *mark = std::strstr(format, "%s");
    if (mark == nullptr) {
        text = format;
    } else {
        text.assign(format, (size_t)(mark - format));
        text += path ? path : "";
        text += mark + 2;
    }
    NrdicPlatform &p = st->platform;
    NrHandle owner = st->settings.hwndOwner ? p.lastActivePopup(p.user, st->settings.hwndOwner) : 0;
    p.messageBox(p.user, owner, text.c_str(), kTitle);
}

std::string fullPathOf(DicState *st, const char *path)
{
    char buf[4096];
    if (st->platform.fullPath(st->platform.user, path, buf, sizeof buf)) return buf;
    return path;
}

std::string deriveIndexPath(const char *dicPath)
{
    PathParts parts = splitPath(dicPath);
    return joinPath(parts.dir, parts.name, ".NRI");
}

void cutWord(const char *word, char *out)
{
    size_t i = 0;
    if (word != nullptr) {
        while (word[i] != '\0') {
            size_t step = sjisIsLead((unsigned char)word[i]) && word[i + 1] != '\0' ? 2 : 1;
            if (i + step > DIC_WORD_AREA - 1) break;
            i += step;
        }
        std::memcpy(out, word, i);
    }
    out[i] = '\0';
}

int16_t endDictionary(DicState *st)
{
    for (DicIndexImage *&img : st->slotImage) {
        freeDicIndex(img);
        img = nullptr;
    }
    return 1;
}

int16_t dicStart(DicState *st, const char *word, const char *following, int16_t x, int16_t y,
                 int16_t showPopup, int16_t limit, char *result, size_t capacity, DicSettings *host)
{
    if (host == nullptr || result == nullptr || capacity == 0) return 0;
    host->popupShown = 0;
    st->settings = *host;
    st->resultText = result;
    st->resultCapacity = capacity;
    st->resultLength = 0;
    st->resultFull = 0;
    st->resultLimit = limit;
    result[0] = '\0';
    host->loadOk = 1;

    char cut[DIC_WORD_AREA];
    cutWord(word, cut);
    const char *follow = following ? following : "";

    bool searched = false;
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        const char *path = st->settings.dicPath[i];
        if (!st->settings.enabled[i] || path == nullptr || *path == '\0') continue;
        std::string indexPath = deriveIndexPath(path);
        if (!loadDicIndex(st, indexPath.c_str(), &st->slotImage[i])) {
            host->loadOk = 0;
            searched = false;
            break;
        }
        size_t before = st->resultLength;
        st->dicReplaced = 0;
        st->lookupForms(st, st->slotImage[i], st->settings.useInflection[i], cut, follow,
                        st->settings.fallbackSearch);
        if (st->dicReplaced) {
            // The dictionary was replaced while it was searched: what was
            // read of it is dropped, and the slot fails as one whose
            // dictionary changed since its index was built.
            st->resultLength = before;
            result[before] = '\0';
            st->resultFull = 0;
            DicIndexImage *img = st->slotImage[i];
            checkDicFileTime(st, dicFullPath(img), dicFileTime(img));
            freeDicIndex(img);
            st->slotImage[i] = nullptr;
            host->loadOk = 0;
            searched = false;
            break;
        }
        searched = true;
        if (st->resultLength > before) appendSeparator(st, i + 1);
        // The host's buffer is full: the look-up ends at this whole entry.
        if (st->resultFull) break;
    }
    if (!searched) return 0;
    if (!showPopup) return 1;
    for (size_t i = 0; i < st->resultLength; ++i)
        if ((unsigned char)result[i] < 0x20 && result[i] != '\n') result[i] = ' ';
    showResultPopup(st, result, x, y, host);
    return 1;
}

NRDIC_EXPORT NrHandle INITDICTIONARY(void) { return initPopup(libraryState()); }

NRDIC_EXPORT int16_t ENDDICTIONARY(void) { return endDictionary(libraryState()); }

NRDIC_EXPORT int16_t DICVERSION(char *buffer)
{
    if (buffer != nullptr) std::snprintf(buffer, NRDIC_VERSION_SIZE, "Dic Version %d.%d", 1, 0);
    return NRDIC_VERSION_NUMBER;
}

NRDIC_EXPORT int16_t DICSTART(const char *word, const char *following, int16_t x, int16_t y, int16_t showPopup,
                              int16_t limit, char *result, DicSettings *settings)
{
    return dicStart(libraryState(), word, following, x, y, showPopup, limit, result, NRDIC_RESULT_SIZE,
                    settings);
}

NRDIC_EXPORT int16_t DICSTARTEX(const char *word, const char *following, int16_t x, int16_t y,
                                int16_t showPopup, int16_t limit, char *result, size_t capacity,
                                DicSettings *settings)
{
    return dicStart(libraryState(), word, following, x, y, showPopup, limit, result, capacity, settings);
}

NRDIC_EXPORT int16_t DICSETPLATFORM(const NrdicPlatform *platform)
{
    return mergePlatform(&libraryState()->platform, platform);
}

// The library's unload hook: on purpose it releases nothing.  Index images
// are released by ENDDICTIONARY, and the popup belongs to the window system
// for the life of the process.
__attribute__((destructor)) static void unloadLibrary() {}
