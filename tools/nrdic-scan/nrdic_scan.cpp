// nrdic-scan: the dictionary popup over every program of an X11 desktop.
//
// It sleeps until the X server says that the selection has a new owner (a
// double click in a terminal or a browser selects a word), asks the owner
// for the text, takes its first word and the next word by the reader's word
// rules and hands them to DICSTART, whose popup appears below the pointer's
// line.  The popup is an override-redirect window that never takes the
// focus; raw input events, watched only while it is up, hide it again when
// the pointer moves away, a button is pressed or Escape is typed.
#include "index_state.h"
#include "nrdic16.h"
#include "nrdic16_fltk.h"
#include "paths.h"
#include "platform.h"
#include "reader_messages.h"
#include "scan_options.h"
#include "word_at.h"
#include "x_watch.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <csignal>
#include <fcntl.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// How far the pointer may move before the popup goes: the jitter of a hand
// that holds the mouse still.
constexpr int kAwayPixels = 8;
// Pointers moved by absolute positions (VNC, remote desktops, xdotool)
// send no raw motion: while a popup is up, the pointer is also looked at
// this often.
constexpr double kPointerCheckSeconds = 0.1;
// Bytes of selected text asked for: a phrase with white space around it;
// anything longer is ignored unread.
constexpr long kTextBytes = 4096;

int signalPipe[2] = {-1, -1};
// Until the watch starts, the only waits are the index build's dialogs: a
// signal then ends the process at once.
bool watching = false;

void onSignal(int)
{
    // The write end does not block: a full pipe already wakes the loop.
    char c = 1;
    ssize_t ignored = write(signalPipe[1], &c, 1);
    (void)ignored;
}

int onDisplayLost(Display *)
{
    // The windows went with the server, as at the end of a session: an
    // ordinary end (Xlib would exit with status 1 after this returns).
    static const char text[] = "nrdic-scan: the X server went away\n";
    ssize_t ignored = write(2, text, sizeof text - 1);
    (void)ignored;
    _exit(0);
}

int onProtocolError(Display *, XErrorEvent *)
{
    // Windows come and go under a resident program (a selection's owner
    // or requestor, a message box just closed): a request about one that
    // is gone fails, which is no reason to end.
    return 0;
}

class Scanner {
public:
    Scanner(const ScanOptions &options, XWatch &x, NrHandle popup, NrHandle font)
        : options_(options), x_(x), popup_(popup), font_(font)
    {
    }

    XWatchEvents events()
    {
        XWatchEvents e;
        e.selectionChanged = [this](bool owned, unsigned long time) { selectionChanged(owned, time); };
        e.selectionText = [this](const std::string &text, bool tooLong) { selectionText(text, tooLong); };
        e.pointerMoved = [this] { pointerMoved(); };
        e.buttonPressed = [this] {
            if (!busy_) cancel("a button pressed");
        };
        e.keyPressed = [this](ScanKey key) { keyPressed(key); };
        return e;
    }

    bool done() const { return done_; }
    int status() const { return status_; }

    // The popup goes, and a look-up waiting for its key is dropped; why is
    // told with -v.
    void cancel(const char *why)
    {
        pending_ = false;
        if (shown_) {
            const NrdicPlatform *p = nrdicFltkPlatform();
            p->popupShow(p->user, popup_, 0);
            shown_ = false;
            say(std::string("hidden: ") + why);
            if (options_.once) done_ = true;
        }
        x_.watchInput(false, false);
        Fl::remove_timeout(checkPointer, this);
    }

private:
    void selectionChanged(bool owned, unsigned long time)
    {
        if (busy_) {
            // A message box of the look-up runs the event loop: the library
            // takes no second look-up then, so the newest change waits.
            deferred_ = true;
            deferredOwned_ = owned;
            deferredTime_ = time;
            return;
        }
        Fl::remove_timeout(delayed, this);
        time_ = time;
        // The text is asked for before the popup goes: the windows under it
        // repaint when it does, and the owner's answer would wait behind
        // that work (15 ms from the change to the text, against 2.5 ms).
        if (owned && options_.delayMs == 0) x_.requestText(time_, kTextBytes);
        cancel("the selection changed");
        XSync(fl_display, False);
        if (owned && options_.delayMs > 0) Fl::add_timeout(options_.delayMs / 1000.0, delayed, this);
    }

    static void delayed(void *self)
    {
        Scanner *s = (Scanner *)self;
        if (s->busy_) {
            s->deferred_ = true;
            s->deferredOwned_ = true;
            s->deferredTime_ = s->time_;
            return;
        }
        s->x_.requestText(s->time_, kTextBytes);
    }

    void selectionText(const std::string &text, bool tooLong)
    {
        if (busy_) return; // asked for before the change that waits
        say(tooLong ? "selected: more than " + std::to_string(kTextBytes) + " bytes" : "selected: \"" + text + "\"");
        WordAt w;
        if (tooLong || !wordOfSelection(text, &w)) {
            say(tooLong || selectionChars(text) > kSelectionChars ? "ignored: more than a phrase" : "ignored: no word");
            return;
        }
        XWatch::Pointer p = x_.pointer();
        anchorX_ = p.x;
        anchorY_ = p.y;
        if (!modifierHeld(p)) {
            // Held back until the key goes down, while the pointer stays.
            pending_ = true;
            word_ = w;
            watchPointer();
            say("waiting for the modifier key: \"" + w.word + "\"");
            return;
        }
        lookUp(w, p);
    }

    bool modifierHeld(const XWatch::Pointer &p) const
    {
        switch (options_.modifier) {
        case ScanModifier::Control: return p.control;
        case ScanModifier::Shift: return p.shift;
        case ScanModifier::Alt: return p.alt;
        default: return true;
        }
    }

    bool isModifier(ScanKey key) const
    {
        return (options_.modifier == ScanModifier::Control && key == ScanKey::Control) ||
               (options_.modifier == ScanModifier::Shift && key == ScanKey::Shift) ||
               (options_.modifier == ScanModifier::Alt && key == ScanKey::Alt);
    }

    void lookUp(const WordAt &w, const XWatch::Pointer &p)
    {
        // A word with no Shift-JIS form is in no dictionary; the following
        // text only helps phrases, so it goes as far as it converts.
        std::string word, following;
        if (convertUtf8ToCp932(w.word, word, false) == 0) {
            say("ignored: no Shift-JIS form: \"" + w.word + "\"");
            return;
        }
        convertUtf8ToCp932(w.following, following, true);
        // The pointer is about the middle of the line the word is on: the
        // popup goes below that line, or above it near the screen's bottom.
        const NrdicPlatform *platform = nrdicFltkPlatform();
        int line = platform->lineHeight(platform->user, font_);
        DicSettings s = options_.view.settings();
        s.hFont = font_;
        s.popupOffsetY = (int16_t)(options_.view.popupOffsetY + line);
        std::vector<char> result(NRDIC_RESULT_SIZE);
        busy_ = true;
        int16_t r = DICSTART(word.c_str(), following.c_str(), (int16_t)p.x, (int16_t)(p.y - line / 2), 1,
                             options_.view.limit, result.data(), &s);
        busy_ = false;
        Fl::flush();
        shown_ = s.popupShown != 0;
        if (options_.verbose) {
            std::string text;
            convertCp932ToUtf8(result.data(), text, true);
            std::string repeated = takeRepeatedMessage();
            say("look-up \"" + w.word + "\" \"" + w.following + "\": " +
                (shown_ ? "shown" : r ? "no entry" : "failed") + (repeated.empty() ? "" : " (" + repeated + ")") +
                "\n" + text);
        }
        if (shown_) {
            watchPointer();
        } else if (options_.once) {
            done_ = true;
            status_ = 1;
        }
        if (deferred_) {
            deferred_ = false;
            selectionChanged(deferredOwned_, deferredTime_);
        }
    }

    void watchPointer()
    {
        x_.watchInput(true, true);
        Fl::remove_timeout(checkPointer, this);
        Fl::add_timeout(kPointerCheckSeconds, checkPointer, this);
    }

    static void checkPointer(void *self)
    {
        Scanner *s = (Scanner *)self;
        s->pointerMoved();
        if (s->shown_ || s->pending_) Fl::repeat_timeout(kPointerCheckSeconds, checkPointer, self);
    }

    void pointerMoved()
    {
        if (busy_) return;
        XWatch::Pointer p = x_.pointer();
        if (std::abs(p.x - anchorX_) > kAwayPixels || std::abs(p.y - anchorY_) > kAwayPixels)
            cancel("the pointer moved away");
    }

    void keyPressed(ScanKey key)
    {
        if (busy_) return;
        if (key == ScanKey::Escape) {
            cancel("Escape");
        } else if (pending_ && isModifier(key)) {
            pending_ = false;
            lookUp(word_, x_.pointer());
        }
    }

    void say(const std::string &s) const
    {
        if (!options_.verbose) return;
        std::fputs(("nrdic-scan: " + s + "\n").c_str(), stdout);
        std::fflush(stdout);
    }

    const ScanOptions &options_;
    XWatch &x_;
    NrHandle popup_;
    NrHandle font_;
    bool shown_ = false;
    bool pending_ = false; // word_ waits for the modifier key
    WordAt word_;
    int anchorX_ = 0, anchorY_ = 0; // the pointer when the text came
    unsigned long time_ = 0;        // of the selection change
    bool busy_ = false;     // in DICSTART
    bool deferred_ = false; // a selection change came meanwhile
    bool deferredOwned_ = false;
    unsigned long deferredTime_ = 0;
    bool done_ = false;
    int status_ = 0;
};

// Every dictionary whose type is known gets its index when it has none or
// an out-of-date one, before the first selection.
void prepareIndexes(const ViewConfig &config)
{
    for (int i = 0; i < NRDIC_SLOTS; ++i) {
        const std::string &dic = config.dicPath[i];
        char type = config.dicType[i];
        if (type == 0 || dic.empty() || !config.enabled[i]) continue;
        std::string index = deriveIndexPath(dic.c_str());
        if (indexState(dic, index, type) != INDEX_CURRENT) DICMAKEINDEX(0, dic.c_str(), index.c_str(), type);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ScanOptions options;
    std::string error;
    int r = parseScanArguments(argc, argv, &options, &error);
    if (r != 0) {
        if (!error.empty()) std::fprintf(stderr, "nrdic-scan: %s\n", error.c_str());
        return r < 0 ? 0 : r;
    }
    XWatch x(options.clipboard);
    if (!x.open(&error)) {
        std::fprintf(stderr, "nrdic-scan: %s\n", error.c_str());
        return 1;
    }
    if (!x.claimInstance()) {
        std::fprintf(stderr, "nrdic-scan: already running on this display\n");
        return 0;
    }
    fl_open_display();
    XSetIOErrorHandler(onDisplayLost);
    XSetErrorHandler(onProtocolError);
    if (pipe(signalPipe) != 0 || fcntl(signalPipe[1], F_SETFL, O_NONBLOCK) != 0) {
        std::perror("nrdic-scan: pipe");
        return 1;
    }
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);

    // The library's messages as the reader shows them: in the user's
    // language, and one that every selection would bring again (a missing
    // index) once until the files change, so that a broken dictionary does
    // not put a message box up at each double click.
    NrdicPlatform table = *nrdicFltkPlatform();
    installReaderMessages(&table, options.view, false);
    DICSETPLATFORM(&table);
    NrHandle popup = INITDICTIONARY();
    if (popup == 0) {
        std::fprintf(stderr, "nrdic-scan: cannot make the popup window\n");
        return 1;
    }
    const ViewConfig &view = options.view;
    NrHandle font = nrdicFltkFont(view.fontFamily.empty() ? nullptr : view.fontFamily.c_str(), view.fontSize);

    Scanner scanner(options, x, popup, font);
    XWatchEvents events = scanner.events();
    bool quit = false;
    struct Loop {
        XWatch *x;
        XWatchEvents *events;
        bool *quit;
    } loop{&x, &events, &quit};
    Fl::add_fd(
        signalPipe[0], FL_READ,
        [](int fd, void *l) {
            char buf[16];
            if (read(fd, buf, sizeof buf) < 0) return;
            if (!watching) std::exit(0);
            *((Loop *)l)->quit = true;
        },
        &loop);
    prepareIndexes(view);

    Fl::add_fd(x.fd(), FL_READ, [](int, void *l) { ((Loop *)l)->x->dispatch(*((Loop *)l)->events); }, &loop);
    x.watchSelection();
    watching = true;
    if (options.verbose) {
        std::printf("nrdic-scan: watching %s\n", options.clipboard ? "CLIPBOARD" : "PRIMARY");
        std::fflush(stdout);
    }
    while (!quit && !scanner.done()) {
        // Xlib may have queued events while it waited for a reply: the
        // descriptor would not wake the loop for those.
        x.dispatch(events);
        if (quit || scanner.done()) break;
        Fl::wait(1e20);
    }
    scanner.cancel("the end");
    ENDDICTIONARY();
    return scanner.status();
}
