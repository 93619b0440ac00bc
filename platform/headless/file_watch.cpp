// Watches on the files a slot's look-ups depend on, through inotify.
//
// A look-up checks its index and its dictionary against what it loaded:
// one stat of each path, which on a deep path costs a few microseconds,
// more than the rest of a look-up of a kept block.  The kernel can say as
// much for less: a watch on each file (writes, truncation, time and mode
// changes, removal) and on every folder of its path for the next name on
// the way (created, removed or renamed over or away, and the folder's own
// removal, rename or mode change).  While none of those happened, a stat
// of either path would find the file it found before, and one read of the
// watch's queue stands in for the stats.  Anything else that comes up
// (a name that matters, an overflowed queue, a watch the kernel dropped)
// makes the watch unquiet and the look-up stats the files as before.
//
// Only what the kernel sees on this machine is told: file systems another
// machine can write (network and cluster file systems, FUSE) are not
// watched, nor paths with a symbolic link or a "." or ".." on the way.
#include "platform.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

struct FileWatch {
    int fd = -1;
    // A page the kernel empties in a child process: after a fork the child
    // shares the queue, and reading it there would take the events from the
    // parent's look-ups.  A child's watch is never quiet.
    volatile unsigned char *own = nullptr;
    struct Name {
        int wd;
        std::string name; // the entry of that folder the path goes on through
    };
    std::vector<Name> folders;
    std::vector<int> files;
    bool dirty = false;
};

namespace {

constexpr uint32_t kFileEvents = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF |
                                   IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// File systems whose every change passes through this machine's kernel.
bool localFileSystem(const char *path)
{
    struct statfs fs;
    if (statfs(path, &fs) != 0) return false;
    switch ((unsigned long)fs.f_type) {
    case 0xEF53UL:     // ext2, ext3, ext4
    case 0x58465342UL: // xfs
    case 0x9123683EUL: // btrfs
    case 0x01021994UL: // tmpfs
    case 0x858458F6UL: // ramfs
    case 0xF2F52010UL: // f2fs
    case 0x794C7630UL: // overlayfs (changes made through the overlay)
    case 0x2FC12FC1UL: // zfs
    case 0x3153464AUL: // jfs
    case 0x52654973UL: // reiserfs
        return true;
    default:
        return false;
    }
}

bool addFolder(FileWatch *w, const std::string &folder, const std::string &name)
{
    if (!localFileSystem(folder.c_str())) return false;
    int wd = inotify_add_watch(w->fd, folder.c_str(), kFolderEvents);
    if (wd < 0) return false;
    w->folders.push_back({wd, name});
    return true;
}

// The folders of an absolute path, each with the name that follows it,
// and a watch on the file itself.
bool addPath(FileWatch *w, const char *path)
{
    if (path == nullptr || path[0] != '/') return false;
    std::string folder = "/";
    const char *p = path + 1;
    while (true) {
        const char *slash = std::strchr(p, '/');
        std::string name = slash ? std::string(p, (size_t)(slash - p)) : std::string(p);
        if (name.empty() || name == "." || name == "..") return false;
        if (!addFolder(w, folder, name)) return false;
        if (slash == nullptr) break;
        if (folder.size() > 1) folder += '/';
        folder += name;
        p = slash + 1;
    }
    // The file's own watch would be the link's, not the file's.
    struct stat sb;
    if (lstat(path, &sb) != 0 || !S_ISREG(sb.st_mode) || !localFileSystem(path)) return false;
    int wd = inotify_add_watch(w->fd, path, kFileEvents);
    if (wd < 0) return false;
    w->files.push_back(wd);
    return true;
}

bool watched(const std::vector<int> &wds, int wd)
{
    for (int x : wds)
        if (x == wd) return true;
    return false;
}

// Whether an event could change what a stat of one of the paths finds.
bool matters(const FileWatch *w, const struct inotify_event *e)
{
    if (e->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) return true;
    if (watched(w->files, e->wd)) return true;
    bool known = false;
    for (const FileWatch::Name &f : w->folders) {
        if (f.wd != e->wd) continue;
        known = true;
        // An event of the folder itself, or of the entry the path goes on through.
        if (e->len == 0 || f.name == e->name) return true;
    }
    return !known;
}

} // namespace

FileWatch *watchFiles(const NrdicPlatform &p, const char *const *paths, int count)
{
    const NrdicPlatform *h = headlessPlatform();
    if (p.fileInfo != h->fileInfo || p.fileInfoOpen != h->fileInfoOpen || p.fileOpen != h->fileOpen) return nullptr;
    FileWatch *w = new (std::nothrow) FileWatch;
    if (w == nullptr) return nullptr;
    void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        delete w;
        return nullptr;
    }
    w->own = (volatile unsigned char *)page;
    w->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    bool ok = w->fd >= 0 && madvise(page, 4096, MADV_WIPEONFORK) == 0;
    for (int i = 0; ok && i < count; ++i) ok = addPath(w, paths[i]);
    if (!ok) {
        freeFileWatch(w);
        return nullptr;
    }
    *w->own = 1;
    return w;
}

bool watchQuiet(FileWatch *w)
{
    if (w == nullptr || w->dirty || *w->own != 1) return false;
    alignas(struct inotify_event) char buf[4096];
    while (true) {
        ssize_t n = read(w->fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return true;
            break;
        }
        if (n == 0) break;
        for (ssize_t at = 0; at < n;) {
            auto *e = (const struct inotify_event *)(buf + at);
            if (matters(w, e)) {
                w->dirty = true;
                return false;
            }
            at += (ssize_t)(sizeof *e + e->len);
        }
    }
    w->dirty = true;
    return false;
}

void freeFileWatch(FileWatch *w)
{
    if (w == nullptr) return;
    if (w->fd >= 0) close(w->fd);
    if (w->own != nullptr) munmap((void *)w->own, 4096);
    delete w;
}
