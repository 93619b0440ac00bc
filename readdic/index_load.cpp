// The index loader and cache: keeps each slot's index image current and
// checks, at every look-up, that the dictionary has not changed since its
// index was built.
#include "index_load.h"

#include "messages.h"
#include "paths.h"
#include "platform.h"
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

// Reads up to n bytes, fewer only at the file's end or an error; the count.
uint32_t readUpTo(DicState *st, void *file, void *buf, uint32_t n)
{
    uint32_t got = 0;
    while (got < n) {
        int32_t r = st->platform.fileRead(st->platform.user, file, (char *)buf + got, n - got);
        if (r <= 0) break;
        got += (uint32_t)r;
    }
    return got;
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
    dic->serial = ++st->dicOpenings;
    dic->close = p.fileClose;
    dic->closeUser = p.user;
    dic->hasInfo = img->hasInfo && fileStampOpen(p, dic->file, &dic->info) ? 1 : 0;
    uint16_t t = 0, d = 0;
    bool ok = p.fileTime(p.user, dic->file, &t, &d) && packTime(t, d) == dicFileTime(img);
    // A dictionary dated in the future (another machine's clock) is always
    // newer than its index: the order of the two says nothing then.  The
    // clock is read only when the order would fail the dictionary.
    auto now = [] {
        return (int64_t)std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    };
    if (ok && dic->hasInfo && img->hasInfo &&
        (olderThanIndex ? mtimeOf(dic->info) >= mtimeOf(img->indexInfo) : mtimeOf(dic->info) > mtimeOf(img->indexInfo)) &&
        mtimeOf(dic->info) <= now())
        ok = false;
    if (ok && dic->hasInfo && img->hasInfo && mtimeOf(dic->info) == mtimeOf(img->indexInfo)) dic->verifyBlocks = 1;
    if (!ok) {
        *changed = true;
        showMessage(st, lookupMessageOwner(st), kMsgUpdated, img->dicPath);
        return false;
    }
    return true;
}

// Runs the content checks on an open index file, read from its start, and
// fills img.  false after the right message has been shown.  The file is
// read in one go, into the room for its entries (entryRoom bytes: its
// length, or 0 for a file too long to be an index, of which only the header
// record is read), and the checks then take its parts in the order they
// come: a part the file ends inside fails as it would have read alone.
bool readImage(DicState *st, void *file, int64_t length, size_t entryRoom, const char *fullPath,
               DicIndexImage *img, unsigned char *entries, bool olderThanIndex, bool *dicChanged)
{
    bool whole = entryRoom >= DIC_HDR_RECORD;
    unsigned char *bytes = whole ? entries : img->header;
    uint32_t got = readUpTo(st, file, bytes, whole ? (uint32_t)entryRoom : (uint32_t)DIC_HDR_RECORD);
    // The magic and the header's size: a file that ends inside them is not
    // an index.
    if (got < sizeof dicIndexMagic + 2 || std::memcmp(bytes, dicIndexMagic, sizeof dicIndexMagic) != 0) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    const unsigned char *sz = bytes + sizeof dicIndexMagic;
    unsigned headerSize = (unsigned)sz[0] | (unsigned)sz[1] << 8;
    if (headerSize < 256 || headerSize > 4095 || got < DIC_HDR_RECORD) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    if (whole) std::memcpy(img->header, bytes, DIC_HDR_RECORD);
    img->header[DIC_HDR_RECORD] = 0; // dicFullPath never reads past its field
    if (!openSlotDictionary(st, img, olderThanIndex, dicChanged)) return false;
    char type = dicType(img);
    if (type != 'E' && type != 'F' && type != 'P' && type != 'S' && type != 'T') {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    int64_t entryBytes = length - (int64_t)headerSize;
    if (entryBytes < 0 || entryBytes >= 65536 || length > DIC_INDEX_MAX || !whole || got < (uint64_t)length) {
        showMessage(st, lookupMessageOwner(st), kMsgBroken, fullPath);
        return false;
    }
    std::memmove(entries, entries + headerSize, (size_t)entryBytes);
    img->entryCount = (uint16_t)(entryBytes / DIC_ENTRY_SIZE);
    img->keyOrder = foldDicKeysFindingOrder(img, nullptr);
    return true;
}

} // namespace

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
constexpr uint64_t kKeyBytes = (1ull << (8 * DIC_KEY_SIZE)) - 1;

// Per byte of x, 0x80 where the byte's low seven bits lie in [lo, hi).
constexpr uint64_t lowSevenIn(uint64_t x, unsigned lo, unsigned hi)
{
    uint64_t h = x & ~kHighs;
    return (h + (0x80 - lo) * kOnes) & ~(h + (0x80 - hi) * kOnes) & kHighs;
}

// The 48 bits of a key as a number: with its first byte highest (big), so
// that numbers compare as memcmp compares the keys, or lowest.
template <bool big>
uint64_t keyNumber(const void *key)
{
    uint32_t head;
    uint16_t tail;
    std::memcpy(&head, key, 4);
    std::memcpy(&tail, (const unsigned char *)key + 4, 2);
    if (big == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)) {
        head = __builtin_bswap32(head);
        tail = __builtin_bswap16(tail);
    }
    return big ? (uint64_t)head << 16 | tail : (uint64_t)tail << 32 | head;
}

// The slow way for a key with a zero byte or a lead byte.
void foldKeyBytewise(const unsigned char *key, unsigned char *o)
{
    int j = 0;
    while (j < DIC_KEY_SIZE && key[j] != 0) {
        unsigned char c = key[j];
        if (!sjisIsLead(c)) {
            o[j++] = asciiToUpper(c);
        } else if (j + 1 < DIC_KEY_SIZE && key[j + 1] != 0) {
            o[j] = c;
            o[j + 1] = key[j + 1];
            j += 2;
        } else {
            o[j++] = c;
            break;
        }
    }
    for (; j < DIC_KEY_SIZE; ++j) o[j] = 0;
}

// Per byte of a key number, 0x80 where the byte is zero (the bytes past
// the key, zero in the number, count as zero bytes).
constexpr uint64_t zeroBytes(uint64_t x) { return ~((x & ~kHighs) + ~kHighs) & ~x & kHighs; }

// The folded key of keyNumber<false>'s number x of the key at key, as
// foldKey makes it.  Most keys hold neither a zero nor a lead byte: those
// are folded as one number; a key of ASCII bytes alone is also cut at its
// first zero byte so.  The rest go byte by byte.
inline uint64_t foldKeyNumber(uint64_t x, const unsigned char *key)
{
    uint64_t lower = lowSevenIn(x, 'a', 'z' + 1) & ~x & kKeyBytes;
    if ((x & kHighs) == 0) {
        uint64_t zero = zeroBytes(x), folded = x - (lower >> 2);
        if ((zero & kKeyBytes) == 0) return folded;
        zero &= 0 - zero; // the first zero byte
        return folded & ((zero >> 7) - 1);
    }
    uint64_t lead = (lowSevenIn(x, 0x01, 0x20) | lowSevenIn(x, 0x60, 0x7D)) & x & kKeyBytes;
    // Without a lead byte every lower-case letter is folded; without a
    // lower-case byte (a trail byte may look like one) nothing is.
    if ((zeroBytes(x) & kKeyBytes) != 0 || (lead != 0 && lower != 0)) {
        unsigned char o[DIC_KEY_SIZE];
        foldKeyBytewise(key, o);
        return keyNumber<false>(o);
    }
    return x - (lower >> 2); // 0x80 >> 2 is the 0x20 between the cases
}

// foldKeyNumber out of the loop of foldKeysFindingOrder, which keeps the
// common case in its registers.
[[gnu::noinline]] uint64_t foldKeyNumberApart(uint64_t x, const unsigned char *key) { return foldKeyNumber(x, key); }

// A key cut at its first zero byte and folded as sjisUpper folds a text:
// ASCII letters upper case, a lead byte taking the next byte with it, a
// lead byte that ends the key kept as it is.  Writes o; the result is the
// folded key as keyNumber<false> gives it.
uint64_t foldKey(const unsigned char *key, unsigned char *o)
{
    uint64_t x = foldKeyNumber(keyNumber<false>(key), key);
    for (int j = 0; j < DIC_KEY_SIZE; ++j) o[j] = (unsigned char)(x >> (8 * j));
    return x;
}

// keyNumber<false>'s number as keyNumber<true> gives it.
uint64_t firstByteHighest(uint64_t x) { return __builtin_bswap64(x) >> (8 * (8 - DIC_KEY_SIZE)); }

// The keyOrder bits that two neighbouring keys (keyNumber<true>, raw and
// folded) rule out.  Without a branch: the loader runs it for every key.
inline uint16_t orderBitsLost(uint64_t before, uint64_t key, uint64_t foldedBefore, uint64_t folded)
{
    // The first two bytes are the top 16 of the 48 bits, the first byte the
    // top bit of them.
    const int pairShift = 8 * (DIC_KEY_SIZE - 2), highShift = 8 * DIC_KEY_SIZE - 1;
    unsigned pairsDown = before >> pairShift > key >> pairShift;
    unsigned highBefore = (unsigned)(before >> highShift), high = (unsigned)(key >> highShift);
    return (uint16_t)((foldedBefore > folded) * DIC_KEYS_FOLDED |
                      (foldedBefore >> pairShift > folded >> pairShift) * DIC_KEYS_FOLDED_PAIRS |
                      (before > key) * DIC_KEYS_BYTES | pairsDown * DIC_KEYS_PAIRS |
                      (highBefore & ((high ^ 1) | pairsDown)) * DIC_KEYS_HIGH_PAIRS);
}

const uint16_t kAllOrders =
    DIC_KEYS_FOLDED | DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS | DIC_KEYS_FOLDED_PAIRS;

} // namespace

void foldDicKeys(const DicIndexImage *img, unsigned char *out)
{
    for (int i = 0; i < img->entryCount; ++i)
        foldKey((const unsigned char *)entryKey(img, i), out + (size_t)i * DIC_KEY_SIZE);
}

void foldDicKey(const DicIndexImage *img, int i, unsigned char *out)
{
    foldKey((const unsigned char *)entryKey(img, i), out);
}

uint16_t findKeyOrder(const DicIndexImage *img, const unsigned char *folded)
{
    uint16_t order = kAllOrders;
    if (img->entryCount == 0) return order;
    uint64_t before = keyNumber<true>(entryKey(img, 0)), foldedBefore = keyNumber<true>(folded);
    for (int i = 1; i < img->entryCount && order != 0; ++i) {
        uint64_t key = keyNumber<true>(entryKey(img, i));
        uint64_t foldedKey = keyNumber<true>(folded + (size_t)i * DIC_KEY_SIZE);
        order &= (uint16_t)~orderBitsLost(before, key, foldedBefore, foldedKey);
        before = key;
        foldedBefore = foldedKey;
    }
    return order;
}

namespace {

// foldDicKeysFindingOrder over n entries from e, writing the folded keys
// to out when keep.  Every process that looks a word up runs it over all
// the keys: a key is read as one load of the 8 bytes from its own (its
// entry's length follows it), folded and compared as a number.  Most keys
// are ASCII without a zero byte and sort after the key before them both as
// they are and folded, which rules out no bit (a key after one of 0x80 or
// more is such a key itself): those go through a loop of their own.
template <bool keep>
uint16_t foldKeysFindingOrder(const unsigned char *e, int n, unsigned char *out)
{
    static_assert(DIC_ENTRY_SIZE >= 4 + 8, "a key's 8-byte load stays in its entry");
    auto numberAt = [](const unsigned char *entry) {
        uint64_t eight;
        std::memcpy(&eight, entry + 4, 8);
        if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) eight = __builtin_bswap64(eight);
        return eight & kKeyBytes;
    };
    auto keepFolded = [out](int i, uint64_t folded) {
        if (keep)
            for (int j = 0; j < DIC_KEY_SIZE; ++j) out[(size_t)i * DIC_KEY_SIZE + j] = (unsigned char)(folded >> (8 * j));
    };
    uint16_t lost = 0;
    uint64_t before = 0, foldedBefore = 0;
    for (int i = 0; i < n; ++i, e += DIC_ENTRY_SIZE) {
        for (; i < n; ++i, e += DIC_ENTRY_SIZE) {
            uint64_t number = numberAt(e);
            uint64_t highOrZero = (number | ~((number & ~kHighs) + ~kHighs)) & kHighs & kKeyBytes;
            if (highOrZero != 0) break;
            uint64_t foldedNumber = number - (lowSevenIn(number, 'a', 'z' + 1) >> 2);
            uint64_t key = firstByteHighest(number), folded = firstByteHighest(foldedNumber);
            if (before > key || foldedBefore > folded) break;
            keepFolded(i, foldedNumber);
            before = key;
            foldedBefore = folded;
        }
        if (i == n) break;
        uint64_t number = numberAt(e), foldedNumber = foldKeyNumberApart(number, e + 4);
        uint64_t key = firstByteHighest(number), folded = firstByteHighest(foldedNumber);
        keepFolded(i, foldedNumber);
        if (i > 0) {
            lost |= orderBitsLost(before, key, foldedBefore, folded);
            if (!keep && lost == kAllOrders) break;
        }
        before = key;
        foldedBefore = folded;
    }
    return (uint16_t)(kAllOrders & ~lost);
}

} // namespace

uint16_t foldDicKeysFindingOrder(const DicIndexImage *img, unsigned char *out)
{
    if (out != nullptr) return foldKeysFindingOrder<true>(img->entries, img->entryCount, out);
    return foldKeysFindingOrder<false>(img->entries, img->entryCount, nullptr);
}

void beginImageSearch(DicIndexImage *img)
{
    if (img->searched && img->notes == nullptr) img->notes = new (std::nothrow) DicBlockNotes;
    img->searched = 1;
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
    freeFileWatch(img->watch);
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
    bool samePaths = old != nullptr && indexFull == old->indexPath && dicFull == old->dicPath;
    if (samePaths && old->hasInfo && old->dic->file != nullptr && old->dic->hasInfo && !old->watchRefused &&
        old->stampedLookUps >= DIC_WATCH_AFTER && filesWatchable(p)) {
        if (watchQuiet(old->watch)) return 1;
        // Made before the stamps below are taken, so that a change after
        // them is told by the watch at the next look-up.  Files that cannot
        // be watched are not tried again until they are loaded anew.
        freeFileWatch(old->watch);
        if (st->watchQueue == nullptr) st->watchQueue = makeWatchQueue();
        const char *paths[2] = {indexFull.c_str(), dicFull.c_str()};
        old->watch = watchFiles(p, st->watchQueue, paths, 2);
        old->watchRefused = old->watch == nullptr;
    }
    NrdicFileInfo index{}, dic{};
    if (!fileStamp(p, indexFull.c_str(), &index) || index.kind != NRDIC_KIND_REGULAR) {
        // Missing, or a FIFO, a device or a folder: refused without an open.
        dropSlot(slot);
        showMessage(st, lookupMessageOwner(st), kMsgCannotUse, indexFull.c_str());
        return 0;
    }
    // The dictionary is stamped only where its stamp is compared: a slot
    // loaded for the first time goes straight to the load.
    int dicStamped = -1;
    auto dicPresent = [&] {
        if (dicStamped < 0) dicStamped = fileStamp(p, dicFull.c_str(), &dic) && dic.kind == NRDIC_KIND_REGULAR;
        return dicStamped == 1;
    };
    if (samePaths && old->hasInfo && sameFile(index, old->indexInfo)) {
        if (dicPresent() && old->dic->file != nullptr && old->dic->hasInfo && sameFile(dic, old->dic->info)) {
            ++old->stampedLookUps;
            return 1;
        }
        // The index is the one loaded, the dictionary is another version:
        // loaded anew, and then the dictionary must be older than the index
        // file (not merely not newer).
        *sameIndex = true;
    }
    if (memo != nullptr && memo->set) {
        if (memo->indexPath == indexFull && memo->dicPath == dicFull && sameFile(memo->index, index) &&
            memo->dicPresent == dicPresent() && (!dicPresent() || sameFile(memo->dic, dic))) {
            dropSlot(slot);
            tellDictionaryChanged(st, dicFull.c_str(), dicPresent());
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
    if (indexPath == nullptr || *indexPath == '\0') {
        dropSlot(slot);
        return 0;
    }
    // The full paths live only in memory, so they may be as long as the
    // platform allows.
    return loadResolvedIndex(st, fullPathOf(st, indexPath), fullPathOf(st, dicPath ? dicPath : ""), slot, memo);
}

int16_t loadResolvedIndex(DicState *st, const std::string &full, const std::string &dicFull, DicIndexImage **slot,
                          DicRejection *memo)
{
    NrdicPlatform &p = st->platform;
    DicIndexImage *old = *slot;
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
    // Room for the open dictionary's record, the entries and the two paths.
    // Only the records are cleared: the rest is written before it is read.
    size_t records = sizeof(DicIndexImage) + sizeof(DicOpenDictionary);
    size_t total = records + entryRoom + full.size() + 1 + dicFull.size() + 1;
    DicIndexImage *img = (DicIndexImage *)std::malloc(total);
    if (img == nullptr) {
        p.fileClose(p.user, file);
        return 0;
    }
    std::memset((void *)img, 0, records);
    img->dic = (DicOpenDictionary *)(img + 1);
    unsigned char *entries = (unsigned char *)(img->dic + 1);
    char *pathCopy = (char *)entries + entryRoom;
    std::memcpy(pathCopy, full.c_str(), full.size() + 1);
    char *dicCopy = pathCopy + full.size() + 1;
    std::memcpy(dicCopy, dicFull.c_str(), dicFull.size() + 1);
    img->entries = entries;
    img->indexPath = pathCopy;
    img->dicPath = dicCopy;
    img->indexFileTime = indexTime;
    img->hasInfo = identity && fileStampOpen(p, file, &img->indexInfo) ? 1 : 0;

    bool dicChanged = false;
    bool ok = readImage(st, file, length, entryRoom, full.c_str(), img, entries, sameIndex, &dicChanged);
    p.fileClose(p.user, file);
    if (!ok) {
        // Remembered until either file changes: an index found not to fit
        // its dictionary fails again without being read.
        if (dicChanged && sameIndex && memo != nullptr && img->dic->hasInfo)
            *memo = DicRejection{1, full, dicFull, img->indexInfo, img->dic->info, true};
        freeDicIndex(img);
        return 0;
    }
    // Without identities the dictionary is opened again by every look-up.
    if (!img->dic->hasInfo) closeDicDictionary(img);
    *slot = img;
    return 1;
}
