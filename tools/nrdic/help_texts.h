// The --help texts of nrdic, nrdic lookup, nrdic index, nrdic import and
// nrdic sort (UTF-8).
#ifndef NRDIC_TOOLS_HELP_TEXTS_H
#define NRDIC_TOOLS_HELP_TEXTS_H

extern const char kMainHelp[];
extern const char kLookupHelp[];
extern const char kIndexHelp[];
extern const char kImportHelp[];
extern const char kSortHelp[];

#endif
