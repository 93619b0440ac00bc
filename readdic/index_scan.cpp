// The index scan and block walk: one look-up of one word form in one
// dictionary.  The word's first six bytes are compared with the block keys
// to find the first block that can hold the word; the walk starts one entry
// before it (a block key is only six bytes, so headwords that share them may
// end the block before) and hands at most 20 blocks to the matcher.
#include "dicsearch.h"
#include "formats.h"
#include "wstr.h"

#include <cstring>

namespace {

enum : int { WALK_BLOCKS = 20 };

// Where the walk starts: from -1 (the step back from entry 0) to the last
// entry.
int findStartEntry(const DicIndexImage *img, const char *key, bool japanese)
{
    char type = dicType(img);
    bool folded = foldsCase(type) != 0;
    int count = img->entryCount;
    for (int i = 0; i < count; ++i) {
        const char *blockKey = entryKey(img, i);
        int c;
        if (japanese) {
            // A Japanese word is placed by bytes, and stops at the first block
            // that begins with its first two bytes, so that the walk also
            // covers the shorter headwords that begin it.
            c = std::strncmp(key, blockKey, DIC_KEY_SIZE);
            if (c > 0 && std::memcmp(key, blockKey, 2) == 0) c = 0;
        } else if (folded) {
            c = foldCompareN(key, blockKey, DIC_KEY_SIZE);
        } else {
            c = std::strncmp(key, blockKey, DIC_KEY_SIZE);
        }
        if (c > 0) {
            if (i == count - 1) return i;
            continue;
        }
        if (c == 0) return i - 1;
        return i == 0 ? 0 : i - 1;
    }
    return count - 1;
}

} // namespace

int16_t searchDicIndex(DicState *st, const DicIndexImage *img, const char *word, const char *following,
                       int16_t exact, int16_t *stop)
{
    bool japanese = hasKanaOrLeadByte(word) != 0;

    // The search key: the word's first six bytes, padded with spaces, cut by
    // bytes exactly as the block keys are.
    char key[DIC_KEY_SIZE + 1];
    size_t n = strnlen(word, DIC_KEY_SIZE);
    std::memcpy(key, word, n);
    std::memset(key + n, ' ', DIC_KEY_SIZE - n);
    key[DIC_KEY_SIZE] = '\0';

    int16_t result = 0;
    int16_t previous = 0;
    if (img->entryCount == 0) return 0;

    int start = findStartEntry(img, key, japanese);
    for (int step = 0; step < WALK_BLOCKS; ++step) {
        int p = start + step;
        if (p < 0) continue; // the step back from entry 0 still counts
        if (p >= img->entryCount) break;
        int16_t r = matchDicBlock(st, img, word, following, entryOffset(img, p), entryLength(img, p), previous,
                                  exact, stop);
        previous = r;
        if (r != 0) result = r;
        if (*stop != 0 || st->resultCount >= st->resultLimit) break;
    }
    return result;
}
