// The paths of a dictionary's files.
#include "paths.h"

#include "platform.h"

#include <memory>

std::string fullPathOf(DicState *st, const char *path)
{
    // The headless backend's answer without its buffer, and a host's in one
    // on the heap: 4 KB on the stack would touch fresh stack pages below.
    constexpr size_t kCapacity = 4096;
    if (st->platform.fullPath == headlessPlatform()->fullPath) {
        std::string full = resolveFullPath(path);
        return !full.empty() && full.size() < kCapacity ? full : std::string(path);
    }
    std::unique_ptr<char[]> buf(new char[kCapacity]);
    if (st->platform.fullPath(st->platform.user, path, buf.get(), kCapacity)) return buf.get();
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
