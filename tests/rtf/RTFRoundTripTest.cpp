// Rich text through the whole save and open chain: attributed text -> RTF -> attributed text ->
// HTML -> attributed text -> RTF. After one such cycle the RTF must no longer change, so that
// saving a document again and again neither loses nor grows anything.

#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Unicode.h"
#include "platform/graphics/UIImage.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"
#include "rivlet/html/RVHTMLWriter.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rtf/KUIRTFReader.h"

#include "RTFWriterTestSupport.h"

#include "TestSupport.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

namespace quill::rtftest {
namespace {

namespace kestrin = platform::kestrin;

constexpr const char* DocumentName = "Round trip.rtf";

// A data folder of its own (the document's pictures live there) and settings in memory.
class RTFRoundTripTest : public InMemoryDefaults {
protected:
    void SetUp() override
    {
        InMemoryDefaults::SetUp();
        dataFolder_ = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL()->path();
        ASSERT_TRUE(fd::createDirectory(dataFolder_, true, nullptr));
    }

    std::string toRTF(const fd::AttributedString& text)
    {
        return KUIRTFWriter::rtfDataForAttributedString(text, false, DocumentName, dataFolder_);
    }

    // What the document model does on opening: RTF to rich text to the editing page's HTML.
    std::string toHTML(const std::string& rtf)
    {
        fd::AttributedString text = KUIRTFReader::parseRTFString(rtf, DocumentName);
        return htmlString(text, false, false, false, DocumentName, false);
    }

    // What it does on saving: the page's HTML (the paragraphs inside the editor's paragraph div) to rich text, the document's values added as
    // document attributes, written as RTF. The values are those the last read left (the
    // margins and the header and footer in the settings, the paper colour in the file).
    std::string fromHTML(const std::string& html, const std::string& lastRTF)
    {
        auto text = initWithHTMLData("<div id=\"paragraph\">" + html + "</div>");
        fd::MutableAttributedString result = text ? *text : fd::MutableAttributedString();
        if (result.length() == 0)
            return toRTF(result);
        Attributes document;
        auto number = [&](const char* key) { return fd::format("%f", defaults_->doubleForKey(key)); };
        if (defaults_->objectForKey("vellumixPageMarginLeft")) {
            document[std::string(RVDocumentLeftMarginAttribute)] = number("vellumixPageMarginLeft");
            document[std::string(RVDocumentRightMarginAttribute)] =
                fd::format("%f", 21.59 - defaults_->doubleForKey("vellumixPageMarginRight"));
            document[std::string(RVDocumentTopMarginAttribute)] = number("vellumixPageMarginTop");
            document[std::string(RVDocumentBottomMarginAttribute)] = number("vellumixPageMarginBottom");
        }
        if (auto header = defaults_->stringForKey("currentDocumentHeaderControl"))
            document[std::string(RVDocumentPageHeaderAttribute)] = *header;
        if (auto footer = defaults_->stringForKey("currentDocumentFooterControl"))
            document[std::string(RVDocumentPageFooterAttribute)] = *footer;
        if (auto paper = paperColor(lastRTF))
            document[std::string(RVDocumentPaperColorAttribute)] = *paper;
        result.addAttributes(document, {0, result.length()});
        return toRTF(result);
    }

    // The paper colour as the document model finds it in the file: "{\papercolorN}" with
    // N = red + green × 256 + blue × 65536, as six hexadecimal digits.
    static std::optional<std::string> paperColor(const std::string& rtf)
    {
        static const std::string word = "{\\papercolor";
        auto at = rtf.find(word);
        if (at == std::string::npos)
            return std::nullopt;
        long long n = std::atoll(rtf.c_str() + at + word.size());
        return fd::format("%02llX%02llX%02llX", n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
    }

    // A picture file in the document's data folder.
    std::string writePicture(const std::string& name, std::uint32_t width, std::uint32_t height)
    {
        std::vector<std::uint8_t> pixels(std::size_t{4} * width * height);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i * 37 % 251);
        auto image = pg::UIImage::imageWithPixels(width, height, std::move(pixels));
        auto png = image->dataForPNGRepresentation();
        std::string path = fd::stringByAppendingPathComponent(dataFolder_, name);
        EXPECT_TRUE(fd::writeFileAtomically(path, *png, nullptr));
        return path;
    }

    test::TemporaryFolder folder_{"roundtrip"};
    const std::string root_ = folder_.string();
    test::ScopedEnv dataHome_{"XDG_DATA_HOME", root_};
    std::string dataFolder_;
};

fd::AttributeValue note(std::string_view type, std::string_view text, std::string_view author = {})
{
    auto attachment = std::make_shared<RVObjectTextAttachment>();
    RVHTMLAttributeMap attributes{{std::string(RVAttachmentTypeKey), std::string(type)}};
    if (!author.empty())
        attributes[std::string(RVAnnotationAuthorKey)] = std::string(author);
    attachment->setAttributes(std::move(attributes));
    attachment->setContents(fd::Data(std::string(text)));
    return std::shared_ptr<const RVObjectTextAttachment>(std::move(attachment));
}

Attributes with(Attributes attributes, std::string_view name, fd::AttributeValue value)
{
    attributes[std::string(name)] = std::move(value);
    return attributes;
}

// The text with each random identifier (8-4-4-4-12 hexadecimal digits) replaced by "UUID1",
// "UUID2"... in order of first appearance.
std::string numberedIdentifiers(const std::string& text)
{
    const auto isIdentifierAt = [&](std::size_t at) {
        if (at + 36 > text.size())
            return false;
        for (std::size_t i = 0; i < 36; ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash ? text[at + i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[at + i])))
                return false;
        }
        return true;
    };
    std::map<std::string, int> numbers;
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        if (!isIdentifierAt(at)) {
            out += text[at++];
            continue;
        }
        std::string key = text.substr(at, 36);
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        const int number = numbers.emplace(key, int(numbers.size()) + 1).first->second;
        out += "UUID" + std::to_string(number);
        at += 36;
    }
    return out;
}

TEST_F(RTFRoundTripTest, ReachesAFixedPointAfterOneCycle)
{
    const std::string picture = writePicture("picture.png", 6, 4);
    auto image = std::make_shared<RVImageTextAttachment>();
    image->setContentURL(fd::URL::fileURLWithPath(picture));
    image->setDisplaySize(pg::Size{60, 40});
    image->setOriginalSize(pg::Size{6, 4});
    const fd::AttributeValue imageValue = std::shared_ptr<const RVImageTextAttachment>(image);
    // Pictures with file information, one shown at its size and one wider than the page shows.
    auto withFileInfo = [&](pg::Size display) -> fd::AttributeValue {
        auto informed = std::make_shared<RVImageTextAttachment>();
        informed->setContentURL(fd::URL::fileURLWithPath(picture));
        informed->setFileInfo("picture");
        informed->setFileType("pngblip");
        informed->setOriginalSize(pg::Size{6, 4});
        informed->setDisplaySize(display);
        return std::shared_ptr<const RVImageTextAttachment>(std::move(informed));
    };

    const Attributes plain{{std::string(kCTFontAttributeName), font("Georgia", 14)}};
    pg::NSMutableParagraphStyle indented;
    indented.setHeadIndent(36);
    indented.setFirstLineHeadIndent(1);
    indented.setParagraphSpacing(6);
    indented.setParagraphSpacingBefore(3);
    indented.setAlignment(pg::TextAlignmentCenter);
    pg::NSMutableParagraphStyle spaced;
    spaced.setMinimumLineSpacing(1.5);
    spaced.setAlignment(pg::TextAlignmentJustified);
    Attributes document = plain;
    document[std::string(RVDocumentPaperColorAttribute)] = "FFEECC";
    document[std::string(RVDocumentLeftMarginAttribute)] = "3";
    document[std::string(RVDocumentRightMarginAttribute)] = "18";
    document[std::string(RVDocumentTopMarginAttribute)] = "2";
    document[std::string(RVDocumentBottomMarginAttribute)] = "2.5";
    document[std::string(RVDocumentPageHeaderAttribute)] = "Helvetica::12px::right::black::0.5::YES::[title] {x} \\ \u00E9";
    document[std::string(RVDocumentPageFooterAttribute)] = "Helvetica::10px::center::black::0.5::YES::[page]}";

    auto fromEditor = [](const char* html) {
        return [html] { return fd::AttributedString(*initWithHTMLData(fd::format("<div id=\"paragraph\">%@</div>", html))); };
    };

    // Each text, and pieces that its RTF must still hold after the cycle.
    const struct {
        const char* name;
        std::function<fd::AttributedString()> text;
        std::vector<std::string> kept;
        int cycles = 1; // cycles before the RTF stays as it is
    } cases[] = {
        {"fonts and sizes",
         [&] {
             return makeText({{u"Georgia ", plain},
                              {u"bold ", {{std::string(kCTFontAttributeName), font("Helvetica-Bold", 12, pg::FontTrait::Bold)}}},
                              {u"italic ", {{std::string(kCTFontAttributeName), font("Times-Italic", 18, pg::FontTrait::Italic)}}},
                              {u"small", {{std::string(kCTFontAttributeName), font("Courier", 10)}}},
                              {u" half", {{std::string(kCTFontAttributeName), font("Courier", 10.5)}}},
                              {u" end\n", plain}});
         },
         {"Georgia;", "Helvetica-Bold;", "Times-Italic;", "Courier;", "\\b\\fs24 bold ", "\\i\\fs36 italic",
          "\\fs20 small", "\\fs21  half"}},
        {"colours",
         [&] {
             return makeText({{u"red ", with(plain, kCTForegroundColorAttributeName, rgb(1, 0, 0))},
                              {u"on black ", with(plain, NSBackgroundColorAttributeName, rgb(0, 0, 0))},
                              {u"on yellow", with(plain, NSBackgroundColorAttributeName, rgb(1, 1, 0))},
                              {u" plain\n", plain}});
         },
         {"\\red255\\green0\\blue0;\\red255\\green255\\blue0;", "\\cf2 red \\cf0 \\cb0 on black \\cb3 on yellow\\cb1  plain"}},
        {"indents and spacing",
         [&] {
             return makeText({{u"indented\n", with(plain, kCTParagraphStyleAttributeName, paragraph(indented))},
                              {u"spaced\n", with(plain, kCTParagraphStyleAttributeName, paragraph(spaced))},
                              {u"2024 plain\n", plain}});
         },
         {"\\li493\\fi566\\sa120\\sb60\\qc\n", "\\sl360\\slmult1\\qj\nspaced", "\n2024 plain"}},
        {"lists", fromEditor("<ul><li>one</li><li>two</li></ul><div>after</div>"
                             "<ol style=\"list-style-type:upper-roman\"><li>roman</li></ol>"),
         {"{\\*\\listtable", "{\\*\\levelmarker \\{disc\\}}", "{\\*\\levelmarker \\{upper-roman\\}",
          "\\ls1\\ilvl0", "\\ls2\\ilvl0", "one", "two", "after", "roman"},
         // The HTML reader ends a list with an empty paragraph aligned left, which the next
         // cycle reads back with natural alignment.
         2},
        {"links",
         [&] {
             return makeText({{u"see ", plain},
                              {u"this", with(plain, RVLinkAttribute, url("https://example.com/a%20b?q=%22x%22&r=%7B1%7D#top"))},
                              {u" and ", plain},
                              {u"that", with(plain, RVLinkAttribute, url("https://example.com/%C3%A9t%C3%A9"))},
                              {u"\n", plain}});
         },
         {"{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/a%20b?q=%22x%22&r=%7B1%7D#top\"}}{\\fldrslt this}}",
          "{\\field{\\*\\fldinst{HYPERLINK \"https://example.com/%C3%A9t%C3%A9\"}}{\\fldrslt that}}"}},
        {"footnotes and comments",
         [&] {
             return makeText({{u"\uFFFC", with(plain, NSAttachmentAttributeName, note("annotation", "first", "Me"))},
                              {u"text", plain},
                              {u"\uFFFC", with(plain, NSAttachmentAttributeName, note("footnote", "It\u2019s {a} \\note\u2026"))},
                              {u" more", plain},
                              {u"\uFFFC", with(plain, NSAttachmentAttributeName,
                                               note("annotation", "Look } here \u00E9", "Ann {O'Neil} \\ \u00E9"))},
                              {u" end\n", plain}});
         },
         {"{{\\*\\atnid Me}{\\*\\atnauthor Me}\\chatn{\\*\\annotation {\\*\\atnref} first}}",
          "text{\\*\\footnote {\\chftn} It\\rquote s \\{a\\} \\\\note\\u8230\\'85}\\f0\n", " more",
          "{{\\*\\atnid Ann \\{O'Neil\\} \\\\ \\'e9}{\\*\\atnauthor Ann \\{O'Neil\\} \\\\ \\'e9}\\chatn"
          "{\\*\\annotation {\\*\\atnref} Look \\} here \\'e9}}", " end\\\n"}},
        {"pictures",
         [&] {
             return makeText({{u"before ", plain}, {u"\uFFFC", with(plain, NSAttachmentAttributeName, imageValue)}, {u" after\n", plain}});
         },
         {"before {{\\pict\\pngblip\\wraptext0\\picw720\\pich480\\picwgoal720\\pichgoal480\n89504e470d0a1a0a", "\n} }\n after"}},
        {"pictures with file information",
         [&] {
             return makeText({{u"\uFFFC", with(plain, NSAttachmentAttributeName, withFileInfo(pg::Size{30, 15}))},
                              {u" and ", plain},
                              {u"\uFFFC", with(plain, NSAttachmentAttributeName, withFileInfo(pg::Size{700, 350}))},
                              {u"\n", plain}});
         },
         {"{\\*\\nisusfilename picture} \\picw6 \\pich4 \\picwgoal600 \\pichgoal300 \\pngblip 89504e47",
          "\\picwgoal14000 \\pichgoal7000 \\pngblip"}},
        {"empty paragraphs keep their own fonts",
         [&] {
             const Attributes courier{{std::string(kCTFontAttributeName), font("Courier", 10)}};
             return makeText({{u"a\n", plain}, {u"\n\n", courier}, {u"b\n", plain}});
         },
         {"a\\\n\\f1\\fs20 \\\n\\\n\\f0\\fs28 b"}},
        {"page breaks and rules",
         [&] {
             return makeText({{u"first\n", plain},
                              {u"\n", {{std::string(RVPageBreakAttribute), true}}},
                              {u"second\n", plain},
                              {u"\n", {{std::string(RVHorizontalRuleStyleAttribute), true}}},
                              {u"third\n", plain}});
         },
         {"first\\\n\\page ", "second\\\n{\\*\\do\\dobxcolumn\\dobypara\\dodhgt\\dpline\\dpxsize9200\\dplinesolid\\dplinew30} ",
          "third\\\n"}},
        {"document values", [&] { return makeText({{u"body\n", document}}); },
         {"\\margl1701\\margr2035\\margt1134\\margb1417", "{\\papercolor13430527}",
          "{\\*\\pageHeader Helvetica::12px::right::black::0.5::YES::[title] \\{x\\} \\\\ \\'e9}",
          "{\\*\\pageFooter Helvetica::10px::center::black::0.5::YES::[page]\\}}", "{\\sv 13430527}"}},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults_->removeObjectForKey("vellumixPageMarginLeft");
        const std::string rtf1 = toRTF(c.text());
        std::string rtf2 = fromHTML(toHTML(rtf1), rtf1);
        for (int i = 1; i < c.cycles; ++i)
            rtf2 = fromHTML(toHTML(rtf2), rtf2);
        const std::string rtf3 = fromHTML(toHTML(rtf2), rtf2);
        EXPECT_EQ(rtf2, rtf3) << "first:\n" << rtf1;
        for (const std::string& piece : c.kept)
            EXPECT_NE(rtf2.find(piece), std::string::npos) << piece << "\nin:\n" << rtf2;
    }
}

// Alignment and direction come back as they were written: natural alignment as left, and a
// paragraph of natural direction after one with a direction of its own with that direction, so
// that the file written from what was read is the same file.
// Small documents of our own open as the page HTML kept beside them, byte for byte: styled runs
// and paragraphs, a nested list, a link, notes, a tab, a line break and a page break.
TEST_F(RTFRoundTripTest, OpensAsTheGoldenPageHTML)
{
    for (const std::string name : {"styled-runs", "lists", "links-and-notes"}) {
        const std::string rtf = test::fixture("rtf/golden/" + name + ".rtf");
        EXPECT_EQ(numberedIdentifiers(toHTML(rtf)), test::fixture("rtf/golden/" + name + ".html")) << name;
    }
}

TEST_F(RTFRoundTripTest, AlignmentAndDirectionReadBackAsWritten)
{
    auto styled = [](std::int8_t alignment, std::int8_t direction) {
        pg::NSMutableParagraphStyle style;
        style.setAlignment(alignment);
        style.setBaseWritingDirection(direction);
        return Attributes{{std::string(kCTParagraphStyleAttributeName), paragraph(style)}};
    };
    const std::vector<TextRun> texts[] = {
        {{u"ltr\n", styled(pg::TextAlignmentLeft, pg::WritingDirectionLeftToRight)}, {u"natural\n", styled(pg::TextAlignmentNatural, pg::WritingDirectionNatural)}},
        {{u"natural\n", styled(pg::TextAlignmentNatural, pg::WritingDirectionNatural)}, {u"left\n", styled(pg::TextAlignmentLeft, pg::WritingDirectionNatural)}},
        {{u"rtl\n", styled(pg::TextAlignmentRight, pg::WritingDirectionRightToLeft)}, {u"natural\n", styled(pg::TextAlignmentNatural, pg::WritingDirectionNatural)}, {u"centre\n", styled(pg::TextAlignmentCenter, pg::WritingDirectionLeftToRight)}},
    };
    for (const auto& runs : texts) {
        const std::string rtf = toRTF(makeText(runs));
        EXPECT_EQ(toRTF(KUIRTFReader::parseRTFString(rtf)), rtf);
    }
}

// A JPEG picture read from RTF keeps its own bytes: the page shows it from a JPEG file encoded
// again, but the file is written from the copy of its bytes, so saves neither change nor degrade
// it. A PNG picture written under the same picture word stays PNG.
TEST_F(RTFRoundTripTest, PicturesKeepTheirBytes)
{
    std::vector<std::uint8_t> pixels(std::size_t{4} * 8 * 6);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 53 % 256);
    const auto image = pg::UIImage::imageWithPixels(8, 6, std::move(pixels));
    const fd::Data jpeg = *image->dataForJPEGRepresentation(0.9);
    const fd::Data png = *image->dataForPNGRepresentation();
    auto hex = [](const fd::Data& data) {
        std::string out;
        for (unsigned char byte : data)
            out += fd::format("%02x", static_cast<unsigned>(byte));
        return out;
    };
    for (const fd::Data* bytes : {&jpeg, &png}) {
        SCOPED_TRACE(bytes == &jpeg ? "JPEG" : "PNG");
        const std::string rtf = "{\\rtf1\\ansi {{\\pict\\jpegblip\\picw96\\pich72\\picwgoal96\\pichgoal72\n" + hex(*bytes) + "\n} }\n}";
        const std::string first = fromHTML(toHTML(rtf), rtf);
        EXPECT_NE(first.find("\n" + hex(*bytes) + "\n"), std::string::npos) << first;
        EXPECT_EQ(fromHTML(toHTML(first), first), first);
    }
}

// The element structure of the page HTML: tags and text only.
std::string outline(const std::string& html)
{
    std::string out;
    bool inTag = false, keepTag = false;
    for (char c : html) {
        if (c == '<') {
            inTag = true;
            keepTag = true;
            out += c;
        } else if (inTag && (c == ' ' || (c == '/' && out.back() != '<'))) {
            keepTag = false;
        } else if (c == '>') {
            inTag = false;
            out += c;
        } else if (!inTag || keepTag) {
            out += c;
        }
    }
    for (const char* noise : {"<span>", "</span>", "\xEF\xBB\xBF"}) // spans and list marker characters
        for (auto at = out.find(noise); at != std::string::npos; at = out.find(noise))
            out.erase(at, std::string_view(noise).size());
    return out;
}

// Nested lists, an outer list that carries on after them and lists right after one another keep
// their structure through every save and open.
TEST_F(RTFRoundTripTest, NestedAndConsecutiveListsKeepTheirStructure)
{
    const struct {
        const char* html;
        const char* shape; // the page's tags and text, as written
        std::vector<const char*> words; // list words the RTF must hold in every cycle
    } cases[] = {
        {"<ul><li>one</li><li>two<ol><li>inner a</li><li>inner b</li></ol></li><li>three</li></ul>"
         "<ol><li>first</li><li>second</li></ol>",
         "<ul><li>one<li>two<ol><li>inner a<li>inner b</ol><li>three</ul><ol><li>first<li>second</li></ol>",
         {"\\ls1\\ilvl1\n", "inner b\\\n\\ls1\\ilvl0\n", "\\ls2\\ilvl0\n"}},
        // Two lists, each with a list inside.
        {"<ul><li>a<ul><li>a1</li></ul></li><li>b</li></ul><ol><li>c<ol><li>c1</li></ol></li><li>d</li></ol>",
         "<ul><li>a<ul><li>a1</ul><li>b</ul><ol><li>c<ol><li>c1</ol><li>d</li></ol>",
         {"a1\\\n\\ls1\\ilvl0\n", "\\ls2\\ilvl1\n", "c1\\\n\\ls2\\ilvl0\n"}},
        // One list with a list inside two of its items. The two share the second level of the
        // RTF list, and a level has one kind: the first's.
        {"<ul><li>x<ul><li>x1</li></ul></li><li>y<ol><li>y1</li></ol></li><li>z</li></ul>",
         "<ul><li>x<ul><li>x1</ul><li>y<ul><li>y1</ul><li>z</li></ul>",
         {"x1\\\n\\ls1\\ilvl0\n", "y1\\\n\\ls1\\ilvl0\n"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.html);
        const std::string html = std::string(test.html) + "<div>after</div>";
        const std::string shape = std::string(test.shape) + "<div>after</div>";
        std::string rtf = toRTF(fd::AttributedString(*initWithHTMLData(fd::format("<div id=\"paragraph\">%@</div>", html))));
        for (int cycle = 0; cycle < 3; ++cycle) {
            SCOPED_TRACE(cycle);
            for (const char* word : test.words)
                EXPECT_NE(rtf.find(word), std::string::npos) << word << " in " << rtf;
            const std::string page = toHTML(rtf);
            EXPECT_EQ(outline(page).substr(0, shape.size()), shape) << page;
            rtf = fromHTML(page, rtf);
        }
    }
}

// A document that ends inside a nested list gains nothing on save: the page closes its lists
// without text after them.
TEST_F(RTFRoundTripTest, ADocumentEndingInANestedListKeepsItsLength)
{
    std::string rtf = toRTF(fd::AttributedString(
        *initWithHTMLData("<div id=\"paragraph\"><div>text</div><ul><li>one<ul><li>sub</li></ul></li></ul></div>")));
    const std::u16string first = KUIRTFReader::parseRTFString(rtf).string();
    EXPECT_EQ(first.substr(first.size() - 4), u"sub\n");
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        rtf = fromHTML(toHTML(rtf), rtf);
        EXPECT_EQ(KUIRTFReader::parseRTFString(rtf).string(), first);
    }
}

// Word processors write a list item's marker group before the paragraph's list words; some
// write the level before the list, and some give a nested level a list of its own. The items are
// still list items, nested by their levels, and come back in our own form.
TEST_F(RTFRoundTripTest, ListsInTheFormWordProcessorsWrite)
{
    const struct {
        const char* outer; // the list words of the outer items
        const char* inner; // and of the nested ones
    } forms[] = {{"\\ls1\\ilvl0", "\\ls1\\ilvl1"}, {"\\ilvl0\\ls1", "\\ilvl1\\ls1"}, {"\\ls1\\ilvl0", "\\ls2\\ilvl1"}};
    const std::string levels = "{\\listlevel\\levelnfc23{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}}"
                               "{\\listlevel\\levelnfc0{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}";
    for (const auto& form : forms) {
        SCOPED_TRACE(form.inner);
        auto item = [&](const char* marker, bool nested, const char* text) {
            return fd::format("{\\listtext\\pard\\plain %@\\tab}\\pard\\plain", marker) + (nested ? form.inner : form.outer) +
                   " " + text + "\\par\r\n";
        };
        const std::string rtf =
            "{\\rtf1\\ansi{\\fonttbl\\f0 Arial;}{\\*\\listtable{\\list\\listtemplateid1" + levels + "\\listid1}"
            "{\\list\\listtemplateid2" + levels + "\\listid2}}"
            "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
            "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\r\n" +
            item("\\u8226 ?", false, "one") + item("1.", true, "sub a") + item("2.", true, "sub b") +
            item("\\u8226 ?", false, "two") + item("1.", true, "sub c") + item("\\u8226 ?", false, "three") +
            "\\pard\\plain after\\par}";
        const std::string shape = "<ul><li>one<ol><li>sub a<li>sub b</ol><li>two<ol><li>sub c</ol><li>three</li></ul>"
                                  "<div>after</div>";
        const std::string page = toHTML(rtf);
        EXPECT_EQ(outline(page).substr(0, shape.size()), shape) << page;
        const std::string saved = fromHTML(page, rtf);
        EXPECT_NE(saved.find("\\ls1\\ilvl1\n"), std::string::npos) << saved;
        EXPECT_EQ(outline(toHTML(saved)).substr(0, shape.size()), shape);
    }
}

// Lists as other converters write them, each a numbered list that starts at 7 with a nested
// list in its first item and a plain paragraph after it: one list with levels ("\ilvl"), one
// list per level ("\ls" per level), and paragraphs numbered the older way ("\pnlvl", with the
// marker in "\pntext"). Word processors write a marker group before the paragraph's list words,
// which may follow without a "\pard" of their own. Each reads as the same page: the item after
// the nested list is a sibling of the first, each level nests once, the plain paragraph is
// outside the list, and the list keeps its first number there and in the RTF written back.
TEST_F(RTFRoundTripTest, ListsInTheFormsOtherConvertersWrite)
{
    const std::string table =
        "{\\*\\listtable{\\list\\listtemplateid1{\\listlevel\\levelnfc0\\levelstartat7{\\leveltext\\'02\\'00.;}"
        "{\\levelnumbers\\'01;}\\fi-360\\li720}{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01.;}"
        "{\\levelnumbers\\'01;}\\fi-360\\li1440}\\listid1}"
        "{\\list\\listtemplateid2{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}}"
        "{\\listlevel\\levelnfc4\\levelstartat1{\\leveltext\\'02\\'01.;}{\\levelnumbers\\'01;}}\\listid2}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}"
        "{\\listoverride\\listid2\\listoverridecount0\\ls2}}\n";
    const struct {
        const char* name;
        std::string words[3]; // of the outer items, the nested ones and the text after the list
        const char* marker;   // the marker group's word
    } forms[] = {
        {"levels of one list", {"\\pard\\ls1\\ilvl0 ", "\\pard\\ls1\\ilvl1 ", "\\pard "}, "listtext"},
        {"a list per level", {"\\pard\\ls1\\ilvl0 ", "\\pard\\li1440\\ls2\\ilvl1 ", "\\pard "}, "listtext"},
        {"numbered the older way",
         {"\\pard{\\*\\pn\\pnlvlbody\\pndec\\pnstart7{\\pntxta .}}\\fi-360\\li720 ",
          "\\pard{\\*\\pn\\pnlvl2\\pnlcltr\\pnstart1{\\pntxta .}}\\fi-360\\li1440 ", "\\pard "},
         "pntext"},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        auto item = [&](const char* marker, int words, const char* text) {
            return fd::format("{\\%@ %@\\tab}", form.marker, marker) + form.words[words] + text + "\\par\n";
        };
        const std::string rtf = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Arial;}\n" + table +
                                "\\pard Before\\par\n" + item("7.", 0, "One") + item("a.", 1, "One a") +
                                item("b.", 1, "One b") + item("8.", 0, "Two") + form.words[2] + "Out of list!\\par\n}";
        const std::string shape =
            "<div>Before</div><ol><li>One<ol><li>One a<li>One b</ol><li>Two</li></ol><div>Out of list!</div>";
        const std::string page = toHTML(rtf);
        EXPECT_EQ(outline(page).substr(0, shape.size()), shape) << page;
        EXPECT_NE(page.find("<ol start=\"7\""), std::string::npos) << page;
        const std::string saved = fromHTML(page, rtf);
        EXPECT_NE(saved.find("\\levelstartat7"), std::string::npos) << saved;
        const std::string again = toHTML(saved);
        EXPECT_EQ(outline(again).substr(0, shape.size()), shape) << again;
        EXPECT_NE(again.find("<ol start=\"7\""), std::string::npos) << again;
        EXPECT_EQ(fromHTML(again, saved), saved);
    }
}

// The annotation sidecar: its bytes go to "<document name>.annotations" in "Doc_temp" of the
// documents folder, only for a named document, and never outside that folder.
TEST_F(RTFRoundTripTest, AnnotationsSidecar)
{
    const std::string folder =
        fd::stringByAppendingPathComponent(kestrin::KDSLocalDirectoryScope::userDocumentsDirectoryURL()->path(), "Doc_temp");
    auto sidecar = [&](const std::string& name) -> std::optional<std::string> {
        auto data = fd::readFile(fd::stringByAppendingPathComponent(folder, name), nullptr);
        return data ? std::optional<std::string>(std::string(data->begin(), data->end())) : std::nullopt;
    };
    const std::string rtf = "{\\rtf1 {\\*\\vellumixannotations 48 69\n0a}x}";

    // Without a document name nothing is written.
    EXPECT_EQ(KUIRTFReader::parseRTFString(rtf).string(), u"x");
    EXPECT_FALSE(fd::fileExists(folder));

    const struct {
        std::string documentName;
        std::string file;
    } cases[] = {
        {"Notes.rtf", "Notes.annotations"},
        {"/some/where/My Notes.v2.rtf", "My Notes.v2.annotations"},
        {"../../escape.rtf", "escape.annotations"},
        {"..", "...annotations"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KUIRTFReader::parseRTFString(rtf, c.documentName).string(), u"x") << c.documentName;
        EXPECT_EQ(sidecar(c.file), "Hi") << c.documentName; // the payload ends with its line
    }
    EXPECT_FALSE(fd::fileExists(fd::stringByAppendingPathComponent(root_, "escape.annotations")));

    // A later read replaces the file.
    KUIRTFReader::parseRTFString("{\\rtf1 {\\*\\vellumixannotations 4f4B}}", "Notes.rtf");
    EXPECT_EQ(sidecar("Notes.annotations"), "OK");
}

} // namespace
} // namespace quill::rtftest
