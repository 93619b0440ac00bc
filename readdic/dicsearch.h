// Dictionary search: record cutting by type, the index scan and block walk,
// record matching, the word-form strategy and English inflection.
#ifndef NRDIC_DICSEARCH_H
#define NRDIC_DICSEARCH_H

#include "dicindex.h"
#include "dicstate.h"

#include <cstdint>

// Looks one form up in one dictionary: finds the start entry from the block
// keys, steps one entry back and walks at most 20 blocks.  Result 0 (nothing
// written), 1 (matching entries written) or 2 (nearby entries listed).
int16_t searchDicIndex(DicState *st, const DicIndexImage *img, const char *word,
                       const char *following, int16_t exact, int16_t *stop);

// Reads one block into the block buffer, cuts it into records and appends
// the matches to the result text.  Result 0, 1 or 2 as above; *stop is 1
// when the walk must end.
int16_t matchDicBlock(DicState *st, const DicIndexImage *img, const char *word,
                      const char *following, uint32_t blockOffset, uint16_t blockLength,
                      int16_t previous, int16_t exact, int16_t *stop);

// The word-form strategy for one slot: appends the slot's entries to the
// result text.
void lookupWordForms(DicState *st, const DicIndexImage *img, int16_t useInflection,
                     const char *word, const char *following, int16_t fallbackSearch);

// Undoes one regular English inflection and looks each base form up.
// Result 1 when any look-up wrote an entry.
int16_t undoInflection(DicState *st, const DicIndexImage *img, const char *word,
                       const char *following);
// Copies the word named before the first "の過去" in the result text from
// start on into base (DIC_WORD_AREA bytes).  Result 1 when it copied one.
int16_t findIrregularBase(DicState *st, size_t start, char *base);

// The popup's display step: sizes, places, shows and draws the result text,
// or hides the popup for an empty text; sets settings->popupShown.
void showResultPopup(DicState *st, const char *text, int16_t x, int16_t y, DicSettings *host);
// Creates the popup once (INITDICTIONARY).
NrHandle initPopup(DicState *st);

#endif
