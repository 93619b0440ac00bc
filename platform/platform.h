// What the library needs of its platform.
//
// The library reaches every platform service through an NrdicPlatform table
// (declared in the public header, so that hosts can supply their own).  This
// header adds what the library and its backends share internally: the
// headless backend, the merging of a host's partial table over it, DOS time
// words, and path splitting on POSIX path syntax.
#ifndef NRDIC_PLATFORM_H
#define NRDIC_PLATFORM_H

#include "nrdic16.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

// The headless backend: message boxes as one line "zeredud: TEXT" on stderr
// (UTF-8 when the locale is UTF-8), POSIX files, a virtual popup of fixed
// metrics that draws nothing, and the terminal as the build dialog.
const NrdicPlatform *headlessPlatform();

// The headless message line of a text whose bytes from pathStart on
// (pathLength of them) are a path, shown by pathForMessage.  Its table has
// no pathNoticeBox, so that a host's own messageBox or noticeBox is never
// passed over for it: the library calls this in place of the headless
// messageBox.
void headlessPathMessage(const char *text, const char *title, size_t pathStart, size_t pathLength);

// fileInfo and fileInfoOpen of a table, for checks that compare a file's
// identity, size and time only: ownedByUser may be left 0.  The headless
// backend then spares the user-id system call, which a look-up would
// otherwise make for every file it checks.
int16_t fileStamp(const NrdicPlatform &p, const char *path, NrdicFileInfo *info);
int16_t fileStampOpen(const NrdicPlatform &p, void *file, NrdicFileInfo *info);
// A watch on files a look-up depends on (platform/headless/file_watch.cpp).
// While it is quiet, a fileStamp of each watched path finds what it found
// when the watch was made, so the stamps need not be taken: nothing that
// could make the path another file, or change the file's size or times,
// has happened since.  watchFiles gives nullptr where that cannot be told
// (a table whose files are not the headless backend's, a file system
// another machine writes, a symbolic link on the way, the kernel's
// limits): the caller then stamps the files.  Make the watch first and
// stamp the files once after it, so that no change falls between the two.
// The watches of a queue share one inotify instance and are all brought
// up to date by the read that one of them makes.  A queue made in one
// process tells nothing in a child forked from it (no watch is quiet or
// can be made there); free the watches before their queue.
struct WatchQueue;
struct FileWatch;
// useRing: whether the queue may be looked at through io_uring (tests make
// queues without it to check the reads it stands in for).
WatchQueue *makeWatchQueue(bool useRing = true);
// Whether q is looked at through io_uring now (for tests).
bool watchQueueUsesRing(const WatchQueue *q);
void freeWatchQueue(WatchQueue *q);
// Whether the files of table p can be watched at all (its file functions
// are the headless backend's): a watch serves only while this holds.
bool filesWatchable(const NrdicPlatform &p);
FileWatch *watchFiles(const NrdicPlatform &p, WatchQueue *q, const char *const *paths, int count);
bool watchQuiet(FileWatch *w);
void freeFileWatch(FileWatch *w);

// Fills out with the headless backend, then copies over it every non-null
// function of host (as far as host->size reaches) and host's user pointer.
// Result 1, or 0 (out untouched) when host->size is too small.
int16_t mergePlatform(NrdicPlatform *out, const NrdicPlatform *host);

// Whether a table's files are a host's own while its temporary files would
// be the headless backend's (whose handles the host's functions cannot use).
bool hostFilesWithoutTemp(const NrdicPlatform &p);

// DOS time and date words of a UTC time; years before 1980 give the first
// DOS stamp (1980-01-01 00:00:00), years after 2107 the last one, and a
// time whose year no struct tm holds the first one.  Inline, so that the
// tools that link only the shared library can compare an index's time
// stamp as the loader does.  The calendar is worked out here rather than
// by gmtime_r, which reads the system's time zone file on its first call
// (a good part of a one-shot look-up); for every time the result is
// gmtime_r's.
inline void dosTimeFromUnix(time_t t, uint16_t *dosTime, uint16_t *dosDate)
{
    int64_t secs = (int64_t)t;
    int64_t days = secs / 86400, inDay = secs % 86400;
    if (inDay < 0) {
        inDay += 86400;
        --days;
    }
    // Civil date of a day count from 1970-01-01: the proleptic Gregorian
    // calendar in eras of 400 years, each year taken from 1 March.
    int64_t z = days + 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    int64_t mday = doy - (153 * mp + 2) / 5 + 1;
    int64_t month = mp < 10 ? mp + 3 : mp - 9;
    int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX || year < 1980) {
        *dosTime = 0;
        *dosDate = (uint16_t)((0 << 9) | (1 << 5) | 1);
        return;
    }
    if (year > 2107) {
        *dosTime = (uint16_t)((23 << 11) | (59 << 5) | 29);
        *dosDate = (uint16_t)((127 << 9) | (12 << 5) | 31);
        return;
    }
    int hour = (int)(inDay / 3600), min = (int)(inDay / 60 % 60), sec = (int)(inDay % 60);
    *dosTime = (uint16_t)((hour << 11) | (min << 5) | (sec / 2));
    *dosDate = (uint16_t)(((year - 1980) << 9) | (month << 5) | mday);
}

// Resolves a path to a full path without opening or looking up the file:
// relative paths are taken from the current directory, "." components and
// repeated slashes removed.  The same spelling in the same directory always
// gives the same text.  Returns the empty string when it cannot be resolved.
std::string resolveFullPath(const char *path);

// Splitting a path into directory (with its trailing '/'), name and
// extension (from the last dot of the last component, the dot included; a
// leading dot of the component starts no extension).
struct PathParts {
    std::string dir;
    std::string name;
    std::string ext;
};
PathParts splitPath(const char *path);
std::string joinPath(const std::string &dir, const std::string &name, const std::string &ext);

// Converts between CP932 and UTF-8 with iconv; used only at the edges
// (stderr messages, terminal input and output, drawing).  Bytes that cannot
// be converted become '?' when lossy is set; otherwise the call fails.
// Result 1 or 0.
int16_t convertEncoding(const char *to, const char *from, const std::string &in, std::string &out, bool lossy);

// The same conversion kept for many texts: its iconv descriptor is opened
// at the first text that needs it and kept until the end.  Between CP932
// and UTF-8, which agree on ASCII, plain ASCII text is copied and needs no
// descriptor, so a process that only ever sees ASCII never loads a
// converter module.  Between CP932 and UTF-8, where result texts of many
// hundred characters go out and words come in one after another, iconv's
// answer for each character is kept as it is first met (from the second
// text on, so that a single text costs no more than one iconv call): the
// same bytes, without iconv's cost per character.
struct CharMemo;
struct EncodingConverter {
    EncodingConverter(const char *to, const char *from);
    ~EncodingConverter();
    EncodingConverter(const EncodingConverter &) = delete;
    EncodingConverter &operator=(const EncodingConverter &) = delete;
    int16_t convert(const std::string &in, std::string &out, bool lossy);
    int16_t convert(const char *in, size_t size, std::string &out, bool lossy);

    const char *to;
    const char *from;
    bool asciiSame;          // both sides keep ASCII as it is
    bool memoWanted;         // between CP932 and UTF-8: characters are kept
    unsigned texts = 0;      // texts that went through iconv
    void *cd;                // the iconv descriptor, or null before the first use
    CharMemo *memo = nullptr; // iconv's answers per character, once wanted
};
int16_t convertCp932ToUtf8(const std::string &in, std::string &out, bool lossy);
int16_t convertUtf8ToCp932(const std::string &in, std::string &out, bool lossy);

// Whether the process's locale uses UTF-8 (LC_ALL, LC_CTYPE, LANG).
bool localeIsUtf8();

// A path (the file system's own bytes) as a message shows it.  For UTF-8
// output its valid UTF-8 stays as it is, and each byte of a control
// character (C0, DEL, C1) or of what is not UTF-8 becomes "\xNN"; for other
// output its bytes stay as they are but for the C0 controls and DEL, which
// become "\xNN".  A shown path shows as itself again.
std::string pathForMessage(const std::string &path, bool utf8);

#endif
