/*
 * Builds small element trees by hand and checks the style values and attributed text that come out
 * of them. Style flows downwards at the moment a node is added: it copies its parent's values,
 * then its own attributes and the cascade change them, so a parent has to be complete before its
 * children are added. Text flows back up when attributedString or appendRichText is called on a
 * node. The parser node tests leave styling out and check the tree itself: its printed outline,
 * release of deep chains, the link to the parent, and a child list used by two threads.
 */
#include "rivlet/html/RVHTMLElement.h"

#include "platform/graphics/UIFont.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/css/RVCSSStylesheet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace quill;
namespace gr = quill::platform::graphics;
using quill::platform::foundation::utf8;

namespace {

// Builds element trees the way the HTML reader does: inherit, read attributes, add to the
// parent, then apply the default style sheet's cascade with the inline style.
struct Tree {
    // Default options, shared by the elements that add() makes in this tree.
    RVHTMLBuilderOptions options;
    std::shared_ptr<RVHTMLElement> root;

    // The font descriptor's point size and the current text size are separate values that
    // descendants inherit, so both start from the same number.
    explicit Tree(double pointSize = 12)
    {
        root = std::make_shared<RVHTMLElement>("defaultTag", RVHTMLAttributeMap{});
        root->fontDescriptor().setPointSize(pointSize);
        root->setCurrentTextSize(pointSize);
        root->setTextColor(RVColor::blackColor());
    }

    // The order matters: inheriting comes first so that the element's own attributes and the
    // cascade can replace the inherited values, and the element is linked to its parent before the
    // style sheet is asked, so that rules depending on ancestors can see them. When the style
    // sheet returns no style, the element keeps what it has by then.
    std::shared_ptr<RVHTMLElement> add(const std::shared_ptr<RVHTMLElement>& parent, std::string_view tag,
                                       RVHTMLAttributeMap attributes = {})
    {
        auto element = RVHTMLElement::elementWithName(tag, std::move(attributes), options);
        element->inheritAttributesFromElement(*parent);
        element->interpretAttributes();
        parent->addChildNode(element);
        if (auto style = RVCSSStylesheet::defaultStyleSheet().mergedStyleDictionaryForElement(*element, nullptr, false))
            element->applyStyleDictionary(*style);
        return element;
    }

    // A text node gets no attributes and no cascade, only the parent's style as it is at this
    // call. Style set on the parent later does not reach text added before.
    void text(const std::shared_ptr<RVHTMLElement>& parent, std::string text)
    {
        auto element = std::make_shared<RVTextHTMLElement>(std::move(text));
        element->inheritAttributesFromElement(*parent);
        parent->addChildNode(element);
    }
};

// An absent result prints as "(none)", which keeps it apart from a result that is an empty string.
std::string plain(const std::optional<MutableAttributedString>& text)
{
    return text ? utf8(text->string()) : std::string("(none)");
}

} // namespace

TEST(HTMLElementStyle, FontSizes)
{
    struct Case {
        double parentSize;
        const char* css;
        double expected;
    };
    // Worked through: 18px is 18 - 6 = 12 and medium is 16 - 6 = 10, while 8px gives 8 - 6 = 2,
    // then 2 + 4 = 6. The relative values start from the parent: 10 * 2 = 20 for 2em, 10 * 1.5 =
    // 15 for 150%, and a step of 2 points for smaller (12 to 10) and larger (10 to 12).
    const Case cases[] = {
        {12, "font-size:18px", 12},      // CSS pixels are 6 points larger
        {12, "font-size:8px", 6},        // 2 points, raised by 4
        {20, "font-size:inherit", 20},   // relative sizes keep the parent's size
        {10, "font-size:2em", 20},
        {10, "font-size:150%", 15},
        {12, "font-size:smaller", 10},
        {10, "font-size:larger", 12},
        {12, "font-size:medium", 10},    // 16 CSS pixels
        {12, "font-size:bogus", 12},     // an unknown value changes nothing
    };
    for (const Case& c : cases) {
        Tree tree(c.parentSize);
        // The span has no size of its own before the style is applied, so the root's size is what
        // the relative values work on.
        auto span = tree.add(tree.root, "span", {{"style", c.css}});
        EXPECT_DOUBLE_EQ(span->fontDescriptor().pointSize(), c.expected) << c.css;
    }
}

TEST(HTMLElementStyle, ParagraphAndRunProperties)
{
    struct Case {
        const char* css;
        std::function<bool(const RVHTMLElement&)> check;
    };
    // Several values are matched by their spelling. Two decorations in one declaration set
    // neither, and #cadeee is the same colour as rgb(202, 222, 238), yet that colour written
    // without spaces does give a background. Weight turns bold between 600 and 700. Lengths here
    // keep their plain number, so 0.50cm is 0.5 and, unlike font sizes, 30px stays 30.
    const Case cases[] = {
        {"font-weight:600", [](const RVHTMLElement& e) { return !e.fontDescriptor().boldTrait(); }},
        {"font-weight:700", [](const RVHTMLElement& e) { return e.fontDescriptor().boldTrait(); }},
        {"text-decoration:underline line-through",
         [](const RVHTMLElement& e) { return e.underlineStyle() == 0 && !e.strikeOut(); }},
        {"text-decoration:line-through", [](const RVHTMLElement& e) { return e.strikeOut(); }},
        {"background-color:#cadeee", [](const RVHTMLElement& e) { return !e.backgroundColor(); }},
        {"background-color:#cadeef", [](const RVHTMLElement& e) { return e.backgroundColor().has_value(); }},
        {"background-color:rgb(202, 222, 238)", [](const RVHTMLElement& e) { return !e.backgroundColor(); }},
        {"background-color:rgb(202,222,238)", [](const RVHTMLElement& e) { return e.backgroundColor().has_value(); }},
        {"background-color:transparent", [](const RVHTMLElement& e) { return !e.backgroundColor(); }},
        // A line height in pixels is a fixed height, not a multiple of 20.
        {"line-height:20px",
         [](const RVHTMLElement& e) {
             // The multiple has to stay at 1 while both limits are 20. Equal minimum and maximum
             // are what fix the height.
             const auto& p = e.paragraphStyle();
             return p.paragraphLineSpacing() == 1 && p.minimumLineHeight() == 20 && p.maximumLineHeight() == 20;
         }},
        {"line-height:1.5", [](const RVHTMLElement& e) { return e.paragraphStyle().paragraphLineSpacing() == 1.5; }},
        {"line-height:150%", [](const RVHTMLElement& e) { return e.paragraphStyle().paragraphLineSpacing() == 1.5; }},
        {"text-indent:0.50cm", [](const RVHTMLElement& e) { return e.paragraphStyle().firstLineHeadIndent() == 0.5; }},
        {"text-align:CENTER", [](const RVHTMLElement& e) { return e.paragraphStyle().alignment() == 2; }},
        {"margin-left:30px;margin-bottom:12px",
         [](const RVHTMLElement& e) {
             // The left margin becomes the head indent and the bottom margin the paragraph
             // spacing, so these margins are read from the paragraph style.
             return e.paragraphStyle().headIndent() == 30 && e.paragraphStyle().paragraphSpacing() == 12;
         }},
        {"vertical-align:super", [](const RVHTMLElement& e) { return e.superscriptStyle() == 1; }},
        {"display:none", [](const RVHTMLElement& e) { return e.displayStyle() == RVHTMLElement::DisplayNone; }},
        {"font-variant:small-caps", [](const RVHTMLElement& e) { return e.fontVariant() == 2; }},
    };
    for (const Case& c : cases) {
        Tree tree;
        auto span = tree.add(tree.root, "span", {{"style", c.css}});
        EXPECT_TRUE(c.check(*span)) << c.css;
    }
}

TEST(HTMLElementStyle, AttributesAndInheritance)
{
    Tree tree;
    // The attributes and the inline style end up in different places: rtl becomes writing
    // direction 1 and justify becomes alignment 3 in the paragraph style, while the colour belongs
    // to the element.
    auto div = tree.add(tree.root, "div", {{"dir", "rtl"}, {"align", "justify"}, {"style", "color:#ff0000"}});
    EXPECT_EQ(div->paragraphStyle().baseWritingDirection(), 1);
    EXPECT_EQ(div->paragraphStyle().alignment(), 3);
    EXPECT_FALSE(div->isColorInherited());
    auto span = tree.add(div, "span");
    // The span states no colour, so it shows the div's red but reports it as inherited. The div
    // reports its own as not inherited, although it has the same value.
    EXPECT_TRUE(span->isColorInherited());
    EXPECT_EQ(span->textColor(), RVColor::colorWithRed(1, 0, 0));
    EXPECT_EQ(span->fontVariant(), 1); // nobody set it: normal

    // A dimension that is not a number counts as 0 and leaves the other one intact: width 100 and
    // height "abc" give 100 by 0.
    auto image = tree.add(tree.root, "img", {{"width", "100"}, {"height", "abc"}});
    EXPECT_EQ(image->size(), (gr::Size{100, 0}));
    EXPECT_NE(std::dynamic_pointer_cast<RVTextAttachmentHTMLElement>(image), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<RVImageTextAttachment>(image->textAttachment()), nullptr);
    // The tag decides which class elementWithName creates, and the casts tell them apart. A
    // section is not made as a div element, even though both are blocks in HTML.
    EXPECT_NE(std::dynamic_pointer_cast<RVListItemHTMLElement>(tree.add(tree.root, "li")), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<RVDivHTMLElement>(tree.add(tree.root, "section")), nullptr);
}

TEST(HTMLElementStyle, StyleValuesAppliedToManyElements)
{
    // The reader applies one cascaded style's values to many elements, and an element in a state
    // the style was applied to before takes the outcome made then. Each must end as applying the
    // style to it alone leaves it; a text block stays the element's own.
    const char* const styles[] = {
        "font-size:1.5em;font-weight:bold",        "font-family:inherit;font-style:italic",
        "display:block;padding:3px;background-color:#abcdef", "width:7px;margin-left:4px;padding:2px;direction:rtl",
        "display:none;color:red",                  "text-decoration:underline;vertical-align:super;line-height:20px",
    };
    for (const char* css : styles) {
        SCOPED_TRACE(css);
        const RVCSSStyle style = dictionaryOfCSSStyles(css);
        // Made once for each style and passed to five elements below, so anything remembered from
        // one application is available to the next.
        const RVHTMLElement::StyleValues shared(style);
        Tree tree;
        auto plainParent = tree.add(tree.root, "div");
        auto styledParent = tree.add(tree.root, "div", {{"style", "font-size:20px;font-family:Georgia;direction:rtl"}});
        // The block seen in the previous round, kept as a bare address. It can be compared safely
        // because the earlier elements stay in the tree, so their blocks are not freed and an
        // address cannot be used again.
        const RVTextBlock* lastBlock = nullptr;
        // The parents alternate and return: the first two rounds meet two different starting
        // states, and the last three meet them again after the shared values have already been
        // applied to both.
        for (const auto& parent : {plainParent, styledParent, plainParent, styledParent, plainParent}) {
            std::shared_ptr<RVHTMLElement> elements[2];
            for (auto& element : elements) {
                // Two siblings are prepared in the same way, so that only the manner of applying
                // the style can make them differ. Unlike in Tree::add, interpretAttributes is not
                // called and no style sheet takes part.
                element = RVHTMLElement::elementWithName("span", {{"width", "30"}}, tree.options);
                element->inheritAttributesFromElement(*parent);
                parent->addChildNode(element);
            }
            elements[0]->applyStyleDictionary(style); // values of its own
            elements[1]->applyStyleDictionary(style, shared);
            const RVHTMLElement& alone = *elements[0];
            const RVHTMLElement& again = *elements[1];
            // Run attributes tell text blocks apart by identity (also in the paragraph style):
            // where there are some, they are compared by value below.
            AttributeDictionary againAttributes = again.attributesForAttributedStringRepresentation();
            AttributeDictionary aloneAttributes = alone.attributesForAttributedStringRepresentation();
            // Both entries are removed from both dictionaries. Left in, they would make equal
            // styles compare as different, because the two elements own separate blocks.
            if (again.paragraphStyle().textBlocks()) {
                for (auto* attributes : {&againAttributes, &aloneAttributes}) {
                    attributes->erase(RVTextBlocksAttribute);
                    attributes->erase(kCTParagraphStyleAttributeName);
                }
            }
            EXPECT_EQ(againAttributes, aloneAttributes);
            EXPECT_EQ(again.paragraphStyle().headIndent(), alone.paragraphStyle().headIndent());
            EXPECT_EQ(again.paragraphStyle().baseWritingDirection(), alone.paragraphStyle().baseWritingDirection());
            EXPECT_EQ(again.paragraphStyle().paragraphSpacing(), alone.paragraphStyle().paragraphSpacing());
            EXPECT_EQ(again.fontDescriptor().pointSize(), alone.fontDescriptor().pointSize());
            EXPECT_EQ(again.fontDescriptor().fontFamily(), alone.fontDescriptor().fontFamily());
            EXPECT_EQ(again.currentTextSize(), alone.currentTextSize());
            EXPECT_EQ(again.displayStyle(), alone.displayStyle());
            EXPECT_EQ(again.size(), alone.size());
            EXPECT_EQ(again.margins(), alone.margins());
            EXPECT_EQ(again.padding(), alone.padding());
            EXPECT_EQ(again.isColorInherited(), alone.isColorInherited());
            const auto& blocks = again.paragraphStyle().textBlocks();
            EXPECT_EQ(blocks.has_value(), alone.paragraphStyle().textBlocks().has_value());
            if (blocks && !blocks->empty()) {
                // Three separate demands: the block is not the one from the round before, it is
                // not the sibling's, and it still has the same content as the sibling's. Sharing
                // one block between elements would pass the value check alone.
                EXPECT_NE(blocks->back().get(), lastBlock);
                EXPECT_NE(blocks->back(), alone.paragraphStyle().textBlocks()->back());
                EXPECT_EQ(*blocks->back(), *alone.paragraphStyle().textBlocks()->back());
                lastBlock = blocks->back().get();
            }
        }
    }
}

TEST(HTMLElementText, BlocksAndParagraphEnds)
{
    struct Case {
        const char* name;
        std::function<std::string(Tree&)> build;
        const char* expected;
    };
    // Whether a div ends with a line feed depends on its parent: "one" directly in the body stays
    // "one", and inside another div it becomes "one\n". An empty div inside a div still gives its
    // line feed, so the result is "\n" and not an absent text.
    const Case cases[] = {
        {"div directly in body ends with no newline",
         [](Tree& t) {
             auto body = t.add(t.root, "body");
             auto div = t.add(body, "div");
             t.text(div, "one");
             return plain(div->attributedString());
         },
         "one"},
        {"div inside div ends its paragraph",
         [](Tree& t) {
             auto outer = t.add(t.root, "div");
             auto div = t.add(outer, "div");
             t.text(div, "one");
             return plain(div->attributedString());
         },
         "one\n"},
        {"empty div inside div is one newline",
         [](Tree& t) {
             auto outer = t.add(t.root, "div");
             return plain(t.add(outer, "div")->attributedString());
         },
         "\n"},
        {"br is a newline",
         [](Tree& t) {
             // The root's tag is "defaultTag", so this div has no div or span above it. The one
             // line feed in the result comes from the br.
             auto p = t.add(t.root, "div");
             t.text(p, "a");
             t.add(p, "br");
             t.text(p, "b");
             return plain(p->attributedString());
         },
         "a\nb"}, // under a parent that is not a div or span: no paragraph end
        {"display none gives nothing",
         [](Tree& t) {
             // The hidden div returns no text at all, not an empty one, although it has a text
             // child.
             auto div = t.add(t.root, "div", {{"style", "display:none"}});
             t.text(div, "hidden");
             return plain(div->attributedString());
         },
         "(none)"},
        {"style element gives nothing",
         [](Tree& t) {
             auto style = t.add(t.root, "style");
             t.text(style, "p {}");
             return plain(style->attributedString());
         },
         "(none)"},
        {"text keeps its whitespace",
         [](Tree& t) {
             auto span = t.add(t.root, "span");
             t.text(span, "  a \t b  ");
             return plain(span->attributedString());
         },
         "  a \t b  "},
    };
    for (const Case& c : cases) {
        Tree tree;
        EXPECT_EQ(c.build(tree), c.expected) << c.name;
    }
}

TEST(HTMLElementText, OutputFlagAndChildren)
{
    Tree tree;
    auto div = tree.add(tree.root, "div");
    EXPECT_TRUE(div->needsOutput()); // no children
    tree.text(div, "x");
    // The child list hands out parser nodes, so a cast is needed to reach the output flag.
    auto child = std::dynamic_pointer_cast<RVHTMLElement>(div->lastChildNode());
    child->setDidOutput(true);
    // With its only child marked as written, the div has nothing left to write. The same flag
    // makes the child itself return no text, which prevents it from being written twice.
    EXPECT_FALSE(div->needsOutput());
    EXPECT_FALSE(child->attributedString());
}

// Short runs are kept in the element, long ones on the heap; both give back their bytes exactly.
TEST(HTMLElementText, TextRunsKeepTheirBytesAtAnyLength)
{
    Tree tree;
    auto div = tree.add(tree.root, "div");
    std::string all;
    // The lengths cover empty, one byte, three neighbours around 112 and one far beyond. A mistake
    // of one byte at a switch of storage would show in the neighbours.
    for (std::size_t length : {0, 1, 111, 112, 113, 5000}) {
        std::string text;
        // Positions divisible by 7 hold a space when even and a zero byte when odd: 0 is a space,
        // 7 is a zero byte, 14 is a space again. Code that stopped at a zero byte would cut the
        // text short at position 7.
        for (std::size_t i = 0; i < length; ++i)
            text += i % 7 ? char('a' + i % 26) : (i % 2 ? '\0' : ' ');
        auto run = RVTextHTMLElement::textElementWithString(text);
        EXPECT_EQ(run->content(), text);
        EXPECT_EQ(run->text(), text);
        run->inheritAttributesFromElement(*div);
        div->addChildNode(run);
        all += text;
    }
    // The div joins the runs in the order they were added, 0 + 1 + 111 + 112 + 113 + 5000 = 5337
    // bytes. The characters are all ASCII, so the trip through UTF-16 and back can be compared
    // byte for byte.
    EXPECT_EQ(div->text(), all);
    EXPECT_EQ(plain(div->attributedString()), all);
}

TEST(HTMLElementText, RulesAndPageBreaks)
{
    // The class has to match as a whole: with a second class name beside it the element is an
    // ordinary rule.
    const std::pair<const char*, bool> cases[] = {
        {"vellumix-pagebreak", true}, {"vellumix-pagebreak other", false}, {"", false}};
    for (const auto& [cls, pageBreak] : cases) {
        Tree tree;
        RVHTMLAttributeMap attributes;
        // An empty name leaves the attribute out, so the last case is an hr without a class and
        // not one with an empty class.
        if (*cls)
            attributes.emplace("class", cls);
        auto hr = tree.add(tree.root, "hr", attributes);
        auto text = hr->attributedString();
        ASSERT_TRUE(text);
        EXPECT_EQ(utf8(text->string()), "\n");
        // The character is a line feed in both cases. Only the attribute tells a page break from a
        // rule, and exactly one of the two is present.
        EXPECT_EQ(text->attribute(RVPageBreakAttribute, 0) != nullptr, pageBreak) << cls;
        EXPECT_EQ(text->attribute(RVHorizontalRuleStyleAttribute, 0) != nullptr, !pageBreak) << cls;
    }
}

TEST(HTMLElementText, ListsMarkersAndEnds)
{
    Tree tree;
    auto body = tree.add(tree.root, "body");
    auto ul = tree.add(body, "ul");
    // The reader appends the list's style to the text lists when a list starts.
    auto addList = [](const std::shared_ptr<RVHTMLElement>& list) {
        // Run this before items are added, because an item copies the lists when it inherits. The
        // nested list has already inherited the outer list through its item, so appending gives it
        // two entries, outermost first.
        RVTextLists lists = list->paragraphStyle().textLists().value_or(RVTextLists{});
        lists.push_back(list->listStyle());
        list->paragraphStyle().setTextLists(lists);
    };
    addList(ul);
    auto first = tree.add(ul, "li");
    tree.text(first, "one");
    auto nested = tree.add(first, "ul");
    addList(nested);
    auto inner = tree.add(nested, "li");
    tree.text(inner, "inner");
    auto second = tree.add(ul, "li");
    tree.text(second, "two");

    auto text = ul->attributedString();
    ASSERT_TRUE(text);
    // The nested list starts a new line after "one" and takes the marker of the second level. Its
    // end coincides with the end of the outer item, and only one line feed is written for both.
    EXPECT_EQ(utf8(text->string()), "\t\u2022\tone\n\t\u25E6\tinner\n\t\u2022\ttwo\n");
    const std::size_t last = text->length() - 1;
    EXPECT_NE(text->attribute(RVListEndAttribute, last), nullptr);
    EXPECT_NE(text->attribute(RVFieldAttribute, 0), nullptr);
    // Adding 5, the length of "inner", lands on its line feed. The first line takes 7 characters
    // and the second marker 3, so "inner" starts at 10 and this is index 15. The mark for the end
    // of the sublevel sits on that character only and is gone at 16, where the next marker begins.
    const std::size_t innerEnd = text->string().find(u"inner\n") + 5;
    EXPECT_NE(text->attribute(RVListSublevelEndAttribute, innerEnd), nullptr);
    EXPECT_EQ(text->attribute(RVListSublevelEndAttribute, innerEnd + 1), nullptr);
    EXPECT_EQ(text->attribute(RVListEndAttribute, 0), nullptr);

    // A list item under a list without left padding and without a margin has no marker.
    Tree bare;
    // The inline style replaces the padding that the default style sheet would give the list. The
    // item then yields its text and paragraph end without a marker.
    auto list = bare.add(bare.root, "ul", {{"style", "-webkit-padding-start:0"}});
    addList(list);
    auto item = bare.add(list, "li");
    bare.text(item, "x");
    EXPECT_EQ(plain(item->attributedString()), "x\n");
}

TEST(HTMLElementText, RunAttributes)
{
    Tree tree;
    auto link = tree.add(tree.root, "a", {{"style", "color:#00ff00;letter-spacing:2px"}});
    // Link and header level are set by hand, and before the text is added, because the text node
    // takes them over when it inherits.
    link->setLink(platform::foundation::URL::URLWithString("https://example.com/"));
    link->setHeaderLevel(2);
    tree.text(link, "go");
    auto text = link->attributedString();
    ASSERT_TRUE(text);
    // This reference points into the attributed string, so that string has to outlive the checks
    // below.
    const auto& attributes = text->attributesAtIndex(0);
    EXPECT_TRUE(attributes.contains(RVLinkAttribute));
    EXPECT_EQ(attributes.at(std::string(RVGUIDAttribute)).string()->size(), 36u);
    EXPECT_EQ(attributes.at(std::string(RVHeaderLevelAttribute)).integerValue(), 2);
    EXPECT_DOUBLE_EQ(attributes.at(std::string(kCTKernAttributeName)).doubleValue(), 2);
    EXPECT_EQ(*attributes.at(std::string(kCTForegroundColorAttributeName)).as<RVColor>(), RVColor::colorWithRed(0, 1, 0));
    EXPECT_TRUE(attributes.contains(kCTFontAttributeName));
    EXPECT_FALSE(attributes.contains(RVCustomAttributesAttribute));
}

TEST(HTMLElementText, FootnoteTableAndAttachment)
{
    Tree tree;
    auto outer = tree.add(tree.root, "div");
    auto table = tree.add(outer, "div", {{"id", "divfootnotetable"}});
    tree.text(table, "notes");
    auto text = table->attributedString();
    ASSERT_TRUE(text);
    // The mark is the string "1", not a number, and it is placed on the last character of the
    // table's text, not on the first.
    EXPECT_EQ(*text->attribute(RVTextIsFootnoteTableAttribute, text->length() - 1)->string(), "1");
    EXPECT_EQ(text->attribute(RVTextIsFootnoteTableAttribute, 0), nullptr);

    auto note = tree.add(tree.root, "object", {{"class", "footnote"}, {"data-content", "a note"}});
    auto noteText = note->attributedString();
    ASSERT_TRUE(noteText);
    // The whole footnote stands in the text as one object replacement character. Its content
    // travels in the attachment, not in the string.
    EXPECT_EQ(noteText->string(), u"\uFFFC");
    auto attachment = noteText->attribute(NSAttachmentAttributeName, 0)->as<RVObjectTextAttachment>();
    ASSERT_TRUE(attachment);
    EXPECT_TRUE(attachment->isFootnote());
    EXPECT_EQ(attachment->contentsString(), "a note");
    // The run delegate is what Core Text asks for the width and height of a character that has no
    // glyph of its own to measure.
    EXPECT_NE(noteText->attribute(kCTRunDelegateAttributeName, 0), nullptr);

    auto floating = tree.add(tree.root, "img", {{"style", "float:left;width:10px;height:10px"}});
    // A floating image gets a line feed after its placeholder, while the footnote above is the
    // placeholder alone.
    EXPECT_EQ(plain(floating->attributedString()), "\uFFFC\n");
}

TEST(HTMLParserNode, DebugOutlineAndDeepTrees)
{
    auto root = std::make_shared<RVHTMLParserNode>("div", RVHTMLAttributeMap{{"b", "2"}, {"a", "1"}});
    root->addChildNode(std::make_shared<RVHTMLParserTextNode>("  hello \n world "));
    root->addChildNode(std::make_shared<RVHTMLParserNode>("br", RVHTMLAttributeMap{}));
    // The outline sorts attributes by name, so b before a comes out as a before b, and it trims
    // and joins whitespace in text. The node's own text keeps the spaces and the line break as
    // they were given.
    EXPECT_EQ(root->debugDescription(), "<div a=\"1\" b=\"2\">\n   \"hello world\"\n   <br \\>\n</div>\n");
    EXPECT_EQ(root->text(), "  hello \n world ");
    EXPECT_EQ(root->description(), "<RVHTMLParserNode name='div'>");

    // A very deep tree is released without exhausting the stack.
    auto deep = std::make_shared<RVHTMLParserNode>("div", RVHTMLAttributeMap{});
    auto current = deep;
    for (int i = 0; i < 200000; ++i) {
        auto child = std::make_shared<RVHTMLParserNode>("b", RVHTMLAttributeMap{});
        current->addChildNode(child);
        current = child;
    }
    // The deepest node is let go first, so that the top node holds the only remaining chain and
    // the next line releases all 200000 levels at once. One nested destructor call for each level
    // could overflow the stack.
    current.reset();
    deep.reset();
    SUCCEED();
}

// A node kept elsewhere (an object attachment keeps its element's children) outlives its parent:
// it then has no parent, for the style sheet's walk up the tree as for parentNode().
TEST(HTMLParserNode, AKeptChildOutlivesItsParent)
{
    auto child = std::make_shared<RVHTMLParserNode>("span", RVHTMLAttributeMap{});
    {
        // The parent lives only in this block, while the child is still held outside. Both ways of
        // asking for the parent have to notice its end, the plain pointer as well as the shared
        // one.
        auto parent = std::make_shared<RVHTMLParserNode>("div", RVHTMLAttributeMap{});
        parent->addChildNode(child);
        EXPECT_EQ(child->parentElement(), parent.get());
        EXPECT_EQ(child->parentNode(), parent);
    }
    EXPECT_EQ(child->parentElement(), nullptr);
    EXPECT_EQ(child->parentNode(), nullptr);
}

TEST(HTMLParserNode, ChildListIsReadWholeWhileAnotherThreadChangesIt)
{
    constexpr int Count = 3000;
    auto parent = std::make_shared<RVHTMLParserNode>("ol", RVHTMLAttributeMap{});
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < Count; ++i)
            parent->addChildNode(std::make_shared<RVHTMLParserNode>("li", RVHTMLAttributeMap{{"n", std::to_string(i)}}));
        done = true;
    });
    // Every copy of the list is the children added so far, in order; the count only grows.
    std::size_t seen = 0;
    bool inOrder = true;
    // Checking the count as well as the flag forces one more copy when the writer finishes between
    // a copy and this test. Otherwise the last children might go unseen.
    while (!done || seen < static_cast<std::size_t>(Count)) {
        const auto children = parent->childNodes();
        // A failed EXPECT lets the loop go on. Returning from the test here would destroy a thread
        // that has not been joined, which ends the program.
        EXPECT_GE(children.size(), seen);
        seen = children.size();
        for (std::size_t i = 0; i < children.size() && inOrder; ++i)
            inOrder = children[i] && children[i]->attribute("n") == std::to_string(i);
        // There may be no child yet on the first rounds. Once a child can be seen in the list, its
        // parent link has to be set too.
        if (auto last = parent->lastChildNode())
            inOrder = inOrder && last->parentNode() == parent;
    }
    writer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(parent->childCount(), static_cast<std::size_t>(Count));

    // Letting the children go while another thread walks the list.
    std::thread remover([&] { parent->removeAllChildNodes(); });
    std::size_t walked = 0;
    // The walk sees the list as it was either before or after the removal, so the count is 0 or
    // 3000. Anything between would mean that the list changed under the walk.
    parent->forEachChildNode([&](const RVHTMLParserNode& child) { walked += child.name() == "li"; });
    remover.join();
    EXPECT_TRUE(walked == 0 || walked == static_cast<std::size_t>(Count));
    EXPECT_EQ(parent->childCount(), 0u);
}

TEST(HTMLElementText, DeepNestingKeepsAllText)
{
    Tree tree;
    auto top = tree.add(tree.root, "div");
    auto current = top;
    for (int i = 0; i < 20000; ++i) {
        tree.text(current, "x");
        // Even steps add a span and odd ones a b. The last step is 19999, so the innermost element
        // is a b.
        current = tree.add(current, i % 2 ? "b" : "span");
    }
    tree.text(current, "end");
    auto text = top->attributedString();
    ASSERT_TRUE(text);
    // One x for each of the 20000 levels plus the three letters of "end". The top div's parent is
    // neither a div nor a span, so no line feed is added. Position 19999 is the last x, which is
    // why the tail reads "xend".
    EXPECT_EQ(text->length(), 20003u);
    EXPECT_EQ(utf8(text->string()).substr(20000 - 1), "xend");
    EXPECT_TRUE(current->fontDescriptor().boldTrait());
}

TEST(HTMLElementText, RunAttributesFollowEveryStyleChange)
{
    // A text run shares its parent's run attributes while neither changes its style; a change
    // made afterwards, to either, is that element's own.
    Tree tree;
    auto span = tree.add(tree.root, "span");
    std::vector<std::shared_ptr<RVHTMLElement>> runs;
    auto addText = [&](std::string text) {
        tree.text(span, std::move(text));
        runs.push_back(std::dynamic_pointer_cast<RVHTMLElement>(span->lastChildNode()));
    };
    // The three runs are added around the changes: a before any, b after the colour, c after the
    // bold trait as well. Only c is then underlined itself.
    addText("a");
    span->setTextColor(RVColor::colorWithRed(1, 0, 0));
    addText("b");
    span->fontDescriptor().setBoldTrait(true);
    addText("c");
    runs.back()->setUnderlineStyle(1);

    MutableAttributedString out;
    // Nothing is written until all the changes are made. The first run therefore has to come out
    // black from what it took when it was added, not from the span, which is red by now.
    for (const auto& run : runs)
        run->appendRichText(out);
    ASSERT_EQ(out.length(), 3u);
    auto colorAt = [&](std::size_t i) { return *out.attributesAtIndex(i).at(std::string(kCTForegroundColorAttributeName)).as<RVColor>(); };
    auto fontAt = [&](std::size_t i) { return out.attributesAtIndex(i).at(std::string(kCTFontAttributeName)).as<gr::UIFont>(); };
    EXPECT_EQ(colorAt(0), RVColor::blackColor());
    EXPECT_EQ(colorAt(1), RVColor::colorWithRed(1, 0, 0));
    EXPECT_EQ(colorAt(2), RVColor::colorWithRed(1, 0, 0));
    EXPECT_FALSE(fontAt(1)->symbolicTraits() & gr::FontTrait::Bold);
    EXPECT_TRUE(fontAt(2)->symbolicTraits() & gr::FontTrait::Bold);
    // The underline set on c must not show up on b, even though both took their style from the
    // same span.
    EXPECT_FALSE(out.attributesAtIndex(1).contains(kCTUnderlineStyleAttributeName));
    EXPECT_TRUE(out.attributesAtIndex(2).contains(kCTUnderlineStyleAttributeName));
}

TEST(HTMLElementText, AppendedTextIsTheElementsTextWhateverComesBefore)
{
    Tree tree;
    auto div = tree.add(tree.root, "div");
    auto list = tree.add(div, "ul");
    auto item = tree.add(list, "li");
    auto inner = tree.add(item, "ul"); // the item's content starts with a marker of its own
    tree.text(tree.add(inner, "li"), "deep");
    tree.text(item, "after");
    tree.text(tree.add(div, "p"), "para");

    // The text made with nothing in front of it is the reference for the three appended ones. The
    // same div is written four times in all, so writing must not use it up.
    const auto alone = div->attributedString();
    ASSERT_TRUE(alone);
    // The three beginnings are an empty string, the middle of a line and the start of a new line.
    // An element that looked at what is already there to decide on a line feed would give a
    // different text for one of them.
    for (const char* before : {"", "x", "line\n"}) {
        MutableAttributedString out(AttributedString(std::string_view(before), {}));
        const std::size_t start = out.length();
        div->appendRichText(out);
        // Compares only the part behind the beginning, with its attributes as well as its
        // characters.
        EXPECT_EQ(out.attributedSubstringFromRange({start, out.length() - start}), *alone) << before;
    }
}
