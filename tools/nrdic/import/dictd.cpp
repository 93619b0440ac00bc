// dictd databases: NAME.index (lines "headword TAB offset TAB length", the
// numbers in base64) and NAME.dict or NAME.dict.dz (dictzip, read through
// zlib).  The entries are read in the order of their offsets, so that the
// compressed text is read forward once.
#include "import.h"

#include <algorithm>

namespace {

// A dictd base64 number: digits A-Z a-z 0-9 + /, most significant first.
bool decodeNumber(const std::string &s, uint64_t *out)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (s.empty() || s.size() > 10) return false;
    uint64_t v = 0;
    for (char c : s) {
        size_t d = digits.find(c);
        if (d == std::string::npos) return false;
        v = v * 64 + d;
    }
    *out = v;
    return true;
}

struct IndexEntry {
    std::string headword;
    uint64_t offset, length;
};

// The database's own entries ("00-database-info", "00databaseurl", ...).
bool isDatabaseEntry(const std::string &h)
{
    return h.compare(0, 11, "00-database") == 0 || h.compare(0, 10, "00database") == 0;
}

// The letters and digits of a headword, folded, and every byte of 0x80 or
// more: what dictd keeps of a headword in its index ("120-cell" is listed
// as "120cell").
std::string indexForm(const std::string &s)
{
    std::string out;
    for (unsigned char c : s)
        if (std::isalnum(c) || c >= 0x80) out += (char)std::tolower(c);
    return out;
}

// The body of an entry: its lines joined by "; ".  The first line usually
// repeats the headword with its pronunciations ("apple /ˈæpəl/ <n>"): the
// headword takes its spelling from there, and of the line only the notes
// in angle brackets are kept.
std::string entryBody(const std::string &text, std::string &headword)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        std::string l = trimSpaces(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
        if (!l.empty()) lines.push_back(l);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    if (!lines.empty()) {
        const std::string &first = lines[0];
        size_t end = std::min(first.find(" /"), first.find(" <"));
        std::string spelled = trimSpaces(first.substr(0, end));
        if (!spelled.empty() && indexForm(spelled) == indexForm(headword)) {
            headword = spelled;
            std::string rest = end == std::string::npos ? "" : first.substr(end);
            std::string notes;
            for (size_t open = rest.find('<'); open != std::string::npos; open = rest.find('<', open + 1)) {
                size_t close = rest.find('>', open);
                if (close == std::string::npos) break;
                if (!notes.empty()) notes += ' ';
                notes += rest.substr(open, close - open + 1);
            }
            if (notes.empty()) lines.erase(lines.begin());
            else lines[0] = notes;
        }
    }
    std::string body;
    for (const std::string &l : lines) {
        if (!body.empty()) body += "; ";
        body += l;
    }
    return body;
}

} // namespace

bool importDictd(const std::vector<std::string> &sources, DicWriter &w, ImportCounts &counts, std::string *error)
{
    Cp932Converter conv("UTF-8");
    for (const std::string &source : sources) {
        std::string base = withoutExtension(source, {".index", ".dict.dz", ".dict"});
        std::string indexPath = firstExisting(base, {".index"});
        std::string dictPath = firstExisting(base, {".dict.dz", ".dict"});
        if (indexPath.empty() || dictPath.empty()) {
            *error = "no " + base + (indexPath.empty() ? ".index" : ".dict or .dict.dz");
            return false;
        }
        std::vector<IndexEntry> entries;
        GzInput index(indexPath);
        std::string line;
        for (size_t number = 1; index.readLine(line); ++number) {
            if (line.empty()) continue;
            size_t t1 = line.find('\t');
            size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
            size_t t3 = t2 == std::string::npos ? t2 : line.find('\t', t2 + 1);
            IndexEntry e;
            if (t2 == std::string::npos || !decodeNumber(line.substr(t1 + 1, t2 - t1 - 1), &e.offset) ||
                !decodeNumber(line.substr(t2 + 1, t3 == std::string::npos ? std::string::npos : t3 - t2 - 1),
                              &e.length)) {
                *error = indexPath + ":" + std::to_string(number) + ": not a dictd index line";
                return false;
            }
            e.headword = line.substr(0, t1);
            if (!isDatabaseEntry(e.headword)) entries.push_back(std::move(e));
        }
        std::stable_sort(entries.begin(), entries.end(),
                         [](const IndexEntry &a, const IndexEntry &b) { return a.offset < b.offset; });
        GzInput dict(dictPath);
        std::string text;
        for (IndexEntry &e : entries) {
            if (!dict.readAt(e.offset, e.length, text)) {
                *error = dictPath + ": the entry of '" + e.headword + "' lies past the end";
                return false;
            }
            ++counts.read;
            std::string body = entryBody(text, e.headword);
            w.add(e.headword, body, &conv);
            std::string().swap(e.headword);
        }
    }
    return true;
}
