// English inflection and irregular forms.
#ifndef NRDIC_INFLECTION_H
#define NRDIC_INFLECTION_H

#include "dicstate.h"
#include "index_format.h"
#include "index_scan.h"

#include <cstddef>
#include <cstdint>

// Undoes one regular English inflection and looks each base form up.
// Result 1 when any look-up wrote an entry.
// hint as searchDicIndex's.
int16_t undoInflection(DicState *st, const DicIndexImage *img, const char *word,
                       const char *following, DicStartHint *hint = nullptr);
// Copies the word named before the first "の過去" in the result text from
// start on into base (DIC_WORD_AREA bytes).  Result 1 when it copied one.
int16_t findIrregularBase(DicState *st, size_t start, char *base);

#endif
