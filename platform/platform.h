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

// Fills out with the headless backend, then copies over it every non-null
// function of host (as far as host->size reaches) and host's user pointer.
// Result 1, or 0 (out untouched) when host->size is too small.
int16_t mergePlatform(NrdicPlatform *out, const NrdicPlatform *host);

// Whether a table's files are a host's own while its temporary files would
// be the headless backend's (whose handles the host's functions cannot use).
bool hostFilesWithoutTemp(const NrdicPlatform &p);

// DOS time and date words of a UTC time; years before 1980 give the first
// DOS stamp (1980-01-01 00:00:00), years after 2107 the last one.  Inline,
// so that the tools that link only the shared library can compare an
// index's time stamp as the loader does.
inline void dosTimeFromUnix(time_t t, uint16_t *dosTime, uint16_t *dosDate)
{
    struct tm tm;
    if (gmtime_r(&t, &tm) == nullptr || tm.tm_year + 1900 < 1980) {
        *dosTime = 0;
        *dosDate = (uint16_t)((0 << 9) | (1 << 5) | 1);
        return;
    }
    if (tm.tm_year + 1900 > 2107) {
        *dosTime = (uint16_t)((23 << 11) | (59 << 5) | 29);
        *dosDate = (uint16_t)((127 << 9) | (12 << 5) | 31);
        return;
    }
    int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec; // a leap second stays in its minute
    *dosTime = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
    *dosDate = (uint16_t)(((tm.tm_year + 1900 - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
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
// converter module.  From CP932 to UTF-8, where result texts of many
// hundred characters go out one after another, iconv's answer for each
// character is kept as it is first met (from the second text on, so that a
// single text costs no more than one iconv call): the same bytes, without
// iconv's cost per character.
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
    bool memoWanted;         // CP932 to UTF-8: characters are kept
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
