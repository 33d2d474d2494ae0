#include "rivlet/html/RVHTMLAttributeLimit.h"

#include <gtest/gtest.h>

#include <string>

using quill::detail::withoutExcessAttributes;

// With a limit of 3: tags are cut after their third attribute; the rest of the text stays.
TEST(HTMLAttributeLimit, CrowdedStartTagsAreCut)
{
    const struct {
        std::string html;
        std::string expected; // "" when nothing is cut
    } cases[] = {
        {"<p a b c>x</p><div id=\"1\" class='c' style=s>y</div>", ""},
        {"", ""},
        {"a < b and c<3 > d", ""},
        {"<p a b c d e>x</p>", "<p a b c>x</p>"},
        {"<P A=1 B=\"2\" C='3' D=\"4\"/>x", "<P A=1 B=\"2\" C='3' \"\"/>x"},
        {"<p a b c d=4/>x", "<p a b c>x"}, // "/" belongs to an unquoted value
        {"<p a=\"1\"b='2'c=\"3\"d=\"4\">", "<p a=\"1\"b='2'c=\"3\" \"\">"},
        // A value holding ">" or the other quote does not end the tag; the cut part keeps only its
        // quotation marks, and the last value kept does not run on into them.
        {"<p a b c=z d=\"1>2\" e='it\"s'>x", "<p a b c=z \"\"'\"'>x"},
        // A tag in a value is cut too; the value around it still ends where it did.
        {"<a x=\"<b c d e f g\">t</a>", "<a x=\"<b c d e \">t</a>"},
        {"<p x='<q a b c d e' y z w>t", "<p x='<q a b c '>t"}, // both cut; the cut parts merge
        // Stray words count; a name longer than the parser's name buffer counts once per 100 bytes.
        {"<p ! ? a b>x", "<p ! ? a>x"},
        {"<p " + std::string(250, 'n') + ">x", ""},
        {"<p a " + std::string(250, 'n') + ">x", "<p a " + std::string(200, 'n') + ">x"},
        {"<" + std::string(450, 'e') + ">x", "<" + std::string(400, 'e') + ">x"}, // so is an element's
        // A NUL byte or another control byte ends a tag, as does the end of the text.
        {std::string("<p a b c\x01 d e>", 14), ""},
        {"<p a b c d e", "<p a b c"},
        // A tag inside a comment or a value is read too: the parser may see the comment end first.
        {"<!-- <p x=\" --> <div a b c d e>\" -->", "<!-- <p x=\" --> <div a b c>\" -->"},
    };
    for (const auto& c : cases) {
        const auto cut = withoutExcessAttributes(c.html, 3);
        EXPECT_EQ(cut.value_or(""), c.expected) << c.html;
    }
}

TEST(HTMLAttributeLimit, EveryCrowdedTagIsCut)
{
    std::string html, expected;
    for (int tag = 0; tag < 200; ++tag) {
        std::string attributes;
        for (int i = 0; i < 100; ++i)
            attributes += " a" + std::to_string(i) + "=\"" + std::to_string(tag) + "\"";
        html += "<span" + attributes + ">t</span>";
        expected += "<span" + attributes.substr(0, attributes.find(" a10=")) + " " + std::string(180, '"') + ">t</span>";
    }
    EXPECT_EQ(withoutExcessAttributes(html, 10).value_or(""), expected);
}
