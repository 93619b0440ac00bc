// The index build's dialog and messages: DICMAKEINDEX opens the progress
// dialog, takes the owner window out of use, runs the builder and closes
// the dialog again, driving it from the builder's progress reports; then it
// tells the build's outcome in a message box.
#ifndef NRDIC_BUILD_DIALOG_H
#define NRDIC_BUILD_DIALOG_H

#include "dicstate.h"
#include "index_build.h"

#include <cstdint>

// DICMAKEINDEX on a given state; the outcome record may be null.  A build
// started while one of the same state runs (from inside its message pump)
// is refused with BUSY and result 0.
int16_t dicMakeIndex(DicState *st, NrHandle owner, const char *dicPath, const char *indexPath, int16_t type,
                     DicBuildOutcome *outcome = nullptr);

// The builder without a dialog (no progress, no cancel), then the outcome's
// message box as DICMAKEINDEX shows it, owned by no window.
int16_t buildAndTell(DicState *st, const char *dicPath, const char *indexPath, int16_t type,
                     DicBuildOutcome *outcome = nullptr);

// The message box of a build's outcome, owned by the build's owner window;
// nothing after a cancel or a refused second build.
void tellBuildOutcome(DicState *st, const DicBuildOutcome &outcome);

// The progress dialog's command procedure: the cancel command (the button,
// Escape, the close box) closes the dialog.  Result 0.
int16_t buildDialogProc(DicState *st, NrHandle dialog, int id);
// Enables the owner again and destroys the dialog.
void closeBuildDialog(DicState *st);

#endif
