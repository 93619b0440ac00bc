// The headless backend's build dialog: the terminal stands in for the
// progress dialog (see headless_dialog.cpp); the rest of the backend is in
// headless.cpp.
#ifndef NRDIC_HEADLESS_H
#define NRDIC_HEADLESS_H

#include "nrdic16.h"

NrHandle headlessDialogCreate(void *user, const NrdicDialogTemplate *tmpl, NrHandle owner,
                              NrdicCommandProc command, void *context);
void headlessDialogSetText(void *user, NrHandle dialog, int id, const char *text);
void headlessDialogShow(void *user, NrHandle dialog);
int16_t headlessDialogExists(void *user, NrHandle dialog);
void headlessDialogDestroy(void *user, NrHandle dialog);
void headlessEnableWindow(void *user, NrHandle window, int16_t enable);
int16_t headlessPumpMessage(void *user, NrHandle dialog);

#endif
