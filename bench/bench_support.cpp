/*
 * Wraps the headless platform's file calls so that a look-up's file work is logged, then replays
 * that log with bare system calls to time a floor. Data runs from the rec callbacks into the
 * FileWork of the recorder that gRecorder points at, and from there to the floors and to the
 * sorted views used for comparing two look-ups. A recorder has to be initialised before its table
 * is used, and logging happens only while its recording flag is set. The remaining helpers read
 * word lists, fill settings and measure memory and time.
 */
#include "bench_support.h"

#include "build_stream.h"
#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {


// The recorder's view of one open file.
struct RecordedFile {
    // The headless platform's own handle; callers hold the RecordedFile instead, so each callback
    // has to unwrap it before passing the call on.
    void *inner;
    std::string path;
    bool seeked = false;
    bool read = false;
    uint64_t offset = 0;
    size_t openIndex = 0;
};

// Shared by all the callbacks, which ignore their user argument. Initialising a second recorder
// therefore redirects the logging of the first one's table as well.
FileRecorder *gRecorder = nullptr;

void *recOpen(void *, const char *path, int mode)
{
    const NrdicPlatform *h = headlessPlatform();
    void *inner = h->fileOpen(h->user, path, mode);
    if (inner == nullptr) return nullptr;
    RecordedFile *f = new RecordedFile;
    f->inner = inner;
    f->path = path;
    if (gRecorder->recording) {
        // The entry starts as "T " and is turned into "R " by the first logged read, which finds
        // it through this index. A failed open has already returned and leaves no entry.
        f->openIndex = gRecorder->work.opens.size();
        gRecorder->work.opens.push_back("T " + f->path);
    }
    return f;
}

int32_t recRead(void *, void *file, void *buffer, uint32_t n)
{
    const NrdicPlatform *h = headlessPlatform();
    RecordedFile *f = (RecordedFile *)file;
    int32_t r = h->fileRead(h->user, f->inner, buffer, n);
    if (gRecorder->recording) {
        FileWork &w = gRecorder->work;
        // The size check is needed because a caller may replace work with an empty one while this
        // handle stays open.
        if (!f->read && f->openIndex < w.opens.size()) w.opens[f->openIndex][0] = 'R';
        f->read = true;
        // A read with no seek before it marks the file as read but does not count as a block.
        if (f->seeked) {
            // The length is the one asked for, not the one returned: a request for 4096 bytes that
            // yields 100 is logged as 4096.
            BlockRead b{f->path, f->offset, n};
            ++w.blockReads;
            // Keeps blocks distinct in first-read order. The same block read three times adds 3 to
            // blockReads and one entry here.
            if (std::find(w.blocks.begin(), w.blocks.end(), b) == w.blocks.end()) w.blocks.push_back(b);
        }
    }
    return r;
}

int16_t recSeek(void *, void *file, uint64_t offset)
{
    const NrdicPlatform *h = headlessPlatform();
    RecordedFile *f = (RecordedFile *)file;
    f->seeked = true;
    f->offset = offset;
    return h->fileSeek(h->user, f->inner, offset);
}

// Takes its offset from the call, so it counts as a block read without a seek and leaves the
// handle's seek state alone.
int32_t recReadAt(void *, void *file, uint64_t offset, void *buffer, uint32_t n)
{
    const NrdicPlatform *h = headlessPlatform();
    RecordedFile *f = (RecordedFile *)file;
    int32_t r = h->fileReadAt(h->user, f->inner, offset, buffer, n);
    if (gRecorder->recording) {
        FileWork &w = gRecorder->work;
        if (!f->read && f->openIndex < w.opens.size()) w.opens[f->openIndex][0] = 'R';
        f->read = true;
        BlockRead b{f->path, offset, n};
        ++w.blockReads;
        if (std::find(w.blocks.begin(), w.blocks.end(), b) == w.blocks.end()) w.blocks.push_back(b);
    }
    return r;
}

int16_t recInfoOpen(void *, void *file, NrdicFileInfo *info)
{
    const NrdicPlatform *h = headlessPlatform();
    if (gRecorder->recording) gRecorder->work.infos.push_back("(open file)");
    return h->fileInfoOpen(h->user, ((RecordedFile *)file)->inner, info);
}

int16_t recWrite(void *, void *file, const void *data, uint32_t n)
{
    const NrdicPlatform *h = headlessPlatform();
    return h->fileWrite(h->user, ((RecordedFile *)file)->inner, data, n);
}

int64_t recLength(void *, void *file)
{
    const NrdicPlatform *h = headlessPlatform();
    return h->fileLength(h->user, ((RecordedFile *)file)->inner);
}

int16_t recTime(void *, void *file, uint16_t *t, uint16_t *d)
{
    const NrdicPlatform *h = headlessPlatform();
    return h->fileTime(h->user, ((RecordedFile *)file)->inner, t, d);
}

int16_t recClose(void *, void *file)
{
    const NrdicPlatform *h = headlessPlatform();
    RecordedFile *f = (RecordedFile *)file;
    // Whether the file was read is known only now, so a handle with no logged read is listed at
    // close, before the wrapper is deleted.
    if (gRecorder->recording && !f->read) gRecorder->work.timeChecks.push_back(f->path);
    int16_t r = h->fileClose(h->user, f->inner);
    delete f;
    return r;
}

int16_t recInfo(void *, const char *path, NrdicFileInfo *info)
{
    const NrdicPlatform *h = headlessPlatform();
    if (gRecorder->recording) gRecorder->work.infos.push_back(path);
    return h->fileInfo(h->user, path, info);
}

} // namespace

// The quiet backend, merged into a whole table.
NrdicPlatform benchPlatform(QuietMessages *messages)
{
    NrdicPlatform quiet = quietPlatform(messages), p;
    mergePlatform(&p, &quiet);
    return p;
}

void initFileRecorder(FileRecorder *r, QuietMessages *messages)
{
    gRecorder = r;
    r->platform = benchPlatform(messages);
    // These replacements follow the merge, which would otherwise overwrite them. They belong
    // together, since a headless call given a RecordedFile would take it for its own handle.
    r->platform.fileOpen = recOpen;
    r->platform.fileRead = recRead;
    r->platform.fileSeek = recSeek;
    r->platform.fileWrite = recWrite;
    r->platform.fileLength = recLength;
    r->platform.fileTime = recTime;
    r->platform.fileClose = recClose;
    r->platform.fileReadAt = recReadAt;
    r->platform.fileInfoOpen = recInfoOpen;
    r->platform.fileInfo = recInfo;
}

std::vector<BenchWord> readWords(const std::string &path)
{
    std::vector<BenchWord> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode keeps the carriage return of a CRLF line, which would otherwise end up in
        // the last field: "dog\tbarks\r" gives "dog" and "barks".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        // Only the first tab splits the line. An empty line still yields an entry, and a file that
        // cannot be opened yields an empty list.
        if (tab == std::string::npos)
            out.push_back({line, ""});
        else
            out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

std::vector<std::string> filesRead(const FileWork &work)
{
    std::vector<std::string> out;
    for (const std::string &o : work.opens)
        if (o[0] == 'R') out.push_back(o.substr(2));
    // A block may come from a file opened before recording began, which has no entry in opens.
    for (const BlockRead &b : work.blocks) out.push_back(b.path);
    std::sort(out.begin(), out.end());
    // unique drops only adjacent duplicates, hence the sort before it; callers can also pass the
    // sorted result to std::includes.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<BlockRead> sortedBlocks(const FileWork &work)
{
    std::vector<BlockRead> out = work.blocks;
    // Orders by path, then offset, then length, so the order in which blocks were first read no
    // longer matters.
    std::sort(out.begin(), out.end(), [](const BlockRead &a, const BlockRead &b) {
        return a.path != b.path ? a.path < b.path : a.offset != b.offset ? a.offset < b.offset : a.length < b.length;
    });
    return out;
}

namespace {

// Descriptors of the files whose blocks the floors read, opened once.
int keptOpen(const std::string &path)
{
    static std::map<std::string, int> fds;
    auto it = fds.find(path);
    if (it != fds.end()) return it->second;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A failed open is remembered too, as -1, so that path is not tried again. The descriptors
    // stay open between calls, keeping the cost of opening out of later replays.
    fds[path] = fd;
    return fd;
}

uint64_t readBlocks(const FileWork &work)
{
    static unsigned char buffer[DIC_BLOCK_BUFFER];
    uint64_t total = 0;
    for (const BlockRead &b : work.blocks) {
        int fd = keptOpen(b.path);
        // pread leaves the file position alone, so replays can share a descriptor. The length is
        // capped at the buffer, and a failed open or read adds nothing to the total.
        ssize_t r = fd < 0 ? -1 : pread(fd, buffer, std::min<uint32_t>(b.length, sizeof buffer), (off_t)b.offset);
        if (r > 0) total += (uint64_t)r;
    }
    return total;
}

} // namespace

uint64_t lookupFloor(const FileWork &work)
{
    uint64_t total = 0;
    for (const std::string &opened : work.opens) {
        // Skips the two-character "R " or "T " tag in front of the path.
        int fd = open(opened.c_str() + 2, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat sb;
        // Adding the low bit of the time makes the result depend on the stat, at the price of up
        // to 1 per file on top of the bytes read.
        if (fstat(fd, &sb) == 0) total += (uint64_t)sb.st_mtime & 1;
        close(fd);
    }
    for (const std::string &path : work.infos) {
        struct stat sb;
        if (stat(path.c_str(), &sb) == 0) total += (uint64_t)sb.st_mtime & 1;
    }
    return total + readBlocks(work);
}

uint64_t lookupBareFloor(const FileWork &work, const std::vector<std::string> &dicts)
{
    uint64_t total = 0;
    for (const std::string &path : dicts) {
        struct stat sb;
        if (stat(path.c_str(), &sb) == 0) total += (uint64_t)sb.st_mtime & 1;
    }
    return total + readBlocks(work);
}

uint64_t buildFloor(const std::string &path)
{
    // Reads of the builder's own size: the floor gains what a larger read
    // gains the builder.
    static char buffer[DIC_READ_BUFFER];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    uint64_t lines = 0;
    for (;;) {
        ssize_t r = read(fd, buffer, sizeof buffer);
        // End of file and a read error both end the count.
        if (r <= 0) break;
        const char *p = buffer, *end = buffer + r;
        // Stepping past each match lets the search reach end, where a zero length returns null and
        // stops it. "a\nb\nc" counts 2, as the last line has no end.
        while ((p = (const char *)std::memchr(p, '\n', (size_t)(end - p))) != nullptr) {
            ++lines;
            ++p;
        }
    }
    close(fd);
    return lines;
}

void benchSettings(DicSettings *s, const std::vector<std::string> &dicts)
{
    *s = DicSettings{};
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        // Dictionaries beyond NRDIC_SLOTS are ignored; slots beyond the list get an empty path but
        // keep the same flags as the others.
        s->dicPath[i] = i < (int)dicts.size() ? dicts[i].c_str() : "";
        s->enabled[i] = 1;
        s->useInflection[i] = 1;
    }
}

namespace {

long statusKib(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0) return std::atol(line.c_str() + n);
    return -1;
}

} // namespace

// A high-water mark that does not drop when memory is freed, so a baseline has to be taken before
// the work being measured.
long peakRssKib() { return statusKib("VmHWM:"); }
long currentRssKib() { return statusKib("VmRSS:"); }

// Uses the steady clock, which wall-clock changes do not disturb; only the difference between two
// calls has meaning.
int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
