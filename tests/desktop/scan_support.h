// What the nrdic-scan desktop tests and the latency benchmark use to drive
// real X clients and to look at the screen from outside: child processes
// with their output in a file, an xterm showing given lines, the
// override-redirect windows that are mapped, screenshots, xdotool and xsel.
#ifndef NRDIC_SCAN_SUPPORT_H
#define NRDIC_SCAN_SUPPORT_H

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The display of $DISPLAY, opened once for the whole program.
bool openTestDisplay();
struct _XDisplay *testDisplay();

// Calls done every 20 ms until it says true or ms have passed.
bool waitFor(const std::function<bool()> &done, int ms);
bool windowManagerRuns();

std::string makeScratchDir();
bool copyFile(const std::string &from, const std::string &to);
// Runs a command to its end, its output into log; result its exit status.
int runCommand(const std::vector<std::string> &argv, const std::string &log);
bool xdotool(const std::vector<std::string> &args);
// Makes text the selection through xsel (PRIMARY, or flag "--clipboard").
bool setSelection(const std::string &text, const std::string &flag = "--primary");

struct Point {
    int x, y;
};

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
    bool overrideRedirect = false;
};

// The mapped override-redirect windows bigger than a few pixels: popups.
std::vector<Geometry> popupWindows();
// Waits for exactly one such window; its geometry in g.
bool waitForPopup(Geometry *g, int ms);
// The popups up now, "WxH+X+Y" each, for failure messages.
std::string describePopups();
// Whether some window, mapped or not, has this name.
bool windowNamedExists(const std::string &name);

// A child process whose standard output and error go to a file.
class Process {
public:
    Process() = default;
    Process(Process &&other) noexcept;
    Process &operator=(Process &&other) noexcept;
    ~Process();
    // env: extra NAME=VALUE settings.
    static Process start(const std::vector<std::string> &argv, const std::string &log,
                         const std::vector<std::string> &env = {});
    std::string output() const;
    // Waits for text in the output from byte offset from on.
    bool waitForOutput(const std::string &text, int ms, size_t from = 0) const;
    bool running();
    void signal(int sig);
    // Waits for the end; status is the exit status, or 128 + signal.
    bool waitExit(int *status, int ms);
    // SIGTERM, then SIGKILL after five seconds.
    void stop();
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::string log_;
};

// An xterm that shows lines of text (title "nrdic scan test"), in a known
// cell grid.
class XTerm {
public:
    bool start(const std::string &work, const std::vector<std::string> &lines);
    void stop() { process_.stop(); }
    // The screen point at the middle of the cell at row, column.
    Point cell(int row, int column) const;
    int cellWidth() const { return cellW_; }
    int cellHeight() const { return cellH_; }
    bool focus();
    bool hasFocus() const;

private:
    Process process_;
    unsigned long window_ = 0;
    int originX_ = 0, originY_ = 0, cellW_ = 0, cellH_ = 0;
};

// An Xvfb of its own on a free display, for tests that end their server.
class PrivateServer {
public:
    bool start();
    void stop();
    std::string display() const { return display_; }
    ~PrivateServer() { stop(); }

private:
    pid_t pid_ = -1;
    std::string display_;
};

#endif
