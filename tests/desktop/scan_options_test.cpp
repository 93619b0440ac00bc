// nrdic-scan's command line: its own options, and the reader's dictionary
// and popup options passed through with their values.
#include "scan_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the parser as main would, with argc leaving out the closing null: no arguments give two
// strings, so argc is 2. Taking args by value gives writable strings that outlive the call.
int parse(std::vector<std::string> args, ScanOptions *o, std::string *error)
{
    // The prefix goes in before the pointers are collected, since inserting moves the strings.
    args.insert(args.begin(), {"nrdic-scan", "--no-config"});
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return parseScanArguments((int)argv.size() - 1, argv.data(), o, error);
}

// A result of 0 means the run may go on; the error text is printed only when the check fails.
TEST(ScanOptions, DefaultsWatchThePrimarySelectionAtOnce)
{
    ScanOptions o;
    std::string error;
    ASSERT_EQ(parse({}, &o, &error), 0) << error;
    EXPECT_FALSE(o.clipboard);
    EXPECT_EQ(o.modifier, ScanModifier::None);
    EXPECT_EQ(o.delayMs, 0);
    EXPECT_FALSE(o.once);
    EXPECT_FALSE(o.verbose);
    EXPECT_TRUE(o.view.sample) << "no dictionary named: the sample";
}

// Each row states all five values, so an option that also changed a neighbour's setting would
// show. Both ways of giving a value are covered, as is each end of the delay range, 0 and 10000.
TEST(ScanOptions, OwnOptions)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        ScanModifier modifier;
        int delay;
        bool clipboard, once, verbose;
    } cases[] = {
        {"ctrl", {"--modifier", "ctrl"}, ScanModifier::Control, 0, false, false, false},
        {"shift, inline value", {"--modifier=shift"}, ScanModifier::Shift, 0, false, false, false},
        {"alt", {"--modifier", "alt"}, ScanModifier::Alt, 0, false, false, false},
        {"none", {"--modifier", "none"}, ScanModifier::None, 0, false, false, false},
        {"delay at its lowest", {"--delay", "0"}, ScanModifier::None, 0, false, false, false},
        {"delay at its highest", {"--delay=10000"}, ScanModifier::None, 10000, false, false, false},
        {"clipboard, once, verbose", {"--clipboard", "--once", "-v"}, ScanModifier::None, 0, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh options for each case, so that nothing set by one row can satisfy the next.
        ScanOptions o;
        std::string error;
        ASSERT_EQ(parse(c.args, &o, &error), 0) << error;
        EXPECT_EQ(o.modifier, c.modifier);
        EXPECT_EQ(o.delayMs, c.delay);
        EXPECT_EQ(o.clipboard, c.clipboard);
        EXPECT_EQ(o.once, c.once);
        EXPECT_EQ(o.verbose, c.verbose);
    }
}

// Bad usage gives 2 and a message, of which only a telling part is compared. The delays -1 and
// 10001 lie one step outside the range, and -1 must be read as a value despite its dash.
TEST(ScanOptions, BadUsageIsRefusedWithAReason)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {"unknown modifier", {"--modifier", "meta"}, "--modifier wants"},
        {"delay below its range", {"--delay", "-1"}, "--delay wants"},
        {"delay above its range", {"--delay", "10001"}, "--delay wants"},
        {"delay not a number", {"--delay", "5ms"}, "--delay wants"},
        {"delay without its value", {"--delay"}, "needs a value"},
        {"a file named", {"text.txt"}, "no file to name"},
        {"a reader option it refuses too", {"--limit", "x"}, "bad number"},
        {"an unknown option", {"--frobnicate"}, "unknown option"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScanOptions o;
        std::string error;
        // EXPECT rather than ASSERT, so one failing row does not end the loop.
        EXPECT_EQ(parse(c.args, &o, &error), 2);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

TEST(ScanOptions, TheReadersOptionsPassWithTheirValues)
{
    ScanOptions o;
    std::string error;
    // The value after -d is a path even when it looks like an option.
    ASSERT_EQ(parse({"-d", "--once", "-t", "E", "--dict=b.dic", "--limit", "7", "--font-size", "20", "--phrase"},
                    &o, &error),
              0)
        << error;
    // Still false because -d consumed the word as its path.
    EXPECT_FALSE(o.once);
    EXPECT_EQ(o.view.dicPath[0], "--once");
    // The type E belongs to the dictionary named before it, at the same index.
    EXPECT_EQ(o.view.dicType[0], 'E');
    EXPECT_EQ(o.view.dicPath[1], "b.dic");
    EXPECT_EQ(o.view.limit, 7);
    EXPECT_EQ(o.view.fontSize, 20);
    EXPECT_EQ(o.view.phraseMatch, 1);
    EXPECT_FALSE(o.view.sample);
}

// Help is neither success (0) nor bad usage (2): -1 tells the caller to stop.
TEST(ScanOptions, HelpEndsTheRun)
{
    ScanOptions o;
    std::string error;
    testing::internal::CaptureStdout();
    // An ASSERT here could return with stdout still captured.
    EXPECT_EQ(parse({"--help"}, &o, &error), -1);
    std::string help = testing::internal::GetCapturedStdout();
    EXPECT_NE(help.find("usage: nrdic-scan"), std::string::npos);
}

} // namespace
