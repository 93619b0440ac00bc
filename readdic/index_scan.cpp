// The index scan and block walk: one look-up of one word form in one
// dictionary.  The word's first six bytes are compared with the block keys
// to find the first block that can hold the word; the walk starts one entry
// before it (a block key is only six bytes, so headwords that share them may
// end the block before) and hands the blocks to the matcher until a
// headword past the word, the result limit or the last block ends it.  A
// Japanese word's walk covers every block of the headwords that begin with
// its first character up to its own; blocks that cannot change the answer
// are passed over unread once they are known (block_notes.h).
#include "index_scan.h"

#include "block_notes.h"
#include "formats.h"
#include "index_load.h"
#include "matcher.h"
#include "sjis.h"

#include <cstring>

namespace {

enum : int16_t { COUNT_AT_CAP = 1000 }; // a capped text stands for this many entries

// The search key against the block key of entry i: negative, 0 or
// positive.
int compareKey(const DicIndexImage *img, const char *key, int i, bool japanese, bool folded)
{
    const char *blockKey = entryKey(img, i);
    if (japanese) {
        // A Japanese word stops at the first block that begins with its
        // first two bytes, so that the walk also covers the shorter
        // headwords that begin it.  It is placed by bytes, except that one
        // beginning with ASCII bytes is placed folded in the folding types,
        // as those dictionaries are sorted.
        if (folded && (unsigned char)key[0] < 0x80) {
            int c = foldCompareN(key, blockKey, DIC_KEY_SIZE);
            if (c > 0 && foldCompareN(key, blockKey, 2) == 0) c = 0;
            return c;
        }
        int c = std::strncmp(key, blockKey, DIC_KEY_SIZE);
        if (c > 0 && std::memcmp(key, blockKey, 2) == 0) c = 0;
        return c;
    }
    if (folded) return foldCompareN(key, blockKey, DIC_KEY_SIZE);
    return std::strncmp(key, blockKey, DIC_KEY_SIZE);
}

// The folded search key (no zero byte) against block key i as foldDicKey
// folds it (index_load.h), compared as memcmp compares the folded keys:
// folded byte by byte as far as they agree.
int compareWithFoldedKey(const unsigned char *folded, const char *blockKey)
{
    const unsigned char *b = (const unsigned char *)blockKey;
    bool second = false; // b[j] is the second byte of a pair
    for (int j = 0; j < DIC_KEY_SIZE; ++j) {
        // A zero byte cuts the key: the rest reads as zero bytes, below
        // every byte of the search key.
        if (b[j] == 0) return 1;
        unsigned char f = second ? b[j] : asciiToUpper(b[j]);
        if (folded[j] != f) return folded[j] < f ? -1 : 1;
        second = !second && sjisIsLead(b[j]);
    }
    return 0;
}

// Where the walk starts: from -1 (the step back from entry 0) to the last
// entry.  The first entry whose key the search key does not sort after
// decides: the walk starts one entry before it (at entry 0 when the search
// key sorts before the first key); when there is none, at the last entry.
int findStartEntry(const DicState *st, const DicIndexImage *img, const char *key, bool japanese, DicStartHint *hint)
{
    bool folded = foldsCase(dicType(img)) != 0;
    int count = img->entryCount;
    // Keys in the order of the comparison make "the search key sorts after
    // key i" true for a run of entries from the first one, and false after
    // it: the end of that run can be bisected.  For a Japanese word that
    // holds exactly when key i's first two bytes sort before the word's
    // (the word holds no zero byte), so the keys' first two bytes must
    // ascend, or, for a word that begins with a byte of 0x80 or more, those
    // of the keys that begin so (all others sort before the word).
    bool ordered;
    if (japanese && folded && (unsigned char)key[0] < 0x80)
        ordered = (img->keyOrder & DIC_KEYS_FOLDED_PAIRS) != 0;
    else if (japanese)
        ordered = (img->keyOrder & DIC_KEYS_PAIRS) != 0 ||
                  ((img->keyOrder & DIC_KEYS_HIGH_PAIRS) != 0 && (unsigned char)key[0] >= 0x80);
    else
        ordered = (img->keyOrder & (folded ? DIC_KEYS_FOLDED : DIC_KEYS_BYTES)) != 0;
    int first = 0, c = 1;
    if (!st->plainSearch && ordered) {
        // The folded comparison of two keys is the byte comparison of their
        // folded forms (the search key holds no zero byte).
        char foldedKey[DIC_KEY_SIZE + 1];
        bool byFolded = folded && !japanese;
        if (byFolded) {
            // Without lead bytes folding goes byte by byte.
            for (int j = 0; j <= DIC_KEY_SIZE; ++j) foldedKey[j] = (char)asciiToUpper((unsigned char)key[j]);
        } else {
            std::memcpy(foldedKey, key, sizeof foldedKey);
            sjisUpper(foldedKey);
        }
        auto compareAt = [&](int i) {
            if (byFolded) return compareWithFoldedKey((const unsigned char *)foldedKey, entryKey(img, i));
            return compareKey(img, key, i, japanese, folded);
        };
        int lo = 0, hi = count;
        // An earlier start of the same kind bounds this one on one side;
        // the steps from it double until they pass this one.
        const unsigned char *asCompared = byFolded ? (const unsigned char *)foldedKey : (const unsigned char *)key;
        bool hinted = hint != nullptr && !japanese;
        if (hinted && hint->known && hint->folded == folded) {
            int side = std::memcmp(asCompared, hint->key, DIC_KEY_SIZE), b = hint->first;
            if (side == 0) {
                lo = hi = b;
            } else if (side > 0) {
                lo = b;
                for (int step = 1; lo + step - 1 < hi; step *= 2) {
                    int probe = lo + step - 1;
                    if (compareAt(probe) <= 0) {
                        hi = probe;
                        break;
                    }
                    lo = probe + 1;
                }
            } else {
                hi = b;
                for (int step = 1; hi - step >= lo; step *= 2) {
                    int probe = hi - step;
                    if (compareAt(probe) > 0) {
                        lo = probe + 1;
                        break;
                    }
                    hi = probe;
                }
            }
        }
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (compareAt(mid) > 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        first = lo;
        if (first < count) c = compareAt(first);
        if (hinted) {
            hint->known = true;
            hint->folded = folded;
            std::memcpy(hint->key, asCompared, DIC_KEY_SIZE);
            hint->first = first;
        }
    } else {
        for (; first < count; ++first)
            if ((c = compareKey(img, key, first, japanese, folded)) <= 0) break;
    }
    if (first == count) return count - 1;
    if (c == 0) return first - 1;
    return first == 0 ? 0 : first - 1;
}

} // namespace

DicMatch searchDicIndex(DicState *st, const DicIndexImage *img, const char *word, const char *following,
                        int16_t exact, DicStartHint *hint)
{
    bool japanese = hasKanaOrLeadByte(word) != 0;

    // The search key: the word's first six bytes, padded with spaces, cut by
    // bytes exactly as the block keys are.
    char key[DIC_KEY_SIZE + 1];
    size_t n = strnlen(word, DIC_KEY_SIZE);
    std::memcpy(key, word, n);
    std::memset(key + n, ' ', DIC_KEY_SIZE - n);
    key[DIC_KEY_SIZE] = '\0';

    DicMatch result = DIC_MATCH_NONE;
    DicMatch previous = DIC_MATCH_NONE;
    if (img->entryCount == 0) return result;

    int start = findStartEntry(st, img, key, japanese, hint);
    // Blocks already noted may be passed over: the fast path only.
    const DicBlockNotes *notes = st->plainSearch ? nullptr : img->notes;
    DicNoteWord noteWord;
    if (notes != nullptr) prepareNoteWord(dicType(img), word, &noteWord);
    DicMatchWord matchWord;
    prepareMatchWord(img, word, japanese, &matchWord);
    for (int p = start < 0 ? 0 : start; p < img->entryCount; ++p) {
        if (notes != nullptr && blockCannotAnswer(notes, p, &noteWord, st->settings.phraseMatch != 0)) {
            previous = DIC_MATCH_NONE; // what the matcher would have said
            continue;
        }
        DicBlockOutcome r =
            matchDicEntryFor(st, img, p, entryOffset(img, p), entryLength(img, p), matchWord, following, previous, exact);
        previous = r.result;
        if (r.result != DIC_MATCH_NONE) result = r.result;
        if (r.end == DIC_BLOCK_STOP) break;
        // Once the text passed its cap, the pass counts as having written
        // 1000 entries: the walks end unless the limit is higher.
        if (r.end == DIC_BLOCK_CAPPED) st->resultCapped = true;
        if ((st->resultCapped ? (int16_t)COUNT_AT_CAP : st->resultCount) >= st->resultLimit) break;
        // Notes made by this walk serve its later blocks too.
        if (notes == nullptr && !st->plainSearch && img->notes != nullptr) {
            notes = img->notes;
            prepareNoteWord(dicType(img), word, &noteWord);
        }
    }
    return result;
}
