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
// queue stands in for the stats.  Anything else that comes up (a name
// that matters, an overflowed queue, a watch the kernel dropped) makes the
// watch unquiet and the look-up stats the files as before.
//
// The watches of one library state share one queue: one inotify instance
// of the user's few (the kernel allows 128 by default) however many
// dictionaries the state has, and one read checks them all.
//
// Only what the kernel sees on this machine is told: file systems another
// machine can write (network and cluster file systems, FUSE) are not
// watched, nor paths with a symbolic link or a "." or ".." on the way.
//
// Even that read is a system call per look-up, about a microsecond here.
// Where io_uring can be used, a poll that stays armed on the queue puts a
// completion in memory shared with the kernel whenever an event is queued,
// so a look-up finds the queue empty by looking at that memory, and reads
// the queue only when something came.  The completion is posted before the
// process next returns from the kernel (a change it made itself, or a
// message from whoever made it, is seen by the next look-up) or, when it
// is running, at the interrupt that tells it.  Where io_uring is missing or
// refused, or anything about the ring goes wrong, the queue is read as
// before.
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#if NRDIC_HAVE_URING
#include <liburing.h>
#endif

struct FileWatch {
    WatchQueue *queue;
    bool dirty = false;
};

struct WatchQueue {
    int fd = -1;
    // A page the kernel empties in a child process: after a fork the child
    // shares the queue, and reading it there would take the events from the
    // parent's look-ups.  In a child no watch is quiet.
    volatile unsigned char *own = nullptr;
    // What each kernel watch stands for: a watched file, or a folder and
    // the entry of it that a watched path goes on through.
    struct Use {
        int wd;
        FileWatch *watch;
        bool file;
        std::string name;
    };
    std::vector<Use> uses;
#if NRDIC_HAVE_URING
    struct io_uring ring;
    bool ringMade = false;
    bool armed = false;   // the poll will post a completion at the next event
    uint64_t poll = 0;    // the armed poll's number, in its completions
#endif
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

bool addUse(WatchQueue *q, FileWatch *w, const std::string &path, bool file, const std::string &name)
{
    if (!localFileSystem(path.c_str())) return false;
    int wd = inotify_add_watch(q->fd, path.c_str(), file ? kFileEvents : kFolderEvents);
    if (wd < 0) return false;
    q->uses.push_back({wd, w, file, name});
    return true;
}

// The folders of an absolute path, each with the name that follows it,
// and a watch on the file itself.
bool addPath(WatchQueue *q, FileWatch *w, const char *path)
{
    if (path == nullptr || path[0] != '/') return false;
    std::string folder = "/";
    const char *p = path + 1;
    while (true) {
        const char *slash = std::strchr(p, '/');
        std::string name = slash ? std::string(p, (size_t)(slash - p)) : std::string(p);
        if (name.empty() || name == "." || name == "..") return false;
        if (!addUse(q, w, folder, false, name)) return false;
        if (slash == nullptr) break;
        if (folder.size() > 1) folder += '/';
        folder += name;
        p = slash + 1;
    }
    // The file's own watch would be the link's, not the file's.
    struct stat sb;
    if (lstat(path, &sb) != 0 || !S_ISREG(sb.st_mode)) return false;
    return addUse(q, w, path, true, "");
}

// Forgets what w stands for; a kernel watch that nothing else uses goes.
void dropUses(WatchQueue *q, FileWatch *w)
{
    std::vector<int> gone;
    for (const WatchQueue::Use &u : q->uses)
        if (u.watch == w) gone.push_back(u.wd);
    q->uses.erase(std::remove_if(q->uses.begin(), q->uses.end(),
                                 [w](const WatchQueue::Use &u) { return u.watch == w; }),
                  q->uses.end());
    std::sort(gone.begin(), gone.end());
    gone.erase(std::unique(gone.begin(), gone.end()), gone.end());
    for (int wd : gone) {
        bool used = std::any_of(q->uses.begin(), q->uses.end(), [wd](const WatchQueue::Use &u) { return u.wd == wd; });
        if (!used) inotify_rm_watch(q->fd, wd);
    }
}

// Marks the watches an event could matter to: a watched file's every
// event; a folder's own events and those of the entry a path goes on
// through; everything at an overflow.  Events of a kernel watch nothing
// uses any more (the one a dropped watch left) matter to none.
void tell(WatchQueue *q, const struct inotify_event *e)
{
    for (WatchQueue::Use &u : q->uses) {
        if (e->mask & IN_Q_OVERFLOW) u.watch->dirty = true;
        else if (u.wd == e->wd && (u.file || e->len == 0 || u.name == e->name || (e->mask & (IN_IGNORED | IN_UNMOUNT))))
            u.watch->dirty = true;
    }
}

// Reads what the queue holds.  False when it cannot be read: every watch
// is then unquiet.
bool drain(WatchQueue *q)
{
    alignas(struct inotify_event) char buf[4096];
    while (true) {
        ssize_t n = read(q->fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN;
        }
        if (n == 0) return false;
        for (ssize_t at = 0; at < n;) {
            auto *e = (const struct inotify_event *)(buf + at);
            tell(q, e);
            at += (ssize_t)(sizeof *e + e->len);
        }
    }
}

#if NRDIC_HAVE_URING
void dropRing(WatchQueue *q)
{
    if (!q->ringMade) return;
    io_uring_queue_exit(&q->ring);
    q->ringMade = q->armed = false;
}

// True when the ring says nothing was queued since the queue was last read:
// the poll is armed and has posted nothing.
bool ringQuiet(WatchQueue *q)
{
    return q->ringMade && q->armed && io_uring_cq_ready(&q->ring) == 0 && !io_uring_cq_has_overflow(&q->ring);
}

// Takes what the poll posted and arms it again where it ended; called just
// before the queue is read, so that an event queued after that read posts
// a completion.  Whatever goes wrong gives up the ring.
void rearm(WatchQueue *q)
{
    if (!q->ringMade) return;
    // Completions that did not fit wait in the kernel (a flood of events
    // between two looks; the poll ends then): they are taken in turns.
    for (int turn = 0;; ++turn) {
        unsigned head, seen = 0;
        struct io_uring_cqe *cqe;
        io_uring_for_each_cqe(&q->ring, head, cqe)
        {
            ++seen;
            if (cqe->user_data == q->poll && (cqe->res < 0 || !(cqe->flags & IORING_CQE_F_MORE))) q->armed = false;
        }
        io_uring_cq_advance(&q->ring, seen);
        if (!io_uring_cq_has_overflow(&q->ring)) break;
        if (turn == 64 || io_uring_get_events(&q->ring) < 0) {
            dropRing(q);
            return;
        }
    }
    if (q->armed) return;
    struct io_uring_sqe *sqe = io_uring_get_sqe(&q->ring);
    if (sqe == nullptr) {
        dropRing(q);
        return;
    }
    io_uring_prep_poll_multishot(sqe, q->fd, POLLIN);
    io_uring_sqe_set_data64(sqe, ++q->poll);
    if (io_uring_submit(&q->ring) != 1) {
        dropRing(q);
        return;
    }
    q->armed = true;
}
#else
bool ringQuiet(WatchQueue *) { return false; }
void rearm(WatchQueue *) {}
#endif

// Reads the queue, the ring first told to post at the next event.
bool readQueue(WatchQueue *q)
{
    rearm(q);
    return drain(q);
}

} // namespace

WatchQueue *makeWatchQueue(bool useRing)
{
    WatchQueue *q = new (std::nothrow) WatchQueue;
    if (q == nullptr) return nullptr;
    void *page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        delete q;
        return nullptr;
    }
    q->own = (volatile unsigned char *)page;
    q->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (q->fd < 0 || madvise(page, 4096, MADV_WIPEONFORK) != 0) {
        freeWatchQueue(q);
        return nullptr;
    }
    *q->own = 1;
#if NRDIC_HAVE_URING
    // A small ring: it only ever holds the one poll.
    if (useRing) q->ringMade = io_uring_queue_init(4, &q->ring, 0) == 0;
#else
    (void)useRing;
#endif
    return q;
}

void freeWatchQueue(WatchQueue *q)
{
    if (q == nullptr) return;
#if NRDIC_HAVE_URING
    dropRing(q); // in a child, its own mappings and descriptor of the ring
#endif
    if (q->fd >= 0) close(q->fd); // in a child, its own copy of the descriptor
    if (q->own != nullptr) munmap((void *)q->own, 4096);
    delete q;
}

bool watchQueueUsesRing(const WatchQueue *q)
{
#if NRDIC_HAVE_URING
    return q != nullptr && q->ringMade;
#else
    (void)q;
    return false;
#endif
}

bool filesWatchable(const NrdicPlatform &p)
{
    const NrdicPlatform *h = headlessPlatform();
    return p.fileInfo == h->fileInfo && p.fileInfoOpen == h->fileInfoOpen && p.fileOpen == h->fileOpen;
}

FileWatch *watchFiles(const NrdicPlatform &p, WatchQueue *q, const char *const *paths, int count)
{
    if (q == nullptr || *q->own != 1 || !filesWatchable(p)) return nullptr;
    // What is queued now is of no watch made from here on.
    if (!readQueue(q)) return nullptr;
    FileWatch *w = new (std::nothrow) FileWatch{q};
    if (w == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (!addPath(q, w, paths[i])) {
            freeFileWatch(w);
            return nullptr;
        }
    }
    return w;
}

bool watchQuiet(FileWatch *w)
{
    if (w == nullptr || w->dirty || *w->queue->own != 1) return false;
    if (ringQuiet(w->queue)) return true;
    if (!readQueue(w->queue)) w->dirty = true;
    return !w->dirty;
}

void freeFileWatch(FileWatch *w)
{
    if (w == nullptr) return;
    if (*w->queue->own == 1) dropUses(w->queue, w);
    delete w;
}
