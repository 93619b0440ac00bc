// The record matcher: one block cut into records, matches appended to the
// result text.
#ifndef NRDIC_MATCHER_H
#define NRDIC_MATCHER_H

#include "dicstate.h"
#include "index_format.h"

#include <cstdint>

// Reads one block into the block buffer, cuts it into records and appends
// the matches to the result text.  Result 0, 1 or 2 as above; *stop is 1
// when the walk must end.
int16_t matchDicBlock(DicState *st, const DicIndexImage *img, const char *word,
                      const char *following, uint32_t blockOffset, uint16_t blockLength,
                      int16_t previous, int16_t exact, int16_t *stop);

#endif
