// English inflection: the candidate base forms of every rule, in their
// order, and the irregular-form follower that reads the word before "の過去".
#include "dic_fixture.h"

#include "sjis.h"
#include "inflection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// A type E dictionary whose headwords are these words, each with its own
// word as the body, in one block.
void makeWords(DicFixture &f, std::vector<std::string> words)
{
    std::sort(words.begin(), words.end(),
              [](const std::string &a, const std::string &b) { return foldCompare(a.c_str(), b.c_str()) < 0; });
    std::vector<std::string> lines;
    for (const std::string &w : words) lines.push_back(efLine(w, w));
    f.make('E', {lines});
}

std::string entriesOf(const std::vector<std::string> &heads)
{
    std::string out;
    for (const std::string &h : heads) out += entryLine(h, h);
    return out;
}

struct InflectCase {
    std::string word;
    std::vector<std::string> found; // the candidates looked up, in order
};

TEST(Inflection, CandidatesOfEveryRule)
{
    std::vector<InflectCase> cases = {
        {"stopped", {"stop"}},
        {"bigger", {"big"}},
        {"biggest", {"big"}},
        {"smallest", {"small"}},
        {"added", {"ad"}},
        {"closed", {"close", "clos"}},
        {"larger", {"large", "larg"}},
        {"walked", {"walke", "walk"}},
        {"carried", {"carrie", "carri", "carry"}},
        {"happiest", {"happie", "happi", "happy"}},
        {"books", {"book"}},
        {"knives", {"knive", "knife", "knif"}},
        {"wolves", {"wolve", "wolfe", "wolf"}},
        {"gives", {"give", "gife", "gif"}},
        {"boxes", {"boxe", "box"}},
        {"goes", {"goe", "go"}},
        {"flies", {"flie", "fli", "fly"}},
        {"killing", {"kill", "kil"}},
        {"running", {"runn", "run"}},
        {"making", {"make", "mak"}},
        {"walking", {"walke", "walk"}},
        {"dying", {"dye", "dy", "die"}},
        {"playing", {"playe", "play", "plaie"}},
        {"sing", {"se", "s"}},
        {"bed", {"be", "b"}},
        {"her", {"he", "h"}},
        {"best", {"be", "b"}},
        {"us", {"u"}},
        {"feed", {"fee", "fe"}},
        {"CLOSED", {"close", "clos"}},
        {"CARRIED", {"carrie", "carri", "carry"}},
        {"ed", {}},
        {"ing", {}},
        {"s", {}},
        {"cat", {}},
    };
    std::vector<std::string> all;
    for (const InflectCase &c : cases)
        for (const std::string &w : c.found)
            if (std::find(all.begin(), all.end(), w) == all.end()) all.push_back(w);
    // Forms that no rule may produce for these words.
    for (const char *decoy : {"stopp", "add", "bigg", "runni", "kille", "cats", "ca"}) all.push_back(decoy);
    DicFixture f;
    makeWords(f, all);
    for (const InflectCase &c : cases) {
        SCOPED_TRACE(c.word);
        f.begin();
        int16_t r = undoInflection(f.st(), f.img(), c.word.c_str(), "");
        EXPECT_EQ(f.text(), entriesOf(c.found));
        EXPECT_EQ(r, c.found.empty() ? 0 : 1);
    }
}

TEST(Inflection, DoubledLetterWithoutTheSingleStem)
{
    // added: "ad" first; only when it has no entry is "add" looked up.
    DicFixture f;
    makeWords(f, {"add", "smal"});
    for (auto [word, expected] : std::vector<std::pair<std::string, std::string>>{
             {"added", entriesOf({"add"})}, {"smallest", entriesOf({"smal"})}, {"stopped", ""}}) {
        SCOPED_TRACE(word);
        f.begin();
        int16_t r = undoInflection(f.st(), f.img(), word.c_str(), "");
        EXPECT_EQ(f.text(), expected);
        EXPECT_EQ(r, expected.empty() ? 0 : 1);
    }
}

TEST(Inflection, CaseOfReplacementsInAByteDictionary)
{
    // In a dictionary compared by byte, CLOSED finds neither close nor clos.
    DicFixture f;
    f.make('F', {{efLine("CLOS", "1"), efLine("CLOSe", "2"), efLine("close", "3")}});
    f.begin();
    EXPECT_EQ(undoInflection(f.st(), f.img(), "CLOSED", ""), 1);
    EXPECT_EQ(f.text(), entryLine("CLOSe", "2") + entryLine("CLOS", "1"));
}

struct BaseCase {
    const char *name;
    std::string before; // text before the start position
    std::string text;   // text from the start position on
    int16_t result;
    std::string base;
};

TEST(Inflection, IrregularBase)
{
    const std::string past = "\x82\xcc\x89\xdf\x8b\x8e"; // の過去
    std::vector<BaseCase> cases = {
        {"word before the marker", "", entryLine("went", "go" + past), 1, "go"},
        // Mended: real dictionaries write "go の過去"; the spaces before the
        // marker once stayed in the base word, and spaces alone were one.
        {"spaces before the marker are not part of the base word", "", entryLine("went", "go " + past), 1, "go"},
        {"several spaces", "", entryLine("went", "go   " + past), 1, "go"},
        {"spaces after no letter give no base word", "", entryLine("x", sjis("行く") + "  " + past), 0, ""},
        {"spaces only, from the start position", "", "  " + past, 0, ""},
        {"Japanese before the marker", "", entryLine("went", sjis("行く") + past), 0, ""},
        {"a second byte that looks like a letter", "", entryLine("x", "\x83\x61go" + past), 1, "go"},
        {"only the first marker counts", "", entryLine("x", sjis("行く") + past) + entryLine("y", "go" + past), 0, ""},
        {"no marker", "", entryLine("went", "go"), 0, ""},
        {"99 letters", "", std::string(99, 'a') + past, 1, std::string(99, 'a')},
        {"100 letters", "", std::string(100, 'a') + past, 0, ""},
        {"never before the start", "ab", "cd" + past, 1, "cd"},
        {"marker only before the start", "go" + past, entryLine("x", "y"), 0, ""},
        {"nothing between start and marker", "go", past, 0, ""},
        {"marker inside a double-byte character", "", "\x88" + past, 0, ""},
    };
    for (const BaseCase &c : cases) {
        SCOPED_TRACE(c.name);
        DicFixture f;
        f.begin();
        std::string all = c.before + c.text;
        std::memcpy(f.st()->resultText, all.c_str(), all.size() + 1);
        f.st()->resultLength = all.size();
        char base[DIC_WORD_AREA] = "unchanged";
        EXPECT_EQ(findIrregularBase(f.st(), c.before.size(), base), c.result);
        if (c.result) {
            EXPECT_EQ(std::string(base), c.base);
        }
        EXPECT_EQ(f.text(), all);
    }
}

TEST(Inflection, IrregularBaseFarIntoALongText)
{
    // A pass may start more than 32767 bytes before the marker when the host
    // gives a large buffer; the second-byte test still sees the character.
    std::string filler;
    while (filler.size() < 40000) filler += entryLine("a", std::string(900, 'b'));
    const std::string past = "\x82\xcc\x89\xdf\x8b\x8e";
    for (auto [tail, base] : std::vector<std::pair<std::string, std::string>>{
             {"\x83\x61go" + past, "go"}, {"\x83\x83go" + past, "go"}, {"xgo" + past, "xgo"}}) {
        SCOPED_TRACE(base);
        DicFixture f;
        f.begin(100, 65536);
        std::string all = filler + tail;
        std::memcpy(f.st()->resultText, all.c_str(), all.size() + 1);
        f.st()->resultLength = all.size();
        char out[DIC_WORD_AREA] = "";
        EXPECT_EQ(findIrregularBase(f.st(), 0, out), 1);
        EXPECT_EQ(std::string(out), base);
    }
}

// The marker is looked for many bytes at a time: found at every place
// across those steps and at the very end of the text, never where only its
// halves stand, and always the first one, as a search byte by byte finds it.
TEST(Inflection, IrregularBaseMarkerAtEveryPlace)
{
    const std::string past = "\x82\xcc\x89\xdf\x8b\x8e";
    const std::string halves[] = {"\x82\xcc", "\x89\xdf", "\x89\xdf\x8b", "\x82\xcc\x89\xdf\x8b", "\x8b\x8e"};
    Lcg r{7};
    for (size_t at = 0; at < 200; ++at)
        for (int variant = 0; variant < 4; ++variant) {
            // Letters, kana, spaces and the marker's own halves before it.
            std::string text;
            while (text.size() < at) {
                uint32_t k = r.next() % 6;
                text += k == 0 ? halves[r.next() % 5] : k == 1 ? std::string("\x82\xa0") : std::string(1, "ab c"[k % 4]);
            }
            text += "go" + past;
            if (variant == 1) text += std::string(r.next() % 20, 'x');
            if (variant == 2) text += "do" + past;
            if (variant == 3) text = text.substr(0, text.size() - 1); // the marker cut short
            SCOPED_TRACE("at " + std::to_string(at) + " variant " + std::to_string(variant));
            DicFixture f;
            f.begin();
            std::memcpy(f.st()->resultText, text.c_str(), text.size() + 1);
            f.st()->resultLength = text.size();
            const void *hit = memmem(text.data(), text.size(), past.data(), past.size());
            char base[DIC_WORD_AREA] = "";
            int16_t want = 0;
            std::string wantBase;
            if (hit != nullptr) {
                size_t m = (size_t)((const char *)hit - text.data()), q = m;
                while (q > 0 && text[q - 1] == ' ') --q;
                size_t e = q;
                while (q > 0 && asciiIsAlpha((unsigned char)text[q - 1])) --q;
                if (q > 0 && sjisByteKind(text.c_str(), (int16_t)q) == 2) ++q;
                want = e > q ? 1 : 0;
                wantBase = text.substr(q, e - q);
            }
            ASSERT_EQ(findIrregularBase(f.st(), 0, base), want);
            if (want) {
                EXPECT_EQ(std::string(base), wantBase);
            }
        }
}

} // namespace
