// The stored index format and the builder's line rule as the tests know
// them, spelled out here rather than taken from the library's headers: a
// change of the library's layout then fails the tests instead of moving
// them along.
#ifndef NRDIC_STORED_FORMAT_H
#define NRDIC_STORED_FORMAT_H

#include <cstddef>

namespace stored {

inline constexpr char kMagic[] = "NR DicIndex    \x1a"; // the first 16 bytes
inline constexpr size_t kMagicSize = 16;
inline constexpr size_t kHeaderSizeAt = 16;   // 2 bytes: where the entries begin
inline constexpr size_t kBlockLimitAt = 18;   // 4 bytes: 11264
inline constexpr size_t kTypeAt = 22;         // E F P S T
inline constexpr size_t kTimeAt = 23;         // DOS time word, then date word
inline constexpr size_t kPathAt = 59;         // the dictionary's full path, NUL-ended
inline constexpr size_t kPathField = 270;
inline constexpr size_t kHeaderRecord = 329;  // bytes of the header record
inline constexpr size_t kHeaderArea = 1024;   // what the builder writes before the entries
inline constexpr size_t kEntrySize = 12;      // offset 4, key 6, length 2
inline constexpr size_t kKeySize = 6;
inline constexpr size_t kBlockLimit = 11264;  // a block stays below it
inline constexpr size_t kIndexMax = 64832;    // the largest index the loader takes
inline constexpr size_t kLineLimit = 4086;    // a longer line is read in pieces of this

} // namespace stored

#endif
