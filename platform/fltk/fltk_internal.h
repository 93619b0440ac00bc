// What the parts of the FLTK backend share: fonts, CP932 -> UTF-8
// conversion and colours.
#ifndef NRDIC_FLTK_INTERNAL_H
#define NRDIC_FLTK_INTERNAL_H

#include "nrdic16.h"

#include <FL/Enumerations.H>

#include <cstdint>
#include <string>
#include <unordered_map>

struct FltkFont {
    Fl_Font face;
    int size;
    std::string family;
    // Widths of the pieces the library measures, by their Shift-JIS bytes:
    // a popup measures the same words and characters many times.
    std::unordered_map<std::string, int16_t> widths;
};

// The font of a handle; 0 and unknown handles give the default font.
FltkFont *fltkFont(NrHandle handle);

// Shift-JIS to UTF-8; bytes that cannot be converted become '?'.
std::string fltkUtf8(const char *sjis, size_t n);
inline std::string fltkUtf8(const char *sjis) { return fltkUtf8(sjis, sjis ? std::char_traits<char>::length(sjis) : 0); }

// A message box's text in UTF-8: Shift-JIS but for the path, the file
// system's bytes, at pathStart (pathLength bytes, 0 for none).
std::string fltkMessageUtf8(const char *text, size_t pathStart, size_t pathLength);

// A colour 0x00BBGGRR as FLTK's colour.
inline Fl_Color fltkColor(uint32_t c)
{
    return fl_rgb_color((uchar)(c & 0xff), (uchar)((c >> 8) & 0xff), (uchar)((c >> 16) & 0xff));
}

// Text measuring of the table (also used by the dialog for its units).
int16_t fltkTextWidth(void *user, NrHandle font, const char *text, int32_t n);
int16_t fltkLineHeight(void *user, NrHandle font);

// The dialog part of the table (fltk_dialog.cpp).
NrHandle fltkDialogCreate(void *user, const NrdicDialogTemplate *tmpl, NrHandle owner, NrdicCommandProc command,
                          void *context);
void fltkDialogSetText(void *user, NrHandle dialog, int id, const char *text);
void fltkDialogShow(void *user, NrHandle dialog);
int16_t fltkDialogExists(void *user, NrHandle dialog);
void fltkDialogDestroy(void *user, NrHandle dialog);
void fltkEnableWindow(void *user, NrHandle window, int16_t enable);
int16_t fltkPumpMessage(void *user, NrHandle dialog);

#endif
