// The word-form strategy: which forms of a word from running text are looked
// up in one dictionary, in which order, and when to give up.  A word may be
// capitalised at the start of a sentence, carry a full stop or an apostrophe
// ending, or be inflected; when nothing at all is found, nearby headwords
// can be listed instead.
#include "word_forms.h"

#include "index_scan.h"
#include "inflection.h"
#include "sjis.h"

#include <cstring>

namespace {

enum : int16_t { FALLBACK_LIMIT = 50 };

bool hasUpper(const char *w)
{
    char copy[DIC_WORD_AREA];
    std::strcpy(copy, w);
    sjisLower(copy);
    return std::strcmp(copy, w) != 0;
}

bool hasLower(const char *w)
{
    char copy[DIC_WORD_AREA];
    std::strcpy(copy, w);
    sjisUpper(copy);
    return std::strcmp(copy, w) != 0;
}

// The capitalised form of a word that has letters of one case only: the
// first letter upper-cased, or an all-capital word with its later letters
// lowered.
void capitalise(const char *w, char *out, bool upperOnly)
{
    std::strcpy(out, w);
    if (upperOnly)
        sjisLower(out + 1);
    else
        out[0] = (char)asciiToUpper((unsigned char)out[0]);
}

// The forms of one pass share these.
struct Pass {
    DicState *st;
    const DicIndexImage *img;
    const char *following;
    bool found;
    DicStartHint *hint; // the forms' starts in the dictionary help each other
};

// Exact look-up; 1 when entries were written.
int16_t lookUpForm(Pass &ps, const char *form, int16_t exact = 1)
{
    if (ps.st->resultFull) return 0;
    DicMatch r = searchDicIndex(ps.st, ps.img, form, ps.following, exact, ps.hint);
    if (exact && r == DIC_MATCH_FOUND) ps.found = true;
    return r;
}

int16_t inflect(Pass &ps, const char *form)
{
    if (ps.st->resultFull) return 0;
    int16_t r = undoInflection(ps.st, ps.img, form, ps.following, ps.hint);
    if (r == 1) ps.found = true;
    return r;
}

} // namespace

void lookupWordForms(DicState *st, const DicIndexImage *img, int16_t useInflection, const char *word,
                     const char *following, int16_t fallbackSearch)
{
    // The current word; a restart shortens it in place.  The driver cuts the
    // word to 127 bytes; cutting again keeps every area safe for any caller.
    char current[DIC_WORD_AREA];
    char form[DIC_WORD_AREA];
    char base[DIC_WORD_AREA];
    cutWord(word, current);
    bool inflection = useInflection != 0;
    DicStartHint hint{};

    for (;;) {
        // Whether an entry of this pass named the word's base before "の過去".
        bool irregularFound = false;
        st->resultCount = 0;
        st->resultCapped = false;
        if (img == nullptr || st->resultText == nullptr || st->resultFull) return;

        Pass ps{st, img, following, false, &hint};
        char type = dicType(img);
        bool caseVariants = type == 'F' || type == 'P';
        if (hasKanaOrLeadByte(current)) caseVariants = inflection = false;
        if (!asciiIsAlpha((unsigned char)current[0])) caseVariants = inflection = false;
        size_t resultStart = st->resultLength;
        size_t length = std::strlen(current);

        char lower[DIC_WORD_AREA];
        std::strcpy(lower, current);
        sjisLower(lower);
        bool lowerDiffers = std::strcmp(lower, current) != 0;

        if (caseVariants && lowerDiffers) {
            int16_t r = lookUpForm(ps, lower);
            if (r == 1 && inflection && findIrregularBase(st, resultStart, base)) irregularFound = true;
            if (inflection && !irregularFound) inflect(ps, lower);
        }

        if (lookUpForm(ps, current) == 1) {
            if (inflection && !irregularFound && findIrregularBase(st, resultStart, base))
                irregularFound = true;
            if (inflection && !irregularFound) inflect(ps, current);
            if (caseVariants) {
                if (!hasUpper(current) && length > 1) {
                    capitalise(current, form, false);
                    lookUpForm(ps, form);
                }
                if (inflection && !irregularFound && !hasLower(current) && length > 1) {
                    capitalise(current, form, true);
                    inflect(ps, form);
                }
            }
            if (irregularFound) lookUpForm(ps, base);
            return;
        }

        // A final full stop is dropped whether or not other forms were found.
        if (endsWithFolded(current, ".")) {
            cutTail(current, 1);
            continue;
        }

        if (inflection && !irregularFound && inflect(ps, current) == 1) return;

        if (caseVariants) {
            if (!hasUpper(current)) {
                capitalise(current, form, false);
                lookUpForm(ps, form);
            }
            if (inflection && !hasLower(current)) {
                capitalise(current, form, true);
                inflect(ps, form);
            }
        }

        if (irregularFound) lookUpForm(ps, base);

        char *apostrophe = std::strchr(current, '\'');
        if (!ps.found && apostrophe != nullptr) {
            *apostrophe = '\0';
            continue;
        }

        if (!ps.found && fallbackSearch) {
            if (st->resultLimit >= FALLBACK_LIMIT) st->resultLimit = FALLBACK_LIMIT;
            int16_t r = lookUpForm(ps, current, 0);
            if (caseVariants && r != 1 && lowerDiffers) lookUpForm(ps, lower, 0);
        }
        return;
    }
}

size_t cutWord(const char *word, char *out)
{
    size_t i = 0;
    if (word != nullptr) {
        // A word that fits is copied whole.
        size_t n = strnlen(word, DIC_WORD_AREA);
        if (n < DIC_WORD_AREA) {
            std::memcpy(out, word, n + 1);
            return n;
        }
        while (word[i] != '\0') {
            size_t step = sjisIsLead((unsigned char)word[i]) && word[i + 1] != '\0' ? 2 : 1;
            if (i + step > DIC_WORD_AREA - 1) break;
            i += step;
        }
        std::memcpy(out, word, i);
    }
    out[i] = '\0';
    return i;
}
