// Fuzz target: nrdic import of a tab-separated list, and nrdic sort of a
// dictionary, on arbitrary bytes, for each dictionary type.
//
// Property (import): the list's records all end as a written line, a
// line they were merged into, or a counted skip; every line ends with
// CR LF and holds at most 4085 bytes before it (the builder reads it as
// one); an E or F line begins with the mark and not with the mark followed
// by '-' or a digit; and the builder indexes the dictionary with no sort
// error and no invalid line in its log.
// Property (sort): when no line of the input is longer than 4085 bytes,
// the builder logs no sort error for the sorted dictionary, and sorting it
// again changes nothing.
//
// Input: one byte that picks the type ("EFPST"[byte % 5]) and the command
// (byte / 5 even: import, odd: sort), then the list or the dictionary.
#include "build_dialog.h"
#include "fuzz_support.h"
#include "import/import.h"
#include "index_build.h"

#include <string>
#include <vector>

int cmdSort(int argc, char **argv);

namespace {

// Whether a log line of the build of dic is of the given kind: the path,
// the line number, then the kind (a dictionary line quoted in the log may
// hold the same words, so only the start of the log line counts).
bool logHas(const std::string &log, const std::string &dic, const std::string &kind)
{
    std::string text;
    if (!readBytes(log, text)) return false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        if (line.compare(0, dic.size() + 1, dic + " ") != 0) continue;
        size_t i = dic.size() + 1;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') ++i;
        if (line.compare(i, kind.size(), kind) == 0) return true;
    }
    return false;
}

const char kSortErr[] = " : SortErr [";
const char kInvalid[] = " : \x95s\x90\xb3\x82\xc8\x8ds "; // " : 不正な行 "

void checkLines(const std::string &dic, char type)
{
    std::string text;
    FUZZ_CHECK(readBytes(dic, text));
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        FUZZ_CHECK(end != std::string::npos);
        FUZZ_CHECK(end - pos <= DIC_LINE_LIMIT - 1);
        std::string line = text.substr(pos, end - pos);
        FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
        if (type == 'E' || type == 'F') {
            FUZZ_CHECK(line.compare(0, 2, "\x81\xa1") == 0);
            FUZZ_CHECK(line.size() > 2 && line[2] != '-' && (line[2] < '0' || line[2] > '9'));
        }
        pos = end + 2;
    }
}

int16_t build(const std::string &dic, const std::string &index, char type)
{
    DicState *st = new DicState;
    FuzzMessages messages;
    initFuzzState(st, &messages);
    DicBuildOutcome outcome;
    dicMakeIndex(st, 0, dic.c_str(), index.c_str(), type, &outcome);
    delete st;
    return outcome.status;
}

int runSort(const std::string &dic, char type)
{
    std::string t(1, type);
    std::vector<std::string> args = {"sort", dic, "-t", t};
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return cmdSort((int)args.size(), argv.data());
}

bool longestLineFits(const std::string &text)
{
    size_t run = 0;
    for (char c : text) {
        run = c == '\r' || c == '\n' ? 0 : run + 1;
        if (run >= DIC_LINE_LIMIT) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 200000) return 0;
    const char type = "EFPST"[data[0] % 5];
    const bool sort = (data[0] / 5) % 2 == 1;
    std::string input((const char *)data + 1, size - 1);
    const std::string dir = fuzzDir();
    clearDir(dir);
    const std::string source = dir + "/list.tsv", dic = dir + "/d.dic", index = dir + "/d.NRI",
                      log = dir + "/NMKDIC.LOG";
    if (!sort) {
        writeBytes(source, input.data(), input.size());
        ImportOptions options;
        options.type = type;
        options.skipUnmappable = (data[0] / 10) % 2 == 1;
        ImportCounts counts;
        DicWriter w(options, counts);
        std::string error;
        FUZZ_CHECK(importTsv({source}, "UTF-8", w, counts, &error));
        FUZZ_CHECK(w.write(dic, &error));
        fuzzNote("counts", std::to_string(counts.records) + " records " + std::to_string(counts.written) +
                               " written " + std::to_string(counts.merged) + " merged " +
                               std::to_string(counts.skipped) + " skipped");
        FUZZ_CHECK(counts.records == counts.written + counts.merged + counts.skipped);
        FUZZ_CHECK(counts.read == counts.records);
        checkLines(dic, type);
        FUZZ_CHECK(build(dic, index, type) == DIC_BUILD_MADE);
        FUZZ_CHECK(!logHas(log, dic, kSortErr) && !logHas(log, dic, kInvalid));
        return 0;
    }
    writeBytes(dic, input.data(), input.size());
    FUZZ_CHECK(runSort(dic, type) == 0);
    if (!longestLineFits(input)) return 0;
    std::string once;
    FUZZ_CHECK(readBytes(dic, once));
    build(dic, index, type);
    FUZZ_CHECK(!logHas(log, dic, kSortErr));
    FUZZ_CHECK(runSort(dic, type) == 0);
    std::string twice;
    FUZZ_CHECK(readBytes(dic, twice) && twice == once);
    return 0;
}
