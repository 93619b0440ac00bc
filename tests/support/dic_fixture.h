// A small dictionary written by a test: its lines, cut into blocks, an index
// over those blocks, and the state set up for calling the search operations
// directly or through the driver.
#ifndef NRDIC_DIC_FIXTURE_H
#define NRDIC_DIC_FIXTURE_H

#include "index_format.h"
#include "index_load.h"
#include "matcher.h"
#include "paths.h"
#include "expected_texts.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Block key of a block that begins with line (6 bytes of its indexed
// headword), as the builder takes it.
inline std::string fixtureBlockKey(char type, const std::string &line)
{
    size_t i = 0;
    std::string head;
    if (type == 'E' || type == 'F') {
        i = line.compare(0, 2, "\x81\xa1") == 0 ? 2 : 0;
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = line.find_first_of(":;,\r\n", i);
        head = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
        while (!head.empty() && head.back() == ' ') head.pop_back();
    } else if (type == 'P') {
        head = line;
    } else {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t j = line.find(type == 'S' ? ' ' : '\t', i);
        head = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
    }
    return head.substr(0, 6);
}

struct DicFixture {
    TestState ts;
    ScratchDir dir;
    std::string dicPath;
    std::string indexPath;
    DicSettings settings{};
    std::vector<char> result;

    DicState *st() { return ts.st; }
    const DicIndexImage *img() { return ts.st->slotImage[0]; }

    // Writes the blocks (each a list of lines, ended by CR LF) as one file,
    // indexes them with one entry per block and loads that index into slot 1.
    void make(char type, const std::vector<std::vector<std::string>> &blocks, const std::string &name = "dic.txt")
    {
        std::string text;
        std::vector<TestBlock> entries;
        for (const auto &block : blocks) {
            uint32_t offset = (uint32_t)text.size();
            for (const std::string &line : block) text += line + "\r\n";
            std::string first = block.empty() ? "" : block.front();
            entries.push_back({offset, fixtureBlockKey(type, first), (uint16_t)(text.size() - offset)});
        }
        makeRaw(type, text, entries, name);
    }

    // Writes text as the dictionary with the given index entries.
    void makeRaw(char type, const std::string &text, const std::vector<TestBlock> &entries,
                 const std::string &name = "dic.txt")
    {
        dicPath = dir.file(name);
        writeFile(dicPath, text);
        indexPath = deriveIndexPath(dicPath.c_str());
        writeFile(indexPath, makeIndexBytes(dicPath, type, entries));
        // Written after its dictionary, as a build is: a test's index may
        // hold made-up keys, which an index of the same clock tick as its
        // dictionary would be checked against.
        setFileTimeAfter(indexPath, dicPath);
        ASSERT_EQ(loadDicIndex(ts.st, indexPath.c_str(), dicPath.c_str(), &ts.st->slotImage[0]), 1);
        settings = DicSettings{};
        settings.dicPath[0] = dicPath.c_str();
        settings.enabled[0] = 1;
        settings.useInflection[0] = 1;
    }

    // Prepares the look-up state as DICSTART does, for calling the search
    // operations directly.
    void begin(int16_t limit = 100, size_t capacity = NRDIC_RESULT_SIZE, int16_t phrase = 0)
    {
        result.assign(capacity, '\0');
        DicState *s = ts.st;
        s->settings.phraseMatch = phrase;
        s->resultText = result.data();
        s->resultCapacity = capacity;
        s->resultLength = 0;
        s->resultFull = false;
        s->resultLimit = limit;
        s->resultCount = 0;
        forgetKeptBlocks(s);
        if (s->slotImage[0] != nullptr) beginImageSearch(s->slotImage[0]);
    }
    std::string text() const { return std::string(ts.st->resultText, ts.st->resultLength); }

    // A whole look-up through the driver, slot 1 only.
    std::string lookUpWord(const std::string &word, const std::string &following = "", int16_t limit = 100)
    {
        return lookUp(ts.st, settings, word, following, limit);
    }
};

#endif
