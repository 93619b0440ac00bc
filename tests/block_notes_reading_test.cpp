// Block notes against a plain reading of the same block: the block cut as
// the matcher cuts it, each lead word measured, folded, compared and hashed
// on its own.  Blocks of every layout hold the bytes the fast reading tells
// apart (line ends of each kind, control bytes, separators, pairs, lone lead
// bytes at the block's end, a zero byte) and lead words on both sides of the
// limits the note keeps (127 and 128 bytes, 254 to 256), in order and not,
// some of them filling the block buffer to its guard.
#include "block_notes.h"
#include "formats.h"
#include "sjis.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The note's figures, read the plain way.
struct PlainNote {
    std::vector<uint16_t> lines, hashes, plainHashes;
    std::vector<uint8_t> passEqual;
    std::string maxKey, leastLead, greatestLead; // whole forms
    bool noRecords = true, maxPassesEqual = true, leadsAscend = false;
};

int compareStrings(const std::string &a, const std::string &b) { return a.compare(b) < 0 ? -1 : a == b ? 0 : 1; }

// The hash the notes give a lead word, as a word equal to it asks for it.
uint16_t plainHash(char type, const std::string &lead)
{
    DicNoteWord w;
    prepareNoteWord(type, lead.c_str(), &w);
    return w.hashes[w.hashCount - 1];
}

PlainNote notePlainly(char type, const std::string &block)
{
    bool marked = type == 'E' || type == 'F', folded = foldsCase(type) != 0;
    bool layoutOrdered = marked || type == 'S' || type == 'T';
    std::vector<unsigned char> raw(DIC_BLOCK_BUFFER + 1, 0);
    std::copy(block.begin(), block.end(), raw.begin());
    std::vector<unsigned char> cut = raw;
    unsigned char *text = cut.data(), *guard = text + DIC_BLOCK_BUFFER;
    const unsigned char *end = text + block.size();
    PlainNote n;
    bool ascend = true, any = false, greatestPasses = true;
    std::string last, greatest;
    unsigned char *rec = text;
    while (rec < end && *rec != '\0') {
        n.lines.push_back((uint16_t)(rec - text));
        n.passEqual.push_back(0);
        DicRecordCut c = cutLookupRecord(type, rec, guard, true);
        if (c.head == nullptr) {
            ascend = false;
            rec = endLookupLine(c.next, guard, true);
            continue;
        }
        const char *head = (const char *)c.head;
        size_t lead = leadWordLength(head);
        std::string form(head, std::min<size_t>(lead, 255));
        if (folded) sjisUpper(form.data());
        size_t run = marked ? std::min(singleByteRunLength(head), lead) : 0;
        bool compared = type == 'P' || type == 'S' || (type == 'T' && lead > 0) || run > 0;
        if (ascend) {
            bool ordered = layoutOrdered && c.head == rec + (marked ? 2 : 0) && lead > 0 && lead < 255;
            if (!ordered || compareStrings(form, last) < 0) ascend = false;
            const unsigned char *rawHead = raw.data() + (c.head - text); // the rest as it stands, uncut
            if (ascend && headwordGoesOn(type, rawHead, lead)) n.passEqual.back() = 1;
            last = form;
        }
        if (lead < DIC_WORD_AREA) {
            uint16_t hash = plainHash(type, std::string(head, lead));
            n.hashes.push_back(hash);
            if (n.hashes.size() == 1 || form < n.leastLead) n.leastLead = form;
            if (n.hashes.size() == 1 || form > n.greatestLead) n.greatestLead = form;
            bool matches = true;
            unsigned char after = (unsigned char)head[lead];
            if (after != 0 && !(after == ';' && marked)) {
                const char *rest = head + lead + 1;
                while (*rest == ' ') ++rest;
                unsigned char r = (unsigned char)*rest;
                matches = !(asciiIsAlnum(r) || r >= 0x80 || isDicContinuation(r));
            }
            if (matches || !compared) n.plainHashes.push_back(hash);
        }
        std::string key = run > 0 ? form.substr(0, run) : form;
        int k = !any ? 1 : compareStrings(key, greatest);
        if (k > 0) {
            greatest = key;
            greatestPasses = compared;
        } else if (k == 0) {
            greatestPasses = greatestPasses && compared;
        }
        any = true;
        rec = endLookupLine(c.body, guard, true);
    }
    n.noRecords = !any;
    n.leadsAscend = ascend && any && rec >= end;
    n.maxKey = greatest;
    n.maxPassesEqual = greatestPasses;
    return n;
}

// A kept key against the whole form it keeps the front of.
void expectKey(const DicNoteKey &key, const std::string &form, const char *what)
{
    SCOPED_TRACE(what);
    size_t kept = std::min<size_t>(form.size(), DIC_NOTE_KEY);
    ASSERT_EQ(key.length, kept);
    EXPECT_EQ(std::string((const char *)key.bytes, key.length), form.substr(0, kept));
    EXPECT_EQ(key.whole != 0, form.size() <= DIC_NOTE_KEY);
}

void expectNotedAsPlainly(char type, const std::string &block)
{
    std::vector<unsigned char> buffer(DIC_BLOCK_BUFFER + 1, 0), scratch(DIC_BLOCK_BUFFER + 1, 0xEE);
    std::copy(block.begin(), block.end(), buffer.begin());
    DicBlockNotes notes;
    // Another block first, so that this one's lists do not begin at 0.
    const char *other = type == 'E' || type == 'F' ? "\x81\xa1z : y\r\n" : type == 'P' ? "z\r\ny\r\n" : "z\ty\r\n";
    std::vector<unsigned char> first(DIC_BLOCK_BUFFER + 1, 0);
    std::memcpy(first.data(), other, std::strlen(other));
    noteBlock(&notes, 3, 0, type, first.data(), (uint16_t)std::strlen(other), scratch.data());
    noteBlock(&notes, 3, 2, type, buffer.data(), (uint16_t)block.size(), scratch.data());
    const DicBlockNote *note = blockNote(&notes, 2);
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + (long)block.size()), block); // only read
    PlainNote want = notePlainly(type, block);
    ASSERT_EQ(note->lineCount, want.lines.size());
    for (size_t i = 0; i < want.lines.size(); ++i) {
        ASSERT_EQ(notes.lines[note->lineStart + i], want.lines[i]) << "record " << i;
        ASSERT_EQ(notes.passEqual[note->lineStart + i], want.passEqual[i]) << "record " << i;
    }
    ASSERT_EQ(note->hashCount, want.hashes.size());
    ASSERT_EQ(note->plainHashCount, want.plainHashes.size());
    for (size_t i = 0; i < want.hashes.size(); ++i)
        ASSERT_EQ(notes.hashes[note->hashStart + i], want.hashes[i]) << "lead word " << i;
    for (size_t i = 0; i < want.plainHashes.size(); ++i)
        ASSERT_EQ(notes.hashes[note->plainHashStart + i], want.plainHashes[i]) << "plain lead word " << i;
    EXPECT_EQ(note->noRecords != 0, want.noRecords);
    EXPECT_EQ(note->leadsAscend != 0, want.leadsAscend);
    if (want.noRecords) return;
    EXPECT_EQ(note->maxPassesEqual != 0, want.maxPassesEqual);
    expectKey(note->maxKey, want.maxKey, "greatest order key");
    if (want.hashes.empty()) return;
    expectKey(note->leastLead, want.leastLead, "least lead word");
    expectKey(note->greatestLead, want.greatestLead, "greatest lead word");
}

// Headword pieces: letters of both cases, joining marks, spaces, TAB,
// separators, continuation bytes, control bytes, pairs (one with a letter
// second), half-width kana, a lone lead byte; and long runs of a letter or
// a pair that end about the limits.
std::string headPiece(Lcg &r)
{
    static const char *const pool[] = {"a",  "B",  "ab", "Zq", "-",  ".",  "'",  ":",  ";",  " ",  "  ", "\t",
                                       "[",  "(",  "1",  "_",  "~",  "\x01", "\x0b", "\x82\xa0", "\x93\xfa",
                                       "\x83\x61", "\xb1", "\x82", " x", "; y"};
    size_t k = r.next() % (sizeof pool / sizeof pool[0] + 2);
    if (k < sizeof pool / sizeof pool[0]) return pool[k];
    static const size_t lengths[] = {126, 127, 128, 252, 253, 254, 255, 256};
    size_t n = lengths[r.next() % 8];
    if (k == sizeof pool / sizeof pool[0]) return std::string(n, r.next() % 2 ? 'a' : 'Q');
    std::string pairs;
    if (r.next() % 2) pairs += 'a'; // a pair across 254 and 255, or not
    while (pairs.size() + 2 <= n) pairs += "\x82\xa0";
    return pairs;
}

std::string lineEnd(Lcg &r)
{
    static const char *const ends[] = {"\r\n", "\r\n", "\n", "\r", "\r\r\n", "\n\n"};
    return ends[r.next() % 6];
}

// A body of 0 to about 300 bytes, so that line ends fall at every place of
// the 16- and 64-byte steps, with control bytes and stop bytes in it.
std::string body(Lcg &r)
{
    std::string b;
    size_t n = r.next() % 300;
    while (b.size() < n) {
        uint32_t k = r.next() % 40;
        b += k == 0 ? '\t' : k == 1 ? ':' : k == 2 ? '\x0c' : k == 3 ? ' ' : (char)('a' + k % 26);
    }
    return b;
}

// Lead words and what may follow them in a headword of a block whose lead
// words ascend: a run of letters before a pair (an E or F key shorter than
// its lead word), equal lead words, phrases.
std::string cleanPiece(Lcg &r)
{
    static const char *const pool[] = {"a", "a", "b", "B", "ab", "-", ".", "1", "\x82\xa0", "\x82\xa2", "\x83\x61", "\xb1"};
    return pool[r.next() % (sizeof pool / sizeof pool[0])];
}

std::string cleanRest(Lcg &r)
{
    static const char *const pool[] = {"", "", "", " x", " {n}", "(p)", "; y", " 1"};
    return pool[r.next() % (sizeof pool / sizeof pool[0])];
}

// A record of the layout; clean: always an entry with its headword first.
std::string record(char type, const std::string &head, Lcg &r, bool clean = false)
{
    uint32_t k = clean ? 19 : r.next() % 20;
    switch (type) {
    case 'E': case 'F':
        if (k == 0) return "*comment" + body(r);
        if (k == 1) return "\x81\xa1-" + body(r);
        if (k == 2) return "\x81\xa1" + head + body(r); // no colon, unless the body has one
        return "\x81\xa1" + std::string(k == 3 ? " " : "") + head + (k == 4 ? ":" : " : ") + body(r);
    case 'S': return head + (k == 0 ? "\t" : " ") + body(r);
    case 'T': return (k == 0 ? " " : "") + head + (k == 1 ? " " : "\t") + body(r);
    default: return head + lineEnd(r) + body(r); // P: two lines
    }
}

std::string folded(std::string s)
{
    sjisUpper(s.data());
    return s;
}

TEST(BlockNoteReading, NotesAsThePlainReadingOfTheBlock)
{
    Lcg r{41};
    for (char type : {'E', 'F', 'P', 'S', 'T'}) {
        for (int round = 0; round < 300; ++round) {
            // Every third round a block whose lead words ascend (equal ones
            // among them), 1 to 20 bytes long; else any headwords, in order
            // or not.
            bool clean = round % 3 == 0;
            std::vector<std::string> heads;
            int n = 1 + (int)(r.next() % 30);
            for (int i = 0; i < n; ++i) {
                std::string h;
                int pieces = 1 + (int)(r.next() % (clean ? 10 : 4));
                for (int p = 0; p < pieces; ++p) h += clean ? cleanPiece(r) : headPiece(r);
                if (clean && (h[0] == '-' || asciiIsDigit((unsigned char)h[0]))) h = "b" + h; // an E or F entry
                heads.push_back(h);
                uint32_t more = clean ? r.next() % 3 : 2;
                if (more == 0) heads.push_back(h);                 // an equal lead word
                if (more == 1) { // two that it begins: one's lead word, and a sibling
                    heads.push_back(h + cleanPiece(r));
                    heads.push_back(h + cleanPiece(r));
                }
            }
            if (clean) {
                std::sort(heads.begin(), heads.end(), [](const std::string &a, const std::string &b) {
                    return folded(a).compare(folded(b)) < 0;
                });
                for (std::string &h : heads) h += cleanRest(r);
            } else if (round % 2 == 0) { // in order, mostly
                std::sort(heads.begin(), heads.end(),
                          [](const std::string &a, const std::string &b) { return folded(a) < folded(b); });
            }
            std::string block;
            for (const std::string &h : heads) block += record(type, h, r, clean) + (clean ? "\r\n" : lineEnd(r));
            switch (round % 5) {
            case 1: block.pop_back(); break;  // the last line without its end
            case 2: block += "\x82"; break;   // a lone lead byte at the block's end
            case 3: block += std::string(1, '\0') + "\x81\xa1" "a : b\r\n"; break; // text after a zero byte
            default: break;
            }
            if (round % 7 == 0) // up to the guard: the last steps read the buffer's end
                while (block.size() < DIC_BLOCK_BUFFER) block += record(type, heads.back(), r, clean) + "\r\n";
            block.resize(std::min<size_t>(block.size(), DIC_BLOCK_BUFFER));
            SCOPED_TRACE(std::string("type ") + type + " round " + std::to_string(round));
            expectNotedAsPlainly(type, block);
            if (HasFailure()) return;
        }
    }
}

// Neighbouring headwords of E and F that share their first bytes: the lead
// word of the record before is taken again only when it is the same, so
// each block notes as its plain reading does; around the 8- and 16-byte
// steps of the comparison, past a record without a headword, with an empty
// lead word, and at the buffer's end.
TEST(BlockNoteReading, LeadWordOfTheRecordBeforeOnlyWhenTheSame)
{
    const std::string a16(16, 'a'), a8(8, 'a');
    const std::vector<std::vector<std::string>> cases = {
        {"a horse", "a house", "a hundred"},                  // the same lead word
        {"ab", "abc", "abcd x"},                              // longer by a word byte
        {"a", "a\x82\xa0", "a\x82\xa0 b"},                   // longer by a pair
        {"a x", "a\x82 y"},                                   // a lone lead byte after it
        {"Abc", "abc", "ABC d"},                              // equal once folded, not as bytes
        {a8 + "x", a8 + "y", a8 + "y z"},                     // differ at byte 9
        {a8, a8 + "b", a8 + " b"},                            // 8 bytes, then more
        {a16 + "x", a16 + "y", a16 + "y z"},                  // differ at byte 17
        {a16, a16 + "a", a16 + " a"},                         // 16 bytes, then more
        {a16 + " b", a8 + "bbbbbbbb c", a8 + "bbbbbbbc"},     // 16 bytes, the second 8 differ
        {a8 + "bbbbbbb", a8 + "bbbbbbc", a8 + "bbbbbbc d"},   // 15 bytes, the last differs
        {a16 + a16 + "x", a16 + a16 + "x y", a16 + a16 + "z"}, // longer than two steps
        {"(a) b", "(b) c", "(c)"},                            // empty lead words
        {"a b", "a c", "ab c"},                               // the rest differs
        {"a;b", "a;c", "a; d"},                               // a semicolon after it
    };
    for (char type : {'E', 'F'})
        for (size_t i = 0; i < cases.size(); ++i) {
            std::string block;
            for (size_t k = 0; k < cases[i].size(); ++k) {
                block += "\x81\xa1" + cases[i][k] + " : body\r\n";
                if (k == 0) block += "*a comment\r\n"; // no headword between the first two
            }
            SCOPED_TRACE(std::string("type ") + type + " case " + std::to_string(i));
            expectNotedAsPlainly(type, block);
            // Up to the guard: the last headword, after spaces, ends at the
            // buffer's end, fewer than 16 bytes from it.
            std::string full = block, last = "\x81\xa1" + cases[i].back() + " : b\r\n";
            size_t tail = 3 + cases[i].back().size();
            while (full.size() + last.size() + tail <= DIC_BLOCK_BUFFER) full += last;
            full += "\x81\xa1" + std::string(DIC_BLOCK_BUFFER - full.size() - tail, ' ') + cases[i].back() + ":";
            ASSERT_EQ(full.size(), (size_t)DIC_BLOCK_BUFFER);
            expectNotedAsPlainly(type, full);
        }
    // A long lead word, then a short headword at the buffer's end: the
    // bytes the long one would take are not there to read.
    for (char type : {'E', 'F'}) {
        std::string longRecord = "\x81\xa1" + std::string(300, 'a') + " : b\r\n", block;
        while (block.size() + longRecord.size() + 4 <= DIC_BLOCK_BUFFER) block += longRecord;
        block += "\x81\xa1" + std::string(DIC_BLOCK_BUFFER - block.size() - 4, ' ') + "a:";
        SCOPED_TRACE(std::string("type ") + type + ", a long lead word before the buffer's end");
        expectNotedAsPlainly(type, block);
    }
}

} // namespace
