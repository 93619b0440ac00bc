// The FLTK backend's table, the result popup and the message boxes.
//
// The popup is an override-redirect window: the window manager never sees
// it, so it takes no focus and gets no frame.  It draws only when FLTK asks
// (exposure, show, update); the library's paint procedure then draws
// background, frame and text through drawRect and drawText.
#include "fltk_internal.h"
#include "nrdic16_fltk.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace {

class PopupWindow : public Fl_Window {
public:
    PopupWindow(NrdicPaintProc paint, void *context) : Fl_Window(0, 0, 1, 1), paint_(paint), context_(context)
    {
        set_override();
        box(FL_NO_BOX);
        end();
    }

    void draw() override
    {
        if (paint_) paint_(context_, (NrHandle)this);
    }

    // Hiding destroys the X window (FLTK makes a new one at the next show).
    // FLTK takes the DestroyNotify of a window it no longer knows for a
    // sign that the input method server went away and opens the input
    // method again, which reads the locale's compose table: milliseconds
    // after every popup.  The popup has no keyboard input, so it stops
    // listening to its own structure events before it goes.
    void hide() override
    {
        if (shown()) XSelectInput(fl_display, fl_xid(this), NoEventMask);
        Fl_Window::hide();
    }

    // The popup never takes the keyboard focus; a click on it hides it, as
    // a user who clicks a tip expects.
    int handle(int event) override
    {
        if (event == FL_FOCUS) return 0;
        if (event == FL_PUSH) {
            hide();
            return 1;
        }
        return Fl_Window::handle(event);
    }

private:
    NrdicPaintProc paint_;
    void *context_;
};

PopupWindow *popupOf(NrHandle window) { return (PopupWindow *)window; }

// A modal notice in the Japanese face: the error icon for every message
// but the one information, the index that was made.  Its path, if it has
// one, is the file system's bytes, shown apart from the Shift-JIS.
void pathNoticeBox(void *, NrHandle, const char *text, const char *title, int16_t kind, size_t pathStart,
                   size_t pathLength)
{
    fl_open_display();
    FltkFont *f = fltkFont(0);
    std::string utf8 = fltkMessageUtf8(text, pathStart, pathLength);
    while (!utf8.empty() && utf8.back() == '\n') utf8.pop_back();
    const char *oldClose = fl_close;
    fl_close = "OK";
    fl_message_font(f->face, f->size);
    fl_message_title(title ? title : "zeredud");
    if (kind == NRDIC_NOTICE_INFORMATION) fl_message("%s", utf8.c_str());
    else fl_alert("%s", utf8.c_str());
    fl_close = oldClose;
}

void noticeBox(void *user, NrHandle owner, const char *text, const char *title, int16_t kind)
{
    pathNoticeBox(user, owner, text, title, kind, 0, 0);
}

void messageBox(void *user, NrHandle owner, const char *text, const char *title)
{
    noticeBox(user, owner, text, title, NRDIC_NOTICE_ERROR);
}

NrHandle lastActivePopup(void *, NrHandle window) { return window; }

NrHandle popupCreate(void *, NrdicPaintProc paint, void *context)
{
    fl_open_display();
    if (fl_display == nullptr) return 0;
    return (NrHandle) new PopupWindow(paint, context);
}

// The work area (screen less panels) of the screen that holds the point, as
// the right and bottom edges the popup must stay inside.
void screenSize(void *, int16_t x, int16_t y, int16_t *width, int16_t *height)
{
    fl_open_display();
    int X, Y, W, H;
    Fl::screen_work_area(X, Y, W, H, x, y);
    *width = (int16_t)(X + W);
    *height = (int16_t)(Y + H);
}

void popupMove(void *, NrHandle window, int16_t x, int16_t y, int16_t width, int16_t height)
{
    popupOf(window)->resize(x, y, width > 0 ? width : 1, height > 0 ? height : 1);
}

void popupShow(void *, NrHandle window, int16_t show)
{
    PopupWindow *w = popupOf(window);
    if (show) {
        w->show();
    } else {
        w->hide();
        Fl::flush();
    }
}

void popupUpdate(void *, NrHandle window)
{
    popupOf(window)->redraw();
    Fl::flush();
}

void drawRect(void *, NrHandle, int16_t left, int16_t top, int16_t right, int16_t bottom, uint32_t fill,
              uint32_t frame)
{
    int w = right - left, h = bottom - top;
    if (w <= 0 || h <= 0) return;
    fl_color(fltkColor(fill));
    fl_rectf(left, top, w, h);
    fl_color(fltkColor(frame));
    fl_rect(left, top, w, h);
}

void drawText(void *, NrHandle window, NrHandle font, int16_t x, int16_t y, const char *text, int32_t n,
              uint32_t color, uint32_t back, int16_t clipBottom)
{
    if (n <= 0 || clipBottom <= y) return;
    FltkFont *f = fltkFont(font);
    std::string utf8 = fltkUtf8(text, (size_t)n);
    Fl_Window *w = popupOf(window);
    fl_push_clip(0, 0, w->w(), clipBottom);
    fl_font(f->face, f->size);
    int width = (int)fl_width(utf8.c_str(), (int)utf8.size());
    fl_color(fltkColor(back));
    fl_rectf(x, y, width, fl_height());
    fl_color(fltkColor(color));
    fl_draw(utf8.c_str(), (int)utf8.size(), x, y + fl_height() - fl_descent());
    fl_pop_clip();
}

NrdicPlatform makeTable()
{
    NrdicPlatform t{};
    t.size = sizeof(NrdicPlatform);
    t.messageBox = messageBox;
    t.noticeBox = noticeBox;
    t.pathNoticeBox = pathNoticeBox;
    t.lastActivePopup = lastActivePopup;
    t.popupCreate = popupCreate;
    t.screenSize = screenSize;
    t.textWidth = fltkTextWidth;
    t.lineHeight = fltkLineHeight;
    t.popupMove = popupMove;
    t.popupShow = popupShow;
    t.popupUpdate = popupUpdate;
    t.drawRect = drawRect;
    t.drawText = drawText;
    t.dialogCreate = fltkDialogCreate;
    t.dialogSetText = fltkDialogSetText;
    t.dialogShow = fltkDialogShow;
    t.dialogExists = fltkDialogExists;
    t.dialogDestroy = fltkDialogDestroy;
    t.enableWindow = fltkEnableWindow;
    t.pumpMessage = fltkPumpMessage;
    return t;
}

} // namespace

NRDIC_FLTK_EXPORT const NrdicPlatform *nrdicFltkPlatform(void)
{
    static const NrdicPlatform table = makeTable();
    return &table;
}

NRDIC_FLTK_EXPORT int nrdicFltkPump(int timeoutMs)
{
    if (fl_display == nullptr) return 0;
    if (timeoutMs > 0) Fl::wait(timeoutMs / 1000.0);
    else Fl::check();
    return Fl::first_window() != nullptr ? 1 : 0;
}

NRDIC_FLTK_EXPORT int nrdicFltkConnection(void) { return fl_display ? ConnectionNumber(fl_display) : -1; }
