/*
 * Checks what a TextDocument makes of files on disk, and two parsers that work on strings alone:
 * the paper colour scan and the header and footer control string. The reading tests write real
 * files and go through the fixture's open(), so the result passes through the completion handler,
 * and a refusal has to come with a message naming the file. Most cases are table rows, and a new
 * case is usually a new row with its expected result.
 */
#include "DocumentTestSupport.h"

#include "document/HeaderFooterControl.h"
#include "document/PaperColorScan.h"
#include "platform/foundation/Compression.h"

namespace quill::testing {
namespace {

enum Kind { None, MD, TeX, TXT, LKText, HTML, LKOutline };

// The first predicate that holds decides, in the order written; a document for which none holds
// gives None.
Kind kindOf(const TextDocument& d)
{
    if (d.isMDDocument())
        return MD;
    if (d.isTeXDocument())
        return TeX;
    if (d.isTXTDocument())
        return TXT;
    if (d.isLKTextDocument())
        return LKText;
    if (d.isHTMLDocument())
        return HTML;
    if (d.isLKOutlineDocument())
        return LKOutline;
    return None;
}

TEST_F(DocumentTest, ReadingChoosesByExtensionAndNeverAnswersLostContent)
{
    const std::string html = "<p>caf\xC3\xA9</p><div id=\"bodyStyle\" style=\"visibility: hidden;display: none;x\"></div>";
    // Half of a valid deflate stream: its start is sound but its end is missing. The read must
    // fail as damaged and not hand back the part that could be unpacked.
    std::string truncated = fd::rawDeflate(std::string(2000, 'a') + "tail");
    truncated.resize(truncated.size() / 2);
    // Row a expects CR LF and a lone CR to become LF. In row e the bytes E9, 93 and 94 are not
    // valid UTF-8 and are read as Windows-1252: an accented e and curly quotes. An empty file is a
    // valid f.md but a damaged m.lktext. Row n splits its literal because b, a and d are hex
    // digits and would join the escape; row r gives a length because its first byte is zero.
    struct Row {
        std::string name;
        std::string bytes;
        bool ok;
        Kind kind;
        std::string text;          // when ok
        std::string messagePart;   // when not
    } rows[] = {
        {"a.md", "x\r\ny\rz\n", true, MD, "x\ny\nz\n", ""},
        {"b.markdown", "# T", true, MD, "# T", ""},
        {"C.TXT", "plain", true, TXT, "plain", ""},
        {"d.tex", "\\section{x}", true, TeX, "\\section{x}", ""},
        {"e.txt", "caf\xE9 \x93q\x94", true, TXT, "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D", ""},
        {"f.md", "", true, MD, "", ""},
        {"g.html", html, true, HTML, html, ""},
        {"h.html", "caf\xE9", true, HTML, "caf\xC3\xA9", ""},
        {"i.lktext", fd::rawDeflate(html), true, LKText, html, ""},
        {"j.lkoutline", fd::rawDeflate("<ul id='left-tree'></ul>"), true, LKOutline, "<ul id='left-tree'></ul>", ""},
        {"k.lktext", "not deflate at all", false, None, "", "damaged"},
        {"l.lktext", truncated, false, None, "", "damaged"},
        {"m.lktext", "", false, None, "", "damaged"},
        {"n.lkoutline", fd::rawDeflate("\xFF\xFE" "bad"), false, None, "", "not valid UTF-8"},
        {"o.pdf", "%PDF-1.4", false, None, "", "not opened"},
        {"p.scb", "x", false, None, "", "not opened"},
        {"r.rtf", std::string("\x00\x01\xFF junk", 8), false, None, "", "not RTF"},
        {"s.rtf", "plain words in a misnamed file", false, None, "", "not RTF"},
    };
    for (const auto& row : rows) {
        write(row.name, row.bytes);
        fd::Error error;
        auto doc = open(row.name, &error);
        // Stops the test at a mismatch, since the checks below use doc when the row expects
        // success.
        ASSERT_EQ(doc != nullptr, row.ok) << row.name << ": " << error.message;
        if (row.ok) {
            EXPECT_EQ(doc->text(), row.text) << row.name;
            EXPECT_EQ(kindOf(*doc), row.kind) << row.name;
        } else {
            EXPECT_NE(error.message.find(row.messagePart), std::string::npos) << row.name << ": " << error.message;
            // The message must hold the full path, not just the reason.
            EXPECT_NE(error.message.find(path(row.name)), std::string::npos) << error.message;
        }
    }
}

TEST_F(DocumentTest, FoldersLinksAndHugeFilesGiveAClearAnswer)
{
    // A folder with a document's extension, so the name alone would pass.
    fs::create_directories(folder / "folder.md");
    fd::Error error;
    EXPECT_EQ(open("folder.md", &error), nullptr);
    EXPECT_NE(error.message.find("folder.md"), std::string::npos);

    // A symbolic link is followed: the text comes from the target.
    write("target.md", "linked");
    fs::create_symlink(folder / "target.md", folder / "link.md");
    auto linked = open("link.md");
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->text(), "linked");

    // A sparse file larger than any document: refused before it is read.
    {
        std::ofstream big(path("big.txt"));
    }
    // One byte over the limit, the smallest size that must be refused. Growing the file this way
    // writes no data.
    fs::resize_file(folder / "big.txt", TextDocument::MaximumFileSize + 1);
    EXPECT_EQ(open("big.txt", &error), nullptr);
    EXPECT_NE(error.message.find("big.txt"), std::string::npos);
}

TEST(PaperColorScan, FindsTheColourAndCutsOnlyTheWhiteControlWord)
{
    // The decimal number holds red in its lowest byte: 255 is FF0000, 65280 is 00FF00 and 16711680
    // is 0000FF. In the twenty-digit row the space and nine digits are read; 999999999 is
    // 0x3B9AC9FF, whose low 24 bits give FFC99A. The white word is cut only where it ends after
    // six Fs, so a seventh hex letter keeps it. Backslashes pair up from the left: two before the
    // name make it text, while with three the last one starts the word.
    struct Row {
        std::string rtf;
        std::string color;
        std::string after;
    } rows[] = {
        {"{\\rtf1\\papercolorFFFFFF x}", "FFFFFF", "{\\rtf1 x}"},
        {"{\\rtf1{\\*\\papercolor 65280}x}", "00FF00", "{\\rtf1{\\*\\papercolor 65280}x}"},
        {"{\\rtf1{\\*\\papercolor 255}}\n", "FF0000", "{\\rtf1{\\*\\papercolor 255}}\n"},
        {"{\\rtf1{\\*\\papercolor 16777215}}", "FFFFFF", "{\\rtf1{\\*\\papercolor 16777215}}"},
        {"{\\rtf1{\\*\\papercolor 16711680}}", "0000FF", "{\\rtf1{\\*\\papercolor 16711680}}"},
        {"{\\rtf1 no colour}", "FFFFFF", "{\\rtf1 no colour}"},
        {"\\papercolor", "000000", "\\papercolor"},                       // the number is past the end
        {"\\papercolor 99999999999999999999", "FFC99A", "\\papercolor 99999999999999999999"}, // 10 characters: 999999999
        {"\\papercolor 33554687", "FF0000", "\\papercolor 33554687"},      // 0x20000FF: masked to 24 bits
        {"\\papercolor -1", "FFFFFF", "\\papercolor -1"},
        {"text \\\\papercolorFFFFFF more", "FFFFFF", "text \\\\papercolorFFFFFF more"}, // escaped backslash: text
        {"\\papercolorFFFFFFA \\papercolor 255", "FF0000", "\\papercolorFFFFFFA \\papercolor 255"},
        {"\\\\\\papercolorFFFFFF!", "FFFFFF", "\\\\!"},
        {"papercolor 255 without backslash", "FFFFFF", "papercolor 255 without backslash"},
    };
    for (const auto& row : rows) {
        // The scan edits its argument in place, so it works on a copy and the row keeps the
        // original for the failure message.
        std::string rtf = row.rtf;
        EXPECT_EQ(scanPaperColor(rtf), row.color) << row.rtf;
        EXPECT_EQ(rtf, row.after) << row.rtf;
    }
}

TEST(HeaderFooterControl, ComposesSevenFieldsAndKeepsATextWithSeparators)
{
    // The text holds the separator itself, so the round trip below works only if parse stops
    // splitting after the sixth one.
    HeaderFooterControl header{"Arial", "12px", "center", "rgb(0, 0, 0)", "1.5", "YES", "[title] :: page [pagenumber]"};
    EXPECT_EQ(header.controlString(), "Arial::12px::center::rgb(0, 0, 0)::1.5::YES::[title] :: page [pagenumber]");
    EXPECT_EQ(HeaderFooterControl::parse(header.controlString()), header);
    // Six separators are needed, and what follows the sixth is the text, even if empty. The row
    // ending in f has only five, so it gives no value.
    struct Row {
        std::string control;
        std::optional<std::string> text;
    } rows[] = {
        {"::::::::::::", ""},
        {"a::b::c::d::e::f::x::y::z", "x::y::z"},
        {"a::b::c::d::e::f", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        auto parsed = HeaderFooterControl::parse(row.control);
        // Must be an ASSERT: the text of the row is dereferenced below whenever parsing succeeded.
        ASSERT_EQ(parsed.has_value(), row.text.has_value()) << row.control;
        if (parsed) {
            EXPECT_EQ(parsed->text, *row.text);
        }
    }
}

} // namespace
} // namespace quill::testing
