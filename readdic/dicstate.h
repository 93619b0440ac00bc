// The library state: the settings copy, the slot images, the result text of
// the current look-up, the popup and the build dialog.  This header
// declares the state and its life cycle only; each module that works on it
// has a header of its own.
//
// The exports use one DicState of the library (libraryState()).  Every
// internal operation takes the state it works on, so that the tests, the
// tools and the benchmarks can own states of their own (one per thread for
// parallel look-ups).  None of this is installed: hosts have nrdic16.h.
#ifndef NRDIC_DICSTATE_H
#define NRDIC_DICSTATE_H

#include "nrdic16.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

struct DicIndexImage;
struct DicState;
struct WatchQueue;

// Marks the C exports of libnrdic16.so; everything else stays hidden.
#define NRDIC_EXPORT extern "C" __attribute__((visibility("default")))

enum : int {
    DIC_BLOCK_BUFFER = 16384, // largest block the matcher reads
    DIC_LINE_BUFFER = 4096,   // the builder's line buffers
    DIC_LINE_LIMIT = 4086,    // bytes of a line the builder reads at once
    DIC_SORT_KEY = 512,       // the builder's previous sort key
    DIC_WORD_AREA = 128,      // word forms are built in areas of this size
    DIC_TEXT_CAP = 20480,     // the matcher stops adding past this
    DIC_SEPARATOR_MAX = 18,   // "　〓〓〓 N 〓〓〓\n" in bytes
};

// Blocks of the slots' dictionaries, kept on the fast path for later
// reads: a word's forms and passes walk the same blocks again, and running
// text keeps coming back to the blocks of its common words.  A block is
// kept for one opening of its dictionary (DicOpenDictionary::serial).  A
// dictionary kept open is checked against its file at every look-up before
// a kept block can serve (its image, and with it its serial, is dropped
// when it changed); one opened for a single look-up gets a new serial at
// its next opening, so its blocks serve that look-up only.  A block's place
// is one of the DIC_CACHED_WAYS of the set its offset falls in.  A new one
// replaces the set's least recently asked for among those not asked for
// again since they were read (most blocks of running text are asked for
// once, and would otherwise push out the blocks of its common words), or,
// when every one was, the least recently asked for.  A block the look-up
// under way asked for is never of the first kind: it is read once per
// look-up, however many forms and passes need it.
enum : int { DIC_CACHED_SETS = 32, DIC_CACHED_WAYS = 8, DIC_CACHED_BLOCKS = DIC_CACHED_SETS * DIC_CACHED_WAYS };
struct DicBlockCache {
    struct Entry {
        uint64_t dic;         // serial of the opening it was read from; 0: empty
        uint64_t asked;       // when it was last asked for (tick)
        uint32_t offset;
        uint16_t length;
        bool keyChecked;      // read with its key checked against key
        bool askedAgain;      // asked for since it was read
        char key[6];
        uint16_t place;       // 1 + the place its blocks are read into; 0: none yet
    };
    Entry entries[DIC_CACHED_BLOCKS];
    uint64_t tick;            // counts the blocks asked for
    uint64_t lookUpFrom;      // tick when the look-up under way began
    uint16_t placesGiven;     // places given to entries so far, in order
    struct Free {
        void operator()(unsigned char *p) const { std::free(p); }
    };
    std::unique_ptr<unsigned char[], Free> bytes; // the blocks' places, made on first use
};

// The per-slot search the driver calls; the word-form strategy, or a test
// double standing in for it.
typedef void (*DicLookupFn)(DicState *st, const DicIndexImage *img, int16_t useInflection, const char *word,
                            const char *following, int16_t fallbackSearch);

// What a slot remembers of an index that was found not to fit its
// dictionary: the same pair of files fails again without being read.
struct DicRejection {
    int16_t set;
    std::string indexPath, dicPath;
    NrdicFileInfo index, dic;
    bool dicPresent;
};

// A slot's paths as the last look-up worked them out: its dictionary as
// the host spelt it, and the full paths of its index and dictionary.
struct DicSlotPaths {
    std::string spelled, indexFull, dicFull;
};

struct DicState {
    // Look-up (driver, matcher, word forms).
    DicSettings settings;                   // copy of the host's record
    DicIndexImage *slotImage[NRDIC_SLOTS];  // cached index per slot
    char *resultText;                       // the caller's buffer
    size_t resultCapacity;                  // its size, NUL included
    size_t resultLength;                    // bytes of text now in it
    bool resultFull;                        // an append did not fit: stop
    int16_t resultLimit;
    int16_t resultCount;
    bool resultCapped;                      // the text passed its cap in this pass
    DicLookupFn lookupForms;               // lookupWordForms unless a test replaces it
    unsigned char blockBuffer[DIC_BLOCK_BUFFER + 1]; // + guard byte, always 0
    uint32_t blockBufferUsed; // bytes at its start that may not be zero
    unsigned char noteBuffer[DIC_BLOCK_BUFFER + 1];  // where a block is noted
    DicBlockCache blockCache;               // the fast path's kept blocks
    uint64_t dicOpenings;                   // the last serial given to an opened dictionary
    DicRejection slotRejected[NRDIC_SLOTS]; // per slot: an index found not to fit
    DicSlotPaths slotPaths[NRDIC_SLOTS];    // per slot: its paths, kept where they cannot change
    WatchQueue *watchQueue;                 // the slots' file watches (made on first use); owned
    // 1 makes look-ups and builds take their plain paths (linear index scan,
    // byte-by-byte reading) instead of the fast ones; the answers and the
    // files opened are the same either way.  The benchmarks' regression check
    // compares the two.
    bool plainSearch;

    // Result popup.
    NrHandle popupWindow;
    NrHandle popupFont;        // font of the text the popup keeps
    std::string popupText;     // the text the popup shows, kept for repaints
    int16_t popupTextLeft, popupTextTop, popupTextRight, popupTextBottom;
    int16_t popupWidth, popupHeight; // client size the library gave the popup

    // Build dialog (DICMAKEINDEX).  The counters live as long as the state:
    // a build that reads fewer than 1001 records pumps once the passes of
    // earlier builds bring the count there.
    NrHandle buildOwner;
    NrHandle buildDialog;
    bool building;             // a build is running: a second one is refused
    int16_t pumpCounter;       // passes of the builder since the last pump
    int32_t lastPercent;       // the percentage the progress line shows

    // The platform backend the state works through.
    NrdicPlatform platform;
};

// Puts a state into its loaded condition: everything zero, lastPercent -1,
// the headless backend.  Call freeDicState before dropping a state that has
// loaded indexes.
void initDicState(DicState *st);
// Releases the slot images (as ENDDICTIONARY).
void freeDicState(DicState *st);

// The one state of the library that the exports use.
DicState *libraryState();

#endif
