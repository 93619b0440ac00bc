// The index builder: reads a dictionary from its first byte to its last,
// cuts it into blocks of whole records below 11264 bytes, checks the sort
// order and the block keys, logs every problem to NMKDIC.LOG beside the
// dictionary, and writes the index in one pass without seeking.
//
// The index is written to a temporary file of its own beside it (made
// exclusively under a fresh name) and renamed over the index path only when
// the build succeeded: a cut-off file would carry a valid header and
// silently hide the rest of the dictionary, and a build that does not
// finish leaves the index that worked as it was.  Two builds of one index
// each write their own file; the last rename wins, and both are whole.
//
// The builder talks to nobody: it reports its progress through the
// DicBuildProgress it is given and returns its outcome; the build dialog
// turns both into the dialog's lines and the message box.
#include "index_build.h"

#include "build_record.h"
#include "paths.h"
#include "platform.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char kDefaultIndex[] = "NDIC.NRI";

const char kSixSpaces[] = "      ";

bool sameFile(const NrdicFileInfo &a, const NrdicFileInfo &b)
{
    return a.kind != NRDIC_KIND_MISSING && b.kind != NRDIC_KIND_MISSING && a.device == b.device && a.inode == b.inode;
}

// The folder of a path as a message names it.
std::string folderOf(const char *path)
{
    std::string dir = splitPath(path).dir;
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir.empty() ? "." : dir;
}

// What a build has open, for the one path that closes it all.
struct BuildFiles {
    void *dictionary = nullptr;
    std::string tempPath; // the temporary index this build made, or empty
};

DicBuildStatus refuse(DicBuildOutcome &out, DicBuildStatus status, const std::string &path)
{
    out.refusedPath = path;
    return status;
}

// Where the index and the log may go: nowhere that is the dictionary
// itself, and never over something that is not a regular file.  Checked
// before anything is written.
DicBuildStatus checkTargets(Build &b, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    NrdicFileInfo dic{}, target{};
    bool dicKnown = p.fileInfo(p.user, b.dicPath, &dic) != 0;
    if (p.fileInfo(p.user, b.indexPath, &target)) {
        if (target.kind != NRDIC_KIND_MISSING && target.kind != NRDIC_KIND_REGULAR)
            return refuse(out, DIC_BUILD_NO_INDEX, b.indexPath);
        if (dicKnown && sameFile(dic, target)) return refuse(out, DIC_BUILD_NO_INDEX, b.indexPath);
    }
    if (dicKnown && p.fileInfo(p.user, b.logPath.c_str(), &target) && sameFile(dic, target))
        return refuse(out, DIC_BUILD_NO_INDEX, b.logPath);
    return DIC_BUILD_MADE;
}

// A temporary file through the backend's own way; a host whose files are
// its own but that makes no temporary files gets them through its fileOpen,
// exclusively, under names of the same pattern.
void *createTempFile(NrdicPlatform &p, const char *path, char *tempPath, size_t capacity)
{
    if (!hostFilesWithoutTemp(p)) return p.fileCreateTemp(p.user, path, tempPath, capacity);
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        unsigned n = counter.fetch_add(1) * 2654435761u ^ (unsigned)(uintptr_t)&attempt;
        std::snprintf(suffix, sizeof suffix, ".tmp.%06x", n & 0xFFFFFF);
        std::string name = std::string(path) + suffix;
        if (name.size() + 1 > capacity) return nullptr;
        if (void *f = p.fileOpen(p.user, name.c_str(), NRDIC_FILE_CREATE)) {
            std::memcpy(tempPath, name.c_str(), name.size() + 1);
            return f;
        }
    }
    return nullptr;
}

// Creates the temporary index beside the index path.  When that fails in a
// folder that exists, the folder is what cannot be written, and the
// message names it.
DicBuildStatus createTemporaryIndex(Build &b, BuildFiles &files, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    char tempPath[DIC_LINE_BUFFER];
    b.index.file = createTempFile(p, b.indexPath, tempPath, sizeof tempPath);
    if (b.index.file == nullptr) {
        std::string folder = folderOf(b.indexPath);
        NrdicFileInfo info{};
        bool folderThere = p.fileInfo(p.user, folder.c_str(), &info) && info.kind == NRDIC_KIND_DIRECTORY;
        return refuse(out, DIC_BUILD_NO_INDEX, folderThere ? folder : std::string(b.indexPath));
    }
    files.tempPath = tempPath;
    return DIC_BUILD_MADE;
}

// The header area: the record of the index format, zero up to byte 1021.
// The last two bytes are the length of the block before the first one,
// written at the first record.
void writeHeader(Build &b, uint16_t dosTime, uint16_t dosDate, const char *fullPath)
{
    unsigned char header[DIC_HDR_AREA] = {};
    std::memcpy(header + DIC_HDR_MAGIC, dicIndexMagic, sizeof dicIndexMagic);
    header[DIC_HDR_SIZE] = DIC_HDR_AREA & 0xFF;
    header[DIC_HDR_SIZE + 1] = DIC_HDR_AREA >> 8;
    for (int i = 0; i < 4; ++i) header[DIC_HDR_BLOCK_LIMIT + i] = (unsigned char)(DIC_BLOCK_LIMIT >> (8 * i) & 0xFF);
    header[DIC_HDR_TYPE] = (unsigned char)(b.type & 0xFF);
    header[DIC_HDR_TIME] = (unsigned char)(dosTime & 0xFF);
    header[DIC_HDR_TIME + 1] = (unsigned char)(dosTime >> 8);
    header[DIC_HDR_TIME + 2] = (unsigned char)(dosDate & 0xFF);
    header[DIC_HDR_TIME + 3] = (unsigned char)(dosDate >> 8);
    std::memcpy(header + DIC_HDR_PATH, fullPath, std::strlen(fullPath));
    put(b.index, header, DIC_HDR_AREA - 2);
}

// Opens the dictionary, checks what the index may hold and where it and
// the log may go, creates the temporary index and writes its header.
DicBuildStatus prepareBuild(Build &b, BuildFiles &files, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    files.dictionary = p.fileOpen(p.user, b.dicPath, NRDIC_FILE_READ);
    if (files.dictionary == nullptr) return DIC_BUILD_NO_DICTIONARY;
    // Every look-up checks the dictionary's stamp against the index's: an
    // index made without it could never be used.
    uint16_t dosTime = 0, dosDate = 0;
    if (!p.fileTime(p.user, files.dictionary, &dosTime, &dosDate)) return DIC_BUILD_NO_DICTIONARY;
    b.dictionaryLength = p.fileLength(p.user, files.dictionary);
    if (b.dictionaryLength < 0) b.dictionaryLength = 0;
    // Offsets are 32 bits: a longer dictionary cannot be indexed.
    if ((uint64_t)b.dictionaryLength > kOffsetLimit) return DIC_BUILD_TOO_LARGE;

    // The header keeps the full path in a field of 270 bytes; a path that
    // does not fit would make an index that always fails its dictionary
    // check.
    char fullPath[DIC_LINE_BUFFER];
    if (!p.fullPath(p.user, b.dicPath, fullPath, sizeof fullPath)) {
        if (std::strlen(b.dicPath) >= sizeof fullPath) return DIC_BUILD_PATH_TOO_LONG;
        std::strcpy(fullPath, b.dicPath);
    }
    if (std::strlen(fullPath) > DIC_HDR_PATH_SIZE - 1) return DIC_BUILD_PATH_TOO_LONG;

    DicBuildStatus status = checkTargets(b, out);
    if (status == DIC_BUILD_MADE) status = createTemporaryIndex(b, files, out);
    if (status != DIC_BUILD_MADE) return status;
    writeHeader(b, dosTime, dosDate, fullPath);
    return DIC_BUILD_MADE;
}

// Closes everything the build opened and puts the index in place when it
// is whole.  Only the build's own temporary file is ever deleted: an index
// that is not replaced stays as it was.  The log keeps its lines when the
// index was made or the build was stopped; a build that wrote no line also
// removes an older log, as a build that found no problem always has.
DicBuildStatus finishBuild(Build &b, BuildFiles &files, DicBuildStatus status, DicBuildOutcome &out)
{
    NrdicPlatform &p = b.st->platform;
    bool logWritten = b.log.file != nullptr;
    closeStream(b.log);
    if (files.dictionary != nullptr) p.fileClose(p.user, files.dictionary);
    if (!files.tempPath.empty()) {
        bool whole = closeStream(b.index) && !b.in->failed;
        if (status == DIC_BUILD_MADE && !(whole && p.fileRename(p.user, files.tempPath.c_str(), b.indexPath)))
            status = DIC_BUILD_WRITE_FAILED;
        if (status != DIC_BUILD_MADE) p.fileDelete(p.user, files.tempPath.c_str());
    }
    bool keepLog = status == DIC_BUILD_MADE || status == DIC_BUILD_CANCELLED || status == DIC_BUILD_TOO_MANY_ERRORS;
    if (logWritten && !keepLog) {
        p.fileDelete(p.user, b.logPath.c_str());
    } else if (!logWritten && !files.tempPath.empty()) {
        NrdicFileInfo old{};
        if (p.fileInfo(p.user, b.logPath.c_str(), &old) && old.kind == NRDIC_KIND_REGULAR && old.ownedByUser)
            p.fileDelete(p.user, b.logPath.c_str());
    }
    out.logKept = logWritten && keepLog;
    out.errorCount = b.errorCount;
    return status;
}

} // namespace

int16_t buildDicIndex(DicState *st, const char *dicPath, const char *indexPath, int16_t dicType,
                      const DicBuildProgress *progress, DicBuildOutcome *outcome)
{
    DicBuildOutcome local;
    DicBuildOutcome &out = outcome ? *outcome : local;
    out = DicBuildOutcome{};
    const char *dic = dicPath ? dicPath : "";
    const char *idx = indexPath ? indexPath : kDefaultIndex;
    out.dicPath = dic;
    out.indexPath = idx;
    // No reading rules exist for other types: refuse before touching a file.
    if (!isDicType(dicType)) {
        out.status = DIC_BUILD_BAD_TYPE;
        return 0;
    }
    out.logPath = deriveLogPath(dic);

    Build b{};
    b.st = st;
    b.type = dicType;
    b.dicPath = dic;
    b.indexPath = idx;
    b.progress = progress;
    b.logPath = out.logPath;
    std::memcpy(b.previousBlockKey, kSixSpaces, sizeof b.previousBlockKey);
    unsigned char indexBuffer[DIC_STREAM_BUFFER];
    b.index.st = st;
    b.index.buffer = indexBuffer;
    b.index.capacity = sizeof indexBuffer;
    DicReadStream in;
    b.in = &in;

    if (progress != nullptr && progress->begin != nullptr) progress->begin(progress->context);
    BuildFiles files;
    DicBuildStatus status = prepareBuild(b, files, out);
    if (status == DIC_BUILD_MADE) {
        openDicReadStream(&in, st, files.dictionary);
        status = readRecords(b);
    } else {
        openDicReadStream(&in, st, nullptr);
    }
    if (progress != nullptr && progress->end != nullptr) progress->end(progress->context);
    out.status = finishBuild(b, files, status, out);
    // 0 when no index file could even be begun.
    return files.tempPath.empty() ? 0 : 1;
}
