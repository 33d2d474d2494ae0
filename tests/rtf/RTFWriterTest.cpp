/*
 * Checks the text that KUIRTFWriter produces, mostly by exact comparison, so a change in word
 * order or spacing fails a test. Most tests are tables: each row's runs go through makeText and
 * writeRTF, and the result is compared whole, or after bodyOf has cut off the header and tables.
 * The expected strings follow the writer's order: header line, font table, colour table, \pard,
 * then the body, where a word appears when a value differs from the run before. The fixture
 * installs in-memory settings around each test that uses it, and one test calls
 * rtf::detail::runValues directly without writing a file.
 */
#include "RTFWriterTestSupport.h"

#include "platform/graphics/TextAttributes.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rtf/KUIRTFWriterAttributes.h"

#include <cmath>
#include <functional>
#include <limits>

using namespace quill;
using namespace quill::rtftest;

namespace {

// Exists to give the suite its name; SetUp and TearDown come from InMemoryDefaults, so each TEST_F
// below starts with a new settings store.
class RTFWriter : public InMemoryDefaults {};

// The body of a text whose first paragraph has no style: "\ql" and a line feed, then the first
// run's words.
std::string plainBody(const std::string& text) { return "\\ql\n\\f0\\fs24 \\cf0 " + text + "}"; }

} // namespace

// Pins the frame that the other tests take for granted. A text without runs gets an empty font
// table and no \ql, yet still the two fixed colours.
TEST_F(RTFWriter, WholeFiles)
{
    struct Row {
        const char* name;
        std::vector<TextRun> runs;
        std::string expected;
    };
    // In the last row Georgia-Bold is met first and becomes \f0, Helvetica becomes \f1, and the
    // third run returns to \f0 without a second table entry. Sizes count half points, so 14 points
    // give \fs28 and the default 12 give \fs24.
    const Row rows[] = {
        {"empty", {}, DefaultHeader + "{\\fonttbl}\n" + BlackWhiteTable + "}"},
        {"plain", {{u"Hi", {}}}, DefaultHeader + HelveticaTable + BlackWhiteTable + plainBody("Hi")},
        {"two paragraphs in one run", {{u"A\nB", {}}},
         DefaultHeader + HelveticaTable + BlackWhiteTable + plainBody("A\\\nB")},
        {"fonts in order of first use",
         {{u"a", {{std::string(kCTFontAttributeName), font("Georgia-Bold", 14, pg::FontTrait::Bold)}}},
          {u"b", {}},
          {u"c", {{std::string(kCTFontAttributeName), font("Georgia-Bold", 14, pg::FontTrait::Bold)}}}},
         DefaultHeader + "{\\fonttbl\\f0\\fnil\\fcharset0 Georgia-Bold;\\f1\\fnil\\fcharset0 Helvetica;}\n" +
             BlackWhiteTable + "\\ql\n\\f0\\b\\fs28 \\cf0 a\\f1\\b0\\fs24 b\\f0\\b\\fs28 c}"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(writeRTF(makeText(row.runs)), row.expected) << row.name;
}

// Compares the first line of the file alone, since the margins and the view size are written
// there.
TEST_F(RTFWriter, MarginsAndHeaderLine)
{
    struct Row {
        const char* left;
        const char* right;
        const char* top;
        const char* bottom;
        bool newBlank;
        const char* expected;
    };
    // Left, top and bottom are centimetres at 567 units each, so "2" gives 1134. The right value
    // counts from the left edge of a 21.59 cm page: 21.59 - 19.05 = 2.54 cm gives 1440, and 21.59
    // or more gives 0. Left and right both "0" count as unset and yield 1440 each, while a top of
    // "0" stays 0. The 2147483520 in the last row is the largest single-precision number below
    // 2^31.
    const Row rows[] = {
        {nullptr, nullptr, nullptr, nullptr, false, "\\margl1440\\margr1440\\margt1440\\margb1440"},
        {"2", "19.05", nullptr, nullptr, false, "\\margl1134\\margr1440\\margt1440\\margb1440"},
        {"1", "21.59", nullptr, nullptr, false, "\\margl567\\margr0\\margt1440\\margb1440"},
        {"1", "30", nullptr, nullptr, false, "\\margl567\\margr0\\margt1440\\margb1440"},
        {nullptr, nullptr, "0", "1", false, "\\margl1440\\margr1440\\margt0\\margb567"},
        {nullptr, nullptr, "1", "33.02", false, "\\margl1440\\margr1440\\margt567\\margb0"},
        {"0", "0", "2.54", "2.54", false, "\\margl1440\\margr1440\\margt1440\\margb1440"},
        // A new blank document keeps the default left and right margins, not top and bottom.
        {"1", "19.05", "1", "1", true, "\\margl1440\\margr1440\\margt567\\margb567"},
        // Text that is no number reads as 0; a huge number stays a 32-bit number.
        {"abc", "19.05", nullptr, nullptr, false, "\\margl0\\margr1440\\margt1440\\margb1440"},
        {"nan", "inf", nullptr, nullptr, false, "\\margl1440\\margr1440\\margt1440\\margb1440"},
        {"1e30", "19.05", nullptr, nullptr, false, "\\margl2147483520\\margr1440\\margt1440\\margb1440"},
    };
    for (const Row& row : rows) {
        Attributes document;
        // A null pointer leaves the attribute out altogether, which is a different case from "0":
        // a missing top margin gives \margt1440, a top of "0" gives \margt0.
        auto put = [&](std::string_view key, const char* value) {
            if (value)
                document[std::string(key)] = value;
        };
        put(RVDocumentLeftMarginAttribute, row.left);
        put(RVDocumentRightMarginAttribute, row.right);
        put(RVDocumentTopMarginAttribute, row.top);
        put(RVDocumentBottomMarginAttribute, row.bottom);
        // The document attributes travel on the run itself, so the text needs at least one
        // character to carry them.
        std::string rtf = writeRTF(makeText({{u"x", document}}), false, std::nullopt, row.newBlank);
        // The cut keeps the line feed, so the comparison also proves that nothing follows \rin0 on
        // the line.
        EXPECT_EQ(rtf.substr(0, rtf.find('\n') + 1),
                  std::string("{\\rtf1\\ansi\\ansicpg1252\\paperw11900\\paperh16840") + row.expected +
                      "\\vieww18540\\viewh17280\\viewscale100\\lin0\\rin0\n")
            << (row.left ? row.left : "-") << " " << (row.right ? row.right : "-");
    }
}

TEST_F(RTFWriter, DocumentGroups)
{
    // The background shape is split around the value of fillColor, the one part that varies
    // between rows. These strings must match the writer byte for byte, down to the space after
    // \background.
    const std::string background = "{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0"
                                   "\\shpfhdr0\\shpbxmargin\\shpbymargin\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1025"
                                   "{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
                                   "{\\sp{\\sn fillColor}{\\sv ";
    const std::string backgroundEnd = "}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv 0}}{\\sp{\\sn fLine}"
                                      "{\\sv 0}}{\\sp{\\sn bWMode}{\\sv 9}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\n";
    struct Row {
        Attributes document;
        std::string afterHeader; // between the header line and the font table
        std::string afterTables; // between the colour table and the body
    };
    // The colour number holds red in its low byte, so "FF0000" becomes 255 and "FFFFFF" becomes
    // 16777215. Text that is no colour reads as 0, and both groups are still written. The same
    // number must appear in \papercolor before the font table and in the shape after the colour
    // table.
    const Row rows[] = {
        {{{"papercolor", "FFFFFF"}}, "{\\papercolor16777215}\n", background + "16777215" + backgroundEnd},
        {{{"papercolor", "FF0000"}}, "{\\papercolor255}\n", background + "255" + backgroundEnd},
        {{{"papercolor", "zz"}}, "{\\papercolor0}\n", background + "0" + backgroundEnd},
        // Header and footer texts are escaped like body text, so they cannot end their group.
        {{{"pageHeader", "a}b\\c{\xE2\x80\x99"}, {"pageFooter", "\xC3\xA9 p."}},
         "",
         "{\\*\\pageHeader a\\}b\\\\c\\{\\rquote }\n{\\*\\pageFooter \\'e9 p.}\n"},
    };
    for (const Row& row : rows) {
        std::string rtf = writeRTF(makeText({{u"x", row.document}}));
        EXPECT_EQ(rtf, DefaultHeader + row.afterHeader + HelveticaTable + BlackWhiteTable + row.afterTables +
                           plainBody("x"));
    }

    // The bookmark form of the header line; the bookmark cannot end the line's group.
    std::string rtf = writeRTF(makeText({{u"x", {{"xebookmark", "m}k"}}}}));
    // Leaves the line feed out of the cut, unlike the margin test. With a bookmark the view size
    // also changes, to 10800 by 8400, and the closing brace in the bookmark comes out as \}.
    EXPECT_EQ(rtf.substr(0, rtf.find('\n')),
              "{\\rtf1\\ansi\\ansicpg1252\\paperw11900\\paperh16840\\margl1440\\margr1440\\margt1440\\margb1440"
              "\\vieww10800\\viewh8400\\viewscale100\\lin0\\rin0\\xebookmarkm\\}k");
}

TEST_F(RTFWriter, CharacterEscapes)
{
    struct Row {
        std::u16string text;
        std::string expected;
    };
    // Units from U+00A0 to U+00FF take the two-digit hex form, but U+0080 and U+0085 take the
    // decimal form. A character outside the basic plane is written as its two surrogates, so
    // U+1F600 gives 55357 and 56832. Numbers above 32767 stay positive, as 65533 shows. A line
    // separator is written like a line feed, and the object replacement character U+FFFC writes
    // nothing.
    const Row rows[] = {
        {u"a{b}c\\d", "a\\{b\\}c\\\\d"},
        {u"~ !", "~ !"},
        {u"\u00E9\u00A0\u00FF", "\\'e9\\'a0\\'ff"},
        {u"\u20AC", "\\u8364?"},
        {u"\u0085\u0080", "\\u133?\\u128?"},
        {u"\U0001F600", "\\u55357?\\u56832?"},
        {u"\ufffd", "\\u65533?"},
        {u"\t", "\\tab "},
        {u"\u2013\u2014", "\\endash \\emdash "},
        {u"\u2018\u2019\u201C\u201D", "\\lquote \\rquote \\ldblquote \\rdblquote "},
        {u"\u2022\u2026", "\\bullet \\u8230\\'85"},
        {u"a\u2028b", "a\\\nb"},
        {u"a\uFFFCb", "ab"},
        {u"\r\x7f", "\\\r\\\x7f"},
        {u"1st", "1st"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bodyOf(writeRTF(makeText({{row.text, {}}}))), plainBody(row.expected)) << row.expected;
}

TEST_F(RTFWriter, EscapesAnywhereInLongText)
{
    // Long plain text is scanned in blocks; each escape must be found at every place in a block.
    struct Row {
        char16_t unit;
        std::string expected;
    };
    // Space and tilde are the two ends of the printable ASCII range and must pass unchanged, while
    // their neighbours \x1f and \x7f are escaped. An off-by-one error in a range check would
    // therefore fail here.
    const Row rows[] = {
        {u'\\', "\\\\"},   {u'{', "\\{"},           {u'}', "\\}"},         {u'\x1f', "\\\x1f"},
        {u'\x7f', "\\\x7f"}, {u'\u00E9', "\\'e9"},   {u'\u8000', "\\u32768?"}, {u'\uFFFF', "\\u65535?"},
        {u'\u2014', "\\emdash "}, {u' ', " "},        {u'~', "~"},
    };
    for (const Row& row : rows) {
        // The text has 43 units and the changed one moves through places 0 to 39, so at least
        // three plain units always follow it and must survive.
        for (std::size_t at = 0; at < 40; ++at) {
            std::u16string text = u"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFG";
            text[at] = row.unit;
            // The pieces before and after the changed unit are plain ASCII, so copying them unit
            // by unit into a narrow string loses nothing. At place 0 the first piece is empty.
            std::string expected(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at));
            expected += row.expected;
            expected.append(text.begin() + static_cast<std::ptrdiff_t>(at) + 1, text.end());
            EXPECT_EQ(bodyOf(writeRTF(makeText({{text, {}}}))), plainBody(expected)) << row.expected << " at " << at;
        }
    }
}

TEST_F(RTFWriter, LongTextIsWrittenWhole)
{
    // Text far longer than the writer's working chunk, with escapes falling on every boundary.
    struct Row {
        std::u16string piece;
        std::string expected;
    };
    const Row rows[] = {
        {u"ab\u00E9{\u201C", "ab\\'e9\\{\\ldblquote "},
        {u"plain words ", "plain words "},
        {u"\u65E5\u672C", "\\u26085?\\u26412?"},
    };
    for (const Row& row : rows) {
        std::u16string text;
        std::string expected;
        // The pieces are 5, 12 and 2 units long, so their repeats meet a chunk boundary at
        // different points. The first piece grows from 5 units to 19 bytes, which makes 15000
        // units of input and 57000 bytes of output.
        for (int i = 0; i < 3000; ++i) {
            text += row.piece;
            expected += row.expected;
        }
        EXPECT_EQ(bodyOf(writeRTF(makeText({{text, {}}}))), plainBody(expected)) << row.expected;
    }
}

// A plain TEST, without the settings fixture, because runValues is called here with nothing but a
// dictionary.
TEST(RTFWriterRunValues, EveryNameTheWriterReadsIsFound)
{
    using rtf::detail::RunValues;
    // Pairs each attribute name with a pointer to the RunValues member it must fill. The struct is
    // not enumerated anywhere here, so a newly added member goes untested until it gets a row.
    const std::pair<std::string_view, const fd::AttributeValue* RunValues::*> rows[] = {
        {kCTFontAttributeName, &RunValues::font},
        {RVStrikeOutAttribute, &RunValues::strike},
        {RVTextIsFootnoteTableAttribute, &RunValues::footnoteTable},
        {RVLinkAttribute, &RunValues::link},
        {RVTextListsAttribute, &RunValues::lists},
        {RVFieldAttribute, &RunValues::field},
        {RVListEndAttribute, &RunValues::listEnd},
        {RVListSublevelEndAttribute, &RunValues::sublevelEnd},
        {RVPageBreakAttribute, &RunValues::pageBreak},
        {RVHorizontalRuleStyleAttribute, &RunValues::horizontalRule},
        {platform::graphics::NSAttachmentAttributeName, &RunValues::attachment},
        {kCTUnderlineStyleAttributeName, &RunValues::underline},
        {kCTSuperscriptAttributeName, &RunValues::superscript},
        {kCTForegroundColorAttributeName, &RunValues::foreground},
        {NSBackgroundColorAttributeName, &RunValues::background},
        {kCTParagraphStyleAttributeName, &RunValues::paragraphStyle},
    };
    // Each name with its own value, among names of the same lengths that the writer ignores.
    fd::AttributeDictionary attributes{{"NSFonX", 1}, {"XVTextLists", 2}, {"A", 3}, {std::string(40, 'N'), 4}};
    // Row i stores 100 + i, so the sixteen values run from 100 to 115 and differ from the 1 to 4
    // of the ignored names. Two members filled from each other's names would show up as wrong
    // numbers.
    for (std::size_t i = 0; i < std::size(rows); ++i)
        attributes.emplace(std::string(rows[i].first), static_cast<std::int64_t>(100 + i));
    const RunValues values = rtf::detail::runValues(attributes);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const fd::AttributeValue* value = values.*(rows[i].second);
        // Has to be an ASSERT: the next check dereferences the pointer, so the test must stop here
        // when a name was not found.
        ASSERT_NE(value, nullptr) << rows[i].first;
        EXPECT_EQ(value->integerValue(), static_cast<std::int64_t>(100 + i)) << rows[i].first;
    }
    // With the similar name alone in the dictionary, the font member must stay null, so a match on
    // length or on the first letters is not enough.
    EXPECT_EQ(rtf::detail::runValues({{"NSFonX", 1}}).font, nullptr);
}

TEST_F(RTFWriter, ParagraphWords)
{
    using Setup = std::function<void(pg::NSMutableParagraphStyle&)>;
    struct Row {
        const char* name;
        Setup setup;
        std::string words;
    };
    // Paragraph spacing is multiplied by 20 and truncated: 6 gives 120, and 6.99 gives 139.8,
    // written as 139. The line multiple is multiplied by 240: 1.5 gives 360, while 1.05 in single
    // precision lies just below 1.05, so the product falls short of 252 and is written as 251.
    // Head indents use another scale, 36 giving 493. Values equal to the default, such as a
    // multiple of 1, write no word.
    const Row rows[] = {
        // The first paragraph always names its alignment; natural direction has no word.
        {"defaults", [](auto&) {}, "\\ql\n"},
        {"first-line indent 1 cm", [](auto& s) { s.setFirstLineHeadIndent(1); }, "\\fi566\\ql\n"},
        {"first-line indent 0.56 cm", [](auto& s) { s.setFirstLineHeadIndent(0.56); }, "\\ql\n"},
        {"negative first-line indent", [](auto& s) { s.setFirstLineHeadIndent(-1); }, "\\ql\n"},
        {"first-line indent above 11332", [](auto& s) { s.setFirstLineHeadIndent(20000); }, "\\ql\n"},
        {"single-precision twips", [](auto& s) { s.setFirstLineHeadIndent(14.77); }, "\\fi8374\\ql\n"},
        {"head indent", [](auto& s) { s.setHeadIndent(36); }, "\\li493\\ql\n"},
        {"negative head indent truncates toward zero", [](auto& s) { s.setHeadIndent(-1); }, "\\li-13\\ql\n"},
        {"spacing after", [](auto& s) { s.setParagraphSpacing(6); }, "\\sa120\\ql\n"},
        {"spacing before truncates", [](auto& s) { s.setParagraphSpacingBefore(6.99); }, "\\sb139\\ql\n"},
        {"line multiple 1.5", [](auto& s) { s.setMinimumLineSpacing(1.5); }, "\\sl360\\slmult1\\ql\n"},
        {"line multiple in single precision", [](auto& s) { s.setMinimumLineSpacing(1.05); }, "\\sl251\\slmult1\\ql\n"},
        {"line multiple above 8 is capped", [](auto& s) { s.setMinimumLineSpacing(9); }, "\\sl360\\slmult1\\ql\n"},
        {"line multiple 1", [](auto& s) { s.setMinimumLineSpacing(1); }, "\\ql\n"},
        {"right to left", [](auto& s) { s.setBaseWritingDirection(pg::WritingDirectionRightToLeft); }, "\\rtlpar\\ql\n"},
        {"left to right", [](auto& s) { s.setBaseWritingDirection(0); }, "\\ltrpar\\ql\n"},
        {"right", [](auto& s) { s.setAlignment(pg::TextAlignmentRight); }, "\\qr\n"},
        {"centre", [](auto& s) { s.setAlignment(pg::TextAlignmentCenter); }, "\\qc\n"},
        {"justified", [](auto& s) { s.setAlignment(pg::TextAlignmentJustified); }, "\\qj\n"},
        {"natural", [](auto& s) { s.setAlignment(pg::TextAlignmentNatural); }, "\\ql\n"},
    };
    for (const Row& row : rows) {
        pg::NSMutableParagraphStyle style;
        // Starting from left alignment gives rows that do not touch it a plain \ql. It also makes
        // the natural row a real change of value, although its output looks the same.
        style.setAlignment(pg::TextAlignmentLeft);
        row.setup(style);
        std::string body = bodyOf(writeRTF(makeText({{u"x", {{std::string(kCTParagraphStyleAttributeName), paragraph(style)}}}})));
        EXPECT_EQ(body, row.words + "\\f0\\fs24 \\cf0 x}") << row.name;
    }
}

// The first paragraph writes its words before the font words, and later ones write them after the
// line break. \ql is missing from the second paragraphs below because both styles are left
// aligned.
TEST_F(RTFWriter, ParagraphWordsOnlyWhereTheyChange)
{
    // Alignment is fixed and the three arguments are the values that vary, so two calls differ in
    // exactly the arguments that differ.
    auto styled = [](double headIndent, double spacing, double lineMultiple) {
        pg::NSMutableParagraphStyle style;
        style.setAlignment(pg::TextAlignmentLeft);
        style.setHeadIndent(headIndent);
        style.setParagraphSpacing(spacing);
        style.setMinimumLineSpacing(lineMultiple);
        return Attributes{{std::string(kCTParagraphStyleAttributeName), paragraph(style)}};
    };
    // A changed head indent before a paragraph that begins with digits: the line feed keeps
    // the digits out of the number.
    EXPECT_EQ(bodyOf(writeRTF(makeText({{u"A\n", styled(0, 0, 1)}, {u"2024", styled(36, 0, 1)}}))),
              "\\ql\n\\f0\\fs24 \\cf0 A\\\n\\li493\n2024}");
    // A capped line multiple differs from the written 360 every time.
    EXPECT_EQ(bodyOf(writeRTF(makeText({{u"A\n", styled(0, 0, 10)}, {u"B", styled(0, 1, 10)}}))),
              "\\sl360\\slmult1\\ql\n\\f0\\fs24 \\cf0 A\\\n\\sa20\\sl360\\slmult1\nB}");
    // A page break and a rule write their word alone; the word stands for the form feed that
    // carries it, so the form feed itself is not written again.
    EXPECT_EQ(bodyOf(writeRTF(makeText({{u"\f", {{std::string(RVPageBreakAttribute), true}}}}))),
              "\\page \\f0\\fs24 \\cf0 }");
    EXPECT_EQ(bodyOf(writeRTF(makeText({{u"\f", {{std::string(RVHorizontalRuleStyleAttribute), true}}}}))),
              "{\\*\\do\\dobxcolumn\\dobypara\\dodhgt\\dpline\\dpxsize9200\\dplinesolid\\dplinew30} "
              "\\f0\\fs24 \\cf0 }");
    // The first form feed is replaced by \page. The last one is an ordinary control character by
    // then, so it is written as a backslash and the character itself, like \x1f in the escape
    // tests.
    EXPECT_EQ(bodyOf(writeRTF(makeText({{u"\fx\f", {{std::string(RVPageBreakAttribute), true}}}}))),
              "\\page \\f0\\fs24 \\cf0 x\\\f}");
}

TEST_F(RTFWriter, FontSizesInHalfPoints)
{
    struct Row {
        double size;
        const char* word;
    };
    // The size is doubled and halves round away from zero: 10.25 gives 20.5 and is written as 21,
    // and -0.25 gives -0.5 and is written as -1. A size too large for 32 bits is held at
    // 2147483520, and a size that is no number gives 0.
    const Row rows[] = {
        {10.5, "\\fs21"}, {10.25, "\\fs21"}, {11.75, "\\fs24"}, {12, "\\fs24"},  {0.25, "\\fs1"},
        {-0.25, "\\fs-1"}, {0, "\\fs0"},     {1e20, "\\fs2147483520"},             {std::nan(""), "\\fs0"},
    };
    for (const Row& row : rows) {
        std::string body = bodyOf(writeRTF(makeText({{u"x", {{std::string(kCTFontAttributeName), font("Times", row.size)}}}})));
        EXPECT_EQ(body, std::string("\\ql\n\\f0") + row.word + " \\cf0 x}") << row.size;
    }
}

TEST_F(RTFWriter, CharacterWordsOnlyWhereTheyChange)
{
    const std::string fontKey(kCTFontAttributeName), ulKey(kCTUnderlineStyleAttributeName),
        supKey(kCTSuperscriptAttributeName), strikeKey(RVStrikeOutAttribute), footKey(RVTextIsFootnoteTableAttribute);
    struct Row {
        const char* name;
        std::vector<TextRun> runs;
        std::string body;
    };
    // A changed superscript level first writes \nosupersub and then the new level from scratch,
    // since the level is the number of repeated words: going from 2 to 1 cannot be written by
    // adding anything. In the last row the second run has the same footnote mark and does not
    // repeat it. There the space after \strike0 keeps the following 5 from being read as part of
    // the number.
    const Row rows[] = {
        {"bold off", {{u"A", {{fontKey, font("Helvetica", 12, pg::FontTrait::Bold)}}}, {u"B", {{fontKey, font("Helvetica", 12)}}}},
         "\\ql\n\\f0\\b\\fs24 \\cf0 A\\b0 B}"},
        {"italic", {{u"A", {{fontKey, font("Helvetica", 12, pg::FontTrait::Italic)}}}, {u"B", {}}},
         "\\ql\n\\f0\\i\\fs24 \\cf0 A\\i0 B}"},
        {"strike", {{u"A", {{strikeKey, 1}}}, {u"B", {}}}, "\\ql\n\\f0\\strike\\fs24 \\cf0 A\\strike0 B}"},
        {"superscript -1 then 1", {{u"A", {{supKey, -1}}}, {u"B", {{supKey, 1}}}},
         "\\ql\n\\f0\\fs24\\sub \\cf0 A\\nosupersub\\super B}"},
        {"superscript 2 then 1", {{u"A", {{supKey, 2}}}, {u"B", {{supKey, 1}}}},
         "\\ql\n\\f0\\fs24\\super\\super \\cf0 A\\nosupersub\\super B}"},
        {"superscript 1 then none", {{u"A", {{supKey, 1}}}, {u"B", {}}}, "\\ql\n\\f0\\fs24\\super \\cf0 A\\nosupersub B}"},
        {"footnote table marks, delimited before a digit",
         {{u"A", {{footKey, "1"}}}, {u"B", {{footKey, "1"}, {strikeKey, 1}}}, {u"5", {{footKey, "-1"}}}},
         "\\ql\n\\footnotetable\\f0\\fs24 \\cf0 A\\strike B\\footnotetable0\\strike0 5}"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(bodyOf(writeRTF(makeText(row.runs))), row.body) << row.name;

    // A hostile superscript level is bounded.
    std::string body = bodyOf(writeRTF(makeText({{u"A", {{supKey, std::numeric_limits<std::int64_t>::max()}}}})));
    std::string supers;
    // The level sets how many times \super is repeated, so without the limit of 16 the largest
    // 64-bit level would never finish writing.
    for (int i = 0; i < 16; ++i)
        supers += "\\super";
    EXPECT_EQ(body, "\\ql\n\\f0\\fs24" + supers + " \\cf0 A}");
}

TEST_F(RTFWriter, UnderlineWords)
{
    struct Row {
        std::int64_t style;
        const char* word;
    };
    const Row rows[] = {
        {1, "\\ul"},         {2, "\\ulth"},        {9, "\\uldb"},      {257, "\\uld"},
        {258, "\\ulthd"},    {513, "\\uldash"},    {514, "\\ulthdash"}, {769, "\\uldashd"},
        {770, "\\ulthdashd"}, {1025, "\\uldashdd"}, {1026, "\\ulthdashdd"}, {3, "\\ul"},
        {256, "\\ul0"},
    };
    for (const Row& row : rows) {
        std::string body =
            bodyOf(writeRTF(makeText({{u"x", {{std::string(kCTUnderlineStyleAttributeName), row.style}}}, {u"y", {}}})));
        EXPECT_EQ(body, std::string("\\ql\n\\f0\\fs24") + row.word + " \\cf0 x\\ul0 y}") << row.style;
    }
}

TEST_F(RTFWriter, ColourTableAndColourWords)
{
    const std::string fg(kCTForegroundColorAttributeName), bg(NSBackgroundColorAttributeName);
    struct Row {
        const char* name;
        std::vector<TextRun> runs;
        std::string extraEntries;
        std::string body;
    };
    // Entries 0 and 1 are the fixed black and white, so the first new colour is 2. White text does
    // not reuse entry 1, while black text does use entry 0. Entry 1 is what a background returns
    // to when it ends, hence \cb1. Grey 0.5 is 127.5 of 255 and is written as 128. In the last row
    // green is 2 and blue is 3 for text and background alike, so the second run swaps the numbers
    // without adding entries.
    const Row rows[] = {
        {"only the colour changes", {{u"A", {{fg, rgb(1, 0, 0)}}}, {u"B", {{fg, rgb(0, 0, 1)}}}},
         "\\red255\\green0\\blue0;\\red0\\green0\\blue255;", "\\ql\n\\f0\\fs24 \\cf2 A\\cf3 B}"},
        {"white text has its own entry", {{u"W", {{fg, grey(1)}}}}, "\\red255\\green255\\blue255;",
         "\\ql\n\\f0\\fs24 \\cf2 W}"},
        {"black text is entry 0", {{u"K", {{fg, rgb(0, 0, 0)}}}}, "", "\\ql\n\\f0\\fs24 \\cf0 K}"},
        {"halves round away from zero", {{u"G", {{fg, grey(0.5)}}}}, "\\red128\\green128\\blue128;",
         "\\ql\n\\f0\\fs24 \\cf2 G}"},
        {"a colour of another space is black",
         {{u"C", {{fg, std::make_shared<const pg::UIColor>(pg::UIColor::colorWithOtherComponents({1, 0, 0, 0, 1}))}}}},
         "", "\\ql\n\\f0\\fs24 \\cf0 C}"},
        {"background on, off, on", {{u"A", {{bg, rgb(1, 0, 0)}}}, {u"B", {}}, {u"C", {{bg, rgb(1, 0, 0)}}}},
         "\\red255\\green0\\blue0;", "\\ql\n\\f0\\fs24 \\cf0 \\cb2 A\\cb1 B\\cb2 C}"},
        {"a black background stays black", {{u"A", {{bg, grey(0)}}}, {u"B", {}}}, "",
         "\\ql\n\\f0\\fs24 \\cf0 \\cb0 A\\cb1 B}"},
        {"a transparent background is none", {{u"A", {{bg, grey(0, 0)}}}},
         "", "\\ql\n\\f0\\fs24 \\cf0 A}"},
        {"entries in order of first use, text and background",
         {{u"A", {{fg, rgb(0, 1, 0)}, {bg, rgb(0, 0, 1)}}}, {u"B", {{fg, rgb(0, 0, 1)}, {bg, rgb(0, 1, 0)}}}},
         "\\red0\\green255\\blue0;\\red0\\green0\\blue255;", "\\ql\n\\f0\\fs24 \\cf2 \\cb3 A\\cf3 \\cb2 B}"},
    };
    for (const Row& row : rows) {
        std::string rtf = writeRTF(makeText(row.runs));
        // Compares the whole file because the extra entries come before \pard, in the part that
        // bodyOf cuts away.
        EXPECT_EQ(rtf, DefaultHeader + HelveticaTable + "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;" +
                           row.extraEntries + "}\n\\pard\n" + row.body)
            << row.name;
    }
}

TEST_F(RTFWriter, NamesAreEscaped)
{
    // A font name cannot end its entry or the table, nor hold a control word.
    std::string rtf = writeRTF(makeText({{u"x", {{std::string(kCTFontAttributeName), font("Evil;}{\\b\n", 12)}}}}));
    // The semicolon ends a font entry, so inside a name it is written as \'3b. The line feed
    // becomes \'0a here, not the backslash and line feed used in body text.
    EXPECT_NE(rtf.find("{\\fonttbl\\f0\\fnil\\fcharset0 Evil\\'3b\\}\\{\\\\b\\'0a;}\n"), std::string::npos) << rtf;
}

TEST_F(RTFWriter, ValuesOfTheWrongKindTakeTheDefaults)
{
    // The superscript is the exception among these values: the string "2" is read as the number 2
    // and gives two \super words. The underline string "abc" reads as no underline, and the wrong
    // colour and font values give \cf0 and Helvetica.
    Attributes odd{{std::string(kCTFontAttributeName), "Georgia"},
                   {std::string(kCTForegroundColorAttributeName), 5},
                   {std::string(NSBackgroundColorAttributeName), "red"},
                   {std::string(kCTParagraphStyleAttributeName), 7},
                   {std::string(kCTUnderlineStyleAttributeName), "abc"},
                   {std::string(kCTSuperscriptAttributeName), "2"},
                   {std::string(RVLinkAttribute), 3},
                   {std::string(platform::graphics::NSAttachmentAttributeName), "picture"},
                   {std::string(RVTextListsAttribute), "list"}};
    // A list value that holds no lists still makes a list paragraph, without list words or table.
    EXPECT_EQ(writeRTF(makeText({{u"x", odd}})),
              DefaultHeader + HelveticaTable + BlackWhiteTable + "\\fi0\\ql\n\\f0\\fs24\\super\\super \\cf0 x}");
}
