// Fuzz target: the index loader on arbitrary index bytes, with a real
// dictionary beside the index.
//
// Property: loadDicIndex accepts the file exactly when the stored format
// allows it (magic, header size 256 to 4095, a whole header record, a
// dictionary that opens and has the stored time, a type letter E F P S T,
// an entry part read whole below 65536 bytes, a file of at most 64832
// bytes).  Accepted: no message, the image holds the file's header record
// and its (length - headerSize) / 12 entries byte for byte, and a second
// load of the unchanged file keeps the same image.  Refused: the slot is
// empty and exactly one message box names the file that failed.  An
// accepted index, however hostile its entries (past the end of the
// dictionary, overlapping, of length 0 or 65535), then serves look-ups that
// stay inside the result buffer and show only the dictionary's text.
//
// Input: the index file.  Unless the reserved header byte 27 is 0xFF, the
// dictionary's time stamp and full path are written into the header first,
// so that the checks after the dictionary check are reached.
#include "driver.h"
#include "index_format.h"
#include "index_load.h"
#include "fuzz_support.h"
#include "stored_format.h"
#include "platform.h"

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The dictionary beside the index: type E, CR LF, a few blocks' worth of
// short lines, Japanese headwords and a long one.
std::string fixtureDictionary()
{
    std::string d;
    const char *lines[] = {
        "\x81\xa1" "-- A --",
        "\x81\xa1" "apple : \x82\xe8\x82\xf1\x82\xb2",
        "\x81\xa1" "apple pie : pie",
        "\x81\xa1" "comput : x",
        "\x81\xa1" "compute : \x8cv\x8eZ\x82\xb7\x82\xe9",
        "\x81\xa1" "computer : \x8cv\x8eZ\x8b@",
        "\x81\xa1" "computer science : cs",
        "\x81\xa1" "go : \x8ds\x82\xad",
        "\x81\xa1" "take : \x8e\xe6\x82\xe9",
        "\x81\xa1" "take off : \x97\xa3\x97\xa4\x82\xb7\x82\xe9",
        "\x81\xa1" "take; took : took",
        "\x81\xa1" "went : go\x82\xcc\x89\xdf\x8b\x8e",
        "* comment",
        "\x81\xa1" "\x93\xfa\x96{ : nihon",
        "\x81\xa1" "\x93\xfa\x96{\x8c\xea : nihongo",
    };
    for (const char *l : lines) d += std::string(l) + "\r\n";
    d += "\x81\xa1" + std::string(1200, 'z') + " : " + std::string(1100, 'y') + "\r\n";
    return d;
}

struct Fixture {
    std::string dir, dic, index, dicFull, indexFull, dictionary;
    uint32_t stamp;
    Fixture()
    {
        dir = fuzzDir();
        dic = dir + "/dict.txt";
        index = dir + "/dict.NRI";
        dictionary = fixtureDictionary();
        writeBytes(dic, dictionary.data(), dictionary.size());
        setMtime(dic, 1700000000);
        uint16_t t, d;
        dosTimeFromUnix(1700000000, &t, &d);
        stamp = (uint32_t)t | (uint32_t)d << 16;
        dicFull = resolveFullPath(dic.c_str());
        indexFull = resolveFullPath(index.c_str());
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

uint32_t dosStampOf(const struct stat &sb)
{
    uint16_t t, d;
    dosTimeFromUnix(sb.st_mtime, &t, &d);
    return (uint32_t)t | (uint32_t)d << 16;
}

bool endsWith(const std::string &s, const std::string &tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const char kBroken[] = " \x82\xaa\x89\xf3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7";        // が壊れています
const char kCannotUse[] = " \x82\xf0\x8eg\x97p\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1"; // を使用できません
const char kUpdatedHead[] = " \x82\xaa\x8dX\x90V\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb7\n"; // が更新されています

// What the loader must do with these bytes: the message it shows (empty
// when it accepts them).
std::string expectedMessage(const std::string &b, const Fixture &fx)
{
    std::string broken = fx.indexFull + kBroken;
    if (b.size() < 16 || std::memcmp(b.data(), stored::kMagic, stored::kMagicSize) != 0) return broken;
    if (b.size() < 18) return broken;
    unsigned hs = (unsigned char)b[16] | (unsigned char)b[17] << 8;
    if (hs < 256 || hs > 4095 || b.size() < stored::kHeaderRecord) return broken;
    // The slot's own dictionary is the one checked, whatever path the index
    // stores.
    std::string path = fx.dicFull;
    uint32_t stored = (uint32_t)(unsigned char)b[23] | (uint32_t)(unsigned char)b[24] << 8 |
                      (uint32_t)(unsigned char)b[25] << 16 | (uint32_t)(unsigned char)b[26] << 24;
    struct stat sb;
    if (path.empty() || stat(path.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || access(path.c_str(), R_OK) != 0)
        return path + kCannotUse;
    if (dosStampOf(sb) != stored) return path + kUpdatedHead;
    char type = b[stored::kTypeAt];
    if (std::strchr("EFPST", type) == nullptr || type == '\0') return broken;
    if (b.size() < hs || b.size() - hs >= 65536 || b.size() > stored::kIndexMax) return broken;
    return "";
}

void lookUps(const Fixture &fx)
{
    DicState *st = new DicState;
    FuzzMessages messages;
    initFuzzState(st, &messages);
    DicSettings s{};
    s.dicPath[0] = fx.dic.c_str();
    for (int i = 1; i < NRDIC_SLOTS; ++i) s.dicPath[i] = "";
    s.enabled[0] = 1;
    s.useInflection[0] = 1;
    s.phraseMatch = 1;
    s.fallbackSearch = 1;
    const char *words[] = {"apple", "Went", "comput", "\x93\xfa\x96{\x8c\xea\x8aw", "", "zzzz"};
    int n = 0;
    for (const char *w : words) {
        size_t capacity = n++ % 2 ? 97 : NRDIC_RESULT_SIZE;
        std::vector<char> buf(capacity, 'x');
        int before = messages.count;
        int16_t r = dicStart(st, w, "off", 0, 0, 0, (int16_t)(n % 3 ? 100 : 1), buf.data(), capacity, &s);
        // A block the dictionary does not hold whole shows that the index
        // was not made for it: the slot fails as for an updated dictionary,
        // with nothing of it in the result.
        if (r == 0) {
            FUZZ_CHECK(s.loadOk == 0 && messages.count == before + 1 && buf[0] == '\0');
            FUZZ_CHECK(messages.last.compare(0, fx.dicFull.size() + std::strlen(kUpdatedHead),
                                             fx.dicFull + kUpdatedHead) == 0);
            continue;
        }
        FUZZ_CHECK(r == 1 && s.loadOk == 1 && messages.count == before);
        checkResultText(buf.data(), capacity, {fx.dictionary});
        fuzzNote(w, buf.data());
    }
    freeDicState(st);
    delete st;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 70000) return 0;
    Fixture &fx = fixture();
    std::string b((const char *)data, size);
    bool patched = size >= stored::kHeaderRecord && (unsigned char)b[27] != 0xFF;
    if (patched) {
        for (int i = 0; i < 4; ++i) b[stored::kTimeAt + i] = (char)(fx.stamp >> (8 * i));
        std::memcpy(&b[stored::kPathAt], fx.dicFull.c_str(), fx.dicFull.size() + 1);
    }
    writeBytes(fx.index, b.data(), b.size());

    DicState *st = new DicState;
    FuzzMessages messages;
    initFuzzState(st, &messages);
    DicIndexImage *slot = nullptr;
    std::string want = expectedMessage(b, fx);
    int16_t r = loadDicIndex(st, fx.index.c_str(), fx.dic.c_str(), &slot);
    FUZZ_CHECK(r == 0 || r == 1);
    FUZZ_CHECK((r == 1) == (slot != nullptr));
    FUZZ_CHECK((r == 1) == want.empty());
    if (r == 0) {
        FUZZ_CHECK(messages.count == 1);
        FUZZ_CHECK(endsWith(want, kUpdatedHead) ? messages.last.compare(0, want.size(), want) == 0
                                                 : messages.last == want);
    } else {
        FUZZ_CHECK(messages.count == 0);
        unsigned hs = (unsigned char)b[16] | (unsigned char)b[17] << 8;
        FUZZ_CHECK(std::memcmp(slot->header, b.data(), stored::kHeaderRecord) == 0);
        FUZZ_CHECK(slot->entryCount == (b.size() - hs) / stored::kEntrySize);
        FUZZ_CHECK(std::memcmp(slot->entries, b.data() + hs, (size_t)slot->entryCount * stored::kEntrySize) == 0);
        FUZZ_CHECK(fx.indexFull == slot->indexPath);
        // The unchanged file is a cache hit: the same image stays.
        DicIndexImage *first = slot;
        FUZZ_CHECK(loadDicIndex(st, fx.index.c_str(), fx.dic.c_str(), &slot) == 1 && slot == first && messages.count == 0);
    }
    freeDicIndex(slot);
    freeDicState(st);
    delete st;
    if (r == 1 && patched) lookUps(fx);
    return 0;
}
