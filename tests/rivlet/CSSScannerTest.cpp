/*
 * Pins down how CSS and HTML text is read at the lowest level: style declarations, url() values,
 * colours, character sets and small text checks. Most tests walk a table of inputs and expected
 * results, with the input as failure message. The scanner functions report success as a bool,
 * write through pointers and move scanLocation past what they took, or leave it where it was on
 * failure, so callers can try one form after another. Many rows hold malformed input, whose
 * lenient results are part of what callers may rely on.
 */
#include "rivlet/entities/NSCharacterSetHTML.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/html/NSStringHTMLChecks.h"
#include "rivlet/css/RVCSSScanner.h"

#include <gtest/gtest.h>

using namespace quill;

// The description shows the shape of a value as well as its text: parentheses mark a list, while
// commas without them belong to one single text. So "a, b, c" becomes a list, but values with
// several words or a function between the commas, such as font and background, stay whole.
TEST(CSSDeclarations, StyleTexts)
{
    // A broken declaration ends the scan but keeps what was read before it: "a: 1; : 2; b: 3"
    // gives only a. When a name comes twice, the later value wins.
    const std::pair<const char*, const char*> cases[] = {
        {"color: red; font-size: 12px", "{color = red; font-size = 12px}"},
        {"  color :red;;font-size:1px", "{color = red}"}, // ";;" has no name: scanning stops
        {"color: red; color: blue", "{color = blue}"},
        {"font-family: Georgia, serif", "{font-family = (Georgia, serif)}"},
        {"font-family: 'Times New Roman', serif", "{font-family = (Times New Roman, serif)}"},
        {"font: 12px 'Times New Roman'", "{font = 12px 'Times New Roman'}"},
        {"font: italic bold 12px/30px Georgia, serif", "{font = italic bold 12px/30px Georgia, serif}"},
        {"text-shadow: 1px 1px red, 2px 2px blue", "{text-shadow = 1px 1px red, 2px 2px blue}"},
        {"background: url(a.png), #fff", "{background = url(a.png), #fff}"},
        {"color: rgb(1, 2, 3) !important; x: y", "{color = rgb(1, 2, 3) !important; x = y}"},
        {"border-color: rgba(0,0,0,0.5)", "{border-color = rgba(0, 0, 0, 0.5)}"},
        {"margin:1px   2px\n3px", "{margin = 1px 2px 3px}"},
        {"content: \"a;b\"; color: red", "{content = a;b; color = red}"},
        {"quotes: \"\\201C\" x", "{quotes = \\201C x}"},
        {"width:", "{width = }"},
        {"color red; font-size: 12px", "{}"}, // no colon: nothing after it is read
        // An empty quoted text is an empty value; what follows it is kept.
        {"content: \"\"; color: red", "{content = ; color = red}"},
        {"content:\"\";display:table", "{content = ; display = table}"},
        {"font-family: ''; font-size: 2px", "{font-family = ; font-size = 2px}"},
        {"font-family: '', serif", "{font-family = (, serif)}"},
        {"content: open-quote \"\"; x: y", "{content = open-quote \"\"; x = y}"},
        {"content: \"\"\"; color: red", "{}"}, // a run of three quotes is never closed
        {"a: 1; content: 'open", "{a = 1}"},  // no closing quote
        {"a: 1; : 2; b: 3", "{a = 1}"},
        {"x: a, b, c; y: d", "{x = (a, b, c); y = d}"},
        {"font: , a", "{font = a}"},
        {"", "{}"},
        {"   \n\t ", "{}"},
        {"n\u00E9: 1", "{}"},
        {"color:\u00A0red", "{color = red}"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(dictionaryOfCSSStyles(text).description(), expected) << text;
}

TEST(CSSDeclarations, ScannerLeavesPositionOnFailureAndConsumesTheSemicolon)
{
    RVCSSScanner scanner("  color red");
    std::string name;
    RVCSSValue value;
    // Spaces and a name can be read before the missing colon shows, so the scanner has to go back
    // to the start, spaces included.
    EXPECT_FALSE(scanner.scanCSSAttribute(&name, &value));
    EXPECT_EQ(scanner.scanLocation(), 0u);

    RVCSSScanner two("a:b ; c:d");
    ASSERT_TRUE(two.scanCSSAttribute(&name, &value));
    EXPECT_EQ(name, "a");
    EXPECT_EQ(std::get<std::string>(value), "b");
    // The semicolon is at index 4, so 5 is the place just after it and the next call starts
    // straight at the next declaration. The space before the semicolon is not part of the value.
    EXPECT_EQ(two.scanLocation(), 5u);
    ASSERT_TRUE(two.scanCSSAttribute(&name, &value));
    EXPECT_EQ(name, "c");
}

TEST(CSSDeclarations, LongQuoteRunsStayLinear)
{
    // A run of 100000 quotes followed by near misses: the closing-quote search must not
    // compare the run against every position.
    std::string text = "content: " + std::string(100000, '\'') + "x";
    // Each round adds 50 quotes and a "y", 102000 bytes in all, so partial matches keep starting
    // without one ever completing.
    for (int i = 0; i < 2000; ++i)
        text += std::string(99999, '\'') .substr(0, 50) + "y";
    EXPECT_TRUE(dictionaryOfCSSStyles(text).empty());
    // The match starts inside an earlier partial match, which a search that skips too far after a
    // mismatch would miss.
    EXPECT_EQ(findLinear("aaaaab", "aab"), 3u);
    // The result counts from the start of the text, not from the position where the search began.
    EXPECT_EQ(findLinear("abcabd", "abd", 1), 3u);
    EXPECT_EQ(findLinear("abc", "abcd"), std::string_view::npos);
}

TEST(CSSScanner, URLs)
{
    // A missing closing quote or parenthesis is tolerated and the rest of the text is taken.
    // Entities are decoded, so &amp; becomes &, and the function name is matched in either case.
    const std::pair<const char*, const char*> cases[] = {
        {"url(a.png)", "a.png"},
        {"url('a b.png')", "a b.png"},
        {"url(\"x.png\") no-repeat", "x.png"},
        {"url(  x.png)", "x.png"},
        {"url(''x'')", ""}, // two quote characters give an empty text
        {"url(a&amp;b.png)", "a&b.png"},
        {"URL(a.png)", "a.png"},
        {"url(unclosed", "unclosed"},
        {"url('unclosed", "unclosed"},
    };
    for (const auto& [text, expected] : cases) {
        RVCSSScanner scanner(text);
        std::string url;
        ASSERT_TRUE(scanner.scanCSSURL(&url)) << text;
        EXPECT_EQ(url, expected) << text;
    }
    RVCSSScanner unquoted("url(a.png)");
    // With a null pointer the URL is still scanned and the position moves; only the text is
    // dropped.
    ASSERT_TRUE(unquoted.scanCSSURL(nullptr));
    EXPECT_EQ(unquoted.scanLocation(), 9u); // the ")" is left
    RVCSSScanner none("image(a.png)");
    EXPECT_FALSE(none.scanCSSURL(nullptr));
    EXPECT_EQ(none.scanLocation(), 0u);
}

TEST(CSSScanner, Colors)
{
    // The name is the colour as written in the text and the hex its value; end is the position
    // after the scan, which stays 0 when there is no colour.
    struct Case {
        const char* text;
        const char* name; // nullptr: no colour
        const char* hex;
        std::size_t end;
    };
    // Leading space counts for the position but not for the name: " #00f," ends at 5. Short forms
    // double each digit, giving 0000ff, and 128 becomes 80 in hex. Alpha does not show in the hex
    // text. A colour name must not run on into further letters, so "redish" and "redé" fail, but a
    // hyphen ends it and "red-x" gives red.
    const Case cases[] = {
        {"#ff0000 1px", "#ff0000", "ff0000", 7},
        {" #00f,", "#00f", "0000ff", 5},
        {"rgb(0, 128, 255) 2px", "rgb(0, 128, 255)", "0080ff", 16},
        {"rgba(0,0,0,0.5)", "rgba(0,0,0,0.5)", "000000", 15},
        {"red 1px", "red", "ff0000", 3},
        {"Navy", "Navy", "000080", 4},
        {"redish", nullptr, "", 0},
        {"red\u00E9", nullptr, "", 0},
        {"red-x", "red", "ff0000", 3},
        {"1px red", nullptr, "", 0},
        {"#zzz", "#zzz", "000000", 4}, // hexadecimal digits are read leniently
        {"#", nullptr, "", 0},
        {"", nullptr, "", 0},
    };
    for (const auto& c : cases) {
        RVCSSScanner scanner(c.text);
        RVColor color = RVColor::clearColor();
        std::string name;
        EXPECT_EQ(scanner.scanHTMLColor(&color, &name), c.name != nullptr) << c.text;
        // After a failed scan only the position is checked, so the outputs promise nothing in that
        // case.
        if (c.name) {
            EXPECT_EQ(name, c.name) << c.text;
            EXPECT_EQ(color.htmlHexString(), c.hex) << c.text;
        }
        EXPECT_EQ(scanner.scanLocation(), c.end) << c.text;
    }
    // A long unclosed "rgb(" is no colour.
    const std::string unclosed = "rgb(" + std::string(1000, '1');
    RVCSSScanner longText(unclosed);
    EXPECT_FALSE(longText.scanHTMLColor(nullptr));
}

TEST(HTMLCharacterSets, Members)
{
    EXPECT_TRUE(tagNameCharacterSet().contains('Z'));
    EXPECT_FALSE(tagNameCharacterSet().contains('-'));
    EXPECT_TRUE(tagAttributeNameCharacterSet().contains(':'));
    EXPECT_TRUE(cssStyleAttributeNameCharacterSet().contains('-'));
    EXPECT_FALSE(cssStyleAttributeNameCharacterSet().contains(':'));
    EXPECT_TRUE(quoteCharacterSet().contains('\'') && quoteCharacterSet().contains('"'));
    EXPECT_TRUE(cssLengthValueCharacterSet().contains('.'));
    // The set has no sign, so code that accepts negative lengths must handle the minus itself.
    EXPECT_FALSE(cssLengthValueCharacterSet().contains('-'));
    EXPECT_TRUE(cssLengthUnitCharacterSet().contains('x'));
    EXPECT_FALSE(tagNameCharacterSet().contains(U'\u00E9'));

    // Only these few characters may be dropped or merged as layout. The other Unicode spaces, the
    // no-break space among them, are content and must survive.
    const char32_t ignorable[] = {0x09, 0x0D, 0x20, 0x85, 0x2028, 0x2029};
    const char32_t keptSpaces[] = {0xA0, 0x1680, 0x180E, 0x2000, 0x200A, 0x200B, 0x202F, 0x205F, 0x3000, 0xFEFF};
    for (char32_t c : ignorable) {
        // The cast makes a failure print the code as a hexadecimal number.
        EXPECT_TRUE(ignorableWhitespaceCharacterSet().contains(c)) << std::hex << static_cast<std::uint32_t>(c);
        EXPECT_TRUE(nonQuotedAttributeEndCharacterSet().contains(c)) << std::hex << static_cast<std::uint32_t>(c);
    }
    for (char32_t c : keptSpaces)
        EXPECT_FALSE(ignorableWhitespaceCharacterSet().contains(c)) << std::hex << static_cast<std::uint32_t>(c);
    // The no-break space ends an unquoted value although it is not ignorable, so the two sets
    // cannot stand in for each other.
    EXPECT_TRUE(nonQuotedAttributeEndCharacterSet().contains(0xA0));
    EXPECT_TRUE(nonQuotedAttributeEndCharacterSet().contains('/'));
    EXPECT_TRUE(nonQuotedAttributeEndCharacterSet().contains('>'));
    // An equals sign may be part of an unquoted value, as in href=page?a=1.
    EXPECT_FALSE(nonQuotedAttributeEndCharacterSet().contains('='));
}

TEST(HTMLStringChecks, Tests)
{
    // The empty text passes, so a caller that needs a number must check for emptiness itself.
    // Signs and exponents are refused; only digits and the point pass.
    EXPECT_TRUE(isNumeric(""));
    EXPECT_TRUE(isNumeric("12.5"));
    EXPECT_FALSE(isNumeric("-1"));
    EXPECT_FALSE(isNumeric("1e3"));

    // The lone byte C2 is an incomplete UTF-8 character and does not count as whitespace.
    const std::pair<const char*, bool> whitespace[] = {
        {"", true}, {" \t\r\n", true}, {"\u0085\u2028\u2029", true}, {"\u00A0", false},
        {" x ", false}, {"\xC2", false}, {"\u3000", false},
    };
    for (const auto& [text, expected] : whitespace)
        EXPECT_EQ(isIgnorableWhitespace(text), expected) << text;

    // Each run becomes one space, also at the ends, so nothing is trimmed. Characters must be
    // compared whole: U+0085 is two bytes in UTF-8, and a letter beside it has to stay intact.
    const std::pair<const char*, const char*> normalized[] = {
        {"a \t\n b", "a b"}, {"  a  ", " a "}, {"a\u0085\u0085b", "a b"}, {"a\u00A0b", "a\u00A0b"},
        {"\u00C2\u0085", "\u00C2 "}, {"", ""}, {"x\n", "x "},
    };
    for (const auto& [text, expected] : normalized)
        EXPECT_EQ(stringByNormalizingWhitespace(text), expected) << text;

    // The number is divided by 100 with or without the sign, so "12.5" gives 0.125. Text without a
    // number counts as 1 and gives 0.01, and so does one too large for a double, such as 1e999.
    const std::pair<const char*, double> percents[] = {
        {"50%", 0.5}, {"12.5", 0.125}, {"  -20%", -0.2}, {"+5", 0.05}, {"abc", 0.01}, {"", 0.01},
        {"1e2", 1.0}, {"1e999", 0.01}, {".5", 0.005},
    };
    for (const auto& [text, expected] : percents)
        EXPECT_DOUBLE_EQ(percentValue(text), expected) << text;

    // Reading stops at the first character that is no hex digit, so "201Cz" gives 0x201C, and a 0x
    // prefix is skipped. With no digits the result is 0, and too many stop at the largest value
    // without wrapping round.
    const std::pair<const char*, std::uint64_t> hex[] = {
        {"ff", 255}, {"0x1A", 26}, {"201Cz", 0x201C}, {"zz", 0}, {"", 0},
        {"fffffffffffffffffffffff", UINT64_MAX},
    };
    for (const auto& [text, expected] : hex)
        EXPECT_EQ(integerValueFromHex(text), expected) << text;

    EXPECT_TRUE(hasPrefixCharacterFromSet("'a", quoteCharacterSet()));
    EXPECT_FALSE(hasPrefixCharacterFromSet("", quoteCharacterSet()));
    EXPECT_TRUE(hasSuffixCharacterFromSet("a\"", quoteCharacterSet()));
    EXPECT_FALSE(hasSuffixCharacterFromSet("", quoteCharacterSet()));
    EXPECT_TRUE(hasPrefixCharacterFromSet("\u3000x", whitespaceAndNewlineCharacterSet()));
    // U+3000 takes three bytes in UTF-8, so the suffix check must step back over a whole character
    // and not just the last byte.
    EXPECT_TRUE(hasSuffixCharacterFromSet("x\u3000", whitespaceAndNewlineCharacterSet()));
    EXPECT_FALSE(hasSuffixCharacterFromSet("x\u3000", ignorableWhitespaceCharacterSet()));
    // A stray continuation byte is not a character and matches nothing.
    EXPECT_FALSE(hasSuffixCharacterFromSet("x\x80", whitespaceAndNewlineCharacterSet()));
}
