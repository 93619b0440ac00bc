// The index scan and block walk: finds where a word stands among the block
// keys and walks the blocks from there.
#ifndef NRDIC_INDEX_SCAN_H
#define NRDIC_INDEX_SCAN_H

#include "dicstate.h"
#include "index_format.h"
#include "matcher.h"

#include <cstdint>

// Where an earlier look-up of one dictionary's forms found its start among
// the block keys: a later form's start lies on the same side of it as the
// form's key, mostly near it, and is looked for from there (the fast path
// of an English word, over keys in order).  Empty when known is false.
struct DicStartHint {
    bool known;
    bool folded;              // the key is folded, as the dictionary compares
    unsigned char key[6];     // the search key as compared
    int first;                // the first entry whose key it does not sort after
};

// Looks one form up in one dictionary: finds the start entry from the block
// keys, steps one entry back and walks the blocks until a headword past the
// word, the result limit, a block that cannot be read or the last block
// ends the walk.  Result: the last block's result that was not
// DIC_MATCH_NONE (DIC_MATCH_FOUND in exact mode means entries were written).
// hint, when given, is an earlier start in the same dictionary, and is
// made this look-up's.
DicMatch searchDicIndex(DicState *st, const DicIndexImage *img, const char *word,
                        const char *following, int16_t exact, DicStartHint *hint = nullptr);

#endif
