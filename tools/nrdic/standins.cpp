// Weak stand-ins for subcommands whose real code lives in other files.
#include <cstdio>

__attribute__((weak)) int cmdIndex(int, char **)
{
    std::fputs("nrdic: index is not available\n", stderr);
    return 2;
}
__attribute__((weak)) int cmdLookup(int, char **)
{
    std::fputs("nrdic: lookup is not available\n", stderr);
    return 2;
}
