#include "export/pdf/PDFTestSupport.h"
#include "export/pdf/browser/ExportBrowserTest.h"

#include <cmath>

using namespace quill;

namespace {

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
    defaults->setDouble(2.54, "vellumixPageMarginLeft");
    defaults->setDouble(2.0, "vellumixPageMarginRight");
    PDFRequestDecorations decorations{"Helvetica::12::right::black::0.5::YES::[title] - Page [pagenumber] of [totalpages]",
                                      "Helvetica::10::left::#336699::0.5::YES::Footer [pagenumber]", std::nullopt};
    std::string pdf = (folder / "report.pdf").string();
    auto maker = makePDF(paragraphs(120), pdf, "public.rtf", {2.54, 2.54, 2.54, 2.0}, decorations);
    ASSERT_EQ(outcome.succeeded, 1) << (maker->error() ? maker->error()->message : "");

    keep(pdf);
    auto info = pdftest::run("pdfinfo " + pdftest::quoted(pdf));
    EXPECT_NE(info.output.find("595.44 x 841.68 pts"), std::string::npos) << info.output;
    std::size_t pages = maker->pageCount();
    ASSERT_GE(pages, 3u);
    EXPECT_NE(info.output.find("Pages:           " + std::to_string(pages)), std::string::npos) << info.output;
    EXPECT_EQ(pdftest::run("qpdf --check " + pdftest::quoted(pdf)).status, 0);

    auto words = pdftest::words(pdf);
    auto header = pdftest::findPhrase(words, 2, {"Report", "-", "Page", "2", "of", std::to_string(pages)});
    ASSERT_FALSE(header.empty());
    EXPECT_LT(header.back()->yMax, 72.0); // in the top margin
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
