// The look-up driver: what DICSTART, DICSTARTEX and ENDDICTIONARY do, on a
// given state.
#ifndef NRDIC_DRIVER_H
#define NRDIC_DRIVER_H

#include "dicstate.h"

#include <cstddef>
#include <cstdint>

int16_t dicStart(DicState *st, const char *word, const char *following, int16_t x, int16_t y,
                 int16_t showPopup, int16_t limit, char *result, size_t capacity,
                 DicSettings *settings);
// Releases every slot's index image.  Result 1.
int16_t endDictionary(DicState *st);

#endif
