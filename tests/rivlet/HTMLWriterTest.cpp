/*
 * Compares the HTML that RVHTMLWriter and the functions around it produce with expected strings,
 * for attributed texts built by hand. The helpers at the top make the input: attribute
 * dictionaries, texts of a single run, and texts of several runs in order. Most table tests pass
 * that input through the fragment helper and compare whole strings, so a changed semicolon or
 * attribute order shows up as a failure. Tests of print, epub and full-document output call
 * htmlString or a writer object directly, and the one that changes a writer's setting does so
 * before asking for output.
 */
#include "rivlet/html/RVHTMLWriter.h"

#include "platform/foundation/URL.h"
#include "platform/graphics/UIFont.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/html/RVHTMLAttributes.h"
#include "rivlet/text/RivletParagraphStyle.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

using namespace quill;
using platform::foundation::AttributedString;
using platform::foundation::AttributeDictionary;
using platform::foundation::MutableAttributedString;
using platform::foundation::ObjectArray;
using platform::foundation::Range;
using platform::foundation::URL;
using platform::graphics::UIColor;
using platform::graphics::UIFont;
using testing::HasSubstr;
using testing::Not;

namespace {

// Fonts differ by size alone, so the expected CSS can name Helvetica as fixed text.
std::shared_ptr<const UIFont> font(double size)
{
    return std::make_shared<const UIFont>(UIFont::createWithName("Helvetica", size));
}

// Lets a case set just the property it is about: the callback edits a default
// RivletParagraphStyle, which is then converted to the type the paragraph style attribute carries.
// Properties left at their defaults can still reach the output, as line-height:normal in the
// expected strings shows.
std::shared_ptr<const platform::graphics::NSParagraphStyle> paragraph(std::function<void(RivletParagraphStyle&)> change)
{
    RivletParagraphStyle style;
    change(style);
    return std::make_shared<const platform::graphics::NSParagraphStyle>(style.createCTParagraphStyle());
}

std::shared_ptr<const UIColor> color(double r, double g, double b)
{
    return std::make_shared<const UIColor>(UIColor::colorWithRed(r, g, b));
}

using Attrs = std::initializer_list<std::pair<std::string_view, platform::foundation::AttributeValue>>;

// Names arrive as string views and are copied into owned strings, so the dictionary does not
// depend on the views staying alive. An empty list gives an empty dictionary, which is how
// unstyled text is made.
AttributeDictionary A(Attrs list)
{
    AttributeDictionary attributes;
    for (const auto& [name, value] : list)
        attributes.emplace(std::string(name), value);
    return attributes;
}

// The attributes cover the whole string, line breaks included, so a text with a newline gives two
// paragraphs with the same attributes. The link case with ab and cd relies on this.
AttributedString plain(std::u16string text, Attrs attributes = {})
{
    return AttributedString(std::move(text), A(attributes));
}

// Text pieces with attributes, appended in order.
AttributedString pieces(std::initializer_list<std::pair<std::u16string, AttributeDictionary>> list)
{
    MutableAttributedString text;
    for (const auto& [piece, attributes] : list)
        text.appendAttributedString(AttributedString(piece, attributes));
    return text;
}

std::string fragment(const AttributedString& text) { return htmlFragment(text); }

} // namespace

// A final newline closes its paragraph without opening an empty one. A carriage return and a line
// feed each end a paragraph, so the pair leaves an empty paragraph between, just as two line feeds
// do. U+2028 breaks the line inside its div instead. In a stretch of spaces every second one
// becomes a no-break space: two give space, U+00A0, and three give space, U+00A0, space.
TEST(HTMLWriter, ParagraphsTextAndEscaping)
{
    struct Case {
        std::u16string text;
        std::string expected;
    } cases[] = {
        {u"", ""},
        {u"one\ntwo\n", "<div>one</div><div>two</div>"},
        {u"one\r\ntwo", "<div>one</div><div style=\"\"><br/></div><div>two</div>"},
        {u"one\n\ntwo", "<div>one</div><div style=\"\"><br/></div><div>two</div>"},
        // A user's text that looks like markup or an entity reads back as it was typed.
        {u"a<b & c>d &lt; &amp;", "<div>a&lt;b &amp; c&gt;d &amp;lt; &amp;amp;</div>"},
        {u"<script>alert(1)</script>", "<div>&lt;script&gt;alert(1)&lt;/script&gt;</div>"},
        {u"a\tb", "<div>a<span style=\"white-space:pre;\">\t</span>b</div>"},
        {u"a  b   c", "<div>a \u00a0b \u00a0 c</div>"},
        {u"a\u2028b", "<div>a<br/>b</div>"},
        {u"\ufeffa\ufeff", "<div>\ufeffa\ufeff</div>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fragment(plain(c.text)), c.expected) << platform::foundation::utf8(c.text);
}

// Long runs are read in blocks of units: what a character becomes must not depend on where it
// falls in its run, at a block's edge or in the last few units.
TEST(HTMLWriter, TextIsWrittenTheSameAtEveryPlaceInARun)
{
    // NUL is built with the count constructor because a plain literal would be read as ending
    // before it. It becomes U+FFFD, while the control characters 01, 1F and 7F pass through. A
    // surrogate without its partner also becomes U+FFFD, whereas the pair for U+1F600 stays one
    // character.
    struct Case {
        std::u16string text;
        std::string expected;
        std::string unconverted; // without converted spaces
    } cases[] = {
        {u"&", "&amp;", "&amp;"},
        {u"<>", "&lt;&gt;", "&lt;&gt;"},
        {u"\t", "<span style=\"white-space:pre;\">\t</span>", "<span style=\"white-space:pre;\">\t</span>"},
        {u"  ", " \u00a0", "  "},
        {u" ", " ", " "},
        {u"\x01\x1f\x7f", "\x01\x1f\x7f", "\x01\x1f\x7f"},
        {std::u16string(1, u'\0'), "\uFFFD", "\uFFFD"},
        {u"\u00e9\u0080\u20ac", "\u00e9\u0080\u20ac", "\u00e9\u0080\u20ac"},
        {u"\U0001F600", "\U0001F600", "\U0001F600"},
        {u"\xD83D", "\uFFFD", "\uFFFD"},
        {u"\xDE00", "\uFFFD", "\uFFFD"},
        {u"\u2028", "<br/>", "<br/>"},
    };
    constexpr std::size_t Length = 21; // over two blocks of 8 and a part
    for (const Case& c : cases) {
        // The end is included, giving 22 placements: at 0 the piece opens the run, at 21 it closes
        // it. At 7 the two units of U+1F600 fall on units 7 and 8, either side of a block edge,
        // where handling each block on its own would see two lone surrogates.
        for (std::size_t at = 0; at <= Length; ++at) {
            // The filler adds up to 21 units wherever the piece stands, and using x before and y
            // after makes a lost or misplaced unit visible.
            const std::u16string text = std::u16string(at, u'x') + c.text + std::u16string(Length - at, u'y');
            const std::string before(at, 'x'), after(Length - at, 'y');
            EXPECT_EQ(fragment(plain(text)), "<div>" + before + c.expected + after + "</div>") << at;
            // The fragment helper runs with the default setting, which converts spaces, so the
            // other setting needs a writer of its own. With conversion off two spaces come out as
            // two plain spaces, while tabs and escapes are written as before.
            RVHTMLWriter writer{plain(text)};
            writer.setUseAppleConvertedSpace(false);
            EXPECT_EQ(writer.HTMLFragment(), "<div>" + before + c.unconverted + after + "</div>") << at;
        }
    }
}

// The marker attribute sits on the form feed alone, and the letter after it belongs to the same
// paragraph. One paragraph therefore has to give two elements, the break and a div for the rest;
// treating all of it as a marker would lose b and c.
TEST(HTMLWriter, TextAfterABreakInItsParagraphIsKept)
{
    // RTF gives "\page text" as a form feed that the paragraph's text follows.
    const AttributedString text =
        pieces({{u"a\n", {}}, {u"\f", A({{RVPageBreakAttribute, true}})}, {u"b\n", {}}, {u"\f", A({{RVHorizontalRuleStyleAttribute, true}})}, {u"c", {}}});
    EXPECT_EQ(htmlFragment(text), "<div>a</div><hr class=\"vellumix-pagebreak\" style='page-break-before:always;'/><div>b</div>"
                                  "<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\"><div>c</div>");
}

// A marked newline becomes its marker element and gets no div of its own. Print turns the page
// break from an hr with a class into an empty div with the break style, and epub reduces the
// horizontal rule to a bare hr. These are separate choices: in the middle row print is on and the
// rule keeps its attributes.
TEST(HTMLWriter, BlockMarkersInEachForm)
{
    const AttributedString text = pieces({{u"a\n", {}},
                                          {u"\n", A({{RVPageBreakAttribute, true}})},
                                          {u"\n", A({{RVHorizontalRuleStyleAttribute, true}})},
                                          {u"b", {}}});
    struct Case {
        bool print, epub;
        std::string expected;
    } cases[] = {
        {false, false,
         "<div>a</div><hr class=\"vellumix-pagebreak\" style='page-break-before:always;'/>"
         "<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\"><div>b</div>"},
        {true, false,
         "<div>a</div><div style=\"page-break-before:always;\"></div>"
         "<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\"><div>b</div>"},
        {true, true, "<div>a</div><div style=\"page-break-before:always;\"></div><hr/><div>b</div>"},
    };
    // gtest prints bools as words, so a failure marked truefalse is the row with print on and epub
    // off.
    for (const Case& c : cases)
        EXPECT_EQ(htmlString(text, c.print, false, false, "doc.rtf", c.epub), c.expected) << c.print << c.epub;
}

// Size 12 gives 18px on screen and 16px in print. In the table below size 14 gives 20px, so the
// screen value is 6 above the font's size in both cases. There the run has neighbours, and its CSS
// goes on a span instead of on the paragraph.
TEST(HTMLWriter, FontSizesAndRunStyles)
{
    // One font over the paragraph: its CSS goes on the paragraph, 2 px smaller in print.
    const AttributedString single = plain(u"text", {{kCTFontAttributeName, font(12)}});
    EXPECT_THAT(htmlString(single, false, false, false, "", false), HasSubstr("font-size:18px;\">text</div>"));
    EXPECT_THAT(htmlString(single, true, false, false, "", false), HasSubstr("font-size:16px;"));

    // The span field is what should stand between a and b; a bare x means that the attribute adds
    // no markup, as for a white background. With underline and strike-out both set, just the
    // underline is written. The sign of the superscript value picks super or sub. The ampersand of
    // an entity in a custom value is escaped again, so the value reads back as it was given.
    struct Case {
        AttributeDictionary attributes;
        std::string span;
    } cases[] = {
        {{}, "x"},
        {A({{kCTFontAttributeName, font(14)}}),
         "<span style=\"font-family:&#39;Helvetica&#39;,&#39;Helvetica&#39;;font-size:20px;\">x</span>"},
        {A({{kCTForegroundColorAttributeName, color(1, 0, 0)}}), "<span style=\"color:#ff0000;\">x</span>"},
        {A({{NSBackgroundColorAttributeName, color(1, 1, 1)}}), "x"},
        {A({{NSBackgroundColorAttributeName, color(0, 0, 1)}}), "<span style=\"background-color:#0000ff;\">x</span>"},
        {A({{kCTUnderlineStyleAttributeName, 1}, {RVStrikeOutAttribute, true}}),
         "<span style=\"text-decoration:underline;\">x</span>"},
        {A({{RVStrikeOutAttribute, true}}), "<span style=\"text-decoration:line-through;\">x</span>"},
        {A({{kCTSuperscriptAttributeName, 1}}), "<span style=\"vertical-align:super;\">x</span>"},
        {A({{kCTSuperscriptAttributeName, -1}}), "<span style=\"vertical-align:sub;\">x</span>"},
        {A({{kCTKernAttributeName, 2.0}}), "<span style=\"letter-spacing:2px;\">x</span>"},
        // Custom attributes of a run: escaped values; names that are not names are dropped.
        {A({{RVCustomAttributesAttribute,
           std::make_shared<const RVHTMLAttributes>(RVHTMLAttributes::Map{
               {"data-x", "\"><script>a'b&amp;</script>"}, {"bad name\"", "v"}, {"on>x", "v"}})}}),
         "<span data-x=\"&quot;&gt;&lt;script&gt;a&#39;b&amp;amp;&lt;/script&gt;\">x</span>"},
    };
    for (const Case& c : cases) {
        // The run sits between two plain runs so that it is not the paragraph's only run.
        AttributedString text = pieces({{u"a", {}}, {u"x", c.attributes}, {u"b", {}}});
        EXPECT_EQ(fragment(text), "<div>a" + c.span + "b</div>") << c.span;
    }
}

// A single run fills the paragraph here, so its custom attributes land on the block element and
// not on a span. A header level replaces the div with a heading, h2 for level 2. Right-to-left
// text is marked twice, by the dir attribute and by the CSS direction.
TEST(HTMLWriter, ParagraphElements)
{
    auto centred = paragraph([](RivletParagraphStyle& s) { s.setAlignment(platform::graphics::TextAlignmentCenter); });
    auto rtl = paragraph([](RivletParagraphStyle& s) {
        s.setBaseWritingDirection(platform::graphics::WritingDirectionRightToLeft);
    });
    auto custom = std::make_shared<const RVHTMLAttributes>(RVHTMLAttributes::Map{{"id", "x'y"}});
    struct Case {
        AttributedString text;
        std::string expected;
    } cases[] = {
        {plain(u"t", {{kCTParagraphStyleAttributeName, centred}}), "<div dir=\"auto\" style=\"text-align:center;line-height:normal;\">t</div>"},
        {plain(u"t", {{kCTParagraphStyleAttributeName, rtl}}), "<div dir=\"rtl\" style=\"line-height:normal;direction:rtl;\">t</div>"},
        {plain(u"t", {{RVHeaderLevelAttribute, 2}}), "<h2>t</h2>"},
        {plain(u"t", {{RVCustomAttributesAttribute, custom}}), "<div id=\"x&#39;y\">t</div>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fragment(c.text), c.expected);
}

// Where a linked run also has a style, the link is the outer element and the span the inner one.
// Runs are joined by being next to each other, not by having equal values: the unmarked dash
// between x and y splits two anchors of the same name.
TEST(HTMLWriter, LinksAndAnchors)
{
    // The result is dereferenced at once, so the literal must be an address that URLWithString
    // accepts. Its ampersand and apostrophes make the escaping of the href visible. The script
    // address below has to parse as well, so that leaving out the link is the writer's doing and
    // not the parser's.
    auto link = std::make_shared<const URL>(*URL::URLWithString("https://example.org/a?b=1&c='2'"));
    struct Case {
        AttributedString text;
        std::string expected;
    } cases[] = {
        {pieces({{u"see ", {}}, {u"here", A({{RVLinkAttribute, link}})}, {u".", {}}}),
         "<div>see <a href=\"https://example.org/a?b=1&amp;c=&#39;2&#39;\">here</a>.</div>"},
        // A link over two runs of different style is one element.
        {pieces({{u"a", A({{RVLinkAttribute, link}})}, {u"b", A({{RVLinkAttribute, link}, {RVStrikeOutAttribute, true}})}}),
         "<div><a href=\"https://example.org/a?b=1&amp;c=&#39;2&#39;\">a<span "
         "style=\"text-decoration:line-through;\">b</span></a></div>"},
        // A link that runs on into the next paragraph is closed with its paragraph.
        {plain(u"ab\ncd", {{RVLinkAttribute, link}}),
         "<div><a href=\"https://example.org/a?b=1&amp;c=&#39;2&#39;\">ab</a></div>"
         "<div><a href=\"https://example.org/a?b=1&amp;c=&#39;2&#39;\">cd</a></div>"},
        // Two anchors of one name: each ends where its own runs end.
        {pieces({{u"x", A({{RVAnchorAttribute, "n\"<"}})}, {u"-", {}}, {u"y", A({{RVAnchorAttribute, "n\"<"}})}}),
         "<div><a name=\"n&quot;&lt;\">x</a>-<a name=\"n&quot;&lt;\">y</a></div>"},
        // An address that would run a script is not written as a link; its text is.
        {pieces({{u"see ", {}}, {u"here", A({{RVLinkAttribute, std::make_shared<const URL>(*URL::URLWithString("javaScript:alert(1)"))}})},
                 {u".", {}}}),
         "<div>see here.</div>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fragment(c.text), c.expected);
}

// In these rows an item is closed explicitly just at the end of the outer list; before a following
// item, or at the end of the nested list, the closing tag is left out, as HTML permits. In the
// nested row n starts a list of another style while the bullets are open, so the ol lies inside
// a's item. The return to the bullet style at b closes it and goes on with the outer list.
TEST(HTMLWriter, ListsFromRTFMarks)
{
    auto bullets = std::make_shared<RVCSSListStyle>();
    bullets->setType(RVCSSListStyleTypeDisc);
    auto numbers = std::make_shared<RVCSSListStyle>();
    numbers->setType(RVCSSListStyleTypeDecimal);
    // Each call makes a new array around the same style object, so items of one list share their
    // style while their arrays differ.
    auto list = [](std::shared_ptr<RVCSSListStyle> style) {
        return std::make_shared<const ObjectArray>(std::vector<platform::foundation::ObjectPtr>{style});
    };
    // The first item gets RVTextListsAttribute on top of the marks that later items carry. In the
    // first row a has it and b and c do not, yet the three land in one ul. The last parameter adds
    // marks for a single case, such as the end of the list.
    auto item = [&](std::shared_ptr<RVCSSListStyle> style, bool first, AttributeDictionary more = {}) {
        AttributeDictionary attributes = A({{RVTextIsListAttribute, list(style)}, {RVFieldAttribute, "RVField"}});
        if (first)
            attributes.emplace(std::string(RVTextListsAttribute), list(style));
        attributes.merge(more);
        return attributes;
    };
    const std::string ul = "<ul style=\"list-style:disc;;width:90.000000%;padding-left:20px;\">";
    const std::string ol = "<ol style=\"list-style:decimal;;width:90.000000%;padding-left:20px;\">";
    struct Case {
        // In the U+FEFF row the text a carries RVTextListsAttribute without the other two marks,
        // and still has to end up in the item that the run before it opened.
        AttributedString text;
        std::string expected;
    } cases[] = {
        {pieces({{u"a\n", item(bullets, true)}, {u"b\n", item(bullets, false)}, {u"c\n", item(bullets, false)}, {u"after", {}}}),
         ul + "<li>a<li>b<li>c</li></ul><div>after</div>"},
        // A second-level list right after an item opens inside it.
        {pieces({{u"a\n", item(bullets, true)},
                 {u"n\n", item(numbers, true)},
                 {u"b", item(bullets, false, A({{RVTextEndOfListAttribute, "RVEndOfList"}}))}}),
         ul + "<li>a" + ol + "<li>n</ol><li>b</li></ul>"},
        // The U+FEFF that stands for an RTF list text is not written: the item shows its marker.
        {pieces({{u"\uFEFF", item(bullets, true)}, {u"a\n", A({{RVTextListsAttribute, list(bullets)}})}, {u"after", {}}}),
         ul + "<li>a</li></ul><div>after</div>"},
        // An empty item is followed by an empty line.
        {pieces({{u"\n", item(bullets, true)}, {u"x", {}}}), ul + "<li></li><div style=\"\"><br/></div></ul><div>x</div>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fragment(c.text), c.expected);
}

// In the full document styles move to a style sheet and elements refer to them by class. The two
// paragraphs have the same style and so share d1 instead of taking a class each, and the tab's
// span uses a named class in place of its inline style.
TEST(HTMLWriter, DocumentFormUsesClasses)
{
    auto centred = paragraph([](RivletParagraphStyle& s) { s.setAlignment(platform::graphics::TextAlignmentCenter); });
    const AttributedString text = pieces({{u"a\tb\n", A({{kCTParagraphStyleAttributeName, centred}})},
                                          {u"c", A({{kCTParagraphStyleAttributeName, centred}})}});
    RVHTMLWriter writer(text);
    // HTMLString returns a reference, so comparing addresses further down shows that a second call
    // gives the same string and not a fresh one.
    const std::string& html = writer.HTMLString();
    EXPECT_THAT(html, HasSubstr("<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01//EN\""));
    EXPECT_THAT(html, HasSubstr("div.d1 {text-align:center;line-height:normal;}\n"));
    EXPECT_THAT(html, HasSubstr("span.Apple-tab-span {white-space:pre;}\n"));
    EXPECT_THAT(html, HasSubstr("<body>\n<div dir=\"auto\" class=\"d1\">a<span class=\"Apple-tab-span\">\t</span>b</div><div dir=\"auto\" class=\"d1\">c</div></body>\n</html>\n"));
    EXPECT_EQ(&writer.HTMLString(), &html); // built once
    // A fragment has no style sheet for class names to refer to, so the same writer must leave
    // them out even after it has built the document form.
    EXPECT_THAT(writer.HTMLFragment(), Not(HasSubstr("class=")));
}

TEST(HTMLWriter, PlainTextDropsObjectReplacementCharacters)
{
    EXPECT_EQ(plainTextString(plain(u"a\ufffcb\ufffc")), u"ab");
}
