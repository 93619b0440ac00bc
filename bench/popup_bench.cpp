// The popup path end to end on an X server with the FLTK backend: DICSTART
// over five dictionaries with the popup asked for, as nrdic-view asks for it
// (the top of the word's line and its height, limit 100, inflection on),
// through the look-up, the popup's layout and placement and its first
// paint, until the X server has done the drawing (XSync).  Between two words
// the popup is hidden and the events are handled, as when the pointer goes
// from word to word; that is timed apart.  The same words without the popup
// give the look-up's own share.
//
//   nrdic_popup_bench DATA-DIR [JSON-OUT]
//
// DATA-DIR is bench/run.sh's data (e50, t50, p50, e20 and e5 with their
// indexes, words.txt); bench/popup.sh runs this under Xvfb.
#include "bench_support.h"

#include "nrdic16.h"
#include "nrdic16_fltk.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Stats {
    size_t n = 0;
    double p50 = 0, p99 = 0, max = 0, mean = 0;
};

Stats statsOf(std::vector<double> v)
{
    Stats s;
    s.n = v.size();
    if (v.empty()) return s;
    std::sort(v.begin(), v.end());
    s.p50 = v[v.size() / 2];
    s.p99 = v[std::min(v.size() - 1, v.size() * 99 / 100)];
    s.max = v.back();
    double sum = 0;
    for (double x : v) sum += x;
    s.mean = sum / (double)v.size();
    return s;
}

std::string json(const char *name, const Stats &s)
{
    char buf[256];
    std::snprintf(buf, sizeof buf, "\"%s\": {\"n\": %zu, \"p50_ms\": %.4f, \"p99_ms\": %.4f, \"max_ms\": %.4f, "
                  "\"mean_ms\": %.4f}", name, s.n, s.p50, s.p99, s.max, s.mean);
    return buf;
}

void print(const char *label, const Stats &s)
{
    std::printf("%-34s %6zu  %8.3f  %8.3f  %8.3f\n", label, s.n, s.p50, s.p99, s.max);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: nrdic_popup_bench DATA-DIR [JSON-OUT]\n");
        return 2;
    }
    std::string data = argv[1];
    fl_open_display();
    if (fl_display == nullptr) {
        std::fprintf(stderr, "nrdic_popup_bench: no X display\n");
        return 2;
    }
    DICSETPLATFORM(nrdicFltkPlatform());
    NrHandle popup = INITDICTIONARY();
    if (popup == 0) {
        std::fprintf(stderr, "nrdic_popup_bench: the popup could not be made\n");
        return 2;
    }
    const NrdicPlatform *p = nrdicFltkPlatform();
    NrHandle font = nrdicFltkFont(nullptr, 16);
    int16_t lineHeight = p->lineHeight(p->user, font);

    std::vector<std::string> dicts;
    for (const char *d : {"e50.dic", "t50.dic", "p50.dic", "e20.dic", "e5.dic"}) dicts.push_back(data + "/" + d);
    DicSettings s{};
    benchSettings(&s, dicts);
    s.textColor = 0x00000000;
    s.backColor = 0x00e0ffff;
    s.hFont = font;
    s.popupOffsetY = lineHeight;
    std::vector<BenchWord> words = readWords(data + "/words.txt");
    if (words.empty()) {
        std::fprintf(stderr, "nrdic_popup_bench: no words in %s/words.txt\n", data.c_str());
        return 2;
    }
    int16_t sw = 0, sh = 0;
    p->screenSize(p->user, 0, 0, &sw, &sh);
    // Lines at the top, in the middle and at the bottom of the screen.
    const int16_t lineTops[] = {40, (int16_t)(sh / 2), (int16_t)(sh - lineHeight)};

    std::vector<char> result(NRDIC_RESULT_SIZE);
    std::vector<double> hideMs; // hiding and the events it brings, per popup
    auto lookUp = [&](size_t i, int16_t showPopup, bool *shown, size_t *bytes) {
        const BenchWord &w = words[i % words.size()];
        int16_t x = (int16_t)(20 + (i * 37) % (size_t)std::max(1, sw - 300));
        int16_t y = lineTops[i % 3];
        int64_t t0 = nowNs();
        DICSTART(w.word.c_str(), w.following.c_str(), x, y, showPopup, 100, result.data(), &s);
        XSync(fl_display, False);
        double ms = (double)(nowNs() - t0) / 1e6;
        *shown = s.popupShown != 0;
        *bytes = std::char_traits<char>::length(result.data());
        if (showPopup) {
            int64_t h0 = nowNs();
            p->popupShow(p->user, popup, 0);
            Fl::check();
            XSync(fl_display, False);
            Fl::check();
            hideMs.push_back((double)(nowNs() - h0) / 1e6);
        }
        return ms;
    };

    // Warm: the indexes loaded, the font's measures of common pieces kept.
    bool shown;
    size_t bytes;
    for (size_t i = 0; i < std::min<size_t>(200, words.size()); ++i) lookUp(i, 1, &shown, &bytes);

    hideMs.clear();
    std::vector<double> withPopup, popupShownMs, lookupOnly;
    double textBytes = 0;
    int shownCount = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        double ms = lookUp(i, 1, &shown, &bytes);
        withPopup.push_back(ms);
        if (shown) {
            popupShownMs.push_back(ms);
            textBytes += (double)bytes;
            ++shownCount;
        }
    }
    for (size_t i = 0; i < words.size(); ++i) lookupOnly.push_back(lookUp(i, 0, &shown, &bytes));

    Stats all = statsOf(withPopup), painted = statsOf(popupShownMs), bare = statsOf(lookupOnly);
    Stats hiding = statsOf(hideMs);
    std::printf("%-34s %6s  %8s  %8s  %8s\n", "DICSTART, 5 dictionaries", "words", "p50 ms", "p99 ms", "max ms");
    print("with the popup, every word", all);
    print("with the popup, words it showed", painted);
    print("without the popup", bare);
    print("hiding it, events handled (apart)", hiding);
    std::printf("popup text: %.0f bytes on average; screen %dx%d, line height %d\n",
                shownCount ? textBytes / shownCount : 0.0, sw, sh, lineHeight);
    if (argc > 2) {
        std::ofstream out(argv[2]);
        out << "{" << json("popup_all", all) << ", " << json("popup_shown", painted) << ", "
            << json("lookup_only", bare) << ", " << json("hide", hiding) << ", \"mean_text_bytes\": " << (shownCount ? textBytes / shownCount : 0.0)
            << ", \"screen\": \"" << sw << "x" << sh << "\"}\n";
    }
    ENDDICTIONARY();
    return 0;
}
