// The whole screen as read back from an X server, 0xRRGGBB per pixel: what
// the desktop tests look at, for FLTK's display and a plain Xlib one alike.
#ifndef NRDIC_SCREEN_SHOT_H
#define NRDIC_SCREEN_SHOT_H

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

struct ScreenShot {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;

    static ScreenShot grab(Display *dpy)
    {
        XSync(dpy, False);
        ScreenShot s;
        Window root = DefaultRootWindow(dpy);
        XWindowAttributes a;
        XGetWindowAttributes(dpy, root, &a);
        s.w = a.width;
        s.h = a.height;
        XImage *img = XGetImage(dpy, root, 0, 0, (unsigned)s.w, (unsigned)s.h, AllPlanes, ZPixmap);
        if (img == nullptr) return ScreenShot{};
        s.rgb.resize((size_t)s.w * (size_t)s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x)
                s.rgb[(size_t)y * (size_t)s.w + (size_t)x] = (uint32_t)XGetPixel(img, x, y) & 0xffffff;
        XDestroyImage(img);
        return s;
    }

    uint32_t at(int x, int y) const { return rgb[(size_t)y * (size_t)w + (size_t)x]; }

    // Pixels of the rectangle that are not of colour c.
    int countOther(int x0, int y0, int x1, int y1, uint32_t c) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (at(x, y) != c) ++n;
        return n;
    }

    // Pixels of the rectangle whose red part stands out: the text colour.
    int countReddish(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                uint32_t p = at(x, y);
                int r = (int)(p >> 16), g = (int)((p >> 8) & 0xff), b = (int)(p & 0xff);
                if (r > 0x60 && g < 0x60 && b < 0x60) ++n;
            }
        return n;
    }

    // Writes $NRDIC_SHOT_DIR/name.ppm when the variable is set.
    void save(const std::string &name) const
    {
        const char *dir = std::getenv("NRDIC_SHOT_DIR");
        if (dir == nullptr || *dir == '\0') return;
        std::ofstream f(std::string(dir) + "/" + name + ".ppm", std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t p : rgb) {
            char px[3] = {(char)(p >> 16), (char)(p >> 8), (char)p};
            f.write(px, 3);
        }
    }
};

#endif
