// The record matcher: one block of the slot's dictionary cut into records,
// the matches appended to the result text.
#ifndef NRDIC_MATCHER_H
#define NRDIC_MATCHER_H

#include "block_cache.h"
#include "dicstate.h"
#include "formats.h"
#include "index_format.h"

#include <cstdint>

// What one block gave.
enum DicMatch : int16_t {
    DIC_MATCH_NONE = 0,   // nothing written
    DIC_MATCH_FOUND = 1,  // result entries written, no nearby entry
    DIC_MATCH_NEARBY = 2, // at least one nearby entry written (non-exact mode)
};

// How the walk may go on after a block.
enum DicBlockEnd : int16_t {
    DIC_BLOCK_GO_ON = 0, // the walk goes on, unless the result limit was reached
    DIC_BLOCK_STOP = 1,  // a headword past the word, a block that could not be
                         // read, or a full result buffer: the walk ends
    DIC_BLOCK_CAPPED = 2, // the result text passed 20480 bytes: the block
                          // ended there, and so does the walk unless the
                          // result limit is above 1000
};

struct DicBlockOutcome {
    DicMatch result;
    DicBlockEnd end;
};

// Reads one block into the block buffer, cuts it into records and appends
// the matches to the result text.
DicBlockOutcome matchDicBlock(DicState *st, const DicIndexImage *img, const char *word,
                              const char *following, uint32_t blockOffset, uint16_t blockLength,
                              int16_t previous, int16_t exact);
// The same for the block of index entry `entry`; on the fast path the block
// is noted for later walks (block_notes.h).
DicBlockOutcome matchDicEntry(DicState *st, const DicIndexImage *img, int entry, uint32_t blockOffset,
                              uint16_t blockLength, const char *word, const char *following,
                              int16_t previous, int16_t exact);

// A word as the matcher compares it with the records of an image's blocks,
// worked out once for a walk over many blocks.
struct DicMatchWord {
    const char *word;
    size_t length;
    bool japanese; // hasKanaOrLeadByte
    DicLeadWord lead;
    unsigned char leadArea[DIC_LEAD_AREA];
};
// japanese: hasKanaOrLeadByte(word), known to the caller.
void prepareMatchWord(const DicIndexImage *img, const char *word, bool japanese, DicMatchWord *out);
// matchDicEntry for a prepared word.
DicBlockOutcome matchDicEntryFor(DicState *st, const DicIndexImage *img, int entry, uint32_t blockOffset,
                                 uint16_t blockLength, DicMatchWord &word, const char *following,
                                 int16_t previous, int16_t exact);

#endif
