// The headless backend: what the library needs of a platform without a
// window system.  Message boxes are lines on stderr, files are POSIX files,
// the popup is a virtual window of fixed metrics that shows nothing, and the
// terminal stands in for the build dialog (headless_dialog.cpp).
#include "headless.h"
#include "platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HeadlessFile {
    int fd;
    int mode;
    bool failed; // a write went wrong: the close reports it
    time_t mtime; // last write as fstat saw it at the open (files read)
};

// One line "zeredud: TEXT" on stderr.  Line breaks inside the text become
// spaces so that the message stays one line; trailing ones are dropped.
void messageBox(void *, NrHandle, const char *text, const char *title)
{
    std::string t = text ? text : "";
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r')) t.pop_back();
    for (char &c : t)
        if (c == '\n' || c == '\r') c = ' ';
    std::string shown;
    if (!localeIsUtf8() || !convertCp932ToUtf8(t, shown, true)) shown = t;
    std::string line = std::string(title ? title : "zeredud") + ": " + shown + "\n";
    fflush(stdout);
    size_t off = 0;
    while (off < line.size()) {
        ssize_t w = write(STDERR_FILENO, line.data() + off, line.size() - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        off += (size_t)w;
    }
}

NrHandle lastActivePopup(void *, NrHandle window) { return window; }

void *fileOpen(void *, const char *path, int mode)
{
    if (path == nullptr || *path == '\0') return nullptr;
    int flags = O_CLOEXEC;
    if (mode == NRDIC_FILE_READ)
        flags |= O_RDONLY;
    else if (mode == NRDIC_FILE_WRITE)
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
    else if (mode == NRDIC_FILE_CREATE)
        flags |= O_WRONLY | O_CREAT | O_EXCL;
    else
        return nullptr;
    int fd;
    do fd = open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    // Only regular files are dictionaries or indexes: a directory or a
    // device under the name counts as a file that cannot be opened.
    struct stat sb;
    if (fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        close(fd);
        return nullptr;
    }
    return new HeadlessFile{fd, mode, false, sb.st_mtime};
}

int32_t fileRead(void *, void *file, void *buffer, uint32_t n)
{
    HeadlessFile *f = (HeadlessFile *)file;
    uint32_t got = 0;
    while (got < n) {
        ssize_t r = read(f->fd, (char *)buffer + got, n - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return got > 0 ? (int32_t)got : -1;
        if (r == 0) break;
        got += (uint32_t)r;
    }
    return (int32_t)got;
}

int16_t fileWrite(void *, void *file, const void *data, uint32_t n)
{
    HeadlessFile *f = (HeadlessFile *)file;
    uint32_t done = 0;
    while (done < n) {
        ssize_t w = write(f->fd, (const char *)data + done, n - done);
        if (w < 0 && errno == EINTR) continue;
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
    return lseek(f->fd, (off_t)offset, SEEK_SET) == (off_t)offset ? 1 : 0;
}

int64_t fileLength(void *, void *file)
{
    struct stat sb;
    if (fstat(((HeadlessFile *)file)->fd, &sb) != 0) return -1;
    return (int64_t)sb.st_size;
}

int16_t fileTime(void *, void *file, uint16_t *dosTime, uint16_t *dosDate)
{
    HeadlessFile *f = (HeadlessFile *)file;
    // A file opened for reading is asked right after the open, whose fstat
    // is reused (look-ups ask on every call); a written file changes.
    time_t t = f->mtime;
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
    headlessDialogCreate,
    headlessDialogSetText,
    headlessDialogShow,
    headlessDialogExists,
    headlessDialogDestroy,
    headlessEnableWindow,
    headlessPumpMessage,
};

} // namespace

const NrdicPlatform *headlessPlatform() { return &kHeadless; }
