// The look-up driver and the exports: DICSTART walks the five dictionary
// slots, has each slot's index made current, lets the word-form strategy
// append the slot's entries, and ends each slot's output with a separator
// line.
#include "driver.h"

#include "block_cache.h"
#include "index_load.h"
#include "matcher.h"
#include "messages.h"
#include "paths.h"
#include "platform.h"
#include "popup.h"
#include "result_text.h"
#include "word_forms.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// After a slot's search: whether everything read came from one unchanged
// version of the dictionary.  A dictionary kept open is asked once whether
// it was written while it was read (its watch, or else its file); one
// opened for this look-up only is closed again.
bool dictionaryHeld(DicState *st, DicIndexImage *img)
{
    DicOpenDictionary *dic = img->dic;
    bool held = !dic->changed;
    if (held && dic->readNow && dic->hasInfo && !(filesWatchable(st->platform) && watchQuiet(img->watch))) {
        NrdicPlatform &p = st->platform;
        NrdicFileInfo now{};
        held = fileStampOpen(p, dic->file, &now) && sameFile(now, dic->info);
    }
    if (!dic->hasInfo) closeDicDictionary(img);
    return held;
}

// The full paths of a slot's index and dictionary.  The headless backend
// makes an absolute path full by its spelling alone, so for the same
// spelling they are the same every time and are worked out once; a
// relative one hangs on the current directory, and a host's backend may
// answer otherwise, so those are worked out at every look-up.
const DicSlotPaths &slotPaths(DicState *st, int slot, const char *path)
{
    DicSlotPaths &kept = st->slotPaths[slot];
    bool keepable = path[0] == '/' && st->platform.fullPath == headlessPlatform()->fullPath;
    if (keepable && kept.spelled == path) return kept;
    kept.spelled = keepable ? path : "";
    kept.indexFull = fullPathOf(st, deriveIndexPath(path).c_str());
    kept.dicFull = fullPathOf(st, path);
    return kept;
}

} // namespace

int16_t endDictionary(DicState *st)
{
    freeDicState(st);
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
    st->resultFull = false;
    // A limit below 1 acts as 1: taken as it is, the walk would end after
    // its first block even where that block gave no entry.
    st->resultLimit = limit < 1 ? 1 : limit;
    result[0] = '\0';
    blocksOfNewLookUp(st);
    host->loadOk = 1;

    char cut[DIC_WORD_AREA];
    cutWord(word, cut);
    const char *follow = following ? following : "";

    bool searched = false;
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        const char *path = st->settings.dicPath[i];
        if (!st->settings.enabled[i] || path == nullptr || *path == '\0') continue;
        const DicSlotPaths &paths = slotPaths(st, i, path);
        if (!loadResolvedIndex(st, paths.indexFull, paths.dicFull, &st->slotImage[i], &st->slotRejected[i])) {
            host->loadOk = 0;
            searched = false;
            break;
        }
        size_t before = st->resultLength;
        DicIndexImage *img = st->slotImage[i];
        img->dic->readNow = 0;
        beginImageSearch(img);
        st->lookupForms(st, img, st->settings.useInflection[i], cut, follow, st->settings.fallbackSearch);
        if (!dictionaryHeld(st, img)) {
            // The dictionary changed while it was searched (a block came
            // short, or the file was written meanwhile): what was read of it
            // is dropped, and the slot fails as one whose dictionary changed
            // since its index was built.
            st->resultLength = before;
            result[before] = '\0';
            st->resultFull = false;
            showMessage(st, lookupMessageOwner(st), kMsgUpdated, img->dicPath);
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

static_assert(NRDIC_SEPARATOR_ROOM == DIC_SEPARATOR_MAX + 1, "the room the header promises for the separator");

NRDIC_EXPORT int16_t DICSTARTEX(const char *word, const char *following, int16_t x, int16_t y,
                                int16_t showPopup, int16_t limit, char *result, size_t capacity,
                                DicSettings *settings)
{
    DicState *st = libraryState();
    int16_t r = dicStart(st, word, following, x, y, showPopup, limit, result, capacity, settings);
    // A look-up that succeeded but whose text the capacity cut says so.
    return r == 1 && st->resultFull ? (int16_t)NRDIC_START_CUT : r;
}

NRDIC_EXPORT int16_t DICSETPLATFORM(const NrdicPlatform *platform)
{
    return mergePlatform(&libraryState()->platform, platform);
}

// The library's unload hook: on purpose it releases nothing.  Index images
// are released by ENDDICTIONARY, and the popup belongs to the window system
// for the life of the process.
__attribute__((destructor)) static void unloadLibrary() {}
