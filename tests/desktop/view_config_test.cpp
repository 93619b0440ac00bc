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

int parse(std::vector<std::string> args, ViewConfig *c, std::string *error)
{
    args.insert(args.begin(), "nrdic-view");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string text;
    return parseViewArguments((int)argv.size() - 1, argv.data(), c, &text, error);
}

TEST(ViewConfig, DictionaryTypesFromTheFileAndTheOptions)
{
    char dir[] = "/tmp/nrdic-view-config-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string conf = std::string(dir) + "/nrdic.conf";
    FILE *f = std::fopen(conf.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("dict = /d/edict-je.dic, T\ndict = /d/plain.dic\ndict = /d/ej.dic,e\n", f);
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
    EXPECT_EQ(o.dicPath[2], "");
    EXPECT_EQ(o.dicType[2], 0);

    unlink(conf.c_str());
    rmdir(dir);
}

} // namespace
