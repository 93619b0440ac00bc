// Where the matcher gets a block's text: read with pread from the slot's
// dictionary into the place it is kept in (the fast path), or into the block
// buffer (the plain path), and the checks that the file is still the one the
// index was made for.
#include "block_cache.h"

#include "formats.h"
#include "index_format.h"

#include <cstdlib>
#include <cstring>

namespace {

// Bytes of each kept block's place: the longest block, and the zero bytes
// after it that end every reading of its text (a line end is looked for 16
// bytes at a time, from no further than the first of them), rounded up to
// whole pages.  Only the zero bytes are written after a block, so a place's
// pages past a short block are never touched.  The places are one
// allocation, whose pages the system gives as they are first touched (each
// a fresh page, and a fresh page table for every 2 MiB): an entry gets the
// next place the first time it keeps a block, so that the blocks of a
// process that looks a few words up lie together instead of wherever their
// sets fall.  (The places are not aligned to pages: the allocation's own
// header shares the first page with the first place.)
constexpr size_t KEPT_PAGE = 4096;
constexpr size_t KEPT_STRIDE = ((size_t)DIC_BLOCK_BUFFER + KEPT_PAD + KEPT_PAGE - 1) / KEPT_PAGE * KEPT_PAGE;

unsigned char *keptBytes(DicBlockCache &c, int i)
{
    return c.bytes.get() + (size_t)(c.entries[i].place - 1) * KEPT_STRIDE;
}

// The first entry of the set where a block at offset is kept: the offset's
// Fibonacci hash, whose high bits spread offsets however far apart.
int keptSet(uint32_t offset)
{
    uint32_t h = offset * 2654435761u;
    return (int)((uint64_t)h * DIC_CACHED_SETS >> 32) * DIC_CACHED_WAYS;
}

// The kept copy of a block of the opening dic, or null.  A block whose key
// must be checked is taken only from a read that checked it.
const unsigned char *keptBlock(DicState *st, uint64_t dic, uint32_t offset, uint16_t length, const char *key)
{
    DicBlockCache &c = st->blockCache;
    if (!c.bytes) return nullptr;
    int first = keptSet(offset);
    for (int i = first; i < first + DIC_CACHED_WAYS; ++i) {
        DicBlockCache::Entry &e = c.entries[i];
        if (e.offset == offset && e.dic == dic && e.length == length &&
            (key == nullptr || (e.keyChecked && std::memcmp(e.key, key, sizeof e.key) == 0))) {
            e.asked = ++c.tick;
            e.askedAgain = true;
            return keptBytes(c, i);
        }
    }
    return nullptr;
}

// A place for a block of the opening dic at offset: its own when it is kept
// already (with another key), else an empty one of its set or the one it
// gives up (DicBlockCache).  The place is marked empty until the block is
// read into it.  -1 when there is no room for the kept blocks.
int keepingPlace(DicState *st, uint64_t dic, uint32_t offset, uint16_t length)
{
    DicBlockCache &c = st->blockCache;
    if (!c.bytes) {
        c.bytes.reset((unsigned char *)std::malloc((size_t)DIC_CACHED_BLOCKS * KEPT_STRIDE));
        if (!c.bytes) return -1;
        for (DicBlockCache::Entry &e : c.entries) e = DicBlockCache::Entry{};
        c.placesGiven = 0;
    }
    int first = keptSet(offset), place = -1, once = -1, oldest = first;
    for (int i = first; i < first + DIC_CACHED_WAYS; ++i) {
        const DicBlockCache::Entry &e = c.entries[i];
        if (e.dic == dic && e.offset == offset && e.length == length) {
            place = i;
            break;
        }
        if (e.asked < c.entries[oldest].asked) oldest = i;
        if (!e.askedAgain && e.asked <= c.lookUpFrom && (once < 0 || e.asked < c.entries[once].asked)) once = i;
    }
    if (place < 0) place = once >= 0 ? once : oldest;
    if (c.entries[place].place == 0) c.entries[place].place = ++c.placesGiven;
    c.entries[place].dic = 0; // no opening has serial 0
    c.entries[place].asked = 0;
    c.entries[place].askedAgain = false;
    return place;
}

// Marks place i as holding the block now in it (key: the key it was checked
// against, or null), with zero bytes after it.
void keptNow(DicState *st, int i, uint64_t dic, uint32_t offset, uint16_t length, const char *key)
{
    DicBlockCache &c = st->blockCache;
    DicBlockCache::Entry &e = c.entries[i];
    e.dic = dic;
    e.asked = ++c.tick;
    e.offset = offset;
    e.length = length;
    e.keyChecked = key != nullptr;
    if (key != nullptr) std::memcpy(e.key, key, sizeof e.key);
    std::memset(keptBytes(c, i) + length, 0, KEPT_PAD);
}

// Clears what an earlier block left in the block buffer past length bytes.
void clearPast(DicState *st, uint16_t length)
{
    if (st->plainSearch)
        std::memset(st->blockBuffer, 0, sizeof st->blockBuffer);
    else if (length < st->blockBufferUsed)
        std::memset(st->blockBuffer + length, 0, st->blockBufferUsed - length);
    st->blockBufferUsed = length;
}

// The slot's dictionary open for reading, as readDicBlock needs it; false
// when it cannot be read.
bool dictionaryReadable(DicState *st, const DicIndexImage *img)
{
    NrdicPlatform &pf = st->platform;
    DicOpenDictionary *dic = img->dic;
    if (dic == nullptr || dic->changed) return false;
    if (dic->file != nullptr) return true;
    // Without file identities the dictionary is opened once per look-up
    // and must still have the stamp its index was made for.
    dic->file = pf.fileOpen(pf.user, img->dicPath, NRDIC_FILE_READ);
    if (dic->file == nullptr) return false;
    dic->serial = ++st->dicOpenings;
    dic->close = pf.fileClose;
    dic->closeUser = pf.user;
    uint16_t t = 0, d = 0;
    if (!pf.fileTime(pf.user, dic->file, &t, &d) || ((uint32_t)t | (uint32_t)d << 16) != dicFileTime(img)) {
        dic->changed = 1;
        return false;
    }
    return true;
}

// Reads the block at offset whole into dest (at least length bytes).  A
// block of the index that the file does not hold whole, or (checkKey: when
// the stamps could not tell) that does not begin as the index says, marks
// the dictionary as changed: the file is not the one the index was made
// for.  Result: whether dest holds the block.
bool readBlockInto(DicState *st, const DicIndexImage *img, uint32_t offset, uint16_t length, const char *key,
                   bool checkKey, unsigned char *dest)
{
    NrdicPlatform &pf = st->platform;
    DicOpenDictionary *dic = img->dic;
    bool positioned = pf.fileReadAt != nullptr;
    if (!positioned && !pf.fileSeek(pf.user, dic->file, offset)) return false;
    uint32_t got = 0;
    while (got < length) {
        int32_t r = positioned ? pf.fileReadAt(pf.user, dic->file, offset + got, dest + got, length - got)
                               : pf.fileRead(pf.user, dic->file, dest + got, length - got);
        if (r <= 0) break;
        got += (uint32_t)r;
    }
    bool fits = got == length;
    if (fits && checkKey) {
        unsigned char before = '\n';
        if (offset > 0 && !(positioned ? pf.fileReadAt(pf.user, dic->file, offset - 1, &before, 1) == 1
                                       : pf.fileSeek(pf.user, dic->file, offset - 1) &&
                                             pf.fileRead(pf.user, dic->file, &before, 1) == 1))
            before = 0;
        fits = (before == '\n' || before == '\r') && blockBeginsWithKey(dicType(img), dest, length, key);
    }
    if (!fits) {
        std::memset(dest, 0, got);
        dic->changed = 1;
        return false;
    }
    dic->readNow = 1;
    return true;
}

} // namespace

// The block at offset as read, with zero bytes after it, or null when it
// cannot be read.  On the fast path it lies where it is kept (read into its
// place unless it was kept already); on the plain path, or without room to
// keep blocks, it is read into the block buffer.
const unsigned char *blockText(DicState *st, const DicIndexImage *img, uint32_t offset, uint16_t length,
                               const char *key)
{
    if (!dictionaryReadable(st, img) || length > DIC_BLOCK_BUFFER) return nullptr;
    DicOpenDictionary *dic = img->dic;
    bool checkKey = dic->verifyBlocks && key != nullptr && length > 0;
    if (!st->plainSearch) {
        const char *kept = checkKey ? key : nullptr;
        if (const unsigned char *text = keptBlock(st, dic->serial, offset, length, kept)) return text;
        int i = keepingPlace(st, dic->serial, offset, length);
        if (i >= 0) {
            unsigned char *place = keptBytes(st->blockCache, i);
            if (!readBlockInto(st, img, offset, length, key, checkKey, place)) return nullptr;
            keptNow(st, i, dic->serial, offset, length, kept);
            return place;
        }
    }
    // Everything after the block must read as zero bytes.  Only the bytes an
    // earlier block left behind can be other than zero, so the fast way
    // clears those past this block's end.
    clearPast(st, length);
    return readBlockInto(st, img, offset, length, key, checkKey, st->blockBuffer) ? st->blockBuffer : nullptr;
}

// Puts a block's text into the block buffer, where the matcher cuts it.
void intoBlockBuffer(DicState *st, const unsigned char *text, uint16_t length)
{
    if (text == st->blockBuffer) return;
    clearPast(st, length);
    std::memcpy(st->blockBuffer, text, length);
}

void blocksOfNewLookUp(DicState *st) { st->blockCache.lookUpFrom = st->blockCache.tick; }

void forgetKeptBlocks(DicState *st)
{
    for (DicBlockCache::Entry &e : st->blockCache.entries) e = DicBlockCache::Entry{};
    st->blockCache.placesGiven = 0;
}

bool readDicBlock(DicState *st, const DicIndexImage *img, uint32_t offset, uint16_t length, const char *key)
{
    const unsigned char *text = blockText(st, img, offset, length, key);
    if (text == nullptr) return false;
    intoBlockBuffer(st, text, length);
    return true;
}
