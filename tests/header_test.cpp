// What the public header promises hosts: the version macros are the
// build's version, the settings record has the documented layout, and a
// limit of 0 or below acts as documented.
#include "dic_fixture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

TEST(PublicHeader, VersionMacrosAreTheBuildsVersion)
{
    std::string macros = std::to_string(NRDIC_VERSION_MAJOR) + "." + std::to_string(NRDIC_VERSION_MINOR) + "." +
                         std::to_string(NRDIC_VERSION_PATCH);
    EXPECT_EQ(macros, NRDIC_PROJECT_VERSION);
}

TEST(PublicHeader, SettingsLayoutAsDocumented)
{
    static_assert(sizeof(void *) == 8, "the documented offsets checked here are those of 8-byte pointers");
    EXPECT_EQ(offsetof(DicSettings, hwndOwner), 0u);
    EXPECT_EQ(offsetof(DicSettings, dicPath), 8u);
    EXPECT_EQ(offsetof(DicSettings, useInflection), 48u);
    EXPECT_EQ(offsetof(DicSettings, enabled), 58u);
    EXPECT_EQ(offsetof(DicSettings, textColor), 68u);
    EXPECT_EQ(offsetof(DicSettings, backColor), 72u);
    EXPECT_EQ(offsetof(DicSettings, popupOffsetY), 76u);
    EXPECT_EQ(offsetof(DicSettings, loadOk), 78u);
    EXPECT_EQ(offsetof(DicSettings, phraseMatch), 80u);
    EXPECT_EQ(offsetof(DicSettings, hFont), 88u);
    EXPECT_EQ(offsetof(DicSettings, popupShown), 96u);
    EXPECT_EQ(offsetof(DicSettings, fallbackSearch), 98u);
    EXPECT_EQ(sizeof(DicSettings), 104u);
}

// Both sides of the limit: 2 gives two entries, 1 one; 0 and -5 act as 1.
TEST(PublicHeader, LimitBelowOneActsAsDocumented)
{
    DicFixture f;
    f.make('E', {{efLine("take", "a"), efLine("take", "b")}});
    DicSettings s{};
    const char *paths[NRDIC_SLOTS] = {f.dicPath.c_str(), "", "", "", ""};
    for (int i = 0; i < NRDIC_SLOTS; ++i) s.dicPath[i] = paths[i];
    s.enabled[0] = 1;
    static char result[NRDIC_RESULT_SIZE];
    for (int16_t limit : {2, 1, 0, -5}) {
        SCOPED_TRACE(limit);
        ASSERT_EQ(DICSTART("take", "", 0, 0, 0, limit, result, &s), 1);
        std::string want = entryLine("take", "a") + (limit >= 2 ? entryLine("take", "b") : "") + separatorLine(1);
        EXPECT_EQ(std::string(result), want);
    }
    // The word's entry in the second block of the walk is still found, by
    // the first look-up of the dictionary too (a mend: a limit below 1 once
    // ended the walk after its first block, unless an earlier look-up had
    // noted that block and the walk passed over it).
    DicFixture g;
    g.make('E', {{efLine("abc", "x"), efLine("sun", "y")}, {efLine("take", "a")}});
    s.dicPath[0] = g.dicPath.c_str();
    for (bool first : {true, false}) {
        for (int16_t limit : {0, -5, 1}) {
            SCOPED_TRACE(std::to_string(limit) + (first ? " first look-up" : " later look-up"));
            if (first) ENDDICTIONARY();
            ASSERT_EQ(DICSTART("take", "", 0, 0, 0, limit, result, &s), 1);
            EXPECT_EQ(std::string(result), entryLine("take", "a") + separatorLine(1));
        }
    }
    ENDDICTIONARY();
}

} // namespace
