// EDICT and EDICT2 files: "KANJI1;KANJI2 [KANA1;KANA2] /gloss/gloss/.../",
// or "KANA /gloss/.../", in EUC-JP or UTF-8 (told apart by the first 64 KB).
// The separators are ASCII, which neither encoding uses inside a character,
// so lines are cut before they are converted.
#include "import.h"

namespace {

// Splits at separator, outside parentheses: "かな(漢字1;漢字2);かな2".
std::vector<std::string> splitOutside(const std::string &s, char separator)
{
    std::vector<std::string> out;
    std::string part;
    int depth = 0;
    for (char c : s) {
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == separator && depth == 0) {
            out.push_back(trimSpaces(part));
            part.clear();
        } else {
            part += c;
        }
    }
    out.push_back(trimSpaces(part));
    return out;
}

// A written form or reading with its notes: "日本(P)", "にほん(日本)".
struct Form {
    std::string text;
    std::vector<std::string> only; // the written forms a reading belongs to; empty: all
    bool noKanji = false;
};

Form parseForm(const std::string &s)
{
    Form f;
    size_t open = s.find('(');
    f.text = trimSpaces(s.substr(0, open));
    while (open != std::string::npos) {
        size_t close = s.find(')', open);
        std::string note = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        if (note == "nokanji") f.noKanji = true;
        // Notes of EDICT2 are ASCII words (P, ik, ok, oK, ateji ...); one
        // that is not names the written forms of a reading.
        bool ascii = true;
        for (unsigned char c : note) ascii = ascii && c < 0x80;
        if (!ascii)
            for (const std::string &k : splitOutside(note, ';')) f.only.push_back(k);
        open = close == std::string::npos ? close : s.find('(', close);
    }
    return f;
}

std::vector<Form> parseForms(const std::string &s)
{
    std::vector<Form> out;
    for (const std::string &part : splitOutside(s, ';')) {
        Form f = parseForm(part);
        if (!f.text.empty()) out.push_back(f);
    }
    return out;
}

// The gloss fields, without the entry's sequence number and its "(P)".
std::vector<std::string> parseGlosses(const std::string &s)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        size_t slash = s.find('/', start);
        std::string g = trimSpaces(s.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (!g.empty() && g != "(P)" && g.compare(0, 4, "EntL") != 0) out.push_back(g);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return out;
}

// The English headword of a gloss: without parenthesised notes, without
// the "to " of verbs.
std::string glossHeadword(const std::string &g)
{
    std::string out;
    int depth = 0;
    for (char c : g) {
        if (c == '(') ++depth;
        else if (c == ')' && depth > 0) --depth;
        else if (depth == 0) out += c;
    }
    std::string collapsed;
    for (char c : out) {
        if (c == ' ' && (collapsed.empty() || collapsed.back() == ' ')) continue;
        collapsed += c;
    }
    collapsed = trimSpaces(collapsed);
    if (collapsed.compare(0, 3, "to ") == 0) collapsed = trimSpaces(collapsed.substr(3));
    return collapsed;
}

std::string joined(const std::vector<std::string> &parts, const char *separator)
{
    std::string out;
    for (const std::string &p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

bool belongsTo(const Form &reading, const std::string &kanji)
{
    if (reading.noKanji) return false;
    if (reading.only.empty()) return true;
    for (const std::string &k : reading.only)
        if (k == kanji) return true;
    return false;
}

// Adds the records of one EDICT line.
void addLine(const std::string &line, bool invert, DicWriter &w, Cp932Converter &conv)
{
    size_t glossStart = line.find(" /");
    if (glossStart == std::string::npos) {
        w.add(trimSpaces(line), "", &conv);
        return;
    }
    std::string head = line.substr(0, glossStart);
    std::vector<std::string> glosses = parseGlosses(line.substr(glossStart + 2));
    std::vector<Form> kanji, kana;
    size_t bracket = head.find('[');
    if (bracket == std::string::npos) {
        kana = parseForms(head);
    } else {
        kanji = parseForms(head.substr(0, bracket));
        size_t close = head.find(']', bracket);
        kana = parseForms(head.substr(bracket + 1, close == std::string::npos ? std::string::npos : close - bracket - 1));
    }
    if (kanji.empty() && kana.empty()) {
        w.add("", "", &conv); // counted as an entry without a headword
        return;
    }
    std::vector<std::string> kanjiTexts, kanaTexts;
    for (const Form &f : kanji) kanjiTexts.push_back(f.text);
    for (const Form &f : kana) kanaTexts.push_back(f.text);

    if (invert) {
        std::string japanese = kanji.empty() ? joined(kanaTexts, ";")
                                             : joined(kanjiTexts, ";") + " [" + joined(kanaTexts, ";") + "]";
        for (const std::string &g : glosses) w.add(glossHeadword(g), japanese + " " + g, &conv);
        return;
    }
    std::string meaning = joined(glosses, "; ");
    for (const Form &k : kanji) {
        std::vector<std::string> readings;
        for (const Form &r : kana)
            if (belongsTo(r, k.text)) readings.push_back(r.text);
        w.add(k.text, readings.empty() ? meaning : "[" + joined(readings, ";") + "] " + meaning, &conv);
    }
    for (const Form &r : kana) {
        std::vector<std::string> written;
        for (const Form &k : kanji)
            if (belongsTo(r, k.text)) written.push_back(k.text);
        std::string prefix = written.empty() ? "" : joined(written, ";") + " [" + r.text + "] ";
        w.add(r.text, prefix + meaning, &conv);
    }
}

// The first line of an EDICT file describes the file ("　？？？ /EDICT, ...").
bool isFileHeader(const std::string &line)
{
    return line.find("/EDICT") != std::string::npos && line.find('[') == std::string::npos;
}

} // namespace

bool importEdict(const std::vector<std::string> &sources, bool invert, DicWriter &w, ImportCounts &counts,
                 std::string *error)
{
    for (const std::string &path : sources) {
        std::string sample;
        {
            GzInput probe(path);
            if (!probe.ok()) {
                *error = "cannot read " + path;
                return false;
            }
            probe.readAt(0, 65536, sample);
        }
        bool multi = false;
        bool utf8 = isValidUtf8(sample.data(), sample.size(), &multi);
        Cp932Converter conv(utf8 ? "UTF-8" : "EUC-JP");
        GzInput in(path);
        std::string line;
        bool first = true;
        while (in.readLine(line)) {
            if (first && line.compare(0, 3, "\xef\xbb\xbf") == 0) line.erase(0, 3);
            if (first && isFileHeader(line)) {
                first = false;
                continue;
            }
            first = false;
            if (trimSpaces(line).empty()) continue;
            ++counts.read;
            addLine(line, invert, w, conv);
        }
        if (in.failed()) {
            *error = "cannot read " + path + " to its end";
            return false;
        }
    }
    return true;
}
