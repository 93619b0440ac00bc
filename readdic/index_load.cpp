// The index loader and cache: keeps each slot's index image current and
// checks, at every look-up, that the dictionary has not changed since its
// index was built.
#include "index_load.h"

#include "messages.h"
#include "paths.h"
#include "sjis.h"

#include <cstdlib>
#include <cstring>
#include <new>

const unsigned char dicIndexMagic[16] = {'N', 'R', ' ', 'D', 'i', 'c', 'I', 'n',
                                         'd', 'e', 'x', ' ', ' ', ' ', ' ', 0x1A};

namespace {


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

// Runs the content checks on an open index file and fills img.  false after
// the right message has been shown.
bool readImage(DicState *st, void *file, int64_t length, const char *fullPath, DicIndexImage *img,
               unsigned char *entries)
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
    if (!checkDicFileTime(st, dicFullPath(img), dicFileTime(img))) return false;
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
    uint16_t order = DIC_KEYS_FOLDED | DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS;
    for (int i = 1; i < img->entryCount && order != 0; ++i) {
        const char *before = entryKey(img, i - 1), *key = entryKey(img, i);
        if (std::memcmp(img->foldedKeys + (size_t)(i - 1) * DIC_KEY_SIZE, img->foldedKeys + (size_t)i * DIC_KEY_SIZE,
                        DIC_KEY_SIZE) > 0)
            order &= (uint16_t)~DIC_KEYS_FOLDED;
        if (std::memcmp(before, key, DIC_KEY_SIZE) > 0) order &= (uint16_t)~DIC_KEYS_BYTES;
        int pairs = std::memcmp(before, key, 2);
        if (pairs > 0) order &= (uint16_t)~DIC_KEYS_PAIRS;
        bool highBefore = (unsigned char)before[0] >= 0x80, high = (unsigned char)key[0] >= 0x80;
        if ((highBefore && !high) || (highBefore && high && pairs > 0)) order &= (uint16_t)~DIC_KEYS_HIGH_PAIRS;
    }
    return order;
}

int16_t freeDicIndex(DicIndexImage *img)
{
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

int16_t loadDicIndex(DicState *st, const char *indexPath, DicIndexImage **slot)
{
    NrdicPlatform &p = st->platform;
    DicIndexImage *old = *slot;
    if (indexPath == nullptr || *indexPath == '\0') {
        freeDicIndex(old);
        *slot = nullptr;
        return 0;
    }
    // The full path lives only in memory, so it may be as long as the
    // platform allows.
    std::string full = fullPathOf(st, indexPath);
    void *file = p.fileOpen(p.user, full.c_str(), NRDIC_FILE_READ);
    if (file == nullptr) {
        freeDicIndex(old);
        *slot = nullptr;
        showMessage(st, lookupMessageOwner(st), kMsgCannotUse, full.c_str());
        return 0;
    }
    uint16_t t = 0, d = 0;
    if (!p.fileTime(p.user, file, &t, &d)) t = d = 0xFFFF;
    uint32_t indexTime = packTime(t, d);

    if (old != nullptr && std::strcmp(old->indexPath, full.c_str()) == 0 && old->indexFileTime == indexTime) {
        int16_t ok = checkDicFileTime(st, dicFullPath(old), dicFileTime(old));
        p.fileClose(p.user, file);
        if (!ok) {
            freeDicIndex(old);
            *slot = nullptr;
        }
        return ok;
    }

    freeDicIndex(old);
    *slot = nullptr;
    int64_t length = p.fileLength(p.user, file);
    // A file too long to be an index fails the entries check after the
    // other checks; its entries are never read, so no room is made for them.
    size_t entryRoom = length >= 0 && length <= DIC_INDEX_MAX ? (size_t)length : 0;
    // Room for the entries, the keys folded once (6 bytes per entry) and the
    // path.
    size_t keyRoom = entryRoom / DIC_ENTRY_SIZE * DIC_KEY_SIZE;
    size_t total = sizeof(DicIndexImage) + entryRoom + keyRoom + full.size() + 1;
    DicIndexImage *img = (DicIndexImage *)std::calloc(1, total);
    if (img == nullptr) {
        p.fileClose(p.user, file);
        return 0;
    }
    unsigned char *entries = (unsigned char *)(img + 1);
    unsigned char *foldedKeys = entries + entryRoom;
    char *pathCopy = (char *)foldedKeys + keyRoom;
    std::memcpy(pathCopy, full.c_str(), full.size() + 1);
    img->indexPath = pathCopy;
    img->indexFileTime = indexTime;
    img->entries = entries;
    img->foldedKeys = foldedKeys;

    bool ok = readImage(st, file, length, full.c_str(), img, entries);
    p.fileClose(p.user, file);
    if (!ok) {
        freeDicIndex(img);
        return 0;
    }
    *slot = img;
    return 1;
}
