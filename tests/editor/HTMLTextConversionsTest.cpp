#include "editor/html/HTMLTextConversions.h"

#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

#include <string>

namespace quill::editor {
namespace {

TEST(HTMLTextConversionsTest, FlattenHTML)
{
    struct Row {
        std::string html;
        std::string expected;
    } rows[] = {
        // Each list item after a blank line; a paragraph's end gives two breaks (then trimmed).
        {"<ul><li>one</li><li>two</li></ul>", "<br><br> one <br><br> two"},
        {"<p>para</p>next", "para<br><br>next"},
        {"<div>a</div><div>b</div>", "a<br> b<br>"},
        {"  a\tb\r\nc  ", "ab<br><br>c"},
        // Tags go; a "<" with no ">" after it stays text, entity-encoded like the rest.
        {"x <b class=\"k\">bold</b> y < z & \"q\"", "x  bold  y &lt; z &amp; &quot;q&quot;"},
        {"a<br class=\"Apple-interchange-newline\">b<br/>c", "a<br><br>b<br><br>c"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf&eacute; &euro;"},
        {"", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(flattenHTML(row.html), row.expected) << row.html;
}

TEST(HTMLTextConversionsTest, LinkifyingURLs)
{
    struct Row {
        std::string text;
        std::string expected;
    } rows[] = {
        {"see http://example.com/a?b=1&amp;c=2.", "see <a href=\"http://example.com/a?b=1&amp;c=2\" class=\"linkified\">"
                                                  "http://example.com/a?b=1&amp;c=2</a>."},
        {"https://sub.example.org/path#frag, and more",
         "<a href=\"https://sub.example.org/path#frag\" class=\"linkified\">https://sub.example.org/path#frag</a>, and more"},
        // An attribute's value, a host without a dot, other schemes, a word before: no link.
        {"<a href=\"http://x.com\">", "<a href=\"http://x.com\">"},
        {"http://localhost/ ftp://x.com/ xhttp://x.com", "http://localhost/ ftp://x.com/ xhttp://x.com"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(stringByLinkifyingURLs(row.text), row.expected) << row.text;
}

TEST(HTMLTextConversionsTest, EncodingEveryCharacter)
{
    EXPECT_EQ(stringByEncodingHTMLEntities("abc"), "&#x61;&#x62;&#x63;");
    EXPECT_EQ(stringByEncodingHTMLEntities(""), "");
    // One reference per code point, also above U+FFFF; ill-formed UTF-8 as U+FFFD.
    EXPECT_EQ(stringByEncodingHTMLEntities("\xF0\x9F\x92\xAC<\xC3\xA9"), "&#x1f4ac;&#x3c;&#xe9;");
    EXPECT_EQ(stringByEncodingHTMLEntities("\xFF"), "&#xfffd;");
}

TEST(HTMLTextConversionsTest, ConvertingHTMLToPlainText)
{
    struct Row {
        std::string html;
        std::string expected;
    } rows[] = {
        // Inline closings leave no space; other closings and runs of white space one.
        {"<b>bold</b>text<span>s</span>t", "boldtextst"},
        {"<div>a</div>b", "a b"},
        {"a  \t b", "a b"},
        {"x<!-- hidden <b> -->y", "xy"},
        {"<p>para</p>end", "para\n\nend"},
        // A closing tag's space comes before its ">", so a last one leaves it too.
        {"<ul><li>one<li>two</ul>", "\n\none\n\ntwo "},
        {"a\r\nb</div>", "a\r\nb "},
        // Line ends stay; a "<" starts a tag that runs to the next ">" or the end.
        {"12 < 3 & 4", "12 "},
        {"1 &amp; 2 > 0", "1 &amp;amp; 2 &gt; 0"},
        {"a</>b<i", "a b"},
        {"a\xE2\x80\xA8\xC2\x85z", "a z"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(stringByConvertingHTMLToPlainText(row.html), row.expected) << row.html;
}

// Hostile input takes linear time: a whole-page paste can be megabytes of one character.
TEST(HTMLTextConversionsTest, LongRunsStayLinear)
{
    const std::string lessThans(1u << 20, '<');
    EXPECT_EQ(flattenHTML(lessThans).size(), lessThans.size() * 4);
    EXPECT_EQ(stringByConvertingHTMLToPlainText(lessThans + ">"), "");
    std::string urls;
    while (urls.size() < (1u << 20))
        urls += "http://a.b";
    EXPECT_EQ(stringByLinkifyingURLs(urls).size(), urls.size() * 2 + 33);
}

} // namespace
} // namespace quill::editor
