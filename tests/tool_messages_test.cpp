// The library's messages as the tools show them: recognised by their
// texts, in English outside a Japanese locale and as they are under one,
// each with what to do next; the build log as nrdic index --show-log prints
// it.
#include "messages.h"
#include "platform.h"
#include "test_support.h"
#include "tool_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <libintl.h>
#include <string>

namespace {

void useLocale(const char *name)
{
    setenv("LC_ALL", name, 1);
    unsetenv("LANGUAGE");
    initToolMessages();
}

MessageText format1(const char *format, const std::string &value) { return composeMessage(format, value.c_str()); }

MessageContext oneSlot(const std::string &dict, char type)
{
    MessageContext c;
    c.slots.push_back({dict, type});
    return c;
}

TEST(ToolMessages, EveryMessageBoxTextIsRecognised)
{
    struct Case {
        const char *format;
        LibraryMessage kind;
    } cases[] = {
        {kMsgCannotUse, LibraryMessage::CannotUse},     {kMsgUpdated, LibraryMessage::Updated},
        {kMsgBroken, LibraryMessage::Broken},           {kMsgCannotUseLine, LibraryMessage::CannotRead},
        {kMsgCannotWrite, LibraryMessage::CannotWrite}, {kMsgNotMade, LibraryMessage::NotMade},
        {kMsgMade, LibraryMessage::Made},               {kMsgBadType, LibraryMessage::BadType},
        {kMsgPathTooLong, LibraryMessage::PathTooLong}, {kMsgTooLarge, LibraryMessage::TooLarge},
    };
    for (const Case &c : cases) {
        // A path that holds the text's own words and a per cent sign.
        std::string path = "/d/x %s " + sjis("を使用できません") + ".NRI";
        ParsedMessage m = parseLibraryMessage(format1(c.format, path));
        EXPECT_EQ(m.kind, c.kind) << c.format;
        EXPECT_EQ(m.path, path);
        EXPECT_EQ(isErrorMessage(m), c.kind != LibraryMessage::Made);
    }
    ParsedMessage m = parseLibraryMessage(composeMessage(kMsgTooManyErrors, nullptr));
    EXPECT_EQ(m.kind, LibraryMessage::TooManyErrors);
    char total[64];
    std::snprintf(total, sizeof total, kMsgErrorTotal, 7);
    m = parseLibraryMessage(composeMessage(kMsgMade, "w.NRI", total));
    EXPECT_EQ(m.kind, LibraryMessage::Made);
    EXPECT_EQ(m.path, "w.NRI");
    EXPECT_EQ(m.count, 7);
    EXPECT_EQ(parseLibraryMessage({"something else"}).kind, LibraryMessage::Unknown);
}

// Every text a message box shows has its English in the catalogue, with
// the same conversions.
TEST(ToolMessages, EnglishCatalogueHasEveryText)
{
    useLocale("C.UTF-8");
    for (const char *f : {kMsgCannotUse, kMsgUpdated, kMsgBroken, kMsgCannotUseLine, kMsgCannotWrite, kMsgNotMade,
                          kMsgTooManyErrors, kMsgMade, kMsgErrorTotal, kMsgBadType, kMsgPathTooLong, kMsgTooLarge,
                          kLogInvalidLine}) {
        std::string msgid;
        ASSERT_TRUE(convertCp932ToUtf8(f, msgid, false));
        std::string english = _(msgid.c_str());
        EXPECT_NE(english, msgid) << "no English for " << msgid;
        auto conversions = [](const std::string &s) {
            std::string out;
            for (size_t i = 0; i + 1 < s.size(); ++i)
                if (s[i] == '%') out += s[++i];
            return out;
        };
        EXPECT_EQ(conversions(english), conversions(msgid)) << msgid;
        for (unsigned char c : english) EXPECT_LT(c, 0x80) << english;
    }
}

TEST(ToolMessages, SayWhatToDoNext)
{
    useLocale("C.UTF-8");
    MessageContext typed = oneSlot("/d/words.txt", 'E');
    ShownMessage m = explainLibraryMessage(format1(kMsgCannotUse, "/d/words.NRI"), typed);
    EXPECT_EQ(m.text, "/d/words.NRI cannot be used");
    EXPECT_EQ(m.hint, "To make the index, run: nrdic index /d/words.txt -t E");
    EXPECT_TRUE(m.error);
    m = explainLibraryMessage(format1(kMsgCannotUse, "/d/my words.NRI"), oneSlot("/d/my words.txt", 0));
    EXPECT_EQ(m.hint, "To make the index, run: nrdic index '/d/my words.txt' -t TYPE (TYPE: E, F, P, S or T, see "
                      "nrdic index --help)");
    m = explainLibraryMessage(format1(kMsgCannotUse, "/d/words.txt"), typed);
    EXPECT_NE(m.hint.find("Check the dictionary's path"), std::string::npos) << m.hint;
    m = explainLibraryMessage(format1(kMsgUpdated, "/d/words.txt"), typed);
    EXPECT_EQ(m.text, "/d/words.txt has changed since its index was made\nMake the index again");
    EXPECT_EQ(m.hint, "To make the index again, run: nrdic index /d/words.txt -t E");
    m = explainLibraryMessage(format1(kMsgBroken, "/d/words.NRI"), typed);
    EXPECT_EQ(m.hint, "To make the index again, run: nrdic index /d/words.txt -t E");
    m = explainLibraryMessage(composeMessage(kMsgTooManyErrors, nullptr), typed);
    EXPECT_NE(m.hint.find("nrdic sort"), std::string::npos) << m.hint;
    EXPECT_NE(m.hint.find("--show-log"), std::string::npos) << m.hint;
    m = explainLibraryMessage(format1(kMsgTooLarge, "/d/words.txt"), typed);
    EXPECT_EQ(largestDictionaryMB(), 59);
    EXPECT_NE(m.hint.find("at most about 59 MB; split the dictionary"), std::string::npos) << m.hint;
    m = explainLibraryMessage(format1(kMsgMade, "/d/words.NRI"), typed);
    EXPECT_FALSE(m.error) << "index made: the one information";
    EXPECT_EQ(m.text, "The dictionary's index (/d/words.NRI) was made");
    EXPECT_EQ(m.hint, "");

    MessageContext reader = typed;
    reader.reader = true;
    m = explainLibraryMessage(format1(kMsgCannotUse, "/d/words.NRI"), reader);
    EXPECT_EQ(m.hint, "To make the index: choose File > Build index > Slot 1.");
}

TEST(ToolMessages, JapaneseLocaleShowsTheLibrarysTexts)
{
    useLocale("ja_JP.UTF-8");
    ShownMessage m = explainLibraryMessage(format1(kMsgCannotUse, "/d/words.NRI"), oneSlot("/d/words.txt", 'E'));
    EXPECT_EQ(m.text, "/d/words.NRI を使用できません");
    EXPECT_NE(m.hint.find("nrdic index /d/words.txt -t E"), std::string::npos) << m.hint;
    EXPECT_EQ(m.hint.find("To make"), std::string::npos) << "the hint in Japanese: " << m.hint;
    useLocale("C.UTF-8");
}

// The log's quoted texts may end inside a double-byte character; what is
// printed ends before it, so that the bracket after it is kept.
TEST(ShowLog, PrintsTheLogInTheTerminalsEncodingWithWhatItMeans)
{
    ScratchDir d;
    std::string cut = sjis("日本").substr(0, 3); // a lead byte alone at the end
    writeFile(d.file("NMKDIC.LOG"), "w.txt 2 : SortErr [b][a]\r\n"
                                    "w.txt 9 : IndexErr1 [" + cut + "][" + sjis("日本語") + "]\r\n"
                                    "w.txt 12" + std::string(kLogInvalidLine) + "bad " + cut + "\r\n");
    std::string cmd = "cd '" + d.path + "' && LC_ALL=C.UTF-8 " + NRDIC_TOOL +
                      " index --show-log w.txt > out 2> err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(d.file("err"));
    std::string out = readFile(d.file("out"));
    EXPECT_NE(out.find("NMKDIC.LOG: 3 problems\n"), std::string::npos) << out;
    EXPECT_NE(out.find("w.txt 2 : SortErr [b][a]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("w.txt 9 : IndexErr1 [日][日本語]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("w.txt 12 : invalid line bad 日\n"), std::string::npos) << out;
    EXPECT_NE(out.find("SortErr [A][B]: the headword B"), std::string::npos) << out;
    EXPECT_NE(out.find("IndexErr1 [A][B]: as IndexErr"), std::string::npos) << out;
    EXPECT_EQ(out.find("IndexErr [A][B]"), std::string::npos) << "only the kinds that occur: " << out;
    EXPECT_NE(readFile(d.file("NMKDIC.LOG")).find("[" + cut + "]["), std::string::npos) << "the log stays as it is";
    cmd = "cd '" + d.path + "' && " + NRDIC_TOOL + " index --show-log none/w.txt > out 2> err";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

// A log in a shared folder is another user's file: what it quotes, and the
// path at the start of its lines, reach the terminal with their control
// characters shown as \xNN, never as escape sequences; tabs stay.
TEST(ShowLog, ControlCharactersOfAPlantedLogAreShownNotSent)
{
    ScratchDir d;
    writeFile(d.file("NMKDIC.LOG"), "w\x1b]0;owned\x07.txt 2 : SortErr [b\x1b[2J][a]\r\n"
                                    "w.txt 12" + std::string(kLogInvalidLine) + "bad\ttab\x9b\x1b[31m\r\n");
    std::string cmd = "cd '" + d.path + "' && LC_ALL=C.UTF-8 " + NRDIC_TOOL +
                      " index --show-log w.txt > out 2> err";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(d.file("err"));
    std::string out = readFile(d.file("out"));
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\x07'), std::string::npos) << out;
    EXPECT_NE(out.find("w\\x1b]0;owned\\x07.txt 2 : SortErr [b\\x1b[2J][a]\n"), std::string::npos) << out;
    EXPECT_NE(out.find("w.txt 12 : invalid line bad\ttab"), std::string::npos) << out;
    EXPECT_NE(out.find("\\x1b[31m\n"), std::string::npos) << out;
}

} // namespace
