/*
 * Gives the fuzz targets a scratch directory, plain file access, a library state with quiet
 * callbacks and a checker for result texts. The directory is made on first use, shared by later
 * calls in the process and removed at normal exit. Failures to make it or to write a file end the
 * process, while a failed read is returned to the caller. The result checker splits the text into
 * lines and looks up the pieces of each entry in the dictionaries given.
 */
#include "fuzz_support.h"
#include "expected_texts.h"

#include "platform.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void fuzzFail(const char *file, int line, const char *what)
{
    std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
    std::abort();
}

namespace {

std::string makeDir()
{
    const char *tmp = getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, hence the writable,
    // NUL-terminated copy.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nrdic-fuzz-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return buf.data();
}

void removeDir()
{
    clearDir(fuzzDir());
    // rmdir succeeds only on an empty directory, so the files go first.
    rmdir(fuzzDir().c_str());
}

} // namespace

void initFuzzState(DicState *st, FuzzMessages *messages)
{
    initDicState(st);
    NrdicPlatform t = quietPlatform(messages);
    mergePlatform(&st->platform, &t);
}

const std::string &fuzzDir()
{
    static const std::string dir = [] {
        std::string d = makeDir();
        return d;
    }();
    // Registered after dir is constructed: exit handlers and static destructors run in reverse
    // order, so removeDir still finds the string alive.
    static const bool cleanup = [] { return std::atexit(removeDir) == 0; }();
    (void)cleanup;
    return dir;
}

void writeBytes(const std::string &path, const void *data, size_t n)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::abort();
    }
    // write may take fewer bytes than asked, so go on from where it stopped; with n 0 the file is
    // just left empty.
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, (const char *)data + done, n - done);
        if (w <= 0) {
            std::perror(path.c_str());
            std::abort();
        }
        done += (size_t)w;
    }
    close(fd);
}

bool readBytes(const std::string &path, std::string &out)
{
    out.clear();
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t r;
    while ((r = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)r);
    close(fd);
    // 0 is end of file, -1 an error; after an error out keeps what was read before it.
    return r == 0;
}

bool pathExists(const std::string &path)
{
    struct stat sb;
    // lstat does not follow links, so a dangling symbolic link counts as existing.
    return lstat(path.c_str(), &sb) == 0;
}

std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent *e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    return names;
}

void clearDir(const std::string &dir)
{
    // The names are collected before the first unlink, so the directory is not changed while being
    // read. Subdirectories stay.
    for (const std::string &n : listDir(dir)) unlink((dir + "/" + n).c_str());
}

namespace {

bool inSome(const std::string &piece, const std::vector<std::string> &dictionaries)
{
    // An empty piece is found in any dictionary, so an empty headword or body passes.
    for (const std::string &d : dictionaries)
        if (d.find(piece) != std::string::npos) return true;
    return false;
}

bool isSeparator(const std::string &line)
{
    for (char n = '1'; n <= '5'; ++n)
        if (line + "\n" == separatorLine(n - '0')) return true;
    return false;
}

} // namespace

void checkResultText(const char *buf, size_t capacity, const std::vector<std::string> &dictionaries)
{
    size_t len = strnlen(buf, capacity);
    FUZZ_CHECK(len < capacity);
    std::string text(buf, len);
    FUZZ_CHECK(text.empty() || text.back() == '\n');
    size_t pos = 0;
    while (pos < text.size()) {
        // Always finds a line feed, since the text was checked to end in one.
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        if (isSeparator(line)) continue;
        bool nearby = line.compare(0, 2, kNearbyMark) == 0;
        FUZZ_CHECK(nearby || line.compare(0, 2, kMark) == 0);
        size_t first = line.find(kArrow, 2);
        FUZZ_CHECK(first != std::string::npos);
        std::string head = line.substr(2, first - 2);
        // A nearby entry puts a space between headword and arrow, unless the
        // arrow found first is one inside the headword itself.
        if (nearby && !head.empty() && head.back() == ' ') head.pop_back();
        // With arrows inside the entry, as in a, arrow, b, arrow, c, head is a and body is c: both
        // are dictionary text wherever the real divide lies.
        size_t last = line.rfind(kArrow);
        std::string body = line.substr(last + kArrow.size());
        FUZZ_CHECK(inSome(head, dictionaries));
        FUZZ_CHECK(inSome(body, dictionaries));
    }
}

void setMtime(const std::string &path, long t)
{
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = (time_t)t;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void fuzzNote(const char *what, const std::string &text)
{
    // Read once per process; even an empty value turns the notes on.
    static const bool verbose = getenv("FUZZ_VERBOSE") != nullptr;
    if (verbose) std::fprintf(stderr, "%s: %zu bytes: %.200s\n", what, text.size(), text.c_str());
}
