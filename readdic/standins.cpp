// Weak stand-ins for the seams whose real code lives in other files; the
// real definitions replace them at link time.
#include "dicsearch.h"

__attribute__((weak)) void showResultPopup(DicState *st, const char *, int16_t, int16_t, DicSettings *)
{
    (void)st;
}
__attribute__((weak)) NrHandle initPopup(DicState *) { return 0; }
