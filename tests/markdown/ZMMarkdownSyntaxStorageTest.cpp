/*
 * Checks how ZMMarkdownSyntaxStorage styles Markdown or TeX source while it is edited, by reading
 * back the attributes at chosen places. Text enters through replaceCharactersInRange, which styles
 * a first part at once and leaves the rest of a long text pending; performDeferredProcessing and
 * finishDeferredProcessing work that off. A Recorder attached as observer shows the range and kind
 * of each processed edit. Body font, colour and spacing come from the process-wide user defaults,
 * so these must be in place before a storage is made.
 */
#include "markdown/ZMMarkdownSyntaxStorage.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/TextAttributes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
using fd::Range;
using quill::ZMMarkdownSyntaxStorage;

// The defaults and the log sink are global to the process, so tests with this fixture must not run
// side by side in one process. The helpers turn a missing attribute into a value that a comparison
// can report, which spares the tests their own null checks.
class SyntaxStorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fresh in-memory set keeps the settings of one test from reaching the next and leaves
        // those of the machine alone.
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        fd::setLogSink([this](const std::string& line) { logged.push_back(line); });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture, so it has to go before the fixture is
        // destroyed.
        fd::setLogSink(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
    }

    static std::shared_ptr<ZMMarkdownSyntaxStorage> storageWith(const std::string& text, bool tex = false)
    {
        auto storage = std::make_shared<ZMMarkdownSyntaxStorage>();
        // The syntax is chosen before the text goes in, because inserting text already styles it.
        storage->setIsTeXSyntax(tex);
        storage->replaceCharactersInRange(Range{0, 0}, fd::utf16(text));
        // Long texts are styled in part on insertion; this completes them, so callers can look at
        // any place.
        storage->finishDeferredProcessing();
        return storage;
    }

    // The attributes at the first unit of `needle` (the `nth` occurrence).
    static const fd::AttributeDictionary& at(ZMMarkdownSyntaxStorage& storage, const std::string& needle, std::size_t nth = 0)
    {
        // Indices count UTF-16 units, as the storage does, so the needle is converted before the
        // search.
        std::u16string text = storage.string();
        std::size_t index = text.find(fd::utf16(needle));
        // The search resumes one unit after the last hit, so overlapping occurrences count too: in
        // three stars, a pair is found at 0 and at 1.
        while (nth-- > 0 && index != std::u16string::npos)
            index = text.find(fd::utf16(needle), index + 1);
        EXPECT_NE(index, std::u16string::npos) << needle;
        // A needle that is not found has been reported by now; index 0 merely lets the test go on.
        // Callers here finish with the returned reference before they edit or replace the storage.
        return storage.attributesAtIndex(index == std::u16string::npos ? 0 : index);
    }

    static gr::UIFont fontOf(const fd::AttributeDictionary& attributes)
    {
        auto it = attributes.find(gr::kCTFontAttributeName);
        auto font = it == attributes.end() ? nullptr : it->second.as<gr::UIFont>();
        // No font, or a value of another type, gives empty names and size 0, which match no
        // expected font.
        return font ? *font : gr::UIFont("", "", 0);
    }
    static std::optional<gr::UIColor> colorOf(const fd::AttributeDictionary& attributes, std::string_view name)
    {
        auto it = attributes.find(name);
        auto color = it == attributes.end() ? nullptr : it->second.as<gr::UIColor>();
        return color ? std::optional<gr::UIColor>(*color) : std::nullopt;
    }
    static std::string hexOf(const fd::AttributeDictionary& attributes, std::string_view name = gr::kCTForegroundColorAttributeName)
    {
        auto color = colorOf(attributes, name);
        return color ? color->htmlHexString() : "none";
    }
    static std::int64_t intOf(const fd::AttributeDictionary& attributes, std::string_view name)
    {
        auto it = attributes.find(name);
        // -1 stands for an absent attribute, so an expected 0 means that the attribute is present
        // and holds 0.
        return it == attributes.end() ? -1 : it->second.integerValue();
    }

    // Lines caught by the log sink in the current test, in order.
    std::vector<std::string> logged;
};

TEST_F(SyntaxStorageTest, TheBodyComesFromTheSettingsWithCousineAt16AsDefaults)
{
    auto storage = storageWith("plain words");
    const auto& body = at(*storage, "plain");
    EXPECT_EQ(fontOf(body).familyName(), "Cousine");
    EXPECT_EQ(fontOf(body).pointSize(), 16);
    EXPECT_EQ(hexOf(body), "000000");
    EXPECT_EQ(intOf(body, gr::kCTUnderlineStyleAttributeName), 0);
    // The test has set nothing so far, yet the defaults already answer with the fallback size.
    EXPECT_EQ(fd::UserDefaults::standardUserDefaults()->doubleForKey("markdownDefaultFontSize"), 16);
    EXPECT_TRUE(logged.empty()) << logged.front(); // every rule compiles

    // Settings: a font that is not installed gives way to Cousine; colour, alignment, spacing
    // and indent are taken (spacing and indent six times).
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // These writes go to the in-memory set installed by SetUp. A new storage is built below to
    // take them in.
    defaults->setString("No Such Font", "markdownDefaultFont");
    defaults->setDouble(12, "markdownDefaultFontSize");
    defaults->setObject(gr::UIColor::colorWithRed(1, 0, 0).archive(), "markdownDefaultFontColor");
    defaults->setInteger(2, "markdownDefaultAlignment");
    defaults->setDouble(1.5, "markdownDefaultLineSpacing");
    defaults->setDouble(2, "markdownDefaultFirstLineIndent");
    storage = storageWith("x");
    const auto& styled = at(*storage, "x");
    EXPECT_EQ(fontOf(styled).familyName(), "Cousine");
    EXPECT_EQ(fontOf(styled).pointSize(), 12);
    EXPECT_EQ(hexOf(styled), "ff0000");
    auto paragraph = styled.find(gr::kCTParagraphStyleAttributeName)->second.as<gr::NSParagraphStyle>();
    // ASSERT ends the test here, because the next lines dereference the pointer.
    ASSERT_TRUE(paragraph);
    EXPECT_EQ(paragraph->alignment(), gr::TextAlignmentRight);
    // 1.5 times six is 9, and for the indent below 2 times six is 12.
    EXPECT_EQ(paragraph->minimumLineSpacing(), 9);
    EXPECT_EQ(paragraph->firstLineHeadIndent(), 12);

    // A colour setting that holds no colour gives black and a log line.
    defaults->setString("not a colour", "markdownDefaultFontColor");
    storage = storageWith("y");
    EXPECT_EQ(hexOf(at(*storage, "y")), "000000");
    ASSERT_EQ(logged.size(), 1u);
    // rfind with position 0 tests for a prefix, so the rest of the message may vary.
    EXPECT_EQ(logged[0].rfind("Failed to unarchive font color: ", 0), 0u);
}

// Rows: the text, a piece of it, which occurrence, and what that piece gets.
struct Styled {
    const char* text;
    const char* piece;
    // Counted from 0, so 0 is the first occurrence.
    std::size_t nth;
    const char* face;   // the face name of its font
    double size;
    const char* colour; // foreground, six hex digits, "none" when absent
    const char* extra;  // "underline", "strike", "yellow" or ""
};

TEST_F(SyntaxStorageTest, MarkdownRulesStyleTheirFirstGroup)
{
    // A mark and the text inside it are separate cases. For bold, both get the bold face but only
    // the stars are coloured; for underline, the underscore itself is not underlined. Heading
    // sizes start from the body's 16: 20, 18, then 16 for the third and fourth level. The row with
    // a plain line after a heading makes sure that the heading's style ends with its line.
    const Styled rows[] = {
        {"a **bold** b", "bold", 0, "Cousine-Bold", 16, "000000", ""},
        {"a **bold** b", "**", 0, "Cousine-Bold", 16, "41b6c4", ""},
        {"an *it* b", "it", 0, "Cousine-Italic", 16, "000000", ""},
        {"***both***", "both", 0, "Cousine-BoldItalic", 16, "000000", ""},
        {"_under_ x", "under", 0, "Cousine", 16, "000000", "underline"},
        {"_under_ x", "_", 0, "Cousine", 16, "000000", ""},
        {"~~gone~~", "gone", 0, "Cousine", 16, "ff3a2f", "strike"},
        {"==mark==", "mark", 0, "Cousine", 16, "000000", "yellow"},
        {"    only words here", "only", 0, "Cousine", 16, "8e8e92", ""},
        {"\tonly words", "only", 0, "Cousine", 16, "8e8e92", ""},
        {"# One", "One", 0, "Cousine-Bold", 20, "555555", ""},
        {"## Two", "Two", 0, "Cousine-Bold", 18, "555555", ""},
        {"### Three", "Three", 0, "Cousine-Bold", 16, "555555", ""},
        {"#### Four", "Four", 0, "Cousine-Bold", 16, "555555", ""},
        {"# One\nplain", "plain", 0, "Cousine", 16, "000000", ""},
        {"- item", "-", 0, "Cousine", 16, "8db6c4", ""},
        {"12. item", "12.", 0, "Cousine", 16, "41b6c4", ""},
        {"> quoted", ">", 0, "Cousine", 16, "8db6c4", ""},
        {"see `code` here", "`code`", 0, "Cousine", 16, "8e8e92", ""},
        {"a [[wiki page]] b", "[[", 0, "Cousine", 16, "4183c4", ""},
        {"```\nfenced\n```", "fenced", 0, "Cousine", 16, "8e8e92", ""},
        {"x^(up)", "^(up)", 0, "Cousine", 16, "8db6c4", ""},
    };
    for (const Styled& row : rows) {
        SCOPED_TRACE(row.text);
        auto storage = storageWith(row.text);
        const auto& attributes = at(*storage, row.piece, row.nth);
        EXPECT_EQ(fontOf(attributes).fontName(), row.face);
        EXPECT_EQ(fontOf(attributes).pointSize(), row.size);
        EXPECT_EQ(hexOf(attributes), row.colour);
        std::string extra = row.extra;
        // Underline is expected to be present with value 0 where it is off, whereas strikethrough
        // and background are expected to be absent.
        EXPECT_EQ(intOf(attributes, gr::kCTUnderlineStyleAttributeName), extra == "underline" ? 1 : 0);
        EXPECT_EQ(attributes.contains(gr::NSStrikethroughStyleAttributeName), extra == "strike");
        EXPECT_EQ(hexOf(attributes, gr::NSBackgroundColorAttributeName), extra == "yellow" ? "ffcc00" : "none");
    }
}

TEST_F(SyntaxStorageTest, TeXRulesStyleCommandsCommentsAndFaces)
{
    // The comment rows show that the line end takes the comment's colour and the next line does
    // not. The last row makes sure that Markdown rules are off in this mode. Face and colour are
    // what the loop compares.
    const Styled rows[] = {
        {"\\textbf{two words}", "\\textbf", 0, "Cousine", 16, "1c1ce2", ""},
        {"\\textbf{two words}", "two", 0, "Cousine-Bold", 16, "000000", ""},
        {"\\textbf{two words}", "words", 0, "Cousine-Bold", 16, "000000", ""},
        {"\\textit{word}", "word", 0, "Cousine-BoldItalic", 16, "000000", ""},
        {"\\emph{word}", "word", 0, "Cousine-Italic", 16, "000000", ""},
        {"\\begin{document}", "\\begin", 0, "Cousine-Bold", 16, "1c1ce2", ""},
        {"\\usepackage{x}", "\\usepackage", 0, "Cousine-Bold", 16, "1c1ce2", ""},
        {"% a comment\nnext", "% a", 0, "Cousine", 16, "8d8d8d", ""},
        {"% a comment\nnext", "\n", 0, "Cousine", 16, "8d8d8d", ""},
        {"% a comment\nnext", "next", 0, "Cousine", 16, "000000", ""},
        {"**not markdown**", "not", 0, "Cousine", 16, "000000", ""},
    };
    for (const Styled& row : rows) {
        SCOPED_TRACE(row.text);
        auto storage = storageWith(row.text, true);
        const auto& attributes = at(*storage, row.piece, row.nth);
        EXPECT_EQ(fontOf(attributes).fontName(), row.face);
        EXPECT_EQ(hexOf(attributes), row.colour);
    }
}

// Records what each processed edit reported.
class Recorder : public fd::NSTextStorageObserver {
public:
    void textStorageDidProcessEditing(fd::NSTextStorage&, unsigned mask, Range range, std::ptrdiff_t change) override
    {
        // The values are copied, so a test can look at them after later edits.
        edits.push_back({mask, range, change});
    }
    struct Edit {
        unsigned mask;
        Range range;
        std::ptrdiff_t change;
    };
    std::vector<Edit> edits;
};

TEST_F(SyntaxStorageTest, AnEditRestylesItsWholeLinesAndTheLineAfterALineEnd)
{
    auto storage = storageWith("first line\n# a heading here\nlast line\n");
    Recorder recorder;
    // The storage is given a plain pointer, and recorder is destroyed before storage because it is
    // declared later. It is therefore removed again at the end of the test.
    storage->addObserver(&recorder);

    // Typing in the middle of the heading: its whole line, line end included.
    storage->replaceCharactersInRange(Range{14, 0}, u"x");
    ASSERT_EQ(recorder.edits.size(), 1u);
    EXPECT_EQ(recorder.edits[0].mask, fd::NSTextStorage::EditedCharacters | fd::NSTextStorage::EditedAttributes);
    // The first line takes 11 units with its line end, so the heading starts at 11. It had 17
    // units with its line end, and the typed x makes 18.
    EXPECT_EQ(recorder.edits[0].range, (Range{11, 18}));
    EXPECT_EQ(recorder.edits[0].change, 1);

    // A line end typed inside the heading: the text after it is a line of its own, plain.
    storage->replaceCharactersInRange(Range{15, 0}, u"\n");
    EXPECT_EQ(fd::utf8(storage->string()), "first line\n# ax\n heading here\nlast line\n");
    EXPECT_EQ(fontOf(at(*storage, "eading")).fontName(), "Cousine");
    EXPECT_EQ(hexOf(at(*storage, "eading")), "000000");
    EXPECT_EQ(fontOf(at(*storage, "ax")).pointSize(), 20);
    storage->removeObserver(&recorder);
}

TEST_F(SyntaxStorageTest, LongLinesAreStyledInWindowsAroundTheEdit)
{
    // 20,000 units of "*a ", one line; then a paragraph.
    std::string line;
    // Three units, 6,667 times, make 20,001 units, and a star stands at each multiple of 3. The
    // indices below rely on that.
    for (int i = 0; i < 6667; ++i)
        line += "*a ";
    auto storage = storageWith(line + "\nafter **b**");
    EXPECT_EQ(hexOf(at(*storage, "*")), "41b6c4");                 // the start is styled
    // 15,000 is a multiple of 3, so a star stands here and would be coloured if its part of the
    // line had been styled.
    EXPECT_EQ(hexOf(storage->attributesAtIndex(15000)), "000000"); // the middle is not
    EXPECT_EQ(fontOf(at(*storage, "b**")).fontName(), "Cousine-Bold");

    Recorder recorder;
    storage->addObserver(&recorder);
    storage->replaceCharactersInRange(Range{15000, 0}, u"x");
    ASSERT_EQ(recorder.edits.size(), 1u);
    Range styled = recorder.edits[0].range;
    EXPECT_LE(styled.location, 15000u - ZMMarkdownSyntaxStorage::WindowRadius);
    EXPECT_GE(styled.end(), 15001u + ZMMarkdownSyntaxStorage::WindowRadius);
    // The 200 units of slack leave room for moving both ends of the window to a blank.
    EXPECT_LE(styled.length, 2 * ZMMarkdownSyntaxStorage::WindowRadius + 200);
    // The window starts and ends at blanks, so "*a" pairs are not cut.
    EXPECT_EQ(storage->string()[styled.location - 1], u' ');
    // The x at 15,000 moves the stars behind it by one, so they now stand at 15,001 and 15,004.
    EXPECT_EQ(hexOf(storage->attributesAtIndex(15004)), "41b6c4");

    // An edit elsewhere in the line colours its own window and gives the last one back to the
    // body; the line's first window keeps its colours.
    storage->replaceCharactersInRange(Range{9000, 0}, u"y");
    // The y moves the star from 9,000 to 9,001, and the one checked at 15,004 to 15,005. The next
    // check holds as long as a window reaches less than the 6,000 units between the two edits.
    EXPECT_EQ(hexOf(storage->attributesAtIndex(9001)), "41b6c4");
    EXPECT_EQ(hexOf(storage->attributesAtIndex(15005)), "000000");
    EXPECT_EQ(hexOf(storage->attributesAtIndex(0)), "41b6c4");
    // The z goes in behind 9,001, so the star checked there keeps its index.
    storage->replaceCharactersInRange(Range{9004, 0}, u"z"); // beside it: both stay
    EXPECT_EQ(hexOf(storage->attributesAtIndex(9001)), "41b6c4");
    storage->removeObserver(&recorder);
}

TEST_F(SyntaxStorageTest, ALongTextIsStyledAChunkAtATimeAndEditsMoveWhatIsLeft)
{
    std::string block;
    // Each line is 10 units plus the digits of its number, 82,890 in all. That must stay above
    // ChunkLength, or nothing would be left pending.
    for (int i = 0; i < 6000; ++i)
        block += "line **" + std::to_string(i) + "**\n";
    // storageWith is not used here, because it would finish the deferred part before the test
    // could see it.
    auto storage = std::make_shared<ZMMarkdownSyntaxStorage>();
    storage->replaceCharactersInRange(Range{0, 0}, fd::utf16(block));
    ASSERT_TRUE(storage->hasDeferredProcessing());
    Range pending = storage->pendingRange();
    EXPECT_GE(pending.location, ZMMarkdownSyntaxStorage::ChunkLength);
    EXPECT_EQ(pending.end(), storage->length());
    EXPECT_EQ(fontOf(at(*storage, "0**")).fontName(), "Cousine-Bold");
    EXPECT_EQ(fontOf(at(*storage, "5999**")).fontName(), "Cousine"); // not yet

    // Text typed before the part left moves it; text typed after leaves it.
    storage->replaceCharactersInRange(Range{0, 0}, u"ab");
    // Two units typed at the start move the pending range by two and leave its length alone.
    EXPECT_EQ(storage->pendingRange(), (Range{pending.location + 2, pending.length}));
    storage->replaceCharactersInRange(Range{storage->length(), 0}, u"z");
    EXPECT_EQ(storage->pendingRange().location, pending.location + 2);

    Recorder recorder;
    storage->addObserver(&recorder);
    // One call processes one chunk and reports it as one edit of attributes alone, since no
    // character changes.
    storage->performDeferredProcessing();
    ASSERT_EQ(recorder.edits.size(), 1u);
    EXPECT_EQ(recorder.edits[0].mask, fd::NSTextStorage::EditedAttributes);
    EXPECT_EQ(recorder.edits[0].change, 0);
    storage->finishDeferredProcessing();
    EXPECT_FALSE(storage->hasDeferredProcessing());
    EXPECT_EQ(fontOf(at(*storage, "5999**")).fontName(), "Cousine-Bold");
    storage->removeObserver(&recorder);
    // Every piece of every chunk (styled side by side) has its own styles and no other's.
    const std::u16string text = storage->string();
    // The piece searched for is 7 units long, so i + 7 is the first digit of the bold number and i
    // is the plain l. Each comparison adds 1 or 0, and both sums must reach the number of lines.
    std::size_t bold = 0, plain = 0;
    for (std::size_t i = text.find(u"line **"); i != std::u16string::npos; i = text.find(u"line **", i + 1)) {
        bold += fontOf(storage->attributesAtIndex(i + 7)).fontName() == "Cousine-Bold";
        plain += fontOf(storage->attributesAtIndex(i)).fontName() == "Cousine";
    }
    EXPECT_EQ(bold, 6000u);
    EXPECT_EQ(plain, 6000u);
}

TEST_F(SyntaxStorageTest, BadInputIsStyledWithinTheBounds)
{
    // Long runs of one mark, deep brackets, mixed line ends and a NUL are inputs on which a rule
    // could search far or lose its place. The NUL string needs its length of 16, because the
    // constructor would otherwise stop at the NUL.
    const std::string hostile[] = {
        std::string(100000, '*'),
        std::string(100000, '_'),
        std::string(100000, '=') + "x",
        std::string(20000, '[') + std::string(20000, ']'),
        "a\r\nb **c**\r\n\r\nd",
        std::string("nul\0inside **x**", 16),
        std::string(3000, '`') + "\n" + std::string(3000, '~'),
    };
    for (const std::string& text : hostile) {
        auto storage = storageWith(text);
        // Each edit after it is styled in a bounded window too.
        storage->replaceCharactersInRange(Range{text.size() / 2, 0}, u"**y**");
        storage->finishDeferredProcessing();
        // The inserted text is 5 units long. The length shows that styling added and removed no
        // characters.
        EXPECT_EQ(storage->length(), fd::utf16(text).size() + 5);
    }
    auto crlf = storageWith("a\r\nb **c**\r\n");
    EXPECT_EQ(fontOf(at(*crlf, "c")).fontName(), "Cousine-Bold");
    auto nul = storageWith(std::string("nul\0inside **x**", 16));
    EXPECT_EQ(fontOf(at(*nul, "x")).fontName(), "Cousine-Bold");
}

TEST_F(SyntaxStorageTest, BodySettersRestyleWithTheNewBodyAndItsFaces)
{
    auto storage = storageWith("a **b** c");
    // The checks follow directly, without another edit: the setter restyles the text already
    // there, and bold is derived again from the new body.
    storage->setBodyFontSize(20);
    EXPECT_EQ(storage->bodyFontSize(), 20);
    EXPECT_EQ(fontOf(at(*storage, "a")).pointSize(), 20);
    EXPECT_EQ(fontOf(at(*storage, "b")).fontName(), "Cousine-Bold");
    EXPECT_EQ(fontOf(at(*storage, "b")).pointSize(), 20);
    storage->setBodyLineSpacing(2);
    // The getter returns the spacing after the factor of six: 2 becomes 12.
    EXPECT_EQ(storage->bodyLineSpacing(), 12);
    storage->setBodyForegroundColor(gr::UIColor::colorWithRed(0, 0, 1));
    EXPECT_EQ(hexOf(at(*storage, "c")), "0000ff");
}

} // namespace
