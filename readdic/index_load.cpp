// The index loader and cache: keeps each slot's index image current and
// checks, at every look-up, that the dictionary has not changed since its
// index was built.
#include "index_load.h"

#include "messages.h"
#include "paths.h"
#include "sjis.h"

#include "block_notes.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

const unsigned char dicIndexMagic[16] = {'N', 'R', ' ', 'D', 'i', 'c', 'I', 'n',
                                         'd', 'e', 'x', ' ', ' ', ' ', ' ', 0x1A};

namespace {

int64_t mtimeOf(const NrdicFileInfo &info) { return info.mtimeSeconds * 1000000000 + info.mtimeNanoseconds; }

uint32_t packTime(uint16_t dosTime, uint16_t dosDate) { return (uint32_t)dosTime | (uint32_t)dosDate << 16; }

// Reads exactly n bytes; false on a short read or an error.
bool readAll(DicState *st, void *file, void *buf, uint32_t n)
{
    uint32_t got = 0;
    while (got < n) {
        int32_t r = st->platform.fileRead(st->platform.user, file, (char *)buf + got, n - got);
        if (r <= 0) return false;
        got += (uint32_t)r;
    }
    return true;
}

// Opens the slot's dictionary for img and checks it against the index: its
// DOS time and date must equal the stored ones and, where files can be told
// apart, it must not have been written after the index file (the stamps
// have a resolution of two seconds; a dictionary replaced within the window
// of its index's stamp is caught so).  A dictionary that changed under an
// index already loaded must even be older than the index file: written in
// the same tick of the clock, it may still be a new version.  false after a
// message (*changed set for the dictionary messages).
bool openSlotDictionary(DicState *st, DicIndexImage *img, bool olderThanIndex, bool *changed)
{
    NrdicPlatform &p = st->platform;
    DicOpenDictionary *dic = img->dic;
    dic->file = p.fileOpen(p.user, img->dicPath, NRDIC_FILE_READ);
    if (dic->file == nullptr) {
        showMessage(st, lookupMessageOwner(st), kMsgCannotUse, img->dicPath);
        return false;
    }
    dic->close = p.fileClose;
    dic->closeUser = p.user;
    dic->hasInfo = img->hasInfo && p.fileInfoOpen(p.user, dic->file, &dic->info) ? 1 : 0;
    uint16_t t = 0, d = 0;
    bool ok = p.fileTime(p.user, dic->file, &t, &d) && packTime(t, d) == dicFileTime(img);
    // A dictionary dated in the future (another machine's clock) is always
    // newer than its index: the order of the two says nothing then.
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    if (ok && dic->hasInfo && img->hasInfo && mtimeOf(dic->info) <= now &&
        (olderThanIndex ? mtimeOf(dic->info) >= mtimeOf(img->indexInfo) : mtimeOf(dic->info) > mtimeOf(img->indexInfo)))
        ok = false;
    if (ok && dic->hasInfo && img->hasInfo && mtimeOf(dic->info) == mtimeOf(img->indexInfo)) dic->verifyBlocks = 1;
    if (!ok) {
        *changed = true;
        showMessage(st, lookupMessageOwner(st), kMsgUpdated, img->dicPath);
        return false;
    }
    return true;
}

// Runs the content checks on an open index file and fills img.  false after
// the right message has been shown.
bool readImage(DicState *st, void *file, int64_t length, const char *fullPath, DicIndexImage *img,
               unsigned char *entries, bool olderThanIndex, bool *dicChanged)
{
    NrdicPlatform &p = st->platform;
    // Magic, one byte at a time: the end of the file is a mismatch.
    for (int i = 0; i < 16; ++i) {
        unsigned char c;
        if (!readAll(st, file, &c, 1) || c != dicIndexMagic[i]) {
            showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
            return false;
        }
    }
    unsigned char sz[2];
    if (!readAll(st, file, sz, 2)) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    unsigned headerSize = (unsigned)sz[0] | (unsigned)sz[1] << 8;
    if (headerSize < 256 || headerSize > 4095) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    if (!p.fileSeek(p.user, file, 0) || !readAll(st, file, img->header, DIC_HDR_RECORD)) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    img->header[DIC_HDR_RECORD] = 0; // dicFullPath never reads past its field
    if (!openSlotDictionary(st, img, olderThanIndex, dicChanged)) return false;
    char type = dicType(img);
    if (type != 'E' && type != 'F' && type != 'P' && type != 'S' && type != 'T') {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    int64_t entryBytes = length - (int64_t)headerSize;
    if (entryBytes < 0 || entryBytes >= 65536 || length > DIC_INDEX_MAX || !p.fileSeek(p.user, file, headerSize) ||
        (entryBytes > 0 && !readAll(st, file, entries, (uint32_t)entryBytes))) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    img->entryCount = (uint16_t)(entryBytes / DIC_ENTRY_SIZE);
    foldDicKeys(img, (unsigned char *)img->foldedKeys);
    img->keyOrder = findKeyOrder(img);
    return true;
}

} // namespace

void foldDicKeys(const DicIndexImage *img, unsigned char *out)
{
    for (int i = 0; i < img->entryCount; ++i) {
        char area[DIC_KEY_SIZE + 1] = {};
        const char *key = entryKey(img, i);
        std::memcpy(area, key, strnlen(key, DIC_KEY_SIZE));
        sjisUpper(area);
        std::memcpy(out + (size_t)i * DIC_KEY_SIZE, area, DIC_KEY_SIZE);
    }
}

uint16_t findKeyOrder(const DicIndexImage *img)
{
    uint16_t order = DIC_KEYS_FOLDED | DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS | DIC_KEYS_FOLDED_PAIRS;
    for (int i = 1; i < img->entryCount && order != 0; ++i) {
        const char *before = entryKey(img, i - 1), *key = entryKey(img, i);
        const unsigned char *foldedBefore = img->foldedKeys + (size_t)(i - 1) * DIC_KEY_SIZE;
        const unsigned char *folded = img->foldedKeys + (size_t)i * DIC_KEY_SIZE;
        if (std::memcmp(foldedBefore, folded, DIC_KEY_SIZE) > 0) order &= (uint16_t)~DIC_KEYS_FOLDED;
        if (std::memcmp(foldedBefore, folded, 2) > 0) order &= (uint16_t)~DIC_KEYS_FOLDED_PAIRS;
        if (std::memcmp(before, key, DIC_KEY_SIZE) > 0) order &= (uint16_t)~DIC_KEYS_BYTES;
        int pairs = std::memcmp(before, key, 2);
        if (pairs > 0) order &= (uint16_t)~DIC_KEYS_PAIRS;
        bool highBefore = (unsigned char)before[0] >= 0x80, high = (unsigned char)key[0] >= 0x80;
        if ((highBefore && !high) || (highBefore && high && pairs > 0)) order &= (uint16_t)~DIC_KEYS_HIGH_PAIRS;
    }
    return order;
}

void closeDicDictionary(DicIndexImage *img)
{
    if (img == nullptr || img->dic == nullptr || img->dic->file == nullptr) return;
    img->dic->close(img->dic->closeUser, img->dic->file);
    img->dic->file = nullptr;
}

int16_t freeDicIndex(DicIndexImage *img)
{
    if (img == nullptr) return 1;
    closeDicDictionary(img);
    delete img->notes;
    std::free(img);
    return 1;
}

int16_t checkDicFileTime(DicState *st, const char *dicPath, uint32_t stored)
{
    NrdicPlatform &p = st->platform;
    void *f = p.fileOpen(p.user, dicPath, NRDIC_FILE_READ);
    if (f == nullptr) {
        showMessage(st, lookupMessageOwner(st), kMsgCannotUse, dicPath);
        return 0;
    }
    uint16_t t = 0, d = 0;
    int16_t ok = p.fileTime(p.user, f, &t, &d);
    p.fileClose(p.user, f);
    if (!ok || packTime(t, d) != stored) {
        showMessage(st, lookupMessageOwner(st), kMsgUpdated, dicPath);
        return 0;
    }
    return 1;
}

bool sameFile(const NrdicFileInfo &a, const NrdicFileInfo &b)
{
    return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.mtimeSeconds == b.mtimeSeconds && a.mtimeNanoseconds == b.mtimeNanoseconds;
}

namespace {

void dropSlot(DicIndexImage **slot)
{
    freeDicIndex(*slot);
    *slot = nullptr;
}

// The message for a dictionary that is not the one its index was made for:
// "cannot use" when it is gone, else "updated".
void tellDictionaryChanged(DicState *st, const char *dicPath, bool present)
{
    showMessage(st, lookupMessageOwner(st), present ? kMsgUpdated : kMsgCannotUse, dicPath);
}

// Cache test where files can be told apart: one stat of each file, no open.
// Result 1 (cache hit), 0 (the slot fails: message shown) or -1 (load anew).
int cacheTestByIdentity(DicState *st, const std::string &indexFull, const std::string &dicFull, DicIndexImage **slot,
                        DicRejection *memo, bool *sameIndex)
{
    NrdicPlatform &p = st->platform;
    DicIndexImage *old = *slot;
    NrdicFileInfo index{}, dic{};
    if (!p.fileInfo(p.user, indexFull.c_str(), &index) || index.kind != NRDIC_KIND_REGULAR) {
        // Missing, or a FIFO, a device or a folder: refused without an open.
        dropSlot(slot);
        showMessage(st, lookupMessageOwner(st), kMsgCannotUse, indexFull.c_str());
        return 0;
    }
    bool dicPresent = p.fileInfo(p.user, dicFull.c_str(), &dic) && dic.kind == NRDIC_KIND_REGULAR;
    bool samePaths = old != nullptr && indexFull == old->indexPath && dicFull == old->dicPath;
    if (samePaths && old->hasInfo && sameFile(index, old->indexInfo)) {
        if (dicPresent && old->dic->file != nullptr && old->dic->hasInfo && sameFile(dic, old->dic->info)) return 1;
        // The index is the one loaded, the dictionary is another version:
        // loaded anew, and then the dictionary must be older than the index
        // file (not merely not newer).
        *sameIndex = true;
    }
    if (memo != nullptr && memo->set) {
        if (memo->indexPath == indexFull && memo->dicPath == dicFull && sameFile(memo->index, index) &&
            memo->dicPresent == dicPresent && (!dicPresent || sameFile(memo->dic, dic))) {
            dropSlot(slot);
            tellDictionaryChanged(st, dicFull.c_str(), dicPresent);
            return 0;
        }
        memo->set = 0;
    }
    return -1;
}

} // namespace

int16_t loadDicIndex(DicState *st, const char *indexPath, const char *dicPath, DicIndexImage **slot,
                     DicRejection *memo)
{
    NrdicPlatform &p = st->platform;
    DicIndexImage *old = *slot;
    if (indexPath == nullptr || *indexPath == '\0') {
        dropSlot(slot);
        return 0;
    }
    // The full paths live only in memory, so they may be as long as the
    // platform allows.
    std::string full = fullPathOf(st, indexPath);
    std::string dicFull = fullPathOf(st, dicPath ? dicPath : "");
    bool identity = p.fileInfoOpen != nullptr;
    bool sameIndex = false;
    if (identity) {
        int hit = cacheTestByIdentity(st, full, dicFull, slot, memo, &sameIndex);
        if (hit >= 0) return (int16_t)hit;
        old = *slot;
    }
    void *file = p.fileOpen(p.user, full.c_str(), NRDIC_FILE_READ);
    if (file == nullptr) {
        dropSlot(slot);
        showMessage(st, lookupMessageOwner(st), kMsgCannotUse, full.c_str());
        return 0;
    }
    uint16_t t = 0, d = 0;
    if (!p.fileTime(p.user, file, &t, &d)) t = d = 0xFFFF;
    uint32_t indexTime = packTime(t, d);

    if (!identity && old != nullptr && full == old->indexPath && dicFull == old->dicPath &&
        old->indexFileTime == indexTime) {
        // Without file identities: the stamps of both files, as they are.
        int16_t ok = checkDicFileTime(st, old->dicPath, dicFileTime(old));
        p.fileClose(p.user, file);
        if (!ok) dropSlot(slot);
        return ok;
    }

    dropSlot(slot);
    int64_t length = p.fileLength(p.user, file);
    // A file too long to be an index fails the entries check after the
    // other checks; its entries are never read, so no room is made for them.
    size_t entryRoom = length >= 0 && length <= DIC_INDEX_MAX ? (size_t)length : 0;
    // Room for the entries, the keys folded once (6 bytes per entry), the
    // open dictionary's record and the two paths.
    size_t keyRoom = entryRoom / DIC_ENTRY_SIZE * DIC_KEY_SIZE;
    size_t total = sizeof(DicIndexImage) + sizeof(DicOpenDictionary) + entryRoom + keyRoom + full.size() + 1 +
                   dicFull.size() + 1;
    DicIndexImage *img = (DicIndexImage *)std::calloc(1, total);
    if (img == nullptr) {
        p.fileClose(p.user, file);
        return 0;
    }
    img->dic = (DicOpenDictionary *)(img + 1);
    unsigned char *entries = (unsigned char *)(img->dic + 1);
    unsigned char *foldedKeys = entries + entryRoom;
    char *pathCopy = (char *)foldedKeys + keyRoom;
    std::memcpy(pathCopy, full.c_str(), full.size() + 1);
    char *dicCopy = pathCopy + full.size() + 1;
    std::memcpy(dicCopy, dicFull.c_str(), dicFull.size() + 1);
    img->indexPath = pathCopy;
    img->dicPath = dicCopy;
    img->indexFileTime = indexTime;
    img->entries = entries;
    img->foldedKeys = foldedKeys;
    img->hasInfo = identity && p.fileInfoOpen(p.user, file, &img->indexInfo) ? 1 : 0;

    bool dicChanged = false;
    bool ok = readImage(st, file, length, full.c_str(), img, entries, sameIndex, &dicChanged);
    p.fileClose(p.user, file);
    if (!ok) {
        // Remembered until either file changes: an index found not to fit
        // its dictionary fails again without being read.
        if (dicChanged && sameIndex && memo != nullptr && img->dic->hasInfo)
            *memo = DicRejection{1, full, dicFull, img->indexInfo, img->dic->info, true};
        freeDicIndex(img);
        return 0;
    }
    img->notes = new (std::nothrow) DicBlockNotes;
    // Without identities the dictionary is opened again by every look-up.
    if (!img->dic->hasInfo) closeDicDictionary(img);
    *slot = img;
    return 1;
}
