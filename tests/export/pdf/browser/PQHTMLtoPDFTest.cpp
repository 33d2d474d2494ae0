/*
 * Turns HTML into PDF files and measures the result with command line tools. Each test puts its
 * page and margins into makePDF, which fills the fixture's outcome and returns the maker, and then
 * asks the maker for the page count, the error or the bytes. Word positions are in points counted
 * from the top left of a page. Settings are written before makePDF is called, because the run is
 * over when it returns.
 */
#include "export/pdf/PDFTestSupport.h"
#include "export/pdf/browser/ExportBrowserTest.h"

#include <cmath>
#include <sstream>
#include <vector>

using namespace quill;

namespace {

// The number in each paragraph lets a test find the very first one by the phrase "Paragraph 1". A
// count of zero or less gives an empty string.
std::string paragraphs(int count)
{
    std::string html;
    for (int i = 1; i <= count; ++i)
        html += "<p>Paragraph " + std::to_string(i) + " of the long report, written to fill several pages of paper.</p>";
    return html;
}

} // namespace

class PQHTMLtoPDFTest : public ExportBrowserTest {};

TEST_F(PQHTMLtoPDFTest, AnRTFPageOnA4HasItsHeaderFooterAndMarginsWhereTheyBelong)
{
    defaults->setString("A4", "defaultPageSize");
    // The same left and right values, 2.54 and 2.0, go into the margins passed to makePDF below.
    // Keep the two in step, as the header and footer positions are computed from them.
    defaults->setDouble(2.54, "vellumixPageMarginLeft");
    defaults->setDouble(2.0, "vellumixPageMarginRight");
    // The fields of a decoration are separated by "::", and the last one is the text. Its
    // bracketed words are replaced on each page: on page 2 of a four page report the header reads
    // "Report - Page 2 of 4".
    PDFRequestDecorations decorations{"Helvetica::12::right::black::0.5::YES::[title] - Page [pagenumber] of [totalpages]",
                                      "Helvetica::10::left::#336699::0.5::YES::Footer [pagenumber]", std::nullopt};
    std::string pdf = (folder / "report.pdf").string();
    auto maker = makePDF(paragraphs(120), pdf, "public.rtf", {2.54, 2.54, 2.54, 2.0}, decorations);
    ASSERT_EQ(outcome.succeeded, 1) << (maker->error() ? maker->error()->message : "");

    keep(pdf);
    auto info = pdftest::run("pdfinfo " + pdftest::quoted(pdf));
    EXPECT_NE(info.output.find("595.44 x 841.68 pts"), std::string::npos) << info.output;
    std::size_t pages = maker->pageCount();
    // The checks look at page 2, and three pages make it one in the middle rather than the last.
    ASSERT_GE(pages, 3u);
    EXPECT_NE(info.output.find("Pages:           " + std::to_string(pages)), std::string::npos) << info.output;
    // qpdf exits with 0 only when it finds neither errors nor warnings, so a file that merely
    // opens is not enough.
    EXPECT_EQ(pdftest::run("qpdf --check " + pdftest::quoted(pdf)).status, 0);

    auto words = pdftest::words(pdf);
    auto header = pdftest::findPhrase(words, 2, {"Report", "-", "Page", "2", "of", std::to_string(pages)});
    ASSERT_FALSE(header.empty());
    // Y grows downwards, and 2.54 cm are 72 points, so the lower edge of the header must stay
    // above 72.
    EXPECT_LT(header.back()->yMax, 72.0); // in the top margin
    // The header and footer are placed at 30 points for each unit of margin: 595.44 - 60 = 535.44
    // for the right edge here, and 2.54 * 30 = 76.2 for the footer's left edge. The body text uses
    // true centimetres and starts at 72.
    EXPECT_NEAR(header.back()->xMax, 595.44 - 2.0 * 30, 2.0);
    auto footer = pdftest::findPhrase(words, 2, {"Footer", "2"});
    ASSERT_FALSE(footer.empty());
    EXPECT_GT(footer.front()->yMin, 841.68 - 72.0); // in the bottom margin
    EXPECT_NEAR(footer.front()->xMin, 2.54 * 30, 1.0);
    auto body = pdftest::findPhrase(words, 1, {"Paragraph", "1"});
    ASSERT_FALSE(body.empty());
    EXPECT_NEAR(body.front()->xMin, 72.0, 1.0);
    EXPECT_GE(body.front()->yMin, 72.0 - 1);
}

TEST_F(PQHTMLtoPDFTest, AnLKPageOnA5LandscapeDrawsItsOwnPageHeaderAndBodyColour)
{
    defaults->setString("A5 Landscape", "defaultPageSize");
    // This kind of page carries its decorations as hidden elements of its own: a body colour, an
    // enabled header and a footer with data-enabled set to NO. The decorations argument is left
    // empty below, so what the PDF shows has to come from these elements.
    std::string html = "<div id=\"bodyStyle\" style=\"visibility: hidden;background-color: rgb(255, 238, 204);\"></div>"
                       "<div id='pageHeader' style='visibility:hidden;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12px;"
                       "text-align:right; color:black;' data-topMargin='0.5' data-enabled='YES'>[title] - Page [pagenumber] of [totalpages]</div>"
                       "<div id='pageFooter' style='visibility:hidden;' data-bottomMargin='0.5' data-enabled='NO'>Never shown</div>" +
                       paragraphs(40);
    std::string pdf = (folder / "notes.pdf").string();
    auto maker = makePDF(html, pdf, "com.velmora.lktext", {2, 2.54, 2, 0}, {}, 0, "Notes");
    ASSERT_EQ(outcome.succeeded, 1) << (maker->error() ? maker->error()->message : "");
    keep(pdf);
    EXPECT_NE(pdftest::run("pdfinfo " + pdftest::quoted(pdf)).output.find("595.44 x 419.76 pts"), std::string::npos);
    EXPECT_EQ(pdftest::run("qpdf --check " + pdftest::quoted(pdf)).status, 0);
    std::size_t pages = maker->pageCount();
    ASSERT_GE(pages, 2u);
    auto words = pdftest::words(pdf);
    auto header = pdftest::findPhrase(words, 2, {"Notes", "-", "Page", "2", "of", std::to_string(pages)});
    ASSERT_FALSE(header.empty());
    EXPECT_NEAR(header.front()->yMin, 15, 2); // 0.5 x 30
    EXPECT_NEAR(header.back()->xMax, 595.44, 2);
    auto body = pdftest::findPhrase(words, 1, {"Paragraph", "1"});
    ASSERT_FALSE(body.empty());
    EXPECT_NEAR(body.front()->xMin, 72.0, 1.0); // the body's 2.54 cm
    // The disabled footer reads "Never shown". Neither the paragraphs nor the header contain the
    // word "shown", so a single hit would mean that the footer was drawn.
    for (const auto& word : words)
        EXPECT_NE(word.text, "shown");
    // The body colour rgb(255, 238, 204) is FF, EE, CC in hexadecimal.
    EXPECT_EQ(pdftest::pixelColor(pdf, 1, 300, 200), "FFEECC");
}

TEST_F(PQHTMLtoPDFTest, AMarkdownPDFAfterAnRTFOneHasNoHeaderAndWhitePaper)
{
    defaults->setString("Letter", "defaultPageSize");
    std::string rtfPDF = (folder / "first.pdf").string();
    // The third decoration is the paper colour. This first PDF gets a header and a colour on
    // purpose, so that anything carried over would show in the second one.
    makePDF("<p>Coloured</p>", rtfPDF, "public.rtf", {2, 2, 2, 2},
            {"Helvetica::12::left::black::0.5::YES::Header of the RTF", std::nullopt, std::string("C0FFEE")});
    ASSERT_EQ(outcome.succeeded, 1);
    EXPECT_EQ(pdftest::pixelColor(rtfPDF, 1, 5, 5), "C0FFEE"); // the margins too
    EXPECT_FALSE(pdftest::findPhrase(pdftest::words(rtfPDF), 1, {"Header", "of", "the", "RTF"}).empty());

    std::string mdPDF = (folder / "second.pdf").string();
    makePDF("<h1>Plain</h1>", mdPDF, "net.daringfireball.markdown", {2, 2, 2, 2});
    // Still 1 and not 2 after the second PDF: the outcome counts one run, not the whole test.
    ASSERT_EQ(outcome.succeeded, 1);
    auto words = pdftest::words(mdPDF);
    EXPECT_TRUE(pdftest::findPhrase(words, 1, {"Header"}).empty());
    EXPECT_FALSE(pdftest::findPhrase(words, 1, {"Plain"}).empty());
    // One point lies in the corner, within the margins, and the next towards the middle, so both
    // the margins and the page content have to be white.
    EXPECT_EQ(pdftest::pixelColor(mdPDF, 1, 5, 5), "FFFFFF");
    EXPECT_EQ(pdftest::pixelColor(mdPDF, 1, 300, 400), "FFFFFF");
}

TEST_F(PQHTMLtoPDFTest, AHostileDocumentRunsAndShowsNothingOfItsOwn)
{
    std::filesystem::create_directories(folder / "elsewhere");
    writeFile("elsewhere/secret.html", "<p>SECRETFILE</p>");
    // A red picture outside the page's folders.
    cairo_surface_t* red = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4, 4);
    cairo_t* cr = cairo_create(red);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Asserted because the check at the end looks for the absence of this picture. If it had never
    // been written, that check would pass without proving anything.
    ASSERT_EQ(cairo_surface_write_to_png(red, (folder / "elsewhere/picture.png").c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_destroy(red);
    std::string elsewhere = "file://" + (folder / "elsewhere").string();
    // Every route has a mark of its own: a word for the script, for the error handler and for the
    // framed file, and a size of 4 x 4 for the picture. A failure thus tells which route was open.
    std::string html = "<p>Visible words</p><script>document.write('SCRIPTRAN')</script>"
                       "<img src='missing.png' onerror=\"document.body.innerHTML='ONERRORRAN'\">"
                       "<iframe src='" + elsewhere + "/secret.html'></iframe>"
                       "<img src='" + elsewhere + "/picture.png' width='200' height='200'>"
                       "<a href='javascript:document.write(1)'>link</a>";
    std::string pdf = (folder / "hostile.pdf").string();
    auto maker = makePDF(html, pdf, "public.html", {1, 0, 1, 0});
    ASSERT_EQ(outcome.succeeded, 1) << (maker->error() ? maker->error()->message : "");
    keep(pdf);
    auto text = pdftest::run("pdftotext " + pdftest::quoted(pdf) + " -").output;
    // The ordinary text must be there first, since the absences checked next would also hold for
    // an empty page.
    EXPECT_NE(text.find("Visible words"), std::string::npos) << text;
    for (const char* never : {"SCRIPTRAN", "ONERRORRAN", "SECRETFILE"})
        EXPECT_EQ(text.find(never), std::string::npos) << never;
    auto images = pdftest::run("pdfimages -list " + pdftest::quoted(pdf)).output;
    // Only the engine's own broken-picture sign may be there: the 4 x 4 picture from elsewhere is not.
    std::istringstream rows(images);
    // The first five columns of a row are page, number, type, width and height. The two heading
    // rows go through the same parsing, but their words never equal "4". The size listed is that
    // of the stored picture, so the 200 x 200 given in the HTML does not hide it.
    for (std::string row; std::getline(rows, row);) {
        std::istringstream fields(row);
        std::string page, number, type, width, height;
        fields >> page >> number >> type >> width >> height;
        EXPECT_FALSE(width == "4" && height == "4") << images;
    }
}

TEST_F(PQHTMLtoPDFTest, ThePDFDataRequestGivesTheBytes)
{
    // With an empty path the result is read from the maker's PDFData instead of from a file.
    auto maker = makePDF("<p>Bytes</p>", "", "public.rtf", {1, 1, 1, 1});
    ASSERT_EQ(outcome.succeeded, 1);
    ASSERT_TRUE(maker->PDFData());
    EXPECT_EQ(maker->PDFData()->substr(0, 5), "%PDF-");
    EXPECT_EQ(maker->pageCount(), 1u);
}
