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
// the window is twice as much wider and higher than the text.
constexpr int kTextMargin = 5;
constexpr int kWindowExtra = 2 * kTextMargin;
// Room kept below the text when the width search asks whether it fits: the
// window's own margins.
constexpr int kBottomRoom = kWindowExtra;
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

// Whether the byte at i begins a double-byte character.  A lead byte at the
// end of the text or before a line feed has lost its second byte (the
// matcher cuts bodies at 1000 bytes, which may fall inside a character):
// it stands alone, so that the line feed still ends the line.
bool startsWide(const unsigned char *t, int32_t i, int32_t n)
{
    return sjisIsLead(t[i]) && i + 1 < n && t[i + 1] != '\n';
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
        } else if (startsWide(t, i, n)) {
            pc.kind = PIECE_WIDE;
            pc.length = 2;
        } else {
            // A run of single-byte characters; a lone lead byte counts as
            // one of them.
            int32_t j = i + 1;
            while (j < n && t[j] != ' ' && t[j] != '\n' && !startsWide(t, j, n)) ++j;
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
    // The text is clipped at its rectangle's bottom, 5 pixels above the
    // window's bottom edge, and always inside the frame, so that the frame
    // stays whole below the last line.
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

PopupRect placePopup(int16_t x, int16_t y, int16_t offsetY, int16_t right, int16_t bottom, int16_t screenWidth,
                     int16_t screenHeight)
{
    PopupRect r;
    r.width = clamp16(right + kWindowExtra);
    r.height = clamp16(bottom + 2 * kTextMargin);
    int32_t px = x;
    if (px + r.width > screenWidth) {
        px = screenWidth - r.width;
        if (px < 0) px = 0;
    }
    int32_t below = (int32_t)y + offsetY;
    int32_t py = below;
    if (below + r.height > screenHeight) {
        // Above the word's line when it fits there, so that it never covers
        // the word; otherwise as low as the screen lets it be.
        if ((int32_t)y - r.height >= 0) {
            py = (int32_t)y - r.height;
        } else {
            py = screenHeight - r.height;
            if (py < 0) py = 0;
        }
    }
    r.x = clamp16(px);
    r.y = clamp16(py);
    return r;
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
    int16_t offsetY = st->settings.popupOffsetY;
    int16_t below = clamp16((int32_t)y + offsetY);

    PopupText laid;
    preparePopupText(st, font, text, &laid);
    PopupWidthSearch search;
    searchPopupWidth(st, laid, below, screenWidth, screenHeight, &search);
    PopupRect r = placePopup(x, y, offsetY, search.right, search.bottom, screenWidth, screenHeight);

    st->popupWidth = st->popupHeight = 1;
    p.popupMove(p.user, win, x, below, 1, 1);
    p.popupShow(p.user, win, 1);

    // Kept for every later repaint: the text, its font and its rectangle,
    // which has the same margin below the last line as above the first.
    st->popupText = text;
    st->popupFont = font;
    st->popupTextLeft = kTextMargin;
    st->popupTextTop = kTextMargin;
    st->popupTextRight = clamp16(search.right + kTextMargin);
    st->popupTextBottom = clamp16(search.bottom + kTextMargin);
    st->popupWidth = r.width;
    st->popupHeight = r.height;
    p.popupMove(p.user, win, r.x, r.y, r.width, r.height);
    // The paint procedure draws background, frame and the kept text.
    p.popupUpdate(p.user, win);
    host->popupShown = 1;
}
