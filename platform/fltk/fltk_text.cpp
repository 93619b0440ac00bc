// Fonts and text of the FLTK backend: a face with Japanese glyphs found
// through fontconfig, font handles, CP932 -> UTF-8 with iconv, and the
// measuring of single lines.
#include "fltk_internal.h"
#include "nrdic16_fltk.h"
#include "platform.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace {

constexpr int kDefaultSize = 16;
// Faces known to hold the Japanese glyphs, smallest first; fontconfig's best
// match for the Japanese language is the fallback.
const char *const kPreferredFamilies[] = {"VL Gothic", "IPAGothic", "IPAexGothic", "Noto Sans CJK JP",
                                          "TakaoGothic"};

bool familyInstalled(const char *family)
{
    FcPattern *pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, (const FcChar8 *)family);
    FcObjectSet *os = FcObjectSetBuild(FC_FAMILY, (char *)nullptr);
    FcFontSet *fs = FcFontList(nullptr, pat, os);
    bool found = fs != nullptr && fs->nfont > 0;
    if (fs) FcFontSetDestroy(fs);
    FcObjectSetDestroy(os);
    FcPatternDestroy(pat);
    return found;
}

std::string japaneseFamily()
{
    static std::string family = [] {
        if (!FcInit()) return std::string("sans");
        for (const char *f : kPreferredFamilies)
            if (familyInstalled(f)) return std::string(f);
        std::string found = "sans";
        FcPattern *pat = FcNameParse((const FcChar8 *)":lang=ja");
        FcConfigSubstitute(nullptr, pat, FcMatchPattern);
        FcDefaultSubstitute(pat);
        FcResult result;
        FcPattern *match = FcFontMatch(nullptr, pat, &result);
        FcChar8 *name = nullptr;
        if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
            found = (const char *)name;
        if (match) FcPatternDestroy(match);
        FcPatternDestroy(pat);
        return found;
    }();
    return family;
}

// Fonts by (family, size); FLTK font numbers by family.  Handles point at
// the FltkFont records, which live as long as the process.
std::map<std::pair<std::string, int>, std::unique_ptr<FltkFont>> &fonts()
{
    static std::map<std::pair<std::string, int>, std::unique_ptr<FltkFont>> all;
    return all;
}

Fl_Font faceOf(const std::string &family)
{
    static std::map<std::string, Fl_Font> faces;
    static Fl_Font next = FL_FREE_FONT;
    auto it = faces.find(family);
    if (it != faces.end()) return it->second;
    // A leading space tells FLTK's Xft code "regular, not bold or italic";
    // FLTK keeps the pointer, so the name is never freed.
    char *name = strdup((" " + family).c_str());
    Fl::set_font(next, name);
    faces[family] = next;
    return next++;
}

FltkFont *makeFont(const char *family, int size)
{
    std::string fam = family && *family ? family : japaneseFamily();
    if (size <= 0) size = kDefaultSize;
    auto key = std::make_pair(fam, size);
    auto &all = fonts();
    auto it = all.find(key);
    if (it != all.end()) return it->second.get();
    auto font = std::make_unique<FltkFont>();
    font->face = faceOf(fam);
    font->size = size;
    font->family = fam;
    FltkFont *f = font.get();
    all[key] = std::move(font);
    return f;
}

bool knownFont(NrHandle handle)
{
    for (auto &kv : fonts())
        if ((NrHandle)kv.second.get() == handle) return true;
    return false;
}

void useFont(FltkFont *f)
{
    fl_open_display();
    fl_font(f->face, f->size);
}

} // namespace

FltkFont *fltkFont(NrHandle handle)
{
    if (handle != 0 && knownFont(handle)) return (FltkFont *)handle;
    static FltkFont *fallback = makeFont(nullptr, kDefaultSize);
    return fallback;
}

std::string fltkUtf8(const char *sjis, size_t n)
{
    // Kept for the process: the popup converts its text at every paint.
    // An invalid or cut-off sequence becomes one '?' for its first byte.
    static EncodingConverter toUtf8("UTF-8", "CP932");
    std::string out;
    if (sjis == nullptr || n == 0) return out;
    if (!toUtf8.convert(sjis, n, out, true)) return std::string(sjis, n);
    return out;
}

std::string fltkMessageUtf8(const char *text, size_t pathStart, size_t pathLength)
{
    size_t n = text ? std::strlen(text) : 0;
    if (pathStart > n) pathStart = n;
    if (pathLength > n - pathStart) pathLength = n - pathStart;
    size_t end = pathStart + pathLength;
    return fltkUtf8(text, pathStart) + pathForMessage(std::string(text ? text + pathStart : "", pathLength), true) +
           fltkUtf8(text ? text + end : nullptr, n - end);
}

int16_t fltkTextWidth(void *, NrHandle font, const char *text, int32_t n)
{
    if (text == nullptr || n <= 0) return 0;
    FltkFont *f = fltkFont(font);
    std::string key(text, (size_t)n);
    auto it = f->widths.find(key);
    if (it != f->widths.end()) return it->second;
    useFont(f);
    std::string utf8 = fltkUtf8(text, (size_t)n);
    double w = fl_width(utf8.c_str(), (int)utf8.size());
    int16_t px = w > 32000 ? (int16_t)32000 : (int16_t)std::lround(w);
    if (f->widths.size() > 100000) f->widths.clear();
    f->widths.emplace(std::move(key), px);
    return px;
}

int16_t fltkLineHeight(void *, NrHandle font)
{
    useFont(fltkFont(font));
    return (int16_t)fl_height();
}

NRDIC_FLTK_EXPORT NrHandle nrdicFltkFont(const char *family, int size)
{
    return (NrHandle)makeFont(family, size);
}

NRDIC_FLTK_EXPORT int nrdicFltkFontFace(NrHandle font, int *face, int *size)
{
    if (font != 0 && !knownFont(font)) return 0;
    FltkFont *f = fltkFont(font);
    if (face) *face = (int)f->face;
    if (size) *size = f->size;
    return 1;
}
