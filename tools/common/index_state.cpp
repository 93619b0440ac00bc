#include "index_state.h"

#include "index_format.h"
#include "lookup_config.h"
#include "platform.h"

#include <sys/stat.h>
#include <unistd.h>

IndexState indexState(const std::string &dic, const std::string &index, char type)
{
    struct stat d, i, recorded;
    if (stat(dic.c_str(), &d) != 0) return INDEX_CURRENT;
    // Not a regular file (a FIFO would block the open): the loader says so.
    if (stat(index.c_str(), &i) == 0 && !S_ISREG(i.st_mode)) return INDEX_CURRENT;
    int fd = openRegularFd(index);
    if (fd < 0) return INDEX_MISSING;
    unsigned char h[DIC_HDR_RECORD + 1] = {};
    size_t n = readUpTo(fd, h, DIC_HDR_RECORD);
    close(fd);
    if (n < DIC_HDR_RECORD) return INDEX_MISSING;
    // The loader's test: the time stamp recorded for the dictionary.
    uint16_t dosTime, dosDate;
    dosTimeFromUnix(d.st_mtime, &dosTime, &dosDate);
    const unsigned char *t = h + DIC_HDR_TIME;
    bool sameTime = (t[0] | t[1] << 8) == dosTime && (t[2] | t[3] << 8) == dosDate;
    // And the recorded full path must name this file: a moved tree, or an
    // index made for another file of the same name, needs a new index.
    const char *path = (const char *)h + DIC_HDR_PATH;
    bool same = stat(path, &recorded) == 0 && recorded.st_dev == d.st_dev && recorded.st_ino == d.st_ino;
    return sameTime && same && h[DIC_HDR_TYPE] == (unsigned char)type ? INDEX_CURRENT : INDEX_OUT_OF_DATE;
}
