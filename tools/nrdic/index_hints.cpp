#include "index_hints.h"

#include "import/import.h"
#include "sjis.h"
#include "tool_messages.h"

#include <cstdio>
#include <sys/stat.h>

bool looksLikeUtf8(const std::string &sample)
{
    bool multi = false;
    if (!isValidUtf8(sample.data(), sample.size(), &multi) || !multi) return false;
    // As Shift-JIS: UTF-8's continuation bytes 0xA1-0xBF read as half-width
    // katakana, and 0x80 and 0xA0 are no characters at all.
    const unsigned char *p = (const unsigned char *)sample.data();
    size_t n = sample.size(), high = 0, kana = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = p[i];
        if (c < 0x80) continue;
        ++high;
        if (sjisIsLead(c)) {
            if (i + 1 < n && !sjisIsTrail(p[i + 1])) return true;
            ++high;
            ++i;
        } else if (sjisIsKana(c)) {
            ++kana;
        } else {
            return true; // 0x80, 0xA0, 0xFD-0xFF
        }
    }
    return kana * 10 > high;
}

void warnIfUtf8(const std::string &dicPath)
{
    // Only a regular file is read ahead of the build: a FIFO would block
    // here, and the builder refuses it with its own message.
    struct stat sb;
    if (stat(dicPath.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return;
    std::string sample;
    GzInput in(dicPath);
    if (!in.ok() || !in.readAt(0, 65536, sample)) {
        if (sample.empty()) return;
    }
    // A sample cut inside a character is still judged by what it holds.
    if (!looksLikeUtf8(sample)) return;
    std::fprintf(stderr,
                 "nrdic index: %s looks like UTF-8 text, but dictionaries are read as Shift-JIS (CP932):\n"
                 "  its look-ups would answer in garbled text.  Convert it, for a list of\n"
                 "  \"headword TAB body\" lines: nrdic import tsv %s -o NEW.dic\n",
                 shownPath(dicPath).c_str(), shellWord(dicPath).c_str());
}

int sortErrorsLogged(const std::string &logPath)
{
    struct stat sb;
    if (stat(logPath.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return 0;
    GzInput in(logPath);
    if (!in.ok()) return 0;
    int n = 0;
    std::string line;
    while (in.readLine(line))
        if (line.find(" : SortErr [") != std::string::npos) ++n;
    return n;
}

void hintIfUnsorted(const std::string &dicPath, char type, const std::string &logPath)
{
    int n = sortErrorsLogged(logPath);
    if (n == 0) return;
    std::fprintf(stderr,
                 "nrdic index: %d of the problems %s sort errors: the dictionary is not in the order of\n"
                 "  type %c.  Sort it, then index it again:  nrdic sort %s -t %c\n",
                 n, n == 1 ? "is a" : "are", type, shellWord(dicPath).c_str(), type);
}
