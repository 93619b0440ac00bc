/* A C host that knows only the public header and the shared library: it
 * hands the library its own backend, checks that the look-up's messages
 * reach it, and builds an index through DICMAKEINDEX that must equal the
 * one it wrote by hand.  Usage: c_host WORKDIR.  Exit 0 when every check
 * passed. */
#include "nrdic16.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

static char lastMessage[4096];
static int messageCount;
static int failures;

static void hostMessageBox(void *user, NrHandle owner, const char *text, const char *title)
{
    (void)user;
    (void)owner;
    snprintf(lastMessage, sizeof lastMessage, "%s|%s", title, text);
    ++messageCount;
}

static void check(int ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "c_host: FAILED: %s (last message: %s)\n", what, lastMessage);
        ++failures;
    }
}

static void writeBytes(const char *path, const void *data, size_t n)
{
    FILE *f = fopen(path, "wb");
    if (f == NULL) {
        perror(path);
        exit(2);
    }
    fwrite(data, 1, n, f);
    fclose(f);
}

/* The bytes of a file, up to capacity; the count read. */
static size_t readBytes(const char *path, unsigned char *out, size_t capacity)
{
    size_t n;
    FILE *f = fopen(path, "rb");
    if (f == NULL) return 0;
    n = fread(out, 1, capacity, f);
    fclose(f);
    return n;
}

/* An index for the dictionary at dic: header area, one block of len bytes. */
static void writeIndex(const char *indexPath, const char *dic, unsigned len)
{
    unsigned char idx[1024 + 12];
    struct stat sb;
    struct tm tm;
    char full[4096];
    unsigned t, d;
    memset(idx, 0, sizeof idx);
    memcpy(idx, "NR DicIndex    \x1a", 16);
    idx[16] = 0x00;
    idx[17] = 0x04;
    idx[19] = 0x2c;
    idx[22] = 'E';
    stat(dic, &sb);
    gmtime_r(&sb.st_mtime, &tm);
    t = (unsigned)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    d = (unsigned)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    idx[23] = (unsigned char)t;
    idx[24] = (unsigned char)(t >> 8);
    idx[25] = (unsigned char)d;
    idx[26] = (unsigned char)(d >> 8);
    if (realpath(dic, full) == NULL) strcpy(full, dic);
    memcpy(idx + 59, full, strlen(full) < 269 ? strlen(full) : 269);
    memcpy(idx + 1028, "apple ", 6);
    idx[1034] = (unsigned char)len;
    idx[1035] = (unsigned char)(len >> 8);
    writeBytes(indexPath, idx, sizeof idx);
}

int main(int argc, char **argv)
{
    NrdicPlatform backend;
    DicSettings s;
    char dic[1024], index[1024], version[NRDIC_VERSION_SIZE];
    static char result[NRDIC_RESULT_SIZE];
    const char text[] = "\x81\xa1" "apple : ringo\r\n";
    int16_t r;
    if (argc < 2) return 2;
    mkdir(argv[1], 0777);
    snprintf(dic, sizeof dic, "%s/words.txt", argv[1]);
    snprintf(index, sizeof index, "%s/words.NRI", argv[1]);
    remove(index);
    writeBytes(dic, text, sizeof text - 1);

    memset(&backend, 0, sizeof backend);
    backend.size = sizeof backend;
    backend.messageBox = hostMessageBox;
    check(DICSETPLATFORM(&backend) == 1, "DICSETPLATFORM accepts the table");
    check(DICVERSION(version) == 100 && strcmp(version, "Dic Version 1.0") == 0, "DICVERSION");

    memset(&s, 0, sizeof s);
    s.dicPath[0] = dic;
    s.enabled[0] = 1;
    s.useInflection[0] = 1;
    s.dicPath[1] = s.dicPath[2] = s.dicPath[3] = s.dicPath[4] = "";

    /* No index yet: "%s を使用できません" with the index's full path. */
    r = DICSTART("apple", "", 0, 0, 0, 100, result, &s);
    check(r == 0 && s.loadOk == 0, "missing index fails the look-up");
    check(messageCount == 1 && strstr(lastMessage, "zeredud|") == lastMessage &&
              strstr(lastMessage, "words.NRI \x82\xf0\x8eg\x97p\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1") != NULL,
          "missing index message");

    /* A sound index: the look-up succeeds without a message. */
    writeIndex(index, dic, (unsigned)(sizeof text - 1));
    r = DICSTART("apple", "", 0, 0, 0, 100, result, &s);
    check(r == 1 && s.loadOk == 1 && messageCount == 1, "sound index loads");

    /* The dictionary changes: "%s が更新されています..." */
    {
        struct stat sb;
        struct timespec times[2];
        stat(dic, &sb);
        times[0].tv_sec = times[1].tv_sec = sb.st_mtime + 10;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        utimensat(0, dic, times, 0);
    }
    r = DICSTART("apple", "", 0, 0, 0, 100, result, &s);
    check(r == 0 && s.loadOk == 0 && messageCount == 2 && strstr(lastMessage, "words.txt \x82\xaa\x8dX\x90V") != NULL,
          "changed dictionary message");

    /* A damaged index: "%s が壊れています" */
    writeBytes(index, "NR DicIndex    \x1a\x01", 17);
    r = DICSTART("apple", "", 0, 0, 0, 100, result, &s);
    check(r == 0 && messageCount == 3 && strstr(lastMessage, "words.NRI \x82\xaa\x89\xf3\x82\xea") != NULL,
          "damaged index message");

    /* DICMAKEINDEX makes the index again: "辞書のインデックス(%s)を作成しました\n",
     * the same bytes as the hand-written index of the dictionary as it is now,
     * and the look-up answers from it. */
    {
        char made[4096 + 64];
        static unsigned char built[2048], byHand[2048];
        size_t builtSize, byHandSize;
        remove(index);
        r = DICMAKEINDEX(0, dic, index, 'E');
        snprintf(made, sizeof made, "zeredud|\x8e\xab\x8f\x91\x82\xcc\x83" "C\x83\x93\x83" "f\x83" "b\x83N\x83X(%s)"
                 "\x82\xf0\x8d\xec\x90\xac\x82\xb5\x82\xdc\x82\xb5\x82\xbd\n", index);
        check(r == 1 && messageCount == 4 && strcmp(lastMessage, made) == 0, "DICMAKEINDEX makes the index");
        builtSize = readBytes(index, built, sizeof built);
        writeIndex(index, dic, (unsigned)(sizeof text - 1));
        byHandSize = readBytes(index, byHand, sizeof byHand);
        check(builtSize == byHandSize && memcmp(built, byHand, builtSize) == 0,
              "the built index has the bytes of the hand-written one");
        r = DICSTART("apple", "", 0, 0, 0, 100, result, &s);
        check(r == 1 && s.loadOk == 1 && messageCount == 4 &&
                  strcmp(result, "\x81\xa1" "apple \x81\xa8 ringo\n\x81@\x81\xac\x81\xac\x81\xac 1 "
                                 "\x81\xac\x81\xac\x81\xac\n") == 0,
              "look-up through the built index");
        /* A type that is not one of the five: "%s の「辞書のタイプ」が正しくありません\n". */
        r = DICMAKEINDEX(0, dic, index, 'X');
        check(r == 0 && messageCount == 5 && strstr(lastMessage, "words.txt \x82\xcc\x81u") != NULL,
              "DICMAKEINDEX refuses a bad type");
    }

    check(ENDDICTIONARY() == 1, "ENDDICTIONARY");
    if (failures == 0) printf("c_host: all checks passed\n");
    return failures == 0 ? 0 : 1;
}
