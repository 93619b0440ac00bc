/*
 * Gives tests a library state whose callbacks run through a recorder, plus helpers that make, date
 * and read files. The RecordingBackend constructor fills a table with the rec functions and sets
 * its user pointer to itself; they turn that pointer back into the recorder and note the call or
 * ask a hook whether it should fail. File calls then go on to the headless platform, while window
 * and dialog calls open no real window and answer from the recorder's fields. TestState merges the
 * table into a new DicState; hooks are looked up at each call, so a test may set them afterwards.
 */
#include "test_support.h"

#include "build_stream.h"
#include "index_load.h"
#include "driver.h"
#include "platform.h"
#include "stored_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Each file the recording backend opens remembers its path, mode and
// position, so that hooks can decide by name and place.
struct RecFile {
    void *inner;
    std::string path;
    int mode;
    uint64_t position; // where the next read or write starts
    bool failed;       // a write failed: the close reports it
};

RecordingBackend *self(void *user) { return (RecordingBackend *)user; }
const NrdicPlatform &base() { return *headlessPlatform(); }

// An unset hook lets the call through, so a test sets just the hooks it needs; a hook that returns
// true makes the call fail.
template <typename Hook, typename... Args> bool fails(const Hook &hook, Args &&...args)
{
    return hook && hook(std::forward<Args>(args)...);
}

void recMessageBox(void *user, NrHandle owner, const char *text, const char *title)
{
    self(user)->messages.push_back({owner, text ? text : "", title ? title : ""});
}

void *recOpen(void *user, const char *path, int mode)
{
    RecordingBackend *b = self(user);
    b->opened.push_back(path ? path : "");
    if (fails(b->failOpen, path ? path : "", mode)) return nullptr;
    void *inner = base().fileOpen(nullptr, path, mode);
    if (inner == nullptr) return nullptr;
    // Owned by the code that opened the file until recClose deletes it.
    return new RecFile{inner, path, mode, 0, false};
}

// A temporary file: failOpen sees the path it is made beside, with the
// mode NRDIC_FILE_CREATE; the file's own name is what the other hooks see.
void *recCreateTemp(void *user, const char *path, char *tempPath, size_t capacity)
{
    RecordingBackend *b = self(user);
    if (fails(b->failOpen, path ? path : "", NRDIC_FILE_CREATE)) return nullptr;
    void *inner = base().fileCreateTemp(nullptr, path, tempPath, capacity);
    if (inner == nullptr) return nullptr;
    // Noted only once the file exists, because the headless call is what fills in tempPath;
    // recOpen also notes opens that fail.
    b->opened.push_back(tempPath);
    b->temporaries.push_back(tempPath);
    return new RecFile{inner, tempPath, NRDIC_FILE_CREATE, 0, false};
}

int32_t recRead(void *user, void *file, void *buf, uint32_t n)
{
    RecordingBackend *b = self(user);
    RecFile *f = (RecFile *)file;
    ++b->fileReads;
    if (fails(b->failRead, f->path, f->position)) return -1;
    // Zero means no limit. With a limit of 7, a request for 100 bytes yields at most 7, so the
    // caller has to ask again for the rest.
    if (b->readLimit != 0 && n > b->readLimit) n = b->readLimit;
    int32_t r = base().fileRead(nullptr, f->inner, buf, n);
    if (r > 0) {
        b->bytesRead += r;
        f->position += (uint32_t)r;
    }
    return r;
}

int16_t recWrite(void *user, void *file, const void *data, uint32_t n)
{
    RecordingBackend *b = self(user);
    RecFile *f = (RecFile *)file;
    if (fails(b->failWrite, f->path, f->position)) {
        // Kept so that the close fails too, even if later writes to this file succeed.
        f->failed = true;
        return 0;
    }
    f->position += n;
    return base().fileWrite(nullptr, f->inner, data, n);
}

int16_t recSeek(void *user, void *file, uint64_t off)
{
    RecordingBackend *b = self(user);
    RecFile *f = (RecFile *)file;
    b->seeks.push_back(off);
    if (fails(b->failSeek, f->path, off)) return 0;
    int16_t ok = base().fileSeek(nullptr, f->inner, off);
    if (ok) f->position = off;
    return ok;
}
// Takes its own offset and leaves position alone, so the failRead hook is given off here.
// readLimit does not apply.
int32_t recReadAt(void *user, void *file, uint64_t off, void *buf, uint32_t n)
{
    RecordingBackend *b = self(user);
    RecFile *f = (RecFile *)file;
    b->blockReads.push_back(off);
    if (b->beforeReadAt) b->beforeReadAt(off);
    if (fails(b->failRead, f->path, off)) return -1;
    int32_t r = base().fileReadAt(nullptr, f->inner, off, buf, n);
    // Counted after the hook, so a read the hook refuses appears in blockReads but not in
    // fileReads; recRead counts refused reads as well.
    ++b->fileReads;
    if (r > 0) b->bytesRead += r;
    return r;
}

int16_t recInfoOpen(void *user, void *file, NrdicFileInfo *info)
{
    RecordingBackend *b = self(user);
    RecFile *f = (RecFile *)file;
    b->infos.push_back("");
    if (fails(b->failInfo, f->path)) return 0;
    return base().fileInfoOpen(nullptr, f->inner, info);
}

int64_t recLength(void *user, void *file)
{
    RecFile *f = (RecFile *)file;
    if (fails(self(user)->failLength, f->path)) return -1;
    return base().fileLength(nullptr, f->inner);
}

int16_t recTime(void *user, void *file, uint16_t *t, uint16_t *d)
{
    RecFile *f = (RecFile *)file;
    if (fails(self(user)->failTime, f->path)) return 0;
    return base().fileTime(nullptr, f->inner, t, d);
}

// Closes the inner file and deletes the record whatever the answer, so the handle is gone even
// when 0 is returned. A file opened for reading never asks failClose and gives the headless
// answer.
int16_t recClose(void *user, void *file)
{
    RecordingBackend *b = self(user);
    RecFile *f = (RecFile *)file;
    int16_t ok = base().fileClose(nullptr, f->inner);
    if (f->mode != NRDIC_FILE_READ && (f->failed || fails(b->failClose, f->path))) ok = 0;
    delete f;
    return ok;
}

int16_t recDelete(void *user, const char *path)
{
    if (fails(self(user)->failDelete, path)) return 0;
    return base().fileDelete(nullptr, path);
}

int16_t recRename(void *user, const char *from, const char *to)
{
    if (fails(self(user)->failRename, from, to)) return 0;
    return base().fileRename(nullptr, from, to);
}

int16_t recInfo(void *user, const char *path, NrdicFileInfo *info)
{
    self(user)->infos.push_back(path ? path : "");
    if (fails(self(user)->failInfo, path)) return 0;
    return base().fileInfo(nullptr, path, info);
}

int16_t recFullPath(void *user, const char *path, char *out, size_t capacity)
{
    if (fails(self(user)->failFullPath, path)) return 0;
    return base().fullPath(nullptr, path, out, capacity);
}

// Keeps the paint procedure and its context for repaint. A refused creation is still logged but
// leaves the earlier ones in place.
NrHandle recPopupCreate(void *user, NrdicPaintProc paint, void *context)
{
    RecordingBackend *b = self(user);
    b->log.push_back("popupCreate");
    if (b->popupCreateFails) return 0;
    b->paintProc = paint;
    b->paintContext = context;
    b->popupHandle = (NrHandle)0x5050;
    return b->popupHandle;
}

void recScreen(void *user, int16_t, int16_t, int16_t *w, int16_t *h)
{
    *w = self(user)->screenWidth;
    *h = self(user)->screenHeight;
}

// Each byte is equally wide, so a two-byte Shift-JIS character counts double: with charWidth 8,
// two of them (4 bytes) measure 32.
int16_t recTextWidth(void *user, NrHandle, const char *, int32_t n) { return (int16_t)(n * self(user)->charWidth); }
int16_t recLineHeight(void *user, NrHandle) { return (int16_t)self(user)->lineHeightPx; }

void recMove(void *user, NrHandle, int16_t x, int16_t y, int16_t w, int16_t h)
{
    std::ostringstream s;
    s << "move " << x << "," << y << " " << w << "x" << h;
    self(user)->log.push_back(s.str());
}

void recShow(void *user, NrHandle, int16_t show) { self(user)->log.push_back(show ? "show" : "hide"); }
// Paints inside the call, so the log shows the drawing directly after its update entry.
void recUpdate(void *user, NrHandle) { self(user)->log.push_back("update"); self(user)->repaint(); }

void recDrawRect(void *user, NrHandle, int16_t l, int16_t t, int16_t r, int16_t b, uint32_t fill, uint32_t frame)
{
    std::ostringstream s;
    // std::hex holds for each number after it, so coordinates are logged in decimal and both
    // colours in hex: a fill of 255 appears as ff.
    s << "rect " << l << "," << t << "," << r << "," << b << std::hex << " fill " << fill << " frame " << frame;
    self(user)->log.push_back(s.str());
}

void recDrawText(void *user, NrHandle, NrHandle font, int16_t x, int16_t y, const char *text, int32_t n,
                 uint32_t color, uint32_t back, int16_t clipBottom)
{
    std::ostringstream s;
    s << "text " << x << "," << y << " clip " << clipBottom << " font " << font << std::hex << " color " << color
      << " back " << back << " [" << std::string(text, (size_t)n) << "]";
    self(user)->log.push_back(s.str());
}

NrHandle recDialogCreate(void *user, const NrdicDialogTemplate *tmpl, NrHandle owner, NrdicCommandProc command,
                         void *context)
{
    RecordingBackend *b = self(user);
    b->log.push_back(std::string("dialogCreate ") + (tmpl && tmpl->name ? tmpl->name : "?") + " owner " +
                     std::to_string(owner));
    if (b->dialogCreateFails) return 0;
    b->dialogCommand = command;
    b->dialogContext = context;
    b->lastDialog = (NrHandle)0xD1A;
    b->dialogAlive = true;
    return b->lastDialog;
}

void recDialogSetText(void *user, NrHandle, int id, const char *text)
{
    self(user)->dialogTexts.push_back({id, text ? text : ""});
}

void recDialogShow(void *user, NrHandle) { self(user)->log.push_back("dialogShow"); }
int16_t recDialogExists(void *user, NrHandle d) { return self(user)->dialogAlive && d == self(user)->lastDialog; }
void recDialogDestroy(void *user, NrHandle)
{
    self(user)->dialogAlive = false;
    self(user)->log.push_back("dialogDestroy");
}
void recEnable(void *user, NrHandle w, int16_t e)
{
    self(user)->enables.push_back({w, e});
    self(user)->log.push_back(std::string(e ? "enable " : "disable ") + std::to_string(w));
}
// Without a hook the answer is 0. The hook runs inside the pump, so a test can act in
// mid-operation, for instance by calling pressCancel.
int16_t recPump(void *user, NrHandle)
{
    RecordingBackend *b = self(user);
    ++b->pumps;
    return b->onPump && b->onPump() ? 1 : 0;
}

} // namespace

RecordingBackend::RecordingBackend()
{
    table.size = sizeof(NrdicPlatform);
    // The table carries this object's address, so the recorder must not move and must outlive each
    // state that uses the table.
    table.user = this;
    table.messageBox = recMessageBox;
    table.fileOpen = recOpen;
    table.fileRead = recRead;
    table.fileWrite = recWrite;
    table.fileSeek = recSeek;
    table.fileLength = recLength;
    table.fileTime = recTime;
    table.fileClose = recClose;
    table.fileCreateTemp = recCreateTemp;
    table.fileDelete = recDelete;
    table.fileRename = recRename;
    table.fullPath = recFullPath;
    table.fileReadAt = recReadAt;
    table.fileInfoOpen = recInfoOpen;
    table.fileInfo = recInfo;
    table.popupCreate = recPopupCreate;
    table.screenSize = recScreen;
    table.textWidth = recTextWidth;
    table.lineHeight = recLineHeight;
    table.popupMove = recMove;
    table.popupShow = recShow;
    table.popupUpdate = recUpdate;
    table.drawRect = recDrawRect;
    table.drawText = recDrawText;
    table.dialogCreate = recDialogCreate;
    table.dialogSetText = recDialogSetText;
    table.dialogShow = recDialogShow;
    table.dialogExists = recDialogExists;
    table.dialogDestroy = recDialogDestroy;
    table.enableWindow = recEnable;
    table.pumpMessage = recPump;
}

void RecordingBackend::repaint()
{
    if (paintProc) paintProc(paintContext, popupHandle);
}

// Calls the kept command procedure as a click on Cancel would. After recDialogDestroy it does
// nothing, so a context that may be gone is not used.
void RecordingBackend::pressCancel()
{
    if (dialogAlive && dialogCommand) dialogCommand(dialogContext, lastDialog, NRDIC_ID_CANCEL);
}

TestState::TestState()
{
    st = new DicState;
    initDicState(st);
    // Merged after initDicState, so that setting up the state cannot overwrite the recorder's
    // callbacks.
    mergePlatform(&st->platform, &backend.table);
}

// Takes the recorder out of file access: file hooks, counts and readLimit stop applying, while
// message, popup and dialog calls still reach it. Call it with no file open, since a handle from
// recOpen is a RecFile, which the headless functions cannot use.
void useHeadlessFiles(DicState *st)
{
    const NrdicPlatform &h = *headlessPlatform();
    NrdicPlatform &p = st->platform;
    p.fileOpen = h.fileOpen;
    p.fileRead = h.fileRead;
    p.fileWrite = h.fileWrite;
    p.fileSeek = h.fileSeek;
    p.fileLength = h.fileLength;
    p.fileTime = h.fileTime;
    p.fileClose = h.fileClose;
    p.fileDelete = h.fileDelete;
    p.fileRename = h.fileRename;
    p.fullPath = h.fullPath;
    p.fileInfo = h.fileInfo;
    p.fileCreateTemp = h.fileCreateTemp;
    p.fileInfoOpen = h.fileInfoOpen;
    p.fileReadAt = h.fileReadAt;
}

TestState::~TestState()
{
    freeDicState(st);
    delete st;
}

ScratchDir::ScratchDir()
{
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/nrdic-test-XXXXXX";
    // mkdtemp writes the final name over the six X characters, so it needs a writable buffer
    // ending in NUL. If it fails, path stays empty and the destructor removes nothing.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    char *made = mkdtemp(buf.data());
    path = made ? made : "";
}

ScratchDir::~ScratchDir()
{
    if (path.empty()) return;
    // Takes the filesystem errors, which would end the test program if thrown from a destructor.
    std::error_code ec;
    // Restore permissions first: tests make files and folders unreadable.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path, ec);
}

void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

// A file that cannot be opened reads as empty; fileExists tells a missing file from an empty one.
std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

bool fileExists(const std::string &path)
{
    struct stat sb;
    return stat(path.c_str(), &sb) == 0;
}

// Exactly six characters must follow the prefix: for a.nri, a.nri.tmp.Ab12Cd matches and
// a.nri.tmp.Ab12C does not.
bool isTemporaryOf(const std::string &path, const std::string &target)
{
    std::string prefix = target + ".tmp.";
    return path.size() == prefix.size() + 6 && path.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> temporariesOf(const std::string &target)
{
    std::vector<std::string> found;
    std::filesystem::path dir = std::filesystem::path(target).parent_path();
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(dir.empty() ? "." : dir, ec)) {
        // Spelled with the same folder text as target, because isTemporaryOf compares plain text.
        // For a bare x.nri the current folder is listed, yet the names get no ./ in front.
        std::string p = (dir.empty() ? std::string() : dir.string() + "/") + e.path().filename().string();
        if (isTemporaryOf(p, target)) found.push_back(p);
    }
    return found;
}

void setFileTime(const std::string &path, time_t t)
{
    struct utimbuf u{t, t};
    utime(path.c_str(), &u);
}

void setFileTimeAfter(const std::string &path, const std::string &other)
{
    struct stat sb{};
    stat(other.c_str(), &sb);
    // Leaves the access time as it is and sets the modification time one second past that of
    // other, however quickly the two files were written.
    struct timespec times[2] = {{0, UTIME_OMIT}, {sb.st_mtim.tv_sec + 1, sb.st_mtim.tv_nsec}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// An index in the stored format (support/stored_format.h).
std::string makeIndexBytes(const std::string &dicPath, char type, const std::vector<TestBlock> &blocks,
                           int64_t dosTime)
{
    using namespace stored;
    std::string out(kHeaderArea, '\0');
    out.replace(0, kMagicSize, kMagic, kMagicSize);
    out[kHeaderSizeAt] = (char)(kHeaderArea & 0xFF);
    out[kHeaderSizeAt + 1] = (char)(kHeaderArea >> 8);
    // Low byte first: 11264 is 0x2C00, stored as 00 2C. The upper two of the four bytes keep the
    // zeros out was filled with.
    out[kBlockLimitAt] = (char)(kBlockLimit & 0xFF);
    out[kBlockLimitAt + 1] = (char)(kBlockLimit >> 8);
    out[kTypeAt] = type;
    uint32_t stamp;
    // Zero or more is stored as given, so a test can choose a stamp that differs from the
    // dictionary's; a negative value takes the file's own time, in UTC.
    if (dosTime >= 0) {
        stamp = (uint32_t)dosTime;
    } else {
        struct stat sb{};
        stat(dicPath.c_str(), &sb);
        struct tm tm{};
        gmtime_r(&sb.st_mtime, &tm);
        // Seconds are held in steps of two: 13:45:30 gives 26624 + 1440 + 15 = 28079, and 13:45:31
        // gives the same.
        uint32_t t = (uint32_t)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
        // DOS years start at 1980 but tm_year at 1900, and tm_mon counts from 0. Year 2020, month
        // 9, day 14 gives 20480 + 288 + 14 = 20782.
        uint32_t d = (uint32_t)((tm.tm_year - 80) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
        stamp = t | d << 16;
    }
    for (int i = 0; i < 4; ++i) out[kTimeAt + i] = (char)(stamp >> (8 * i));
    std::string full = resolveFullPath(dicPath.c_str());
    if (full.empty()) full = dicPath;
    // Copies at most 269 bytes, so the field keeps a closing NUL. It replaces as many bytes as it
    // inserts, which keeps the header at 1024 bytes and the entries where the header says they
    // begin.
    out.replace(kPathAt, std::min(full.size(), kPathField - 1), full, 0, kPathField - 1);
    for (const TestBlock &b : blocks) {
        char e[kEntrySize];
        for (int i = 0; i < 4; ++i) e[i] = (char)(b.offset >> (8 * i));
        // A short key is filled up with spaces, not zeros, and a longer one is cut at six bytes.
        for (size_t i = 0; i < kKeySize; ++i) e[4 + i] = i < b.key.size() ? b.key[i] : ' ';
        e[10] = (char)(b.length & 0xFF);
        e[11] = (char)(b.length >> 8);
        out.append(e, sizeof e);
    }
    return out;
}

int16_t loadStoredIndex(DicState *st, const std::string &indexPath, DicIndexImage **slot)
{
    std::string bytes = readFile(indexPath);
    std::string stored;
    // Uses the path stored in the index itself as the dictionary's path. The copy stops at the
    // first NUL, or at the end of bytes if the file was cut short inside the path.
    if (bytes.size() > (size_t)DIC_HDR_PATH) stored = std::string(bytes.c_str() + DIC_HDR_PATH);
    return loadDicIndex(st, indexPath.c_str(), stored.c_str(), slot);
}

// Leading zeros make byte order match number order, as w00009 sorts before w00010; this holds for
// n up to 100000. Each line is then 14 bytes, so line i starts at offset 14 * i.
std::string sortedEDictionary(int n)
{
    std::string bytes;
    for (int i = 0; i < n; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "\x81\xa1w%05d : x\r\n", i);
        bytes += line;
    }
    return bytes;
}

std::string lookUp(DicState *st, DicSettings &s, const std::string &word, const std::string &following,
                   int16_t limit, int16_t *result)
{
    // Filled with x rather than zeros, so the returned text ends correctly only if the look-up
    // writes the closing NUL itself.
    std::vector<char> buf(NRDIC_RESULT_SIZE, 'x');
    int16_t r = dicStart(st, word.c_str(), following.c_str(), 0, 0, 0, limit, buf.data(), buf.size(), &s);
    if (result) *result = r;
    return std::string(buf.data());
}

std::string sjis(const std::string &utf8)
{
    std::string out;
    convertUtf8ToCp932(utf8, out, false);
    return out;
}

// Returns each line's result number and text. With inPlace it first tries the line inside the
// stream's buffer and falls back to the copying reader when that gives nothing; both advance the
// same stream, so the order holds. A file that does not open gives an empty list.
StreamLines readStreamLines(const std::string &path, bool plain, bool inPlace, uint32_t readLimit)
{
    TestState ts;
    ts.st->plainSearch = plain;
    ts.backend.readLimit = readLimit;
    NrdicPlatform &p = ts.st->platform;
    StreamLines out;
    void *f = p.fileOpen(p.user, path.c_str(), NRDIC_FILE_READ);
    if (f == nullptr) return out;
    auto stream = std::make_unique<DicReadStream>();
    openDicReadStream(stream.get(), ts.st, f);
    char buf[DIC_LINE_BUFFER];
    for (;;) {
        size_t avail, length;
        const char *ahead = inPlace ? dicLineAhead(stream.get(), &avail) : nullptr;
        if (ahead != nullptr) {
            if (int16_t n = takeDicLine(stream.get(), 0, &length)) {
                // The line in the buffer has no NUL of its own, so length bounds the copy. strnlen
                // also stops at a NUL within the line, as the copy from buf below does, so both
                // ways give comparable text.
                out.push_back({n, std::string(ahead, strnlen(ahead, length))});
                continue;
            }
        }
        int16_t n = readDicLine(buf, DIC_LINE_LIMIT, stream.get());
        // The loop ends only here: a 0 from takeDicLine just passes the line on to the copying
        // reader.
        if (n == 0) break;
        out.push_back({n, std::string(buf)});
    }
    p.fileClose(p.user, f);
    return out;
}
