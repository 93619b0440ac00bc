// Weak stand-ins for the seams whose real code lives in other files; the
// real definitions replace them at link time.
#include "dicsearch.h"

__attribute__((weak)) void lookupWordForms(DicState *, const DicIndexImage *, int16_t, const char *, const char *,
                                           int16_t)
{
}
__attribute__((weak)) void showResultPopup(DicState *st, const char *, int16_t, int16_t, DicSettings *)
{
    (void)st;
}
__attribute__((weak)) NrHandle initPopup(DicState *) { return 0; }
__attribute__((weak)) int16_t dicMakeIndex(DicState *, NrHandle, const char *, const char *, int16_t) { return 0; }
