/*
 * Runs programs as child processes for the tests, sends them input through xdotool and xsel, and
 * reads the outcome back from log files and from the X server's window tree. The functions that
 * inspect windows share one connection, dpy, so openTestDisplay must have succeeded before they
 * are called. Children other than xsel start through spawn, and what they do later is awaited by
 * polling in waitFor. XTerm builds on these to turn a row and column of text into a screen point,
 * while PrivateServer starts a separate Xvfb and leaves dpy alone.
 */
#include "scan_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

Display *dpy = nullptr;

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// fork and exec with output into log (appended) and extra environment.
pid_t spawn(const std::vector<std::string> &argv, const std::string &log, const std::vector<std::string> &env,
            int keepFd = -1)
{
    pid_t pid = fork();
    // The parent leaves here, with -1 if the fork failed; everything below runs in the child.
    if (pid != 0) return pid;
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
    }
    if (in >= 0) dup2(in, 0);
    // The copy made by dup2 stays open across exec, so the program finds it as descriptor 3.
    if (keepFd >= 0) dup2(keepFd, 3);
    // putenv keeps the pointer it is given, hence the copy.
    for (const std::string &e : env) putenv(strdup(e.c_str()));
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if exec failed. _exit skips the exit handlers and stdio buffers inherited from
    // the test; 127 is the shell's code for a command not found.
    _exit(127);
}

// Looks at direct children only: override-redirect windows are not framed by the window manager,
// so popups stay directly under the root, and their x and y are then screen coordinates.
void collectPopups(Window w, std::vector<Geometry> *out)
{
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        // The window may have gone since the query; the others still count.
        if (!XGetWindowAttributes(dpy, children[i], &a)) continue;
        if (a.override_redirect && a.map_state == IsViewable && a.width > 4 && a.height > 4)
            out->push_back({a.x, a.y, a.width, a.height, true});
    }
    if (children) XFree(children);
}

// Compares the whole name, first of w itself and then depth first below it, because a window
// manager may put a client window inside frames of its own.
bool findNamed(Window w, const std::string &name)
{
    char *wmName = nullptr;
    if (XFetchName(dpy, w, &wmName) && wmName) {
        bool same = name == wmName;
        XFree(wmName);
        if (same) return true;
    }
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned i = 0; i < n && !found; ++i) found = findNamed(children[i], name);
    if (children) XFree(children);
    return found;
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

} // namespace

bool openTestDisplay()
{
    if (dpy == nullptr) dpy = XOpenDisplay(nullptr);
    // Windows may go between a query and the next: no error is fatal.
    XSetErrorHandler(ignoreErrors);
    return dpy != nullptr;
}

struct _XDisplay *testDisplay() { return dpy; }

// Tests the condition about every 20 ms and once more after the deadline, so it runs at least once
// even when ms is 0.
bool waitFor(const std::function<bool()> &done, int ms)
{
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) return true;
        sleepMs(20);
    }
    return done();
}

bool windowManagerRuns()
{
    // True asks for an existing atom only: None means no client has ever used the name.
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    int r = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type, &format, &n,
                               &after, &data);
    if (data) XFree(data);
    // A missing property also returns Success, but with no items, so the count decides.
    return r == Success && n == 1;
}

std::string makeScratchDir()
{
    const char *tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp replaces the X's in place, which is why the name is
    // copied to a writable buffer.
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/nrdic-scan-test.XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool copyFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in && out;
}

// Waits for the end without a time limit. Gives the exit code, 128 plus the signal number if a
// signal ended it (SIGTERM, 15, gives 143), or -1 if it could not be started or awaited.
int runCommand(const std::vector<std::string> &argv, const std::string &log)
{
    pid_t pid = spawn(argv, log, {});
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool xdotool(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, "/dev/null") == 0;
}

bool setSelection(const std::string &text, const std::string &flag)
{
    // xsel reads the text from its input, then serves the selection from
    // the background until another client takes it.
    std::string file = makeScratchDir() + "/text";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // child opens it.
    std::ofstream(file, std::ios::binary) << text;
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(file.c_str(), O_RDONLY);
        dup2(in, 0);
        // The xsel left in the background would otherwise hold the test's own output open.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("xsel", "xsel", "--input", flag.c_str(), (char *)nullptr);
        _exit(127);
    }
    int status = 0;
    bool ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    unlink(file.c_str());
    rmdir(file.substr(0, file.rfind('/')).c_str());
    return ok;
}

std::vector<Geometry> popupWindows()
{
    std::vector<Geometry> out;
    XSync(dpy, False);
    collectPopups(DefaultRootWindow(dpy), &out);
    return out;
}

// Wants exactly one popup: with none or several it keeps waiting, and *g is written only on
// success.
bool waitForPopup(Geometry *g, int ms)
{
    return waitFor(
        [g] {
            std::vector<Geometry> all = popupWindows();
            if (all.size() != 1) return false;
            *g = all[0];
            return true;
        },
        ms);
}

std::string describePopups()
{
    std::string out;
    for (const Geometry &g : popupWindows())
        out += std::to_string(g.w) + "x" + std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
               std::to_string(g.y) + " ";
    return out.empty() ? "none" : out;
}

bool windowNamedExists(const std::string &name)
{
    XSync(dpy, False);
    return findNamed(DefaultRootWindow(dpy), name);
}

// The source gives up its pid, or its destructor would stop the child that now belongs to this
// object.
Process::Process(Process &&other) noexcept : pid_(other.pid_), log_(std::move(other.log_)) { other.pid_ = -1; }

Process &Process::operator=(Process &&other) noexcept
{
    if (this != &other) {
        // The child held so far is ended first, as its pid is about to be overwritten.
        stop();
        pid_ = other.pid_;
        log_ = std::move(other.log_);
        other.pid_ = -1;
    }
    return *this;
}

Process::~Process() { stop(); }

Process Process::start(const std::vector<std::string> &argv, const std::string &log,
                       const std::vector<std::string> &env)
{
    Process p;
    p.log_ = log;
    // spawn appends, so the log is emptied first; otherwise waitForOutput could match text from an
    // earlier run.
    std::ofstream(log, std::ios::trunc).flush();
    p.pid_ = spawn(argv, log, env);
    return p;
}

std::string Process::output() const
{
    std::ifstream f(log_, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Rereads the log at each poll and searches from the offset from, so a caller can pass over
// earlier output. An offset beyond the end just does not match yet.
bool Process::waitForOutput(const std::string &text, int ms, size_t from) const
{
    return waitFor([&] { return output().find(text, from) != std::string::npos; }, ms);
}

bool Process::running()
{
    if (pid_ <= 0) return false;
    int status;
    return waitpid(pid_, &status, WNOHANG) == 0;
}

void Process::signal(int sig)
{
    // kill with -1 would signal every process the user may signal.
    if (pid_ > 0) kill(pid_, sig);
}

bool Process::waitExit(int *status, int ms)
{
    if (pid_ <= 0) return false;
    int st = 0;
    bool ended = waitFor([&] { return waitpid(pid_, &st, WNOHANG) == pid_; }, ms);
    if (!ended) return false;
    *status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    // The child has been reaped and the system may reuse its number, so it must not be signalled
    // again.
    pid_ = -1;
    return true;
}

// Gives the child five seconds to end on SIGTERM before killing it. Does nothing when no child is
// held, so it may be called repeatedly.
void Process::stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    if (!waitExit(&status, 5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

bool XTerm::start(const std::string &work, const std::vector<std::string> &lines)
{
    std::string text = work + "/xterm.txt";
    {
        // The inner block closes the file before xterm's shell reads it.
        std::ofstream f(text);
        for (const std::string &l : lines) f << l << "\n";
    }
    // A fixed face and size, no scroll bar: a grid of equal cells with a
    // border of 2 pixels around it.
    process_ = Process::start({"xterm", "-T", "nrdic scan test", "-geometry", "60x8+40+40", "-fa", "VL Gothic",
                               "-fs", "12", "+sb", "-b", "2", "-e", "sh", "-c",
                               "stty -echo; cat '" + text + "'; printf '\\033[?25l'; exec sleep 100000"},
                              work + "/xterm.log");
    // The client window, once the window manager has framed it.
    std::string found = work + "/xterm.id";
    // The log argument serves to catch xdotool's output, the window id read back below.
    if (runCommand({"xdotool", "search", "--sync", "--onlyvisible", "--name", "nrdic scan test"}, found) != 0)
        return false;
    std::ifstream(found) >> window_;
    if (window_ == 0) return false;
    // Until the text is shown, the size may still change.
    sleepMs(500);
    XWindowAttributes a;
    XGetWindowAttributes(dpy, window_, &a);
    Window child;
    XTranslateCoordinates(dpy, window_, DefaultRootWindow(dpy), 0, 0, &originX_, &originY_, &child);
    originX_ += 2;
    originY_ += 2;
    // Undoes the 60x8 geometry: a window 604 pixels wide less two borders of 2 leaves 600, or 10
    // per column.
    cellW_ = (a.width - 4) / 60;
    cellH_ = (a.height - 4) / 8;
    return cellW_ > 0 && cellH_ > 0;
}

// Rows and columns count from 0, and the point is the cell's middle: with an origin of 42 and
// cells 10 wide, column 3 gives 42 + 30 + 5 = 77.
Point XTerm::cell(int row, int column) const
{
    return {originX_ + column * cellW_ + cellW_ / 2, originY_ + row * cellH_ + cellH_ / 2};
}

bool XTerm::focus()
{
    if (hasFocus()) return true;
    xdotool({"windowactivate", "--sync", std::to_string(window_)});
    // The focus itself decides, not xdotool's result.
    return waitFor([this] { return hasFocus(); }, 3000);
}

bool XTerm::hasFocus() const
{
    Window w;
    int revert;
    XGetInputFocus(dpy, &w, &revert);
    // The focus may sit on the client window or on a window inside it.
    for (int depth = 0; w != None && w != PointerRoot && depth < 4; ++depth) {
        if (w == window_) return true;
        Window root, parent, *children = nullptr;
        unsigned n;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return false;
        if (children) XFree(children);
        // The root's parent is None, which ends the climb.
        w = parent;
    }
    return false;
}

bool PrivateServer::start()
{
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}, "/dev/null", {},
                 fds[1]);
    // With the parent's write end closed, the read below ends if Xvfb dies without giving a
    // number.
    close(fds[1]);
    // Xvfb writes the display number once it takes connections.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return false;
    display_ = ":" + number;
    return true;
}

// Waits for Xvfb to end, with no time limit; clearing the pid makes a second call do nothing.
void PrivateServer::stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}
