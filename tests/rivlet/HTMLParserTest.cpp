#include "rivlet/html/RVHTMLParser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace quill;

namespace {

// Records the events as one line of text: <name a=v>, </name>, text in quotes.
class Recorder : public RVHTMLParserDelegate {
public:
    std::string events;
    int depth = 0;
    int maxDepth = 0;
    void didStartElement(std::string_view name, RVHTMLAttributes::Map attributes) override
    {
        events += "<" + std::string(name);
        for (const auto& [key, value] : attributes)
            events += " " + key + "=" + value;
        events += ">";
        maxDepth = std::max(maxDepth, ++depth);
    }
    void didEndElement(std::string_view name) override
    {
        events += "</" + std::string(name) + ">";
        --depth;
    }
    // Text may arrive in pieces; neighbouring pieces are shown as one.
    void foundCharacters(std::string_view text) override
    {
        if (!events.empty() && events.back() == '\'') {
            events.insert(events.size() - 1, text);
            return;
        }
        events += "'" + std::string(text) + "'";
    }
    void foundCDATA(std::string_view bytes) override
    {
        if (!events.empty() && events.back() == ']') {
            events.insert(events.size() - 1, bytes);
            return;
        }
        events += "[" + std::string(bytes) + "]";
    }
    void foundComment(std::string_view text) override { events += "<!--" + std::string(text) + "-->"; }
    void parserDidEndDocument() override { events += "$"; }
};

struct Parsed {
    std::string events;
    bool ok;
    bool damaged;
};

Parsed parse(std::string_view html, std::optional<std::string> encoding = std::nullopt, bool bodyContent = false)
{
    Recorder recorder;
    RVHTMLParser parser(html, std::move(encoding));
    parser.setReadsBodyContent(bodyContent);
    parser.setDelegate(&recorder);
    bool ok = parser.parse();
    EXPECT_EQ(recorder.depth, 0) << html; // balanced
    return {recorder.events, ok, parser.isDamaged()};
}

} // namespace

TEST(HTMLParser, EventsAndRepairs)
{
    struct Case {
        std::string html;
        std::string events;
        bool damaged;
    } cases[] = {
        {"<div style=\"a\">x</div>", "<html><body><div style=a>'x'</div></body></html>$", false},
        {"<DIV Class=A>x &amp; &lt;y&gt; &#60; &copy;</DIV>",
         "<html><body><div class=A>'x & <y> < \u00a9'</div></body></html>$", false},
        {"<section><nav>a</nav></section>", "<html><body><section><nav>'a'</nav></section></body></html>$", false},
        // Misnested inline elements, a stray end tag and a missing end tag keep their text.
        {"<div><b>1<i>2</b>3</i></div>4</span><p>5",
         "<html><body><div><b>'1'<i>'2'</i></b>'3'</div>'4'<p>'5'</p></body></html>$", true},
        {"<hr noshade>", "<html><body><hr noshade=noshade></hr></body></html>$", false},
        {"<div>a</div>\n<div>b</div>", "<html><body><div>'a'</div>'\n'<div>'b'</div></body></html>$", false},
    };
    for (const Case& c : cases) {
        Parsed parsed = parse(c.html);
        EXPECT_EQ(parsed.events, c.events) << c.html;
        EXPECT_EQ(parsed.damaged, c.damaged) << c.html;
        EXPECT_EQ(parsed.ok, !c.damaged) << c.html;
    }
}

TEST(HTMLParser, EntitiesWithoutSemicolonKeepTheirText)
{
    Parsed parsed = parse("<div>a &amp b &copy 2020 &nosuch; &#</div>");
    EXPECT_NE(parsed.events.find("'a "), std::string::npos) << parsed.events;
    EXPECT_NE(parsed.events.find("2020"), std::string::npos) << parsed.events;
    EXPECT_NE(parsed.events.find("nosuch"), std::string::npos) << parsed.events;
}

TEST(HTMLParser, EncodingsAndHostileInput)
{
    EXPECT_EQ(parse("<div>caf\xe9</div>", "ISO-8859-1").events, "<html><body><div>'caf\u00e9'</div></body></html>$");
    Parsed unknown = parse("<div>x</div>", "no-such-charset");
    EXPECT_FALSE(unknown.ok);
    EXPECT_EQ(unknown.events, "");

    // Deep nesting and many unclosed tags end balanced; NUL bytes and bad UTF-8 do not stop it.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<b>";
    deep += "end";
    Parsed nested = parse(deep);
    EXPECT_NE(nested.events.find("'end'"), std::string::npos);
    const char bytes[] = "<div>a\0b\xff\xfe c</div><div>after</div>";
    Parsed binary = parse(std::string(bytes, sizeof bytes - 1));
    EXPECT_NE(binary.events.find("after"), std::string::npos) << binary.events;
    EXPECT_TRUE(binary.damaged);
}

// The input reaches the parser in pieces; start tags whose quoted values (holding ">" and the
// other quote) run across the pieces' ends, one of them over several pieces, read as written.
TEST(HTMLParser, QuotedValuesAcrossPieces)
{
    std::string html = "<div>";
    std::string expected = "<html><body><div>";
    for (int i = 0; i < 3000; ++i) {
        const std::string filler(static_cast<std::size_t>(i % 97), 'x');
        const std::string value = i % 2 ? "a\"b>" + filler : "c'd>" + filler;
        const char quote = i % 2 ? '\'' : '"';
        html += "<span title=" + std::string(1, quote) + value + std::string(1, quote) + ">" + std::to_string(i) + "</span>";
        expected += "<span title=" + value + ">'" + std::to_string(i) + "'</span>";
        if (i == 1500) {
            const std::string huge(300000, 'h');
            html += "<span title=\"" + huge + "'>\">big</span>";
            expected += "<span title=" + huge + "'>>'big'</span>";
        }
    }
    html += "</div>";
    expected += "</div></body></html>$";
    Parsed parsed = parse(html);
    EXPECT_EQ(parsed.events, expected);
    EXPECT_FALSE(parsed.damaged);
}

// The parsing library takes time quadratic in a start tag's attributes; those past the limit
// are dropped before it reads them, and everything around the tag reads as written.
TEST(HTMLParser, AStartTagKeepsItsFirstAttributesOnly)
{
    std::string html = "<div";
    for (int i = 0; i < 20000; ++i)
        html += " a" + std::to_string(i) + "=\"v>'\"";
    html += " style=\"late\">x</div><p title=\"t\">after</p>";

    struct Counter : Recorder {
        std::map<std::string, std::size_t> attributeCounts;
        void didStartElement(std::string_view name, RVHTMLAttributes::Map attributes) override
        {
            attributeCounts[std::string(name)] = attributes.size();
            if (name == "div")
                attributes = {{"first", attributes.count("a0") ? "a0" : ""},
                              {"last", attributes.count("a255") && !attributes.count("a256") ? "a255" : ""}};
            Recorder::didStartElement(name, std::move(attributes));
        }
    } counter;
    RVHTMLParser parser(html);
    parser.setDelegate(&counter);
    parser.parse();
    EXPECT_EQ(counter.attributeCounts["div"], RVHTMLParser::MaximumAttributes);
    const std::string expected = "<html><body><div first=a0 last=a255>'x'</div><p title=t>'after'</p></body></html>$";
    EXPECT_TRUE(counter.events == expected) << counter.events.substr(0, 300);
}

// A text given in pieces reads as the same text whole, wherever the pieces end: inside a tag, a
// quoted value, an entity or a word; empty pieces change nothing.
TEST(HTMLParser, PiecesReadAsOneText)
{
    const std::string html = "<div style=\"color:red\">caf&eacute; <b title='a>b'>bold</b> &#8220;q&#8221;<br>tail</div>";
    const std::string whole = parse(html).events;
    for (std::size_t first = 0; first <= html.size(); ++first) {
        for (std::size_t second : {first, first + 1, first + 7, html.size()}) {
            second = std::min(second, html.size());
            Recorder recorder;
            RVHTMLParser parser(std::vector<std::string_view>{std::string_view(html).substr(0, first), "",
                                                              std::string_view(html).substr(first, second - first),
                                                              std::string_view(html).substr(second)});
            parser.setDelegate(&recorder);
            EXPECT_TRUE(parser.parse());
            EXPECT_EQ(recorder.events, whole) << first << " " << second;
        }
    }
    // A start tag with more attributes than are kept, cut the same when it runs across pieces.
    std::string crowded = "<p title='x'>a</p><div";
    for (int i = 0; i < 300; ++i)
        crowded += " a" + std::to_string(i) + "=\"v\"";
    crowded += ">x</div><p>after</p>";
    const std::string cut = parse(crowded).events;
    for (std::size_t at : {std::size_t(1), std::size_t(18), std::size_t(19), std::size_t(20), std::size_t(500),
                           std::size_t(501), crowded.size() - 20, crowded.size() - 1}) {
        Recorder recorder;
        RVHTMLParser parser(std::vector<std::string_view>{std::string_view(crowded).substr(0, at), std::string_view(crowded).substr(at)});
        parser.setDelegate(&recorder);
        parser.parse();
        EXPECT_EQ(recorder.events, cut) << at;
    }
    Recorder empty;
    RVHTMLParser nothing(std::vector<std::string_view>{"", ""});
    nothing.setDelegate(&empty);
    nothing.parse();
    EXPECT_EQ(empty.events, parse("").events);
}

// Long attribute values that repeat reach libxml2 as short keys once it has read them (from the
// next piece it is given on); what the delegate is given, the errors with their lines and the
// damage are those of reading the text as it is, whatever the input holds and wherever its
// pieces end.
TEST(HTMLParser, RepeatedValuesReadAsWritten)
{
    const std::string style = "font-family:&#39;Times New Roman&#39;,&#39;Serif&#39;;font-size:18px;";
    std::string page; // more than the parser is given at once
    while (page.size() < 150000)
        page += "<div dir=\"auto\" style=\"text-align:left;line-height:normal;\"><span style=\"" + style + "\">a</span> <span style=\"" +
                style + "\">b</span></div>\n";
    const std::string keyed = "<b class=\"a keyed value here\">k</b>";
    const std::string cases[] = {
        page,
        // Entities, references without semicolons, the other quote, markup characters, blanks
        // around "=", values of lengths near the shortest that is keyed.
        [&] {
            const std::string values = "<p title='caf&eacute; &copy 2024 \"q\" a>b<c' data-x = \"x&amp;y&#x41;&#65zzzzzz\">1</p>"
                                       "<b class=\"abcdefghijk\">c</b><b class=\"abcdefghijkl\">d</b><b class=\"abcdefghijklm\">e</b>";
            return values + page + values + values;
        }(),
        // A value read with an error each time; an error just before a tag; an unknown tag;
        // repeated attributes; values that are not ASCII or span lines; unquoted values.
        [&] {
            const std::string values =
                "<p title=\"broken &#0; reference here\">1</p></q><i title=\"after an error of its own\">2</i>"
                "<section title=\"an element libxml2 does not know\">3</section><u title=\"first of two names\" title=\"second of two\">4</u>"
                "<s title=\"caf\xC3\xA9 caf\xC3\xA9 caf\xC3\xA9\">x</s><s title=\"line one\nline two and more\">y</s>"
                "<a href=https://example.com/a/long/address>l</a><br/><br /><hr noshade>";
            return values + page + values + values;
        }(),
        // Markup the keys are not given in: a comment, a script, a style or meta element, a tag
        // longer than the filter holds, odd tags, a tag left open at the end.
        keyed + "<!-- " + keyed + " -->" + keyed + page + keyed,
        keyed + "<script>var s = '" + keyed + "';</script>" + keyed + page + keyed,
        keyed + "<STYLE>/* " + keyed + " */</STYLE>" + keyed,
        keyed + "<meta charset=\"utf-8\">" + keyed + page + keyed,
        keyed + "<p class=\"" + std::string(70000, 'h') + "\">b</p>" + keyed + page + keyed,
        keyed + "<p class=\"repeated value four\"b=\"c\">b</p>" + keyed + "< p>d</p>" + keyed,
        keyed + "<B CLASS=\"A KEYED VALUE HERE\">c</B>" + keyed + "<b class=\"a keyed value here\"",
        // What a key is made of, in the document: DEL, and references to it.
        keyed + "<p class=\"\x7F" "0 x\">d</p>" + keyed,
        keyed + "<p class=\"&#127;0 x\">d</p>" + keyed,
        keyed + "<p class=\"&#x07f;0 x\">d</p><p class=\"&#00127\">e</p>" + keyed,
    };
    const auto read = [](const std::vector<std::string_view>& pieces, bool keys) {
        Recorder recorder;
        RVHTMLParser parser(pieces);
        parser.setKeysRepeatedValues(keys);
        parser.setDelegate(&recorder);
        const bool ok = parser.parse();
        std::string errors;
        for (const auto& error : parser.errors())
            errors += std::to_string(error.line) + " " + std::to_string(error.code) + " " + error.message + "\n";
        return recorder.events + (ok ? " ok" : " repaired") + (parser.isDamaged() ? " damaged\n" : "\n") + errors;
    };
    for (const std::string& html : cases) {
        const std::string expected = read({html}, false);
        EXPECT_EQ(read({html}, true), expected) << html.substr(0, 300);
        const std::size_t step = html.size() < 1000 ? 1 : html.size() / 5;
        for (std::size_t at = 1; at < html.size(); at += step)
            EXPECT_EQ(read({std::string_view(html).substr(0, at), std::string_view(html).substr(at)}, true), expected)
                << at << " " << html.substr(0, 300);
    }
}

// An end tag that closes nothing (no element of its name is open, or one that it may not close
// lies inside the match) is skipped before the library reads it: the events stay what the
// library gives, text on both sides stays apart, and "</" inside a tag, a comment or a script
// is left alone.
TEST(HTMLParser, EndTagsThatCloseNothingChangeNothing)
{
    struct Case {
        std::string html;
        std::string events;
    } cases[] = {
        {"<div>a</span>b</div>", "<html><body><div>'ab'</div></body></html>$"},
        {"<span><div>x</span>y</div>z", "<html><body><span><div>'xy'</div>'z'</span></body></html>$"},
        {"<table><tr><td>c</tr></table>", "<html><body><table><tr><td>'c'</td></tr></table></body></html>$"},
        {"<p>&amp</x>;</p>", "<html><body><p>'&amp;'</p></body></html>$"},
        {"<p title=\"</p>\">x</p>", "<html><body><p title=</p>>'x'</p></body></html>$"},
        {"<!-- </div> --><p>x</P >", "<!-- </div> --><html><body><p>'x'</p></body></html>$"},
        {"<script>a</b>b</script>", "<html><head><script>[a</b>b]</script></head></html>$"},
        {"<style>a </ b</x>c</STYLE><p>d</p>", "<html><head><style>[a </ b</x>c]</style></head><body><p>'d'</p></body></html>$"},
        {"<div><b>x</B></div >", "<html><body><div><b>'x'</b></div></body></html>$"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.html).events, c.events) << c.html;

    // 100,000 open elements and as many end tags that close nothing: linear, nothing lost.
    const int n = 100000;
    std::string deep;
    for (int i = 0; i < n; ++i)
        deep += "<div>";
    deep += "<span>";
    for (int i = 0; i < n; ++i)
        deep += "</p></div-x>";
    deep += "end";
    Recorder recorder;
    RVHTMLParser parser(deep);
    parser.setDelegate(&recorder);
    EXPECT_FALSE(parser.parse());
    EXPECT_EQ(recorder.depth, 0);
    EXPECT_EQ(recorder.maxDepth, n + 3);
    EXPECT_NE(recorder.events.find("<span>'end'</span></div>"), std::string::npos);
}

// Read as a body's content: no paragraph around leading text, and "</body>" or "</html>" do
// not end the reading.
TEST(HTMLParser, BodyContent)
{
    EXPECT_EQ(parse("text<b>x</b></body></html>after<p>p", std::nullopt, true).events,
              "<html><body>'text'<b>'x'</b>'after'<p>'p'</p></body></html>$");
    EXPECT_EQ(parse("<html lang=en><head><title>t</title></head><body class=c>b</body></html>", std::nullopt, true).events,
              "<html><body><title>'t'</title>'b'</body></html>$");
    // Read as a whole document, text after the document's end is not (the default).
    EXPECT_EQ(parse("text</body></html>after").events, "<html><body><p>'text'</p></body></html>$");
}
