// Paths in messages are the file system's bytes, not Shift-JIS: they were
// converted from CP932 with the rest of the text, so that a UTF-8 path came
// out garbled.  Now a backend is told where the path is (pathNoticeBox);
// the library's own backend and the nrdic tool convert only the Shift-JIS
// parts and show the path as it is, escaped where it is not UTF-8 or holds
// control characters.  A host that knows only messageBox or noticeBox
// still gets the old text, byte for byte.
#include "messages.h"
#include "platform.h"
#include "tool_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string sprintf1(const char *format, const std::string &path)
{
    int n = std::snprintf(nullptr, 0, format, path.c_str());
    std::string out((size_t)n, '\0');
    std::snprintf(out.data(), (size_t)n + 1, format, path.c_str());
    return out;
}

// A folder name and how a message shows it: on UTF-8 output, and on any
// other (the C locale), where the bytes stay but C0 controls.
struct PathCase {
    const char *name;
    std::string folder;
    std::string utf8;
    std::string other;
};

const std::vector<PathCase> &pathCases()
{
    static const std::vector<PathCase> cases = {
        {"kana and kanji", "辞書のことば", "辞書のことば", "辞書のことば"},
        {"ASCII", "dic", "dic", "dic"},
        {"Shift-JIS bytes, not UTF-8", "\x8e\xab\x8f\x91", "\\x8e\\xab\\x8f\\x91", "\x8e\xab\x8f\x91"},
        {"bytes of no encoding", "a\xff\xfe" "b", "a\\xff\\xfeb", "a\xff\xfe" "b"},
        {"characters that CP932 lacks", "사전📖", "사전📖", "사전📖"},
        {"control characters", "a\x1b[2J\nb", "a\\x1b[2J\\x0ab", "a\\x1b[2J\\x0ab"},
        {"a C1 control in UTF-8", "a\xc2\x9b" "b", "a\\xc2\\x9bb", "a\xc2\x9b" "b"},
    };
    return cases;
}

TEST(PathForMessage, ValidUtf8StaysAndEveryOtherByteIsEscaped)
{
    struct Case {
        const char *name;
        std::string path, utf8, other;
    } cases[] = {
        {"empty", "", "", ""},
        {"DEL", "a\x7f", "a\\x7f", "a\\x7f"},
        {"a backslash stays", "a\\x41", "a\\x41", "a\\x41"},
        {"overlong slash", "\xc0\xaf", "\\xc0\\xaf", "\xc0\xaf"},
        {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80", "\xed\xa0\x80"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\xf4\x90\x80\x80"},
        {"cut off at the end", "a\xe8\xbe", "a\\xe8\\xbe", "a\xe8\xbe"},
        {"a lead byte before ASCII", "\xe8" "a", "\\xe8" "a", "\xe8" "a"},
        {"four bytes", "\xf0\xa0\xae\xb7", "\xf0\xa0\xae\xb7", "\xf0\xa0\xae\xb7"},
        {"no-break space is no control", "a\xc2\xa0" "b", "a\xc2\xa0" "b", "a\xc2\xa0" "b"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pathForMessage(c.path, true), c.utf8) << c.name;
        EXPECT_EQ(pathForMessage(c.path, false), c.other) << c.name;
    }
    for (const PathCase &c : pathCases()) {
        EXPECT_EQ(pathForMessage(c.folder, true), c.utf8) << c.name;
        EXPECT_EQ(pathForMessage(c.folder, false), c.other) << c.name;
        // What is shown shows as itself again.
        EXPECT_EQ(pathForMessage(c.utf8, true), c.utf8) << c.name;
        EXPECT_EQ(pathForMessage(c.other, false), c.other) << c.name;
    }
}

// The old text is what printf made of the format and the path: hosts that
// match or show it rely on the bytes.
TEST(MessageText, IsTheFormatFilledAsPrintfDidWithThePathMarked)
{
    const std::string paths[] = {"/d/w.NRI", "", "/d/100% %s %d/w.NRI", "/\xff/\x8e\xab/w.txt", "/사전/w.txt"};
    for (const char *format : {kMsgCannotUse, kMsgUpdated, kMsgBroken, kMsgCannotUseLine, kMsgCannotWrite,
                               kMsgNotMade, kMsgMade, kMsgBadType, kMsgPathTooLong, kMsgTooLarge}) {
        for (const std::string &path : paths) {
            MessageText m = composeMessage(format, path.c_str());
            EXPECT_EQ(m.text, sprintf1(format, path)) << format;
            EXPECT_EQ(m.text.substr(m.pathStart, m.pathLength), path) << format;
            EXPECT_EQ(m.pathStart, std::string(format).find("%s")) << format;
        }
    }
    MessageText t = composeMessage(kMsgTooManyErrors, nullptr);
    EXPECT_EQ(t.text, kMsgTooManyErrors);
    EXPECT_EQ(t.pathLength, 0u);
    char total[64];
    std::snprintf(total, sizeof total, kMsgErrorTotal, 3);
    MessageText made = composeMessage(kMsgMade, "/d/w.NRI", total);
    char old[512];
    std::snprintf(old, sizeof old, (std::string(kMsgMade) + kMsgErrorTotal).c_str(), "/d/w.NRI", 3);
    EXPECT_EQ(made.text, old);
}

// What the backends of a test were handed.
struct Box {
    std::string via, text, title;
    int16_t kind = -1;
    size_t pathStart = 0, pathLength = 0;
};
std::vector<Box> gBoxes;

void oldMessageBox(void *, NrHandle, const char *text, const char *title)
{
    gBoxes.push_back({"messageBox", text, title});
}
void oldNoticeBox(void *, NrHandle, const char *text, const char *title, int16_t kind)
{
    gBoxes.push_back({"noticeBox", text, title, kind});
}
void newPathNoticeBox(void *, NrHandle, const char *text, const char *title, int16_t kind, size_t start, size_t length)
{
    gBoxes.push_back({"pathNoticeBox", text, title, kind, start, length});
}

// A missing dictionary looked up, a missing one built, and one built.
struct Shown {
    std::string lookupIndex; // the index the look-up names
    std::string missingDic;  // the dictionary the failed build names
    std::string madeIndex;   // the index the good build names
};

Shown runThreeMessages(const ScratchDir &d, const std::string &folder)
{
    std::string dir = d.file(folder);
    mkdir(dir.c_str(), 0755);
    writeFile(dir + "/w.txt", "\x81\xa1" "b : 1\r\n\x81\xa1" "a : 2\r\n"); // one sort error logged
    Shown s{dir + "/gone.NRI", dir + "/none.txt", dir + "/w.NRI"};
    DicSettings set{};
    for (int i = 0; i < NRDIC_SLOTS; ++i) set.dicPath[i] = "";
    std::string gone = dir + "/gone.txt";
    set.dicPath[0] = gone.c_str();
    set.enabled[0] = 1;
    static char result[NRDIC_RESULT_SIZE];
    DICSTART("a", "", 0, 0, 0, 10, result, &set);
    DICMAKEINDEX(0, s.missingDic.c_str(), (dir + "/none.NRI").c_str(), 'E');
    DICMAKEINDEX(0, (dir + "/w.txt").c_str(), s.madeIndex.c_str(), 'E');
    ENDDICTIONARY();
    return s;
}

std::string oldTexts(const Shown &s)
{
    char total[64];
    std::snprintf(total, sizeof total, kMsgErrorTotal, 1);
    return sprintf1(kMsgCannotUse, s.lookupIndex) + "|" + sprintf1(kMsgCannotUseLine, s.missingDic) + "|" +
           sprintf1(kMsgMade, s.madeIndex) + total + "|";
}

TEST(MessagePaths, OldHostsGetTheOldTextByteForByte)
{
    struct Case {
        const char *name;
        uint32_t size;
        bool notice;
        const char *via;
    } cases[] = {
        {"messageBox only, today's table", sizeof(NrdicPlatform), false, "messageBox"},
        {"messageBox and noticeBox, today's table", sizeof(NrdicPlatform), true, "noticeBox"},
        {"a table that ends before pathNoticeBox", offsetof(NrdicPlatform, pathNoticeBox), true, "noticeBox"},
        {"a table that ends before noticeBox", offsetof(NrdicPlatform, noticeBox), true, "messageBox"},
    };
    const uint32_t withPath = offsetof(NrdicPlatform, pathNoticeBox) + sizeof(void (*)());
    for (const Case &c : cases) {
        ScratchDir d;
        for (const PathCase &p : pathCases()) {
            NrdicPlatform t{};
            t.size = c.size;
            t.messageBox = oldMessageBox;
            if (c.notice) t.noticeBox = oldNoticeBox;
            // An older table's size ends before it: what lies beyond is not read.
            if (c.size < withPath) t.pathNoticeBox = newPathNoticeBox;
            ASSERT_EQ(DICSETPLATFORM(&t), 1);
            gBoxes.clear();
            Shown s = runThreeMessages(d, p.folder);
            std::string texts;
            for (const Box &b : gBoxes) {
                texts += b.text + "|";
                EXPECT_EQ(b.via, c.via) << c.name << ", " << p.name;
                EXPECT_EQ(b.title, "zeredud");
            }
            EXPECT_EQ(texts, oldTexts(s)) << c.name << ", " << p.name;
        }
    }
    DICSETPLATFORM(nullptr);
}

TEST(MessagePaths, ABackendThatAsksIsToldWhereThePathIs)
{
    ScratchDir d;
    for (const PathCase &p : pathCases()) {
        NrdicPlatform t{};
        t.size = sizeof t;
        t.messageBox = oldMessageBox;
        t.noticeBox = oldNoticeBox;
        t.pathNoticeBox = newPathNoticeBox;
        ASSERT_EQ(DICSETPLATFORM(&t), 1);
        gBoxes.clear();
        Shown s = runThreeMessages(d, p.folder);
        ASSERT_EQ(gBoxes.size(), 3u) << p.name;
        std::string texts;
        for (const Box &b : gBoxes) {
            texts += b.text + "|";
            EXPECT_EQ(b.via, "pathNoticeBox") << "it stands for the other two";
        }
        EXPECT_EQ(texts, oldTexts(s)) << p.name << ": the same text";
        EXPECT_EQ(gBoxes[0].text.substr(gBoxes[0].pathStart, gBoxes[0].pathLength), s.lookupIndex) << p.name;
        EXPECT_EQ(gBoxes[1].text.substr(gBoxes[1].pathStart, gBoxes[1].pathLength), s.missingDic) << p.name;
        EXPECT_EQ(gBoxes[2].text.substr(gBoxes[2].pathStart, gBoxes[2].pathLength), s.madeIndex) << p.name;
        EXPECT_EQ(gBoxes[0].kind, NRDIC_NOTICE_ERROR);
        EXPECT_EQ(gBoxes[2].kind, NRDIC_NOTICE_INFORMATION);
    }
    // The one message without a path.
    std::string invalid = "\x81\xa1zzz : 1\n";
    for (int i = 0; i < 120; ++i) invalid += "!bad\n";
    writeFile(d.file("bad.txt"), invalid);
    gBoxes.clear();
    DICMAKEINDEX(0, d.file("bad.txt").c_str(), d.file("bad.NRI").c_str(), 'E');
    ASSERT_EQ(gBoxes.size(), 1u);
    EXPECT_EQ(gBoxes[0].text, kMsgTooManyErrors);
    EXPECT_EQ(gBoxes[0].pathLength, 0u);
    DICSETPLATFORM(nullptr);
    ENDDICTIONARY();
}

// The library's default backend: one line on stderr per message.
TEST(MessagePaths, TheHeadlessBackendShowsThePathAsItIs)
{
    const std::string cannotUse = " を使用できません"; // the text parts in UTF-8
    const std::string madeBefore = "辞書のインデックス(", madeAfter = ")を作成しました エラー数 1個";
    for (const char *locale : {"C.UTF-8", "C"}) {
        setenv("LC_ALL", locale, 1);
        bool utf8 = std::string(locale) == "C.UTF-8";
        auto part = [&](const std::string &u) {
            std::string s;
            convertUtf8ToCp932(u, s, false);
            return utf8 ? u : s;
        };
        ScratchDir d;
        for (const PathCase &p : pathCases()) {
            DICSETPLATFORM(nullptr);
            ::testing::internal::CaptureStderr();
            runThreeMessages(d, p.folder);
            std::string err = ::testing::internal::GetCapturedStderr();
            std::string dir = d.file(utf8 ? p.utf8 : p.other);
            EXPECT_EQ(err, "zeredud: " + dir + "/gone.NRI" + part(cannotUse) + "\n" + "zeredud: " + dir + "/none.txt" +
                               part(cannotUse) + "\n" + "zeredud: " + part(madeBefore) + dir + "/w.NRI" +
                               part(madeAfter) + "\n")
                << locale << ", " << p.name;
        }
    }
    unsetenv("LC_ALL");
}

// The nrdic command's lines: the same as before for UTF-8 and ASCII paths,
// and for the others the path escaped, in the message and in the command
// the hint gives.
TEST(MessagePaths, TheNrdicToolShowsThePathAsItIs)
{
    struct Case {
        const char *name;
        std::string folder, shown, word;
    } cases[] = {
        {"kana and kanji", "辞書", "辞書", "'DIR/辞書/none.dic'"},
        {"ASCII", "dic", "dic", "DIR/dic/none.dic"},
        {"characters that CP932 lacks", "사전📖", "사전📖", "'DIR/사전📖/none.dic'"},
        {"bytes of no encoding", "a\xff" "b", "a\\xffb", "$'DIR/a\\xffb/none.dic'"},
        {"control characters and a quote", "a\x1b'b", "a\\x1b'b", "$'DIR/a\\x1b\\'b/none.dic'"},
    };
    for (const Case &c : cases) {
        ScratchDir d;
        std::string dir = d.file(c.folder);
        mkdir(dir.c_str(), 0755);
        NrdicRun r = runNrdic(d, {"lookup", "-d", dir + "/none.dic", "word"}, {"LANG=C.UTF-8", "HOME=" + d.path});
        std::string word = c.word;
        word.replace(word.find("DIR"), 3, d.path);
        EXPECT_EQ(r.err, "zeredud: " + d.file(c.shown) + "/none.NRI cannot be used\nnrdic: To make the index, run: "
                             "nrdic index " + word + " -t TYPE (TYPE: E, F, P, S or T, see nrdic index --help)\n")
            << c.name;
        EXPECT_EQ(r.status, 2) << c.name;
    }
}

} // namespace
