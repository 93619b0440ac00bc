// The state's life cycle and the one state of the library.
#include "dicstate.h"

#include "index_load.h"
#include "platform.h"
#include "word_forms.h"

void initDicState(DicState *st)
{
    *st = DicState{};
    st->lastPercent = -1;
    st->lookupForms = lookupWordForms;
    mergePlatform(&st->platform, nullptr);
}

void freeDicState(DicState *st)
{
    for (DicIndexImage *&img : st->slotImage) {
        freeDicIndex(img);
        img = nullptr;
    }
}

DicState *libraryState()
{
    static DicState *state = [] {
        static DicState s;
        initDicState(&s);
        return &s;
    }();
    return state;
}

