// nrdic import: turns the dictionaries people have (EDICT, StarDict, dictd,
// tab-separated lists) into a sorted Shift-JIS dictionary of one of the five
// layouts.  The readers hand records to a DicWriter, which converts them to
// CP932, holds them in one arena, sorts them in the order the builder checks
// and the look-up relies on, and writes one line (P: a pair of lines) each.
#ifndef NRDIC_TOOLS_IMPORT_H
#define NRDIC_TOOLS_IMPORT_H

#include "formats.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <iconv.h>
#include <zlib.h>

// What an import did, printed at its end.
struct ImportCounts {
    uint64_t read = 0;         // entries read from the sources
    uint64_t records = 0;      // records made of them (EDICT: one per written form and reading)
    uint64_t written = 0;      // records written
    uint64_t merged = 0;       // records joined to one with the same headword
    uint64_t cut = 0;          // records whose body was cut to fit the line limit
    uint64_t replaced = 0;     // characters CP932 cannot hold, written as "〓"
    uint64_t skipped = 0;      // entries left out (see skippedWhy)
    uint64_t unmappable = 0;   // ... of them for a character CP932 cannot hold
    uint64_t noHeadword = 0;   // ... of them with an empty headword
    uint64_t badHeadword = 0;  // ... of them whose headword the layout cannot hold
    bool lost() const { return cut > 0 || replaced > 0 || skipped > 0; }
};

// Text into CP932 through iconv, one character at a time where it fails: a
// character CP932 cannot hold (or an invalid sequence) becomes "〓".
class Cp932Converter {
public:
    explicit Cp932Converter(const char *from);
    ~Cp932Converter();
    Cp932Converter(const Cp932Converter &) = delete;
    Cp932Converter &operator=(const Cp932Converter &) = delete;
    bool ok() const { return cd_ != (iconv_t)-1; }
    // Appends the conversion of in to out; the result is the number of
    // characters replaced.
    size_t convert(const std::string &in, std::string &out);

private:
    iconv_t cd_;
    // How to step over a character that cannot be converted: UTF-8 and
    // EUC-JP by their sequences, other encodings byte by byte.
    bool utf8_, eucJp_;
};

struct ImportOptions {
    char type = 0;             // E F P S T; 0: chosen from the headwords
    bool skipUnmappable = false;
};

// Collects records and writes the sorted dictionary.
class DicWriter {
public:
    DicWriter(const ImportOptions &options, ImportCounts &counts) : options_(options), counts_(counts) {}
    // One entry of the source: headword and body in the converter's
    // encoding (already CP932 when conv is null).  Bodies of several lines
    // are joined; control characters become spaces.
    void add(const std::string &headword, const std::string &body, Cp932Converter *conv);
    // For sorting a dictionary as it is: a record (one line, or P's two
    // lines joined by CR LF) written unchanged in the order of its headword;
    // a line written before all records (E and F lines without an entry);
    // one written after them (P's headword line without its body line).
    void addRecord(const std::string &headword, const std::string &text);
    void addLeading(const std::string &text);
    void addTrailing(const std::string &text);
    // The type that will be written: the option, or E when most headwords
    // are English and T when most are Japanese.
    char type() const;
    // Sorts and writes to path (through a temporary file renamed over it).
    // false with error set when it cannot be written.
    bool write(const std::string &path, std::string *error);
    // Bytes held per record beyond its text (for the memory figures).
    static size_t recordOverhead();

private:
    struct Record {
        const char *text;    // headword, NUL, body, NUL in the arena
        uint32_t headLength;
        uint32_t bodyLength; // with kCutBit when the body was cut already
        uint32_t sequence;   // input order, the last tie-break
        DicOrderKeys keys;
    };
    static const uint32_t kCutBit = 0x80000000u;
    void store(const std::string &headword, const std::string &body, bool cut);
    const ImportOptions &options_;
    ImportCounts &counts_;
    // The arena: chunks of several megabytes, so that it never moves (no
    // doubling of a large buffer at its peak).
    std::vector<std::unique_ptr<char[]>> chunks_;
    size_t chunkSize_ = 0, chunkUsed_ = 0;
    std::vector<Record> records_;
    std::vector<std::string> leading_, trailing_;
    bool raw_ = false;
    uint64_t japanese_ = 0, english_ = 0;
    std::string scratchHead_, scratchBody_;
};

// Text input through zlib: gzip-compressed (.gz, dictzip .dz) and plain
// files alike, read line by line or by offset.
class GzInput {
public:
    explicit GzInput(const std::string &path);
    ~GzInput();
    GzInput(const GzInput &) = delete;
    GzInput &operator=(const GzInput &) = delete;
    bool ok() const { return f_ != nullptr; }
    // Reads the next line without its line end (LF, CR LF); false at the end.
    bool readLine(std::string &line);
    // Reads length bytes from the uncompressed offset (forward seeks are
    // cheap, backward ones start over).  false when they are not all there.
    bool readAt(uint64_t offset, uint64_t length, std::string &out);
    bool failed() const { return failed_; }

private:
    gzFile f_ = nullptr;
    std::vector<char> buffer_;
    size_t pos_ = 0, len_ = 0;
    bool eof_ = false, failed_ = false;
    bool fill();
};

// The readers: each adds the entries of its source to the writer; false
// with error set when the source cannot be read.
bool importTsv(const std::vector<std::string> &sources, const std::string &encoding, DicWriter &w,
               ImportCounts &counts, std::string *error);
bool importEdict(const std::vector<std::string> &sources, bool invert, DicWriter &w, ImportCounts &counts,
                 std::string *error);
bool importStardict(const std::vector<std::string> &sources, DicWriter &w, ImportCounts &counts,
                    std::string *error);
bool importDictd(const std::vector<std::string> &sources, DicWriter &w, ImportCounts &counts, std::string *error);

// Shared text helpers of the readers.
std::string trimSpaces(const std::string &s);
bool isValidUtf8(const char *p, size_t n, bool *multiByte);
// source without the first of the extensions it ends with ("x.idx" -> "x").
std::string withoutExtension(const std::string &source, std::initializer_list<const char *> extensions);
// The first existing path of base + each suffix; empty when none exists.
std::string firstExisting(const std::string &base, std::initializer_list<const char *> suffixes);

#endif
