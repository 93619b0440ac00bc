// The dialog template MAKEINDEX: the progress dialog of an index build.
#ifndef NRDIC_MAKEINDEX_H
#define NRDIC_MAKEINDEX_H

#include "nrdic16.h"

// Control ids of the dialog.
enum : int16_t {
    MAKEINDEX_ID_PROGRESS = 100,  // the progress line
    MAKEINDEX_ID_CANCEL = NRDIC_ID_CANCEL,
    MAKEINDEX_ID_DICTIONARY = 200, // the dictionary path
    MAKEINDEX_ID_TYPE = 300,       // "DICTYPE=E"
};

extern const NrdicDialogTemplate makeIndexTemplate;

#endif
