/*
 * Checks the two text passes behind the HTML output: typographic punctuation, and escaping for
 * text and for addresses. These functions append to a string the caller owns, so each check starts
 * from an empty one. The punctuation pass works on text that is already HTML, so its rows contain
 * references and tags as well as plain characters.
 */
#include "markdown/MarkdownEscaping.h"
#include "markdown/Smartypants.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* input;
    const char* expected;
};

std::string smarten(std::string_view text)
{
    std::string out;
    quill::markdown::appendSmartypants(out, text);
    return out;
}

TEST(SmartypantsTest, Punctuation)
{
    // Quotes are recognised both as characters and as references. A fraction must stand alone, so
    // 11/2 and 1/23 stay, though 1/4th and 3/4ths are converted. A backslash before a quote is
    // dropped and keeps the quote straight, while one before n stays. A reference to character 0
    // disappears.
    const Case cases[] = {
        {"\"a\" 'b'", "&ldquo;a&rdquo; &lsquo;b&rsquo;"},
        {"&quot;a&quot; &#39;b&#39;", "&ldquo;a&rdquo; &lsquo;b&rsquo;"},
        {"it's don't I'm I'd you're we'll they've", "it&rsquo;s don&rsquo;t I&rsquo;m I&rsquo;d you&rsquo;re "
                                                    "we&rsquo;ll they&rsquo;ve"},
        {"it&#39;s", "it&rsquo;s"},
        {"``a''", "&ldquo;a&rdquo;"},
        {"a--b a---b a-b", "a&ndash;b a&mdash;b a-b"},
        {"wait... . . . end.", "wait&hellip; &hellip; end."},
        {"(c) (R) (tm) (TM) (x)", "&copy; &reg; &trade; &trade; (x)"},
        {"1/2 1/4 3/4 1/4th 3/4ths 11/2 1/23", "&frac12; &frac14; &frac34; &frac14;th &frac34;ths 11/2 1/23"},
        {"\\\"a\\\" \\n", "\"a\" \\n"},
        {"a&#0;b &amp;", "ab &amp;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smarten(c.input), c.expected) << c.input;
}

TEST(SmartypantsTest, VerbatimElementsCommentsAndTagsStayAsWritten)
{
    // Tag names must match whole: preface begins with pre, yet its content is converted. Attribute
    // values stay as written, and the double hyphen inside the comment does not end it.
    const Case cases[] = {
        {"<pre style=\"x\">\"a\" -- b</pre> \"c\"", "<pre style=\"x\">\"a\" -- b</pre> &ldquo;c&rdquo;"},
        {"<code>'a'</code><kbd>--</kbd><var>...</var><samp>(c)</samp>", "<code>'a'</code><kbd>--</kbd><var>...</var>"
                                                                        "<samp>(c)</samp>"},
        {"<script>a--b</script><style>\"x\"</style><math>1/2</math>", "<script>a--b</script><style>\"x\"</style>"
                                                                       "<math>1/2</math>"},
        {"<!-- \"a\" -- --> \"b\"", "<!-- \"a\" -- --> &ldquo;b&rdquo;"},
        {"<a title=\"x--y\">\"z\"</a>", "<a title=\"x--y\">&ldquo;z&rdquo;</a>"},
        {"<preface>--</preface>", "<preface>&ndash;</preface>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(smarten(c.input), c.expected) << c.input;
}

// Every rule looks ahead; at the very end of the text none may read past it.
TEST(SmartypantsTest, RulesAtTheEndOfTheTextStayInBounds)
{
    // Each row stops in the middle of a rule or right at its end. In a's the end of the text
    // counts as the end of the word, so the apostrophe is converted; in x' nothing follows it, and
    // it stays.
    const Case cases[] = {
        {"\"", "&ldquo;"},      {"'", "&lsquo;"},  {"x'", "x'"},        {"a's", "a&rsquo;s"},
        {"-", "-"},             {"(", "("},        {"(t", "(t"},        {".", "."},
        {". .", ". ."},         {"1", "1"},        {"1/", "1/"},        {"`", "`"},
        {"\\", "\\"},             {"&", "&"},        {"&#3", "&#3"},      {"<", "<"},
        {"<pre", "<pre"},       {"<pre>x", "<pre>x"}, {"<!--", "<!--"}, {"<!-- x -", "<!-- x -"},
    };
    for (const Case& c : cases) {
        // A copy without a terminator, so that the sanitizer sees any read past the end.
        std::string text(c.input);
        // The array has exactly the size of the text, so one byte further is already outside the
        // allocation.
        auto* bytes = new char[text.size()];
        std::copy(text.begin(), text.end(), bytes);
        EXPECT_EQ(smarten(std::string_view(bytes, text.size())), c.expected) << c.input;
        delete[] bytes;
    }
}

TEST(MarkdownEscapingTest, TextAndAddresses)
{
    std::string html;
    quill::markdown::appendEscapedHTML(html, "a&b<c>d\"e'f/g");
    EXPECT_EQ(html, "a&amp;b&lt;c&gt;d&quot;e&#39;f/g");

    // A percent sign passes through, so an address that is already encoded is not encoded twice.
    // Other bytes are encoded one by one: the é is C3 A9 in UTF-8 and gives %C3%A9. An ampersand
    // becomes a reference, because the result goes into an HTML attribute.
    const Case hrefs[] = {
        {"http://x.org/a-b_c.d~e?f=1&g=2#h", "http://x.org/a-b_c.d~e?f=1&amp;g=2#h"},
        {"a b\"c<d>'e", "a%20b%22c%3Cd%3E&#x27;e"},
        {"caf\xC3\xA9[]{}|\\^`", "caf%C3%A9%5B%5D%7B%7D%7C%5C%5E%60"},
        {"mailto:a@b.c;x,y!*()+$%20", "mailto:a@b.c;x,y!*()+$%20"},
    };
    for (const Case& c : hrefs) {
        std::string out;
        quill::markdown::appendEscapedHref(out, c.input);
        EXPECT_EQ(out, c.expected) << c.input;
    }
}

} // namespace
