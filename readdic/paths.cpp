// The paths of a dictionary's files.
#include "paths.h"

#include "platform.h"

std::string fullPathOf(DicState *st, const char *path)
{
    char buf[4096];
    if (st->platform.fullPath(st->platform.user, path, buf, sizeof buf)) return buf;
    return path;
}

std::string deriveIndexPath(const char *dicPath)
{
    PathParts parts = splitPath(dicPath);
    return joinPath(parts.dir, parts.name, ".NRI");
}


std::string deriveLogPath(const char *dicPath)
{
    return joinPath(splitPath(dicPath).dir, "NMKDIC", ".LOG");
}
