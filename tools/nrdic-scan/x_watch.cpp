/*
 * Turns what the X server sends on a connection of its own into the callbacks of XWatchEvents.
 * After open, the other methods share one unmapped window, which asks for selections, receives
 * their text in a property and owns the selection that marks the running instance. Getting text
 * takes two steps: requestText only sends the request, and a later dispatch meets the answer and
 * has readText deliver it. Key, button and motion events come only while watchInput has them
 * switched on.
 */
#include "x_watch.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>

#include <cstdlib>

namespace {

// ISO 8859-1, what STRING holds, as UTF-8.
std::string latin1ToUtf8(const unsigned char *s, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        if (s[i] < 0x80) {
            out += (char)s[i];
        } else {
            // Two bytes hold the upper two and the lower six bits: 0xe9 becomes 0xc3 0xa9.
            out += (char)(0xc0 | (s[i] >> 6));
            out += (char)(0x80 | (s[i] & 0x3f));
        }
    }
    return out;
}

} // namespace

XWatch::~XWatch()
{
    // After a failed connection dpy_ is null, which XCloseDisplay does not take.
    if (dpy_) XCloseDisplay(dpy_);
}

bool XWatch::open(std::string *error)
{
    dpy_ = XOpenDisplay(nullptr);
    if (dpy_ == nullptr) {
        const char *name = std::getenv("DISPLAY");
        *error = std::string("cannot open the display ") + (name && *name ? name : "(DISPLAY is not set)");
        return false;
    }
    // The version this client speaks, overwritten with what the server agrees to. From XInput 2.1
    // on, raw events also arrive while another client holds a grab, as an open menu does.
    int errorBase, major = 2, minor = 2, event;
    int fixesMajor = 0, fixesMinor = 0;
    // The server serves a client XFixes only after it told its version.
    if (!XFixesQueryExtension(dpy_, &fixesEvent_, &errorBase) || !XFixesQueryVersion(dpy_, &fixesMajor, &fixesMinor) ||
        fixesMajor < 1) {
        *error = "the X server lacks the XFixes extension (selection events)";
        return false;
    }
    if (!XQueryExtension(dpy_, "XInputExtension", &xiOpcode_, &event, &errorBase) ||
        XIQueryVersion(dpy_, &major, &minor) != Success) {
        *error = "the X server lacks XInput 2 (pointer and key events)";
        return false;
    }
    Window root = DefaultRootWindow(dpy_);
    // Never mapped, so nothing shows on the screen; dispatch compares the requestor of an answer
    // with this window.
    window_ = XCreateSimpleWindow(dpy_, root, -10, -10, 1, 1, 0, 0, 0);
    XStoreName(dpy_, window_, "nrdic-scan");
    selection_ = clipboard_ ? XInternAtom(dpy_, "CLIPBOARD", False) : XA_PRIMARY;
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    property_ = XInternAtom(dpy_, "_NRDIC_SCAN_TEXT", False);
    instance_ = XInternAtom(dpy_, "_NRDIC_SCAN_INSTANCE", False);
    return true;
}

bool XWatch::claimInstance()
{
    // The server grab makes the look and the take one step: of two starts
    // at the same moment only one gets the selection.  It is released when
    // the connection closes, however the program ends.
    XGrabServer(dpy_);
    if (XGetSelectionOwner(dpy_, instance_) == None) XSetSelectionOwner(dpy_, instance_, window_, CurrentTime);
    XUngrabServer(dpy_);
    // Asking again tells whether the take succeeded: a second start reads the first one's window
    // here and gets false. The question waits for a reply, so it also sends the buffered ungrab;
    // until that arrives, the other clients stay frozen.
    return XGetSelectionOwner(dpy_, instance_) == window_;
}

void XWatch::watchSelection()
{
    // The two extra masks report an owner that goes without handing the selection on, by closing
    // its window or its connection; dispatch passes these on as not owned.
    XFixesSelectSelectionInput(dpy_, window_, selection_,
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(dpy_);
}

int XWatch::fd() const { return ConnectionNumber(dpy_); }

void XWatch::flush() { XFlush(dpy_); }

void XWatch::requestText(unsigned long time, long maxBytes)
{
    // Kept so that dispatch can tell the answer to this request from those to earlier ones.
    wanted_ = time;
    maxBytes_ = maxBytes;
    // Text left over from an earlier answer must not be read as the answer to this request.
    XDeleteProperty(dpy_, window_, property_);
    XConvertSelection(dpy_, selection_, utf8_, property_, window_, time);
    XFlush(dpy_);
}

void XWatch::readText(unsigned long property, unsigned long target, const XWatchEvents &events)
{
    Atom type, incr = XInternAtom(dpy_, "INCR", False);
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // The length counts units of four bytes, and one more than the limit is read: 4096 bytes give
    // 1025 units, or 4100 bytes. A text of 4097 to 4100 bytes then fails the comparison with
    // maxBytes_, and a longer one leaves after above 0.
    long words = maxBytes_ / 4 + 1;
    if (XGetWindowProperty(dpy_, window_, property, 0, words, True, AnyPropertyType, &type, &format, &n, &after,
                           &data) != Success) {
        // A failed read is still reported, as an empty text.
        events.selectionText(std::string(), false);
        return;
    }
    // The size as sent by the server, not as stored by Xlib, which keeps items of format 32 in
    // longs. A property that does not exist has format 0 and no items, so it counts 0 bytes and
    // gives an empty text.
    size_t bytes = format == 8 ? n : format == 16 ? n * 2 : n * 4;
    // INCR: the owner sends big texts in pieces; none of those is a word.
    bool tooLong = type == incr || after > 0 || (long)bytes > maxBytes_;
    std::string text;
    if (!tooLong && data && format == 8)
        text = target == XA_STRING ? latin1ToUtf8(data, bytes) : std::string((const char *)data, bytes);
    if (data) XFree(data);
    // The delete flag of XGetWindowProperty works only when the read reached the end, so a text
    // that was cut off is still on the window.
    if (tooLong) XDeleteProperty(dpy_, window_, property);
    events.selectionText(text, tooLong);
}

ScanKey XWatch::keyOf(int keycode) const
{
    // The unshifted symbol of the first layout group: a Shift held down or a second keyboard
    // layout does not change which key is recognised.
    switch (XkbKeycodeToKeysym(dpy_, (KeyCode)keycode, 0, 0)) {
    case XK_Escape: return ScanKey::Escape;
    case XK_Control_L:
    case XK_Control_R: return ScanKey::Control;
    case XK_Shift_L:
    case XK_Shift_R: return ScanKey::Shift;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R: return ScanKey::Alt;
    default: return ScanKey::Other;
    }
}

void XWatch::dispatch(const XWatchEvents &events)
{
    bool moved = false;
    // A callback can run the event loop and so enter dispatch again. The event and moved are local
    // to each call, and XPending is asked afresh every round, so the outer loop goes on with
    // whatever is left.
    while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        if (ev.type == fixesEvent_ + XFixesSelectionNotify) {
            auto *se = (XFixesSelectionNotifyEvent *)&ev;
            if (se->selection != selection_) continue;
            // A set-owner event with no owner means that the selection was given up, so the
            // subtype alone does not decide.
            bool owned = se->subtype == XFixesSetSelectionOwnerNotify && se->owner != None;
            events.selectionChanged(owned, owned ? se->selection_timestamp : se->timestamp);
        } else if (ev.type == SelectionNotify) {
            const XSelectionEvent &s = ev.xselection;
            if (s.requestor != window_ || s.selection != selection_) continue;
            // An answer to an earlier request: a newer one is on its way.
            if (s.time != wanted_ && s.time != CurrentTime) {
                // After requests at times 1000 and 1040, wanted_ is 1040 and an answer stamped
                // 1000 ends here.
                if (s.property != None) XDeleteProperty(dpy_, window_, s.property);
                continue;
            }
            // No property means that the owner refused. The second request has another target, so
            // a second refusal takes the next branch and reports an empty text instead of asking
            // for ever.
            if (s.property == None && s.target == utf8_) {
                // A client of the time before UTF-8: its Latin-1 text.
                XConvertSelection(dpy_, selection_, XA_STRING, property_, window_, wanted_);
                XFlush(dpy_);
            } else if (s.property == None) {
                events.selectionText(std::string(), false);
            } else {
                readText(s.property, s.target, events);
            }
        } else if (ev.type == SelectionRequest) {
            // Somebody asked for the instance selection: it holds nothing.
            XSelectionEvent reply{};
            // A null property is the refusal the selection protocol asks for; with no reply the
            // requestor would wait until its own timeout.
            reply.type = SelectionNotify;
            reply.requestor = ev.xselectionrequest.requestor;
            reply.selection = ev.xselectionrequest.selection;
            reply.target = ev.xselectionrequest.target;
            reply.property = None;
            reply.time = ev.xselectionrequest.time;
            XSendEvent(dpy_, reply.requestor, False, 0, (XEvent *)&reply);
        } else if (ev.type == GenericEvent && ev.xcookie.extension == xiOpcode_ && XGetEventData(dpy_, &ev.xcookie)) {
            // Events queued before the watch was switched off, perhaps by a callback in this same
            // loop, still arrive and are dropped.
            if (inputOn_) {
                if (ev.xcookie.evtype == XI_RawMotion) moved = true;
                else if (ev.xcookie.evtype == XI_RawButtonPress) events.buttonPressed();
                else if (ev.xcookie.evtype == XI_RawKeyPress)
                    events.keyPressed(keyOf(((XIRawEvent *)ev.xcookie.data)->detail));
            }
            // Data fetched with XGetEventData has to be freed whether or not the event was used.
            XFreeEventData(dpy_, &ev.xcookie);
        }
    }
    // A pointer in motion sends many events: one answer for all of them.
    if (moved && inputOn_ && motionOn_) events.pointerMoved();
    XFlush(dpy_);
}

void XWatch::watchInput(bool on, bool motion)
{
    if (on == inputOn_ && motion == motionOn_) return;
    // Each selection replaces this client's earlier one for the same window and devices, so an
    // empty mask is what switches the events off.
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawKeyPress);
        XISetMask(bits, XI_RawButtonPress);
        if (motion) XISetMask(bits, XI_RawMotion);
    }
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    // Raw events can be selected on root windows only.
    XISelectEvents(dpy_, DefaultRootWindow(dpy_), &mask, 1);
    XFlush(dpy_);
    inputOn_ = on;
    motionOn_ = on && motion;
}

XWatch::Pointer XWatch::pointer() const
{
    Pointer p;
    Window root, child;
    int wx, wy;
    unsigned mask = 0;
    // Waits for the server's reply, and events that arrive meanwhile go into Xlib's queue. The
    // position is relative to the root window, and mask holds the modifiers down at this moment,
    // with Alt taken to be Mod1 as in the usual keymaps.
    XQueryPointer(dpy_, DefaultRootWindow(dpy_), &root, &child, &p.x, &p.y, &wx, &wy, &mask);
    p.control = (mask & ControlMask) != 0;
    p.shift = (mask & ShiftMask) != 0;
    p.alt = (mask & Mod1Mask) != 0;
    return p;
}
