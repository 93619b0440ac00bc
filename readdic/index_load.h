// The index loader and cache: makes a slot's index image current and checks
// that the dictionary has not changed since its index was built.
#ifndef NRDIC_INDEX_LOAD_H
#define NRDIC_INDEX_LOAD_H

#include "dicstate.h"
#include "index_format.h"

#include <cstdint>
#include <string>

// The block key of entry i as a case-folded comparison sees it: cut at a
// zero byte, folded as sjisUpper folds a text, and filled up to 6 bytes
// with zero bytes (out: 6 bytes).  Folding a key costs less than the page
// faults of keeping all of them folded.
void foldDicKey(const DicIndexImage *img, int i, unsigned char *out);
// Fills out (entryCount * 6 bytes) with the folded keys of an image.
void foldDicKeys(const DicIndexImage *img, unsigned char *out);
// Works out the keyOrder bits of an image's entries from them and their
// folded keys (as foldDicKeys makes them).
uint16_t findKeyOrder(const DicIndexImage *img, const unsigned char *folded);
// Both in one pass over the keys, as the loader does: returns what
// findKeyOrder would, and fills out with the folded keys unless it is null.
uint16_t foldDicKeysFindingOrder(const DicIndexImage *img, unsigned char *out);

// Look-ups of an image that find its files by their stamps before they are
// watched instead (platform.h, watchFiles): the kernel keeps a process with
// watches a millisecond or more at its exit, which a short run would not
// win back.
constexpr uint32_t DIC_WATCH_AFTER = 256;

// Makes *slot a current, validated image of the index at indexPath for the
// slot's dictionary dicPath (whose date is checked and which the look-up
// reads), or leaves it null (old image released) and returns 0 after
// telling the user (no message for a null or empty path or when memory ran
// out).  The image is current while neither file changed: where the
// backend tells files apart (fileInfo), by their identity (device, inode,
// size, modification time in nanoseconds), else by their DOS stamps.
int16_t loadDicIndex(DicState *st, const char *indexPath, const char *dicPath, DicIndexImage **slot,
                     DicRejection *memo = nullptr);
// The same for paths already made full through the backend (fullPathOf).
int16_t loadResolvedIndex(DicState *st, const std::string &indexFull, const std::string &dicFull,
                          DicIndexImage **slot, DicRejection *memo);
// 1 when the dictionary opens and its DOS time and date equal stored;
// otherwise 0 after a message box.
int16_t checkDicFileTime(DicState *st, const char *dicPath, uint32_t stored);
// Releases an image and closes its dictionary; null is allowed.  Result 1.
int16_t freeDicIndex(DicIndexImage *img);
// Closes the image's dictionary (a look-up without identities opens it
// again).
void closeDicDictionary(DicIndexImage *img);
// Whether two identities are of the same version of one file.
bool sameFile(const NrdicFileInfo &a, const NrdicFileInfo &b);
// Called as a look-up begins to search an image.  The first look-up of an
// index reads its blocks as they come, and the look-ups after it note the
// blocks they read (img->notes), for the walks after them: a process that
// looks one word up reads most of its blocks once, and noting a block costs
// more than reading it through once.
void beginImageSearch(DicIndexImage *img);

#endif
