// The word-form strategy: the forms of a word looked up in one slot, and
// the cut every look-up word gets first.
#ifndef NRDIC_WORD_FORMS_H
#define NRDIC_WORD_FORMS_H

#include "dicstate.h"
#include "index_format.h"

#include <cstddef>
#include <cstdint>

// The word-form strategy for one slot: appends the slot's entries to the
// result text.
void lookupWordForms(DicState *st, const DicIndexImage *img, int16_t useInflection,
                     const char *word, const char *following, int16_t fallbackSearch);

// Cuts a word to at most 127 bytes without splitting a double-byte
// character, into out (DIC_WORD_AREA bytes).  Result: its bytes.
size_t cutWord(const char *word, char *out);

#endif
