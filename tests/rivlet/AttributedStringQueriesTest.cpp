/*
 * Checks the helpers that read and change attributed strings: the extent of a list, block, link or
 * anchor, appended text that takes over formatting, custom HTML attributes, typed reads from
 * dictionaries, and paragraph arithmetic. The tests build their own strings, so they share no
 * state and can run in any order. Ranges are written as location and length, so {4, 8} ends before
 * index 12, and a failed search is told by a location of Range::NotFound. Much of the work lies in
 * extents that cross several attribute runs, which the helpers must join again.
 */
#include "rivlet/text/NSAttributedStringRivlet.h"
#include "rivlet/text/NSDictionaryRivlet.h"
#include "rivlet/text/NSStringParagraphs.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLAttributes.h"

#include <gtest/gtest.h>

using namespace quill;
using platform::foundation::AttributeDictionary;
using platform::foundation::ObjectArray;
using platform::foundation::URL;

namespace {

// Lists and blocks are stored as an array of objects even when there is just one, so the tests
// wrap theirs here.
std::shared_ptr<const ObjectArray> arrayOf(std::vector<platform::foundation::ObjectPtr> objects)
{
    return std::make_shared<const ObjectArray>(std::move(objects));
}

// The parsed URL is dereferenced unchecked, so pass only text that is a valid URL.
std::shared_ptr<const URL> url(const char* text)
{
    return std::make_shared<const URL>(*URL::URLWithString(text));
}

std::shared_ptr<const UIColor> red()
{
    return std::make_shared<const UIColor>(UIColor::colorWithRed(1, 0, 0));
}

// Gives null where the index has no custom attributes, which the removal test relies on. The
// pointer does not own the object, so read it before changing the string again.
const RVHTMLAttributes* htmlAttributesAt(const AttributedString& string, std::size_t index)
{
    auto value = string.attribute(RVCustomAttributesAttribute, index);
    return value ? value->as<RVHTMLAttributes>().get() : nullptr;
}

} // namespace

// Lists are told apart by identity, not by value. Otherwise two neighbouring lists with the same
// style would merge into one range of 14.
TEST(AttributedStringQueries, EqualButDistinctListsGiveTwoRanges)
{
    auto first = std::make_shared<const RVCSSListStyle>();
    auto second = std::make_shared<const RVCSSListStyle>(); // equal in value, another list
    MutableAttributedString text;
    // "one\ntwo\n" has 8 units and "three\n" has 6, so the lists cover {0, 8} and {8, 6}, and the
    // plain text starts at 14.
    text.appendAttributedString(AttributedString(std::u16string(u"one\ntwo\n"), {{"RVTextLists", arrayOf({first})}}));
    text.appendAttributedString(AttributedString(std::u16string(u"three\n"), {{"RVTextLists", arrayOf({second})}}));
    text.appendAttributedString(AttributedString(std::u16string(u"after")));

    // Index 5 lies inside "two", so the search has to extend backwards as well as forwards.
    EXPECT_EQ(rangeOfTextList(text, first.get(), 5), (Range{0, 8}));
    EXPECT_EQ(rangeOfTextList(text, second.get(), 9), (Range{8, 6}));
    // Index 9 belongs to the second list, so asking there for the first finds nothing, although
    // that list exists elsewhere in the text.
    EXPECT_EQ(rangeOfTextList(text, first.get(), 9).location, Range::NotFound);
    // The text has 19 units; an index past the end is answered with not found and is no error.
    EXPECT_EQ(rangeOfTextList(text, first.get(), 99).location, Range::NotFound);

    auto block = std::make_shared<const RVTextBlock>();
    MutableAttributedString blocks(AttributedString(std::u16string(u"boxed"), {{"RVTextBlocks", arrayOf({block})}}));
    blocks.addAttribute(RVHeaderLevelAttribute, 2, Range{1, 2}); // splits the runs
    // The heading level leaves the runs {0, 1}, {1, 2} and {3, 2}. Starting from the last one, the
    // search must step back over both others, since all three hold the same block.
    EXPECT_EQ(rangeOfTextBlock(blocks, block.get(), 4), (Range{0, 5}));
}

TEST(AttributedStringQueries, LinkAndAnchorExtents)
{
    MutableAttributedString text(std::string_view("see the docs now"));
    // The first link covers "the docs", the second "now", and the anchor "see". The space at index
    // 12 belongs to neither link.
    text.addAttribute(RVLinkAttribute, url("https://example.org/a"), Range{4, 8});
    text.addAttribute(RVHeaderLevelAttribute, 1, Range{8, 2}); // plain, bold, plain: three runs
    text.addAttribute(RVLinkAttribute, url("https://example.org/b"), Range{13, 3});
    text.addAttribute(RVAnchorAttribute, "top", Range{0, 3});

    std::shared_ptr<const URL> target;
    // Index 9 is in the middle run, {8, 2}. The link continues on both sides of it, from 4 to 12,
    // because only the link is compared and not the other attributes.
    EXPECT_EQ(rangeOfLinkAtIndex(text, 9, &target), (Range{4, 8}));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->absoluteString(), "https://example.org/a");
    // The pointer for the target may be left out when only the range is wanted.
    EXPECT_EQ(rangeOfLinkAtIndex(text, 14), (Range{13, 3}));
    // Index 1 carries the anchor but no link, and an anchor does not count as one.
    EXPECT_EQ(rangeOfLinkAtIndex(text, 1).location, Range::NotFound);
    EXPECT_EQ(rangeOfAnchorNamed(text, "top"), (Range{0, 3}));
    EXPECT_EQ(rangeOfAnchorNamed(text, "bottom").location, Range::NotFound);
}

TEST(AttributedStringQueries, AppendingContinuesTheFormatting)
{
    MutableAttributedString text;
    // An empty string has no formatting to continue, so the text arrives without attributes.
    appendString(text, u"plain");
    EXPECT_TRUE(text.attributesAtIndex(0).empty());

    auto image = std::make_shared<const RVHTMLAttributes>(); // any object stands for an attachment here
    text.appendAttributedString(AttributedString(std::u16string(u"\uFFFC"),
                                                 {{std::string(NSAttachmentAttributeName), image},
                                                  {std::string(kCTForegroundColorAttributeName), red()},
                                                  {std::string(RVFieldAttribute), "RVField"}}));
    appendString(text, u" after");
    // The placeholder sits at index 5 and the appended text starts at 6, so 7 is the "a" of
    // "after". It keeps the colour, but not the attachment or the field, which belong to the
    // placeholder character alone.
    const AttributeDictionary& after = text.attributesAtIndex(7);
    EXPECT_FALSE(hasAttachment(after));
    EXPECT_FALSE(after.contains(RVFieldAttribute));
    EXPECT_EQ(foregroundColor(after), UIColor::colorWithRed(1, 0, 0));

    // Puts the heading level on the last character, the very one whose formatting the paragraph
    // end continues, so that leaving it out is really put to the test.
    text.addAttribute(RVHeaderLevelAttribute, 3, Range{text.length() - 1, 1});
    appendEndOfParagraph(text);
    const AttributeDictionary& end = text.attributesAtIndex(text.length() - 1);
    EXPECT_EQ(text.string().back(), u'\n');
    EXPECT_EQ(end.size(), 1u); // the colour; the heading level is not carried over
    EXPECT_EQ(foregroundColor(end), UIColor::colorWithRed(1, 0, 0));

    MutableAttributedString empty;
    appendEndOfParagraph(empty); // reads nothing before the start
    EXPECT_EQ(empty.string(), u"\n");
}

TEST(AttributedStringQueries, AppendingWithStyleAndFont)
{
    RivletParagraphStyle style;
    style.setAlignment(2);
    RivletFontDescriptor georgia;
    georgia.setFontFamily("Georgia");
    georgia.setPointSize(14);
    georgia.setBoldTrait(true);

    MutableAttributedString text;
    appendString(text, u"titled", &style, &georgia);
    // Null for both means bare text. Unlike the short form of appendString, this one does not
    // continue the bold font before it.
    appendString(text, u" bare", nullptr, nullptr);
    const AttributeDictionary& titled = text.attributesAtIndex(0);
    ASSERT_TRUE(fontDescriptor(titled));
    // The name is derived from the family and the bold trait; no font name was set.
    EXPECT_EQ(fontDescriptor(titled)->fontName(), "Georgia-Bold");
    EXPECT_TRUE(isBold(titled));
    EXPECT_FALSE(isItalic(titled));
    EXPECT_EQ(paragraphStyle(titled)->alignment(), 2);
    // "titled" has 6 units, so index 7 is the "b" of " bare".
    EXPECT_TRUE(text.attributesAtIndex(7).empty());
    EXPECT_FALSE(isBold(text.attributesAtIndex(7)));
}

TEST(AttributedStringQueries, CustomHTMLAttributes)
{
    MutableAttributedString text(std::string_view("abcdef"));
    // The last argument says whether a value already present is replaced. After the first two
    // calls, 0 to 3 hold "1" and 4 to 5 hold "2", since the second range overlaps the first at 2
    // and 3 without changing it.
    addHTMLAttribute(text, "data-x", "1", Range{0, 4}, false);
    addHTMLAttribute(text, "data-x", "2", Range{2, 4}, false); // keeps "1" where it was set
    addHTMLAttribute(text, "title", "t", Range{4, 99}, true);  // clamped to the string
    EXPECT_EQ(htmlAttributesAt(text, 3)->attributes().at("data-x"), "1");
    EXPECT_EQ(htmlAttributesAt(text, 5)->attributes().at("data-x"), "2");
    EXPECT_EQ(htmlAttributesAt(text, 5)->attributes().at("title"), "t");

    // With replacing on, the whole text gets "3", whatever was set before.
    addHTMLAttribute(text, "data-x", "3", Range{0, 6}, true);
    EXPECT_EQ(htmlAttributesAt(text, 0)->attributes().at("data-x"), "3");
    removeHTMLAttribute(text, "data-x", Range{0, 6});
    EXPECT_EQ(htmlAttributesAt(text, 0), nullptr); // emptied sets are removed
    // Index 5 still has its title, so the set there stays, with that single entry.
    EXPECT_EQ(htmlAttributesAt(text, 5)->attributes().size(), 1u);
}

TEST(AttributedStringQueries, DictionaryReads)
{
    // Every read must cope with a missing entry: the text colour falls back to black and numbers
    // to 0, while the background colour and the paragraph style are simply absent.
    AttributeDictionary none;
    EXPECT_EQ(foregroundColor(none), UIColor::blackColor());
    EXPECT_FALSE(backgroundColor(none));
    EXPECT_FALSE(isUnderline(none));
    EXPECT_FALSE(isStrikethrough(none));
    EXPECT_EQ(headerLevel(none), 0);
    EXPECT_EQ(kerning(none), 0);
    EXPECT_FALSE(paragraphStyle(none));

    auto cmyk = std::make_shared<const UIColor>(UIColor::colorWithOtherComponents({0, 0, 0, 1, 1}));
    AttributeDictionary set{{std::string(kCTUnderlineStyleAttributeName), 0},
                            {std::string(RVStrikeOutAttribute), true},
                            {std::string(RVHeaderLevelAttribute), 4},
                            {std::string(kCTKernAttributeName), 1.5},
                            {std::string(kCTForegroundColorAttributeName), cmyk},
                            {std::string(NSBackgroundColorAttributeName), red()},
                            {std::string(RVBackgroundStrokeWidthAttribute), 2.0}};
    EXPECT_FALSE(isUnderline(set)); // present but 0
    EXPECT_TRUE(isStrikethrough(set));
    EXPECT_EQ(headerLevel(set), 4);
    EXPECT_EQ(kerning(set), 1.5);
    EXPECT_EQ(foregroundColor(set), UIColor::blackColor()); // five components read as black
    EXPECT_EQ(backgroundColor(set), UIColor::colorWithRed(1, 0, 0));
    EXPECT_EQ(backgroundStrokeWidth(set), 2.0);
    // This key is not in the dictionary, so the default is returned even though the stroke width
    // beside it is set.
    EXPECT_EQ(backgroundCornerRadius(set), 0.0);

    platform::graphics::NSMutableParagraphStyle style;
    style.setHeadIndent(24);
    // The mutable style is copied into an immutable one, because dictionaries hold shared constant
    // objects.
    AttributeDictionary withStyle{{std::string(kCTParagraphStyleAttributeName),
                                   std::make_shared<const platform::graphics::NSParagraphStyle>(style)}};
    ASSERT_TRUE(paragraphStyle(withStyle));
    EXPECT_EQ(paragraphStyle(withStyle)->headIndent(), 24);
}

TEST(AttributedStringQueries, ParagraphArithmetic)
{
    // The paragraphs are {0, 3}, {3, 4}, {7, 3} and {10, 2}, each including its separator. The
    // pair \r\n counts as one separator, and U+2029 ends a paragraph too.
    const std::u16string text = u"ab\ncd\r\nef\u2029gh";
    // A separator belongs to the paragraph it ends, so {2, 1} gives {0, 3}. The range {1, 4}
    // touches two paragraphs and gives their union, {0, 7}. Positions at or past the end, such as
    // 12 and 40, fall back to the last paragraph.
    const struct {
        Range range;
        Range paragraphs;
    } cases[] = {
        {{0, 0}, {0, 3}},   {{1, 1}, {0, 3}},   {{2, 1}, {0, 3}},  {{3, 1}, {3, 4}},
        {{6, 1}, {3, 4}},   {{1, 4}, {0, 7}},   {{7, 1}, {7, 3}},  {{10, 2}, {10, 2}},
        {{12, 0}, {10, 2}}, {{40, 1}, {10, 2}},
    };
    for (const auto& c : cases) {
        // 99 is no possible result for this text, so an output that is never written shows up as a
        // failure.
        std::size_t begin = 99, end = 99;
        EXPECT_EQ(rangeOfParagraphsContainingRange(text, c.range, &begin, &end), c.paragraphs)
            << c.range.location << "," << c.range.length;
        EXPECT_EQ(begin, c.paragraphs.location);
        // The end is exclusive: it is the index just after the separator.
        EXPECT_EQ(end, c.paragraphs.end());
    }
    EXPECT_EQ(rangeOfParagraphAtIndex(text, 4), (Range{3, 4}));
    // This check accepts the start of the text or a place after a line feed, a narrower rule than
    // that of the range functions. Index 10 starts a paragraph for them but not here.
    EXPECT_TRUE(indexIsAtBeginningOfParagraph(text, 0));
    EXPECT_TRUE(indexIsAtBeginningOfParagraph(text, 3));
    EXPECT_FALSE(indexIsAtBeginningOfParagraph(text, 10)); // U+2029 is not a line feed
    // Counts line feeds, so text after the last one adds nothing.
    EXPECT_EQ(numberOfParagraphs(u"a\nb"), 1u);
    EXPECT_EQ(numberOfParagraphs(u"no line feed"), 0u);
}
