/*
 * Runs the tool as a child process with its standard streams tied to files, and checks
 * dictionaries by cutting them into entries and looking the headwords up again. The check reads
 * the dictionary text itself, separately from the look-up, so the two readings are compared. One
 * test state and one settings object serve a whole check, with only the phrase switch changing
 * between look-ups.
 */
#include "tool_support.h"

#include "driver.h"
#include "formats.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

// The pointers lead into the strings of v, so v must outlive the result and stay unchanged; the
// closing null is the end mark execve needs.
std::vector<char *> cStrings(std::vector<std::string> &v)
{
    std::vector<char *> out;
    for (std::string &s : v) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// A child killed by signal 9 gives 137, as a shell reports it.
int exitStatus(int wstatus) { return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus); }

// Output goes to fixed names in dir, so a later run there overwrites it and two runs at once would
// mix. The child gets env alone, nothing inherited.
NrdicRun runNrdic(const ScratchDir &dir, std::vector<std::string> args, std::vector<std::string> env,
                  const std::string &input, const std::string &cwd)
{
    args.insert(args.begin(), NRDIC_TOOL);
    std::string outPath = dir.file(".stdout"), errPath = dir.file(".stderr");
    std::string inPath = input.empty() ? "/dev/null" : dir.file(".stdin");
    if (!input.empty()) writeFile(inPath, input);
    const std::string &where = cwd.empty() ? dir.path : cwd;
    pid_t pid = fork();
    if (pid == 0) {
        int o = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open(inPath.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(o, 1);
        dup2(e, 2);
        // Comes after the opens, so relative stream paths still resolve from the parent's
        // directory. Status 97 means chdir failed, 98 that execve did.
        if (chdir(where.c_str()) != 0) _exit(97);
        std::vector<char *> argv = cStrings(args), envp = cStrings(env);
        execve(NRDIC_TOOL, argv.data(), envp.data());
        _exit(98);
    }
    NrdicRun r;
    int ws = 0;
    waitpid(pid, &ws, 0);
    r.status = exitStatus(ws);
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    return r;
}

namespace {

std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) break; // a last line without a line end is in no record
        lines.push_back(text.substr(i, end - i));
        // CR LF counts as one line end, a lone CR or LF as one too. Blank lines are kept, which
        // matters to the pairing of type P.
        i = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

std::string skipSpaces(const std::string &s, size_t from, const char *spaces = " ")
{
    size_t a = s.find_first_not_of(spaces, from);
    return a == std::string::npos ? "" : s.substr(a);
}

} // namespace

std::vector<DicEntry> readDicEntries(const std::string &dicPath, char type)
{
    std::vector<std::string> lines = splitLines(readFile(dicPath));
    std::vector<DicEntry> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        DicEntry e;
        if (type == 'P') {
            if (i + 1 >= lines.size()) break;
            e.headword = skipSpaces(l, 0);
            e.body = lines[++i];
        } else if (type == 'E' || type == 'F') {
            // "■w00000 : x" gives headword "w00000" and body "x"; a mark followed by '-' or a
            // digit is no entry.
            if (l.compare(0, 2, "\x81\xa1") != 0 || l.size() < 3 || l[2] == '-' || (l[2] >= '0' && l[2] <= '9'))
                continue;
            size_t colon = l.find(':');
            if (colon == std::string::npos) continue;
            e.headword = skipSpaces(l.substr(0, colon), 2);
            while (!e.headword.empty() && e.headword.back() == ' ') e.headword.pop_back();
            e.body = skipSpaces(l, colon + 1);
        } else {
            std::string rest = skipSpaces(l, 0);
            size_t sep = rest.find_first_of(type == 'S' ? " \t" : "\t");
            // For type S a tab ahead of the first space rejects the line: "ab\tc d" is dropped.
            if (sep == std::string::npos || rest[sep] != (type == 'S' ? ' ' : '\t')) continue;
            e.headword = rest.substr(0, sep);
            e.body = skipSpaces(rest, sep + 1, " \t");
        }
        out.push_back(e);
    }
    return out;
}

// every must be at least 1, or the loop would not advance.
FoundCheck checkHeadwordsFound(const std::string &dicPath, char type, size_t every)
{
    std::vector<DicEntry> entries = readDicEntries(dicPath, type);
    TestState ts;
    DicSettings s{};
    s.dicPath[0] = dicPath.c_str();
    s.enabled[0] = 1;
    FoundCheck c;
    for (size_t i = 0; i < entries.size(); i += every) {
        const std::string &h = entries[i].headword;
        size_t lead = leadWordLength(h.c_str());
        std::string word = h.substr(0, lead);
        // A host passes the text after the word; the phrase rule wants the
        // next word to begin with it, so the next word is what is passed.
        std::string rest = skipSpaces(h, lead);
        std::string following = rest.substr(0, leadWordLength(rest.c_str()));
        if (word.empty()) continue; // no word of a text looks like it
        s.phraseMatch = rest.empty() ? 0 : 1;
        std::string result = lookUp(ts.st, s, word, following, 1000);
        ++c.checked;
        // The mark before and the arrow after pin the whole headword, so an entry "go on" doesn't
        // count for "go".
        std::string wanted = "\x81\xa1" + h + " \x81\xa8 ";
        if (result.find(wanted) != std::string::npos) continue;
        if (result.size() > 20480) ++c.filled;
        else c.missing.push_back(h);
    }
    return c;
}
