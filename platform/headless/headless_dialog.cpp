// Stand-in until the terminal build dialog lands: a dialog that exists and
// never sends a command.
#include "headless.h"

NrHandle headlessDialogCreate(void *, const NrdicDialogTemplate *, NrHandle, NrdicCommandProc, void *)
{
    return 1;
}
void headlessDialogSetText(void *, NrHandle, int, const char *) {}
void headlessDialogShow(void *, NrHandle) {}
int16_t headlessDialogExists(void *, NrHandle dialog) { return dialog != 0; }
void headlessDialogDestroy(void *, NrHandle) {}
void headlessEnableWindow(void *, NrHandle, int16_t) {}
int16_t headlessPumpMessage(void *, NrHandle) { return 0; }
