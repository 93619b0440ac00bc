// Index files (".NRI"): the header record, the block entries and the image
// a slot holds in memory.
//
// File layout (little-endian): a header area of headerSize bytes (the
// builder writes 1024) whose first 329 bytes are the header record, then
// 12-byte entries, one per block of the dictionary, to the end of the file.
#ifndef NRDIC_INDEX_FORMAT_H
#define NRDIC_INDEX_FORMAT_H

#include "nrdic16.h"

#include <cstddef>
#include <cstdint>

struct DicBlockNotes;
struct FileWatch;

// Header record offsets.
enum : int {
    DIC_HDR_MAGIC = 0,        // 16 bytes: "NR DicIndex", 4 spaces, 0x1A
    DIC_HDR_SIZE = 16,        // 2 bytes: headerSize
    DIC_HDR_BLOCK_LIMIT = 18, // 4 bytes: 11264
    DIC_HDR_TYPE = 22,        // 1 byte: E F P S T
    DIC_HDR_TIME = 23,        // 2 bytes DOS time, then 2 bytes DOS date
    DIC_HDR_PATH = 59,        // 270 bytes: dictionary full path, NUL-ended
    DIC_HDR_PATH_SIZE = 270,
    DIC_HDR_RECORD = 329,     // bytes of the header record
    DIC_HDR_AREA = 1024,      // header area the builder writes
    DIC_ENTRY_SIZE = 12,      // offset 4, key 6, length 2
    DIC_KEY_SIZE = 6,
    DIC_BLOCK_LIMIT = 11264,  // builder closes a block before reaching this
    DIC_INDEX_MAX = 64832,    // largest index file the loader takes
    DIC_IMAGE_OVERHEAD = 703, // image allocation = file length + this
};

extern const unsigned char dicIndexMagic[16];

// The dictionary of a slot as its look-ups read it: opened when its index is
// loaded and, where the backend tells files apart (fileInfo), kept open
// while the file stays the one it was.
struct DicOpenDictionary {
    void *file;            // backend handle; null when closed
    uint64_t serial;       // this opening's, for the blocks kept of it (DicBlockCache)
    NrdicFileInfo info;    // the file when it was opened (hasInfo)
    int16_t hasInfo;
    int16_t readNow;       // a block was read in the current look-up
    int16_t changed;       // a read came short: the file is not the indexed one
    // The dictionary's last write fell in the clock tick of its index's:
    // the stamps cannot tell which came first, so every block read is
    // checked against the index (its key, and that it begins a line).
    int16_t verifyBlocks;
    // How the image closes its file when it is released.
    int16_t (*close)(void *user, void *file);
    void *closeUser;
};

// One index held in memory by a slot.  One allocation: this record, then
// the entries and the two paths.
struct DicIndexImage {
    unsigned char header[DIC_HDR_RECORD + 1]; // + a NUL that ends dicFullPath
    const char *indexPath;    // full path of the index file read
    const char *dicPath;      // full path of the slot's dictionary: the one read
    NrdicFileInfo indexInfo;  // the index file as loaded (hasInfo)
    int16_t hasInfo;
    DicOpenDictionary *dic;   // the dictionary as opened; owned
    DicBlockNotes *notes;     // what look-ups learnt of the blocks; owned, may be null
    int16_t searched;         // a look-up has searched it (beginImageSearch)
    FileWatch *watch;         // the kernel's word on both files since they were last stamped; owned, may be null
    int16_t watchRefused;     // no watch could be made for these files: they are stamped
    uint32_t stampedLookUps;  // look-ups that found the files by their stamps
    uint16_t entryCount;
    uint32_t indexFileTime;   // DOS time word | date word << 16
    const unsigned char *entries; // entryCount * 12 bytes, as stored
    // How the block keys stand, found once when the index is loaded: when
    // they are in the order a scan compares them in, the scan may bisect
    // instead of reading every key (DIC_KEYS_* bits).
    uint16_t keyOrder;
};

enum : uint16_t {
    DIC_KEYS_FOLDED = 1,     // folded keys ascend by their 6 bytes
    DIC_KEYS_BYTES = 2,      // keys ascend by their 6 bytes
    DIC_KEYS_PAIRS = 4,      // keys ascend by their first 2 bytes
    DIC_KEYS_HIGH_PAIRS = 8, // keys that begin with a byte of 0x80 or more
                             // follow all others and ascend by 2 bytes
    DIC_KEYS_FOLDED_PAIRS = 16, // folded keys ascend by their first 2 bytes
};

inline char dicType(const DicIndexImage *img) { return (char)img->header[DIC_HDR_TYPE]; }
inline uint32_t dicFileTime(const DicIndexImage *img)
{
    const unsigned char *h = img->header + DIC_HDR_TIME;
    return (uint32_t)h[0] | (uint32_t)h[1] << 8 | (uint32_t)h[2] << 16 | (uint32_t)h[3] << 24;
}
// The dictionary path stored in the index (written by the builder; the
// look-up reads the slot's own dictionary, dicPath, instead).
inline const char *dicFullPath(const DicIndexImage *img) { return (const char *)img->header + DIC_HDR_PATH; }
inline uint32_t entryOffset(const DicIndexImage *img, int i)
{
    const unsigned char *e = img->entries + (size_t)i * DIC_ENTRY_SIZE;
    return (uint32_t)e[0] | (uint32_t)e[1] << 8 | (uint32_t)e[2] << 16 | (uint32_t)e[3] << 24;
}
inline const char *entryKey(const DicIndexImage *img, int i)
{
    return (const char *)img->entries + (size_t)i * DIC_ENTRY_SIZE + 4;
}
inline uint16_t entryLength(const DicIndexImage *img, int i)
{
    const unsigned char *e = img->entries + (size_t)i * DIC_ENTRY_SIZE + 10;
    return (uint16_t)(e[0] | e[1] << 8);
}

#endif
