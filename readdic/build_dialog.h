// The index build's dialog: DICMAKEINDEX opens the progress dialog, takes
// the owner window out of use, runs the builder and closes the dialog again.
#ifndef NRDIC_BUILD_DIALOG_H
#define NRDIC_BUILD_DIALOG_H

#include "dicstate.h"
#include "index_build.h"

#include <cstdint>

int16_t dicMakeIndex(DicState *st, NrHandle owner, const char *dicPath, const char *indexPath,
                     int16_t type);
int16_t dicMakeIndex(DicState *st, NrHandle owner, const char *dicPath, const char *indexPath,
                     int16_t type, DicBuildOutcome *outcome);
// The progress dialog's command procedure: the cancel command (the button,
// Escape, the close box) closes the dialog.  Result 0.
int16_t buildDialogProc(DicState *st, NrHandle dialog, int id);
void closeBuildDialog(DicState *st);
// A message box of the build, owned by the build's owner window.
void showBuildMessage(DicState *st, const char *format, ...) __attribute__((format(printf, 2, 3)));

#endif
