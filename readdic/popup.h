// The result popup's text layout: the library's own line breaking (breaks
// at spaces and next to double-byte characters, never inside one, line
// feeds honoured) measured through the backend's textWidth / lineHeight, and
// the search for a popup width that lets the text fit below the point.
#ifndef NRDIC_POPUP_H
#define NRDIC_POPUP_H

#include "dicstate.h"

#include <cstdint>
#include <vector>

// One laid-out line: bytes [start, start + length) of the text, width pixels.
struct PopupLine {
    int32_t start;
    int32_t length;
    int32_t width;
};

// The text cut into the pieces the line breaking works with, each measured
// once: a run of spaces, a run of other single-byte characters (a word), one
// double-byte character, or a line feed.
struct PopupPiece {
    int32_t start;
    int32_t length;
    int32_t width;
    uint8_t kind;
};

struct PopupText {
    const char *text;
    int32_t length;
    NrHandle font;
    int32_t lineHeight;
    std::vector<PopupPiece> pieces;
};

// Cuts text into pieces and measures them with font.
void preparePopupText(DicState *st, NrHandle font, const char *text, PopupText *out);

// Wraps the text into lines no wider than width (a piece wider than a whole
// line stands alone on its line; a word is broken between characters).
// Gives the extent as measuring with a word-breaking DrawText would: right
// is the widest line, bottom the number of lines times the line height.
// lines may be null.
void layoutPopupText(DicState *st, const PopupText &text, int32_t width, std::vector<PopupLine> *lines,
                     int16_t *right, int16_t *bottom);

// The widths the display step tried and what the last measurement gave.
struct PopupWidthSearch {
    int16_t tried[11]; // requested right edges in the order measured
    int16_t triedCount;
    int16_t right;     // measured right edge that stands
    int16_t bottom;    // measured bottom edge that stands
};

// The width search of the display step for a text shown at vertical
// position y (offset already added) on a screen of the given size.
void searchPopupWidth(DicState *st, const PopupText &text, int16_t y, int16_t screenWidth,
                      int16_t screenHeight, PopupWidthSearch *out);

// Where the display step puts the popup for the host's point (x, y) and a
// measured text extent (right, bottom): a window 10 pixels wider and 10
// higher than the text (5-pixel margins all round) at (x, y + offsetY),
// moved left to stay on the screen, and, when it does not fit below, above
// y (the top of the word's line) or else as low as the screen allows.
struct PopupRect {
    int16_t x, y, width, height;
};
PopupRect placePopup(int16_t x, int16_t y, int16_t offsetY, int16_t right, int16_t bottom, int16_t screenWidth,
                     int16_t screenHeight);

// The popup's paint procedure: background of backColor, a one-pixel frame of
// textColor, and the text the popup keeps.  context is the DicState.
void paintPopup(void *context, NrHandle window);

// The popup's display step: sizes, places, shows and draws the result text,
// or hides the popup for an empty text; sets settings->popupShown.
void showResultPopup(DicState *st, const char *text, int16_t x, int16_t y, DicSettings *host);
// Creates the popup once (INITDICTIONARY).
NrHandle initPopup(DicState *st);

#endif
