/*
 * nrdic16.h - the C interface of the nrdic dictionary look-up library
 * (module NRDIC16, shared library libnrdic16.so).
 *
 * A host that shows text hands the library a word and the text that follows
 * it; the library looks the word up in up to five sorted Shift-JIS text
 * dictionaries through their block indexes (".NRI" files) and appends every
 * matching entry to the host's result buffer, optionally showing the text in
 * a popup beside the word.  It also builds the indexes.
 *
 * This header is the interface's manual: every export, field and rule a
 * host relies on is written down here, which is why it is longer than the
 * library's other files.
 *
 * Conventions of this interface
 * -----------------------------
 * Encoding   All text passed in or out (words, following text, result text,
 *            message texts handed to a backend) is NUL-terminated Shift-JIS
 *            (code page 932).  Paths are byte strings of the platform.
 * Results    Exports return 16-bit integers: 1 for success and 0 for failure
 *            unless an export says otherwise.  No export throws, aborts or
 *            prints; everything a user must see goes through the platform
 *            backend (a message box, by default one line on stderr).
 * Messages   The default backend writes a message box as one line
 *            "zeredud: TEXT" on stderr, the text's line breaks made spaces:
 *            in UTF-8 when the locale's name (LC_ALL, else LC_CTYPE, else
 *            LANG) says UTF-8 or utf8, otherwise the Shift-JIS bytes as the
 *            library made them.  Its texts are Japanese; a host that shows
 *            them in another language looks them up by these texts.
 * Paths      The index of a dictionary is its path with the extension of the
 *            file name (from the name's last dot) replaced by ".NRI", or
 *            ".NRI" added when the name has none: words.txt -> words.NRI,
 *            words -> words.NRI, a.b/words -> a.b/words.NRI.  A leading dot
 *            starts no extension, so .words -> .words.NRI.  Full paths are
 *            made by spelling, without looking at the file system: a
 *            relative path is taken from the current directory, "." parts
 *            and repeated slashes go, ".." parts stay as they are (a/../b
 *            and b are two paths, so their indexes are cached apart), and
 *            symbolic links are not followed.
 * Ownership  The host owns every record and buffer it passes; the library
 *            keeps no pointer to them after a call returns, except the dicPath
 *            pointers of the settings copy, which it reads only during calls.
 *            Index images are owned by the library until ENDDICTIONARY.
 * Nulls      A pointer argument may be null only where its doc block says so.
 * Handles    Window and font handles are opaque, pointer-sized values that
 *            belong to the platform backend; 0 means "none".
 * Colours    32-bit values 0x00BBGGRR.
 * State      The exports share one library state (the settings copy, the
 *            cached indexes, the popup, the build dialog).  They are NOT
 *            re-entrant and must not run concurrently: call them from one
 *            thread, and do not start a look-up or a build from inside a
 *            backend callback of a running call.
 */
#ifndef NRDIC16_H
#define NRDIC16_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque handle of the platform backend (window, font, dialog); 0 = none. */
typedef uintptr_t NrHandle;

/* Number of dictionary slots. */
#define NRDIC_SLOTS 5

/* Size of the result buffer that DICSTART assumes.  Use DICSTARTEX to pass
 * the real capacity of a buffer of another size. */
#define NRDIC_RESULT_SIZE 32768

/* Value DICVERSION returns, and the size of the buffer it needs. */
#define NRDIC_VERSION_NUMBER 100
#define NRDIC_VERSION_SIZE 16

/* The release of this library and header; the build reads these three lines
 * for its own version (the shared library's file name, the CMake package,
 * the pkg-config file).  DICVERSION's text and number are those of the
 * interface and stay "Dic Version 1.0" and 100. */
#define NRDIC_VERSION_MAJOR 1
#define NRDIC_VERSION_MINOR 0
#define NRDIC_VERSION_PATCH 0

/*
 * DicSettings - the host's settings, passed with every look-up.
 * Layout: the members in this order with the compiler's natural alignment
 * and padding, no packing.  With 8-byte pointers and handles (x86-64,
 * AArch64): hwndOwner 0, dicPath 8, useInflection 48, enabled 58,
 * textColor 68, backColor 72, popupOffsetY 76, loadOk 78, phraseMatch 80,
 * 6 bytes of padding, hFont 88, popupShown 96, fallbackSearch 98, 4 bytes
 * of padding; 104 bytes in all.  With 4-byte ones: 0, 4, 24, 34, 44, 48, 52,
 * 54, 56, (2 bytes) 60, 64, 66; 68 bytes.  Hosts in other languages lay it
 * out the same way; the checks after the record fail the compile otherwise.
 * The library copies the record at the start of each DICSTART and writes
 * only the two out fields (loadOk, popupShown) back into the host's record.
 */
typedef struct DicSettings {
    /* in: window whose last active popup owns the message boxes of a
     * look-up; 0 = no owner. */
    NrHandle hwndOwner;
    /* in: dictionary text file of slots 1 to 5; an empty string (or a null
     * pointer) means the slot has no dictionary.  The index of a slot is the
     * same path with the file name's extension replaced by ".NRI". */
    const char *dicPath[NRDIC_SLOTS];
    /* in: per slot, nonzero lets the look-up undo English inflections and
     * follow past-tense ("の過去") references. */
    int16_t useInflection[NRDIC_SLOTS];
    /* in: per slot, nonzero switches the slot on. */
    int16_t enabled[NRDIC_SLOTS];
    /* in: colour of the popup text and of its one-pixel frame. */
    uint32_t textColor;
    /* in: colour of the popup background and text background. */
    uint32_t backColor;
    /* in: pixels added to y to place the popup below the word: the height
     * of the word's line, with y the top of that line (see DICSTART); may
     * be negative. */
    int16_t popupOffsetY;
    /* out: 1 at the start of every look-up, 0 when an index could not be
     * used. */
    int16_t loadOk;
    /* in: nonzero compares the rest of a multi-word headword with the text
     * that follows the word. */
    int16_t phraseMatch;
    /* in: font of the popup text, a handle made by the backend; 0 = the
     * backend's default font. */
    NrHandle hFont;
    /* out: 0 at the start of every look-up, 1 when the popup was drawn. */
    int16_t popupShown;
    /* in: nonzero lists nearby headwords when nothing matched. */
    int16_t fallbackSearch;
} DicSettings;

/* The layout above, checked by the compiler (an array of negative size
 * stops the build); C89 and C++ alike. */
#define NRDIC_LAYOUT_CHECK(name, cond) typedef char nrdic_layout_##name[(cond) ? 1 : -1]
#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
NRDIC_LAYOUT_CHECK(useInflection, offsetof(DicSettings, useInflection) == 48);
NRDIC_LAYOUT_CHECK(textColor, offsetof(DicSettings, textColor) == 68);
NRDIC_LAYOUT_CHECK(loadOk, offsetof(DicSettings, loadOk) == 78);
NRDIC_LAYOUT_CHECK(hFont, offsetof(DicSettings, hFont) == 88);
NRDIC_LAYOUT_CHECK(fallbackSearch, offsetof(DicSettings, fallbackSearch) == 98);
NRDIC_LAYOUT_CHECK(size, sizeof(DicSettings) == 104);
#elif UINTPTR_MAX == 0xFFFFFFFFu
NRDIC_LAYOUT_CHECK(useInflection, offsetof(DicSettings, useInflection) == 24);
NRDIC_LAYOUT_CHECK(textColor, offsetof(DicSettings, textColor) == 44);
NRDIC_LAYOUT_CHECK(loadOk, offsetof(DicSettings, loadOk) == 54);
NRDIC_LAYOUT_CHECK(hFont, offsetof(DicSettings, hFont) == 60);
NRDIC_LAYOUT_CHECK(fallbackSearch, offsetof(DicSettings, fallbackSearch) == 66);
NRDIC_LAYOUT_CHECK(size, sizeof(DicSettings) == 68);
#endif

/*
 * INITDICTIONARY - create the result popup (hidden), once.
 * Result: the popup's handle; the same handle on every later call; 0 when it
 * could not be created (a later call tries again).  Without a popup, look-ups
 * that ask for one still fill the result text but show nothing.
 */
NrHandle INITDICTIONARY(void);

/*
 * ENDDICTIONARY - release every cached index image.  The next look-up loads
 * its indexes from disk again.  The popup and the settings copy stay.
 * Result: 1.
 */
int16_t ENDDICTIONARY(void);

/*
 * DICVERSION - write the version text "Dic Version 1.0".
 * buffer: at least NRDIC_VERSION_SIZE (16) bytes; may be null, then nothing
 *         is written.
 * Result: 100 (NRDIC_VERSION_NUMBER).
 */
int16_t DICVERSION(char *buffer);

/*
 * DICSTART - look a word up in every enabled dictionary.
 * word:      the Shift-JIS word; a word of 128 bytes or more is cut to at
 *            most 127 bytes (never inside a double-byte character).  Not
 *            changed.  Null is taken as the empty word.
 * following: the text that follows the word in the host's document, used for
 *            multi-word headwords; null is taken as the empty text.
 * x, y:      where the popup goes: x is its left edge, y the top of the
 *            word's line on the screen.  Pass the line's height as
 *            settings->popupOffsetY: the popup then goes right below the
 *            line (its top at y + popupOffsetY) or, when it does not fit
 *            there, right above it (its bottom edge at y), so that it never
 *            covers the word; a popup that fits neither way is kept on the
 *            screen, as low as it can be.  It is moved left as far as needed
 *            to stay on the screen.  The window is as large as the wrapped
 *            text plus a 5-pixel margin on every side.
 * showPopup: nonzero shows the result in the popup (control characters other
 *            than line feed in the result text become spaces first); an
 *            empty result hides the popup.  The popup breaks lines at
 *            spaces and next to double-byte characters, never inside one;
 *            a lead byte that lost its second byte (a body cut at 1000
 *            bytes) is shown as a byte of its own, so the line feed after
 *            it still ends the line.
 * limit:     result limit: entries per dictionary and pass.  A limit of 0
 *            or below is not refused and acts as 1: at most one entry per
 *            dictionary and pass.
 * result:    the host's buffer of at least NRDIC_RESULT_SIZE (32768) bytes.
 *            It is emptied, then receives the entries, each "■headword →
 *            body\n", and after each dictionary that added text the line
 *            "　〓〓〓 N 〓〓〓\n" with the slot number N.  The text stays
 *            NUL-terminated and within the capacity; a look-up that would
 *            pass it ends at a whole entry.
 * settings:  the host's settings; must not be null.
 * Result: 1 when at least one dictionary was searched and every index needed
 * could be used; 0 when no slot was enabled with a path, or when an index
 * could not be used (settings->loadOk is then 0 and a message box has told
 * why; entries of earlier slots stay in the result text).
 *
 * What a look-up reads and answers:
 * - A word's walk through a dictionary goes on from the block where the
 *   word stands until a headword that sorts after the word, the result
 *   limit or the last entry ends it.  A Japanese word therefore finds every
 *   entry whose lead word begins the word, its own entry included, in
 *   dictionary order, however many blocks the headwords of its first
 *   character fill.  Blocks that cannot change the answer are passed over
 *   once a look-up has read them (any look-up but the first of a loaded
 *   index, which reads its blocks as they come); the answer is the same
 *   either way.
 * - A Japanese word that begins with ASCII bytes (Tシャツ) is placed among
 *   the block keys of an E, S or T dictionary with those bytes case-folded,
 *   as those dictionaries are sorted.
 * - An entry that names the word's base before "の過去" leads to that
 *   word's entry when inflection is on: the base word ends at its last
 *   letter ("went : go の過去" gives "go"); spaces alone give none.
 * - The dictionary read and checked is the slot's own (dicPath, as a full
 *   path); the path stored in an index is written by the builder and read by
 *   nothing.  A dictionary and its index can be moved together, and an index
 *   copied beside another dictionary answers from that dictionary (when its
 *   time stamp matches).  Messages about a dictionary name the slot's.
 * - Each slot keeps its index in memory and its dictionary open while both
 *   files stay the ones it loaded, told apart by device, inode, size and
 *   modification time in nanoseconds: a look-up checks each with one stat
 *   and opens neither.  Blocks read are kept (up to 256, about 4 MB) and
 *   answer later look-ups without a read while the dictionary stays the
 *   same file.  A changed index is read again.  A dictionary is not
 *   used with an index older than itself, nor after a block of the index
 *   came short of the file, nor when it was written while it was read: the
 *   slot then fails with the "updated" message (rebuild the index), and
 *   nothing of that dictionary is in the result.  A dictionary deleted after
 *   its index was loaded is answered from until the next look-up, which
 *   says that it cannot be used.
 * - A FIFO, a device or a folder at a dictionary's or an index's path is
 *   refused at once with the "cannot use" message; nothing waits on it.
 */
int16_t DICSTART(const char *word, const char *following, int16_t x,
                 int16_t y, int16_t showPopup, int16_t limit, char *result,
                 DicSettings *settings);

/*
 * DICSTARTEX - DICSTART with the result buffer's capacity given explicitly.
 * capacity: bytes in result, the terminating NUL included.  With a capacity
 *           of 0 (or a null result) nothing is written and the result is 0.
 * Result: as DICSTART, except that a look-up whose text the capacity cut
 * returns NRDIC_START_CUT (2) instead of 1.  A cut text ends at the last
 * whole entry that fit, followed by the separator line of the slot that
 * reached the capacity: every entry is appended only while 19 bytes stay
 * free behind it (NRDIC_SEPARATOR_ROOM: the longest separator line, 18
 * bytes, and the NUL), so that line always fits.  Later slots are not
 * searched.  (DICSTART, which knows no capacity, says 1 either way.)
 * Everything else as DICSTART.
 */
#define NRDIC_START_CUT 2
#define NRDIC_SEPARATOR_ROOM 19
int16_t DICSTARTEX(const char *word, const char *following, int16_t x,
                   int16_t y, int16_t showPopup, int16_t limit, char *result,
                   size_t capacity, DicSettings *settings);

/*
 * DICMAKEINDEX - build the index of one dictionary, with the backend's
 * progress dialog, which can cancel the build (the default backend has no
 * dialog: the build runs to its end).  The owner window is disabled during
 * the build and enabled again before the call returns.
 * owner:     window that owns the dialog and the message boxes; 0 = none.
 * dicPath:   the dictionary text file; must not be null.
 * indexPath: the index to write; null writes "NDIC.NRI" in the current
 *            directory.  The index is written to a temporary file of its own
 *            beside it (made exclusively, never through a symbolic link) and
 *            renamed into place only when the build succeeded, so a failed,
 *            cancelled or killed build never leaves a cut-off index there and
 *            leaves an existing index exactly as it was.  Two builds of one
 *            index at once each end with a whole index; the last one stays.
 *            An index or log path that is the dictionary itself, or an index
 *            path that is not a regular file, is refused before anything is
 *            written.
 * type:      the dictionary type, one of 'E', 'F', 'P', 'S', 'T'.
 * Result: 0 when the type is not one of the five, the dictionary could not be
 * read, or the index could not be created, or when a build is already
 * running; 1 otherwise (index made, cancelled, too many errors, or the index
 * could not be completed).  The outcome has been shown in a message box,
 * except after a cancel; only "index made" means a new index is in place.
 */
int16_t DICMAKEINDEX(NrHandle owner, const char *dicPath,
                     const char *indexPath, int16_t type);

/* ------------------------------------------------------------------------
 * Platform backends
 *
 * Everything the library needs of its platform - message boxes, files, the
 * popup window, the build dialog and its message pump - goes through one
 * table of functions.  The library starts with its headless backend
 * (message boxes as one line "zeredud: TEXT" on stderr, in UTF-8 when the
 * locale is UTF-8, a path in it as pathNoticeBox describes; no windows).  A
 * host hands in its own table with DICSETPLATFORM; a field left null keeps
 * the headless backend's function.  Every function gets the table's `user`
 * pointer first.
 * ------------------------------------------------------------------------ */

/* Kinds of NrdicPlatform.noticeBox: an error icon, an information icon. */
#define NRDIC_NOTICE_ERROR 0
#define NRDIC_NOTICE_INFORMATION 1

/* Modes of NrdicPlatform.fileOpen.  Only regular files are opened: a
 * directory, FIFO or device under the name fails at once, without waiting
 * for a writer or reader. */
#define NRDIC_FILE_READ 0   /* existing file, binary reading */
#define NRDIC_FILE_WRITE 1  /* create, or empty a regular file of the
                               process's own user; never through a
                               symbolic link; binary writing */
#define NRDIC_FILE_CREATE 2 /* create a file that must not exist yet */

/* Kinds of NrdicFileInfo.kind. */
#define NRDIC_KIND_MISSING 0   /* nothing under the name */
#define NRDIC_KIND_REGULAR 1   /* a regular file */
#define NRDIC_KIND_DIRECTORY 2 /* a directory */
#define NRDIC_KIND_OTHER 3     /* a FIFO, device, socket, ... */

/* What NrdicPlatform.fileInfo tells of a file. */
typedef struct NrdicFileInfo {
    int16_t kind;          /* NRDIC_KIND_* */
    int16_t ownedByUser;   /* 1 when the process's user owns it */
    uint32_t mode;         /* permission bits */
    uint64_t device;       /* device and inode: the file's identity */
    uint64_t inode;
    int64_t size;          /* bytes */
    int64_t mtimeSeconds;  /* last write, seconds since 1970 (UTC) */
    int32_t mtimeNanoseconds;
    int32_t reserved;
} NrdicFileInfo;

/* Kinds of the items of a dialog template. */
#define NRDIC_ITEM_STATIC_CENTER 1 /* static text, centred */
#define NRDIC_ITEM_DEFPUSHBUTTON 2 /* default push button */

/* Command id of the build dialog's cancel button (also Escape and the
 * window's close box). */
#define NRDIC_ID_CANCEL 2

/* One control of a dialog template; coordinates in dialog units. */
typedef struct NrdicDialogItem {
    int16_t kind;     /* NRDIC_ITEM_* */
    int16_t id;       /* control id */
    const char *text; /* initial text, Shift-JIS */
    int16_t x, y, cx, cy;
    uint32_t style; /* window style bits of the original template */
} NrdicDialogItem;

/* A dialog template: the dialog's own box and its controls in order. */
typedef struct NrdicDialogTemplate {
    const char *name;    /* template name, e.g. "MAKEINDEX" */
    const char *caption; /* Shift-JIS */
    int16_t x, y, cx, cy;
    uint32_t style;
    int16_t itemCount;
    const NrdicDialogItem *items;
} NrdicDialogTemplate;

/* Called by a backend when the popup must be painted (shown, uncovered,
 * resized).  The library then draws background, frame and text through
 * drawRect and drawText. */
typedef void (*NrdicPaintProc)(void *context, NrHandle window);

/* Called by a backend when a dialog control sends a command (the cancel
 * button, Escape or the close box send NRDIC_ID_CANCEL). */
typedef void (*NrdicCommandProc)(void *context, NrHandle dialog, int id);

typedef struct NrdicPlatform {
    /* sizeof(NrdicPlatform) as the host knows it; fields beyond it are
     * taken from the headless backend. */
    uint32_t size;
    /* passed as the first argument of every function below */
    void *user;

    /* --- messages --- */
    /* Show a modal notice with one OK button; return when it was closed.
     * text is Shift-JIS and may hold line feeds; title is "zeredud". */
    void (*messageBox)(void *user, NrHandle owner, const char *text,
                       const char *title);
    /* The last active popup window of a window (the owner of a look-up's
     * message boxes); return window itself when it has none. */
    NrHandle (*lastActivePopup)(void *user, NrHandle window);

    /* --- files --- */
    /* Open a file; mode is NRDIC_FILE_*.  Result: a backend file handle, or
     * null on failure. */
    void *(*fileOpen)(void *user, const char *path, int mode);
    /* Read up to n bytes; result: bytes read (0 at the end), -1 on error. */
    int32_t (*fileRead)(void *user, void *file, void *buffer, uint32_t n);
    /* Write n bytes; result: 1 when all were written, 0 otherwise. */
    int16_t (*fileWrite)(void *user, void *file, const void *data,
                         uint32_t n);
    /* Seek to an absolute offset; result 1 or 0. */
    int16_t (*fileSeek)(void *user, void *file, uint64_t offset);
    /* Length of an open file in bytes, or -1. */
    int64_t (*fileLength)(void *user, void *file);
    /* DOS time word and date word of an open file's last write, in UTC.
     * Result 1 or 0. */
    int16_t (*fileTime)(void *user, void *file, uint16_t *dosTime,
                        uint16_t *dosDate);
    /* Close a file; for a written file the result tells whether everything
     * reached the disk (1) or not (0). */
    int16_t (*fileClose)(void *user, void *file);
    /* Delete a file; result 1 or 0. */
    int16_t (*fileDelete)(void *user, const char *path);
    /* Rename a file over another in the same directory; result 1 or 0. */
    int16_t (*fileRename)(void *user, const char *from, const char *to);
    /* Resolve a path to a full path without opening the file; the same file
     * must always give the same text.  out holds capacity bytes.  Result 1,
     * or 0 when it cannot be resolved or does not fit. */
    int16_t (*fullPath)(void *user, const char *path, char *out,
                        size_t capacity);

    /* --- result popup --- */
    /* Create the hidden popup; paint is called whenever it must be painted.
     * Result: its handle, or 0. */
    NrHandle (*popupCreate)(void *user, NrdicPaintProc paint, void *context);
    /* Screen width and height (work area) of the screen that holds the
     * point (x, y). */
    void (*screenSize)(void *user, int16_t x, int16_t y, int16_t *width,
                       int16_t *height);
    /* Width in pixels of n bytes of Shift-JIS text in font. */
    int16_t (*textWidth)(void *user, NrHandle font, const char *text,
                         int32_t n);
    /* Height in pixels of one line of text in font. */
    int16_t (*lineHeight)(void *user, NrHandle font);
    /* Move and size the popup (screen coordinates). */
    void (*popupMove)(void *user, NrHandle window, int16_t x, int16_t y,
                      int16_t width, int16_t height);
    /* Show the popup without activating it (show 1), or hide it (0). */
    void (*popupShow)(void *user, NrHandle window, int16_t show);
    /* Paint the popup now (calls the paint procedure before returning). */
    void (*popupUpdate)(void *user, NrHandle window);
    /* Fill a rectangle (client coordinates, right and bottom exclusive)
     * with fill and outline it one pixel wide with frame. */
    void (*drawRect)(void *user, NrHandle window, int16_t left, int16_t top,
                     int16_t right, int16_t bottom, uint32_t fill,
                     uint32_t frame);
    /* Draw n bytes of Shift-JIS text at (x, y) (top of the line), opaque,
     * clipped at clipBottom. */
    void (*drawText)(void *user, NrHandle window, NrHandle font, int16_t x,
                     int16_t y, const char *text, int32_t n, uint32_t color,
                     uint32_t back, int16_t clipBottom);

    /* --- build dialog --- */
    /* Create a modeless dialog from a template, owned by owner; command is
     * called for its commands.  Result: its handle, or 0. */
    NrHandle (*dialogCreate)(void *user, const NrdicDialogTemplate *tmpl,
                             NrHandle owner, NrdicCommandProc command,
                             void *context);
    /* Set the Shift-JIS text of control id. */
    void (*dialogSetText)(void *user, NrHandle dialog, int id,
                          const char *text);
    /* Show the dialog. */
    void (*dialogShow)(void *user, NrHandle dialog);
    /* Whether the dialog still exists (1) or not (0). */
    int16_t (*dialogExists)(void *user, NrHandle dialog);
    /* Destroy the dialog. */
    void (*dialogDestroy)(void *user, NrHandle dialog);
    /* Enable (1) or disable (0) a window for input. */
    void (*enableWindow)(void *user, NrHandle window, int16_t enable);
    /* Handle one waiting message of the thread (the dialog's input first).
     * Result: 1 when a message was handled, 0 when none was waiting. */
    int16_t (*pumpMessage)(void *user, NrHandle dialog);

    /* --- files, continued --- */
    /* Facts about the file that path names (symbolic links followed).  A
     * path that names nothing gives kind NRDIC_KIND_MISSING and result 1.
     * Result 0 when nothing can be found out. */
    int16_t (*fileInfo)(void *user, const char *path, NrdicFileInfo *info);
    /* Create a new, empty file for binary writing in the directory of path,
     * exclusively and never through a symbolic link, under a fresh name that
     * begins with the file name of path followed by ".tmp."; it gets the
     * permission bits of the regular file at path if there is one.  Such
     * files left behind by builds that ended without removing them are
     * removed first.  The new name goes into tempPath (capacity bytes).
     * Result: a file handle as fileOpen gives, or null.  A host that brings
     * its own fileOpen and not this gets temporary files made through its
     * fileOpen with NRDIC_FILE_CREATE. */
    void *(*fileCreateTemp)(void *user, const char *path, char *tempPath,
                            size_t capacity);

    /* --- messages, continued --- */
    /* Show a modal notice as messageBox does, told its kind: kind is
     * NRDIC_NOTICE_INFORMATION for the one message that reports a success
     * (the index was made, with or without logged problems) and
     * NRDIC_NOTICE_ERROR for every other.  When set, the library calls it
     * instead of messageBox. */
    void (*noticeBox)(void *user, NrHandle owner, const char *text,
                      const char *title, int16_t kind);

    /* --- files, for look-ups that keep their dictionary open ---
     * A host table that brings its own fileOpen and leaves these null (or
     * does not reach them) makes the library work without them: it then
     * opens the dictionary for every look-up and checks the files by their
     * DOS time stamps only. */
    /* Facts about an open file, as fileInfo gives them for a path. */
    int16_t (*fileInfoOpen)(void *user, void *file, NrdicFileInfo *info);
    /* Read up to n bytes at an absolute offset without moving the file's
     * position; result as fileRead. */
    int32_t (*fileReadAt)(void *user, void *file, uint64_t offset,
                          void *buffer, uint32_t n);

    /* --- messages, with their path apart --- */
    /* Show a modal notice as noticeBox does, told where the text's path
     * is.  text is byte for byte what noticeBox and messageBox would get;
     * of it the pathLength bytes from text[pathStart] on are a path in the
     * file system's own bytes (mostly UTF-8, possibly valid in no encoding),
     * the rest is Shift-JIS.  pathLength is 0 when the text names no path.
     * A backend converts the Shift-JIS parts and shows the path as the file
     * system's names are shown.  When set, the library calls it instead of
     * noticeBox and messageBox; a host that leaves it null (or whose table
     * does not reach it) gets every message through those, as before.  The
     * library's own backends show a path as UTF-8 where it is valid UTF-8,
     * and each byte that is not, or that belongs to a control character,
     * as \xNN. */
    void (*pathNoticeBox)(void *user, NrHandle owner, const char *text,
                          const char *title, int16_t kind, size_t pathStart,
                          size_t pathLength);
} NrdicPlatform;

/*
 * DICSETPLATFORM - hand the library a platform backend.
 * platform: the table; copied (its size field says how much of it the host
 *           filled in); null fields keep the headless backend's functions.
 *           Null restores the headless backend.
 * Call it before INITDICTIONARY: a popup made by one backend is not usable
 * through another.
 * Result: 1; 0 when platform->size is smaller than the size and user fields.
 */
int16_t DICSETPLATFORM(const NrdicPlatform *platform);

#ifdef __cplusplus
}
#endif

#endif /* NRDIC16_H */
