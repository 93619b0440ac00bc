// The library's texts, spelled out once.
#include "messages.h"

#include "platform.h"

#include <cstring>

// "%s を使用できません": the loader shows it bare, the builder with a line break.
#define NRDIC_CANNOT_USE "%s \x82\xf0\x8eg\x97p\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"

const char kMsgTitle[] = "zeredud";

const char kMsgCannotUse[] = NRDIC_CANNOT_USE;
// A hex escape takes in every hex digit that follows it, so the literal is cut wherever the next
// character is a letter from A to F in either case: "\x83" "C" is two bytes, while "\x83C" would
// be a single escape too large for a char.
const char kMsgUpdated[] = "%s \x82\xaa\x8dX\x90V\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n\x83"
                           "C\x83\x93\x83"
                           "f\x83"
                           "b\x83N\x83X\x82\xf0\x8d\xec\x82\xe8\x92\xbc\x82\xb5\x82\xc4\x89\xba\x82\xb3"
                           "\x82\xa2";
const char kMsgBroken[] = "%s \x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";

const char kMsgCannotUseLine[] = NRDIC_CANNOT_USE "\n";
const char kMsgCannotWrite[] = "%s \x82\xc9\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1\n";
const char kMsgNotMade[] = "\x8e\xab\x8f\x91\x82\xcc\x83"
                           "C\x83\x93\x83"
                           "f\x83"
                           "b\x83N\x83X(%s)\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
                           "\x82\xb5\x82\xbd\n";
// The doubled backslash is one byte, 0x5C, the second half of a double-byte character; the
// character breaks if it is dropped.
const char kMsgTooManyErrors[] =
    "\x83G\x83\x89\x81[\x82\xaa\x91\xbd\x90\x94\x94\xad\x90\xb6\x82\xb5\x82\xbd\x82\xbd\x82\xdf"
    "\x8f\x88\x97\x9d\x82\xf0\x92\x86\x8e~\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81"
    "B\n\x8e\xab\x8f\x91\x82\xaa\x83\\\x81[\x83g\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xe9\x82"
    "\xa9\x81"
    "A\x82\xdc\x82\xbd\x82\xcd\x81u\x8e\xab\x8f\x91\x82\xcc\x83^\x83"
    "C\x83v\x81v\x82\xaa\x90\xb3\x82\xb5\x82\xa2\x82\xa9\x8am\x94"
    "F\x82\xb5\x82\xc4\x89\xba\x82\xb3\x82\xa2\n";
const char kMsgMade[] = "\x8e\xab\x8f\x91\x82\xcc\x83"
                        "C\x83\x93\x83"
                        "f\x83"
                        "b\x83N\x83X(%s)\x82\xf0\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n";
const char kMsgErrorTotal[] = "\x83G\x83\x89\x81[\x90\x94 %d\x8c\xc2\n";
const char kMsgBadType[] = "%s \x82\xcc\x81u\x8e\xab\x8f\x91\x82\xcc\x83^\x83"
                           "C\x83v\x81v\x82\xaa\x90\xb3\x82\xb5\x82\xad\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
const char kMsgPathTooLong[] = "%s \x82\xcc\x83p\x83X\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7\n";
const char kMsgTooLarge[] = "%s \x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xe9\x82\xbd\x82\xdf\x83"
                            "C\x83\x93\x83"
                            "f\x83"
                            "b\x83N\x83X\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\n";

const char kMsgBuildCaption[] = "\x82m\x82qzeredud:\x83"
                                "C\x83\x93\x83"
                                "f\x83"
                                "b\x83N\x83X\x8d\xec\x90\xac\x92\x86";
const char kMsgBuildCancel[] = "\x92\x86\x8e~";
// Takes a long, then an int. The doubled percent sign becomes one only in a printf-style
// formatter; composeMessage would leave it and both numbers unfilled.
const char kMsgBuildProgress[] = "%3ld%% \x8f\x88\x97\x9d\x92\x86\x81@\x83G\x83\x89\x81[ %d\x8c\xc2";

const char kLogInvalidLine[] = " : \x95s\x90\xb3\x82\xc8\x8ds ";
// Ends in an open bracket, as the two below do, which the rest of the log line has to close.
const char kLogSortErr[] = " : SortErr [";
const char kLogIndexErr[] = " : IndexErr [";
const char kLogIndexErr1[] = " : IndexErr1 [";

const char kResultMark[] = "\x81\xa1";
const char kNearbyMark[] = "\x81\xa0";
const char kResultArrow[] = " \x81\xa8 ";
const char kResultSeparator[] = "\x81@\x81\xac\x81\xac\x81\xac %d \x81\xac\x81\xac\x81\xac\n";

const char kPastMarker[] = "\x82\xcc\x89\xdf\x8b\x8e";

MessageText composeMessage(const char *format, const char *path, const std::string &tail)
{
    MessageText m;
    // A byte search cannot hit the middle of a double-byte character here: '%' is 0x25, and
    // Shift-JIS second bytes start at 0x40.
    const char *conv = path ? std::strstr(format, "%s") : nullptr;
    if (conv == nullptr) {
        m.text = format;
    } else {
        // Joined by hand instead of through a formatter, so the path may have any length and a
        // percent sign in it stays plain text.
        m.text.assign(format, (size_t)(conv - format));
        // Taken before the path is appended, as a byte offset. In kMsgNotMade 19 bytes precede the
        // "%s", so an 8-byte path fills bytes 19 to 26 and the closing bracket follows at 27.
        m.pathStart = m.text.size();
        m.pathLength = std::strlen(path);
        m.text += path;
        m.text += conv + 2;
    }
    // Appended last so that pathStart stays valid.
    m.text += tail;
    return m;
}

void showNotice(DicState *st, NrHandle owner, int16_t kind, const MessageText &m)
{
    NrdicPlatform &p = st->platform;
    // Only the first and third branches pass on where the path is, and only the first two pass the
    // kind. The headless backend is recognised by its messageBox function, whose parameters have
    // no room for the path's position, so its path-aware variant is called directly.
    if (p.pathNoticeBox) p.pathNoticeBox(p.user, owner, m.text.c_str(), kMsgTitle, kind, m.pathStart, m.pathLength);
    else if (p.noticeBox) p.noticeBox(p.user, owner, m.text.c_str(), kMsgTitle, kind);
    else if (p.messageBox == headlessPlatform()->messageBox)
        headlessPathMessage(m.text.c_str(), kMsgTitle, m.pathStart, m.pathLength);
    else p.messageBox(p.user, owner, m.text.c_str(), kMsgTitle);
}

void showMessage(DicState *st, NrHandle owner, const char *format, const char *path)
{
    showNotice(st, owner, NRDIC_NOTICE_ERROR, composeMessage(format, path));
}

NrHandle lookupMessageOwner(DicState *st)
{
    NrdicPlatform &p = st->platform;
    // The backend is asked only about a nonzero owner window.
    return st->settings.hwndOwner ? p.lastActivePopup(p.user, st->settings.hwndOwner) : 0;
}
