// The first-bytes rules compare a lead word with the word eight bytes at a
// time over the word's first characters (formats.h, prepareLeadWord): the
// same orders as byte by byte, with pairs across the eight-byte steps,
// trail bytes that look like letters, half-width kana, colons, words
// longer than a step and records that end where the readable text ends;
// and whole look-ups answer as the plain path.
#include "dic_fixture.h"
#include "expected_texts.h"
#include "formats.h"
#include "matcher.h"
#include "sjis.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Turns an order into text so that a failed comparison prints names; anything but the first three,
// UNKNOWN included, takes the default.
const char *orderName(DicLeadOrder o)
{
    switch (o) {
    case DicLeadOrder::BEFORE: return "BEFORE";
    case DicLeadOrder::BEGINS_WORD: return "BEGINS_WORD";
    case DicLeadOrder::EQUALS: return "EQUALS";
    default: return "UNKNOWN";
    }
}

// The order of the record text (without its NUL) against word, the record
// placed at the very end of an area read no further than its NUL plus
// `pad` bytes, so that a read past them is caught by the sanitizers.
DicLeadOrder orderAtEnd(char type, const std::string &rec, const std::string &word, size_t pad)
{
    // Allocated to the exact byte, so the area's end is also the end of the heap block.
    std::unique_ptr<unsigned char[]> area(new unsigned char[rec.size() + 1 + pad]);
    std::memcpy(area.get(), rec.data(), rec.size());
    std::memset(area.get() + rec.size(), 0, 1 + pad);
    unsigned char wordArea[DIC_LEAD_AREA];
    DicLeadWord lw;
    // The fourth argument is the end of the readable bytes. With pad 0 it lies right behind the
    // record's NUL, where an eight-byte read of a short record's tail would run over; with pad 16
    // there is room for two more steps.
    prepareLeadWord(type, foldsCase(type) != 0, word.c_str(), area.get() + rec.size() + 1 + pad, wordArea, &lw);
    return recordLeadOrder(lw, area.get());
}

TEST(FastLead, OrdersByTheStepsAsByteByByte)
{
    // The two-byte mark that begins a record of types E and F. T and S records begin with the
    // headword itself, and an E record without the mark is UNKNOWN.
    const std::string mark = "\x81\xa1";
    struct Case {
        const char *name;
        char type;
        std::string rec, word;
        // BEFORE, BEGINS_WORD and EQUALS are definite answers; UNKNOWN also covers a lead word
        // that sorts after the word. So "walking" is BEFORE "walkz", BEGINS_WORD for
        // "walkingstick" and UNKNOWN for "walk".
        DicLeadOrder want;
    };
    // Without folding, 'w' is the greater byte than 'W', which gives F its two different answers.
    // The pair \x83\x41 must stay apart from \x83\x61 in a folding type too, although the trail
    // bytes alone are A and a. Seven letters before a pair put its lead byte last in the first
    // step and its trail byte first in the next.
    const Case cases[] = {
        {"equal word", 'T', "walking\tx", "walking", DicLeadOrder::EQUALS},
        {"equal folded", 'T', "walking\tx", "WALKING", DicLeadOrder::EQUALS},
        {"not folded in F", 'F', mark + "walking : x", "WALKING", DicLeadOrder::UNKNOWN},
        {"not folded in F, lower word", 'F', mark + "WALKING : x", "walking", DicLeadOrder::BEFORE},
        {"lead word begins the word", 'T', "walking stick\tx", "walkingstick", DicLeadOrder::BEGINS_WORD},
        {"lead word after the word", 'T', "walking\tx", "walk", DicLeadOrder::UNKNOWN},
        {"lead word before the word", 'T', "walking\tx", "walkz", DicLeadOrder::BEFORE},
        {"differ at the first byte", 'T', "apple\tx", "banana", DicLeadOrder::BEFORE},
        {"no lead word", 'T', " apple\tx", "apple", DicLeadOrder::UNKNOWN},
        {"sixteen equal bytes", 'S', "internationalism x", "internationalism", DicLeadOrder::EQUALS},
        {"seventeen bytes, one differs last", 'S', "internationalisms x", "internationalismz", DicLeadOrder::BEFORE},
        {"longer than two steps", 'T', "abcdefghijklmnopqrstuvwxy\tx", "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         DicLeadOrder::BEGINS_WORD},
        {"colon ends an E lead word", 'E', mark + "ab:cd", "ab", DicLeadOrder::EQUALS},
        {"colon inside a T lead word", 'T', "ab:cd\tx", "ab:cd", DicLeadOrder::EQUALS},
        {"colon in the word of an E dictionary", 'E', mark + "ab : x", "ab:c", DicLeadOrder::BEGINS_WORD},
        {"Japanese equal", 'T', "\x93\xfa\x96\x7b\x8c\xea\tx", "\x93\xfa\x96\x7b\x8c\xea", DicLeadOrder::EQUALS},
        {"Japanese lead word begins it", 'T', "\x93\xfa\x96\x7b\tx", "\x93\xfa\x96\x7b\x8c\xea",
         DicLeadOrder::BEGINS_WORD},
        {"trail byte like a letter is not folded", 'T', "\x83\x41\tx", "\x83\x61", DicLeadOrder::BEFORE},
        {"trail byte like a letter, the other way", 'T', "\x83\x61\tx", "\x83\x41", DicLeadOrder::UNKNOWN},
        {"pair across the step", 'T', "abcdefg\x83\x61\tx", "ABCDEFG\x83\x61", DicLeadOrder::EQUALS},
        {"pair across the step, second byte differs", 'T', "abcdefg\x83\x41\tx", "abcdefg\x83\x61",
         DicLeadOrder::BEFORE},
        {"pair's second byte no trail byte", 'T', "abcdefg\x83\tx", "abcdefg\x83\x61", DicLeadOrder::BEGINS_WORD},
        {"first byte a pair's second byte no trail", 'T', "\x83\t", "\x83\x61", DicLeadOrder::UNKNOWN},
        {"half-width kana above a lead byte", 'T', "\x82\xa0\tx", "\xb1\xb2", DicLeadOrder::BEFORE},
        {"half-width kana equal", 'T', "\xb1\xb2\tx", "\xb1\xb2", DicLeadOrder::EQUALS},
        {"word goes on after its run", 'T', "ab\tx", "ab \x81", DicLeadOrder::BEGINS_WORD},
        {"lead byte in the headword against a letter", 'T', "ab\x82\xa0\tx", "abc", DicLeadOrder::UNKNOWN},
        {"lone lead byte ends the lead word", 'T', "ab\x82\tx", "abc", DicLeadOrder::BEGINS_WORD},
        {"not a record of the type", 'E', "walking : x", "walking", DicLeadOrder::UNKNOWN},
        {"P records are never read so", 'P', "walking", "walking", DicLeadOrder::UNKNOWN},
    };
    // Each case must give the same order however many bytes may be read behind the record, whether
    // a full step fits there or the tail has to be taken in another way.
    for (const Case &c : cases)
        for (size_t pad : {0, 3, 7, 16}) {
            SCOPED_TRACE(std::string(c.name) + ", pad " + std::to_string(pad));
            EXPECT_STREQ(orderName(orderAtEnd(c.type, c.rec, c.word, pad)), orderName(c.want));
        }
}

// Heads from parts that sit on the steps' edges.
std::string stepHead(Lcg &r)
{
    // The parts are 1 to 8 bytes long, so joining them puts pairs, kana and colons at shifting
    // places within the steps. " x" brings in a space, which ends a lead word in the middle of a
    // head.
    static const char *const parts[] = {"inter", "INTER", "national", "Nation", "a", "z", "alism", "s",
                                        "\x83\x61", "\x83\x41", "\x93\xfa", "\xb1", ":", "-", "'", " x", "1"};
    std::string h;
    // Draws 1 to 6 parts, so a head is never empty and has at most 48 bytes.
    for (int n = 1 + (int)(r.next() % 6); n > 0; --n) h += parts[r.next() % (sizeof parts / sizeof parts[0])];
    return h;
}

TEST(FastLead, LongWordsAndPairsAnswerAsThePlainPath)
{
    // The seed is fixed, so a failing word comes up again in the next run.
    Lcg r{83};
    for (char type : {'E', 'F', 'T', 'S'}) {
        SCOPED_TRACE(std::string("type ") + type);
        std::vector<std::string> heads;
        for (int i = 0; i < 700; ++i) heads.push_back(stepHead(r));
        // Sorts by upper-case copies, so heads differing only in case come together. std::string
        // compares bytes as unsigned, which puts lead bytes and kana after ASCII.
        std::sort(heads.begin(), heads.end(), [](const std::string &a, const std::string &b) {
            std::string x = a, y = b;
            sjisUpper(x.data());
            sjisUpper(y.data());
            return x < y;
        });
        // Starts with one empty block because the loop below adds to blocks.back().
        std::vector<std::vector<std::string>> blocks(1);
        for (size_t i = 0; i < heads.size(); ++i) {
            // The running number makes every body different, so the answers tell apart records
            // with equal heads.
            std::string body = "b" + std::to_string(i);
            std::string line = type == 'T' ? heads[i] + "\t" + body
                               : type == 'S' ? heads[i] + " " + body
                                             : efLine(heads[i], body);
            // The limit is drawn anew after each record, from 1 to 40: a block closes after its
            // first record only when the draw gives 1.
            blocks.back().push_back(line);
            // Blocks of one record too: it ends where the text ends.
            if (blocks.back().size() >= 1 + r.next() % 40) blocks.emplace_back();
        }
        DicFixture f;
        f.make(type, blocks);
        std::vector<std::string> words;
        for (int i = 0; i < 250; ++i) {
            std::string h = heads[r.next() % heads.size()];
            // With no space in the head, find gives npos and the whole head is the lead word. A
            // head that begins with " x" gives an empty word, which is looked up as well.
            std::string lead = h.substr(0, h.find(' '));
            words.push_back(lead);
            std::string upper = lead;
            sjisUpper(upper.data());
            words.push_back(upper);
            // Cuts to 1 to 17 bytes, up to one past two steps. The cut may fall inside a pair and
            // leave a lone lead byte at the word's end.
            words.push_back(lead.substr(0, 1 + r.next() % 17));
            // A word that goes on after a real lead word is what makes records answer BEGINS_WORD.
            words.push_back(lead + stepHead(r));
        }
        for (int16_t phrase = 0; phrase < 2; ++phrase)
            for (const std::string &w : words) {
                SCOPED_TRACE("word [" + w + "] phrase " + std::to_string(phrase));
                f.settings.phraseMatch = phrase;
                // The plain path's answer is the measure for the two look-ups that follow. The
                // flag must be cleared again before them, or the plain path would be compared with
                // itself.
                f.st()->plainSearch = true;
                std::string plain = f.lookUpWord(w, "x");
                f.st()->plainSearch = false;
                ASSERT_EQ(f.lookUpWord(w, "x"), plain); // the blocks read, then noted
                ASSERT_EQ(f.lookUpWord(w, "x"), plain); // from the notes
            }
    }
}

} // namespace
