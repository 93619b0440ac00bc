// The index loader: its five content checks at their boundaries, the
// dictionary time check, the messages, and the cache.
#include "expected_texts.h"
#include "test_support.h"

#include "platform.h"
#include "index_format.h"
#include "index_load.h"

#include "sjis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <unistd.h>

namespace {

struct LoaderTest : ::testing::Test {
    TestState ts;
    ScratchDir dir;
    std::string dic = dir.file("words.txt");
    std::string index = dir.file("words.NRI");
    DicIndexImage *slot = nullptr;

    void SetUp() override
    {
        writeFile(dic, "\x81\xa1" "apple : ringo\r\n");
        setFileTime(dic, 1700000000);
    }
    void TearDown() override { freeDicIndex(slot); }

    std::string good(int blocks = 1) const
    {
        std::vector<TestBlock> b;
        for (int i = 0; i < blocks; ++i) b.push_back({0, "apple", 17});
        return makeIndexBytes(dic, 'E', b);
    }
    int16_t load() { return loadDicIndex(ts.st, index.c_str(), dic.c_str(), &slot); }
    std::string lastMessage() const { return ts.backend.messages.empty() ? "" : ts.backend.messages.back().text; }
};

TEST_F(LoaderTest, ContentChecksAtTheirBoundaries)
{
    auto withHeaderSize = [&](unsigned v) {
        std::string b = good();
        b[16] = (char)(v & 0xFF);
        b[17] = (char)(v >> 8);
        return b;
    };
    std::string g = good();
    std::string badMagic = g;
    badMagic[15] = 0x1B;
    std::string typeLower = g;
    typeLower[DIC_HDR_TYPE] = 'e';
    std::string maxLen = g + std::string(DIC_INDEX_MAX - g.size(), ' ');
    struct Case {
        const char *name;
        std::string bytes;
        int16_t ok;
        int entries;
    } cases[] = {
        {"sound index", g, 1, 1},
        {"header only: no entries", g.substr(0, 1024), 1, 0},
        {"1024 + 12n + 7 bytes gives n entries", good(3) + "1234567", 1, 3},
        {"headerSize 256 accepted", withHeaderSize(256), 1, (int)(g.size() - 256) / 12},
        {"headerSize 4095 accepted", withHeaderSize(4095) + std::string(4095, '\0'), 1, (int)(g.size() + 4095 - 4095) / 12},
        {"headerSize 255 refused", withHeaderSize(255), 0, 0},
        {"headerSize 4096 refused", withHeaderSize(4096) + std::string(4096, '\0'), 0, 0},
        {"headerSize beyond the file refused", withHeaderSize(2000), 0, 0},
        {"magic right, file ends after 17 bytes", g.substr(0, 17), 0, 0},
        {"wrong magic byte", badMagic, 0, 0},
        {"empty file", "", 0, 0},
        {"header record cut short", g.substr(0, 300), 0, 0},
        {"lower-case type letter", typeLower, 0, 0},
        {"64832 bytes accepted", maxLen, 1, (DIC_INDEX_MAX - 1024) / 12},
        {"64833 bytes refused", maxLen + " ", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ts.backend.messages.clear();
        freeDicIndex(slot); // each case is a fresh load, not a cache hit
        slot = nullptr;
        writeFile(index, c.bytes);
        EXPECT_EQ(load(), c.ok);
        if (c.ok) {
            ASSERT_NE(slot, nullptr);
            EXPECT_EQ(slot->entryCount, c.entries);
            EXPECT_TRUE(ts.backend.messages.empty());
        } else {
            EXPECT_EQ(slot, nullptr);
            ASSERT_EQ(ts.backend.messages.size(), 1u);
            EXPECT_EQ(lastMessage(), resolveFullPath(index.c_str()) + kBroken);
            EXPECT_EQ(ts.backend.messages.back().title, "zeredud");
        }
    }
}

TEST_F(LoaderTest, DictionaryIsCheckedBeforeTheType)
{
    std::string b = good();
    b[DIC_HDR_TYPE] = 'G';
    writeFile(index, b);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(lastMessage(), resolveFullPath(index.c_str()) + kBroken);

    setFileTime(dic, 1700000100);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(lastMessage(), resolveFullPath(dic.c_str()) + kUpdated);
}

TEST_F(LoaderTest, TimeStampsTwoSecondsApartDiffer)
{
    writeFile(index, good());
    ASSERT_EQ(load(), 1);
    setFileTime(dic, 1700000001); // same two-second step: still current
    EXPECT_EQ(load(), 1);
    setFileTime(dic, 1700000002);
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(lastMessage().find(kUpdated), resolveFullPath(dic.c_str()).size());
}

TEST_F(LoaderTest, MissingFilesAndPaths)
{
    EXPECT_EQ(load(), 0);
    EXPECT_EQ(lastMessage(), resolveFullPath(index.c_str()) + kCannotUse);

    ts.backend.messages.clear();
    EXPECT_EQ(loadDicIndex(ts.st, "", dic.c_str(), &slot), 0);
    EXPECT_EQ(loadDicIndex(ts.st, nullptr, dic.c_str(), &slot), 0);
    EXPECT_TRUE(ts.backend.messages.empty());

    writeFile(index, good());
    ASSERT_EQ(load(), 1);
    std::remove(dic.c_str());
    EXPECT_EQ(load(), 0); // a cache hit still checks the dictionary
    EXPECT_EQ(lastMessage(), resolveFullPath(dic.c_str()) + kCannotUse);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(LoaderTest, PathFieldWithoutNulIsNotReadPast)
{
    // The stored path is the builder's record only: the slot's dictionary is
    // the one checked, and reading the field stops at its end.
    std::string b = good();
    for (int i = 0; i < DIC_HDR_PATH_SIZE; ++i) b[DIC_HDR_PATH + i] = 'x';
    for (int i = DIC_HDR_RECORD; i < 1024; ++i) b[i] = 'y';
    writeFile(index, b);
    ASSERT_EQ(load(), 1);
    EXPECT_EQ(std::string(dicFullPath(slot)), std::string(DIC_HDR_PATH_SIZE, 'x'));
    EXPECT_TRUE(ts.backend.messages.empty());
}

TEST_F(LoaderTest, CacheHitReadsNoIndexData)
{
    writeFile(index, good());
    ASSERT_EQ(load(), 1);
    DicIndexImage *first = slot;
    ts.backend.opened.clear();
    ts.backend.infos.clear();
    int reads = ts.backend.fileReads;
    EXPECT_EQ(load(), 1);
    EXPECT_EQ(slot, first);
    EXPECT_EQ(ts.backend.fileReads, reads);
    // Each file is checked by one look at its identity; neither is opened
    // (the dictionary stays open from the load).
    std::vector<std::string> want = {resolveFullPath(index.c_str()), resolveFullPath(dic.c_str())};
    EXPECT_EQ(ts.backend.infos, want);
    EXPECT_TRUE(ts.backend.opened.empty());

    // A rebuilt index (new time) is read again.
    std::string b = good(2);
    writeFile(index, b);
    setFileTime(index, 1800000000);
    EXPECT_EQ(load(), 1);
    EXPECT_GT(ts.backend.fileReads, reads);
    EXPECT_EQ(slot->entryCount, 2);
}

TEST_F(LoaderTest, SameFileGivesSameFullPathWhateverTheSpelling)
{
    writeFile(index, good());
    ASSERT_EQ(load(), 1);
    DicIndexImage *first = slot;
    std::string other = dir.path + "//./words.NRI";
    ASSERT_EQ(loadDicIndex(ts.st, other.c_str(), (dir.path + "/./words.txt").c_str(), &slot), 1);
    EXPECT_EQ(slot, first);

    // A relative spelling from the index's own directory gives the same full
    // path as well.
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    int16_t r = loadDicIndex(ts.st, "words.NRI", "words.txt", &slot);
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(slot, first);
}

TEST(FullPath, SpellingIsTidiedWithoutLookingAtTheFiles)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    struct Case {
        std::string in, out;
    } cases[] = {
        {"/a//b/./c.NRI", "/a/b/c.NRI"},
        {"/a/link/../c", "/a/link/../c"},
        {"/", "/"},
        {"x.txt", std::string(cwd) + "/x.txt"},
        {"./d/./x.txt", std::string(cwd) + "/d/x.txt"},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(resolveFullPath(c.in.c_str()), c.out) << c.in;
}

// The loader finds the keys' order once per load, in one pass folding
// whole 6-byte numbers, and the scan folds each key it compares: the same
// keys and bits as copying each key, folding the copy with sjisUpper and
// comparing with memcmp.
void expectFoldedAndOrderedAsTheByteCopies(std::vector<unsigned char> &entries)
{
    int count = (int)(entries.size() / DIC_ENTRY_SIZE);
    std::vector<unsigned char> folded((size_t)count * DIC_KEY_SIZE);
    DicIndexImage img{};
    img.entries = entries.data();
    img.entryCount = (uint16_t)count;
    foldDicKeys(&img, folded.data());
    std::vector<std::string> copies;
    for (int i = 0; i < count; ++i) {
        char area[DIC_KEY_SIZE + 1] = {};
        const char *key = entryKey(&img, i);
        std::memcpy(area, key, strnlen(key, DIC_KEY_SIZE));
        sjisUpper(area);
        copies.emplace_back(area, DIC_KEY_SIZE);
        ASSERT_EQ(std::string((const char *)&folded[(size_t)i * DIC_KEY_SIZE], DIC_KEY_SIZE), copies.back())
            << "key " << i;
        unsigned char one[DIC_KEY_SIZE];
        foldDicKey(&img, i, one);
        ASSERT_EQ(std::string((const char *)one, DIC_KEY_SIZE), copies.back()) << "key " << i << " alone";
    }
    uint16_t want = DIC_KEYS_FOLDED | DIC_KEYS_BYTES | DIC_KEYS_PAIRS | DIC_KEYS_HIGH_PAIRS | DIC_KEYS_FOLDED_PAIRS;
    for (int i = 1; i < count; ++i) {
        const char *before = entryKey(&img, i - 1), *key = entryKey(&img, i);
        if (std::memcmp(copies[(size_t)i - 1].data(), copies[(size_t)i].data(), 6) > 0) want &= ~DIC_KEYS_FOLDED;
        if (std::memcmp(copies[(size_t)i - 1].data(), copies[(size_t)i].data(), 2) > 0)
            want &= ~DIC_KEYS_FOLDED_PAIRS;
        if (std::memcmp(before, key, 6) > 0) want &= ~DIC_KEYS_BYTES;
        int pairs = std::memcmp(before, key, 2);
        if (pairs > 0) want &= ~DIC_KEYS_PAIRS;
        bool highBefore = (unsigned char)before[0] >= 0x80, high = (unsigned char)key[0] >= 0x80;
        if ((highBefore && !high) || (highBefore && high && pairs > 0)) want &= ~DIC_KEYS_HIGH_PAIRS;
    }
    EXPECT_EQ(findKeyOrder(&img, folded.data()), want);
    std::vector<unsigned char> inOnePass(folded.size(), 0xEE);
    EXPECT_EQ(foldDicKeysFindingOrder(&img, inOnePass.data()), want);
    EXPECT_EQ(inOnePass, folded);
    // As the loader finds the order: the folded keys not kept.
    EXPECT_EQ(foldDicKeysFindingOrder(&img, nullptr), want);
}

// Entries of the given keys (6 bytes each), their offsets and lengths
// filled with the given byte: the keys are read a number at a time, with
// the bytes around them.
std::vector<unsigned char> entriesOf(const std::vector<std::string> &keys, unsigned char around)
{
    std::vector<unsigned char> entries(keys.size() * DIC_ENTRY_SIZE, around);
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].size(), 6u) << "key " << i;
        std::memcpy(&entries[i * DIC_ENTRY_SIZE + 4], keys[i].c_str(), std::min<size_t>(keys[i].size(), 6));
    }
    return entries;
}

TEST(LoadedKeys, FoldedAndOrderedAsTheByteCopies)
{
    const unsigned char bytes[] = {0, 'a', 'z', 'A', 'Z', '0', ' ', 0x7F, 0x80, 0x81, 0x82, 0x9F, 0xA0, 0xA6, 0xDF,
                                   0xE0, 0xFC, 0xFD, 0xFF, 'm', 'q', '@', '[', '`', '{'};
    std::mt19937 r(13);
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int count = 1 + (int)(r() % 40);
        std::vector<std::string> keys;
        for (int i = 0; i < count; ++i) {
            std::string key(6, '\0');
            // Some rounds ASCII only: the keys most dictionaries have.
            for (char &c : key) c = (char)bytes[r() % (round % 2 ? 8 : sizeof bytes)];
            keys.push_back(key);
        }
        // Some rounds sorted, so that every order bit is seen both ways.
        if (round % 3 != 0) std::sort(keys.begin(), keys.end());
        std::vector<unsigned char> entries = entriesOf(keys, round % 4 == 0 ? 0 : (unsigned char)r());
        expectFoldedAndOrderedAsTheByteCopies(entries);
    }
}

// Keys that differ in case, in width (a double-byte letter is not folded,
// and its trail byte may look like a lower-case letter) or after a zero
// byte (cut there when folded, compared whole as they are), in orders that
// keep or lose each bit; and a run long past the key that loses the last
// bit, whose folded keys must still all be written.
TEST(LoadedKeys, CaseWidthAndZeroVariantsOrderedAsTheByteCopies)
{
    const std::string z(1, '\0');
    struct Case {
        const char *name;
        std::vector<std::string> keys;
    } cases[] = {
        {"case variants, folded order", {"APPLE ", "apple ", "Apple ", "applf ", "BANANA", "banana"}},
        {"case variants, byte order", {"APPLE ", "Apple ", "BANANA", "apple ", "banana"}},
        {"cut at a zero byte", {"a" + z + "zzzz", "a" + z + "aaaa", "A" + z + "b" + z + "c" + z, "ab" + z + "zz" + z}},
        {"zero bytes ending the key", {"ab" + z + z + z + z, "AB" + z + z + z + z, "abc" + z + z + z}},
        {"punctuation between the cases", {"A@@@@@", "[[[[[[", "``````", "a{{{{{", "{{{{{{"}},
        {"full-width letters and their trail bytes", {"\x82\x60\x82\x61" "ab", "\x82\x81\x82\x82" "ab", "a\x82\x81zz ",
                                                    "\x82\x81" "abcd"}},
        {"a lead byte that ends the key", {"abcde\x82", "ABCDE\x82", "abcdez"}},
        {"high keys after the others", {"banana", "\x82\xa0\x82\xa2  ", "\x82\xa2" "aaaa", "\x88\x9f" + z + z + z + z}},
        {"high keys before the others", {"\x82\xa0\x82\xa2  ", "banana"}},
        {"every bit lost early, many keys after",
         {"zz    ", "\x82\xa0    ", "aa    ", "ZZ    ", "b" + z + "    ", "\x81\x40    ", "yy    ", "xx    ",
          "ww    ", "vv    ", "uu    ", "tt    ", "ss    ", "rr    ", "qq    ", "pp    "}},
    };
    for (const Case &c : cases) {
        for (unsigned char around : {0x00, 0x61, 0xFF}) {
            SCOPED_TRACE(std::string(c.name) + ", bytes around the keys " + std::to_string(around));
            std::vector<unsigned char> entries = entriesOf(c.keys, around);
            expectFoldedAndOrderedAsTheByteCopies(entries);
        }
    }
}

} // namespace
