// Fuzz target: the index builder on arbitrary dictionary bytes, for each
// dictionary type.
//
// Property: a build of a readable dictionary into a writable directory
// returns 1, leaves the dictionary byte for byte as it was and leaves no
// file but the dictionary, the index and the log.  When it reports the
// index made, the index is there and loads without a message; it holds the
// 1024-byte header area (bytes 1022 and 1023 zero, the type, the
// dictionary's full path) and whole 12-byte entries; every entry points at
// the start of a record (a line as the builder reads it, with lines cut at
// 4086 bytes; a pair of lines in type P) inside the dictionary, its block
// ends at the end of a record below 11264 bytes, and the blocks follow one
// another without overlapping.  In types P, S and T, where every record is
// an entry line, the blocks cover every whole record from offset 0 on
// without a gap, and each block key is the first six bytes of its first
// headword, padded with spaces.  The log stays exactly when problems were
// counted.  When it reports anything else, no index is there.  The plain
// path (plainSearch) gives the same outcome, index bytes and log bytes.
//
// Input: one byte that picks the type ("EFPST"[byte % 5]), then the
// dictionary.
#include "build_dialog.h"
#include "index_build.h"
#include "index_format.h"
#include "index_load.h"
#include "fuzz_support.h"
#include "stored_format.h"
#include "platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

struct Line {
    size_t start, end;  // end: after the line break
    size_t textEnd;     // end of the line's text, before its break
};

// The lines of the dictionary as the builder reads them: a break is CR, LF
// or CR LF; a line of 4086 bytes is returned as it is, the rest of it is
// the next line; bytes after the last break belong to no line.
std::vector<Line> linesOf(const std::string &d)
{
    std::vector<Line> lines;
    size_t pos = 0, n = d.size();
    while (pos < n) {
        size_t i = pos;
        while (i < n && i - pos < stored::kLineLimit && d[i] != '\r' && d[i] != '\n') ++i;
        if (i - pos == stored::kLineLimit) {
            lines.push_back({pos, i, i});
            pos = i;
        } else if (i < n) {
            size_t next = d[i] == '\r' && i + 1 < n && d[i + 1] == '\n' ? i + 2 : i + 1;
            lines.push_back({pos, next, i});
            pos = next;
        } else {
            break;
        }
    }
    return lines;
}

uint32_t le32(const std::string &b, size_t at)
{
    return (uint32_t)(unsigned char)b[at] | (uint32_t)(unsigned char)b[at + 1] << 8 |
           (uint32_t)(unsigned char)b[at + 2] << 16 | (uint32_t)(unsigned char)b[at + 3] << 24;
}

// The block key of a record of type P, S or T: the first six bytes of its
// indexed headword (the line read as a C string), padded with spaces.
std::string keyOf(const std::string &d, const Line &l, char type)
{
    std::string text = d.substr(l.start, l.textEnd - l.start);
    text = text.substr(0, text.find('\0'));
    std::string head;
    if (type == 'P') {
        head = text;
    } else {
        size_t i = text.find_first_not_of(' ');
        if (i == std::string::npos) i = text.size();
        size_t j = i;
        if (type == 'T')
            while (j < text.size() && (unsigned char)text[j] >= 0x20) ++j;
        else
            while (j < text.size() && text[j] != ' ') ++j;
        head = text.substr(i, j - i);
    }
    head = head.substr(0, stored::kKeySize);
    head.resize(stored::kKeySize, ' ');
    return head;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 300000) return 0;
    const char type = "EFPST"[data[0] % 5];
    std::string dictionary((const char *)data + 1, size - 1);
    const std::string dir = fuzzDir();
    clearDir(dir);
    const std::string dic = dir + "/d.dic", index = dir + "/d.NRI", log = dir + "/NMKDIC.LOG";
    writeBytes(dic, dictionary.data(), dictionary.size());

    DicState *st = new DicState;
    FuzzMessages messages;
    initFuzzState(st, &messages);
    DicBuildOutcome outcome;
    int16_t r = dicMakeIndex(st, 0, dic.c_str(), index.c_str(), type, &outcome);
    FUZZ_CHECK(r == 1);
    FUZZ_CHECK(messages.count == 1);

    std::string after;
    FUZZ_CHECK(readBytes(dic, after) && after == dictionary);
    for (const std::string &name : listDir(dir)) FUZZ_CHECK(name == "d.dic" || name == "d.NRI" || name == "NMKDIC.LOG");

    bool made = outcome.status == DIC_BUILD_MADE;
    fuzzNote("build status", std::to_string(outcome.status) + " errors " + std::to_string(outcome.errorCount));
    FUZZ_CHECK(pathExists(index) == made);
    if (made) {
        FUZZ_CHECK(pathExists(log) == (outcome.errorCount > 0));
        DicIndexImage *img = nullptr;
        FUZZ_CHECK(loadDicIndex(st, index.c_str(), dic.c_str(), &img) == 1 && messages.count == 1);
        std::string b;
        FUZZ_CHECK(readBytes(index, b));
        FUZZ_CHECK(b.size() >= stored::kHeaderArea && (b.size() - stored::kHeaderArea) % stored::kEntrySize == 0);
        FUZZ_CHECK(b[1022] == 0 && b[1023] == 0 && b[stored::kTypeAt] == type);
        FUZZ_CHECK(resolveFullPath(dic.c_str()) == dicFullPath(img));
        size_t count = (b.size() - stored::kHeaderArea) / stored::kEntrySize;
        FUZZ_CHECK(img->entryCount == count);

        std::vector<Line> lines = linesOf(dictionary);
        // Records: a line, or in type P a whole pair of lines.
        std::vector<Line> records;
        for (size_t i = 0; i < lines.size(); i += type == 'P' ? 2 : 1) {
            if (type == 'P' && i + 1 >= lines.size()) break;
            Line rec = lines[i];
            if (type == 'P') rec.end = lines[i + 1].end;
            records.push_back(rec);
        }
        std::vector<size_t> starts, ends;
        for (const Line &l : records) {
            starts.push_back(l.start);
            ends.push_back(l.end);
        }
        size_t previousEnd = 0;
        for (size_t i = 0; i < count; ++i) {
            size_t at = stored::kHeaderArea + i * stored::kEntrySize;
            uint32_t offset = le32(b, at);
            uint16_t length = (uint16_t)((unsigned char)b[at + 10] | (unsigned char)b[at + 11] << 8);
            FUZZ_CHECK(length > 0 && length < stored::kBlockLimit);
            FUZZ_CHECK(offset >= previousEnd);
            auto s = std::lower_bound(starts.begin(), starts.end(), offset);
            FUZZ_CHECK(s != starts.end() && *s == offset);
            FUZZ_CHECK(std::binary_search(ends.begin(), ends.end(), (size_t)offset + length));
            if (type != 'E' && type != 'F') {
                FUZZ_CHECK(offset == previousEnd);
                const Line &first = records[(size_t)(s - starts.begin())];
                FUZZ_CHECK(b.compare(at + 4, stored::kKeySize, keyOf(dictionary, first, type)) == 0);
            }
            previousEnd = (size_t)offset + length;
        }
        if (type != 'E' && type != 'F') FUZZ_CHECK(previousEnd == (records.empty() ? 0 : records.back().end));
        freeDicIndex(img);
    }

    // The plain path gives the same outcome, index and log, byte for byte.
    std::string fastIndex, fastLog, plainIndex, plainLog;
    if (pathExists(index)) FUZZ_CHECK(readBytes(index, fastIndex));
    if (pathExists(log)) FUZZ_CHECK(readBytes(log, fastLog));
    std::remove(log.c_str());
    const std::string plainPath = dir + "/p.NRI";
    DicState *ps = new DicState;
    FuzzMessages plainMessages;
    initFuzzState(ps, &plainMessages);
    ps->plainSearch = 1;
    DicBuildOutcome plain;
    FUZZ_CHECK(dicMakeIndex(ps, 0, dic.c_str(), plainPath.c_str(), type, &plain) == 1);
    FUZZ_CHECK(plain.status == outcome.status && plain.errorCount == outcome.errorCount);
    if (pathExists(plainPath)) FUZZ_CHECK(readBytes(plainPath, plainIndex));
    if (pathExists(log)) FUZZ_CHECK(readBytes(log, plainLog));
    FUZZ_CHECK(plainIndex == fastIndex && plainLog == fastLog);
    freeDicState(ps);
    delete ps;

    freeDicState(st);
    delete st;
    return 0;
}
