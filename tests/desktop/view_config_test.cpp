// The reader's settings: the dictionary types from the configuration file's
// "dict = PATH, TYPE" lines and from -t, which let it build a missing or
// out-of-date index at start.
#include "view_config.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds what main would receive: the program name first, then args, then a null pointer that the
// count leaves out. For {"--config", conf} that is a count of 3 and four pointers. args is taken
// by value, so the parser gets writable strings that last until it returns. The text file result
// is dropped here.
int parse(std::vector<std::string> args, ViewConfig *c, std::string *error)
{
    // Must come before the pointers are taken: inserting at the front moves the strings, which
    // would leave earlier data() pointers stale.
    args.insert(args.begin(), "nrdic-view");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string text;
    return parseViewArguments((int)argv.size() - 1, argv.data(), c, &text, error);
}

TEST(ViewConfig, DictionaryTypesFromTheFileAndTheOptions)
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the X's in place.
    char dir[] = "/tmp/nrdic-view-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string conf = std::string(dir) + "/nrdic.conf";
    FILE *f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    // One line per spelling: a type after comma and blank, no type at all, and a lower-case type
    // without the blank, which has to come out as 'E'.
    std::fputs("dict = /d/edict-je.dic, T\ndict = /d/plain.dic\ndict = /d/ej.dic,e\n", f);
    // Closing flushes the buffered lines, so the parser finds them on disk.
    std::fclose(f);

    ViewConfig c;
    std::string error;
    ASSERT_EQ(parse({"--config", conf}, &c, &error), 0) << error;
    EXPECT_EQ(c.dicPath[0], "/d/edict-je.dic");
    EXPECT_EQ(c.dicType[0], 'T');
    EXPECT_EQ(c.dicPath[1], "/d/plain.dic");
    EXPECT_EQ(c.dicType[1], 0) << "no type named: asked for when an index is built";
    EXPECT_EQ(c.dicType[2], 'E');

    // -d replaces the file's dictionaries and their types.
    ViewConfig o;
    ASSERT_EQ(parse({"--config", conf, "-d", "/d/x.dic", "-t", "S"}, &o, &error), 0) << error;
    EXPECT_EQ(o.dicPath[0], "/d/x.dic");
    EXPECT_EQ(o.dicType[0], 'S');
    // The file filled three slots and the command line names one, so an empty third slot shows the
    // file's list was dropped, not just overwritten at the front.
    EXPECT_EQ(o.dicPath[2], "");
    EXPECT_EQ(o.dicType[2], 0);

    // The file goes first, as rmdir removes only an empty directory.
    unlink(conf.c_str());
    rmdir(dir);
}

// The command line as getopt_long reads it: joined and abbreviated forms,
// the text file among the options, "--", and each error's sentence.
TEST(ViewConfig, CommandLine)
{
    // limit is 100 in rows that accept the command line without --limit: the value expected when
    // none is given. In rows with a non-zero status only status and error are compared.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string error, dict0, text;
        int16_t limit;
    } cases[] = {
        {{"-d", "/d/a.dic", "--limit", "7"}, 0, "", "/d/a.dic", "", 7},
        {{"-d/d/a.dic", "--limit=7"}, 0, "", "/d/a.dic", "", 7},
        {{"--dict=/d/a.dic", "--lim", "9", "text.txt"}, 0, "", "/d/a.dic", "text.txt", 9},
        {{"text.txt", "-d", "/d/a.dic"}, 0, "", "/d/a.dic", "text.txt", 100},
        {{"-d", "/d/a.dic", "--", "-odd.txt"}, 0, "", "/d/a.dic", "-odd.txt", 100},
        {{"a.txt", "b.txt"}, 2, "only one text file", "", "", 100},
        {{"--", "a.txt", "--limit"}, 2, "only one text file", "", "", 100},
        {{"--limit"}, 2, "option --limit needs a value", "", "", 100},
        {{"-d"}, 2, "option -d needs a value", "", "", 100},
        {{"--bogus"}, 2, "unknown option --bogus (see --help)", "", "", 100},
        {{"-x"}, 2, "unknown option -x (see --help)", "", "", 100},
        {{"--font", "VL Gothic"}, 2, "unknown option --font (see --help)", "", "", 100},
        {{"--limit", "0"}, 2, "bad number for --limit: 0 (from 1)", "", "", 100},
        {{"--limit", "32768"}, 2, "bad number for --limit: 32768 (from 1)", "", "", 100},
        {{"--limit", "32767", "-d", "/d/a.dic"}, 0, "", "/d/a.dic", "", 32767},
        {{"--offset-y", "-32768", "-d", "/d/a.dic"}, 0, "", "/d/a.dic", "", 100},
        {{"-t", "E"}, 2, "--type wants one of E, F, P, S, T after a --dict", "", "", 100},
        {{"-d", "1", "-d", "2", "-d", "3", "-d", "4", "-d", "5", "-d", "6"}, 2, "at most 5 dictionaries", "", "", 100},
        {{"--text-color", "12345"}, 2, "--text-color wants a colour RRGGBB", "", "", 100},
        {{"--enabled", "6"}, 2, "--enabled wants slot numbers 1 to 5 separated by commas, all, or none", "", "", 100},
    };
    for (const Case &k : cases) {
        // Keeps settings on the machine out of the result. It stands before the row's own
        // arguments, since after a "--" it would count as a text file.
        std::vector<std::string> args = {"--no-config"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        ViewConfig c;
        std::string error, text;
        args.insert(args.begin(), "nrdic-view");
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Names the row in a failure message, as all rows share these checks.
        std::string what = ::testing::PrintToString(k.args);
        EXPECT_EQ(parseViewArguments((int)argv.size() - 1, argv.data(), &c, &text, &error), k.status) << what;
        EXPECT_EQ(error, k.error) << what;
        if (k.status != 0) continue;
        EXPECT_EQ(c.dicPath[0], k.dict0) << what;
        EXPECT_EQ(c.limit, k.limit) << what;
        // An empty text in a row means the text file is not compared.
        if (!k.text.empty()) {
            EXPECT_EQ(text, k.text) << what;
        }
    }
}

} // namespace
