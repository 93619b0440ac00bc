// The configuration file: its dict lines (a path, optionally with its
// type) and its lines of any length; the tools' own tidying of paths.
#include "lookup_config.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

struct DictValueCase {
    const char *value;
    bool ok;
    const char *path;
    char type;
};

TEST(DictValue, PathAndType)
{
    const DictValueCase cases[] = {
        {"/d/edict.dic", true, "/d/edict.dic", 0},
        {"/d/edict.dic, T", true, "/d/edict.dic", 'T'},
        {"/d/edict.dic,e", true, "/d/edict.dic", 'E'},
        {"/d/edict.dic ,  p ", true, "/d/edict.dic", 'P'},
        {"a,b.dic", true, "a,b.dic", 0},       // a comma inside the path
        {"a,b.dic, S", true, "a,b.dic", 'S'},  // the last comma counts
        {"a.dic, EF", true, "a.dic, EF", 0},   // no single letter: part of the path
        {"a.dic, 1", true, "a.dic, 1", 0},
        {"a.dic, X", false, "", 0},            // one letter that is no type
        {"", true, "", 0},
    };
    for (const DictValueCase &c : cases) {
        std::string path;
        char type = 1;
        EXPECT_EQ(parseDictValue(c.value, &path, &type), c.ok) << c.value;
        if (!c.ok) continue;
        EXPECT_EQ(path, c.path) << c.value;
        EXPECT_EQ(type, c.type) << c.value;
    }
}

// Mend: lines were read in pieces of 4095 bytes, so the tail of a long
// comment could set a value, a long path was cut into a bad line, and the
// bytes after a NUL were dropped unseen.
TEST(ConfigurationLines, LongLinesAreWholeAndNulBytesAreBad)
{
    ScratchDir dir;
    const std::string conf = dir.file("nrdic.conf");
    const std::string longPath = "/d/" + std::string(5000, 'p') + ".dic";
    struct Case {
        const char *name;
        std::string text;
        bool ok;
        int16_t limit;
        std::vector<std::string> dicts;
        std::string error;
    } cases[] = {
        {"a long comment ending in a setting", "#" + std::string(4094, 'x') + "limit = 9\n", true, 100, {}, ""},
        {"a comment just short of the old piece", "#" + std::string(4093, 'x') + "\nlimit = 9\n", true, 9, {}, ""},
        {"a long path", "dict = " + longPath + "\nlimit = 3\n", true, 3, {longPath}, ""},
        {"a NUL byte", std::string("limit = 5\0 more\n", 16), false, 100, {},
         conf + ":1: bad setting: " + std::string("limit = 5\0 more", 15)},
        {"the line after a long one keeps its number", std::string(5000, ' ') + "\nlimit = x\n", false, 100, {},
         conf + ":2: bad setting: limit = x"},
        // The file is read in pieces of 4096 bytes: lines across and at
        // their edges, and a last line without its line end.
        {"a line end that ends the first piece", "#" + std::string(4094, 'x') + "\nlimit = 7", true, 7, {}, ""},
        {"a line end that begins the second piece", "#" + std::string(4095, 'x') + "\nlimit = 6\n", true, 6, {}, ""},
        {"many lines over several pieces", [] {
             std::string t;
             for (int i = 0; i < 3000; ++i) t += "# c\n";
             return t + "limit = 8\n";
         }(), true, 8, {}, ""},
        {"a bad line numbered past several pieces", std::string(3000, '\n') + "limit = y", false, 100, {},
         conf + ":3001: bad setting: limit = y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(conf, c.text);
        LookupConfig config;
        std::string error;
        ASSERT_EQ(readLookupConfig(conf, true, &config, &error), c.ok) << error;
        EXPECT_EQ(error, c.error);
        if (!c.ok) continue;
        EXPECT_EQ(config.limit, c.limit);
        EXPECT_EQ(config.dicts, c.dicts);
    }
}

// The tools tidy the path of their data as std::filesystem does, without
// linking it: the same text for every path of up to five steps made of a
// name, "..", ".", an empty step and a separator, and for the layouts of an
// installed tree.
TEST(PathTidying, AsTheStandardLibraryTidiesIt)
{
    const char *steps[] = {"a", "bc", "..", ".", "", "/"};
    std::vector<std::string> paths = {"/usr/bin/../share/nrdic/sample-e.dic", "/opt/nrdic/bin/./../share/nrdic/x",
                                      "bin/../../share//nrdic/", "../share/nrdic/sample.txt", "//", "///a//"};
    std::vector<std::string> level = {""};
    for (int length = 1; length <= 5; ++length) {
        std::vector<std::string> next;
        for (const std::string &p : level)
            for (const char *s : steps) next.push_back(p + s);
        for (const std::string &p : next)
            if (!p.empty()) paths.push_back(p);
        level = next;
    }
    for (const std::string &p : paths)
        ASSERT_EQ(lexicallyNormal(p), std::filesystem::path(p).lexically_normal().string()) << "'" << p << "'";
    EXPECT_EQ(lexicallyNormal(""), "");
}

} // namespace
