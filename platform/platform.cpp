// Platform services shared by the library and its backends: merging a host's
// table over the headless one, DOS time words and POSIX paths.
#include "platform.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

int16_t mergePlatform(NrdicPlatform *out, const NrdicPlatform *host)
{
    const NrdicPlatform *base = headlessPlatform();
    if (host == nullptr) {
        *out = *base;
        return 1;
    }
    size_t head = offsetof(NrdicPlatform, user) + sizeof(void *);
    if (host->size < head) return 0;
    NrdicPlatform merged = *base;
    merged.user = host->user;
    // Copy every function pointer the host's table reaches; a null one keeps
    // the headless function.
    size_t reach = host->size < sizeof(NrdicPlatform) ? host->size : sizeof(NrdicPlatform);
    using Fn = void (*)();
    for (size_t off = head; off + sizeof(Fn) <= reach; off += sizeof(Fn)) {
        Fn f;
        std::memcpy(&f, (const char *)host + off, sizeof f);
        if (f != nullptr) std::memcpy((char *)&merged + off, &f, sizeof f);
    }
    // A host's own files go with its own identity and positioned reads:
    // the headless ones would be handed the host's file handles.  Without
    // them the library takes its slower way.
    auto reaches = [&](size_t off) { return off + sizeof(Fn) <= reach; };
    bool ownFiles = reaches(offsetof(NrdicPlatform, fileOpen)) && host->fileOpen != nullptr;
    if (ownFiles) {
        if (!reaches(offsetof(NrdicPlatform, fileInfoOpen)) || host->fileInfoOpen == nullptr)
            merged.fileInfoOpen = nullptr;
        if (!reaches(offsetof(NrdicPlatform, fileReadAt)) || host->fileReadAt == nullptr) merged.fileReadAt = nullptr;
    }
    merged.size = sizeof(NrdicPlatform);
    *out = merged;
    return 1;
}

std::string resolveFullPath(const char *path)
{
    if (path == nullptr || *path == '\0') return std::string();
    std::string abs;
    if (path[0] != '/') {
        // On the heap, grown as the directory needs: PATH_MAX bytes on the
        // stack would touch fresh stack pages at every call.
        abs.resize(256);
        while (getcwd(abs.data(), abs.size()) == nullptr) {
            if (errno != ERANGE || abs.size() >= (size_t)PATH_MAX * 16) return std::string();
            abs.resize(abs.size() * 2);
        }
        abs.resize(std::strlen(abs.c_str()));
        abs += '/';
        abs += path;
        path = abs.c_str();
    }
    // Only the spelling is tidied: "." components and repeated slashes go.
    // ".." stays, since past a symbolic link it names the link target's
    // parent, which only the kernel knows; and no link is followed, so a
    // look-up pays no system call per path component.
    std::string out;
    out.reserve(std::strlen(path) + 1);
    const char *p = path;
    while (*p != '\0') {
        while (*p == '/') ++p;
        const char *q = p;
        while (*q != '\0' && *q != '/') ++q;
        size_t n = (size_t)(q - p);
        if (n > 0 && !(n == 1 && *p == '.')) {
            out += '/';
            out.append(p, n);
        }
        p = q;
    }
    return out.empty() ? "/" : out;
}

PathParts splitPath(const char *path)
{
    PathParts p;
    std::string s = path ? path : "";
    size_t slash = s.rfind('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    p.dir = s.substr(0, nameStart);
    std::string file = s.substr(nameStart);
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        p.name = file;
    } else {
        p.name = file.substr(0, dot);
        p.ext = file.substr(dot);
    }
    return p;
}

std::string joinPath(const std::string &dir, const std::string &name, const std::string &ext)
{
    std::string out = dir;
    if (!out.empty() && out.back() != '/') out += '/';
    return out + name + ext;
}

bool hostFilesWithoutTemp(const NrdicPlatform &p)
{
    const NrdicPlatform *h = headlessPlatform();
    return p.fileOpen != h->fileOpen && p.fileCreateTemp == h->fileCreateTemp;
}
