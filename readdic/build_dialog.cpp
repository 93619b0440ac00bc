// The index build's dialog and messages: DICMAKEINDEX opens the progress
// dialog MAKEINDEX, takes the owner window out of use, runs the builder and
// closes the dialog again.  The builder reports to the dialog through its
// progress interface: the first report takes the owner window out of use,
// block boundaries set the progress line, every pass counts towards the
// message pump (every 1001 passes) where a cancel is noticed, and the end
// of the reading closes the dialog, before the outcome's message box.
#include "build_dialog.h"

#include "build_dialog_template.h"
#include "formats.h"
#include "messages.h"

#include <cstdio>
#include <string>

namespace {

const int kPumpEvery = 1000;

// One DICMAKEINDEX: whether it has a dialog to cancel with.
struct DialogRun {
    DicState *st;
    bool hasDialog;
};

void commandProc(void *context, NrHandle dialog, int id) { buildDialogProc((DicState *)context, dialog, id); }

void onBegin(void *context)
{
    DicState *st = ((DialogRun *)context)->st;
    st->platform.enableWindow(st->platform.user, st->buildOwner, 0);
}

// The progress line, when its percentage has changed.
void onProgress(void *context, int32_t percent, int16_t errorCount)
{
    DicState *st = ((DialogRun *)context)->st;
    if (percent == st->lastPercent) return;
    char text[64];
    std::snprintf(text, sizeof text, kMsgBuildProgress, (long)percent, (int)errorCount);
    if (st->buildDialog != 0)
        st->platform.dialogSetText(st->platform.user, st->buildDialog, MAKEINDEX_ID_PROGRESS, text);
    st->lastPercent = percent;
}

// Hands on the waiting messages every 1001 passes.  Cancelled when the
// dialog is gone; without a dialog at all there is nothing to cancel with.
bool onPass(void *context)
{
    DialogRun *run = (DialogRun *)context;
    DicState *st = run->st;
    if (++st->pumpCounter <= kPumpEvery) return false;
    NrdicPlatform &p = st->platform;
    for (;;) {
        if (run->hasDialog && (st->buildDialog == 0 || !p.dialogExists(p.user, st->buildDialog))) return true;
        if (!p.pumpMessage(p.user, st->buildDialog)) {
            st->pumpCounter = 0;
            return false;
        }
    }
}

void onEnd(void *context) { closeBuildDialog(((DialogRun *)context)->st); }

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

void tellBuildOutcome(DicState *st, const DicBuildOutcome &out)
{
    NrHandle owner = st->buildOwner;
    const char *dic = out.dicPath.c_str();
    switch (out.status) {
    case DIC_BUILD_MADE: {
        std::string total;
        if (out.errorCount > 0) {
            char line[64];
            std::snprintf(line, sizeof line, kMsgErrorTotal, (int)out.errorCount);
            total = line;
        }
        showNotice(st, owner, NRDIC_NOTICE_INFORMATION, composeMessage(kMsgMade, out.indexPath.c_str(), total));
        break;
    }
    case DIC_BUILD_BAD_TYPE: showMessage(st, owner, kMsgBadType, dic); break;
    case DIC_BUILD_NO_DICTIONARY: showMessage(st, owner, kMsgCannotUseLine, dic); break;
    case DIC_BUILD_PATH_TOO_LONG: showMessage(st, owner, kMsgPathTooLong, dic); break;
    case DIC_BUILD_NO_INDEX: showMessage(st, owner, kMsgCannotWrite, out.refusedPath.c_str()); break;
    case DIC_BUILD_TOO_LARGE: showMessage(st, owner, kMsgTooLarge, dic); break;
    case DIC_BUILD_TOO_MANY_ERRORS: showMessage(st, owner, kMsgTooManyErrors, nullptr); break;
    case DIC_BUILD_WRITE_FAILED: showMessage(st, owner, kMsgNotMade, out.indexPath.c_str()); break;
    case DIC_BUILD_CANCELLED:
    case DIC_BUILD_BUSY: break;
    }
}

int16_t buildAndTell(DicState *st, const char *dicPath, const char *indexPath, int16_t type,
                     DicBuildOutcome *outcome)
{
    DicBuildOutcome local;
    DicBuildOutcome &out = outcome ? *outcome : local;
    st->buildOwner = 0;
    int16_t result = buildDicIndex(st, dicPath, indexPath, type, nullptr, &out);
    tellBuildOutcome(st, out);
    return result;
}

int16_t dicMakeIndex(DicState *st, NrHandle owner, const char *dicPath, const char *indexPath, int16_t type,
                     DicBuildOutcome *outcome)
{
    DicBuildOutcome local;
    DicBuildOutcome &out = outcome ? *outcome : local;
    // A build started from inside a running build's message pump would share
    // its dialog and owner.
    if (st->building) {
        out = DicBuildOutcome{};
        out.status = DIC_BUILD_BUSY;
        return 0;
    }
    NrdicPlatform &p = st->platform;
    st->buildOwner = owner;
    const char *dic = dicPath ? dicPath : "";
    st->building = true;
    DialogRun run{st, false};
    // No dialog for a type the builder has no rules for: it refuses at once.
    if (isDicType(type)) {
        st->buildDialog = p.dialogCreate(p.user, &makeIndexTemplate, owner, commandProc, st);
        // Without a dialog the build runs without a cancel control.
        run.hasDialog = st->buildDialog != 0;
        if (run.hasDialog) {
            p.dialogSetText(p.user, st->buildDialog, MAKEINDEX_ID_DICTIONARY, dic);
            char typeLine[16];
            std::snprintf(typeLine, sizeof typeLine, "DICTYPE=%c", (char)(type & 0xFF));
            p.dialogSetText(p.user, st->buildDialog, MAKEINDEX_ID_TYPE, typeLine);
            p.dialogShow(p.user, st->buildDialog);
        }
    }
    DicBuildProgress progress;
    progress.context = &run;
    progress.begin = onBegin;
    progress.progress = onProgress;
    progress.pass = onPass;
    progress.end = onEnd;
    int16_t result = buildDicIndex(st, dic, indexPath, type, &progress, &out);
    if (st->buildDialog != 0) closeBuildDialog(st);
    tellBuildOutcome(st, out);
    st->building = false;
    return result;
}

NRDIC_EXPORT int16_t DICMAKEINDEX(NrHandle owner, const char *dicPath, const char *indexPath, int16_t type)
{
    return dicMakeIndex(libraryState(), owner, dicPath, indexPath, type);
}
