// Fuzz target: a path in a message, as the library hands it over and as
// its backends and the tools show it.
//
// Property: on any path bytes and any of the library's formats,
// composeMessage gives the text printf gave and marks exactly the path in
// it, and the tools recognise the message and its path whatever the path
// holds.  pathForMessage for UTF-8 output gives valid UTF-8 without a
// control character (C0, DEL, C1), keeps a path that is already so, and
// shows its own result unchanged; for other output it gives no C0 control
// or DEL, keeps a path without them, and shows its own result unchanged.
//
// Input: one byte choosing the format, then the path up to the first NUL.
#include "fuzz_support.h"
#include "messages.h"
#include "platform.h"
#include "tool_messages.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Format {
    const char *format;
    LibraryMessage kind;
};

const Format kFormats[] = {
    {kMsgCannotUse, LibraryMessage::CannotUse},     {kMsgUpdated, LibraryMessage::Updated},
    {kMsgBroken, LibraryMessage::Broken},           {kMsgCannotUseLine, LibraryMessage::CannotRead},
    {kMsgCannotWrite, LibraryMessage::CannotWrite}, {kMsgNotMade, LibraryMessage::NotMade},
    {kMsgMade, LibraryMessage::Made},               {kMsgBadType, LibraryMessage::BadType},
    {kMsgPathTooLong, LibraryMessage::PathTooLong}, {kMsgTooLarge, LibraryMessage::TooLarge},
};

bool validUtf8(const std::string &s)
{
    std::string ignored;
    return convertEncoding("UTF-32LE", "UTF-8", s, ignored, false) == 1;
}

bool hasControl(const std::string &s, bool c1)
{
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = (unsigned char)s[i];
        if (c < 0x20 || c == 0x7f) return true;
        if (c1 && c == 0xc2 && i + 1 < s.size() && (unsigned char)s[i + 1] >= 0x80 && (unsigned char)s[i + 1] < 0xa0)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) return 0;
    const Format &f = kFormats[data[0] % (sizeof kFormats / sizeof kFormats[0])];
    std::string path((const char *)data + 1, size - 1);
    path = path.substr(0, path.find('\0'));

    MessageText m = composeMessage(f.format, path.c_str());
    std::vector<char> old((size_t)std::snprintf(nullptr, 0, f.format, path.c_str()) + 1);
    std::snprintf(old.data(), old.size(), f.format, path.c_str());
    FUZZ_CHECK(m.text == old.data());
    FUZZ_CHECK(m.pathLength == path.size() && m.text.compare(m.pathStart, m.pathLength, path) == 0);
    ParsedMessage parsed = parseLibraryMessage(m);
    FUZZ_CHECK(parsed.kind == f.kind);
    FUZZ_CHECK(parsed.path == path);

    std::string utf8 = pathForMessage(path, true);
    FUZZ_CHECK(validUtf8(utf8));
    FUZZ_CHECK(!hasControl(utf8, true));
    if (validUtf8(path) && !hasControl(path, true)) FUZZ_CHECK(utf8 == path);
    FUZZ_CHECK(pathForMessage(utf8, true) == utf8);

    std::string other = pathForMessage(path, false);
    FUZZ_CHECK(!hasControl(other, false));
    if (!hasControl(path, false)) FUZZ_CHECK(other == path);
    FUZZ_CHECK(pathForMessage(other, false) == other);
    return 0;
}
