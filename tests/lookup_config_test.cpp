// The configuration file's dict lines: a path, optionally with its type.
#include "lookup_config.h"

#include <gtest/gtest.h>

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

} // namespace
