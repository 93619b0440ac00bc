// The result popup: created once by INITDICTIONARY, sized, placed and shown
// by the display step of a look-up, and painted by paintPopup whenever the
// backend asks (shown, uncovered, resized).  The popup keeps the text it
// shows, so a repaint brings back the text as well as background and frame.
#include "popup.h"

#include "sjis.h"

#include <cstring>

namespace {

enum : uint8_t { PIECE_SPACE, PIECE_WORD, PIECE_WIDE, PIECE_NEWLINE };

// Window margins: the text starts this far from the left and top edges, and
// the window is twice as much wider than the text.
constexpr int kTextMargin = 5;
constexpr int kWindowExtra = 10;
// Room kept below the text when the width search asks whether it fits.
constexpr int kBottomRoom = 10;
constexpr int kMinStartWidth = 450;
constexpr int kWidthStep = 100;
constexpr int kPasses = 10;

int16_t clamp16(int32_t v)
{
    if (v > INT16_MAX) return INT16_MAX;
    if (v < INT16_MIN) return INT16_MIN;
    return (int16_t)v;
}

int32_t widthOf(DicState *st, NrHandle font, const char *text, int32_t n)
{
    if (n <= 0) return 0;
    return st->platform.textWidth(st->platform.user, font, text, n);
}

} // namespace

void preparePopupText(DicState *st, NrHandle font, const char *text, PopupText *out)
{
    out->text = text;
    out->length = (int32_t)std::strlen(text);
    out->font = font;
    out->lineHeight = st->platform.lineHeight(st->platform.user, font);
    out->pieces.clear();
    const unsigned char *t = (const unsigned char *)text;
    int32_t n = out->length;
    int32_t i = 0;
    while (i < n) {
        PopupPiece pc{i, 1, 0, PIECE_WORD};
        if (t[i] == '\n') {
            pc.kind = PIECE_NEWLINE;
        } else if (t[i] == ' ') {
            pc.kind = PIECE_SPACE;
            while (i + pc.length < n && t[i + pc.length] == ' ') ++pc.length;
        } else if (sjisIsLead(t[i]) && i + 1 < n) {
            pc.kind = PIECE_WIDE;
            pc.length = 2;
        } else {
            // A run of single-byte characters; a lead byte without its
            // second byte (the text's last byte) counts as one of them.
            int32_t j = i + 1;
            while (j < n && t[j] != ' ' && t[j] != '\n' && !(sjisIsLead(t[j]) && j + 1 < n)) ++j;
            pc.length = j - i;
        }
        if (pc.kind != PIECE_NEWLINE) pc.width = widthOf(st, font, text + pc.start, pc.length);
        out->pieces.push_back(pc);
        i += pc.length;
    }
}

void layoutPopupText(DicState *st, const PopupText &text, int32_t width, std::vector<PopupLine> *lines,
                     int16_t *right, int16_t *bottom)
{
    if (lines) lines->clear();
    int32_t count = 0, widest = 0;
    // The line being filled: its first byte, the end of its last visible
    // piece, its width and the width of spaces waiting behind it (they count
    // only when something visible follows on the same line).
    int32_t lineStart = 0, lineEnd = 0, lineWidth = 0, pendingSpace = 0;
    bool visible = false; // the line holds something other than spaces
    bool begun = false;   // the line holds anything (for the text's end)
    bool wrapped = false; // the line continues a paragraph after a break

    auto emit = [&] {
        ++count;
        if (lineWidth > widest) widest = lineWidth;
        if (lines) lines->push_back({lineStart, lineEnd - lineStart, lineWidth});
    };
    auto startWrappedLine = [&](int32_t at) {
        lineStart = lineEnd = at;
        lineWidth = pendingSpace = 0;
        visible = false;
        begun = true;
        wrapped = true;
    };

    size_t k = 0;
    PopupPiece rest{};       // the part of a broken word still to place
    bool haveRest = false;
    while (haveRest || k < text.pieces.size()) {
        PopupPiece pc = haveRest ? rest : text.pieces[k];
        auto consume = [&] {
            if (haveRest) haveRest = false;
            else ++k;
        };
        if (pc.kind == PIECE_NEWLINE) {
            emit();
            consume();
            lineStart = lineEnd = pc.start + 1;
            lineWidth = pendingSpace = 0;
            visible = begun = wrapped = false;
            continue;
        }
        begun = true;
        if (pc.kind == PIECE_SPACE) {
            // Spaces at a line break are dropped; those that begin a
            // paragraph are kept.
            if (wrapped && !visible) lineStart = lineEnd = pc.start + pc.length;
            else pendingSpace += pc.width;
            consume();
            continue;
        }
        int32_t need = lineWidth + pendingSpace + pc.width;
        if (need <= width) {
            lineWidth = need;
            pendingSpace = 0;
            lineEnd = pc.start + pc.length;
            visible = true;
            consume();
            continue;
        }
        if (visible) {
            emit();
            startWrappedLine(pc.start);
            continue;
        }
        // Nothing visible on the line and the piece does not fit: a word is
        // broken after the last character that fits (at least one), a
        // double-byte character stands alone.
        if (pc.kind == PIECE_WORD && pc.length > 1) {
            int32_t avail = width - lineWidth - pendingSpace;
            int32_t m = pc.length - 1;
            while (m > 1 && widthOf(st, text.font, text.text + pc.start, m) > avail) --m;
            lineWidth += pendingSpace + widthOf(st, text.font, text.text + pc.start, m);
            lineEnd = pc.start + m;
            visible = true;
            emit();
            consume();
            rest = {pc.start + m, pc.length - m, widthOf(st, text.font, text.text + pc.start + m, pc.length - m),
                    PIECE_WORD};
            haveRest = true;
            startWrappedLine(rest.start);
            continue;
        }
        lineWidth = need;
        pendingSpace = 0;
        lineEnd = pc.start + pc.length;
        visible = true;
        consume();
    }
    // A line feed that ends the text starts no further line.
    if (begun) emit();
    *right = clamp16(widest);
    *bottom = clamp16(count * text.lineHeight);
}

void searchPopupWidth(DicState *st, const PopupText &text, int16_t y, int16_t screenWidth,
                      int16_t screenHeight, PopupWidthSearch *out)
{
    out->triedCount = 0;
    int32_t half = screenWidth / 2;
    int32_t startWidth = half > kMinStartWidth ? half : kMinStartWidth;
    int32_t largest = screenWidth - 20;
    for (int k = 0; k < kPasses; ++k) {
        int32_t asked = startWidth + kWidthStep * k;
        layoutPopupText(st, text, asked, nullptr, &out->right, &out->bottom);
        out->tried[out->triedCount++] = clamp16(asked);
        if (out->right > largest) {
            layoutPopupText(st, text, largest, nullptr, &out->right, &out->bottom);
            out->tried[out->triedCount++] = clamp16(largest);
            break;
        }
        if ((int32_t)y + out->bottom + kBottomRoom < screenHeight) break;
        if (asked + 50 > largest) break;
    }
}

void paintPopup(void *context, NrHandle window)
{
    DicState *st = (DicState *)context;
    NrdicPlatform &p = st->platform;
    uint32_t fore = st->settings.textColor;
    uint32_t back = st->settings.backColor;
    p.drawRect(p.user, window, 0, 0, st->popupWidth, st->popupHeight, back, fore);
    if (st->popupText.empty()) return;
    PopupText text;
    preparePopupText(st, st->popupFont, st->popupText.c_str(), &text);
    std::vector<PopupLine> lines;
    int16_t right, bottom;
    layoutPopupText(st, text, st->popupTextRight - st->popupTextLeft, &lines, &right, &bottom);
    // The text is clipped at its rectangle's bottom, which is the window's
    // bottom edge, but kept inside the frame so that the frame stays whole
    // below the last line.
    int16_t clip = st->popupTextBottom;
    if (clip > st->popupHeight - 1) clip = (int16_t)(st->popupHeight - 1);
    int32_t y = st->popupTextTop;
    for (const PopupLine &line : lines) {
        if (y >= clip) break;
        if (line.length > 0)
            p.drawText(p.user, window, st->popupFont, st->popupTextLeft, clamp16(y), text.text + line.start,
                       line.length, fore, back, clip);
        y += text.lineHeight;
    }
}

NrHandle initPopup(DicState *st)
{
    if (st->popupWindow == 0) st->popupWindow = st->platform.popupCreate(st->platform.user, paintPopup, st);
    return st->popupWindow;
}

void showResultPopup(DicState *st, const char *text, int16_t x, int16_t y, DicSettings *host)
{
    // Without INITDICTIONARY there is no window to show the text in.
    if (st->popupWindow == 0) return;
    NrdicPlatform &p = st->platform;
    NrHandle win = st->popupWindow;
    if (text == nullptr || *text == '\0') {
        p.popupShow(p.user, win, 0);
        st->popupText.clear();
        return;
    }
    NrHandle font = host->hFont;
    int16_t screenWidth = 0, screenHeight = 0;
    p.screenSize(p.user, x, y, &screenWidth, &screenHeight);
    y = (int16_t)(y + st->settings.popupOffsetY);

    PopupText laid;
    preparePopupText(st, font, text, &laid);
    PopupWidthSearch search;
    searchPopupWidth(st, laid, y, screenWidth, screenHeight, &search);
    int16_t right = search.right, bottom = search.bottom;

    st->popupWidth = st->popupHeight = 1;
    p.popupMove(p.user, win, x, y, 1, 1);
    p.popupShow(p.user, win, 1);
    if (x + right + kWindowExtra > screenWidth) {
        x = clamp16(screenWidth - right - kWindowExtra);
        if (x < 0) x = 0;
    }
    if (y + bottom > screenHeight) {
        y = clamp16(screenHeight - bottom);
        if (y < 0) y = 0;
    }

    // Kept for every later repaint: the text, its font and its rectangle.
    st->popupText = text;
    st->popupFont = font;
    st->popupTextLeft = kTextMargin;
    st->popupTextTop = kTextMargin;
    st->popupTextRight = clamp16(right + kTextMargin);
    st->popupTextBottom = bottom;
    st->popupWidth = clamp16(right + kWindowExtra);
    st->popupHeight = bottom;
    p.popupMove(p.user, win, x, y, st->popupWidth, st->popupHeight);
    // The paint procedure draws background, frame and the kept text.
    p.popupUpdate(p.user, win);
    host->popupShown = 1;
}
