// The choice of the word under the pointer and the text after it, shared by
// the reader and the selection scanner.
#include "word_at.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(WordAt, TakesTheWordAndTheTextAfterIt)
{
    struct Case {
        const char *name;
        std::string text;
        std::string at; // the pointer is on the first byte of this
        bool found;
        std::string word, following;
    } cases[] = {
        {"word with its full stop", "I eat a red apple.", "pple", true, "apple.", ""},
        {"middle of a word", "I eat a red apple now", "ed", true, "red", " apple now"},
        {"apostrophe inside", "don't stop", "don", true, "don't", " stop"},
        {"after the apostrophe", "don't stop", "t stop", true, "don't", " stop"},
        {"two apostrophes", "rock'n'roll on", "roll", true, "rock'n'roll", " on"},
        {"leading apostrophe left out", "'tis so", "tis", true, "tis", " so"},
        {"trailing apostrophe left out", "dogs' bones", "dogs", true, "dogs", "' bones"},
        {"abbreviation", "Mr. Smith", "Mr", true, "Mr.", " Smith"},
        {"only one full stop", "etc.. and", "etc", true, "etc.", ". and"},
        {"line feed in the following text", "take\noff now", "take", true, "take", " off now"},
        {"Japanese from the pointer on", "りんごは赤い果物です。次", "赤", true, "赤い果物です", "。次"},
        {"Japanese never goes back", "果物", "物", true, "物", ""},
        {"Japanese ends before ASCII", "日本語abc", "日", true, "日本語", "abc"},
        {"Japanese ends before a full-width space", "日本　語", "日", true, "日本", "　語"},
        {"katakana", "コンピュータを", "コ", true, "コンピュータを", ""},
        {"on a space", "a b", " ", false, "", ""},
        {"on a digit", "a 42", "42", false, "", ""},
        {"on Japanese punctuation", "です。", "。", false, "", ""},
        // Mend: an overlong form of "A" was taken for the letter and gave a
        // found word that held no byte.
        {"on an overlong form of a letter", "x \xc1\x81 y", "\xc1", false, "", ""},
        {"on an encoded surrogate", "\xed\xa0\x80", "\xed", false, "", ""},
        {"Japanese ends before a broken sequence", "日本\xe8\xaa", "日", true, "日本", "\xe8\xaa"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        size_t pos = c.at.empty() ? 0 : c.text.find(c.at);
        ASSERT_NE(pos, std::string::npos);
        WordAt w;
        ASSERT_EQ(wordAt(c.text, pos, &w), c.found);
        if (!c.found) continue;
        EXPECT_EQ(w.word, c.word);
        EXPECT_EQ(w.following, c.following);
        EXPECT_EQ(c.text.substr(w.start, w.end - w.start), c.word);
    }
}

TEST(WordAt, LimitsOfTheJapaneseWordAndTheFollowingText)
{
    std::string kanji;
    for (int i = 0; i < 20; ++i) kanji += "字";
    WordAt w;
    ASSERT_TRUE(wordAt(kanji, 0, &w));
    EXPECT_EQ(w.word.size(), (size_t)kJapaneseChars * 3);
    EXPECT_EQ(w.following.size(), (size_t)(20 - kJapaneseChars) * 3);

    std::string longText = "word " + std::string(300, 'a');
    ASSERT_TRUE(wordAt(longText, 0, &w));
    EXPECT_EQ(w.following.size(), (size_t)kFollowingChars);
}

} // namespace

namespace {

TEST(WordAt, NextWordOfTheFollowingText)
{
    struct Case {
        const char *name;
        std::string following, next;
    } cases[] = {
        {"the next English word", " up the hill", "up"},
        {"no white space before it", "up", "up"},
        // Changed on purpose: the full stop was kept, and "up." begins no
        // headword's next word, so "look up." missed "look up".
        {"its full stop left out: the phrase comparison would fail on it", " up. Then", "up"},
        {"a line feed made a space before it", "  off now", "off"},
        {"punctuation first: no phrase goes on with it", ", then more", ","},
        {"digits", " 42 apples", "42"},
        {"a Japanese word", "次の文。", "次の文"},
        {"Japanese punctuation first", "。次の文", "。次の文"},
        {"nothing follows", "", ""},
        {"only white space follows", "  ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextWordOf(c.following), c.next);
    }
}

TEST(WordAt, TheWordOfASelection)
{
    struct Case {
        const char *name;
        std::string selection;
        bool found;
        std::string word, following;
    } cases[] = {
        {"one word", "apple", true, "apple", ""},
        {"two words: the second follows", "add up", true, "add", "up"},
        {"only the next word follows", "look up the word", true, "look", "up"},
        {"white space around", "  \n\tapple \n", true, "apple", ""},
        {"a line feed between the words", "take\noff", true, "take", "off"},
        {"leading punctuation skipped", "(apple)", true, "apple", ")"},
        {"Japanese", "赤い果物", true, "赤い果物", ""},
        {"digits only", "1234", false, "", ""},
        {"white space only", " \n ", false, "", ""},
        {"empty", "", false, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WordAt w;
        ASSERT_EQ(wordOfSelection(c.selection, &w), c.found);
        if (!c.found) continue;
        EXPECT_EQ(w.word, c.word);
        EXPECT_EQ(w.following, c.following);
        EXPECT_EQ(c.selection.substr(w.start, w.end - w.start), c.word);
    }
}

TEST(WordAt, ASelectionOfAPhraseAtMost)
{
    // Characters are counted, not bytes, and the white space around the
    // selection does not count.
    std::string sixty = "a" + std::string(59, 'b');
    std::string japanese;
    for (int i = 0; i < kSelectionChars; ++i) japanese += "字";
    WordAt w;
    EXPECT_TRUE(wordOfSelection(sixty, &w));
    EXPECT_TRUE(wordOfSelection("  " + sixty + "\n", &w));
    EXPECT_FALSE(wordOfSelection(sixty + "c", &w));
    EXPECT_TRUE(wordOfSelection(japanese, &w));
    EXPECT_FALSE(wordOfSelection(japanese + "字", &w));
    EXPECT_EQ(selectionChars(" \n" + japanese + "\t"), kSelectionChars);
    EXPECT_EQ(selectionChars("  "), 0);
}

} // namespace

// The word of running text a look-up takes: quotes, brackets and
// punctuation at the edges of an English word go, typographic quotes become
// ASCII ones, what is inside stays.
TEST(RunningTextWord, TakesOffWhatNoHeadwordHoldsAtItsEdges)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"word", "word"},
        {"(word),", "word"},
        {"\"word\"", "word"},
        {"'word'", "word"},
        {"[word]:", "word"},
        {"{word};", "word"},
        {"<word>?!", "word"},
        {"`word`", "word"},
        {"(word).", "word"},
        {"word.", "word."},            // the library drops a full stop itself
        {"e.g.,", "e.g."},
        {"don't", "don't"},
        {"don\xe2\x80\x99t", "don't"},  // typographic apostrophe
        {"\xe2\x80\x9cword\xe2\x80\x9d", "word"},
        {"\xe2\x80\x98word\xe2\x80\x99,", "word"},
        {"\xc2\xabword\xc2\xbb", "word"},
        {"dogs'", "dogs"},
        {"take-off", "take-off"},
        {"(1990)", "(1990)"},          // no English word: as it is
        {"\xe3\x80\x8c\xe6\x97\xa5\xe6\x9c\xac\xe3\x80\x8d", "\xe3\x80\x8c\xe6\x97\xa5\xe6\x9c\xac\xe3\x80\x8d"},
        {"((", "(("},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(runningTextWord(c.in), c.out) << c.in;
}
