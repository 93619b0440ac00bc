// nrdic: the command line of the dictionary look-up library.
#include "nrdic16.h"

#include <cstdio>
#include <cstring>

int cmdIndex(int argc, char **argv);
int cmdLookup(int argc, char **argv);
int cmdImport(int argc, char **argv);
int cmdSort(int argc, char **argv);

namespace {

void usage(FILE *out)
{
    std::fputs("usage: nrdic COMMAND [OPTIONS] ...\n"
               "\n"
               "Looks words up in sorted Shift-JIS text dictionaries through their block\n"
               "indexes (.NRI files), and builds those indexes.\n"
               "\n"
               "commands:\n"
               "  lookup WORD [FOLLOWING-TEXT]   look a word up (nrdic lookup --help)\n"
               "  index DICT -t TYPE [-o INDEX]  build a dictionary's index (nrdic index --help)\n"
               "  import FORMAT SOURCE... -o DICT\n"
               "                                 make a dictionary of an EDICT file, a StarDict\n"
               "                                 or dictd database or a TSV list (--help)\n"
               "  sort DICT -t TYPE [-o OUT]     put a dictionary into the order of its type\n"
               "\n"
               "options:\n"
               "  --version   print the library's version text\n"
               "  --help      print this help\n",
               out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const char *cmd = argv[1];
    if (std::strcmp(cmd, "--version") == 0 || std::strcmp(cmd, "-V") == 0) {
        char text[NRDIC_VERSION_SIZE];
        DICVERSION(text);
        std::printf("%s\n", text);
        return 0;
    }
    if (std::strcmp(cmd, "--help") == 0 || std::strcmp(cmd, "-h") == 0 || std::strcmp(cmd, "help") == 0) {
        usage(stdout);
        return 0;
    }
    if (std::strcmp(cmd, "lookup") == 0) return cmdLookup(argc - 1, argv + 1);
    if (std::strcmp(cmd, "index") == 0) return cmdIndex(argc - 1, argv + 1);
    if (std::strcmp(cmd, "import") == 0) return cmdImport(argc - 1, argv + 1);
    if (std::strcmp(cmd, "sort") == 0) return cmdSort(argc - 1, argv + 1);
    std::fprintf(stderr, "nrdic: unknown command '%s'\n", cmd);
    usage(stderr);
    return 2;
}
