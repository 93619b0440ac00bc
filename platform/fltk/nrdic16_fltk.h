/*
 * nrdic16_fltk.h - the FLTK backend of the nrdic library
 * (libnrdic16-fltk.so).
 *
 * The backend shows the result popup, the index build dialog and the
 * message boxes on an X11 desktop with FLTK 1.3.  A host that uses FLTK
 * hands its table to the library before INITDICTIONARY:
 *
 *     DICSETPLATFORM(nrdicFltkPlatform());
 *     NrHandle popup = INITDICTIONARY();
 *     settings.hFont = nrdicFltkFont(NULL, 16);
 *
 * Handles
 *   Window handles given to the library (DicSettings.hwndOwner, the owner of
 *   DICMAKEINDEX) are Fl_Window pointers cast to NrHandle:
 *   (NrHandle)(uintptr_t)window.  The popup handle INITDICTIONARY returns is
 *   the backend's own window; a host hides the popup with the table's
 *   popupShow(user, popup, 0); a click on the popup hides it too.
 *   Font handles (DicSettings.hFont) are made by nrdicFltkFont; 0 means the
 *   backend's default font (a Japanese face, 16 pixels).
 *
 * Text
 *   The library hands Shift-JIS (CP932); the backend converts it to UTF-8
 *   with iconv for drawing and measuring.  The popup's line breaking is the
 *   library's own; the backend only measures and draws single lines.  A
 *   message's path is the file system's bytes (the table's pathNoticeBox is
 *   told where it is): shown as it is where it is UTF-8, else escaped.  A
 *   host that puts its own message boxes into a copy of the table sets
 *   pathNoticeBox too, or null, for the library calls it in place of
 *   noticeBox and messageBox.
 *
 * Painting without FLTK's event loop
 *   The backend paints the popup (again after it was covered or uncovered)
 *   and handles the build dialog's input only while FLTK handles its events.
 *   A host that runs FLTK's loop (Fl::run, Fl::wait, Fl::check) needs nothing
 *   more.  A host with a loop of its own - another toolkit, a terminal
 *   program - calls nrdicFltkPump() from it: whenever the descriptor that
 *   nrdicFltkConnection() gives is readable, or at least every 50 ms while
 *   the popup is shown.  Otherwise the popup stays as first drawn and shows
 *   whatever covered it once uncovered.  tests/c_host/fltk_pump_host.c is
 *   such a host.
 *
 * Threads
 *   Every function must run on the thread that runs FLTK's event loop.
 *   The table leaves the file functions null, so the library keeps its own.
 */
#ifndef NRDIC16_FLTK_H
#define NRDIC16_FLTK_H

#include "nrdic16.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NRDIC_FLTK_EXPORT __attribute__((visibility("default")))

/*
 * nrdicFltkPlatform - the backend's table, for DICSETPLATFORM.
 * The display is opened on first use (FLTK's fl_open_display).
 * Result: a static table; never null.
 */
NRDIC_FLTK_EXPORT const NrdicPlatform *nrdicFltkPlatform(void);

/*
 * nrdicFltkFont - make a font handle for DicSettings.hFont.
 * family: a fontconfig family name, e.g. "VL Gothic"; null or "" picks a
 *         face that has Japanese glyphs (fontconfig, preferring VL Gothic).
 *         The face must have the glyphs of the texts shown: X11 font
 *         rendering does not borrow missing glyphs from other faces.
 * size:   pixel size; 0 or less gives 16.
 * Result: a handle that stays valid for the life of the process (the same
 * family and size give the same handle).
 */
NRDIC_FLTK_EXPORT NrHandle nrdicFltkFont(const char *family, int size);

/*
 * nrdicFltkFontFace - the FLTK font number and pixel size of a font handle
 * (0: the default font), so that a host can draw its own text in the same
 * face.  Result 1, or 0 for an unknown handle.
 */
NRDIC_FLTK_EXPORT int nrdicFltkFontFace(NrHandle font, int *face, int *size);

/*
 * nrdicFltkPump - handle the events waiting for the backend's windows: paint
 * what was uncovered, take the dialog's input.  A host that does not run
 * FLTK's event loop calls it from its own (see above).
 * timeoutMs: how long to wait for an event when none is waiting; 0 returns
 *            at once.
 * Result: 1 when a window of the backend (the popup, the dialog) is shown,
 * else 0.
 */
NRDIC_FLTK_EXPORT int nrdicFltkPump(int timeoutMs);

/*
 * nrdicFltkConnection - the file descriptor of the backend's X connection,
 * for a host's poll or select: readable when nrdicFltkPump has work.
 * Result: -1 before the display is open (the first INITDICTIONARY opens it).
 */
NRDIC_FLTK_EXPORT int nrdicFltkConnection(void);

#ifdef __cplusplus
}
#endif

#endif /* NRDIC16_FLTK_H */
