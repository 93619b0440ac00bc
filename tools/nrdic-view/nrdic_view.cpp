// nrdic-view: a small FLTK reader that looks words up under the pointer.
//
// It shows a text file (Shift-JIS or UTF-8).  A click on a word, or moving
// the pointer over words with Ctrl held, hands the word and the next word
// after it to DICSTART, which shows the entries in the library's popup just
// below the line (above it at the bottom of the screen); moving off the
// word, a click elsewhere or Escape hides it.  The File menu builds
// the index of a dictionary through DICMAKEINDEX with this window as owner.
#include "nrdic16.h"
#include "nrdic16_fltk.h"
#include "platform.h"
#include "index_state.h"
#include "paths.h"
#include "reader_messages.h"
#include "view_config.h"
#include "word_at.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/fl_ask.H>
#include <FL/Fl_File_Chooser.H>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

bool validUtf8(const std::string &s)
{
    std::string ignored;
    return convertEncoding("UTF-16LE", "UTF-8", s, ignored, false) != 0;
}

// A text file as UTF-8: taken as it is when it is valid UTF-8, otherwise
// read as Shift-JIS (CP932).
bool loadText(const std::string &path, std::string *utf8, std::string *error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::stringstream ss;
    ss << f.rdbuf();
    std::string bytes = ss.str();
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xef\xbb\xbf") == 0) bytes.erase(0, 3);
    std::string text = bytes;
    if (!validUtf8(bytes)) convertCp932ToUtf8(bytes, text, true);
    // Carriage returns of CR LF files would show as boxes.
    utf8->clear();
    for (char c : text)
        if (c != '\r') *utf8 += c;
    return true;
}

class Reader;

// The reader's window: a click anywhere in it but the text hides the popup
// (the text view decides about clicks on the text).
class ReaderWindow : public Fl_Double_Window {
public:
    ReaderWindow(int w, int h, const char *title, Reader *reader) : Fl_Double_Window(w, h, title), reader_(reader) {}
    int handle(int event) override;
    Fl_Widget *text = nullptr;

private:
    Reader *reader_;
};

// The text view: finds the word under the pointer and asks the reader to
// look it up.
class TextView : public Fl_Text_Display {
public:
    TextView(int x, int y, int w, int h, Reader *reader) : Fl_Text_Display(x, y, w, h), reader_(reader) {}
    int handle(int event) override;

    // The byte offset of the character under the window point (x, y), or
    // -1 when the point is not over a character.
    int characterAt(int x, int y) const
    {
        if (!buffer() || x < text_area.x || y < text_area.y || x >= text_area.x + text_area.w ||
            y >= text_area.y + text_area.h)
            return -1;
        int pos = xy_to_position(x, y, CHARACTER_POS);
        if (pos < 0 || pos >= buffer()->length()) return -1;
        int cx, cy;
        if (!position_to_xy(pos, &cx, &cy)) return -1;
        // Right of the line's end the nearest position is the line feed.
        if (buffer()->char_at(pos) == '\n' || y < cy || y >= cy + mMaxsize) return -1;
        int next = buffer()->next_char(pos);
        int nx, ny;
        if (position_to_xy(next, &nx, &ny) && ny == cy && x >= nx) return -1;
        return pos;
    }

    // The character under the screen point (x, y), as characterAt.
    int characterAtScreen(int x, int y) const { return characterAt(x - window()->x_root(), y - window()->y_root()); }

    // Where the line of position pos is on the screen: the left of pos, the
    // top of the line, and the line's height.
    bool screenLine(int pos, int *sx, int *sy, int *height) const
    {
        int x, y;
        if (!position_to_xy(pos, &x, &y)) return false;
        *sx = window()->x_root() + x;
        *sy = window()->y_root() + y;
        *height = mMaxsize;
        return true;
    }

private:
    Reader *reader_;
};

class Reader {
public:
    Reader(const ViewConfig &config, NrHandle popup, NrHandle font) : config_(config), popup_(popup), font_(font)
    {
        win_ = new ReaderWindow(820, 620, "nrdic-view", this);
        menu_ = new Fl_Menu_Bar(0, 0, 820, 26);
        view_ = new TextView(0, 26, 820, 570, this);
        win_->text = view_;
        status_ = new Fl_Box(0, 596, 820, 24);
        status_->box(FL_THIN_DOWN_BOX);
        status_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
        int face = 0, size = 16;
        nrdicFltkFontFace(font, &face, &size);
        view_->textfont(face);
        view_->textsize(size);
        status_->labelfont(face);
        status_->labelsize(14);
        buffer_ = new Fl_Text_Buffer();
        view_->buffer(buffer_);
        view_->wrap_mode(Fl_Text_Display::WRAP_AT_BOUNDS, 0);
        win_->resizable(view_);
        win_->end();
        // FLTK closes a window on Escape; here Escape only hides the popup.
        win_->callback(
            [](Fl_Widget *, void *r) {
                if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) ((Reader *)r)->hidePopup();
                else ((Reader *)r)->quit();
            },
            this);

        menu_->add("&File/&Open...", FL_CTRL + 'o', [](Fl_Widget *, void *r) { ((Reader *)r)->openDialog(); }, this);
        for (int i = 0; i < NRDIC_SLOTS; ++i) {
            if (config_.dicPath[i].empty()) continue;
            std::string label = "&File/&Build index/Slot " + std::to_string(i + 1) + "\\: " + escapeMenu(config_.dicPath[i]);
            menu_->add(label.c_str(), 0, buildSlotCallback, (void *)(intptr_t)i);
        }
        menu_->add("&File/Build index of &a file...", 0, [](Fl_Widget *, void *r) { ((Reader *)r)->buildFile(); },
                   this, FL_MENU_DIVIDER);
        menu_->add("&File/&Quit", FL_CTRL + 'q', [](Fl_Widget *, void *r) { ((Reader *)r)->quit(); }, this);
        menu_->add("&Help/&Pointing", 0, [](Fl_Widget *, void *) {
            fl_message_title("nrdic-view");
            fl_message("Click a word, or hold Ctrl and move the pointer over the words:\n"
                       "its entries appear below the line.  Escape, a click elsewhere or moving\n"
                       "away hides them.");
        });
        setStatus("Click a word (or hold Ctrl and point) to look it up.");
        self_ = this;
    }

    void show(int argc, char **argv) { win_->show(argc, argv); }

    bool open(const std::string &path)
    {
        std::string text, error;
        if (!loadText(path, &text, &error)) {
            fl_message_title("nrdic-view");
            fl_alert("%s", error.c_str());
            return false;
        }
        text_ = text;
        buffer_->text(text_.c_str());
        title_ = "nrdic-view - " + path;
        win_->label(title_.c_str());
        hidePopup();
        return true;
    }

    // Looks up the word at byte offset pos of the text; pointing (hover)
    // looks each word up once, a click always.
    void lookUp(int pos, bool hover)
    {
        WordAt w;
        if (!wordAt(text_, (size_t)pos, &w)) {
            hidePopup();
            return;
        }
        if (hover && looked_ && w.start == word_.start && w.end == word_.end) return;
        looked_ = true;
        // A word that has no Shift-JIS form cannot be in a dictionary; the
        // following text only helps to match phrases (the look-up compares
        // it with a headword's next word, so it is the next word alone), so
        // it is converted as far as it goes.
        std::string word, following;
        bool ok1 = convertUtf8ToCp932(w.word, word, false) != 0;
        convertUtf8ToCp932(nextWordOf(w.following), following, true);
        int sx, sy, lineHeight;
        if (!ok1 || !view_->screenLine((int)w.start, &sx, &sy, &lineHeight)) {
            hidePopup();
            return;
        }
        DicSettings s = config_.settings();
        s.hwndOwner = (NrHandle)win_;
        s.hFont = font_;
        // The top of the word's line and its height: the popup goes below
        // the line, or above it where there is no room below.
        s.popupOffsetY = (int16_t)(lineHeight + config_.popupOffsetY);
        std::vector<char> result(NRDIC_RESULT_SIZE);
        int16_t r = DICSTART(word.c_str(), following.c_str(), (int16_t)sx, (int16_t)sy, 1, config_.limit,
                             result.data(), &s);
        word_ = w;
        shown_ = s.popupShown != 0;
        std::string repeated = takeRepeatedMessage();
        if (r == 0 && s.loadOk == 0 && !repeated.empty()) setStatus("The look-up failed: " + repeated);
        else if (r == 0 && s.loadOk == 0) setStatus("The look-up failed: see the message.");
        else if (r == 0) setStatus("No dictionary is set: see nrdic-view --help.");
        else if (!shown_) setStatus("No entry for \"" + w.word + "\".");
        else setStatus("\"" + w.word + "\"");
    }

    // The pointer is over byte offset pos (-1: over no character); off the
    // word looked up last, the popup goes.
    void moved(int pos)
    {
        if (pos < 0 || (size_t)pos < word_.start || (size_t)pos >= word_.end) {
            looked_ = false;
            hidePopup();
        }
    }

    // The text view lost the pointer.  That happens too when the popup
    // appears under the pointer (it covers the word when it fits neither
    // below nor above the line, or with a negative --offset-y): the popup
    // must not take itself away.  So where the pointer really is decides;
    // while it stays over the word under the popup, the view sees no
    // motion, and a timer watches it until it leaves the word.
    void pointerLeft()
    {
        checkPointer();
        if (!shown_) return;
        Fl::remove_timeout(watchPointer, this);
        Fl::add_timeout(kPointerWatch, watchPointer, this);
    }

    void hidePopup()
    {
        Fl::remove_timeout(watchPointer, this);
        if (shown_ && popup_) {
            const NrdicPlatform *p = nrdicFltkPlatform();
            p->popupShow(p->user, popup_, 0);
        }
        shown_ = false;
    }

    bool popupShown() const { return shown_; }

    // Every dictionary whose type is known (the bundled sample's is E) gets
    // its index when it has none or an out-of-date one, as `nrdic lookup`
    // does; the build dialog shows the progress.
    void prepareIndexes()
    {
        for (int i = 0; i < NRDIC_SLOTS; ++i) {
            const std::string &dic = config_.dicPath[i];
            char type = config_.dicType[i];
            if (type == 0 || dic.empty() || !config_.enabled[i]) continue;
            if (indexState(dic, deriveIndexPath(dic.c_str()), type) != INDEX_CURRENT) build(dic, type);
        }
    }

private:
    static std::string escapeMenu(const std::string &s)
    {
        std::string out;
        for (char c : s) {
            if (c == '/' || c == '\\' || c == '&' || c == '_') out += '\\';
            out += c;
        }
        return out;
    }

    static void buildSlotCallback(Fl_Widget *, void *slot) { self_->buildSlot((int)(intptr_t)slot); }

    void checkPointer()
    {
        int x, y;
        Fl::get_mouse(x, y);
        moved(view_->characterAtScreen(x, y));
    }

    static void watchPointer(void *r)
    {
        Reader *reader = (Reader *)r;
        reader->checkPointer();
        if (reader->shown_) Fl::repeat_timeout(kPointerWatch, watchPointer, r);
    }
    static constexpr double kPointerWatch = 0.05;

    void setStatus(const std::string &s)
    {
        status_->copy_label((" " + s).c_str());
        status_->redraw();
    }

    void openDialog()
    {
        const char *path = fl_file_chooser("Open a text", "*", nullptr, 0);
        if (path) open(path);
    }

    void build(const std::string &dic, char type)
    {
        hidePopup();
        std::string index = deriveIndexPath(dic.c_str());
        int16_t r = DICMAKEINDEX((NrHandle)win_, dic.c_str(), index.c_str(), type);
        setStatus(std::string("Index build of ") + dic + (r ? " ended." : " failed."));
    }

    void buildSlot(int slot)
    {
        char type = config_.dicType[slot] ? config_.dicType[slot] : askType();
        if (type) build(config_.dicPath[slot], type);
    }

    void buildFile()
    {
        const char *path = fl_file_chooser("Build the index of a dictionary", "*", nullptr, 0);
        if (path == nullptr) return;
        std::string dic = path;
        char type = askType();
        if (type) build(dic, type);
    }

    char askType()
    {
        fl_message_title("nrdic-view");
        const char *t = fl_input("Dictionary type (E, F, P, S or T):", "E");
        if (t == nullptr || std::strlen(t) != 1 || !std::strchr("EFPST", t[0] & ~0x20)) return 0;
        return (char)(t[0] & ~0x20);
    }

    void quit()
    {
        // The window is out of use while an index is built: it stays.
        if (!win_->active()) return;
        hidePopup();
        // The popup belongs to the library; hide every window so that the
        // event loop ends.
        while (Fl::first_window()) Fl::first_window()->hide();
    }

    static Reader *self_;
    ViewConfig config_;
    NrHandle popup_;
    NrHandle font_;
    ReaderWindow *win_;
    Fl_Menu_Bar *menu_;
    TextView *view_;
    Fl_Box *status_;
    Fl_Text_Buffer *buffer_;
    std::string text_;
    std::string title_;
    WordAt word_;      // the word looked up last
    bool looked_ = false;
    bool shown_ = false;
};

Reader *Reader::self_ = nullptr;

int ReaderWindow::handle(int event)
{
    if (event == FL_PUSH && !(text && Fl::event_inside(text))) reader_->hidePopup();
    return Fl_Double_Window::handle(event);
}

int TextView::handle(int event)
{
    switch (event) {
    case FL_ENTER:
        Fl_Text_Display::handle(event);
        return 1;
    case FL_MOVE: {
        int pos = characterAt(Fl::event_x(), Fl::event_y());
        reader_->moved(pos);
        if (pos >= 0 && (Fl::event_state() & FL_CTRL)) reader_->lookUp(pos, true);
        return 1;
    }
    case FL_LEAVE:
        reader_->pointerLeft();
        return Fl_Text_Display::handle(event);
    case FL_PUSH:
        if (Fl::event_button() == FL_LEFT_MOUSE && Fl::event_clicks() == 0) {
            int pos = characterAt(Fl::event_x(), Fl::event_y());
            if (pos >= 0) reader_->lookUp(pos, false);
            else reader_->moved(-1);
        }
        return Fl_Text_Display::handle(event);
    case FL_KEYBOARD:
    case FL_SHORTCUT:
        if (Fl::event_key() == FL_Escape && reader_->popupShown()) {
            reader_->hidePopup();
            return 1;
        }
        return Fl_Text_Display::handle(event);
    default:
        return Fl_Text_Display::handle(event);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ViewConfig config;
    std::string textPath, error;
    int r = parseViewArguments(argc, argv, &config, &textPath, &error);
    if (r != 0) {
        if (!error.empty()) std::fprintf(stderr, "nrdic-view: %s\n", error.c_str());
        return r < 0 ? 0 : r;
    }
    fl_open_display();
    NrdicPlatform table = *nrdicFltkPlatform();
    installReaderMessages(&table, config);
    DICSETPLATFORM(&table);
    NrHandle popup = INITDICTIONARY();
    NrHandle font = nrdicFltkFont(config.fontFamily.empty() ? nullptr : config.fontFamily.c_str(), config.fontSize);
    Reader reader(config, popup, font);
    // FLTK's own options (-geometry, -display...) come after ours.
    char *fltkArgv[] = {argv[0], nullptr};
    reader.show(1, fltkArgv);
    // A text that cannot be opened: the alert has told why.
    if (!textPath.empty() && !reader.open(textPath)) {
        ENDDICTIONARY();
        return 1;
    }
    Fl::check();
    reader.prepareIndexes();
    int status = Fl::run();
    ENDDICTIONARY();
    return status;
}
