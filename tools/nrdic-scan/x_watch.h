// The X side of nrdic-scan, on a display connection of its own beside
// FLTK's: the selection owner changes (XFixes), the selected text (a
// conversion to UTF8_STRING, or STRING from old clients), the pointer, and
// while a popup is up the raw pointer and key events of the whole display
// (XInput 2), which arrive whatever window has the focus and take nothing
// from it.  Nothing here polls: the connection's descriptor wakes the
// event loop.
#ifndef NRDIC_SCAN_X_WATCH_H
#define NRDIC_SCAN_X_WATCH_H

#include <functional>
#include <string>

// Keys nrdic-scan cares about.
enum class ScanKey { Escape, Control, Shift, Alt, Other };

struct XWatchEvents {
    // The watched selection got a new owner (owned false: it has none
    // now); time is the X server's time stamp of the change.
    std::function<void(bool owned, unsigned long time)> selectionChanged;
    // The text asked for with requestText (UTF-8); tooLong when the owner
    // offered more than requestText's limit, the text is then empty.
    std::function<void(const std::string &text, bool tooLong)> selectionText;
    // Raw input, only while watchInput is on.
    std::function<void()> pointerMoved;
    std::function<void()> buttonPressed;
    std::function<void(ScanKey key)> keyPressed;
};

class XWatch {
public:
    explicit XWatch(bool clipboard) : clipboard_(clipboard) {}
    ~XWatch();
    XWatch(const XWatch &) = delete;
    XWatch &operator=(const XWatch &) = delete;

    // Opens the display ($DISPLAY) and checks the extensions.  Result false
    // with error saying what is missing.
    bool open(std::string *error);
    // Takes the display's nrdic-scan instance selection; false when another
    // client holds it (an nrdic-scan already runs on this display).
    bool claimInstance();
    // Starts watching the selection.
    void watchSelection();
    int fd() const;
    // Handles every event waiting on the connection.
    void dispatch(const XWatchEvents &events);
    // Asks the owner for the selection's text as of time; the answer comes
    // through selectionText.  Texts above maxBytes count as too long.
    void requestText(unsigned long time, long maxBytes);
    // Raw pointer and key events on (pointer motion only with motion) or
    // off.
    void watchInput(bool on, bool motion);
    // The pointer's screen position and the modifier keys held.
    struct Pointer {
        int x = 0, y = 0;
        bool control = false, shift = false, alt = false;
    };
    Pointer pointer() const;
    void flush();

private:
    ScanKey keyOf(int keycode) const;
    void readText(unsigned long property, unsigned long target, const XWatchEvents &events);

    bool clipboard_;
    struct _XDisplay *dpy_ = nullptr;
    unsigned long window_ = 0; // our unmapped window: requestor and instance owner
    unsigned long selection_ = 0, utf8_ = 0, property_ = 0, instance_ = 0;
    int fixesEvent_ = 0, xiOpcode_ = 0;
    unsigned long wanted_ = 0; // time stamp of the text asked for last
    long maxBytes_ = 0;
    bool inputOn_ = false, motionOn_ = false;
};

#endif
