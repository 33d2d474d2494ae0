#include "rivlet/html/RVHTMLAttributedStringBuilder.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "rivlet/text/NSDictionaryRivlet.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/text/RivletFontDescriptor.h"

#include "TestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

using namespace quill;
using platform::foundation::MutableAttributedString;
using platform::foundation::UserDefaults;
using platform::foundation::utf8;
using testing::HasSubstr;
using testing::Not;

namespace {

class HTMLBuilder : public testing::Test {
protected:
    void SetUp() override
    {
        defaults_ = UserDefaults::inMemory();
        UserDefaults::setStandardUserDefaults(defaults_);
    }
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }

    std::shared_ptr<UserDefaults> defaults_;
};

// The saved document form: the paragraphs inside the editor's paragraph div.
std::optional<MutableAttributedString> read(const std::string& fragment, bool* damaged = nullptr)
{
    return initWithHTMLData("<div id=\"paragraph\">" + fragment + "</div>", {}, damaged);
}

std::string text(const std::optional<MutableAttributedString>& string) { return string ? utf8(string->string()) : "<nil>"; }

std::string fixture(const std::string& name) { return quill::test::fixture("html/" + name); }

} // namespace

TEST_F(HTMLBuilder, TextIsKeptVerbatim)
{
    struct Case {
        std::string html;
        std::string text;
    } cases[] = {
        {"<div>a &amp; b &lt;c&gt; &amp;lt;</div>", "a & b <c> &lt;\n"},
        {"<div>one</div><div>two</div>", "one\ntwo\n"},
        // HTML5 elements, misnesting, missing end tags and entities without ";".
        {"<section><p>s<b>1<i>2</b>3</i></p></section><article>x &amp y &copy z", "s123"},
        {"<div>a</div></span></div><div>b", "a\nb"},
    };
    for (const Case& c : cases)
        EXPECT_THAT(text(read(c.html)), HasSubstr(c.text)) << c.html;
}

// Blocks directly in the body of a page are paragraphs of their own, whether or not line breaks
// of the source separate them; whitespace between them adds nothing.
TEST_F(HTMLBuilder, BlocksDirectlyInTheBodyAreParagraphs)
{
    struct Case {
        std::string html;
        std::string text;
    } cases[] = {
        {"<body><div>a</div><div>b</div></body>", "a\nb"},
        {"<body><p>a</p><p>b</p>c</body>", "a\nb\nc"},
        {"<body><h1>T</h1>text <b>bold</b><p>p</p></body>", "T\ntext bold\np"},
        {"<body>pre<ul><li>x</li></ul>post<div>d</div>tail</body>", "pre\n\t\u2022\tx\npost\nd\ntail"},
        {"<body><div>a</div>\n<div>b</div>\n</body>", "a\nb\n"},
        {"<b>x</b><i>y</i>", "xy"},
        // A block whose content is all hidden is an empty paragraph where it stands.
        {"<body><div><span style=\"display:none\">x</span></div><p>after</p></body>", "\nafter"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(initWithHTMLData(c.html)), c.text) << c.html;
}

// Inside a block too, a block is a paragraph of its own and so is the text after it, so that text
// on either side of it never runs together; lists in a list item and rules add no empty paragraph.
TEST_F(HTMLBuilder, BlocksInsideBlocksAreParagraphs)
{
    struct Case {
        std::string html;
        std::string text;
    } cases[] = {
        {"<div>x<div>y</div>z</div>", "x\ny\nz\n"},
        {"<ul><li>a<div>b</div>c</li><li>d</li></ul>", "\t\u2022\ta\nb\nc\n\t\u2022\td\n"},
        {"<ul><li>a<div>b</div>\n</li></ul>", "\t\u2022\ta\nb\n"},
        {"<blockquote>q1<p>q2</p>q3</blockquote>", "q1\nq2\nq3"},
        {"<div>t<ul><li>l</li></ul>u</div>", "t\n\t\u2022\tl\nu\n"},
        {"<ul><li>a<ul><li>b</li></ul></li></ul>", "\t\u2022\ta\n\t\u25E6\tb\n"},
        {"<div>p<hr>r</div>", "p\nr\n"}, // the rule's own line feed
        {"<div>a <b>b</b> c</div>", "a b c\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(read(c.html)), c.text) << c.html;
}

// Rows, terms and definitions are paragraphs; the cells of a row are separated by tabs, so the
// text of separate cells never runs together. Whitespace between rows and cells is not text.
TEST_F(HTMLBuilder, TablesAndDefinitionListsKeepCellsAndItemsApart)
{
    struct Case {
        std::string html;
        std::string text;
        bool inParagraphDiv = true;
    } cases[] = {
        {"<table><tr><td>a<td>b<tr><td>c<td>d</table>", "a\tb\nc\td\n"},
        {"<table><tr><td>a<td>b<tr><td>c<td>d</table>", "a\tb\nc\td\n", false},
        {"<dl><dt>t<dd>d</dl>", "t\nd\n"},
        {"<dl><dt>t<dd>d</dl>", "t\nd\n", false},
        {"<table>\n <thead><tr><th>h1</th> <th>h2</th></tr></thead>\n <tbody>\n  <tr>\n   <td>a</td>\n"
         "   <td>b</td>\n  </tr>\n </tbody>\n</table>",
         "h1\th2\na\tb\n"},
        {"<dl>\n <dt>term</dt>\n <dd>first</dd>\n <dd>second</dd>\n</dl>", "term\nfirst\nsecond\n"},
        // Empty cells keep their tabs so that the columns stay in line.
        {"<table><tr><td>a<td><td>c<tr><td><td>y<td></table>", "a\t\tc\n\ty\t\n"},
        // Text around a table or list, and a caption, are paragraphs of their own.
        {"before<table><tr><td>a<td>b</table>after", "before\na\tb\nafter"},
        {"before<table><tr><td>a<td>b</table>after", "before\na\tb\nafter", false},
        {"x<dl><dt>t</dl>y", "x\nt\ny"},
        {"<table><caption>Cap</caption><tr><td>a<td>b</table>", "Cap\na\tb\n"},
        // Inline markup and spaces inside a cell are its text.
        {"<table><tr><td><b>x</b> y <td>z</table>", "x y \tz\n"},
        {"<table><tr><td>a<td style=\"display:none\">hidden<td>b</table>", "a\tb\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text(c.inParagraphDiv ? read(c.html) : initWithHTMLData(c.html)), c.text) << c.html;
}

TEST_F(HTMLBuilder, DamageIsReportedAndNothingIsTruncated)
{
    struct Case {
        std::string html;
        bool damaged;
        std::vector<std::string> words;
    } cases[] = {
        {"<div>clean</div>", false, {"clean"}},
        {"<section>html5</section>", false, {"html5"}},
        {"<div>a<b>b</i>c</div><div>after the error</div>", true, {"a", "b", "c", "after the error"}},
        {std::string("<div>nul\0byte</div><div>later</div>", 35), true, {"nul", "later"}},
        {"<div>unclosed <span>tags <b>everywhere", true, {"unclosed", "tags", "everywhere"}},
    };
    for (const Case& c : cases) {
        bool damaged = !c.damaged;
        auto result = read(c.html, &damaged);
        ASSERT_TRUE(result) << c.html;
        EXPECT_EQ(damaged, c.damaged) << c.html;
        for (const std::string& word : c.words)
            EXPECT_THAT(text(result), HasSubstr(word)) << c.html;
    }
}

TEST_F(HTMLBuilder, EmptyDataAndUnknownCharsetGiveNothing)
{
    EXPECT_FALSE(initWithHTMLData(""));
    RVHTMLBuilderOptions options;
    options.textEncodingName = "no-such-charset";
    EXPECT_FALSE(initWithHTMLData("<div>x</div>", options));
    options.textEncodingName = "ISO-8859-1";
    EXPECT_EQ(text(initWithHTMLData("<div>caf\xe9</div>", options)), "caf\u00e9");
}

TEST_F(HTMLBuilder, DefaultFontFromTheOptions)
{
    auto fontAt0 = [](const std::optional<MutableAttributedString>& string) {
        return string && string->length() ? fontDescriptor(string->attributesAtIndex(0)) : std::nullopt;
    };
    auto plain = fontAt0(initWithHTMLData("<div>x</div>"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pointSize(), 12 + RivletFontDescriptor::SizeOffset);

    // The settings are the caller's to read: the builder sees only its options.
    defaults_->setObject(std::string("Courier"), "defaultFont");
    EXPECT_EQ(fontAt0(initWithHTMLData("<div>x</div>"))->pointSize(), 12 + RivletFontDescriptor::SizeOffset);
    RVHTMLBuilderOptions options;
    options.defaultFontFamily = "Georgia";
    options.defaultFontSize = 14;
    RVHTMLAttributedStringBuilder builder("<div>x</div>", options);
    builder.generatedAttributedString();
    EXPECT_EQ(builder.defaultFontDescriptor().fontFamily(), std::optional<std::string>("Georgia"));
    EXPECT_EQ(builder.defaultFontDescriptor().pointSize(), 14);
}

TEST_F(HTMLBuilder, RemoteStyleSheetsAreNeverFetched)
{
    // A web address and a file outside the document folders change nothing.
    auto linked = read("<link rel=stylesheet type=\"text/css\" href=\"https://example.org/a.css\">"
                       "<link rel=stylesheet type=\"text/css\" href=\"file:///etc/passwd\"><div>x</div>");
    EXPECT_EQ(text(linked), "x\n");
}

TEST_F(HTMLBuilder, HostileInputEndsWithAResult)
{
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<span>";
    deep += "bottom";
    EXPECT_THAT(text(read(deep)), HasSubstr("bottom"));

    std::string huge = "<div title=\"" + std::string(1 << 20, 'a') + "\">big</div>";
    EXPECT_THAT(text(read(huge)), HasSubstr("big"));
}

// Deeply nested blocks around many runs: each level joins its children's text without copying
// the deep text again (this took seconds before), and the runs keep their order and attributes.
TEST_F(HTMLBuilder, DeepBlocksAroundManyRunsKeepEveryRun)
{
    std::string runs, expected;
    for (int i = 0; i < 600; ++i) {
        runs += "<b>x</b>y";
        expected += "xy";
    }
    struct Case {
        std::string html;
        std::string text;
    } cases[] = {
        // 300 unclosed divs, the runs at the bottom.
        {[&] { std::string s; for (int i = 0; i < 300; ++i) s += "<div>"; return s + runs; }(), expected + "\n"},
        // A staircase: each unclosed div holds a run and the next div (300 levels, inside the
        // depth limit; the bottom div holds the remaining runs).
        {[&] { std::string s; for (int i = 0; i < 300; ++i) s += "<div><b>x</b>y"; return s + runs.substr(300 * 9); }(), ""},
    };
    for (const auto& c : cases) {
        auto result = initWithHTMLData(c.html);
        ASSERT_TRUE(result);
        const std::string got = utf8(result->string());
        std::string letters;
        for (char ch : got)
            if (ch == 'x' || ch == 'y')
                letters += ch;
        EXPECT_EQ(letters, expected);
        if (!c.text.empty()) {
            EXPECT_EQ(got, c.text);
        }
        for (std::size_t i = 0; i < result->length(); ++i) {
            const char16_t ch = result->string()[i];
            if (ch == u'x' || ch == u'y') {
                ASSERT_EQ(isBold(result->attributesAtIndex(i)), ch == u'x') << "at " << i;
            }
        }
    }
}

TEST_F(HTMLBuilder, RoundTripReachesAFixedPointAfterOneCycle)
{
    const char* fixtures[] = {"roundtrip-text.html",  "roundtrip-runs.html",      "roundtrip-lists.html",
                              "roundtrip-links.html", "roundtrip-footnotes.html", "roundtrip-comments.html",
                              "roundtrip-breaks.html", "roundtrip-alignment.html"};
    for (const char* name : fixtures) {
        const std::string source = fixture(name);
        ASSERT_FALSE(source.empty()) << name;
        auto first = read(source);
        ASSERT_TRUE(first) << name;
        const std::string once = htmlString(*first, false, false, false, "roundtrip.rtf", false);
        auto second = read(once);
        ASSERT_TRUE(second) << name;
        const std::string twice = htmlString(*second, false, false, false, "roundtrip.rtf", false);
        EXPECT_EQ(utf8(read(twice)->string()), utf8(second->string())) << name;
        // Ids of footnotes and comments are new on every write; the rest is equal.
        auto withoutIds = [](std::string html) {
            for (std::size_t at = 0; (at = html.find("_", html.find("id='", at))) != std::string::npos && at < html.size();) {
                std::size_t end = html.find('\'', at);
                html.erase(at + 1, end - at - 1);
                at += 1;
            }
            return html;
        };
        EXPECT_EQ(withoutIds(twice), withoutIds(once)) << name;
    }
}

TEST_F(HTMLBuilder, TypedEntitiesAndCraftedCommentsSurviveCycles)
{
    std::string html = fixture("roundtrip-text.html") + fixture("roundtrip-comments.html");
    auto first = read(html);
    ASSERT_TRUE(first);
    for (int cycle = 0; cycle < 3; ++cycle) {
        html = htmlString(*read(html), false, false, false, "", false);
        EXPECT_THAT(html, HasSubstr("&amp;lt;")) << cycle;
        EXPECT_THAT(html, HasSubstr("&amp;amp;")) << cycle;
        EXPECT_THAT(html, Not(HasSubstr("<script>"))) << cycle;
    }
    EXPECT_THAT(text(read(html)), HasSubstr("a typed &lt; and &amp;."));
}

// Each link keeps its own address, resolved against the base, and an identifier of its own, also
// when the same address comes again.
TEST_F(HTMLBuilder, EachLinkKeepsItsAddress)
{
    RVHTMLBuilderOptions options;
    options.baseURL = platform::foundation::URL::URLWithString("https://example.org/docs/");
    auto string = initWithHTMLData("<div><a href=\"https://example.org/a\">A</a> <a href=\"https://example.org/a\">B</a> "
                                   "<a href=\"c.html\">C</a> <a href=\"https://example.org/a\">D</a></div>",
                                   options);
    ASSERT_TRUE(string);
    const std::string characters = text(string);
    struct Case {
        char letter;
        const char* address;
    } cases[] = {{'A', "https://example.org/a"}, {'B', "https://example.org/a"}, {'C', "https://example.org/docs/c.html"},
                 {'D', "https://example.org/a"}};
    std::set<std::string> identifiers;
    for (const Case& c : cases) {
        const std::size_t index = characters.find(c.letter);
        ASSERT_NE(index, std::string::npos) << characters;
        const auto* link = string->attribute(RVLinkAttribute, index);
        ASSERT_TRUE(link) << c.letter;
        EXPECT_EQ(link->as<platform::foundation::URL>()->absoluteString(), c.address) << c.letter;
        const auto* identifier = string->attribute(RVGUIDAttribute, index);
        ASSERT_TRUE(identifier && identifier->string()) << c.letter;
        identifiers.insert(*identifier->string());
    }
    EXPECT_EQ(identifiers.size(), 4u);
}

// An address that would run a script when followed gives no link, however it is spelled; the
// linked text stays. A picture's data may be a link.
TEST_F(HTMLBuilder, ScriptAddressesAreNoLinks)
{
    auto string = initWithHTMLData("<div><a href=\" JaVa&#9;Script:alert(1)\">A</a> <a href=\"vbscript:x\">B</a> "
                                   "<a href=\"data:text/html,x\">C</a> <a href=\"data: image/png;base64,AA\">D</a></div>");
    ASSERT_TRUE(string);
    const std::string characters = text(string);
    EXPECT_EQ(characters, "A B C D");
    for (char letter : {'A', 'B', 'C'})
        EXPECT_FALSE(string->attribute(RVLinkAttribute, characters.find(letter))) << letter;
    EXPECT_TRUE(string->attribute(RVLinkAttribute, characters.find('D')));
}

TEST_F(HTMLBuilder, TakenTextEqualsTheBuiltText)
{
    // No links or lists: each build makes identifiers and list objects of its own.
    const std::string html = "<style>.r{color:red}</style><p class=r>a <b>b</b></p><blockquote>q</blockquote>"
                             "<table><tr><td>x</td><td>y</td></tr></table><div style=\"margin-bottom:6pt\">z</div>";
    RVHTMLAttributedStringBuilder built(html);
    const auto text = built.generatedAttributedString();
    RVHTMLAttributedStringBuilder taken(html);
    const auto handed = taken.takeGeneratedAttributedString();
    ASSERT_TRUE(text && handed);
    EXPECT_EQ(*handed, *text);
    EXPECT_EQ(initWithHTMLData(html), text);
    EXPECT_FALSE(RVHTMLAttributedStringBuilder("").takeGeneratedAttributedString());
}

// A div of the body, and the divs directly in it, make their text a child at a time while the
// page is read (the tree of a long document in one div is not kept); a builder that keeps the
// tree makes each block's text whole at its end. Both give the same text and runs.
TEST_F(HTMLBuilder, BlocksReadInPartsGiveTheTextOfBlocksReadWhole)
{
    const auto nested = [](int levels, const std::string& each) {
        std::string html;
        for (int i = 0; i < levels; ++i)
            html += "<div>" + each + std::to_string(i);
        html += "core";
        for (int i = 0; i < levels; ++i)
            html += "</div>tail";
        return html;
    };
    // `own`: the text holds lists, links or boxes, objects each reading makes of its own, so the
    // two are compared by their HTML and text.
    const struct {
        std::string html;
        bool own = false;
    } cases[] = {
        {"<div style='line-height:1.5;text-indent:1cm'><div>one</div>\n<div>two <b>bold</b></div>\n  <div><div>deep</div>after</div>tail<div>x</div></div>"},
        {"<div>\n  <div>a</div>\n  \n  <div>b</div>\n  text\n  <span>s</span>\n  <div>c</div>  </div>"},
        {"<div>a<div>b</div>c<p>p1</p><p>p2</p><br>d<hr>e<ul><li>one</li><li>two<ul><li>in</li></ul></li></ul>f<ol start='3'>"
         "<li>x</li></ol><table><tr><td>1</td><td>2</td></tr></table>g<dl><dt>t</dt><dd>d</dd></dl></div>", true},
        {"<div><a href='https://example.com/a'>link <div>block in link</div> more</a> text</div>", true},
        {"<div><div id='divfootnotetable'><div>note one</div><div>note two</div></div></div>"},
        {"<div><div style='display:none'>gone</div><div>shown</div><div style='display:inline'>inline</div> and <div style='display:inline'>more</div></div>"},
        {"<div><p>before</p><style>p {color:red; margin-bottom: 20px}</style><p>after</p><div class='x'>c</div><style>.x{font-weight:bold}</style><div class='x'>d</div></div>"},
        {"<div><td>a</td><td>b</td>\n<td>c</td></div><div><li>stray</li><li>stray</li></div>", true},
        {"<div style='margin-bottom:12pt;padding:4px'><div style='margin-bottom:30px'>m1</div><div style='margin-bottom:5px'>m2</div>t</div>", true},
        {"<div><span><div>x</span></div>y</div><div><b><div>z</i></div></b>"},
        {"loose <div>blk</div> loose <span>sp</span><div></div><div> </div><div><div></div></div>"},
        {"<div>start<div>inner"},
        {nested(40, "")},
        {nested(40, "<div>sibling</div>")},
        {nested(600, "x")},
    };
    for (const auto& c : cases) {
        RVHTMLAttributedStringBuilder whole(c.html);
        whole.setShouldKeepDocumentNodeTree(true);
        const auto expected = whole.takeGeneratedAttributedString();
        const auto got = initWithHTMLData(c.html);
        ASSERT_TRUE(expected && got) << c.html;
        EXPECT_EQ(utf8(got->string()), utf8(expected->string())) << c.html;
        EXPECT_EQ(htmlString(*got), htmlString(*expected)) << c.html;
        if (!c.own) {
            EXPECT_EQ(*got, *expected) << c.html;
        }
    }
}

// Paragraphs with the same direction and alignment attributes share the style they make; each
// still ends with exactly what its own attributes give.
TEST_F(HTMLBuilder, DirectionAndAlignmentAttributesGiveEachParagraphItsOwn)
{
    const std::string paragraphs[] = {
        "<div dir='rtl'>a</div>", "<div dir='ltr' align='center'>b</div>", "<div dir='rtl'>c</div>",
        "<div align='right'>d</div>", "<div dir='auto' align='justify'>e</div>", "<div dir='rtl' align='center'>f</div>",
        "<div dir='other'>g</div>", "<div dir='ltr' align='center'>h</div>", "<div dir='rtl'><b>i</b></div>",
        "<div dir='auto' style='text-align:right'>j</div>", "<div dir='auto'>k</div>",
    };
    std::string all;
    for (const auto& paragraph : paragraphs)
        all += paragraph;
    const auto together = initWithHTMLData(all);
    ASSERT_TRUE(together);
    std::size_t at = 0;
    for (const auto& paragraph : paragraphs) {
        const auto alone = initWithHTMLData(paragraph);
        ASSERT_TRUE(alone) << paragraph;
        EXPECT_EQ(together->attributesAtIndex(at), alone->attributesAtIndex(0)) << paragraph;
        at += 2; // the letter and its paragraph end
    }
}

// Runs styled inline alike, and elements of one tag, take the style sheet as it stands when they
// are read: a style block between them applies to the later ones only; an id, a class or a
// descendant rule still count.
TEST_F(HTMLBuilder, InlineStyledRunsFollowTheStyleSheetAsItChanges)
{
    auto string = initWithHTMLData("<html><head><style>p span { text-decoration: underline }</style></head><body>"
                                   "<div><span style=\"color:red\">a</span><p><span style=\"color:red\">b</span></p>"
                                   "<em>e</em><note>n</note>"
                                   "<style>span { text-decoration: underline } .plain { text-decoration: none }"
                                   " em { text-decoration: underline } note { text-decoration: underline }</style>"
                                   "<span style=\"color:red\">c</span><span class=\"plain\" style=\"color:red\">d</span>"
                                   "<em>E</em><note>N</note></div></body></html>");
    ASSERT_TRUE(string);
    const std::string characters = text(string);
    struct Case {
        char letter;
        bool underlined;
    } cases[] = {{'a', false}, {'b', true}, {'c', true}, {'d', false}, {'e', false}, {'n', false}, {'E', true}, {'N', true}};
    for (const Case& c : cases) {
        const std::size_t index = characters.find(c.letter);
        ASSERT_NE(index, std::string::npos) << characters;
        const auto* underline = string->attribute(kCTUnderlineStyleAttributeName, index);
        EXPECT_EQ(underline && underline->integerValue() != 0, c.underlined) << c.letter;
        EXPECT_NE(string->attribute(kCTForegroundColorAttributeName, index), nullptr) << c.letter;
    }
}

// Each list marker takes the attributes of its own item and list (equal markers may share one
// dictionary): the list's colour, the item's font size and the list itself, read twice over.
TEST_F(HTMLBuilder, ListMarkersKeepTheirOwnItemsAttributes)
{
    using platform::foundation::ObjectArray;
    using platform::graphics::UIColor;
    using platform::graphics::UIFont;
    const std::string html = "<ol style=\"color:red\"><li>a</li><li>b</li></ol>"
                             "<ol style=\"color:blue\"><li>c</li><li style=\"font-size:30px\">d</li></ol>"
                             "<ul><li>e</li></ul><ol style=\"color:red\"><li>f</li></ol>";
    for (int reading = 0; reading < 2; ++reading) {
        auto string = read(html);
        ASSERT_TRUE(string);
        const std::u16string& characters = string->string();
        struct Marker {
            std::shared_ptr<const UIColor> color;
            double size = 0;
            const void* list = nullptr;
        };
        std::map<char, Marker> markers;
        for (char letter : std::string("abcdef")) {
            const std::size_t index = characters.find(static_cast<char16_t>(letter));
            ASSERT_NE(index, std::u16string::npos) << text(string);
            const std::size_t newline = characters.rfind(u'\n', index);
            const std::size_t start = newline == std::u16string::npos ? 0 : newline + 1;
            ASSERT_NE(string->attribute(RVFieldAttribute, start), nullptr) << letter;
            Marker& marker = markers[letter];
            if (const auto* color = string->attribute(kCTForegroundColorAttributeName, start))
                marker.color = color->as<UIColor>();
            const auto* font = string->attribute(kCTFontAttributeName, start);
            ASSERT_NE(font, nullptr) << letter;
            marker.size = font->as<UIFont>()->pointSize();
            const auto* lists = string->attribute(RVTextListsAttribute, start);
            ASSERT_NE(lists, nullptr) << letter;
            marker.list = lists->as<ObjectArray>()->objects().back().get();
        }
        ASSERT_TRUE(markers['a'].color && markers['c'].color);
        EXPECT_EQ(*markers['a'].color, *markers['b'].color);
        EXPECT_EQ(*markers['a'].color, *markers['f'].color);
        EXPECT_NE(*markers['a'].color, *markers['c'].color);
        EXPECT_EQ(*markers['c'].color, *markers['d'].color);
        EXPECT_EQ(markers['a'].size, markers['c'].size);
        EXPECT_GT(markers['d'].size, markers['c'].size);
        EXPECT_EQ(markers['a'].list, markers['b'].list);
        EXPECT_EQ(markers['c'].list, markers['d'].list);
        EXPECT_NE(markers['a'].list, markers['c'].list);
        EXPECT_NE(markers['a'].list, markers['f'].list);
    }
}

// A font override set between two readings applies to the second: no font made before it is
// taken again, for runs and list markers alike.
TEST_F(HTMLBuilder, FontOverridesApplyToTheNextReading)
{
    using platform::graphics::UIFont;
    const std::string html = "<ul style=\"font-family:QuillOverriddenFamily\"><li>x</li></ul>"
                             "<p><span style=\"font-family:QuillOverriddenFamily\">y</span></p>";
    auto fontNames = [&] {
        auto string = read(html);
        std::vector<std::string> names;
        if (!string)
            return names;
        for (std::size_t index : {std::size_t{0}, string->string().find(u'x'), string->string().find(u'y')}) {
            const auto* font = index < string->length() ? string->attribute(kCTFontAttributeName, index) : nullptr;
            names.push_back(font ? font->as<UIFont>()->fontName() : "<none>");
        }
        return names;
    };
    const std::vector<std::string> before = fontNames();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_NE(before[1], "QuillOverridingFace");
    EXPECT_NE(before[2], "QuillOverridingFace");
    RivletFontDescriptor::setOverrideFontName("QuillOverridingFace", "QuillOverriddenFamily", false, false);
    EXPECT_EQ(fontNames(), (std::vector<std::string>(3, "QuillOverridingFace")));
}

// An attachment sits on its line by the metrics of its run's font, as the installed face gives
// them: the top of an attachment aligned to the text top is the font's own ascent.
TEST_F(HTMLBuilder, AttachmentsTakeTheMetricsOfTheirFont)
{
    using platform::graphics::UIFont;
    auto string = read("<p>a<object class=\"footnote\" data-content=\"n\" style=\"vertical-align:text-top;"
                       "font-family:'Liberation Sans';font-size:20px\"></object></p>");
    ASSERT_TRUE(string);
    const std::size_t at = string->string().find(u'\uFFFC');
    ASSERT_NE(at, std::u16string::npos);
    const auto* value = string->attribute(NSAttachmentAttributeName, at);
    const auto* fontValue = string->attribute(kCTFontAttributeName, at);
    ASSERT_TRUE(value && fontValue);
    const auto attachment = value->as<RVTextAttachment>();
    const auto font = fontValue->as<UIFont>();
    ASSERT_TRUE(attachment && font);
    EXPECT_EQ(font->familyName(), "Liberation Sans");
    const double ascent = font->lineMetrics().ascent;
    EXPECT_NEAR(ascent, font->pointSize() * 1854 / 2048, 1e-9); // the face's own, not a typical share
    EXPECT_DOUBLE_EQ(attachment->ascentForLayout(), ascent);
}
