// The index scan and block walk: finds where a word stands among the block
// keys and walks the blocks from there.
#ifndef NRDIC_INDEX_SCAN_H
#define NRDIC_INDEX_SCAN_H

#include "dicstate.h"
#include "index_format.h"
#include "matcher.h"

#include <cstdint>

// Looks one form up in one dictionary: finds the start entry from the block
// keys, steps one entry back and walks the blocks until a headword past the
// word, the result limit, a block that cannot be read or the last block
// ends the walk.  Result: the last block's result that was not
// DIC_MATCH_NONE (DIC_MATCH_FOUND in exact mode means entries were written).
DicMatch searchDicIndex(DicState *st, const DicIndexImage *img, const char *word,
                        const char *following, int16_t exact);

#endif
