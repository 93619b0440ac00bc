// nrdic: the command line of the dictionary look-up library.
#include "nrdic16.h"
#include "help_texts.h"

#include <cstdio>
#include <cstring>

// Picks a subcommand by the first argument alone and returns that handler's result as the exit
// status; version and help requests are answered here with status 0.
int cmdIndex(int argc, char **argv);
int cmdLookup(int argc, char **argv);
int cmdImport(int argc, char **argv);
int cmdSort(int argc, char **argv);

int main(int argc, char **argv)
{
    // Usage errors go to stderr with status 2, which keeps stdout free for real output.
    if (argc < 2) {
        std::fputs("nrdic: no command given (see nrdic --help)\n", stderr);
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
        std::fputs(kMainHelp, stdout);
        return 0;
    }
    // Dropping the program name makes the command word the handler's argv[0]: "nrdic lookup
    // --help" arrives as argc 2 with "--help" in argv[1], so main never sees that option.
    if (std::strcmp(cmd, "lookup") == 0) return cmdLookup(argc - 1, argv + 1);
    if (std::strcmp(cmd, "index") == 0) return cmdIndex(argc - 1, argv + 1);
    if (std::strcmp(cmd, "import") == 0) return cmdImport(argc - 1, argv + 1);
    if (std::strcmp(cmd, "sort") == 0) return cmdSort(argc - 1, argv + 1);
    std::fprintf(stderr, "nrdic: unknown command '%s' (see nrdic --help)\n", cmd);
    return 2;
}
