// The headless backend: what the library needs of a platform without a
// window system.  Message boxes are lines on stderr, files are POSIX files,
// the popup is a virtual window of fixed metrics that shows nothing, and
// there is no build dialog.  It installs no signal handler and draws
// nothing on the terminal: a host that wants a progress display and a
// cancel key brings its own dialog (the nrdic tool brings the terminal's).
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file read is stamped once, by the fstat of its open: until anything is
// read, written or sought through it, that stamp answers its length and
// identity too (a version written after the open shows as a change at the
// next check, as one written after a later stamp would).  Its time is
// always the open's: a look-up asks for it at every call.
struct HeadlessFile {
    int fd;
    int mode;
    bool failed = false;   // a write went wrong: the close reports it
    bool untouched = true; // nothing done through it since the open
    struct stat opened;    // fstat at the open
};

// Line breaks inside a Shift-JIS part become spaces so that the message
// stays one line; the part is shown in UTF-8 when the locale is.
std::string shownPart(std::string t, bool utf8)
{
    for (char &c : t)
        if (c == '\n' || c == '\r') c = ' ';
    std::string shown;
    if (!utf8 || !convertCp932ToUtf8(t, shown, true)) shown = t;
    return shown;
}

void writeLine(const std::string &line)
{
    fflush(stdout);
    size_t off = 0;
    while (off < line.size()) {
        ssize_t w = write(STDERR_FILENO, line.data() + off, line.size() - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        off += (size_t)w;
    }
}

void messageBox(void *, NrHandle, const char *text, const char *title)
{
    headlessPathMessage(text, title, 0, 0);
}

NrHandle lastActivePopup(void *, NrHandle window) { return window; }

int openNoIntr(const char *path, int flags, mode_t mode)
{
    int fd;
    do fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// Opens are non-blocking, since a FIFO would otherwise wait for a writer
// (or reader) for ever, and only regular files are kept.  For those the
// flag changes nothing and stays (two system calls less per open): should
// a file system still say "would block", the flag is cleared then and the
// call made again, as a blocking descriptor would have waited.
bool keepRegular(int fd, struct stat *sb) { return fstat(fd, sb) == 0 && S_ISREG(sb->st_mode); }

bool nowBlocking(int fd)
{
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int fl = fcntl(fd, F_GETFL);
    return fl >= 0 && (fl & O_NONBLOCK) != 0 && fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

void *fileOpen(void *, const char *path, int mode)
{
    if (path == nullptr || *path == '\0') return nullptr;
    int flags = O_CLOEXEC | O_NONBLOCK;
    if (mode == NRDIC_FILE_READ)
        flags |= O_RDONLY;
    else if (mode == NRDIC_FILE_WRITE)
        flags |= O_WRONLY | O_CREAT | O_NOFOLLOW; // emptied below, once known safe
    else if (mode == NRDIC_FILE_CREATE)
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
    else
        return nullptr;
    int fd = openNoIntr(path, flags, 0666);
    if (fd < 0) return nullptr;
    // Only regular files are dictionaries, indexes or logs; a file to be
    // emptied must also be the user's own.
    struct stat sb;
    bool ok = keepRegular(fd, &sb);
    if (ok && mode == NRDIC_FILE_WRITE) ok = sb.st_uid == geteuid() && ftruncate(fd, 0) == 0;
    if (!ok) {
        close(fd);
        return nullptr;
    }
    return new HeadlessFile{fd, mode, false, mode == NRDIC_FILE_READ, sb};
}

// owner: whether ownedByUser is filled in (one more system call).
void fillInfo(const struct stat &sb, NrdicFileInfo *info, bool owner)
{
    *info = NrdicFileInfo{};
    info->kind = S_ISREG(sb.st_mode) ? NRDIC_KIND_REGULAR : S_ISDIR(sb.st_mode) ? NRDIC_KIND_DIRECTORY : NRDIC_KIND_OTHER;
    info->ownedByUser = owner && sb.st_uid == geteuid() ? 1 : 0;
    info->mode = (uint32_t)(sb.st_mode & 07777);
    info->device = (uint64_t)sb.st_dev;
    info->inode = (uint64_t)sb.st_ino;
    info->size = (int64_t)sb.st_size;
    info->mtimeSeconds = (int64_t)sb.st_mtim.tv_sec;
    info->mtimeNanoseconds = (int32_t)sb.st_mtim.tv_nsec;
}

int16_t statPath(const char *path, NrdicFileInfo *info, bool owner)
{
    struct stat sb;
    if (path == nullptr || stat(path, &sb) != 0) {
        if (path == nullptr || (errno != ENOENT && errno != ENOTDIR)) return 0;
        *info = NrdicFileInfo{};
        info->kind = NRDIC_KIND_MISSING;
        return 1;
    }
    fillInfo(sb, info, owner);
    return 1;
}

int16_t statOpen(void *file, NrdicFileInfo *info, bool owner)
{
    HeadlessFile *f = (HeadlessFile *)file;
    if (f == nullptr) return 0;
    struct stat sb = f->opened;
    if (!f->untouched && fstat(f->fd, &sb) != 0) return 0;
    fillInfo(sb, info, owner);
    return 1;
}

int16_t fileInfo(void *, const char *path, NrdicFileInfo *info) { return statPath(path, info, true); }

int16_t fileInfoOpen(void *, void *file, NrdicFileInfo *info) { return statOpen(file, info, true); }

int32_t fileReadAt(void *, void *file, uint64_t offset, void *buffer, uint32_t n)
{
    HeadlessFile *f = (HeadlessFile *)file;
    f->untouched = false;
    uint32_t got = 0;
    while (got < n) {
        ssize_t r = pread(f->fd, (char *)buffer + got, n - got, (off_t)(offset + got));
        if (r < 0 && (errno == EINTR || nowBlocking(f->fd))) continue;
        if (r < 0) return got > 0 ? (int32_t)got : -1;
        if (r == 0) break;
        got += (uint32_t)r;
    }
    return (int32_t)got;
}

int32_t fileRead(void *, void *file, void *buffer, uint32_t n)
{
    HeadlessFile *f = (HeadlessFile *)file;
    f->untouched = false;
    uint32_t got = 0;
    while (got < n) {
        ssize_t r = read(f->fd, (char *)buffer + got, n - got);
        if (r < 0 && (errno == EINTR || nowBlocking(f->fd))) continue;
        if (r < 0) return got > 0 ? (int32_t)got : -1;
        if (r == 0) break;
        got += (uint32_t)r;
    }
    return (int32_t)got;
}

int16_t fileWrite(void *, void *file, const void *data, uint32_t n)
{
    HeadlessFile *f = (HeadlessFile *)file;
    f->untouched = false;
    uint32_t done = 0;
    while (done < n) {
        ssize_t w = write(f->fd, (const char *)data + done, n - done);
        if (w < 0 && (errno == EINTR || nowBlocking(f->fd))) continue;
        if (w <= 0) {
            f->failed = true;
            return 0;
        }
        done += (uint32_t)w;
    }
    return 1;
}

int16_t fileSeek(void *, void *file, uint64_t offset)
{
    HeadlessFile *f = (HeadlessFile *)file;
    f->untouched = false;
    return lseek(f->fd, (off_t)offset, SEEK_SET) == (off_t)offset ? 1 : 0;
}

int64_t fileLength(void *, void *file)
{
    HeadlessFile *f = (HeadlessFile *)file;
    struct stat sb = f->opened;
    if (!f->untouched && fstat(f->fd, &sb) != 0) return -1;
    return (int64_t)sb.st_size;
}

int16_t fileTime(void *, void *file, uint16_t *dosTime, uint16_t *dosDate)
{
    HeadlessFile *f = (HeadlessFile *)file;
    // A written file changes.
    time_t t = f->opened.st_mtime;
    if (f->mode != NRDIC_FILE_READ) {
        struct stat sb;
        if (fstat(f->fd, &sb) != 0) return 0;
        t = sb.st_mtime;
    }
    dosTimeFromUnix(t, dosTime, dosDate);
    return 1;
}

int16_t fileClose(void *, void *file)
{
    HeadlessFile *f = (HeadlessFile *)file;
    if (f == nullptr) return 0;
    bool ok = !f->failed;
    // A written file must be on the disk before it is renamed into place.
    if (f->mode != NRDIC_FILE_READ && fsync(f->fd) != 0 && errno != EINVAL) ok = false;
    if (close(f->fd) != 0 && errno != EINTR) ok = false;
    delete f;
    return ok ? 1 : 0;
}

// Temporary files: NAME.tmp.XXXXXX beside NAME.  A build holds an flock on
// its file while it writes; one whose lock can be taken and that has not
// been written for a while belongs to a build that died.
const char kTempMark[] = ".tmp.";
const int kTempRandom = 6;
const int kStaleSeconds = 2;

void removeStaleTemps(const std::string &dir, const std::string &prefix)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return;
    time_t now = time(nullptr);
    while (struct dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() != prefix.size() + kTempRandom || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::string path = dir + name;
        int fd = openNoIntr(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0);
        if (fd < 0) continue;
        struct stat sb;
        if (fstat(fd, &sb) == 0 && S_ISREG(sb.st_mode) && sb.st_uid == geteuid() &&
            now - sb.st_mtime >= kStaleSeconds && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str());
        close(fd);
    }
    closedir(d);
}

void *fileCreateTemp(void *, const char *path, char *tempPath, size_t capacity)
{
    if (path == nullptr || *path == '\0') return nullptr;
    PathParts parts = splitPath(path);
    std::string prefix = parts.name + parts.ext + kTempMark;
    removeStaleTemps(parts.dir, prefix);
    static const char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 64; ++attempt) {
        unsigned char random[kTempRandom];
        if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random) return nullptr;
        std::string name = parts.dir + prefix;
        for (unsigned char r : random) name += kDigits[r % 36];
        if (name.size() + 1 > capacity) return nullptr;
        int fd = openNoIntr(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return nullptr;
        }
        flock(fd, LOCK_EX | LOCK_NB);
        // A replaced index keeps its permission bits.
        struct stat old;
        if (stat(path, &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);
        struct stat sb;
        fstat(fd, &sb);
        std::memcpy(tempPath, name.c_str(), name.size() + 1);
        return new HeadlessFile{fd, NRDIC_FILE_CREATE, false, false, sb};
    }
    return nullptr;
}

int16_t fileDelete(void *, const char *path) { return unlink(path) == 0 ? 1 : 0; }

int16_t fileRename(void *, const char *from, const char *to) { return rename(from, to) == 0 ? 1 : 0; }

int16_t fullPath(void *, const char *path, char *out, size_t capacity)
{
    std::string full = resolveFullPath(path);
    if (full.empty() || full.size() + 1 > capacity) return 0;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return 1;
}

// The virtual popup: a window that exists, of a 1024 x 768 screen, with
// 8 x 16 pixel characters, that shows nothing.
NrHandle popupCreate(void *, NrdicPaintProc, void *) { return 1; }
void screenSize(void *, int16_t, int16_t, int16_t *width, int16_t *height)
{
    *width = 1024;
    *height = 768;
}
int16_t textWidth(void *, NrHandle, const char *, int32_t n)
{
    return (int16_t)(n > 4000 ? 32000 : n * 8);
}
int16_t lineHeight(void *, NrHandle) { return 16; }
void popupMove(void *, NrHandle, int16_t, int16_t, int16_t, int16_t) {}
void popupShow(void *, NrHandle, int16_t) {}
void popupUpdate(void *, NrHandle) {}
void drawRect(void *, NrHandle, int16_t, int16_t, int16_t, int16_t, uint32_t, uint32_t) {}
void drawText(void *, NrHandle, NrHandle, int16_t, int16_t, const char *, int32_t, uint32_t, uint32_t,
              int16_t)
{
}

// No build dialog: a build runs to its end without progress or a cancel
// control, and the library prints nothing but its message boxes.
NrHandle dialogCreate(void *, const NrdicDialogTemplate *, NrHandle, NrdicCommandProc, void *) { return 0; }
void dialogSetText(void *, NrHandle, int, const char *) {}
void dialogShow(void *, NrHandle) {}
int16_t dialogExists(void *, NrHandle) { return 0; }
void dialogDestroy(void *, NrHandle) {}
void enableWindow(void *, NrHandle, int16_t) {}
int16_t pumpMessage(void *, NrHandle) { return 0; }

const NrdicPlatform kHeadless = {
    sizeof(NrdicPlatform),
    nullptr,
    messageBox,
    lastActivePopup,
    fileOpen,
    fileRead,
    fileWrite,
    fileSeek,
    fileLength,
    fileTime,
    fileClose,
    fileDelete,
    fileRename,
    fullPath,
    popupCreate,
    screenSize,
    textWidth,
    lineHeight,
    popupMove,
    popupShow,
    popupUpdate,
    drawRect,
    drawText,
    dialogCreate,
    dialogSetText,
    dialogShow,
    dialogExists,
    dialogDestroy,
    enableWindow,
    pumpMessage,
    fileInfo,
    fileCreateTemp,
    nullptr, // noticeBox: messageBox shows every kind alike
    fileInfoOpen,
    fileReadAt,
    nullptr, // pathNoticeBox: the library calls headlessPathMessage for its messageBox
};

} // namespace

const NrdicPlatform *headlessPlatform() { return &kHeadless; }

int16_t fileStamp(const NrdicPlatform &p, const char *path, NrdicFileInfo *info)
{
    if (p.fileInfo == kHeadless.fileInfo) return statPath(path, info, false);
    return p.fileInfo(p.user, path, info);
}

int16_t fileStampOpen(const NrdicPlatform &p, void *file, NrdicFileInfo *info)
{
    if (p.fileInfoOpen == kHeadless.fileInfoOpen) return statOpen(file, info, false);
    return p.fileInfoOpen(p.user, file, info);
}

void headlessPathMessage(const char *text, const char *title, size_t pathStart, size_t pathLength)
{
    std::string t = text ? text : "";
    if (pathStart > t.size()) pathStart = t.size();
    if (pathLength > t.size() - pathStart) pathLength = t.size() - pathStart;
    if (pathLength == 0) pathStart = 0; // no path: the text is one part
    std::string tail = t.substr(pathStart + pathLength);
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r')) tail.pop_back();
    bool utf8 = localeIsUtf8();
    std::string shown = shownPart(t.substr(0, pathStart), utf8) +
                        pathForMessage(t.substr(pathStart, pathLength), utf8) + shownPart(tail, utf8);
    writeLine(std::string(title ? title : "zeredud") + ": " + shown + "\n");
}
