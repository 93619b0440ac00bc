// nrdic sort: puts a Shift-JIS dictionary of one of the five layouts into
// the order the index builder checks and the look-up relies on, so that a
// list of one's own can be indexed.  Records are kept byte for byte; line
// ends become CR LF.  E and F lines without an entry (comments, section
// lines) go to the top in their order; lines without the mark, which the
// builder takes for entries (and logs), are sorted with them; empty S and
// T lines are dropped; P keeps its pairs of lines (an odd last line stays
// last).
#include "help_texts.h"
#include "import/import.h"

#include "formats.h"
#include "sjis.h"

#include <cstdio>
#include <cstring>
#include <getopt.h>
#include <string>
#include <vector>

namespace {

// The lines of a text cut at CR, LF or CR LF, as the builder reads them; a
// last line without a line end counts too.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) {
            lines.push_back(text.substr(i));
            break;
        }
        lines.push_back(text.substr(i, end - i));
        i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

// The headword of an E or F entry line as both readers find it: after the
// mark and spaces, up to the colon (or a control byte), without the spaces
// before it.
std::string markedHeadword(const char *text)
{
    const unsigned char *p = (const unsigned char *)text;
    while (*p == ' ') ++p;
    size_t n = 0;
    while (p[n] >= 0x20 && p[n] != ':') n += sjisIsLead(p[n]) && sjisIsTrail(p[n + 1]) ? 2 : 1;
    while (n > 0 && p[n - 1] == ' ') --n;
    return std::string((const char *)p, n);
}

bool readWhole(const std::string &path, std::string &out)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[1 << 16];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

} // namespace

int cmdSort(int argc, char **argv)
{
    std::string output, typeText;
    static const option kOptions[] = {
        {"type", required_argument, nullptr, 't'},
        {"output", required_argument, nullptr, 'o'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    optind = 0;
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":t:o:h", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
        case 't': typeText = optarg; break;
        case 'o': output = optarg; break;
        case 'h': std::fputs(kSortHelp, stdout); return 0;
        case ':': std::fprintf(stderr, "nrdic sort: %s needs a value\n", argv[optind - 1]); return 2;
        default:
            std::fprintf(stderr, "nrdic sort: unknown option '%s'\n", argv[optind - 1]);
            std::fputs("see nrdic sort --help\n", stderr);
            return 2;
        }
    }
    if (optind + 1 != argc || typeText.empty()) {
        std::fputs(optind >= argc ? "nrdic sort: no dictionary given\n"
                   : optind + 1 < argc ? "nrdic sort: only one dictionary at a time\n"
                                       : "nrdic sort: no type given (-t)\n",
                   stderr);
        std::fputs("see nrdic sort --help\n", stderr);
        return 2;
    }
    char type = (char)std::toupper((unsigned char)typeText[0]);
    if (typeText.size() != 1 || !isDicType(type)) {
        std::fprintf(stderr, "nrdic sort: unknown type '%s' (one of E F P S T)\n", typeText.c_str());
        return 2;
    }
    std::string dic = argv[optind];
    if (output.empty()) output = dic;
    std::string text;
    if (!readWhole(dic, text)) {
        std::fprintf(stderr, "nrdic sort: cannot read %s\n", dic.c_str());
        return 1;
    }
    std::vector<std::string> lines = splitLines(text);
    std::string().swap(text);

    ImportOptions options;
    options.type = type;
    ImportCounts counts;
    DicWriter w(options, counts);
    size_t leading = 0, dropped = 0, unmarked = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string &l = lines[i];
        ++counts.read;
        if (type == 'P') {
            if (i + 1 == lines.size()) {
                w.addTrailing(l); // a headword line without its body line: no record, kept last
                continue;
            }
            w.addRecord(l, l + "\r\n" + lines[i + 1]);
            ++i;
        } else if (type == 'E' || type == 'F') {
            const char *after;
            DicLineKind kind = classifyMarkedLine(l.c_str(), &after);
            if (kind == DIC_LINE_NON_ENTRY) {
                w.addLeading(l);
                ++leading;
                continue;
            }
            // A line without the mark is still an entry to the builder,
            // which logs it: it is sorted by its headword like the others.
            if (kind == DIC_LINE_INVALID) ++unmarked;
            w.addRecord(markedHeadword(after), l);
        } else {
            const char *start;
            size_t n = indexedHeadword(type, l.c_str(), &start);
            if (n == 0 && trimSpaces(l).empty()) {
                ++dropped;
                continue;
            }
            w.addRecord(std::string(start, n), l);
        }
        std::string().swap(l);
    }
    std::string error;
    if (!w.write(output, &error)) {
        std::fprintf(stderr, "nrdic sort: %s\n", error.c_str());
        return 1;
    }
    std::fprintf(stderr, "nrdic sort: %s (type %c): %llu records in order", output.c_str(), type,
                 (unsigned long long)counts.written);
    if (leading > 0) std::fprintf(stderr, ", %zu lines without an entry put first", leading);
    if (dropped > 0) std::fprintf(stderr, ", %zu empty lines dropped", dropped);
    if (unmarked > 0) std::fprintf(stderr, ", %zu lines without the mark (nrdic index logs them)", unmarked);
    std::fputs("\n", stderr);
    return 0;
}
