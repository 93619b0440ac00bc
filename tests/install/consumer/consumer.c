/* A program built against an installed nrdic, once through its CMake
 * package and once through pkg-config: it builds the index of a copy of
 * the installed sample dictionary and looks a word up in it.
 * Usage: consumer DICTIONARY.  Exit 0 when the look-up found its entries. */
#include <nrdic16.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    static char result[NRDIC_RESULT_SIZE];
    char version[NRDIC_VERSION_SIZE];
    char index[4096];
    DicSettings s;
    const char *dot;
    int i;
    if (argc != 2) return 2;
    dot = strrchr(argv[1], '.');
    snprintf(index, sizeof index, "%.*s.NRI", (int)(dot ? dot - argv[1] : (long)strlen(argv[1])), argv[1]);
    if (DICVERSION(version) != 100 || strcmp(version, "Dic Version 1.0") != 0) return 3;
    if (DICMAKEINDEX(0, argv[1], index, 'E') != 1) return 4;
    memset(&s, 0, sizeof s);
    s.dicPath[0] = argv[1];
    for (i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = "";
    s.enabled[0] = s.useInflection[0] = 1;
    /* "went" finds its own entry and, as a past tense, the entry of "go":
     * "■go → 行く". */
    if (DICSTART("went", "", 0, 0, 0, 100, result, &s) != 1) return 5;
    ENDDICTIONARY();
    if (strstr(result, "\x81\xa1go \x81\xa8 \x8d\x73\x82\xad\n") == NULL) {
        fprintf(stderr, "consumer: unexpected result: %s\n", result);
        return 6;
    }
    printf("consumer: found\n");
    return 0;
}
