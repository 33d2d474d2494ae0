/*
 * Feeds RTF source, mostly short literals, to KUIRTFReader::parseRTFString and checks the
 * attributed string that comes back: its text, the attributes at chosen indexes, and the values a
 * parse leaves in the standard user defaults. The fixture first installs an in-memory defaults
 * store, so a test can plant values before a parse and read the results afterwards through the
 * same object. Tests usually assert the plain text first, because the indexes used later count
 * UTF-16 units of that text. Attachments and list markers show up in it as a single U+FEFF, which
 * carries the attachment or list attributes. The last tests cover extreme nesting, truncated
 * input, two parses at once and a fixture file.
 */
#include "rtf/KUIRTFReader.h"

#include "platform/foundation/Unicode.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace quill {
namespace {

using platform::foundation::AttributedString;
using platform::foundation::UserDefaults;
using platform::foundation::utf8;
namespace graphics = platform::graphics;

// Gives each test its own defaults store. GoogleTest builds a new fixture object for every test,
// so values that one parse wrote cannot satisfy the expectations of another test.
class KUIRTFReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store must be installed before the first parse, since the reader writes margins,
        // spacing, header and footer to the standard defaults rather than returning them.
        defaults = UserDefaults::inMemory();
        UserDefaults::setStandardUserDefaults(defaults);
    }
    // Undoes the installation so that the standard defaults stop referring to this test's store
    // once the test is over.
    void TearDown() override { UserDefaults::setStandardUserDefaults(nullptr); }

    static AttributedString read(std::string_view body) { return KUIRTFReader::parseRTFString(body); }

    // The same store the reader writes to, kept here so that tests can preset keys and look at
    // them after a parse.
    std::shared_ptr<UserDefaults> defaults;
};

// Looks up one attribute at a UTF-16 index and casts it to the object type the test expects. A
// missing attribute gives null, so a test can use the result both to check for absence and, after
// an assertion, to read the object.
template <class T>
std::shared_ptr<const T> objectAt(const AttributedString& string, std::string_view name, std::size_t index)
{
    const auto* value = string.attribute(name, index);
    return value ? value->as<T>() : nullptr;
}

// The paragraph style is stored under the Core Text key but is cast to NSParagraphStyle, the type
// the reader is expected to put there.
std::shared_ptr<const graphics::NSParagraphStyle> paragraphAt(const AttributedString& s, std::size_t index)
{
    return objectAt<graphics::NSParagraphStyle>(s, kCTParagraphStyleAttributeName, index);
}

// Casts to the general attachment type, which is enough to test for presence or to read the URL
// and size. Tests that need note or picture details call objectAt with the specific class.
std::shared_ptr<const RVTextAttachment> attachmentAt(const AttributedString& s, std::size_t index)
{
    return objectAt<RVTextAttachment>(s, NSAttachmentAttributeName, index);
}

// Checks characters only, no attributes. The rows run from Unicode escapes and their fallbacks
// through code pages, skipped groups, tables and special characters to malformed endings.
TEST_F(KUIRTFReaderTest, Text)
{
    const struct {
        // The bytes as the reader gets them, so a doubled backslash in the literal is one RTF
        // backslash. In the \bin3 row the three braces are binary data and close no group; the
        // \bin2000000000 row asks for more than is left, and the rest of the input is swallowed.
        std::string rtf;
        // Table structure appears as line breaks: a cell ends in one and a row adds another, so
        // two cells and a \row give "a\nb\n\n".
        std::u16string expected;
    } cases[] = {
        {"{\\rtf1\\ansi {\\b bold} plain}", u"bold plain"},
        {"{\\rtf1 \\u8230\\'85}", u"\u2026"},
        {"{\\rtf1 \\uc0\\u8230 x}", u"\u2026x"},
        {"{\\rtf1 \\u-4064?}", u"\uF020"},
        {"{\\rtf1 \\uc2\\u8364\\'80\\'80x}", u"\u20ACx"},
        {"{\\rtf1 \\u8364\\tab x}", u"\u20ACx"},      // a control word is one fallback
        {"{\\rtf1 \\u8364 abc}", u"\u20ACbc"},        // one character is one fallback
        {"{\\rtf1 {\\u8364}x}", u"\u20ACx"},          // a fallback never reaches past its group
        {"{\\rtf1 \\uc99999999\\u8364 12345678901234567890}", u"\u20AC7890"}, // \uc is bounded
        {"{\\rtf1 \\u55357?\\u56832?}", u"\U0001F600"},
        {"{\\rtf1 \\u55357?x\\u56832?}", u"\uFFFDx\uFFFD"},
        {"{\\rtf1 \\'e9}", u"\u00E9"},
        {"{\\rtf1\\ansi\\ansicpg1251 \\'e9}", u"\u0439"},
        {"{\\rtf1\\ansicpg936 \\'c4\\'e3}", u"\u4F60"}, // a double-byte pair decodes together
        {"{\\rtf1{\\fonttbl{\\f0 Helvetica;}{\\f1\\fcharset204 Arial;}}\\f1 \\'e9\\f0 \\'e9}", u"\u0439\u00E9"},
        // "\'hh" bytes decode in the code page of their font's character set, or else the
        // document's ("\ansicpg", "\mac", "\pc", "\pca").
        {"{\\rtf1\\mac \\'8e\\'a5}", u"\u00E9\u2022"},
        {"{\\rtf1\\mac{\\fonttbl{\\f0\\fcharset0 Times;}}\\f0 \\'f1\\'f2\\'f3}", u"\u00D2\u00DA\u00DB"},
        {"{\\rtf1\\pc \\'82\\'b0}", u"\u00E9\u2591"},
        {"{\\rtf1\\pca \\'d5}", u"\u0131"},
        // Character set 0, or none, is the document's code page.
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\'d3 \\'d5}", u"\u0423 \u0425"},
        {"{\\rtf1\\ansi\\ansicpg1251{\\fonttbl\\f0\\fnil Arial;}\\f0 \\'d3}", u"\u0423"},
        {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fnil\\fcharset0 Helvetica;}\\f0 \\'e9}", u"\u00E9"},
        // An entry without braces does not take the character set of the one before it.
        {"{\\rtf1{\\fonttbl\\f0\\fnil\\fcharset204 A;\\f1\\fnil B;}\\f1 \\'e9\\f0 \\'e9}", u"\u00E9\u0439"},
        // The symbol font: character set 2, or the name "Symbol" without a character set.
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset2 Symbol;}}\\f0 \\'61\\'62\\'b7\\'ae}", u"\u03B1\u03B2\u2022\u2192"},
        {"{\\rtf1{\\fonttbl{\\f0\\fnil Symbol;}}\\f0 \\'b7}", u"\u2022"},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset0 Symbol;}}\\f0 \\'b7}", u"\u00B7"},
        {"{\\rtf1 \\foo12 text}", u"text"},
        {"{\\rtf1 {\\*\\unknown hidden {nested}}shown}", u"shown"},
        {"{\\rtf1 {\\info {\\title T}}x}", u"x"},
        {"{\\rtf1 a\\{b\\}c\\\\d}", u"a{b}c\\d"},
        {"{\\rtf1 a\\par b\\\nc}", u"a\nb\nc"},
        {"{\\rtf1 a\\cell b\\cell\\row}", u"a\nb\n\n"},
        // A nested table's cells are read where they stand, and its copy for readers without
        // nested tables is not.
        {"{\\rtf1\\trowd\\cellx4000\\cellx8000\\pard\\intbl A\\cell\\pard\\intbl\\itap2 B1\\nestcell{\\nonesttables B1\\tab}"
         "B2\\nestcell{\\nonesttables B2\\par}{\\*\\nesttableprops\\trowd\\cellx2000\\cellx4000\\nestrow}"
         "{\\nonesttables\\par}\\pard\\intbl\\itap1 C\\cell\\row\\pard D}",
         u"A\nB1\nB2\nC\n\nD"},
        {"{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote\\endash\\emdash\\bullet\\tab}",
         u"\u2018\u2019\u201C\u201D\u2013\u2014\u2022\t"},
        {"{\\rtf1 a\\~b\\_c\\-d}", u"a\u00A0b\u2011cd"},
        {"{\\rtf1 a{\\bin3 }}}b}", u"ab"},
        {"{\\rtf1 a\\bin2000000000 xyz", u"a"},
        {"{\\rtf1 caf\xC3\xA9}", u"caf\u00E9"}, // UTF-8 text
        {"{\\rtf1 caf\xE9}", u"caf\u00E9"},     // 8-bit text in the code page
        {"{\\rtf1 a}}}b", u"ab"},               // surplus braces
        {"{\\rtf1 {{{a", u"a"},                 // missing braces
        {"{\\rtf1 \\'", u""},
        {"{\\rtf1 \\u", u""},
        {"{\\rtf1 a\\page b}", u"a\fb"},
        // The space after a rule's group only delimits it.
        {"{\\rtf1 {\\*\\do\\dobxcolumn\\dpline\\dpxsize9200} x}", u"\fx"},
        {"{\\rtf1 {\\*\\do\\dpline}  x {\\b y} z}", u"\f x y z"},
        {"{\\rtf1 {\\*\\do\\dpline} \\b x}", u"\fx"},
    };
    for (const auto& row : cases) {
        // A plain expectation, not an assertion, lets the remaining rows run after a failure, and
        // the streamed source tells which row failed.
        EXPECT_EQ(read(row.rtf).string(), row.expected) << row.rtf;
    }
}

TEST_F(KUIRTFReaderTest, CharacterAttributes)
{
    // The sixteen letters a to p stand at indexes 0 to 15, so an index below names its letter: 4
    // is e, 10 is k, 15 is p. A letter inserted in the middle shifts all later checks.
    const AttributedString s = read("{\\rtf1{\\fonttbl\\f0\\fnil Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}"
                                    "{\\b\\i a}{\\b\\i\\b0 b}{\\fs21 c}{\\fs0 d}{\\ul e\\ulnone f}{\\uld g}"
                                    "{\\super\\super h\\nosupersub i}{\\strike j}{\\cf1 k\\cf0 l\\cf7 m}{\\cb1 n}"
                                    "{\\b o\\plain p}}");
    ASSERT_EQ(s.string(), u"abcdefghijklmnop");
    auto font = [&](std::size_t i) { return objectAt<graphics::UIFont>(s, kCTFontAttributeName, i); };
    // Returns -1 when the attribute is absent, which keeps "not set" apart from a stored 0. An
    // expected -1 below therefore means that the reader put no attribute there.
    auto integer = [&](std::string_view name, std::size_t i) {
        const auto* value = s.attribute(name, i);
        return value ? value->integerValue() : -1;
    };
    ASSERT_TRUE(font(0));
    // The mask keeps the bold and italic bits, so other traits of whatever font was resolved do
    // not affect the comparison.
    EXPECT_EQ(font(0)->symbolicTraits() & 3u, graphics::FontTrait::Bold | graphics::FontTrait::Italic);
    // \b0 switches off bold alone; the italic set just before it survives.
    EXPECT_EQ(font(1)->symbolicTraits() & 3u, graphics::FontTrait::Italic);
    // \fs counts half points, so 21 gives 10.5.
    EXPECT_EQ(font(2)->pointSize(), 10.5);
    EXPECT_EQ(font(3)->pointSize(), 12); // no size: the default one, not a font of size 0
    EXPECT_EQ(integer(kCTUnderlineStyleAttributeName, 4), 1);
    EXPECT_EQ(integer(kCTUnderlineStyleAttributeName, 5), -1);
    EXPECT_EQ(integer(kCTUnderlineStyleAttributeName, 6), 257);
    // Two \super words in a row add up to level 2, and \nosupersub then removes the attribute
    // instead of storing 0.
    EXPECT_EQ(integer(kCTSuperscriptAttributeName, 7), 2);
    EXPECT_EQ(integer(kCTSuperscriptAttributeName, 8), -1);
    EXPECT_EQ(integer(RVStrikeOutAttribute, 9), 1);
    // The colour table opens with a bare semicolon, which makes entry 0 empty and red entry 1.
    // Hence \cf1 is red, while \cf0 (the empty entry) and \cf7 (past the end of the table) leave
    // the run without a foreground colour.
    auto red = objectAt<graphics::UIColor>(s, kCTForegroundColorAttributeName, 10);
    ASSERT_TRUE(red);
    EXPECT_TRUE(red->isEqual(graphics::UIColor::colorWithRed(1, 0, 0)));
    EXPECT_FALSE(s.attribute(kCTForegroundColorAttributeName, 11));
    EXPECT_FALSE(s.attribute(kCTForegroundColorAttributeName, 12));
    EXPECT_TRUE(s.attribute(NSBackgroundColorAttributeName, 13));
    EXPECT_EQ(font(14)->symbolicTraits() & 3u, graphics::FontTrait::Bold);
    EXPECT_EQ(font(15)->symbolicTraits() & 3u, 0u); // \plain ends the bold
    // Text outside a table still carries the attribute, with value 0; if it were missing the
    // lambda would return -1.
    EXPECT_EQ(integer(RVIsTableAttribute, 0), 0);
}

TEST_F(KUIRTFReaderTest, ParagraphAttributes)
{
    // Each row gives paragraph control words and the resulting style. \fi is divided by 566.96,
    // \sa and \sb by 20, so \sa120 gives 6. \li is not linear: 730 becomes 730 * 80 / 1096, about
    // 53.28, while 10001 yields 730 and 10002 yields 0. \sl360 with \slmult1 is 360 / 240 = 1.5,
    // and \sl999999 falls back to 1.
    const struct {
        std::string words;
        double firstLineIndent, headIndent, lineSpacing, spacingAfter, spacingBefore;
        // Numeric alignment as the style reports it: 0 without a word, 1 for \qr, 2 for \qc, 3 for
        // \qj.
        int alignment;
    } cases[] = {
        {"", 0, 0, 1, 0, 0, 0},
        {"\\li730", 0, 730.0f * 80.0f / 1096.0f, 1, 0, 0, 0},
        {"\\li10001", 0, 730, 1, 0, 0, 0},
        {"\\li10002", 0, 0, 1, 0, 0, 0},
        {"\\fi567\\qc", 567 / 566.96, 0, 1, 0, 0, 2},
        {"\\fi-283\\qr", -283 / 566.96, 0, 1, 0, 0, 1},
        {"\\sl240\\qj", 0, 0, 1, 0, 0, 3},
        {"\\sl360\\slmult1", 0, 0, 1.5, 0, 0, 0},
        {"\\sl0", 0, 0, 0, 0, 0, 0},
        {"\\sl999999", 0, 0, 1, 0, 0, 0},
        {"\\sa120\\sb60", 0, 0, 1, 6, 3, 0},
        {"\\li99999999999\\fi-99999999999", -2147483648 / 566.96, 0, 1, 0, 0, 0}, // saturated
    };
    for (const auto& row : cases) {
        // The space before x ends the last control word and is not text, so index 0 is the x in
        // every row, including the one with no words.
        const AttributedString s = read("{\\rtf1\\pard" + row.words + " x}");
        auto style = paragraphAt(s, 0);
        ASSERT_TRUE(style) << row.words;
        EXPECT_NEAR(style->firstLineHeadIndent(), row.firstLineIndent, 1e-9) << row.words;
        // The tolerance is wider than for the other values because the expected indent is worked
        // out in float, which holds only about seven significant digits.
        EXPECT_NEAR(style->headIndent(), row.headIndent, 1e-4) << row.words;
        EXPECT_NEAR(style->minimumLineSpacing(), row.lineSpacing, 1e-9) << row.words;
        EXPECT_EQ(style->paragraphSpacing(), row.spacingAfter) << row.words;
        EXPECT_EQ(style->paragraphSpacingBefore(), row.spacingBefore) << row.words;
        EXPECT_EQ(style->alignment(), row.alignment) << row.words;
        EXPECT_EQ(style->tailIndent(), 0);
    }
}

TEST_F(KUIRTFReaderTest, PardEndsListMembershipAndParagraphValues)
{
    // \ls1 finds the list with \listid1 although there is no override table here. The \listtext
    // group shrinks to one marker character, and the backslash before the newline is a paragraph
    // break, so the second \pard begins a new paragraph.
    const AttributedString s = read(
        "{\\rtf1{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc23{\\*\\levelmarker \\{disc\\}}}"
        "{\\listname ;}\\listid1}}\\pard\\li720\\ls1\\ilvl0{\\listtext \\bullet \\tab}Item\\\n\\pard\nAfter}");
    ASSERT_EQ(s.string(), u"\uFEFFItem\nAfter");
    EXPECT_TRUE(s.attribute(RVTextEndOfAllOpenedLists, 0));
    EXPECT_TRUE(s.attribute(RVTextListsAttribute, 0));
    EXPECT_TRUE(s.attribute(RVFieldAttribute, 0));
    EXPECT_TRUE(s.attribute(RVTextIsListAttribute, 0));
    EXPECT_TRUE(s.attribute(RVTextListsAttribute, 1));
    EXPECT_FALSE(s.attribute(RVFieldAttribute, 1));
    auto lists = objectAt<platform::foundation::ObjectArray>(s, RVTextListsAttribute, 1);
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->objectAtIndex<RVCSSListStyle>(0)->type(), RVCSSListStyleTypeDisc);
    const std::size_t after = s.string().find(u"After");
    // Without the reset at \pard, the list and the \li720 indent would carry over to this
    // paragraph.
    EXPECT_FALSE(s.attribute(RVTextListsAttribute, after));
    EXPECT_FALSE(s.attribute(RVTextIsListAttribute, after));
    EXPECT_EQ(paragraphAt(s, after)->headIndent(), 0);
}

// A \levelmarker name wins over \levelnfc: number format 0 with an upper-roman marker gives upper
// roman, not decimal. Where there is no marker, the number format alone decides the kind.
TEST_F(KUIRTFReaderTest, ListKindsFromMarkersOrNumberFormats)
{
    const struct {
        std::string level;
        std::int64_t kind;
    } cases[] = {
        {"\\levelnfc0{\\*\\levelmarker \\{upper-roman\\}}", RVCSSListStyleTypeUpperRoman},
        {"\\levelnfc23{\\*\\levelmarker \\{decimal\\}.}", RVCSSListStyleTypeDecimal},
        {"\\levelnfc0", RVCSSListStyleTypeDecimal},
        {"\\levelnfc1", RVCSSListStyleTypeUpperRoman},
        {"\\levelnfc2", RVCSSListStyleTypeLowerRoman},
        {"\\levelnfc3", RVCSSListStyleTypeUpperAlpha},
        {"\\levelnfc4", RVCSSListStyleTypeLowerAlpha},
        {"\\levelnfc23", RVCSSListStyleTypeDisc},
    };
    for (const auto& row : cases) {
        const AttributedString s =
            read("{\\rtf1{\\*\\listtable{\\list{\\listlevel" + row.level + "}\\listid1}}\\ls1\\ilvl0 Item}");
        auto lists = objectAt<platform::foundation::ObjectArray>(s, RVTextListsAttribute, 0);
        ASSERT_TRUE(lists) << row.level;
        EXPECT_EQ(lists->objectAtIndex<RVCSSListStyle>(0)->type(), row.kind) << row.level;
    }
}

// Two lists of the same kind and format, in both orders of marker and list words: every item of
// one list, its marker and its text, carries that list's object, and the two lists' objects are
// not the same, though equal lists compare equal.
TEST_F(KUIRTFReaderTest, ListsOfTheSameKindKeepTheirOwnObjects)
{
    const std::string table =
        "{\\rtf1{\\*\\listtable{\\list{\\listlevel\\levelnfc23}\\listid1}{\\list{\\listlevel\\levelnfc23}\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}{\\listoverride\\listid2\\ls2}}";
    // Builds one item with its marker group either before or after \pard\lsN. With the marker
    // first, the reader meets it before the words that name its list, so it has to be matched to
    // the right list later.
    auto item = [](bool markerFirst, int list, const char* letter) {
        const std::string words = "\\pard\\ls" + std::to_string(list) + " ";
        const std::string marker = "{\\listtext \\u8226 ?\\tab}";
        return (markerFirst ? marker + words : words + marker) + letter + "\\par ";
    };
    for (bool markerFirst : {false, true}) {
        std::string rtf = table;
        for (int list : {1, 2}) {
            for (const char* letter : {"a", "b", "c"})
                rtf += item(markerFirst, list, letter);
            // A paragraph outside any list follows each list, so the second list does not start
            // directly after the first one's last item.
            rtf += "\\pard between\\par ";
        }
        const AttributedString s = read(rtf + "}");
        // The innermost list of each item's marker and letter, in order.
        std::vector<const platform::foundation::Object*> listOf;
        const std::u16string text = s.string();
        // Steps from one paragraph start to the next. This needs text that ends in a line break,
        // as \par gives here: start then reaches the size and the loop stops, whereas a failed
        // find would wrap npos + 1 round to 0 and begin again.
        for (std::size_t start = 0; start < text.size(); start = text.find(u'\n', start) + 1) {
            if (text.compare(start, 7, u"between") == 0)
                continue;
            // The marker is one character, so start is the marker and start + 1 the item's letter.
            for (std::size_t i : {start, start + 1}) {
                // Takes the list array from whichever of the two attributes the character has.
                auto lists = objectAt<platform::foundation::ObjectArray>(s, RVTextIsListAttribute, i);
                if (!lists)
                    lists = objectAt<platform::foundation::ObjectArray>(s, RVTextListsAttribute, i);
                ASSERT_TRUE(lists && lists->count() > 0) << markerFirst << " at " << i;
                // Raw pointers are enough because the comparison is by identity and the string,
                // alive until the end of this pass, owns the objects.
                listOf.push_back(lists->objects().back().get());
            }
        }
        // Two lists of three items with two characters each make 12 entries: 0 to 5 belong to the
        // first list and 6 to 11 to the second, which the loop below relies on.
        ASSERT_EQ(listOf.size(), 12u) << markerFirst; // six markers and six letters
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(listOf[i], listOf[0]) << markerFirst << " " << i;
            EXPECT_EQ(listOf[6 + i], listOf[6]) << markerFirst << " " << i;
        }
        // Establishes that there are two separate objects before the next line compares them by
        // value; otherwise equality could just mean an object compared with itself.
        ASSERT_NE(listOf[0], listOf[6]) << markerFirst;
        EXPECT_TRUE(*static_cast<const RVCSSListStyle*>(listOf[0]) == *static_cast<const RVCSSListStyle*>(listOf[6]));
    }
}

TEST_F(KUIRTFReaderTest, FontAndColourTables)
{
    // The table is written without braces, each entry ending at its semicolon. \f1 is left out on
    // purpose of the entries, so the letter a shows which font stands in for a missing number.
    const AttributedString s =
        read("{\\rtf1{\\fonttbl\\f0\\fnil\\fcharset0 Helvetica;\\f2\\fnil\\fcharset204 Georgia;"
             "\\f3 TimesNewRomanMS;\\f4 Chalkboard;\\f2000000000 Huge;}\\f1 a\\f2 b\\f3 c\\f4 d\\f2000000000 e}");
    ASSERT_EQ(s.string(), u"abcde");
    auto name = [&](std::size_t i) { return objectAt<graphics::UIFont>(s, kCTFontAttributeName, i)->fontName(); };
    // Expected names also go through createWithName, so the test compares resolved fonts and does
    // not depend on how a font reports its name. The rows for c and d show two names being
    // replaced: TimesNewRomanMS and Chalkboard.
    EXPECT_EQ(name(0), graphics::UIFont::createWithName("Helvetica", 12).fontName());
    EXPECT_EQ(name(1), graphics::UIFont::createWithName("Georgia", 12).fontName());
    EXPECT_EQ(name(2), graphics::UIFont::createWithName("TimesNewRomanPSMT", 12).fontName());
    EXPECT_EQ(name(3), graphics::UIFont::createWithName("ChalkboardSE-Regular", 12).fontName());
    EXPECT_EQ(name(4), name(0)); // a font number beyond the cap has no entry
}

// A note takes up one U+FEFF in the body and its text moves into the attachment as UTF-8. Escaped
// braces are content, not group ends, and formatting inside the note is dropped while its
// characters stay.
TEST_F(KUIRTFReaderTest, NotesAreDecodedWithTheBodyEscapesAndKeepTheirBraces)
{
    const struct {
        std::string rtf;
        std::string contents;
        std::string type;
        // Comes from \atnid, not \atnauthor: in the annotation row the two differ, and the
        // expected name is the \atnid one with its accented letter.
        std::string author;
    } cases[] = {
        {"{\\rtf1 a{\\*\\footnote {\\chftn} A \\'e9}b}", "A \xC3\xA9", "footnote", ""},
        {"{\\rtf1 a{\\*\\footnote {\\chftn} it\\rquote s \\{x\\} {\\i y}}b}", "it\xE2\x80\x99s {x} y", "footnote", ""},
        {"{\\rtf1 a{{\\*\\atnid Ann \\'e9}{\\*\\atnauthor Ann}\\chatn{\\*\\annotation {\\*\\atnref} Note\\}}}b}",
         "Note}", "annotation", "Ann \xC3\xA9"},
    };
    for (const auto& row : cases) {
        const AttributedString s = read(row.rtf);
        EXPECT_EQ(s.string(), u"a\uFEFFb") << row.rtf;
        auto note = objectAt<RVObjectTextAttachment>(s, NSAttachmentAttributeName, 1);
        ASSERT_TRUE(note) << row.rtf;
        EXPECT_EQ(note->contentsString(), row.contents) << row.rtf;
        EXPECT_EQ(note->attributes().at(std::string(RVAttachmentTypeKey)), row.type);
        if (row.type == "annotation") {
            EXPECT_EQ(note->attributes().at(std::string(RVAnnotationAuthorKey)), row.author);
        }
        // The attachment must stop at its own character and not spread to the b that follows.
        EXPECT_FALSE(s.attribute(NSAttachmentAttributeName, 2)) << row.rtf;
    }
    // A comment at the very start carries its attachment on the first character; an empty
    // note makes none.
    EXPECT_TRUE(attachmentAt(read("{\\rtf1 {\\*\\annotation {\\*\\atnref} C}x}"), 0));
    EXPECT_EQ(read("{\\rtf1 {\\*\\footnote {\\chftn} }x}").string(), u"x");
}

TEST_F(KUIRTFReaderTest, TheCommentAuthorBelongsToOneParse)
{
    // The result is thrown away; this parse is there for the author it might leave behind.
    read("{\\rtf1 {\\*\\atnid First}\\chatn{\\*\\annotation {\\*\\atnref} C}x}");
    const AttributedString s = read("{\\rtf1 \\chatn{\\*\\annotation {\\*\\atnref} C}x}");
    auto note = objectAt<RVObjectTextAttachment>(s, NSAttachmentAttributeName, 0);
    ASSERT_TRUE(note);
    // The key has to be present with an empty value, since at() would throw if the parse had left
    // it out.
    EXPECT_EQ(note->attributes().at(std::string(RVAnnotationAuthorKey)), "");
}

TEST_F(KUIRTFReaderTest, Pictures)
{
    // The hex data is broken up by spaces, a tab and newlines, which the reader must skip: the
    // digits still make the four bytes FF D8 FF E0.
    const std::string pict = "{\\pict\\jpegblip\\wraptext1\\picw1200\\pich1200\\picwgoal1200\\pichgoal600\n"
                             "ff d8\n ff\te0\n} ";
    // The space that the writer puts between the picture group and its enclosing group's end
    // is no text; any other space after a picture is.
    const AttributedString s = read("{\\rtf1 {" + pict + "}}");
    ASSERT_EQ(s.string(), u"\uFEFF");
    EXPECT_EQ(read("{\\rtf1 {" + pict + "} x}").string(), u"\uFEFF x");
    EXPECT_EQ(read("{\\rtf1 {" + pict + "x}}").string(), u"\uFEFF x");
    EXPECT_EQ(read("{\\rtf1 {\\pict\\pngblip 01} \\b }").string(), u"\uFEFF ");
    auto image = objectAt<RVImageTextAttachment>(s, NSAttachmentAttributeName, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->contentsString(), std::string("\xFF\xD8\xFF\xE0"));
    // The goal sizes set the display size, not \picw and \pich. Here 1200 by 600 becomes 100 by
    // 50, a twelfth, while the picture with a file name further down is scaled by a twentieth.
    EXPECT_EQ(image->displaySize(), (graphics::Size{100, 50}));
    EXPECT_EQ(image->wrapAlignment(), 1);

    // Text between two pictures stays; the second's wrap number is not the first's.
    const AttributedString two =
        read("{\\rtf1 {\\pict\\pngblip\\picwgoal120\\pichgoal120 0102}mid{\\pict\\wraptext2\\pngblip 0304}}");
    // The text between the pictures puts the second one at index 4: marker, m, i, d, marker.
    ASSERT_EQ(two.string(), u"\uFEFFmid\uFEFF");
    EXPECT_EQ(objectAt<RVImageTextAttachment>(two, NSAttachmentAttributeName, 0)->wrapAlignment(), 0);
    EXPECT_EQ(objectAt<RVImageTextAttachment>(two, NSAttachmentAttributeName, 4)->wrapAlignment(), 2);

    // A run built from the group's cached attributes still takes the picture.
    const AttributedString cached = read("{\\rtf1 a{\\pict\\pngblip 0102}b}");
    ASSERT_EQ(cached.string(), u"a\uFEFFb");
    EXPECT_TRUE(attachmentAt(cached, 1));
    EXPECT_FALSE(attachmentAt(cached, 2));

    // With file information: goals in twips, the original sizes kept.
    const AttributedString shape = read("{\\rtf1 {\\*\\shppict {\\pict {\\*\\nisusfilename photo.jpg} \\picw640 "
                                        "\\pich480 \\picwgoal6000 \\pichgoal4000 \\jpegblip abcd}}\n}");
    auto shaped = objectAt<RVImageTextAttachment>(shape, NSAttachmentAttributeName, 0);
    ASSERT_TRUE(shaped);
    EXPECT_EQ(shaped->displaySize(), (graphics::Size{300, 200}));
    // The goals are kept unscaled here, whereas the display size is 6000 / 20 = 300 by 4000 / 20 =
    // 200.
    EXPECT_EQ(shaped->originalDisplaySize(), (graphics::Size{6000, 4000}));
    EXPECT_EQ(shaped->fileInfo(), "photo.jpg");
    EXPECT_EQ(shaped->fileType(), "jpegblip");

    EXPECT_EQ(read("{\\rtf1 {\\pict\\pngblip }x}").string(), u"x");         // no data, no picture
    EXPECT_EQ(read("{\\rtf1 {\\pict\\wmetafile8 0102}x}").string(), u"x");  // a metafile
}

TEST_F(KUIRTFReaderTest, PictureFilesAreOnlyPlainNames)
{
    // The two bytes C2 AC are U+00AC in UTF-8. That character stays in the text and carries the
    // attachment, unlike embedded pictures, which add a U+FEFF.
    const AttributedString s = read("{\\rtf1 {{\\NeXTGraphic pic 1.png \\width320 \\height200}\xC2\xAC}}");
    ASSERT_EQ(s.string(), u"\u00AC");
    auto file = attachmentAt(s, 0);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->contentURL());
    EXPECT_EQ(file->contentURL()->path(), "pic 1.png");
    EXPECT_EQ(file->displaySize(), (graphics::Size{320, 200}));
    // A name that contains a slash or backslash, or is just two dots, yields no attachment. The
    // last one reaches the reader as two backslashes, which RTF reads as one.
    for (const char* name : {"/etc/passwd", "../secret.png", "..", "a\\\\b.png"}) {
        const AttributedString refused =
            read(std::string("{\\rtf1 {{\\NeXTGraphic ") + name + " \\width1 \\height1}\xC2\xAC}}");
        EXPECT_FALSE(attachmentAt(refused, 0)) << name;
    }
}

TEST_F(KUIRTFReaderTest, HyperlinkFields)
{
    // The rows vary how the instruction is written: nested groups, extra spaces, and the \l
    // switch, whose target becomes a fragment such as #top. The VBScript row shows that neither a
    // leading space nor letter case changes how a scheme is recognised.
    const struct {
        std::string rtf;
        std::string url; // "" for no link on "link"
    } cases[] = {
        {"{\\field{\\*\\fldinst{HYPERLINK \"http://x.example/\"}}{\\fldrslt link}}", "http://x.example/"},
        {"{\\field{\\*\\fldinst {\\rtlch  HYPERLINK  \"http://y.example/\" }}{\\fldrslt {link}}}", "http://y.example/"},
        {"{\\field{\\*\\fldinst HYPERLINK \\\\l \"top\"}{\\fldrslt link}}", "#top"},
        {"{\\field{\\*\\fldinst{HYPERLINK \"http://x.example/\"}}{\\fldrslt a}}"
         "{\\field{\\*\\fldinst{PAGE}}{\\fldrslt link}}",
         ""}, // a field that is not a link does not take the previous target
        {"{\\field{\\*\\fldinst{INDEX x}}{\\fldrslt link}}", ""},
        // Addresses that run a script when followed give no link; the text stays.
        {"{\\field{\\*\\fldinst{HYPERLINK \"javascript:alert(1)\"}}{\\fldrslt link}}", ""},
        {"{\\field{\\*\\fldinst{HYPERLINK \" VBScript:msgbox(1)\"}}{\\fldrslt link}}", ""},
        {"{\\field{\\*\\fldinst{HYPERLINK \"data:text/html,x\"}}{\\fldrslt link}}", ""},
    };
    for (const auto& row : cases) {
        // The trailing word lies outside the field, so the check on the last character proves that
        // the link ends with its field.
        const AttributedString s = read("{\\rtf1 " + row.rtf + " after}");
        const std::size_t at = s.string().find(u"link");
        ASSERT_NE(at, std::u16string::npos) << row.rtf;
        auto url = objectAt<platform::foundation::URL>(s, RVLinkAttribute, at);
        EXPECT_EQ(url ? url->absoluteString() : "", row.url) << row.rtf;
        EXPECT_FALSE(s.attribute(RVLinkAttribute, s.length() - 1)) << row.rtf;
    }
}

TEST_F(KUIRTFReaderTest, RepeatedSpacingLeavesTheLastValueInTheUserDefaults)
{
    struct Case {
        std::string rtf;
        double after, before;
    };
    // Spacing is divided by 20 as it is stored: \sa120 gives 6 and \sb60 gives 3. The second row
    // goes 6, 12, 6, so a reader that skipped values it had already written would wrongly leave
    // 12.
    const std::vector<Case> cases = {
        {"\\sa120\\sb60 a\\par\\sa120\\sb60 b", 6, 3},
        {"\\sa120 a\\par\\sa240 b\\par\\sa120 c", 6, 0}, // back to an earlier value
        {"\\sb240 a\\par\\sb0 b\\par\\sb0 c", 99, 0}, // no spacing after: the value from elsewhere stays
    };
    for (const auto& row : cases) {
        // Values from elsewhere: each parse writes its own, even one it wrote in an earlier parse.
        defaults->setDouble(99, "vellumixParagraphSpacing");
        defaults->setDouble(99, "vellumixParagraphSpacingBefore");
        // The leading \sb0 makes every row set the spacing before, which is why the second row
        // expects 0 there and not the planted 99.
        read("{\\rtf1\\sb0 " + row.rtf + "}");
        EXPECT_EQ(defaults->doubleForKey("vellumixParagraphSpacing"), row.after) << row.rtf;
        EXPECT_EQ(defaults->doubleForKey("vellumixParagraphSpacingBefore"), row.before) << row.rtf;
    }
}

TEST_F(KUIRTFReaderTest, PageValuesGoToTheUserDefaults)
{
    // Planted as leftovers of an earlier document; the parse below has no header or footer and
    // must remove both keys, not just leave them alone.
    defaults->setString("old", "currentDocumentHeaderControl");
    defaults->setString("old", "currentDocumentFooterControl");
    read("{\\rtf1\\margl1440\\margr1440\\margt567\\margb0 \\sa130\\sb60 x}");
    EXPECT_NEAR(defaults->doubleForKey("vellumixPageMarginRight"), 1440 / 566.96, 1e-12);
    EXPECT_NEAR(defaults->doubleForKey("vellumixPageMarginTop"), 567 / 566.96, 1e-12);
    // 130 / 20 is 6.5, but the stored value is the whole number 6.
    EXPECT_EQ(defaults->doubleForKey("vellumixParagraphSpacing"), 6);
    EXPECT_EQ(defaults->doubleForKey("vellumixParagraphSpacingBefore"), 3);
    // A document without a header leaves none behind from an earlier one.
    EXPECT_FALSE(defaults->hasKey("currentDocumentHeaderControl"));
    EXPECT_FALSE(defaults->hasKey("currentDocumentFooterControl"));

    // Header and footer groups go to the defaults and add nothing to the body. Escapes in them are
    // decoded first, so the footer's \} and \{ become plain braces and \rquote becomes a UTF-8
    // quotation mark.
    const AttributedString s = read("{\\rtf1{\\*\\pageHeader Helvetica::12px::right::black::0.5::YES::[title]}\n"
                                    "{\\*\\pageFooter a\\}b\\rquote \\{c}\nbody}");
    EXPECT_EQ(s.string(), u"body");
    EXPECT_EQ(defaults->stringForKey("currentDocumentHeaderControl"),
              "Helvetica::12px::right::black::0.5::YES::[title]");
    EXPECT_EQ(defaults->stringForKey("currentDocumentFooterControl"), "a}b\xE2\x80\x99{c");
}

// The mark is a string that lasts until the word occurs again. A parameter of 0 does not remove it
// but changes it to "-1", so b and c both carry the attribute and a, which comes before the word,
// does not.
TEST_F(KUIRTFReaderTest, FootnoteTableMarksEveryLaterRun)
{
    const AttributedString s = read("{\\rtf1 a\\footnotetable b\\footnotetable0 c}");
    ASSERT_EQ(s.string(), u"abc");
    EXPECT_FALSE(s.attribute(RVTextIsFootnoteTableAttribute, 0));
    EXPECT_EQ(*s.attribute(RVTextIsFootnoteTableAttribute, 1)->string(), "1");
    EXPECT_EQ(*s.attribute(RVTextIsFootnoteTableAttribute, 2)->string(), "-1");
}

TEST_F(KUIRTFReaderTest, HostileInputEndsWithAResult)
{
    // The x sits 100,000 groups deep and the y back in the outer group; both must survive. A
    // reader that made a nested call per group would need as many stack frames.
    const std::string deep = "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "y}";
    EXPECT_EQ(read(deep).string(), u"xy");
    EXPECT_EQ(read(std::string(100000, '{') + "x").string(), u"x");
    EXPECT_EQ(read(std::string(100000, '}') + "x").string(), u"x");
    // The declared length is far beyond the two bytes present. The picture is made from what is
    // there, and the missing group ends are supplied at the end of input, as for the note below.
    EXPECT_EQ(read("{\\rtf1 {\\pict\\pngblip\\bin999999999 \x01\x02").string(), u"\uFEFF");
    EXPECT_EQ(read("{\\rtf1 {\\*\\footnote unterminated").string(), u"\uFEFF");
    EXPECT_TRUE(KUIRTFReader::parseRTFString("").string().empty());
}

TEST_F(KUIRTFReaderTest, ParsesOnTwoThreadsDoNotMeet)
{
    // One thread reads links and comments, the other plain text; neither sees the other's.
    auto linked = [] {
        for (int i = 0; i < 50; ++i) {
            // The field result holds a picture and an x, so index 0 carries the attachment and
            // index 1 the link.
            AttributedString s = KUIRTFReader::parseRTFString(
                "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://a.example/\"}}{\\fldrslt {\\pict\\pngblip 01}x}}}");
            if (!s.attribute(RVLinkAttribute, 1) || !s.attribute(NSAttachmentAttributeName, 0))
                return false;
        }
        return true;
    };
    // Has a \fldrslt with no instruction of its own, so a link on y could only come from state
    // shared with the other parse. Fifty rounds on each side make it likely that the parses
    // overlap.
    auto plain = [] {
        for (int i = 0; i < 50; ++i) {
            AttributedString s = KUIRTFReader::parseRTFString("{\\rtf1 {\\fldrslt y}z}");
            if (s.attribute(RVLinkAttribute, 0) || s.attribute(NSAttachmentAttributeName, 0))
                return false;
        }
        return true;
    };
    // Each thread writes its own flag, and the flags are read only after both joins, so they need
    // no lock.
    bool first = false, second = false;
    std::thread a([&] { first = linked(); });
    std::thread b([&] { second = plain(); });
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// Prefixes the rtf directory; the qualified call reaches the shared helper of the same name and
// not this function again.
std::string fixture(const std::string& name) { return quill::test::fixture("rtf/" + name); }

TEST_F(KUIRTFReaderTest, ReadsAFileInTheFormOtherProgramsWrite)
{
    const std::string rtf = fixture("word-style.rtf");
    // Stops here if the fixture gives no content, as the checks below would then fail in confusing
    // ways.
    ASSERT_FALSE(rtf.empty());
    const AttributedString s = read(rtf);
    // Drops the U+FEFF placeholders so that the expected text file needs to hold only the readable
    // characters.
    std::u16string text;
    for (const char16_t c : s.string()) {
        if (c != u'\uFEFF')
            text.push_back(c);
    }
    EXPECT_EQ(utf8(text), fixture("word-style.txt"));
    EXPECT_FALSE(defaults->hasKey("currentDocumentHeaderControl"));
    const std::u16string& all = s.string();
    auto url = objectAt<platform::foundation::URL>(s, RVLinkAttribute, all.find(u"link"));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://example.com/");
    auto lists = objectAt<platform::foundation::ObjectArray>(s, RVTextListsAttribute, all.find(u"First"));
    ASSERT_TRUE(lists);
    EXPECT_EQ(lists->objectAtIndex<RVCSSListStyle>(0)->type(), RVCSSListStyleTypeDecimal);
    // The picture's placeholder is the character directly before the word "after" in the
    // unfiltered text, so the search uses the full string and not the stripped copy.
    auto image = objectAt<RVImageTextAttachment>(s, NSAttachmentAttributeName, all.find(u"after") - 1);
    ASSERT_TRUE(image);
    // The escape ends at P, which is no hex digit, so this is four bytes.
    EXPECT_EQ(image->contentsString(), "\x89PNG");
    EXPECT_EQ(image->displaySize(), (graphics::Size{10, 5}));
}

} // namespace
} // namespace quill
