/*
 * Checks conversion between UTF-8 text and HTML entities in both directions, mostly with tables of
 * input and exact output. In the table, the two encoders differ only for the markup characters:
 * one writes & < > " ' as entities, the other leaves them alone. The decoder must leave whatever
 * it cannot read as written, which the round trip over a long run of code points relies on.
 */
#include "rivlet/entities/NSStringHTML.h"

#include "platform/foundation/Unicode.h"

#include <gtest/gtest.h>

using namespace quill;

TEST(HTMLEntities, EncodersWriteNamedEntitiesAndReferences)
{
    const struct {
        const char* text;
        const char* full;
        const char* inText;
    } cases[] = {
        {"a & b < c > d \"e\" 'f'", "a &amp; b &lt; c &gt; d &quot;e&quot; &apos;f&apos;", "a & b < c > d \"e\" 'f'"},
        {"caf\u00E9", "caf&eacute;", "caf&eacute;"},
        {"\u00A0|\u00AD|\u2028", "&nbsp;|\u00AD|<br />", "&nbsp;|\u00AD|<br />"}, // soft hyphen as itself
        {"\u4E2D", "&#20013;", "&#20013;"},
        {"\U0001F600", "&#128512;", "&#128512;"}, // one reference for the whole code point
        {"\u201A\u27E8\u27E9\u2014", "&sbquo;&lang;&rang;&mdash;", "&sbquo;&lang;&rang;&mdash;"},
        {"\u200D\u200E\u0080", "&#8205;&#8206;\u0080", "&#8205;&#8206;\u0080"}, // no zwj, lrm entities
        {"", "", ""},
        {"bad \xFF byte", "bad &#65533; byte", "bad &#65533; byte"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(stringByAddingHTMLEntities(c.text), c.full) << c.text;
        EXPECT_EQ(stringByAddingHTMLEntitiesInText(c.text), c.inText) << c.text;
    }
}

TEST(HTMLEntities, DecoderReplacesReferencesInOnePass)
{
    // The first row shows why one pass matters: "&amp;lt;" becomes "&lt;", and a second scan would
    // wrongly turn that into "<". 1114112 is 0x110000, one past the last code point, so it decodes
    // to U+FFFD.
    const std::pair<const char*, const char*> cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&bsquo;&sbquo;", "\u201A\u201A"},
        {"&#8220;quoted&#8221;", "\u201Cquoted\u201D"},
        {"&lang;&rang;&apos;", "\u27E8\u27E9'"},
        {"&unknown; &Eacute; &eacute;", "&unknown; \u00C9 \u00E9"},
        {"&shy;&zwj;", "&shy;&zwj;"}, // names this system never codes
        {"&#x41;&#X4a;&#0065;", "AJA"},
        {"&#128512;&#x1F600;", "\U0001F600\U0001F600"},
        {"&#0;|&#xD800;|&#1114112;|&#99999999;|&#x110000;", "\uFFFD|\uFFFD|\uFFFD|\uFFFD|\uFFFD"},
        {"&#;|&#x;|&#12ab;|&#-5;", "&#;|&#x;|&#12ab;|&#-5;"}, // malformed numbers stay as written
        {"fish &", "fish &"},         // an ampersand that starts no reference is text
        {"x&;y", "x&;y"},
        {"&&;", "&&;"},
        {"&;&amp;;", "&;&;"},
        {"a &b c", "a &b c"},         // no ";" after it: copied as it is
        {"&am", "&am"},
        {"AT&T &amp; co;", "AT&T & co;"}, // a bare "&" does not swallow the entity after it
        {"&&amp;", "&&"},
        {"", ""},
        {"no entities at all", "no entities at all"},
        {"&verylongname;", "&verylongname;"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stringByReplacingHTMLEntities(in), out) << in;
}

TEST(HTMLEntities, DecodingUndoesFullEncodingForEveryCharacter)
{
    using namespace quill::platform::foundation;
    std::string all;
    // Starts at 1 because "&#0;" decodes to U+FFFD, so a zero character could not come back
    // unchanged.
    for (char32_t c = 1; c < 0x30000; ++c) {
        if (c == 0x2028 || isSurrogate(c))
            continue; // U+2028 is written as markup; surrogates are not characters
        appendUtf8(all, c);
    }
    std::string encoded = stringByAddingHTMLEntities(all);
    // "&" is left out of this search because the references themselves begin with it.
    EXPECT_EQ(encoded.find_first_of("<>\"'"), std::string::npos);
    EXPECT_EQ(stringByReplacingHTMLEntities(encoded), all);
    // Here "&" stays bare and is followed by "'()*+,-./0123456789:;", which names no entity, so
    // the decoder must copy it.
    EXPECT_EQ(stringByReplacingHTMLEntities(stringByAddingHTMLEntitiesInText(all)), all);
}

TEST(HTMLEntities, ConvertedSpaceKeepsRunsOfSpaces)
{
    // Within a run, ordinary and no-break spaces alternate, starting with an ordinary one: three
    // spaces become space, U+00A0, space.
    const std::pair<const char*, const char*> cases[] = {
        {"a b", "a b"},
        {"a  b", "a \u00A0b"},
        {"a   b", "a \u00A0 b"},
        {"    ", " \u00A0 \u00A0"},
        {"", ""},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stringByAddingAppleConvertedSpace(in), out) << in;
}
