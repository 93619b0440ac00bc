// The terminal as the build dialog (see terminal_dialog.h).  The dictionary
// line and the type line are printed when the dialog is shown; the progress
// line becomes a live bar on a terminal.  Ctrl-C (SIGINT) is the cancel
// button: the handler only counts, and the next pumpMessage of every open
// dialog delivers the cancel command, so the build stops between two
// records exactly as a click would make it.  The host's window does not
// exist here, so enabling it is a no-op.
#include "terminal_dialog.h"

#include "platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>

namespace {

const int kProgressId = 100;
const int kDictionaryId = 200;
const int kTypeId = 300;
const int kBarWidth = 30;

struct TerminalDialog {
    NrdicCommandProc command = nullptr;
    void *context = nullptr;
    bool bar = false;   // a live bar (stderr is a terminal)
    bool lines = false; // plain lines
    bool shown = false;
    bool barOnScreen = false; // the bar's line has no line end yet
    unsigned interruptsSeen = 0;
    std::string dictionary, type, progress;
};

// The open dialogs, for handles to be checked before use, and the SIGINT
// handler shared by them.
std::mutex openMutex;
std::set<TerminalDialog *> openDialogs;
struct sigaction previousHandler {};
std::atomic<unsigned> interrupts{0};
static_assert(std::atomic<unsigned>::is_always_lock_free, "the signal handler counts without a lock");

void onInterrupt(int) { interrupts.fetch_add(1, std::memory_order_relaxed); }

TerminalDialog *openDialog(NrHandle handle)
{
    TerminalDialog *d = (TerminalDialog *)handle;
    std::lock_guard<std::mutex> lock(openMutex);
    return openDialogs.count(d) ? d : nullptr;
}

void writeErr(const std::string &s)
{
    size_t off = 0;
    while (off < s.size()) {
        ssize_t w = write(STDERR_FILENO, s.data() + off, s.size() - off);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        off += (size_t)w;
    }
}

// The text as the terminal shows it: UTF-8 on a UTF-8 locale, else the
// Shift-JIS bytes as they are.
std::string shown(const char *text)
{
    std::string in = text ? text : "";
    std::string out;
    if (localeIsUtf8() && convertCp932ToUtf8(in, out, true)) return out;
    return in;
}

// Ends the bar's line before anything else is printed.
void endBar(TerminalDialog &d)
{
    if (d.barOnScreen) writeErr("\n");
    d.barOnScreen = false;
}

void printLine(TerminalDialog &d, const std::string &text)
{
    endBar(d);
    writeErr(text + "\n");
}

void printProgress(TerminalDialog &d)
{
    if (!d.bar) {
        writeErr(d.progress + "\n");
        return;
    }
    // The line begins with the percentage, right-aligned in three places.
    char *end = nullptr;
    long percent = std::strtol(d.progress.c_str(), &end, 10);
    std::string line = "\r";
    if (end != d.progress.c_str()) {
        if (percent < 0) percent = 0;
        if (percent > 100) percent = 100;
        int filled = (int)(percent * kBarWidth / 100);
        line += '[';
        line.append((size_t)filled, '#');
        line.append((size_t)(kBarWidth - filled), '.');
        line += "] ";
    }
    line += d.progress;
    line += "\033[K";
    writeErr(line);
    d.barOnScreen = true;
}

NrHandle dialogCreate(void *user, const NrdicDialogTemplate *, NrHandle, NrdicCommandProc command, void *context)
{
    const TerminalDialogSettings *settings = (const TerminalDialogSettings *)user;
    TerminalDialog *d = new TerminalDialog;
    d->command = command;
    d->context = context;
    bool tty = isatty(STDERR_FILENO) == 1;
    bool always = settings != nullptr && settings->progress == TerminalProgress::Always;
    d->bar = tty;
    d->lines = !tty && always;
    std::lock_guard<std::mutex> lock(openMutex);
    d->interruptsSeen = interrupts.load();
    if (openDialogs.empty()) {
        struct sigaction sa {};
        sa.sa_handler = onInterrupt;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(SIGINT, &sa, &previousHandler);
    }
    openDialogs.insert(d);
    return (NrHandle)d;
}

void dialogSetText(void *, NrHandle dialog, int id, const char *text)
{
    TerminalDialog *d = openDialog(dialog);
    if (d == nullptr) return;
    bool prints = d->shown && (d->bar || d->lines);
    if (id == kDictionaryId || id == kTypeId) {
        // The dictionary line is a path: bytes of the file system, shown as
        // they are.
        std::string line = id == kDictionaryId ? std::string(text ? text : "") : shown(text);
        (id == kDictionaryId ? d->dictionary : d->type) = line;
        if (prints) printLine(*d, line);
    } else if (id == kProgressId) {
        d->progress = shown(text);
        if (prints) printProgress(*d);
    }
}

void dialogShow(void *, NrHandle dialog)
{
    TerminalDialog *d = openDialog(dialog);
    if (d == nullptr || d->shown) return;
    d->shown = true;
    if (!d->bar && !d->lines) return;
    if (!d->dictionary.empty()) printLine(*d, d->dictionary);
    if (!d->type.empty()) printLine(*d, d->type);
    if (!d->progress.empty()) printProgress(*d);
}

int16_t dialogExists(void *, NrHandle dialog) { return openDialog(dialog) ? 1 : 0; }

void dialogDestroy(void *, NrHandle dialog)
{
    TerminalDialog *d = openDialog(dialog);
    if (d == nullptr) return;
    endBar(*d);
    {
        std::lock_guard<std::mutex> lock(openMutex);
        openDialogs.erase(d);
        if (openDialogs.empty()) sigaction(SIGINT, &previousHandler, nullptr);
    }
    delete d;
}

void enableWindow(void *, NrHandle, int16_t) {}

int16_t pumpMessage(void *, NrHandle dialog)
{
    TerminalDialog *d = openDialog(dialog);
    if (d == nullptr) return 0;
    unsigned now = interrupts.load();
    if (now == d->interruptsSeen) return 0;
    d->interruptsSeen = now;
    if (d->command) d->command(d->context, dialog, NRDIC_ID_CANCEL);
    return 1;
}

} // namespace

void installTerminalDialog(NrdicPlatform *table, TerminalDialogSettings *settings)
{
    table->user = settings;
    table->dialogCreate = dialogCreate;
    table->dialogSetText = dialogSetText;
    table->dialogShow = dialogShow;
    table->dialogExists = dialogExists;
    table->dialogDestroy = dialogDestroy;
    table->enableWindow = enableWindow;
    table->pumpMessage = pumpMessage;
}
