// Tab-separated lists: "headword TAB body" per line, in any encoding iconv
// knows (UTF-8 by default, a byte order mark at the start dropped); CR LF
// and LF line ends.  Empty lines are passed over; a line without a TAB is a
// headword with an empty body.
#include "import.h"

bool importTsv(const std::vector<std::string> &sources, const std::string &encoding, DicWriter &w,
               ImportCounts &counts, std::string *error)
{
    Cp932Converter conv(encoding.c_str());
    if (!conv.ok()) {
        *error = "unknown encoding '" + encoding + "' (see iconv -l)";
        return false;
    }
    std::string upper = encoding;
    for (char &c : upper) c = (char)std::toupper((unsigned char)c);
    bool utf8 = upper == "UTF-8" || upper == "UTF8";
    for (const std::string &path : sources) {
        GzInput in(path);
        if (!in.ok()) {
            *error = "cannot read " + path;
            return false;
        }
        std::string line;
        bool first = true;
        while (in.readLine(line)) {
            if (first && utf8 && line.compare(0, 3, "\xef\xbb\xbf") == 0) line.erase(0, 3);
            first = false;
            if (trimSpaces(line).empty()) continue;
            ++counts.read;
            size_t tab = line.find('\t');
            w.add(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1), &conv);
        }
        if (in.failed()) {
            *error = "cannot read " + path + " to its end";
            return false;
        }
    }
    return true;
}
