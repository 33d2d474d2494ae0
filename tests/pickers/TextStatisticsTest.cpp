/*
 * Checks the figures for a text as a whole, then the syllable estimate and the reading-time phrase
 * on their own. One call to statisticsOfText yields the counts, and the averages and readability
 * indices rest on those counts. The indices are whole numbers with the fraction cut off and no
 * value below zero. The last test repeats one sentence many times, so that its totals can be
 * worked out by division.
 */
#include "pickers/StatisticsController.h"

#include <gtest/gtest.h>

#include <string>

using namespace quill;

TEST(TextStatistics, CountsAveragesAndIndices)
{
    // Expected values are positional, in the order of the checks in the loop below. Indices are
    // cut, not rounded: the short sentence has an ease of 77.905, shown as 77, and the long word
    // an automated readability of 89.49 + 0.5 - 21.43 = 68.56, shown as 68. Its reading ease is
    // 206.835 - 1.015 - 676.8, far below zero.
    const struct {
        const char* name;
        std::u16string text;
        TextStatistics expected;
    } cases[] = {
        {"empty", u"", {}},
        // 2 words of 3 syllables, 10 letters, 1 sentence: ease 206.835 - 2.03 - 126.9, SMOG 3.1291,
        // ARI 23.55 + 1 - 21.43.
        {"short sentence", u"Hello world.", {2, 3, 1, 1, 12, 10, 5.0, 2.0, 77, 3, 3}},
        {"nine letters in two words", u"abcd efghi", {2, 3, 1, 1, 10, 9, 4.5, 2.0, 77, 3, 0}},
        // Line feeds at the end and U+FEFF are not analysed.
        {"cleaned", u"One.\uFEFF\nTwo.\n\n\n", {2, 2, 2, 2, 8, 6, 3.0, 1.0, 121, 3, 0}},
        // No words: averages and indices stay 0 instead of dividing by zero.
        {"punctuation only", u"...", {0, 0, 1, 1, 3, 0, 0, 0, 0, 0, 0}},
        {"blank", u"  \n\t ", {0, 0, 0, 2, 4, 0, 0, 0, 0, 0, 0}},
        // A long word: the reading ease falls below zero and shows 0.
        {"below zero", u"Incomprehensibility.", {1, 8, 1, 1, 20, 19, 19.0, 1.0, 0, 8, 68}},
        // A lone surrogate is a character, not a letter.
        {"lone surrogate", std::u16string(u"ab \xD800 c"), {2, 2, 1, 1, 6, 3, 1.5, 2.0, 120, 3, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextStatistics s = statisticsOfText(c.text);
        EXPECT_EQ(s.words, c.expected.words);
        EXPECT_EQ(s.syllables, c.expected.syllables);
        EXPECT_EQ(s.sentences, c.expected.sentences);
        EXPECT_EQ(s.lines, c.expected.lines);
        EXPECT_EQ(s.characters, c.expected.characters);
        // Punctuation is left out as well as spaces: "Hello world." has 12 characters and counts
        // 10 here.
        EXPECT_EQ(s.charactersNoSpaces, c.expected.charactersNoSpaces);
        EXPECT_DOUBLE_EQ(s.averageWordLength, c.expected.averageWordLength);
        EXPECT_DOUBLE_EQ(s.averageWordsPerSentence, c.expected.averageWordsPerSentence);
        EXPECT_EQ(s.readingEase, c.expected.readingEase);
        EXPECT_EQ(s.smogIndex, c.expected.smogIndex);
        EXPECT_EQ(s.automatedReadability, c.expected.automatedReadability);
    }
}

TEST(TextStatistics, SyllableEstimate)
{
    // A silent ending adds nothing, so make and jumped have 1, but table and wanted have 2.
    // Ideographs count one apiece, and a word without vowels, even a number, still has 1; the
    // empty word has 0.
    const struct {
        std::u16string word;
        std::uint64_t syllables;
    } cases[] = {
        {u"cat", 1},   {u"make", 1},      {u"table", 2},   {u"reading", 2}, {u"beautiful", 3}, {u"jumped", 1},
        {u"wanted", 2}, {u"boxes", 2},    {u"makes", 1},   {u"yes", 1},     {u"rhythm", 1},    {u"the", 1},
        {u"queue", 1}, {u"Caf\u00E9", 2}, {u"HELLO", 2},   {u"東京", 2},    {u"2024", 1},      {u"", 0},
        {u"don't", 1}, {u"Incomprehensibility", 8},
    };
    // The message narrows UTF-16 units to bytes, so accented words may print oddly; the comparison
    // uses the full word.
    for (const auto& c : cases)
        EXPECT_EQ(syllablesOfWord(c.word), c.syllables) << std::string(c.word.begin(), c.word.end());
}

TEST(TextStatistics, ReadingTimePhrases)
{
    // The steps are 180 words a minute, rounded down: 359 is still one minute and 10800 is 60, an
    // hour. A million words are 5555 minutes, or 92 whole hours.
    const struct {
        std::uint64_t words;
        const char* phrase;
    } cases[] = {
        {0, "Not even a minute!"},    {179, "Not even a minute!"},   {180, "About a minute!"},
        {359, "About a minute!"},     {360, "About 2 minutes!"},     {10799, "About 59 minutes!"},
        {10800, "About an hour!"},    {21599, "About an hour!"},     {21600, "About 2 hours!"},
        {1000000, "About 92 hours!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readingTimePhrase(c.words), c.phrase) << c.words;
}

TEST(TextStatistics, LargeTextsAreCountedWhole)
{
    std::u16string text;
    for (int i = 0; i < 180; ++i)
        text += u"word ";
    TextStatistics s = statisticsOfText(text);
    EXPECT_EQ(s.words, 180u);
    EXPECT_EQ(readingTimePhrase(s.words), "About a minute!");

    // Ten megabytes of sentences.
    std::u16string big;
    const std::u16string sentence = u"The quick brown fox jumps over the lazy dog. ";
    while (big.size() < 10'000'000)
        big += sentence;
    // The text is made of whole sentences, so this division is exact: at 45 units apiece, 222,223
    // of them first reach ten million.
    const std::uint64_t sentences = big.size() / sentence.size();
    s = statisticsOfText(big);
    EXPECT_EQ(s.words, sentences * 9);
    EXPECT_EQ(s.sentences, sentences);
    EXPECT_EQ(s.lines, 1u);
}
