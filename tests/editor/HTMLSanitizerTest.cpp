#include "editor/html/HTMLSanitizer.h"

#include "HTMLInspection.h"
#include "PasteAllowList.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quill::editor {
namespace {

using json = nlohmann::json;

// The page copy loses only what acts on the page: meta and base elements and comments that a
// browser would end early. HTML without them is not touched; HTML with them is written back
// as the parser read it.
TEST(HTMLSanitizerTest, PageCopyLosesMetaBaseAndBrokenComments)
{
    struct Row {
        std::string html;
        std::string expected;
    } rows[] = {
        {"<p>a</p><meta http-equiv=\"refresh\" content=\"0;url=rte://x\"><p>b</p>", "<p>a</p><p>b</p>"},
        {"<BASE HREF='http://x/'><p>b</p>", "<p>b</p>"},
        {"<p title='<meta x>'>keep</p>", "<p title=\"&lt;meta x&gt;\">keep</p>"},
        {"<!-- <meta http-equiv=refresh> --><p>c</p>", "<!-- <meta http-equiv=refresh> --><p>c</p>"},
        {"<metal>text</metal><basement>", "<metal>text</metal><basement></basement>"},
        {"a < b and <meta", "a &lt; b and "},
        // Nothing to remove: byte for byte, whatever it holds.
        {"&lt;meta&gt;", "&lt;meta&gt;"},
        {"<p>x</p><script>s()</script><object class=\"footnote\" data-content=\"n\">[1]</object></div>tail",
         "<p>x</p><script>s()</script><object class=\"footnote\" data-content=\"n\">[1]</object></div>tail"},
        // A comment a browser ends at "--!>" or at once ("<!-->") goes; so does what it hid.
        {"<p>a</p><!-- x --!><meta http-equiv=refresh content=0> --><p>b</p>", "<p>a</p><!-- x --> --&gt;<p>b</p>"},
        {"<!--><meta http-equiv=refresh content=0>--><p>c</p>", "<p>c</p>"},
        // Scripts and styles stay as they were, also when rewritten; inside SVG their text is
        // markup to a browser, so there it is escaped.
        {"<meta charset=utf-8><script>if (a<b && c>d) go();</script><style>p>b{color:red}</style>",
         "<script>if (a<b && c>d) go();</script><style>p>b{color:red}</style>"},
        {"<meta><svg><style><meta http-equiv=refresh content=0></style></svg>",
         "<svg><style>&lt;meta http-equiv=refresh content=0&gt;</style></svg>"},
        // Content after the document's end is content.
        {"<html><head><meta charset=utf-8><title>T</title></head><body><p>a</p></body></html><p>b</p>",
         "<title>T</title><p>a</p><p>b</p>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sanitizedPageCopy(row.html), row.expected) << row.html;
}

bool isScriptAddress(std::string value)
{
    std::string scheme;
    for (char c : value)
        if (c > ' ')
            scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme.starts_with("javascript:") || scheme.starts_with("vbscript:");
}

class PasteSanitizerTest : public HTMLInspection {};

// Hostile clipboard HTML, read back by an independent HTML5 parser as the page reads inserted
// markup: only allowed elements, no handler attributes, ids or names, no script addresses,
// "data:" only as a picture's source; the text is kept where it is text.
TEST_F(PasteSanitizerTest, NothingUnsafeSurvivesAndTheTextStays)
{
    struct Row {
        std::string html;
        std::string text; // the text a reader sees
    } rows[] = {
        {"<script>window.pwned=1</script>ok", "ok"},
        {"<p>a<img src=x onerror=\"window.pwned=1\">b</p>", "ab"},
        {"<a href=\"javascript:window.pwned=1\">l</a> <a href=\" JaVa&#x09;Script:x\">m</a>", "l m"},
        {"<a href=\"vbscript:msgbox\">v</a><a href=\"data:text/html,<script>x</script>\">d</a>", "vd"},
        {"<img src=\"data:image/svg+xml,<svg onload=x>\"><img src=\"data:image/png;base64,iVBORw0KGgo=\">", ""},
        {"<iframe src=\"rte://dirtyEvent\">in</iframe>x<frameset><frame src=y></frameset>", "x"},
        {"<p>1<object class=\"footnote\" data-content=\"note\">[1]</object>2<object data=x>never ends", "12"},
        {"<form action=\"rte://x\"><input value=v><button>b</button><select><option>o</select>text</form>", "text"},
        {"<meta http-equiv=refresh content=\"0;url=rte://x\"><link rel=stylesheet href=x><base href=x><style>*{}</style>s",
         "s"},
        {"<svg><script>window.pwned=1</script><text>t</text></svg><math><mtext><style><img src=x onerror=y>", ""},
        {"<div onclick=\"x\" id=\"content\" name=\"n\" contenteditable=\"false\" style=\"color:red\" class=\"c\">t</div>", "t"},
        {"<p>a<noscript><img src=x onerror=y></noscript>b</p><template><img src=x onerror=y></template>", "ab"},
        {"<!--x--><!--[if mso]><img src=x onerror=y><![endif]--><!--><img src=x onerror=y>-->c", "c"},
        {"<textarea></textarea><img src=x onerror=y><title>t</title><xmp><img src=x onerror=y></xmp>", ""},
        {"&lt;script&gt;alert(1)&lt;/script&gt; \"q\" 'a' \\ &amp;", "<script>alert(1)</script> \"q\" 'a' \\ &"},
        {"<a href=\"https://example.com/p?a=1&amp;b=2#frag\" target=\"_blank\" rel=\"opener\" data-mce-href=\"javascript:x\">w</a>",
         "w"},
        {"<table border=1><tr><td colspan=2 onmouseover=x>c</td></tr></table><ul><li>i</ul>", "ci"},
        {"<video src=x onerror=y>fallback</video><audio><source src=x></audio><canvas>c</canvas><embed src=x>after", "after"},
        {"<span style=\"font-family:Georgia\" data-latex=\"x^2\" class=\"nonedit_mathliveHTML\">m</span>", "m"},
    };
    for (const auto& row : rows)
        add(sanitizedPastedHTML(row.html));
    json reports = inspectAll("inspect_fragments.py");
    ASSERT_TRUE(reports.is_object());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const json& report = reports[paths[i]];
        SCOPED_TRACE(rows[i].html);
        for (const auto& element : report["elements"])
            EXPECT_TRUE(PasteAllowedElements.count(element.get<std::string>())) << element;
        for (const auto& attribute : report["attributes"]) {
            const std::string element = attribute[0], name = attribute[1], value = attribute[2];
            EXPECT_FALSE(name.starts_with("on")) << name;
            EXPECT_TRUE(name != "id" && name != "name" && name != "contenteditable" && name != "target") << name;
            EXPECT_TRUE(name == "data-latex" || !name.starts_with("data-")) << name;
            if (name == "href" || name == "src") {
                EXPECT_FALSE(isScriptAddress(value)) << value;
                EXPECT_TRUE(!value.starts_with("data:") || (element == "img" && value.starts_with("data:image/png"))) << value;
            }
        }
        EXPECT_EQ(report["text"], rows[i].text);
    }
}

// What is kept is written as it was meant.
TEST(HTMLSanitizerTest, PasteKeepsFormattingLinksAndPictures)
{
    struct Row {
        std::string html;
        std::string expected;
    } rows[] = {
        {"<meta charset='utf-8'><p style=\"color:red\"><b>bold</b> <I>it</I></p>", "<p style=\"color:red\"><b>bold</b> <i>it</i></p>"},
        {"<a href=\"https://example.com/p?a=1&amp;b=2#frag\" target=_blank>w</a>",
         "<a href=\"https://example.com/p?a=1&amp;b=2#frag\">w</a>"},
        {"<IMG SRC=\"http://x/y.png\" WIDTH=10 HEIGHT=\"20\" ALT=\"a\" onload=x>",
         "<img alt=\"a\" height=\"20\" src=\"http://x/y.png\" width=\"10\">"},
        {"<img src=\"javascript:x\">after", "after"},
        {"<section><h2 id=\"s\">T</h2><custom-tag>c</custom-tag><br/></section>", "<section><h2>T</h2>c<br></section>"},
        {"text<br>line &nbsp;\xE2\x80\xA8 end", "text<br>line \xC2\xA0\xE2\x80\xA8 end"},
        {"<hr class=\"vellumix-pagebreak\"><p>a &lt; b</p>", "<hr class=\"vellumix-pagebreak\"><p>a &lt; b</p>"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(sanitizedPastedHTML(row.html), row.expected) << row.html;
}

// Clipboard content built to hurt: linear in time and bounded in size, never a crash.
TEST(HTMLSanitizerTest, BadInputGivesABoundedResult)
{
    // 100,000 nested elements, then as many end tags that close nothing.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<b>";
    deep += "x";
    for (int i = 0; i < 100000; ++i)
        deep += "</i>";
    std::string expected;
    for (int i = 0; i < 100000; ++i)
        expected += "<b>";
    expected += "x";
    for (int i = 0; i < 100000; ++i)
        expected += "</b>";
    EXPECT_TRUE(sanitizedPastedHTML(deep) == expected);
    EXPECT_TRUE(sanitizedPageCopy("<meta>" + deep) == expected);

    // Dropped elements nested inside each other, unclosed.
    std::string dropped;
    for (int i = 0; i < 50000; ++i)
        dropped += "<object><svg><select>";
    EXPECT_EQ(sanitizedPastedHTML(dropped + "gone"), "");

    // Not UTF-8, and NUL characters: U+FFFD, and the rest of the text as it was.
    const char bytes[] = "<p>a\xff\xfe\0b \xC3\xA9</p>";
    EXPECT_EQ(sanitizedPastedHTML(std::string(bytes, sizeof bytes - 1)),
              "<p>a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b \xC3\xA9</p>");

    // Megabytes of ordinary HTML (bench/ measures ten).
    std::string big;
    while (big.size() < 2u << 20)
        big += "<p style=\"color:red\" onclick=\"x()\">Some <b>bold</b> &amp; <a href=\"javascript:x\">text</a>.</p>\n";
    const std::string clean = sanitizedPastedHTML(big);
    EXPECT_LT(clean.size(), big.size());
    EXPECT_EQ(clean.find("onclick"), std::string::npos);
    EXPECT_EQ(clean.find("javascript"), std::string::npos);
}

} // namespace
} // namespace quill::editor
