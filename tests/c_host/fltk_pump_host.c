/*
 * A C host that does not run FLTK's event loop and keeps the popup painted
 * by calling nrdicFltkPump() from a loop of its own, using only the public
 * headers.  It shows the popup, covers it with a window of its own and
 * uncovers it again, pumps, and reads the screen: the popup's background
 * must be there again.  Runs on an X server (run_desktop_tests.sh).
 *   fltk_pump_host WORK_DIR
 */
#include "nrdic16.h"
#include "nrdic16_fltk.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

/* The host's own loop: wait on the backend's connection, pump when it has
 * work, for seconds. */
static void runLoop(double seconds)
{
    double end = now() + seconds;
    while (now() < end) {
        struct pollfd p = {nrdicFltkConnection(), POLLIN, 0};
        poll(&p, 1, 20);
        nrdicFltkPump(0);
    }
}

static unsigned long pixelAt(Display *d, int x, int y)
{
    XImage *img = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = img ? XGetPixel(img, 0, 0) : 0;
    if (img) XDestroyImage(img);
    return p & 0xFFFFFF;
}

int main(int argc, char **argv)
{
    char dic[512], idx[512];
    static char result[NRDIC_RESULT_SIZE];
    DicSettings s;
    const char *none = "";
    Display *d;
    Window cover;
    XSetWindowAttributes a;
    unsigned long before, after;
    int i;
    FILE *f;

    if (argc < 2) return 2;
    mkdir(argv[1], 0755);
    snprintf(dic, sizeof dic, "%s/pump.txt", argv[1]);
    snprintf(idx, sizeof idx, "%s/pump.NRI", argv[1]);
    f = fopen(dic, "wb");
    if (!f) return 2;
    fputs("\x81\xa1go : \x8ds\x82\xad\r\n", f); /* ■go : 行く */
    fclose(f);
    /* The index first, with the default backend: no dialog to click. */
    if (!DICMAKEINDEX(0, dic, idx, 'E')) return 1;

    DICSETPLATFORM(nrdicFltkPlatform());
    if (!INITDICTIONARY()) {
        fprintf(stderr, "no popup (no display?)\n");
        return 1;
    }
    memset(&s, 0, sizeof s);
    s.dicPath[0] = dic;
    for (i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = none;
    s.enabled[0] = 1;
    s.textColor = 0x000000;
    s.backColor = 0x0000FF; /* red, as 0x00BBGGRR */
    if (!DICSTART("go", "", 100, 100, 1, 10, result, &s) || !s.popupShown) {
        fprintf(stderr, "the popup was not shown\n");
        return 1;
    }
    runLoop(0.3);

    d = XOpenDisplay(NULL);
    if (!d) return 1;
    if (pixelAt(d, 102, 102) != 0xFF0000) {
        fprintf(stderr, "the popup was not painted: %06lx\n", pixelAt(d, 102, 102));
        return 1;
    }
    /* Cover the popup with a black window, then uncover it. */
    a.override_redirect = True;
    a.background_pixel = BlackPixel(d, DefaultScreen(d));
    cover = XCreateWindow(d, DefaultRootWindow(d), 80, 80, 300, 120, 0, CopyFromParent, InputOutput,
                          CopyFromParent, CWOverrideRedirect | CWBackPixel, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    runLoop(0.2);
    XDestroyWindow(d, cover);
    XSync(d, False);
    before = pixelAt(d, 102, 102);
    runLoop(0.3);
    after = pixelAt(d, 102, 102);
    printf("uncovered: %06lx before the pump, %06lx after\n", before, after);
    XCloseDisplay(d);
    ENDDICTIONARY();
    return after == 0xFF0000 ? 0 : 1;
}
