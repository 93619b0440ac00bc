// The state's life cycle and the one state of the library.
#include "dicstate.h"

#include "index_load.h"
#include "platform.h"
#include "word_forms.h"

namespace {

// What a loaded state holds beyond zeros.
void setLoadedDefaults(DicState *st)
{
    st->lastPercent = -1;
    st->lookupForms = lookupWordForms;
    mergePlatform(&st->platform, nullptr);
}

} // namespace

void initDicState(DicState *st)
{
    *st = DicState{};
    setLoadedDefaults(st);
}

void freeDicState(DicState *st)
{
    for (DicIndexImage *&img : st->slotImage) {
        freeDicIndex(img);
        img = nullptr;
    }
    freeWatchQueue(st->watchQueue); // after the images, whose watches are its
    st->watchQueue = nullptr;
}

DicState *libraryState()
{
    static DicState *state = [] {
        // Static storage starts zeroed: only the defaults are written, so
        // that the buffers' pages are not touched before a look-up needs
        // them (a state assigned from a zeroed copy touches all of them).
        static DicState s;
        setLoadedDefaults(&s);
        return &s;
    }();
    return state;
}

