// The index loader and cache: makes a slot's index image current and checks
// that the dictionary has not changed since its index was built.
#ifndef NRDIC_INDEX_LOAD_H
#define NRDIC_INDEX_LOAD_H

#include "dicstate.h"
#include "index_format.h"

#include <cstdint>

// Fills out (entryCount * 6 bytes) with the folded keys of an image.
void foldDicKeys(const DicIndexImage *img, unsigned char *out);
// Works out the keyOrder bits of an image's entries (foldedKeys made).
uint16_t findKeyOrder(const DicIndexImage *img);

// Makes *slot a current, validated image of the index at indexPath, or
// leaves it null (old image released) and returns 0 after telling the user
// (no message for a null or empty path or when memory ran out).
int16_t loadDicIndex(DicState *st, const char *indexPath, DicIndexImage **slot);
// 1 when the dictionary opens and its DOS time and date equal stored;
// otherwise 0 after a message box.
int16_t checkDicFileTime(DicState *st, const char *dicPath, uint32_t stored);
// Releases an image; null is allowed.  Result 1.
int16_t freeDicIndex(DicIndexImage *img);

#endif
