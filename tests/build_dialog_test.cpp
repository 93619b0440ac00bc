// The build dialog around the builder: the template MAKEINDEX, the order of
// dialog, owner and message, the cancel at the message pump, a dialog that
// cannot be made, a nested build, and the message of every outcome.
#include "build_dialog.h"
#include "index_build.h"
#include "index_format.h"
#include "index_load.h"
#include "build_dialog_template.h"
#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Runs index builds against a backend that records calls, and checks what a user would see and
// which files remain on disk. Fixture tests mostly write a dictionary, start dicMakeIndex through
// make and compare the recorded calls, dialog texts, owner switches and message boxes with the
// expected ones. Tests that need an event in mid-build put it in the onPump hook and use 3000
// records, enough for the build to reach its pump. The template, the dialog procedure and the
// outcome messages are also checked directly, without a build.
const NrHandle kOwner = 42;


// Message boxes also go into the backend's call log, to see their order.
void loggedMessageBox(void *user, NrHandle owner, const char *text, const char *title)
{
    // The platform's user pointer must be the RecordingBackend, because the cast has no check.
    RecordingBackend *b = (RecordingBackend *)user;
    b->messages.push_back({owner, text, title});
    b->log.push_back("message");
}

struct DialogTest : ::testing::Test {
    TestState ts;
    ScratchDir dir;
    // The paths are built from dir, and members are initialized in declaration order, so dir has
    // to stay above them.
    std::string dic = dir.file("words.txt");
    std::string index = dir.file("words.NRI");
    std::string logPath = dir.file("NMKDIC.LOG");
    DicBuildOutcome outcome;

    void SetUp() override { ts.st->platform.messageBox = loggedMessageBox; }
    // The result alone does not tell a made index from a cancelled build: both give 1. Tests that
    // care read outcome.status as well.
    int16_t make(char type, const std::string &bytes)
    {
        writeFile(dic, bytes);
        return dicMakeIndex(ts.st, kOwner, dic.c_str(), index.c_str(), type, &outcome);
    }
    // The backend's calls without the popup's.
    std::vector<std::string> calls() const { return ts.backend.log; }
    std::vector<std::pair<NrHandle, int>> enables() const { return ts.backend.enables; }
};

TEST(MakeIndexTemplate, ItemsInTheirOrderWithTheirGeometryAndStyles)
{
    const NrdicDialogTemplate &t = makeIndexTemplate;
    EXPECT_STREQ(t.name, "MAKEINDEX");
    EXPECT_EQ(std::string(t.caption), sjis("ＮＲzeredud:インデックス作成中"));
    EXPECT_EQ(t.x, 25);
    EXPECT_EQ(t.y, 23);
    EXPECT_EQ(t.cx, 205);
    EXPECT_EQ(t.cy, 65);
    EXPECT_EQ(t.style, 0x80C80084u);
    struct Item {
        int16_t kind, id;
        std::string text;
        int16_t x, y, cx, cy;
        uint32_t style;
    } want[] = {
        {NRDIC_ITEM_STATIC_CENTER, 100, "", 6, 31, 195, 9, 0x50020001},
        {NRDIC_ITEM_DEFPUSHBUTTON, 2, sjis("中止"), 72, 44, 56, 16, 0x50030001},
        {NRDIC_ITEM_STATIC_CENTER, 200, "", 7, 4, 195, 9, 0x50020001},
        {NRDIC_ITEM_STATIC_CENTER, 300, "", 68, 16, 70, 9, 0x50020001},
    };
    // This has to stop the test on a mismatch, since the loop below indexes four items. Items are
    // compared by position, so reordering the template fails even with equal contents.
    ASSERT_EQ(t.itemCount, 4);
    for (int i = 0; i < 4; ++i) {
        const NrdicDialogItem &got = t.items[i];
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(got.kind, want[i].kind);
        EXPECT_EQ(got.id, want[i].id);
        EXPECT_EQ(std::string(got.text), want[i].text);
        EXPECT_EQ(got.x, want[i].x);
        EXPECT_EQ(got.y, want[i].y);
        EXPECT_EQ(got.cx, want[i].cx);
        EXPECT_EQ(got.cy, want[i].cy);
        EXPECT_EQ(got.style, want[i].style);
    }
}

TEST_F(DialogTest, SuccessfulBuildClosesTheDialogBeforeTheMessage)
{
    ASSERT_EQ(make('F', kMark + "a : 1\n"), 1);
    // The owner is enabled again before the dialog is destroyed. On Windows, destroying a window
    // whose owner is still disabled can hand the activation to another application.
    std::vector<std::string> want = {"dialogCreate MAKEINDEX owner 42", "dialogShow", "disable 42", "enable 42",
                                     "dialogDestroy", "message"};
    EXPECT_EQ(calls(), want);
    // Just the first two texts are fixed; the build may set more afterwards. Their numbers are the
    // template's item ids: 200 takes the dictionary path, 300 the type.
    ASSERT_GE(ts.backend.dialogTexts.size(), 2u);
    EXPECT_EQ(ts.backend.dialogTexts[0], (std::pair<int, std::string>{200, dic}));
    EXPECT_EQ(ts.backend.dialogTexts[1], (std::pair<int, std::string>{300, "DICTYPE=F"}));
    ASSERT_EQ(ts.backend.messages.size(), 1u);
    EXPECT_EQ(ts.backend.messages[0].owner, kOwner);
    EXPECT_EQ(ts.backend.messages[0].title, "zeredud");
    EXPECT_EQ(ts.backend.messages[0].text, madeText(index));
    // Both fields must be reset after a build, or the state would still look like a running one to
    // the next call.
    EXPECT_EQ(ts.st->buildDialog, 0u);
    EXPECT_FALSE(ts.st->building);
}

TEST_F(DialogTest, UnreadableDictionaryClosesTheDialogThenTells)
{
    std::string missing = dir.file("none.txt");
    // The dialog is already open when the dictionary turns out to be unreadable, so the full open
    // and close sequence is expected although the result is 0. A wrong type, in contrast, is
    // refused before any dialog.
    EXPECT_EQ(dicMakeIndex(ts.st, kOwner, missing.c_str(), index.c_str(), 'E', &outcome), 0);
    std::vector<std::string> want = {"dialogCreate MAKEINDEX owner 42", "dialogShow", "disable 42", "enable 42",
                                     "dialogDestroy", "message"};
    EXPECT_EQ(calls(), want);
    EXPECT_EQ(ts.backend.messages.back().text, missing + sjis(" を使用できません\n"));
}

// Changed on purpose: a cancel used to delete the index the user had and to
// leave an empty log; now the old index stays as it was, and a log is only
// made for a line.
TEST_F(DialogTest, CancelAtThePumpKeepsTheOldIndexAndMakesNoEmptyLog)
{
    writeFile(index, "old index");
    ts.backend.onPump = [&] {
        // The hook reports a handled message, yet one pump is expected below: the cancel itself
        // has to end the pumping.
        ts.backend.pressCancel();
        return true;
    };
    // A dictionary of a few records would finish before the first pump and the cancel would never
    // happen.
    EXPECT_EQ(make('E', sortedEDictionary(3000)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_CANCELLED);
    EXPECT_EQ(ts.backend.pumps, 1);
    EXPECT_TRUE(ts.backend.messages.empty());
    EXPECT_EQ(readFile(index), "old index");
    EXPECT_TRUE(temporariesOf(index).empty());
    EXPECT_FALSE(fileExists(logPath));
    ASSERT_FALSE(enables().empty());
    EXPECT_EQ(enables().back(), (std::pair<NrHandle, int>{kOwner, 1}));
    EXPECT_EQ(ts.st->buildDialog, 0u);
}

// A cancel after problems were found keeps the log with them.
TEST_F(DialogTest, CancelKeepsTheLogOfTheLinesFound)
{
    ts.backend.onPump = [&] {
        ts.backend.pressCancel();
        return true;
    };
    EXPECT_EQ(make('E', "no mark\n" + sortedEDictionary(3000)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_CANCELLED);
    EXPECT_TRUE(outcome.logKept);
    EXPECT_EQ(readFile(logPath), dic + " 1 : " + sjis("不正な行 ") + "no mark\r\n");
}

TEST_F(DialogTest, PumpEveryThousandAndFirstPass)
{
    // Each record is a pass, and so is the read that finds the end.
    struct Case {
        // From a zeroed counter the pumps fall on passes 1001 and 2002. So 999 records make 1000
        // passes and no pump, 1000 make 1001 and one, 2000 make 2001 and still one, 2001 make 2002
        // and two.
        int records, pumps;
    } cases[] = {{999, 0}, {1000, 1}, {2000, 1}, {2001, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.records);
        ts.backend.pumps = 0;
        // The counter is kept in the state across builds, so passes left over from the previous
        // case would shift this one's pumps.
        ts.st->pumpCounter = 0;
        ASSERT_EQ(make('E', sortedEDictionary(c.records)), 1);
        EXPECT_EQ(ts.backend.pumps, c.pumps);
        EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    }
}

// A build killed in the middle leaves only its temporary file: the index
// path gets the file when it is complete.
TEST_F(DialogTest, WhileBuildingNothingIsAtTheIndexPath)
{
    // Both start as the opposite of what is expected, so the test also fails if the hook never
    // runs.
    bool indexSeen = true, tempSeen = false;
    ts.backend.onPump = [&] {
        indexSeen = fileExists(index);
        tempSeen = !temporariesOf(index).empty();
        return false;
    };
    EXPECT_EQ(make('E', sortedEDictionary(3000)), 1);
    EXPECT_FALSE(indexSeen);
    EXPECT_TRUE(tempSeen);
    EXPECT_TRUE(fileExists(index));
    EXPECT_TRUE(temporariesOf(index).empty());
}

TEST_F(DialogTest, DialogDestroyedElsewhereCancelsAndTheOwnerComesBack)
{
    ts.backend.onPump = [&] {
        // Clears the flag without a cancel command, so the build has to notice by itself that its
        // dialog is gone and still enable the owner.
        ts.backend.dialogAlive = false; // gone with its owner, say
        return true;
    };
    EXPECT_EQ(make('E', sortedEDictionary(3000)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_CANCELLED);
    EXPECT_FALSE(fileExists(index));
    EXPECT_EQ(enables().back(), (std::pair<NrHandle, int>{kOwner, 1}));
    EXPECT_EQ(ts.st->buildDialog, 0u);
}

TEST_F(DialogTest, WithoutADialogTheBuildRunsToItsEnd)
{
    ts.backend.dialogCreateFails = true;
    // Handled is reported once and then no more, because here no cancel can end the pumping.
    bool first = true;
    ts.backend.onPump = [&] {
        ts.backend.pressCancel(); // no dialog: nothing to press
        bool handled = first;
        first = false;
        return handled;
    };
    EXPECT_EQ(make('E', sortedEDictionary(3000)), 1);
    EXPECT_EQ(outcome.status, DIC_BUILD_MADE);
    EXPECT_GE(ts.backend.pumps, 2);
    ASSERT_EQ(ts.backend.messages.size(), 1u);
    EXPECT_EQ(ts.backend.messages[0].text, madeText(index));
    EXPECT_EQ(enables().back(), (std::pair<NrHandle, int>{kOwner, 1}));
    DicIndexImage *img = nullptr;
    // Loading the index shows that it is complete, beyond the file merely being there. The image
    // belongs to the caller, who frees it.
    EXPECT_EQ(loadStoredIndex(ts.st, index.c_str(), &img), 1);
    freeDicIndex(img);
}

TEST_F(DialogTest, BuildStartedInsideTheRunningBuildIsRefused)
{
    std::string other = dir.file("other.txt"), otherIndex = dir.file("other.NRI");
    writeFile(other, kMark + "b : 1\n");
    // Neither 0 nor 1, so the 0 expected below proves that the nested call was made and refused.
    int nested = -1;
    ts.backend.onPump = [&] {
        // Uses the same state as the running build, with a different owner, 7, to reveal whether
        // the refused call overwrites anything.
        nested = dicMakeIndex(ts.st, 7, other.c_str(), otherIndex.c_str(), 'E');
        return false;
    };
    EXPECT_EQ(make('E', sortedEDictionary(3000)), 1);
    EXPECT_EQ(nested, 0);
    for (const std::string &p : ts.backend.opened) EXPECT_EQ(p.find("other"), std::string::npos) << p;
    int creates = 0;
    // Finding the prefix at position 0 gives true, which adds 1 to the count.
    for (const std::string &c : calls()) creates += c.rfind("dialogCreate", 0) == 0;
    EXPECT_EQ(creates, 1);
    // The outer build still needs its owner to enable it again and to own the message box.
    EXPECT_EQ(ts.st->buildOwner, kOwner);
    ASSERT_EQ(ts.backend.messages.size(), 1u);
    EXPECT_EQ(ts.backend.messages[0].text, madeText(index));
    EXPECT_FALSE(fileExists(otherIndex));
}

TEST_F(DialogTest, TypeOtherThanTheFiveOpensNoDialogAndNoFile)
{
    writeFile(dic, kMark + "a : 1\n");
    EXPECT_EQ(dicMakeIndex(ts.st, kOwner, dic.c_str(), index.c_str(), 'x', &outcome), 0);
    for (const std::string &c : calls()) EXPECT_EQ(c.rfind("dialogCreate", 0), std::string::npos) << c;
    EXPECT_TRUE(ts.backend.opened.empty());
    ASSERT_EQ(ts.backend.messages.size(), 1u);
    EXPECT_EQ(ts.backend.messages[0].owner, kOwner);
    EXPECT_EQ(ts.backend.messages[0].text, dic + sjis(" の「辞書のタイプ」が正しくありません\n"));
    EXPECT_FALSE(ts.st->building);
}

TEST_F(DialogTest, OnlyTheCancelCommandCloses)
{
    // No build runs here, so the state a running one would have is set by hand.
    ts.st->buildOwner = kOwner;
    ts.st->buildDialog = 0xD1A;
    buildDialogProc(ts.st, 0xD1A, 1);
    EXPECT_EQ(ts.st->buildDialog, 0xD1Au);
    EXPECT_TRUE(enables().empty());
    EXPECT_EQ(buildDialogProc(ts.st, 0xD1A, NRDIC_ID_CANCEL), 0);
    EXPECT_EQ(ts.st->buildDialog, 0u);
    std::vector<std::string> want = {"enable 42", "dialogDestroy"};
    // This is the whole log, so command 1 before the cancel caused no backend call either.
    EXPECT_EQ(calls(), want);
}

// Every outcome's message box, owned by the build's owner and titled as
// every other; none after a cancel or a refused second build.
TEST_F(DialogTest, EachOutcomeHasItsMessage)
{
    // With MADE the error count is added as a second line when it is above zero: 3 errors add it,
    // 0 errors leave the plain text.
    struct Case {
        DicBuildStatus status;
        int16_t errors;
        std::string text; // empty: no message
    } cases[] = {
        {DIC_BUILD_MADE, 0, madeText("i.NRI")},
        {DIC_BUILD_MADE, 3, madeText("i.NRI") + sjis("エラー数 3個\n")},
        {DIC_BUILD_BAD_TYPE, 0, sjis("d.txt の「辞書のタイプ」が正しくありません\n")},
        {DIC_BUILD_NO_DICTIONARY, 0, sjis("d.txt を使用できません\n")},
        {DIC_BUILD_PATH_TOO_LONG, 0, sjis("d.txt のパスが長すぎます\n")},
        {DIC_BUILD_NO_INDEX, 0, sjis("where に書き込めません\n")},
        {DIC_BUILD_TOO_LARGE, 0, sjis("d.txt が大きすぎるためインデックスを作成できません\n")},
        {DIC_BUILD_TOO_MANY_ERRORS, 100,
         sjis("エラーが多数発生したため処理を中止しました。\n"
              "辞書がソートされているか、または「辞書のタイプ」が正しいか確認して下さい\n")},
        {DIC_BUILD_WRITE_FAILED, 0, sjis("辞書のインデックス(i.NRI)を作成できませんでした\n")},
        {DIC_BUILD_CANCELLED, 0, ""},
        {DIC_BUILD_BUSY, 0, ""},
    };
    // Differs from kOwner, so the check on 9 shows that the box's owner is taken from the state.
    ts.st->buildOwner = 9;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        ts.backend.messages.clear();
        DicBuildOutcome out;
        out.status = c.status;
        out.errorCount = c.errors;
        out.dicPath = "d.txt";
        out.indexPath = "i.NRI";
        // Set for each case, but expected just in the NO_INDEX text, which names this path instead
        // of the dictionary or the index.
        out.refusedPath = "where";
        tellBuildOutcome(ts.st, out);
        // Silent outcomes must leave the loop body here, since there is no first message to look
        // at.
        if (c.text.empty()) {
            EXPECT_TRUE(ts.backend.messages.empty());
            continue;
        }
        ASSERT_EQ(ts.backend.messages.size(), 1u);
        EXPECT_EQ(ts.backend.messages[0].text, c.text);
        EXPECT_EQ(ts.backend.messages[0].owner, 9u);
        EXPECT_EQ(ts.backend.messages[0].title, "zeredud");
    }
}

} // namespace
