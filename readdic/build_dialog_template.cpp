// The dialog template MAKEINDEX, as data: the progress dialog of an index
// build, in dialog units, with the window styles of the original resource.
// The backends build their dialog from it.
#include "build_dialog_template.h"

#include "messages.h"

namespace {


// child | visible | group | centred
const uint32_t kStaticStyle = 0x50020001;
// child | visible | group | tab stop | default push button
const uint32_t kButtonStyle = 0x50030001;
// popup | caption | system menu | modal frame | 0x0004
const uint32_t kDialogStyle = 0x80C80084;

const NrdicDialogItem kItems[] = {
    {NRDIC_ITEM_STATIC_CENTER, MAKEINDEX_ID_PROGRESS, "", 6, 31, 195, 9, kStaticStyle},
    {NRDIC_ITEM_DEFPUSHBUTTON, MAKEINDEX_ID_CANCEL, kMsgBuildCancel, 72, 44, 56, 16, kButtonStyle},
    {NRDIC_ITEM_STATIC_CENTER, MAKEINDEX_ID_DICTIONARY, "", 7, 4, 195, 9, kStaticStyle},
    {NRDIC_ITEM_STATIC_CENTER, MAKEINDEX_ID_TYPE, "", 68, 16, 70, 9, kStaticStyle},
};

} // namespace

const NrdicDialogTemplate makeIndexTemplate = {
    "MAKEINDEX", kMsgBuildCaption, 25, 23, 205, 65, kDialogStyle, (int16_t)(sizeof kItems / sizeof kItems[0]), kItems,
};
