// The index scan and block walk: finds where a word stands among the block
// keys and walks the blocks from there.
#ifndef NRDIC_INDEX_SCAN_H
#define NRDIC_INDEX_SCAN_H

#include "dicstate.h"
#include "index_format.h"

#include <cstdint>

// Looks one form up in one dictionary: finds the start entry from the block
// keys, steps one entry back and walks at most 20 blocks.  Result 0 (nothing
// written), 1 (matching entries written) or 2 (nearby entries listed).
int16_t searchDicIndex(DicState *st, const DicIndexImage *img, const char *word,
                       const char *following, int16_t exact, int16_t *stop);

#endif
