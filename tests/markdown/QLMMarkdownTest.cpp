/*
 * Checks the HTML and the plain text that QLMMarkdown makes from the same Markdown, mostly by
 * exact comparison, so one changed blank or line feed fails a test. Small inputs run through
 * tables of Case rows, while larger ones are built in code or read from fixture files. Deep
 * nesting is converted through convertOnSmallStack, which hands the result back to the test for
 * checking. Another test converts one text on eight threads and compares with a result computed
 * beforehand. The tests share nothing but constants, so their order does not matter.
 */
#include "markdown/QLMMarkdown.h"
#include "markdown/MarkdownTableLimit.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using quill::QLMMarkdown;

// expected may be null in a row whose output is searched for pieces instead of compared whole. A
// loop over such rows must test for that first, since comparing a std::string with a null pointer
// is undefined.
struct Case {
    const char* input;
    const char* expected;
};

// The tail of the opening tag of a cell without alignment, from the blank after the tag name to
// the closing bracket. Aligned columns put text-align ahead of the border, so they need strings of
// their own.
const std::string cell = " style=\"border: 1px solid #ddd;padding: 10px;\">";
const std::string striped = "<tr style=\"background-color: #f2f2f2\">\n";

// Empty input gives one line feed, not an empty string, so a caller cannot recognise it by an
// empty result.
TEST(QLMMarkdownTest, EmptyTextGivesALineFeedInBothForms)
{
    QLMMarkdown markdown("");
    EXPECT_EQ(markdown.html(), "\n");
    EXPECT_EQ(markdown.plainText(), "\n");
    EXPECT_EQ(QLMMarkdown().html(), "\n");
    EXPECT_EQ(markdown.extensions(), 0x317Fu);
}

TEST(QLMMarkdownTest, HTMLForms)
{
    // The rows pin rules that are easy to miss. Heading ids count from toc_0 through the document,
    // whatever the level. Empty superscript parentheses vanish, while a caret before a blank
    // stays. Typographic quotes reach running text and the content of a raw div, but not code. An
    // apostrophe becomes a hex reference in an address and a decimal one in code. Two references
    // to one footnote share its number and id, and a note without a reference is left out.
    const Case cases[] = {
        {"# Title", "\n<h1 id=\"toc_0\">Title</h1>\n"},
        {"#Title", "\n<p>#Title</p>\n"},
        {"# One\n\n## Two", "\n<h1 id=\"toc_0\">One</h1>\n\n<h2 id=\"toc_1\">Two</h2>\n"},
        {"Setext\n---", "\n<h2 id=\"toc_0\">Setext</h2>\n"},
        {"a & b < c", "\n<p>a &amp; b &lt; c</p>\n"},
        {"say \"hi\"", "\n<p>say &ldquo;hi&rdquo;</p>\n"},
        {"it's 'odd'", "\n<p>it&rsquo;s &lsquo;odd&rsquo;</p>\n"},
        {"$x + y$", "\n<p>$x + y$</p>\n"},
        {"==mark== ~~gone~~ _under_ *em* __strong__ **strong**",
         "\n<p><mark>mark</mark> <del>gone</del> <u>under</u> <em>em</em> <strong>strong</strong> "
         "<strong>strong</strong></p>\n"},
        {"***both*** ___both___ _**mixed**_", "\n<p><strong><em>both</em></strong> <strong><em>both</em></strong> "
                                             "<u><strong>mixed</strong></u></p>\n"},
        {"x^2 y^(a b) z^() ^ w", "\n<p>x<sup>2</sup> y<sup>a b</sup> z ^ w</p>\n"},
        {"=single= ===three===", "\n<p>=single= ===three===</p>\n"},
        {"~single~", "\n<p>~single~</p>\n"},
        {"a  \nb", "\n<p>a<br>\nb</p>\n"},
        {"`a<b`", "\n<p><code>a&lt;b</code></p>\n"},
        {"***", "\n<hr>\n"},
        {"- a\n- b", "\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
        {"1. a\n\n2. b", "\n<ol>\n<li><p>a</p></li>\n<li><p>b</p></li>\n</ol>\n"},
        {"- a\n  - b", "\n<ul>\n<li>a\n<ul>\n<li>b</li>\n</ul></li>\n</ul>\n"},
        {"> q", "\n<blockquote style=\"margin-top: 10px;margin-bottom: 10px;margin-left: 50px;padding-left: 15px;"
                "border-left: 6px solid #ccc; \">\n<p>q</p>\n</blockquote>\n"},
        {"```swift\nlet a = \"<\"\n```",
         "\n<pre style=\"border: 1px solid #ddd;padding: 10px;background-color: #f2f2f2\"><code "
         "class=\"language-swift\">let a = &quot;&lt;&quot;\n</code></pre>\n"},
        {"    code -- 'here'", "\n<pre style=\"border: 1px solid #ddd;padding: 10px;background-color: #f2f2f2\">"
                                "<code>code -- &#39;here&#39;\n</code></pre>\n"},
        {"[t](http://a.b/c?x=1&y='2' \"T\")", "\n<p><a href=\"http://a.b/c?x=1&amp;y=&#x27;2&#x27;\" "
                                               "title=\"T\">t</a></p>\n"},
        {"[t](<a b>)", "\n<p><a href=\"a%20b\">t</a></p>\n"},
        {"<me@x.org> <http://x.org/a>", "\n<p><a href=\"mailto:me@x.org\">me@x.org</a> "
                                        "<a href=\"http://x.org/a\">http://x.org/a</a></p>\n"},
        {"www.x.org", "\n<p><a href=\"http://www.x.org\">www.x.org</a></p>\n"},
        // References stand as written; an escaped "&" or an unknown name is text.
        {"&copy; &#8220;q&#x201D; &nbsp;x &amp; \\&copy; &foo; &#0;",
         "\n<p>&copy; &#8220;q&#x201D; &nbsp;x &amp; &amp;copy; &amp;foo; </p>\n"},
        {"> a &eacute;\nb &eacute;\n\n- [x &hellip;](u)",
         "\n<blockquote style=\"margin-top: 10px;margin-bottom: 10px;margin-left: 50px;padding-left: 15px;"
         "border-left: 6px solid #ccc; \">\n<p>a &eacute;\nb &eacute;</p>\n</blockquote>\n\n<ul>\n<li><a href=\"u\">x "
         "&hellip;</a></li>\n</ul>\n"},
        {"![a *b*](i.png \"T\")", "\n<p><img src=\"i.png\" alt=\"a b\" title=\"T\"></p>\n"},
        {"<div>raw 'x'</div>\n\n<b>in</b> line", "\n<div>raw &lsquo;x&rsquo;</div>\n\n<p><b>in</b> line</p>\n"},
        {"A[^n] and[^n].\n\n[^n]: Note.\n\n    More.\n\n[^unused]: x",
         "\n<p>A<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup> and"
         "<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup>.</p>\n\n"
         "<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n<p>Note.&nbsp;<a href=\"#fnref1\" "
         "rev=\"footnote\">&#8617;</a></p>\n\n<p>More.</p>\n</li>\n\n</ol>\n</div>\n"},
    };
    // A mismatch does not stop the loop, so the input is added to the message to tell which row
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(QLMMarkdown(c.input).html(), c.expected) << c.input;
}

TEST(QLMMarkdownTest, TablesAreStripedFromTheHeaderRowAndEachTableStartsAgain)
{
    // The header counts as the first row of the pattern: header striped, row 1 2 plain, row 3 4
    // striped, row 5 6 plain. The blank line added between the tables ends the first one; without
    // it the second header would be read as one more row.
    const std::string table = "| h | i |\n|:-|-:|\n| 1 | 2 |\n| 3 | 4 |\n| 5 | 6 |\n";
    const std::string html = QLMMarkdown(table + "\n" + "| h |\n|:-:|\n| 1 |\n").html();

    const std::string left = " style=\"text-align: left;border: 1px solid #ddd;padding: 10px;\">";
    const std::string right = " style=\"text-align: right;border: 1px solid #ddd;padding: 10px;\">";
    const std::string center = " style=\"text-align: center;border: 1px solid #ddd;padding: 10px;\">";
    const std::string open = "<table style=\"border-collapse: collapse;margin: 15px\">\n";
    // The stripe is passed in by hand, so the expected text does not depend on a second copy of
    // the counting under test.
    auto row = [&](bool stripe, const std::string& cells) { return (stripe ? striped : "<tr>\n") + cells + "</tr>\n"; };
    const std::string expected = "\n" + open + "<thead>\n" + row(true, "<th" + left + "h</th>\n<th" + right + "i</th>\n")
        + "</thead>\n\n<tbody>\n" + row(false, "<td" + left + "1</td>\n<td" + right + "2</td>\n")
        + row(true, "<td" + left + "3</td>\n<td" + right + "4</td>\n")
        + row(false, "<td" + left + "5</td>\n<td" + right + "6</td>\n") + "</tbody>\n</table>\n\n" + open
        + "<thead>\n" + row(true, "<th" + center + "h</th>\n") + "</thead>\n\n<tbody>\n"
        + row(false, "<td" + center + "1</td>\n") + "</tbody>\n</table>\n";
    EXPECT_EQ(html, expected);

    // A short row is filled with empty cells; a table without body rows still has a body.
    EXPECT_EQ(QLMMarkdown("| a | b |\n|---|---|\n| 1 |\n").html(),
        "\n" + open + "<thead>\n" + striped + "<th" + cell + "a</th>\n<th" + cell + "b</th>\n</tr>\n</thead>\n\n<tbody>\n"
            + "<tr>\n<td" + cell + "1</td>\n<td" + cell + "</td>\n</tr>\n</tbody>\n</table>\n");
    EXPECT_EQ(QLMMarkdown("| a |\n|---|\n").html(),
        "\n" + open + "<thead>\n" + striped + "<th" + cell + "a</th>\n</tr>\n</thead>\n\n<tbody>\n</tbody>\n</table>\n");
}

// Short rows are filled with empty cells within a ration per table, so that a header far wider
// than its rows cannot make the table grow without bound (600 columns over 600 one-cell rows
// would be 360,000 cells); every cell the text holds is kept.
TEST(QLMMarkdownTest, AWideHeaderOverShortRowsIsFilledWithinARation)
{
    // Each header and rule cell brings its closing bar, which gives 600 columns. The body rows
    // have no bars, so each is a single cell, with a text of its own that can be looked for later.
    std::string header = "|", rule = "|", rows;
    for (int i = 0; i < 600; ++i) {
        header += "h|";
        rule += "-|";
        rows += "r" + std::to_string(i) + "\n";
    }
    const std::string text = header + "\n" + rule + "\n" + rows;
    const std::string html = QLMMarkdown(text).html();
    std::size_t cells = 0;
    // Header cells are th elements, so this counts body cells alone.
    for (std::size_t at = html.find("<td"); at != std::string::npos; at = html.find("<td", at + 1))
        ++cells;
    // The text supplies 600 body cells, one per row, and the rest is padding. The text is 5,294
    // bytes long: 1,202 each for header and rule with their line feeds, and 2,890 for the rows.
    // Padding may therefore reach PaddingFloor + 5,294 cells.
    EXPECT_LE(cells, 600 + quill::markdown::PaddingFloor + text.size());
    // The lower bound makes sure that padding is rationed and not simply switched off.
    EXPECT_GE(cells, 600 + quill::markdown::PaddingFloor);
    // The bracket in front and the end tag behind keep r1 from matching r10.
    for (int i = 0; i < 600; ++i)
        EXPECT_NE(html.find(">r" + std::to_string(i) + "</td>"), std::string::npos) << i;
    // The first rows are still filled to the header's width.
    const std::size_t firstRow = html.find("<tbody>");
    // The search for the row's end starts at the body, because the header row has an end tag
    // further up.
    const std::string row = html.substr(firstRow, html.find("</tr>", firstRow) - firstRow);
    std::size_t rowCells = 0;
    for (std::size_t at = row.find("<td"); at != std::string::npos; at = row.find("<td", at + 1))
        ++rowCells;
    // One cell from the text, r0, and 599 empty ones.
    EXPECT_EQ(rowCells, 600u);
}

TEST(QLMMarkdownTest, PlainTextForms)
{
    // A link gives its address, title and text with no separator, so a bare address appears twice,
    // and a fence's language runs straight into the code. Character references are decoded once:
    // an escaped ampersand followed by lt; comes out as the four characters of that reference, not
    // as a bracket. Raw tags stay in the text.
    const Case cases[] = {
        {"# Title", "\nTitle"},
        {"- a\n- b\n- c", "\na\nb\nc\n"},
        {"[text](http://x.org/a?b=1&c=2 \"Title\")", "\nhttp://x.org/a?b=1&c=2Titletext"},
        {"<http://x.org>", "\nhttp://x.orghttp://x.org"},
        {"<me@x.org>", "\nme@x.orgme@x.org"},
        {"a & b", "\na & b"},
        {"say \"hi\" -- it's 1/2...", "\nsay \u201Chi\u201D \u2013 it\u2019s \u00BD\u2026"},
        {"```js\ncode\n```", "\njscode\n"},
        {"one\n\ntwo", "\none\ntwo"},
        {"> q\n\n***\n\nr", "\nq\nr"},
        {"**b** _u_ ==h== ~~s~~ x^2", "\nb u h s x2"},
        {"![alt](i.png) a[^1]\n\n[^1]: note", "\na\n\n1note"},
        {"| a | b |\n|---|---|\n| 1 | 2 |", "\na\nb\n\n\n1\n2\n\n"},
        {"<div>x</div>", "\n<div>x</div>\n"},
        {"a <b>&#x1F600;</b>", "\na <b>\U0001F600</b>"},
        {"&#x1F600; &amp;lt;", "\n\U0001F600 &lt;"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QLMMarkdown(c.input).plainText(), c.expected) << c.input;
}

TEST(QLMMarkdownTest, SetTextReplacesBothCachedForms)
{
    // Both forms are asked for before setText, so both are cached when the text changes. A cache
    // that was not dropped would still show the old a below.
    QLMMarkdown markdown = QLMMarkdown::initWithText("*a*");
    EXPECT_EQ(markdown.html(), "\n<p><em>a</em></p>\n");
    EXPECT_EQ(markdown.plainText(), "\na");
    markdown.setText("b");
    EXPECT_EQ(markdown.text(), "b");
    EXPECT_EQ(markdown.html(), "\n<p>b</p>\n");
    EXPECT_EQ(markdown.plainText(), "\nb");
}

TEST(QLMMarkdownTest, InvalidUtf8AndNulBytesAreReadLossily)
{
    // The length of 12 is needed because a constructor taking just the pointer would stop at the
    // NUL. The literal is split because a hex escape swallows any hex digits after it, and a and b
    // are such digits. The three bytes of the byte order mark vanish, while FF and NUL each become
    // U+FFFD.
    QLMMarkdown markdown(std::string("\xEF\xBB\xBF" "a\xFF" "b\0c _d_", 12));
    EXPECT_EQ(markdown.html(), "\n<p>a\uFFFDb\uFFFDc <u>d</u></p>\n");
    EXPECT_EQ(markdown.plainText(), "\na\uFFFDb\uFFFDc d");
}

TEST(QLMMarkdownTest, UnderlineIsFoundOnLazyAndIndentedLines)
{
    // Each row puts something ahead of the marks that shifts their place in the source: list
    // indentation, a lazy line, a second blank after a quote sign, a CRLF line end, a table bar or
    // a heading sign. Underscores must still give underline, and stars emphasis.
    const Case cases[] = {
        {"- a\n  b _c_\nlazy _d_ *e*", "\n<ul>\n<li>a\nb <u>c</u>\nlazy <u>d</u> <em>e</em></li>\n</ul>\n"},
        {">  x\ny _z_ *w*", "\n<blockquote style=\"margin-top: 10px;margin-bottom: 10px;margin-left: 50px;padding-left: "
                           "15px;border-left: 6px solid #ccc; \">\n<p>x\ny <u>z</u> <em>w</em></p>\n</blockquote>\n"},
        {"- t _u_\r\n  *v* _w_", "\n<ul>\n<li>t <u>u</u>\n<em>v</em> <u>w</u></li>\n</ul>\n"},
        {"| _a_ | *b* |\n|-|-|\n| x _c_ | y *d* |", nullptr},
        {"# h _u_ *e*", "\n<h1 id=\"toc_0\">h <u>u</u> <em>e</em></h1>\n"},
    };
    for (const Case& c : cases) {
        const std::string html = QLMMarkdown(c.input).html();
        if (c.expected) {
            EXPECT_EQ(html, c.expected) << c.input;
        } else {
            EXPECT_NE(html.find("<u>a</u>"), std::string::npos) << html;
            EXPECT_NE(html.find("<em>b</em>"), std::string::npos) << html;
            EXPECT_NE(html.find("<u>c</u>"), std::string::npos) << html;
            EXPECT_NE(html.find("<em>d</em>"), std::string::npos) << html;
        }
    }
}

// Runs a conversion on a thread with a small stack, so that any recursion over the nesting
// depth would overflow it.
std::string convertOnSmallStack(const std::string& text, bool plain)
{
    // A thread takes a single pointer, so input, choice of form and result travel together. The
    // text is borrowed, which holds because the thread is joined before this function returns.
    struct Job {
        const std::string* text;
        bool plain;
        std::string result;
    } job{&text, plain, {}};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // 256 KiB is 262,144 bytes. At the nesting depth of 100,000 used below that is under three
    // bytes a level, far too little for a stack frame each. std::thread offers no way to set this
    // size, hence the pthread calls.
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    // Having no captures, the lambda converts to the function pointer that pthread_create takes.
    // The converter is local to it, so its destruction also runs on the small stack.
    auto run = [](void* argument) -> void* {
        auto* j = static_cast<Job*>(argument);
        QLMMarkdown markdown(*j->text);
        j->result = j->plain ? markdown.plainText() : markdown.html();
        return nullptr;
    };
    EXPECT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
    return job.result;
}

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(QLMMarkdownTest, DeepNestingConvertsWithoutRecursion)
{
    constexpr int depth = 100000;
    // mark is a tag that appears if the nesting was recognised and not left as text. The emphasis
    // rows put a letter between the marks, so that neighbouring marks do not merge into one long
    // run.
    const struct {
        std::string text;
        std::string mark;
    } cases[] = {
        {repeat(">", depth) + " x\n", "<blockquote"},
        {repeat("- ", depth) + "x\n", "<li>"},
        {repeat("1. ", depth) + "x\n", "<ol>"},
        {repeat("*a ", depth) + "x" + repeat(" a*", depth), "<em>"},
        {repeat("_a ", depth) + "x" + repeat(" a_", depth), "<u>"},
        {repeat("==a ", depth) + "x" + repeat(" a==", depth), "<mark>"},
        {repeat("[", depth) + "x" + repeat("](u)", depth), "<a href"},
        {repeat("> - ", depth) + "x\n", "<li>"},
    };
    for (const auto& c : cases) {
        const std::string html = convertOnSmallStack(c.text, false);
        // The message gets eight characters, as each input is over 100,000 long.
        EXPECT_NE(html.find(c.mark), std::string::npos) << c.text.substr(0, 8);
        EXPECT_NE(html.find('x'), std::string::npos);
        EXPECT_NE(convertOnSmallStack(c.text, true).find('x'), std::string::npos) << c.text.substr(0, 8);
    }
}

TEST(QLMMarkdownTest, ConvertersOnSeveralThreadsGiveTheSameOutput)
{
    const std::string text = "| a |\n|---|\n| 1 |\n| 2 |\n| 3 |\n\n\"q\" x^2 ==h== _u_ [^1]\n\n[^1]: n\n";
    QLMMarkdown reference(text);
    const std::string html = reference.html();
    const std::string plain = reference.plainText();
    std::vector<std::thread> threads;
    // Each thread has its own element, so no lock is needed; the counts are read after the joins.
    std::vector<int> mismatches(8, 0);
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                QLMMarkdown markdown(text);
                if (markdown.html() != html || markdown.plainText() != plain)
                    ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int m : mismatches)
        EXPECT_EQ(m, 0);
}

std::string readFixture(const std::string& name)
{
    // Binary mode keeps line ends as stored, which an exact comparison needs. A file that cannot
    // be opened is reported and then read as an empty string, since EXPECT_TRUE does not return.
    std::ifstream file(std::string(QUILL_TEST_FIXTURES) + "/markdown/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(QLMMarkdownTest, GoldenDocuments)
{
    // Each name stands for three fixtures, the source and its two expected forms, so a new
    // document needs all three.
    for (const char* name : {"mixed", "underline", "amps-and-angles"}) {
        QLMMarkdown markdown(readFixture(std::string(name) + ".md"));
        EXPECT_EQ(markdown.html(), readFixture(std::string(name) + ".expected.html")) << name;
        EXPECT_EQ(markdown.plainText(), readFixture(std::string(name) + ".expected.txt")) << name;
    }
}

} // namespace
