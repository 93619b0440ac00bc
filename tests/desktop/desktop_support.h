// What the desktop tests share: pumping FLTK's events, the screen read back
// from the X server, window geometry and focus, and the checks that a popup
// is painted whole.  gtest comes before the X11 headers, whose macros
// (None, Bool) it cannot take.
#ifndef NRDIC_DESKTOP_SUPPORT_H
#define NRDIC_DESKTOP_SUPPORT_H

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "screen_shot.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

// A colour 0x00BBGGRR as the screen's 0xRRGGBB.
inline uint32_t rgbOf(uint32_t colorref)
{
    return ((colorref & 0xff) << 16) | (colorref & 0xff00) | ((colorref >> 16) & 0xff);
}

// Handles events for at most n rounds of 20 ms, until done says so.
inline bool pumpUntil(const std::function<bool()> &done, int n = 250)
{
    for (int i = 0; i < n; ++i) {
        if (done()) return true;
        Fl::wait(0.02);
    }
    return done();
}

inline void pumpFor(int n)
{
    for (int i = 0; i < n; ++i) Fl::wait(0.02);
}

// Position and size of a window in root coordinates, and whether the
// window manager was bypassed.
struct Geometry {
    int x, y, w, h;
    bool overrideRedirect;
};

inline Geometry geometryOf(Window xid)
{
    XWindowAttributes a;
    XGetWindowAttributes(fl_display, xid, &a);
    int rx, ry;
    Window child;
    XTranslateCoordinates(fl_display, xid, RootWindow(fl_display, fl_screen), 0, 0, &rx, &ry, &child);
    return {rx, ry, a.width, a.height, a.override_redirect != 0};
}

inline Window inputFocus()
{
    Window w;
    int revert;
    XGetInputFocus(fl_display, &w, &revert);
    return w;
}

inline bool windowManagerRuns()
{
    Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    int r = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), check, 0, 1, False, XA_WINDOW, &type,
                               &format, &n, &after, &data);
    if (data) XFree(data);
    return r == Success && n == 1;
}

inline void expectPopupPainted(const ScreenShot &s, const Geometry &g, uint32_t text, uint32_t back, const char *what)
{
    SCOPED_TRACE(what);
    uint32_t frame = rgbOf(text);
    back = rgbOf(back);
    // The one-pixel frame on all four edges.
    for (int x = g.x; x < g.x + g.w; x += 7) {
        EXPECT_EQ(s.at(x, g.y), frame) << "top edge at " << x;
        EXPECT_EQ(s.at(x, g.y + g.h - 1), frame) << "bottom edge at " << x;
    }
    for (int y = g.y; y < g.y + g.h; y += 5) {
        EXPECT_EQ(s.at(g.x, y), frame) << "left edge at " << y;
        EXPECT_EQ(s.at(g.x + g.w - 1, y), frame) << "right edge at " << y;
    }
    // Background inside the frame, in the margins the text leaves free.
    for (int y = g.y + 1; y < g.y + 5; ++y) EXPECT_EQ(s.at(g.x + g.w / 2, y), back) << "top margin at " << y;
    for (int x = g.x + 1; x < g.x + 5; ++x) EXPECT_EQ(s.at(x, g.y + g.h / 2), back) << "left margin at " << x;
    // Text in the text colour inside.
    EXPECT_GT(s.countReddish(g.x + 5, g.y + 5, g.x + g.w - 5, g.y + g.h - 1), 30) << "no text pixels";
}

// The last line of the text (the separator) is drawn whole: text pixels
// (the tests draw text in a dark red) in the band of the last line, and
// below it the bottom margin of background, then the frame.
inline void expectLastLineWhole(const ScreenShot &s, const Geometry &g, uint32_t back, int lineHeight, const char *what)
{
    SCOPED_TRACE(what);
    back = rgbOf(back);
    int bottom = g.y + g.h - 1; // the frame's bottom row
    EXPECT_GT(s.countReddish(g.x + 5, bottom - 4 - lineHeight, g.x + g.w - 5, bottom - 4), 30)
        << "no text in the last line";
    EXPECT_EQ(s.countOther(g.x + 1, bottom - 4, g.x + g.w - 1, bottom, back), 0) << "the bottom margin is not clear";
}

#endif
