// Message boxes tell their kind to a backend that asks (noticeBox): the
// information only for the index that was made, an error for every other;
// a backend without noticeBox gets every message through messageBox.
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int> gKinds;
int gPlain = 0;

void noticeBox(void *, NrHandle, const char *, const char *, int16_t kind) { gKinds.push_back(kind); }
void messageBox(void *, NrHandle, const char *, const char *) { ++gPlain; }

TEST(NoticeKinds, OnlyTheMadeIndexIsAnInformation)
{
    ScratchDir d;
    writeFile(d.file("w.txt"), "\x81\xa1" "a : 1\r\n\x81\xa1" "b : 2\r\n");
    writeFile(d.file("u.txt"), "\x81\xa1" "b : 1\r\n\x81\xa1" "a : 2\r\n"); // a sort error logged
    NrdicPlatform t{};
    t.size = sizeof t;
    t.noticeBox = noticeBox;
    t.messageBox = messageBox;
    ASSERT_EQ(DICSETPLATFORM(&t), 1);
    gKinds.clear();
    gPlain = 0;
    DICMAKEINDEX(0, d.file("w.txt").c_str(), d.file("w.NRI").c_str(), 'E');
    DICMAKEINDEX(0, d.file("u.txt").c_str(), d.file("u.NRI").c_str(), 'E');
    DICMAKEINDEX(0, d.file("none.txt").c_str(), d.file("none.NRI").c_str(), 'E');
    DicSettings s{};
    const char *paths[NRDIC_SLOTS] = {"", "", "", "", ""};
    std::string missing = d.file("gone.txt");
    paths[0] = missing.c_str();
    for (int i = 0; i < NRDIC_SLOTS; ++i) s.dicPath[i] = paths[i];
    s.enabled[0] = 1;
    static char result[NRDIC_RESULT_SIZE];
    DICSTART("a", "", 0, 0, 0, 10, result, &s);
    EXPECT_EQ(gKinds, (std::vector<int>{NRDIC_NOTICE_INFORMATION, NRDIC_NOTICE_INFORMATION, NRDIC_NOTICE_ERROR,
                                        NRDIC_NOTICE_ERROR}));
    EXPECT_EQ(gPlain, 0) << "noticeBox stands for messageBox";

    // A backend of the older table: every message through messageBox.
    NrdicPlatform old{};
    old.size = offsetof(NrdicPlatform, noticeBox);
    old.messageBox = messageBox;
    ASSERT_EQ(DICSETPLATFORM(&old), 1);
    gKinds.clear();
    DICMAKEINDEX(0, d.file("w.txt").c_str(), d.file("w.NRI").c_str(), 'E');
    DICSTART("a", "", 0, 0, 0, 10, result, &s);
    EXPECT_EQ(gPlain, 2);
    EXPECT_TRUE(gKinds.empty());
    DICSETPLATFORM(nullptr);
    ENDDICTIONARY();
}

} // namespace
