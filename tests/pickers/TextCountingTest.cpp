/*
 * Pins the counting rules with tables of short texts and their expected numbers. Words, lines,
 * sentences and paragraphs are counted on UTF-16, so those tables are converted first, while the
 * character count takes UTF-8 directly. The last test gives broken UTF-16 to the same four
 * counters.
 */
#include "pickers/TextCounting.h"

#include "platform/foundation/Unicode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quill::platform::foundation::utf16;

// The numbers in a case follow this order, so a new field in the middle would shift them.
struct Counts {
    const char* text; // UTF-8
    std::uint64_t words, lines, sentences, paragraphs;
};

TEST(TextCountingTest, WordsLinesSentencesAndParagraphs)
{
    // A break ends a line and does not open another, so "line\n" is one line, and \r\n is a single
    // break. Blank lines count as lines but not as paragraphs: One, Two and Three with three blank
    // lines among them make 6 lines and 3 paragraphs. U+2028 ends a line but not its paragraph.
    const Counts cases[] = {
        {"", 0, 0, 0, 0},
        {"one", 1, 1, 1, 1},
        {"  \t ", 0, 1, 0, 0},
        {"Hello, world! How are you?", 5, 1, 2, 1},
        {"It's 3.14 -- or 42 -- e-mail me.", 7, 1, 1, 1}, // "e-mail" is two words
        {"... !!! --- ***", 0, 1, 1, 1},          // no words, but not blank
        {"caf\u00e9 na\u0308ive \u00fcber", 3, 1, 1, 1},
        {"One.\n\nTwo.\n\n\nThree.", 3, 6, 3, 3},
        {"a\r\nb\rc\nd", 4, 4, 4, 4},
        {"line\n", 1, 1, 1, 1},
        {"\n\n", 0, 2, 0, 0},
        {"a\u2028b\u2029c\u0085d", 4, 4, 4, 3},
        {"First sentence.   \n   \nSecond one.", 4, 3, 2, 2},
        {"  \n \n\t\nHello.", 1, 4, 1, 1},
        {"\xF0\x9F\x98\x80 smile \xF0\x9F\x98\x80", 1, 1, 1, 1},
    };
    for (const Counts& c : cases) {
        const std::u16string text = utf16(c.text);
        EXPECT_EQ(quill::countWords(text), c.words) << c.text;
        EXPECT_EQ(quill::countLines(text), c.lines) << c.text;
        EXPECT_EQ(quill::countSentences(text), c.sentences) << c.text;
        EXPECT_EQ(quill::countParagraphs(text), c.paragraphs) << c.text;
    }
}

TEST(TextCountingTest, ComposedCharactersCountWhiteSpaceLettersMarksNumbersPunctuationAndSymbols)
{
    // Code points are counted, so a letter and its combining mark make 2, and tabs count while
    // line breaks do not. The last literal is split because a hex escape would take the following
    // a as another digit.
    const struct {
        const char* text;
        std::uint64_t expected;
    } cases[] = {
        {"", 0},
        {"abc 123", 7},
        {"a\tb", 3},
        {"a\nb\r\nc", 3},                          // line breaks are not counted
        {"!?.,;:\"'()[]{}-_/\\@#%&*$+<=>^`|~", 32}, // ASCII punctuation and symbols
        {"\x01\x7F", 0},                           // controls
        {"e\u0301", 2},                            // a letter and its combining mark
        {"\u00A0\u3000", 2},                       // space separators
        {"\u200B\u00AD", 0},                       // format characters
        {"\u2028\u2029", 0},                       // line and paragraph separators
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", 2},       // a currency sign and an emoji, one each
        {"\xFF" "a", 2},                           // an ill-formed byte reads as U+FFFD, a symbol
    };
    for (const auto& c : cases)
        EXPECT_EQ(quill::countComposedCharacterSequences(c.text), c.expected) << c.text;
}

TEST(TextCountingTest, LoneSurrogatesAreReadSafely)
{
    // A high surrogate follows the first word and a low one the second, each without its partner.
    // They neither split a word nor add one.
    const std::u16string text = {u'a', 0xD800, u' ', u'b', 0xDC00};
    EXPECT_EQ(quill::countWords(text), 2u);
    EXPECT_EQ(quill::countLines(text), 1u);
    EXPECT_EQ(quill::countSentences(text), 1u);
    EXPECT_EQ(quill::countParagraphs(text), 1u);
}

} // namespace
