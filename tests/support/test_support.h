// Shared fixtures of the tests: a recording platform backend that can inject
// failures, a scratch directory, a state owned by the test, and a writer of
// index files in the stored format.
#ifndef NRDIC_TEST_SUPPORT_H
#define NRDIC_TEST_SUPPORT_H

#include "dicstate.h"
#include "nrdic16.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One message box the backend was asked to show.
struct RecordedMessage {
    NrHandle owner;
    std::string text;  // Shift-JIS, as the library passed it
    std::string title;
};

// A backend that records what the library asks of it.  Files go to the real
// file system through the headless backend unless a hook says otherwise.
// Popup metrics are fixed: every byte is charWidth pixels wide, every line
// lineHeightPx high, the screen is screenWidth x screenHeight.
struct RecordingBackend {
    NrdicPlatform table{};
    std::vector<RecordedMessage> messages;
    std::vector<std::string> opened;    // every path fileOpen was asked for, and every temporary file made
    std::vector<std::string> temporaries; // every temporary file made
    std::vector<std::string> log;       // a line per popup / dialog call
    int fileReads = 0;                  // calls of fileRead
    std::vector<uint64_t> seeks;        // every offset fileSeek was asked for
    std::vector<uint64_t> blockReads;   // every offset fileReadAt was asked for
    std::vector<std::string> infos;     // every path fileInfo was asked for ("" for an open file)
    int64_t bytesRead = 0;

    // Failure injection: return true from a hook to make that call fail
    // as a file system would (the call then does nothing and returns its
    // failure value: null, -1 or 0).  Paths are those the library passed to
    // fileOpen; offset is the file position where a read or write starts,
    // or the target of a seek.  Unset hooks fail nothing.
    std::function<bool(const std::string &path, int mode)> failOpen;
    std::function<bool(const std::string &path, uint64_t offset)> failRead;
    std::function<bool(const std::string &path, uint64_t offset)> failWrite; // later, the close fails too
    std::function<bool(const std::string &path, uint64_t offset)> failSeek;
    std::function<bool(const std::string &path)> failLength;
    std::function<bool(const std::string &path)> failTime;
    std::function<bool(const std::string &path)> failClose;  // written files
    std::function<bool(const std::string &path)> failDelete;
    std::function<bool(const std::string &from, const std::string &to)> failRename;
    std::function<bool(const std::string &path)> failFullPath;
    std::function<bool(const std::string &path)> failInfo;
    // fileCreateTemp asks failOpen with the target's path and
    // NRDIC_FILE_CREATE; its file's path is the temporary one.
    std::function<void(uint64_t offset)> beforeReadAt; // called before every fileReadAt
    // fileRead hands over at most this many bytes a call, as a pipe or a
    // network file may (0: as many as asked for).
    uint32_t readLimit = 0;

    // Popup metrics.
    int charWidth = 8;
    int lineHeightPx = 16;
    int16_t screenWidth = 1024;
    int16_t screenHeight = 768;
    bool popupCreateFails = false;
    // The popup's paint procedure as popupCreate got it; popupUpdate and
    // repaint() call it (drawRect / drawText then log "rect ..." / "text ...").
    NrdicPaintProc paintProc = nullptr;
    void *paintContext = nullptr;
    NrHandle popupHandle = 0;
    void repaint();

    // Build dialog.
    bool dialogCreateFails = false;
    std::vector<std::pair<int, std::string>> dialogTexts; // (id, text) in order
    NrdicCommandProc dialogCommand = nullptr;
    void *dialogContext = nullptr;
    NrHandle lastDialog = 0;
    bool dialogAlive = false;
    // Called at every pumpMessage; return true when a message was handled
    // (for instance after calling pressCancel()).
    std::function<bool()> onPump;
    int pumps = 0;
    std::vector<std::pair<NrHandle, int>> enables; // (window, enable)

    RecordingBackend();
    // Sends the cancel command to the open dialog, as a click would.
    void pressCancel();
};

// A small deterministic generator, so that every run sees the same cases.
struct Lcg {
    uint32_t x;
    uint32_t next()
    {
        x = x * 1664525u + 1013904223u;
        return x >> 8;
    }
};

// A state of the test's own, with the recording backend installed.
struct TestState {
    DicState *st;
    RecordingBackend backend;
    TestState();
    ~TestState();
    TestState(const TestState &) = delete;
    TestState &operator=(const TestState &) = delete;
};

// Gives st the headless backend's own file functions (the look-up then
// watches its files instead of stamping them), keeping the recording
// backend's messages, popup and dialog.
void useHeadlessFiles(DicState *st);

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
struct ScratchDir {
    std::string path;
    ScratchDir();
    ~ScratchDir();
    // A copy would remove the directory when it goes.
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;
    std::string file(const std::string &name) const { return path + "/" + name; }
};

// Files.
// Whether path is a temporary file made beside target ("TARGET.tmp.XXXXXX").
bool isTemporaryOf(const std::string &path, const std::string &target);
// The temporary files beside target that exist now.
std::vector<std::string> temporariesOf(const std::string &target);
void writeFile(const std::string &path, const std::string &bytes);
std::string readFile(const std::string &path);
bool fileExists(const std::string &path);
// Sets a file's modification time (UTC seconds).
void setFileTime(const std::string &path, time_t t);
// Sets a file's modification time one second after another file's.
void setFileTimeAfter(const std::string &path, const std::string &other);

// One block of an index file.
struct TestBlock {
    uint32_t offset;
    std::string key; // padded or cut to 6 bytes when written
    uint16_t length;
};

// The bytes of an index file for the dictionary at dicPath (whose current
// DOS time is stored, unless dosTime overrides it), with headerSize 1024.
std::string makeIndexBytes(const std::string &dicPath, char type,
                           const std::vector<TestBlock> &blocks,
                           int64_t dosTime = -1);

// Loads an index for the dictionary whose path it stores (as a slot naming
// that dictionary would).
int16_t loadStoredIndex(DicState *st, const std::string &indexPath, DicIndexImage **slot);

// A sorted type E dictionary of n records "■w00000 : x" ... with CR LF.
std::string sortedEDictionary(int n);

// Result text of a look-up with a big buffer.
std::string lookUp(DicState *st, DicSettings &s, const std::string &word,
                   const std::string &following = "", int16_t limit = 100,
                   int16_t *result = nullptr);

// Every line of a file as the builder's stream reads it, with the bytes
// each took: through readDicLine (plain: with plainSearch on, byte by
// byte), or where inPlace, taken in place where the stream has a line
// whole (takeDicLine from the line's start, as the record loop takes
// it).  readLimit caps each read of the file (0: none).
using StreamLines = std::vector<std::pair<int, std::string>>;
StreamLines readStreamLines(const std::string &path, bool plain, bool inPlace, uint32_t readLimit);

// Literal Shift-JIS bytes from a UTF-8 text (tests write Japanese as UTF-8).
std::string sjis(const std::string &utf8);

#endif
