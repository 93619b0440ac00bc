// nrdic-man: writes the manual page nrdic(1) to stdout, made from the
// --help texts of nrdic and its commands (help_texts.cpp), so that the two
// never tell different things.  Argument: the version for the page footer.
//
// The help texts' layout is what it reads: the "usage:" lines, section
// lines "name:", option lines that begin with two spaces (a first column,
// then two or more spaces and the description, continued on lines indented
// deeper), and paragraphs.
#include "help_texts.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string roff(const std::string &s)
{
    std::string out;
    for (char c : s) {
        if (c == '\\') out += "\\e";
        else if (c == '-') out += "\\-";
        else out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
    return out;
}

std::vector<std::string> linesOf(const char *text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

// The column where an option line's description starts: after the first
// run of two or more spaces past the option itself; npos if none.
size_t descriptionAt(const std::string &l)
{
    size_t at = l.find("  ", 2);
    if (at == std::string::npos) return at;
    size_t d = l.find_first_not_of(' ', at);
    return d;
}

// One help text as man sections; the usage lines go to the synopsis.
void body(const std::vector<std::string> &lines, size_t from, std::string &out)
{
    bool inOption = false;
    bool paragraph = false;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        if (l.empty()) {
            out += ".PP\n";
            inOption = paragraph = false;
            continue;
        }
        bool indented = l.compare(0, 2, "  ") == 0;
        if (!indented && l.back() == ':' && l.find(' ') == std::string::npos) {
            out += ".SS \"" + roff(l.substr(0, l.size() - 1)) + "\"\n";
            inOption = paragraph = false;
            continue;
        }
        if (indented && l.find_first_not_of(' ') >= 6 && (inOption || paragraph)) {
            out += roff(l.substr(l.find_first_not_of(' '))) + "\n";
            continue;
        }
        if (indented) {
            size_t d = descriptionAt(l);
            std::string head = l.substr(2, d == std::string::npos ? std::string::npos : l.find("  ", 2) - 2);
            out += ".TP\n.B " + roff(head) + "\n";
            if (d != std::string::npos) out += roff(l.substr(d)) + "\n";
            inOption = true;
            continue;
        }
        if (inOption) out += ".PP\n";
        inOption = false;
        paragraph = true;
        out += roff(l) + "\n";
    }
}

} // namespace

int main(int argc, char **argv)
{
    std::string version = argc > 1 ? argv[1] : "";
    struct Part {
        const char *name;
        const char *text;
    } parts[] = {{"nrdic", kMainHelp}, {"nrdic lookup", kLookupHelp}, {"nrdic index", kIndexHelp},
                 {"nrdic import", kImportHelp}, {"nrdic sort", kSortHelp}};
    std::string out = ".\\\" Made by nrdic-man from the --help texts; do not edit.\n";
    out += ".TH NRDIC 1 \"\" \"nrdic " + roff(version) + "\" \"User Commands\"\n";
    out += ".SH NAME\nnrdic \\- look words up in sorted Shift-JIS text dictionaries, and index them\n";
    out += ".SH SYNOPSIS\n";
    for (const Part &p : parts) {
        for (const std::string &l : linesOf(p.text)) {
            std::string u = l.compare(0, 7, "usage: ") == 0 ? l.substr(7) : l.compare(0, 7, "       ") == 0 ? l.substr(7) : "";
            if (u.empty()) break;
            out += ".B " + roff(u) + "\n.br\n";
        }
    }
    for (const Part &p : parts) {
        std::vector<std::string> lines = linesOf(p.text);
        size_t i = 0;
        while (i < lines.size() && !lines[i].empty()) ++i;
        out += std::string(".SH \"") + (p.text == kMainHelp ? "DESCRIPTION" : p.name) + "\"\n";
        body(lines, i + 1, out);
    }
    out += ".SH FILES\n.TP\n.B $XDG_CONFIG_HOME/nrdic/nrdic.conf\nthe dictionaries and look-up settings "
           "(~/.config/nrdic/nrdic.conf when XDG_CONFIG_HOME is not set)\n"
           ".TP\n.B NMKDIC.LOG\nthe problems the last index build logged, in the dictionary's directory\n";
    std::fputs(out.c_str(), stdout);
    return 0;
}
