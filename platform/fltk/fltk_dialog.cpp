// The FLTK backend's build dialog: a modeless window made from the library's
// dialog template, its owner window taken out of use, and the pump that the
// builder calls between records.
#include "fltk_internal.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <map>
#include <set>

namespace {

class BuildDialog : public Fl_Window {
public:
    BuildDialog(int w, int h, NrdicCommandProc command, void *context)
        : Fl_Window(w, h), command_(command), context_(context)
    {
    }

    void draw() override
    {
        Fl_Window::draw();
        exposed = true;
    }

    void send(int id)
    {
        if (command_) command_(context_, (NrHandle)this, id);
    }

    std::map<int, Fl_Widget *> items;
    bool exposed = false;

private:
    NrdicCommandProc command_;
    void *context_;
};

// Dialogs that exist; a handle is looked at only while it is here.
std::set<BuildDialog *> &liveDialogs()
{
    static std::set<BuildDialog *> live;
    return live;
}

BuildDialog *dialogOf(NrHandle h)
{
    auto &live = liveDialogs();
    auto it = live.find((BuildDialog *)h);
    return it == live.end() ? nullptr : *it;
}

// A host window given as a handle, if it is one of the shown windows.
Fl_Window *windowOf(NrHandle h)
{
    if (h == 0) return nullptr;
    for (Fl_Window *w = Fl::first_window(); w; w = Fl::next_window(w))
        if ((NrHandle)w == h) return w;
    return nullptr;
}

// The button and the window's own close (the close box and Escape) send
// their command instead of hiding the window; the library destroys it.
void itemCallback(Fl_Widget *w, void *id)
{
    if (BuildDialog *d = dialogOf((NrHandle)w->window())) d->send((int)(intptr_t)id);
}

void windowCallback(Fl_Widget *w, void *)
{
    if (BuildDialog *d = dialogOf((NrHandle)w)) d->send(NRDIC_ID_CANCEL);
}

// Dialog units: a quarter of the font's average character width across,
// an eighth of its height down.
struct Units {
    int avgWidth;
    int height;
    int x(int du) const { return (du * avgWidth + 2) / 4; }
    int y(int du) const { return (du * height + 4) / 8; }
};

Units unitsOf(const FltkFont *f)
{
    fl_open_display();
    fl_font(f->face, f->size);
    const char sample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    int avg = (int)((fl_width(sample) / 26 + 1) / 2);
    return {avg > 0 ? avg : 1, fl_height() > 0 ? fl_height() : 1};
}

} // namespace

NrHandle fltkDialogCreate(void *, const NrdicDialogTemplate *tmpl, NrHandle owner, NrdicCommandProc command,
                          void *context)
{
    if (tmpl == nullptr) return 0;
    fl_open_display();
    if (fl_display == nullptr) return 0;
    FltkFont *f = fltkFont(0);
    Units u = unitsOf(f);
    BuildDialog *d = new BuildDialog(u.x(tmpl->cx), u.y(tmpl->cy), command, context);
    d->copy_label(fltkUtf8(tmpl->caption).c_str());
    for (int i = 0; i < tmpl->itemCount; ++i) {
        const NrdicDialogItem &it = tmpl->items[i];
        Fl_Widget *w;
        if (it.kind == NRDIC_ITEM_DEFPUSHBUTTON) {
            w = new Fl_Return_Button(u.x(it.x), u.y(it.y), u.x(it.cx), u.y(it.cy));
            w->callback(itemCallback, (void *)(intptr_t)it.id);
        } else {
            w = new Fl_Box(FL_FLAT_BOX, u.x(it.x), u.y(it.y), u.x(it.cx), u.y(it.cy), nullptr);
            w->align(FL_ALIGN_CENTER | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        }
        w->labelfont(f->face);
        w->labelsize(f->size);
        if (it.text && *it.text) w->copy_label(fltkUtf8(it.text).c_str());
        d->items[it.id] = w;
    }
    d->end();
    d->callback(windowCallback);
    d->set_non_modal();
    // The template's position is relative to the owner window.
    if (Fl_Window *o = windowOf(owner))
        d->position(o->x() + u.x(tmpl->x), o->y() + u.y(tmpl->y));
    else
        d->position((Fl::w() - d->w()) / 2, (Fl::h() - d->h()) / 2);
    liveDialogs().insert(d);
    return (NrHandle)d;
}

void fltkDialogSetText(void *, NrHandle dialog, int id, const char *text)
{
    BuildDialog *d = dialogOf(dialog);
    if (d == nullptr) return;
    auto it = d->items.find(id);
    if (it == d->items.end()) return;
    it->second->copy_label(fltkUtf8(text ? text : "").c_str());
    it->second->redraw();
    // Drawn at once: between pumps the builder handles no events.
    Fl::flush();
}

void fltkDialogShow(void *, NrHandle dialog)
{
    BuildDialog *d = dialogOf(dialog);
    if (d == nullptr) return;
    d->show();
    // Let the window be mapped and painted before the build starts, so that
    // its texts are there at once; the window may go meanwhile.
    for (int i = 0; i < 100 && dialogOf(dialog) && !d->exposed; ++i) Fl::wait(0.02);
}

int16_t fltkDialogExists(void *, NrHandle dialog) { return dialogOf(dialog) != nullptr; }

void fltkDialogDestroy(void *, NrHandle dialog)
{
    BuildDialog *d = dialogOf(dialog);
    if (d == nullptr) return;
    liveDialogs().erase(d);
    d->hide();
    // Deferred: the dialog may be destroyed from inside its own callback.
    Fl::delete_widget(d);
    Fl::flush();
}

void fltkEnableWindow(void *, NrHandle window, int16_t enable)
{
    Fl_Window *w = windowOf(window);
    if (w == nullptr) return;
    if (enable) w->activate();
    else w->deactivate();
    Fl::flush();
}

int16_t fltkPumpMessage(void *, NrHandle)
{
    if (!Fl::ready()) return 0;
    Fl::check();
    return 1;
}
