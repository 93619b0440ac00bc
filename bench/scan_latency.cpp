// How fast nrdic-scan answers a selection, and what it costs when idle.
// Run under Xvfb and a window manager (bench/scan_run.sh does it):
//
//   scan_latency NRDIC_SCAN DATA_DIR
//
// DATA_DIR holds the dictionaries named in dicts.txt (one a line, indexed)
// and selections.txt.  This program owns the selection itself: for each
// text it takes PRIMARY (as a terminal does on a double click), serves the
// text to nrdic-scan, and times from the moment it asked the server for the
// ownership to the MapNotify of the override-redirect popup, both seen on
// this client.  Then the popup is hidden and nrdic-scan's CPU time is read
// over 60 idle seconds, and its resident memory.
#include "scan_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// User and system CPU seconds of a process.
double cpuSeconds(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / (double)sysconf(_SC_CLK_TCK);
}

std::string statusField(pid_t pid, const std::string &name)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
    return "?";
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = (size_t)(p / 100.0 * (double)(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

class Owner {
public:
    explicit Owner(Display *dpy) : dpy_(dpy)
    {
        Window root = DefaultRootWindow(dpy_);
        win_ = XCreateSimpleWindow(dpy_, root, 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(dpy_, win_, PropertyChangeMask);
        XSelectInput(dpy_, root, SubstructureNotifyMask);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        targets_ = XInternAtom(dpy_, "TARGETS", False);
        stamp_ = XInternAtom(dpy_, "_NRDIC_BENCH_STAMP", False);
    }

    // Takes PRIMARY for text; result the milliseconds to the popup's map,
    // or -1 when none came within timeoutMs.
    double select(const std::string &text, int timeoutMs)
    {
        text_ = text;
        Time now = serverTime();
        auto t0 = Clock::now();
        XSetSelectionOwner(dpy_, XA_PRIMARY, win_, now);
        XFlush(dpy_);
        auto end = t0 + std::chrono::milliseconds(timeoutMs);
        while (Clock::now() < end) {
            while (XPending(dpy_)) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                if (ev.type == SelectionRequest) serve(ev.xselectionrequest);
                else if (ev.type == MapNotify && ev.xmap.override_redirect && isPopup(ev.xmap.window))
                    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        return -1;
    }

private:
    // The server's time now: a property change comes back with it.
    Time serverTime()
    {
        XChangeProperty(dpy_, win_, stamp_, XA_STRING, 8, PropModeReplace, nullptr, 0);
        for (;;) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == PropertyNotify && ev.xproperty.window == win_) return ev.xproperty.time;
            if (ev.type == SelectionRequest) serve(ev.xselectionrequest);
        }
    }

    bool isPopup(Window w)
    {
        XWindowAttributes a;
        return XGetWindowAttributes(dpy_, w, &a) && a.width > 4 && a.height > 4;
    }

    void serve(const XSelectionRequestEvent &r)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = r.requestor;
        reply.selection = r.selection;
        reply.target = r.target;
        reply.time = r.time;
        reply.property = r.property == None ? r.target : r.property;
        if (r.target == utf8_ || r.target == XA_STRING) {
            XChangeProperty(dpy_, r.requestor, reply.property, r.target, 8, PropModeReplace,
                            (const unsigned char *)text_.data(), (int)text_.size());
        } else if (r.target == targets_) {
            Atom list[] = {targets_, utf8_, XA_STRING};
            XChangeProperty(dpy_, r.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                            (const unsigned char *)list, 3);
        } else {
            reply.property = None;
        }
        XSendEvent(dpy_, r.requestor, False, 0, (XEvent *)&reply);
        XFlush(dpy_);
    }

    Display *dpy_;
    Window win_;
    Atom utf8_, targets_, stamp_;
    std::string text_;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: scan_latency NRDIC_SCAN DATA_DIR\n");
        return 2;
    }
    std::string scanPath = argv[1], data = argv[2];
    if (!openTestDisplay() || !waitFor(windowManagerRuns, 10000)) {
        std::fprintf(stderr, "scan_latency: no display with a window manager\n");
        return 1;
    }
    std::vector<std::string> args = {scanPath, "-v", "--no-config", "--phrase"};
    std::ifstream dicts(data + "/dicts.txt");
    std::string file;
    int dictionaries = 0;
    while (dicts >> file) {
        args.push_back("-d");
        args.push_back(data + "/" + file);
        ++dictionaries;
    }
    std::vector<std::string> selections;
    std::ifstream sel(data + "/selections.txt");
    for (std::string line; std::getline(sel, line);)
        if (!line.empty()) selections.push_back(line);

    xdotool({"mousemove", "400", "300"});
    Process scan = Process::start(args, data + "/scan.log");
    if (!scan.waitForOutput("watching PRIMARY", 10000)) {
        std::fprintf(stderr, "scan_latency: nrdic-scan did not start:\n%s", scan.output().c_str());
        return 1;
    }
    Owner owner(testDisplay());
    std::vector<double> first, times;
    int missed = 0;
    // The first look-ups load the indexes: reported apart.
    for (size_t i = 0; i < selections.size(); ++i) {
        double ms = owner.select(selections[i], 5000);
        if (ms < 0) ++missed;
        else (i < 5 ? first : times).push_back(ms);
    }
    std::printf("dictionaries: %d; selections: %zu (%d without a popup)\n", dictionaries, selections.size(), missed);
    std::printf("selection change -> popup mapped, first 5 (indexes loading): %s ms\n", [&] {
        std::string s;
        for (double t : first) s += (s.empty() ? "" : ", ") + std::to_string(t).substr(0, 5);
        return s;
    }().c_str());
    std::printf("selection change -> popup mapped, the other %zu: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                times.size(), percentile(times, 50), percentile(times, 99), percentile(times, 100));
    std::printf("resident memory after them: VmRSS%s, peak VmHWM%s\n", statusField(scan.pid(), "VmRSS").c_str(),
                statusField(scan.pid(), "VmHWM").c_str());

    xdotool({"key", "Escape"});
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double before = cpuSeconds(scan.pid());
    std::this_thread::sleep_for(std::chrono::seconds(60));
    double used = cpuSeconds(scan.pid()) - before;
    std::printf("idle CPU over 60 s (popup hidden): %.2f s (%.3f %%)\n", used, used / 60.0 * 100.0);
    scan.stop();
    return missed > (int)selections.size() / 10 ? 1 : 0;
}
