/*
 * Checks how edits to a text storage are gathered and reported, how attribute runs are copied
 * between strings, and where user-visible characters begin and end. An observer records each
 * report, so a test can compare the number of reports as well as their ranges. Ranges are a start
 * and a length in UTF-16 units, not in characters.
 */
#include "platform/foundation/ComposedCharacters.h"
#include "platform/foundation/NSTextStorage.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace quill::platform::foundation;

class Recorder : public NSTextStorageObserver {
public:
    void textStorageDidProcessEditing(NSTextStorage&, unsigned mask, Range range, std::ptrdiff_t change) override
    {
        edits.push_back({mask, range, change});
    }
    struct Edit {
        unsigned mask;
        Range range;
        std::ptrdiff_t change;
        friend bool operator==(const Edit&, const Edit&) = default;
    };
    std::vector<Edit> edits;
};

TEST(NSTextStorage, EditsInOneBracketAreProcessedOnceWithTheirRangesJoined)
{
    NSTextStorage storage;
    Recorder recorder;
    storage.addObserver(&recorder);
    // Outside a begin/end bracket an edit is reported at once, and inserted text counts as a
    // change of both characters and attributes.
    storage.replaceCharactersInRange(Range{0, 0}, u"hello world");
    ASSERT_EQ(recorder.edits.size(), 1u);
    EXPECT_EQ(recorder.edits[0], (Recorder::Edit{NSTextStorage::EditedCharacters | NSTextStorage::EditedAttributes, Range{0, 11}, 11}));

    // "hello world" -> "hi world!": two edits, one report covering both, the later moved by the first.
    storage.beginEditing();
    // This marks {11, 1}. Replacing "ello" by "i" then shortens the text by 3, which moves the
    // mark to {8, 1}; joined with the attribute change on {0, 2} that gives {0, 9}. The length
    // changes by 1 - 3 = -2.
    storage.replaceCharactersInRange(Range{11, 0}, u"!");
    storage.replaceCharactersInRange(Range{1, 4}, u"i");
    storage.addAttributes(AttributeDictionary{{"k", 1}}, Range{0, 2});
    EXPECT_EQ(recorder.edits.size(), 1u);
    storage.endEditing();
    ASSERT_EQ(recorder.edits.size(), 2u);
    EXPECT_EQ(utf8(storage.string()), "hi world!");
    EXPECT_EQ(recorder.edits[1].range, (Range{0, 9}));
    EXPECT_EQ(recorder.edits[1].change, -2);
    // The storage was given the recorder's address, and the recorder, declared later, is destroyed
    // first.
    storage.removeObserver(&recorder);

    // Where a range goes after an edit: before it, after it, across it.
    struct Case {
        Range range, replaced;
        std::size_t newLength;
        Range expected;
    } cases[] = {
        {{0, 2}, {5, 1}, 3, {0, 2}},
        {{10, 2}, {5, 1}, 3, {12, 2}},
        {{4, 4}, {5, 1}, 0, {4, 3}},
        {{4, 2}, {6, 0}, 1, {4, 3}}, // text added at its end joins it
        {{4, 2}, {2, 4}, 1, {2, 1}},
    };
    // {4, 4} covers 4 to 7 and loses unit 5, so three remain. In the last row the range lies
    // wholly inside the replaced text and becomes the replacement, {2, 1}.
    for (const Case& c : cases)
        EXPECT_EQ(NSTextStorage::adjustedRange(c.range, c.replaced, c.newLength), c.expected);
}

TEST(NSTextStorage, AttributeRunsFromAnotherStringReplaceOnlyTheirRange)
{
    MutableAttributedString text(std::u16string(u"abcdefgh"), AttributeDictionary{{"base", 1}});
    MutableAttributedString styled(std::u16string(u"cdef"), AttributeDictionary{{"plain", 1}});
    styled.addAttribute("bold", 1, Range{1, 2});
    // Index 0 of styled lands on index 2 of text, so bold at {1, 2} arrives at {3, 2}. Text
    // outside the four units keeps its base attribute.
    text.setAttributeRuns(Range{2, 4}, styled);
    EXPECT_EQ(utf8(text.string()), "abcdefgh");
    EXPECT_TRUE(text.attributesAtIndex(1).contains("base"));
    EXPECT_TRUE(text.attributesAtIndex(2).contains("plain"));
    EXPECT_FALSE(text.attributesAtIndex(2).contains("bold"));
    Range bold;
    EXPECT_TRUE(text.attributesAtIndex(3, &bold).contains("bold"));
    EXPECT_EQ(bold, (Range{3, 2}));
    EXPECT_TRUE(text.attributesAtIndex(6).contains("base"));
    // The runs are 0-1, 2, 3-4, 5 and 6-7.
    EXPECT_EQ(text.runCount(), 5u);
}

TEST(ComposedCharacters, SequencesAreWholeAcrossPairsFlagsAndMarks)
{
    // "a👍🏽b🇫🇷é!" with é as "e" and a combining acute accent.
    const std::u16string text = u"a\U0001F44D\U0001F3FDb\U0001F1EB\U0001F1F7e\u0301!";
    struct Case {
        std::size_t index;
        Range sequence;
        std::size_t previous, next;
    } cases[] = {
        {0, {0, 1}, 0, 1},  {1, {1, 4}, 0, 5},  {2, {1, 4}, 1, 5}, {4, {1, 4}, 1, 5}, {5, {5, 1}, 1, 6},
        {6, {6, 4}, 5, 10}, {8, {6, 4}, 6, 10}, {10, {10, 2}, 6, 12}, {11, {10, 2}, 10, 12}, {12, {12, 1}, 10, 13},
        {13, {13, 0}, 12, 13},
    };
    // From inside a sequence, previous gives the start of that sequence (2 gives 1); from its
    // start, the start of the one before (1 gives 0). At the end, 13, the sequence is empty and
    // next stays put.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(rangeOfComposedCharacterSequenceAtIndex(text, c.index), c.sequence);
        EXPECT_EQ(previousComposedCharacterBoundary(text, c.index), c.previous);
        EXPECT_EQ(nextComposedCharacterBoundary(text, c.index), c.next);
    }
    // Units 2 to 6 begin inside the thumb and end inside the flag, so the range grows both ways to
    // 1-9.
    EXPECT_EQ(rangeOfComposedCharacterSequencesForRange(text, Range{2, 5}), (Range{1, 9}));
    EXPECT_EQ(previousComposedCharacterBoundary(u"", 0), 0u);
    EXPECT_EQ(nextComposedCharacterBoundary(u"", 0), 0u);
}

} // namespace
