// The headless backend's build dialog: the terminal.  The dictionary line
// and the type line are printed on stderr when the dialog is shown; the
// progress line becomes a live bar on a terminal and a plain line per change
// otherwise.  Ctrl-C (SIGINT) while the dialog is open is its cancel button:
// the handler only raises a flag, and the next pumpMessage delivers the
// cancel command, so the build stops between two records exactly as a click
// would make it.  The host's window does not exist here, so enabling it is a
// no-op.
#include "headless.h"
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const int kProgressId = 100;
const int kDictionaryId = 200;
const int kTypeId = 300;
const int kBarWidth = 30;

// One dialog at a time: the signal handler must find it without a context.
struct TerminalDialog {
    bool open = false;
    NrHandle handle = 0;
    NrdicCommandProc command = nullptr;
    void *context = nullptr;
    bool tty = false;
    bool shown = false;
    bool barOnScreen = false; // the bar's line has no line end yet
    std::string dictionary, type, progress;
    struct sigaction previous {};
};

TerminalDialog terminalDialog;
NrHandle lastHandle = 0x7E00;
volatile sig_atomic_t interrupted = 0;

void onInterrupt(int) { interrupted = 1; }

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
    if (!d.tty) {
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
        line += "[" + std::string((size_t)filled, '#') + std::string((size_t)(kBarWidth - filled), '.') + "] ";
    }
    line += d.progress + "\033[K";
    writeErr(line);
    d.barOnScreen = true;
}

bool isOpen(NrHandle dialog) { return terminalDialog.open && dialog != 0 && dialog == terminalDialog.handle; }

} // namespace

NrHandle headlessDialogCreate(void *, const NrdicDialogTemplate *, NrHandle, NrdicCommandProc command, void *context)
{
    TerminalDialog &d = terminalDialog;
    if (d.open) return 0;
    d = TerminalDialog{};
    d.open = true;
    d.handle = ++lastHandle;
    d.command = command;
    d.context = context;
    d.tty = isatty(STDERR_FILENO) == 1;
    interrupted = 0;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &d.previous);
    return d.handle;
}

void headlessDialogSetText(void *, NrHandle dialog, int id, const char *text)
{
    if (!isOpen(dialog)) return;
    TerminalDialog &d = terminalDialog;
    if (id == kDictionaryId || id == kTypeId) {
        // The dictionary line is a path: bytes of the file system, shown as
        // they are.
        std::string line = id == kDictionaryId ? std::string(text ? text : "") : shown(text);
        (id == kDictionaryId ? d.dictionary : d.type) = line;
        if (d.shown) printLine(d, line);
    } else if (id == kProgressId) {
        d.progress = shown(text);
        if (d.shown) printProgress(d);
    }
}

void headlessDialogShow(void *, NrHandle dialog)
{
    if (!isOpen(dialog) || terminalDialog.shown) return;
    TerminalDialog &d = terminalDialog;
    d.shown = true;
    if (!d.dictionary.empty()) printLine(d, d.dictionary);
    if (!d.type.empty()) printLine(d, d.type);
    if (!d.progress.empty()) printProgress(d);
}

int16_t headlessDialogExists(void *, NrHandle dialog) { return isOpen(dialog) ? 1 : 0; }

void headlessDialogDestroy(void *, NrHandle dialog)
{
    if (!isOpen(dialog)) return;
    TerminalDialog &d = terminalDialog;
    endBar(d);
    sigaction(SIGINT, &d.previous, nullptr);
    interrupted = 0;
    d.open = false;
    d.handle = 0;
}

void headlessEnableWindow(void *, NrHandle, int16_t) {}

int16_t headlessPumpMessage(void *, NrHandle dialog)
{
    if (!isOpen(dialog) || !interrupted) return 0;
    interrupted = 0;
    TerminalDialog &d = terminalDialog;
    if (d.command) d.command(d.context, dialog, NRDIC_ID_CANCEL);
    return 1;
}
