// The command line's documentation agrees with itself: every option that
// `nrdic COMMAND --help` lists is in the manual page made from the same
// texts and in the bash and zsh completions.
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>

namespace {

// Runs the tool through the shell and gathers its standard output until end of file. A failed
// popen gives an empty string, which the caller's minimum option count then turns into a test
// failure.
std::string helpOf(const std::string &command)
{
    std::string out;
    FILE *p = popen((std::string(NRDIC_TOOL) + " " + command + " --help").c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The second capture drops the character before the dashes, and a name ends at the first character
// other than a lowercase letter or hyphen, so "(--type=X" yields "--type". The set merges repeats.
std::set<std::string> longOptions(const std::string &text)
{
    std::set<std::string> out;
    std::regex opt("(^|[ ,(])(--[a-z][a-z-]*)");
    for (std::sregex_iterator i(text.begin(), text.end(), opt), end; i != end; ++i) out.insert((*i)[2]);
    return out;
}

TEST(CommandLineDocs, ManualAndCompletionsKnowEveryOption)
{
    std::string manual = readFile(NRDIC_MANUAL);
    ASSERT_FALSE(manual.empty()) << NRDIC_MANUAL;
    std::string bash = readFile(std::string(NRDIC_SOURCE_DIR) + "/tools/completion/nrdic.bash");
    std::string zsh = readFile(std::string(NRDIC_SOURCE_DIR) + "/tools/completion/_nrdic");
    ASSERT_FALSE(bash.empty());
    ASSERT_FALSE(zsh.empty());
    for (const char *command : {"lookup", "index", "import", "sort"}) {
        std::string help = helpOf(command);
        // Without a "configuration:" heading, find gives npos and substr keeps the whole help
        // text.
        std::set<std::string> options = longOptions(help.substr(0, help.find("\nconfiguration:")));
        // Keeps empty help from passing, since the loop below would then check nothing.
        EXPECT_GE(options.size(), 3u) << help;
        for (const std::string &o : options) {
            // The manual is searched for hyphens in roff's escaped form. Each round escapes the
            // next bare hyphen after the last escaped one: "--skip-unmappable" starts as
            // "\-\-skip-unmappable" and ends as "\-\-skip\-unmappable".
            std::string inManual = "\\-\\-" + o.substr(2);
            size_t dash;
            while ((dash = inManual.find('-', inManual.rfind("\\-") + 2)) != std::string::npos &&
                   inManual[dash - 1] != '\\')
                inManual.replace(dash, 1, "\\-");
            EXPECT_NE(manual.find(inManual), std::string::npos) << command << " " << o << " in the manual";
            EXPECT_NE(bash.find(o), std::string::npos) << command << " " << o << " in the bash completion";
            EXPECT_NE(zsh.find(o), std::string::npos) << command << " " << o << " in the zsh completion";
        }
        EXPECT_NE(manual.find(".SH \"nrdic " + std::string(command) + "\""), std::string::npos);
    }
}

} // namespace
