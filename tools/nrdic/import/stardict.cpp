// StarDict databases: NAME.ifo (a "key=value" text), NAME.idx or
// NAME.idx.gz (for each word: UTF-8 text, NUL, offset and size of its data
// in NAME.dict as big-endian numbers of 32 bits, or 64 with
// idxoffsetbits=64) and NAME.dict or NAME.dict.dz (dictzip, read through
// zlib).  A synonym file NAME.syn or NAME.syn.gz (for each synonym: UTF-8
// text, NUL, the number of its word in .idx as 32 bits big-endian) makes
// each synonym a headword with its word's entry.
//
// An entry's data is a list of fields.  With sametypesequence the types are
// given once and the last field runs to the end of the data; otherwise each
// field begins with its type letter.  Lower-case types are NUL-terminated
// text, upper-case ones begin with their size (32 bits, big-endian).  The
// text types are kept, markup (g: Pango, h: HTML, x: XDXF) without its tags.
#include "import.h"

#include <algorithm>

namespace {

struct IdxEntry {
    std::string headword;
    uint64_t offset, size;
};

uint64_t bigEndian(const unsigned char *p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
    return v;
}

// Text without its tags; a few entities and line-breaking tags become text.
std::string withoutMarkup(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '<') {
            size_t close = s.find('>', i);
            if (close == std::string::npos) break;
            std::string tag = s.substr(i + 1, close - i - 1);
            for (char &c : tag) c = (char)std::tolower((unsigned char)c);
            if (tag == "br" || tag == "br/" || tag == "br /" || tag == "/p" || tag == "/div" || tag == "/li")
                out += '\n';
            i = close;
        } else if (s[i] == '&') {
            static const std::pair<const char *, const char *> entities[] = {
                {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&nbsp;", " "}};
            bool done = false;
            for (const auto &e : entities) {
                size_t n = std::strlen(e.first);
                if (s.compare(i, n, e.first) == 0) {
                    out += e.second;
                    i += n - 1;
                    done = true;
                    break;
                }
            }
            if (!done) out += '&';
        } else {
            out += s[i];
        }
    }
    return out;
}

bool isTextType(char t) { return t != 0 && std::strchr("mltygxhk", t) != nullptr; }

// The text of an entry's data: its text fields, one per line.
std::string entryText(const std::string &data, const std::string &sequence)
{
    std::vector<std::pair<char, std::string>> fields;
    size_t i = 0;
    size_t k = 0;
    while (i < data.size()) {
        char type;
        if (!sequence.empty()) {
            if (k >= sequence.size()) break;
            type = sequence[k++];
        } else {
            type = data[i++];
        }
        bool last = !sequence.empty() && k == sequence.size();
        std::string value;
        if (std::islower((unsigned char)type)) {
            size_t end = last ? data.size() : data.find('\0', i);
            if (end == std::string::npos) end = data.size();
            value = data.substr(i, end - i);
            i = end + 1;
        } else {
            uint64_t n = data.size() - i;
            if (!last) {
                if (i + 4 > data.size()) break;
                n = bigEndian((const unsigned char *)data.data() + i, 4);
                i += 4;
            }
            i += (size_t)std::min<uint64_t>(n, data.size() - i);
        }
        if (isTextType(type)) fields.emplace_back(type, value);
    }
    std::string out;
    for (auto &f : fields) {
        std::string t = f.first == 'g' || f.first == 'h' || f.first == 'x' ? withoutMarkup(f.second) : f.second;
        if (f.first == 't' || f.first == 'y') t = "/" + trimSpaces(t) + "/";
        std::string joined;
        size_t start = 0;
        while (start <= t.size()) {
            size_t lf = t.find('\n', start);
            std::string l = trimSpaces(t.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
            if (!l.empty()) {
                if (!joined.empty()) joined += "; ";
                joined += l;
            }
            if (lf == std::string::npos) break;
            start = lf + 1;
        }
        if (joined.empty()) continue;
        if (!out.empty()) out += "; ";
        out += joined;
    }
    return out;
}

// A file's bytes, through zlib (plain or gzip-compressed).
std::string wholeFile(const std::string &path)
{
    std::string all, part;
    GzInput in(path);
    while (in.readAt(all.size(), 1 << 20, part) || !part.empty()) {
        all += part;
        if (part.size() < (1u << 20)) break;
    }
    return all;
}

// Appends an entry for each synonym of the .syn file, with the offset and
// size of the word it names; false with error set on a damaged file.
bool addSynonyms(const std::string &synPath, std::vector<IdxEntry> *entries, std::string *error)
{
    std::string syn = wholeFile(synPath);
    size_t words = entries->size(), i = 0, n = 0;
    while (i < syn.size()) {
        size_t nul = syn.find('\0', i);
        if (nul == std::string::npos || nul + 1 + 4 > syn.size()) {
            *error = synPath + ": cut off after " + std::to_string(n) + " synonyms";
            return false;
        }
        uint64_t word = bigEndian((const unsigned char *)syn.data() + nul + 1, 4);
        if (word >= words) {
            *error = synPath + ": the synonym '" + syn.substr(i, nul - i) + "' names word " + std::to_string(word) +
                     " of " + std::to_string(words);
            return false;
        }
        IdxEntry e{syn.substr(i, nul - i), (*entries)[(size_t)word].offset, (*entries)[(size_t)word].size};
        entries->push_back(std::move(e));
        ++n;
        i = nul + 1 + 4;
    }
    return true;
}

} // namespace

bool importStardict(const std::vector<std::string> &sources, DicWriter &w, ImportCounts &counts,
                    std::string *error)
{
    Cp932Converter conv("UTF-8");
    for (const std::string &source : sources) {
        std::string base = withoutExtension(source, {".ifo", ".idx.gz", ".idx", ".dict.dz", ".dict", ".syn.gz", ".syn"});
        std::string ifoPath = firstExisting(base, {".ifo"});
        std::string idxPath = firstExisting(base, {".idx", ".idx.gz"});
        std::string dictPath = firstExisting(base, {".dict.dz", ".dict"});
        if (ifoPath.empty() || idxPath.empty() || dictPath.empty()) {
            *error = "no " + base + (ifoPath.empty() ? ".ifo" : idxPath.empty() ? ".idx" : ".dict or .dict.dz");
            return false;
        }
        GzInput ifo(ifoPath);
        std::string line, sequence;
        int offsetBytes = 4;
        bool magic = ifo.readLine(line) && trimSpaces(line) == "StarDict's dict ifo file";
        while (ifo.readLine(line)) {
            size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            std::string key = trimSpaces(line.substr(0, eq)), value = trimSpaces(line.substr(eq + 1));
            if (key == "sametypesequence") sequence = value;
            if (key == "idxoffsetbits" && value == "64") offsetBytes = 8;
        }
        if (!magic) {
            *error = ifoPath + ": not a StarDict .ifo file";
            return false;
        }
        std::string idx = wholeFile(idxPath);
        std::vector<IdxEntry> entries;
        size_t i = 0;
        while (i < idx.size()) {
            size_t nul = idx.find('\0', i);
            if (nul == std::string::npos || nul + 1 + offsetBytes + 4 > idx.size()) {
                *error = idxPath + ": cut off after " + std::to_string(entries.size()) + " words";
                return false;
            }
            const unsigned char *p = (const unsigned char *)idx.data() + nul + 1;
            entries.push_back({idx.substr(i, nul - i), bigEndian(p, offsetBytes), bigEndian(p + offsetBytes, 4)});
            i = nul + 1 + offsetBytes + 4;
        }
        std::string().swap(idx);
        std::string synPath = firstExisting(base, {".syn", ".syn.gz"});
        if (!synPath.empty() && !addSynonyms(synPath, &entries, error)) return false;
        std::stable_sort(entries.begin(), entries.end(),
                         [](const IdxEntry &a, const IdxEntry &b) {
                             return a.offset < b.offset || (a.offset == b.offset && a.size < b.size);
                         });
        GzInput dict(dictPath);
        std::string data, text;
        const IdxEntry *previous = nullptr;
        for (IdxEntry &e : entries) {
            // A synonym shares its word's data: read once, right after it.
            if (previous == nullptr || e.offset != previous->offset || e.size != previous->size) {
                if (!dict.readAt(e.offset, e.size, data)) {
                    *error = dictPath + ": the entry of '" + e.headword + "' lies past the end";
                    return false;
                }
                text = entryText(data, sequence);
            }
            previous = &e;
            ++counts.read;
            w.add(e.headword, text, &conv);
            std::string().swap(e.headword);
        }
    }
    return true;
}
