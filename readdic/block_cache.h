// A block's text for the matcher: kept blocks on the fast path (DicBlockCache
// in dicstate.h), the block buffer on the plain path.
#ifndef NRDIC_BLOCK_CACHE_H
#define NRDIC_BLOCK_CACHE_H

#include "dicstate.h"

#include <cstddef>
#include <cstdint>

// Zero bytes after a kept block: every reading of its text ends within them
// (a line end is looked for 16 bytes at a time, from no further than the
// first of them).
constexpr size_t KEPT_PAD = 16;

// The block at offset as read, with zero bytes after it, or null when it
// cannot be read (see readDicBlock).  On the fast path it lies where it is
// kept, KEPT_PAD zero bytes after it; on the plain path, or without room to
// keep blocks, in the block buffer.
const unsigned char *blockText(DicState *st, const DicIndexImage *img, uint32_t offset, uint16_t length,
                               const char *key);

// Puts a block's text (from blockText) into the block buffer, where the
// matcher cuts it.
void intoBlockBuffer(DicState *st, const unsigned char *text, uint16_t length);

// Reads a block of the slot's dictionary whole into the block buffer, the
// rest of which reads as zero bytes.  false when it cannot be read; a read
// that comes short, or a block that does not begin with its key (null: not
// checked) while the dictionary is checked so, marks the dictionary as
// changed (img->dic->changed): it is not the file the index was made for.
// On the fast path a block read before from the same opening of the
// dictionary is copied from where it was kept instead (DicBlockCache).
bool readDicBlock(DicState *st, const DicIndexImage *img, uint32_t offset, uint16_t length,
                  const char *key = nullptr);

// Marks the start of a look-up: the blocks it asks for from here on stay
// kept until it ends (as room allows), whatever the blocks asked for again.
void blocksOfNewLookUp(DicState *st);

// Empties the blocks kept for the fast path's later reads (DicBlockCache),
// for tests and measurements that must see every read.
void forgetKeptBlocks(DicState *st);

#endif
