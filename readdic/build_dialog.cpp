// The index build's dialog and messages: DICMAKEINDEX opens the progress
// dialog MAKEINDEX, takes the owner window out of use, runs the builder and
// closes the dialog again; the builder talks to the user through
// closeBuildDialog and showBuildMessage.
#include "build_dialog.h"

#include "build_dialog_template.h"
#include "formats.h"
#include "messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {


void commandProc(void *context, NrHandle dialog, int id) { buildDialogProc((DicState *)context, dialog, id); }

} // namespace

int16_t buildDialogProc(DicState *st, NrHandle, int id)
{
    if (id == NRDIC_ID_CANCEL) closeBuildDialog(st);
    return 0;
}

void closeBuildDialog(DicState *st)
{
    NrdicPlatform &p = st->platform;
    p.enableWindow(p.user, st->buildOwner, 1);
    if (st->buildDialog != 0) p.dialogDestroy(p.user, st->buildDialog);
    st->buildDialog = 0;
}

void showBuildMessage(DicState *st, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    showMessageV(st, st->buildOwner, format, args);
    va_end(args);
}

int16_t dicMakeIndex(DicState *st, NrHandle owner, const char *dicPath, const char *indexPath, int16_t type)
{
    return dicMakeIndex(st, owner, dicPath, indexPath, type, nullptr);
}

int16_t dicMakeIndex(DicState *st, NrHandle owner, const char *dicPath, const char *indexPath, int16_t type,
                     DicBuildOutcome *outcome)
{
    // A build started from inside a running build's message pump would share
    // its dialog, owner and buffers.
    if (st->building) {
        if (outcome) *outcome = DicBuildOutcome{};
        return 0;
    }
    NrdicPlatform &p = st->platform;
    st->buildOwner = owner;
    const char *dic = dicPath ? dicPath : "";
    // No dialog for a type the builder has no rules for: it refuses at once.
    if (!isDicType(type)) return buildDicIndex(st, dic, indexPath, type, outcome);

    st->building = 1;
    st->buildDialog = p.dialogCreate(p.user, &makeIndexTemplate, owner, commandProc, st);
    // Without a dialog the build runs without a cancel control.
    st->buildNoDialog = st->buildDialog == 0 ? 1 : 0;
    if (st->buildDialog != 0) {
        p.dialogSetText(p.user, st->buildDialog, MAKEINDEX_ID_DICTIONARY, dic);
        char typeLine[16];
        std::snprintf(typeLine, sizeof typeLine, "DICTYPE=%c", (char)(type & 0xFF));
        p.dialogSetText(p.user, st->buildDialog, MAKEINDEX_ID_TYPE, typeLine);
        p.dialogShow(p.user, st->buildDialog);
    }
    p.enableWindow(p.user, owner, 0);
    int16_t result = buildDicIndex(st, dic, indexPath, type, outcome);
    if (st->buildDialog != 0) closeBuildDialog(st);
    st->buildNoDialog = 0;
    st->building = 0;
    return result;
}

NRDIC_EXPORT int16_t DICMAKEINDEX(NrHandle owner, const char *dicPath, const char *indexPath, int16_t type)
{
    return dicMakeIndex(libraryState(), owner, dicPath, indexPath, type);
}
