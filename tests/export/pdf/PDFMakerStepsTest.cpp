/*
 * Checks the steps that lead to a PDF one at a time, without a browser. Header and footer settings
 * are read from control strings or from page elements, page templates are built as text, and paper
 * sizes and side margins are looked up. Most steps are functions from text to text or numbers, so
 * they are compared with exact results. The last test makes a whole maker and follows its failure
 * through the run loop. Some tests replace the standard user defaults or the web view factory,
 * which are shared by the process.
 */
#include "export/pdf/PQHTMLtoPDF.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <map>

using namespace quill;

// The parts between the double colons are font, size, alignment, colour, margin, enabled and text,
// in that order. A string that stops after the alignment leaves the header disabled, as does "NO"
// in the sixth part.
TEST(PDFHeaderFooterTest, ControlStringsGiveTheHeaderWithTheirMarginAtSeventyTwoPointsPerUnit)
{
    struct Row {
        std::optional<std::string> control;
        bool enabled;
        double size;
        // In points, after the multiplication: 0.5 in the string gives 0.5 x 72 = 36, and 0.25
        // gives 18.
        double margin;
        // Left is 0, center 1 and justify 3; a word that isn't known, such as "middle", gives 2.
        int alignment;
        std::string text;
    } rows[] = {
        {std::nullopt, false, 10, 0, 2, ""},
        {"Helvetica::12::right", false, 10, 0, 2, ""},
        {"Helvetica::12::center::red::0.5::NO::Hidden", false, 10, 0, 2, ""},
        {"Helvetica::12::center::red::0.5::YES::[title] - Page [pagenumber]", true, 12, 36, 1, "[title] - Page [pagenumber]"},
        {"Times::0::left::black::1::YES::Size zero", true, 10, 72, 0, "Size zero"},
        {"Times::14::middle::black::0.25::yes::x", true, 14, 18, 2, "x"},
        // The text keeps a quote, markup and the separator itself.
        {"Courier::9::justify::#00ff00::2::YES::it's </div> a::b", true, 9, 144, 3, "it's </div> a::b"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.control.value_or("(none)"));
        auto part = headerFooterFromControl(row.control);
        EXPECT_EQ(part.enabled, row.enabled);
        // The remaining columns of a disabled row are fillers and are not compared.
        if (!row.enabled)
            continue;
        // A size of 0 in the string falls back to 10, as the "Times::0" row shows.
        EXPECT_EQ(part.fontSize, row.size);
        EXPECT_DOUBLE_EQ(part.margin, row.margin);
        EXPECT_EQ(part.desiredAlignment, row.alignment);
        EXPECT_EQ(part.text, row.text);
    }
}

// The same settings as in a control string, but read by running scripts against the page. The
// factor differs: a margin of 0.5 gives 0.5 x 30 = 15 here, not 36.
TEST(PDFHeaderFooterTest, PageElementsGiveTheHeaderWithTheirMarginAtThirtyPointsPerUnit)
{
    // Empty replies stand for styles that the element doesn't set; font and size then fall back to
    // Helvetica and 10.
    std::map<std::string, std::string> page = {
        {"document.getElementById('pageFooter').getAttribute('data-enabled')", "YES"},
        {"document.getElementById('pageFooter').style.fontFamily", ""},
        {"document.getElementById('pageFooter').style.color", "rgb(255, 0, 0)"},
        {"document.getElementById('pageFooter').style.fontSize", ""},
        {"document.getElementById('pageFooter').style.textAlign", "center"},
        {"document.getElementById('pageFooter').getAttribute('data-bottomMargin')", "0.5"},
        {"document.getElementById('pageFooter').textContent", "Page [pagenumber] of [totalpages]"},
    };
    // A script without an entry gives no value at all, which is different from an empty reply.
    auto evaluate = [&](const std::string& script) -> std::optional<std::string> {
        auto it = page.find(script);
        return it == page.end() ? std::nullopt : std::optional(it->second);
    };
    // The second argument chooses the footer (true) or the header (false). The map has entries for
    // the footer only, so the header lookup further down finds nothing.
    auto footer = headerFooterFromPage(evaluate, true);
    EXPECT_TRUE(footer.enabled);
    EXPECT_EQ(footer.fontName, "Helvetica");
    EXPECT_EQ(footer.fontSize, 10);
    EXPECT_DOUBLE_EQ(footer.margin, 15);
    EXPECT_EQ(footer.desiredAlignment, 1);
    EXPECT_EQ(footer.textColor, "rgb(255, 0, 0)");
    // A page without the element has no header.
    EXPECT_FALSE(headerFooterFromPage(evaluate, false).enabled);
}

TEST(PDFHeaderFooterTest, TextsAndNumbers)
{
    // The page index counts from 0 and the total is a plain count, so index 1 of 5 prints as "2 of
    // 5". A placeholder that occurs twice is filled in both places.
    EXPECT_EQ(fillPageNumbers("Page [pagenumber] of [totalpages], [pagenumber]", 1, 5), "Page 2 of 5, 2");
    // The short and the long date are told apart although one placeholder begins like the other.
    EXPECT_EQ(fillTitleAndDate("[title] on [date] / [datelong]", "Essay", "1/2/26", "January 2, 2026"), "Essay on 1/2/26 / January 2, 2026");
    // Leading blanks and zeros are passed over before the deciding character, so "007" is true
    // while "0" is false.
    for (auto [text, truth] : std::initializer_list<std::pair<const char*, bool>>{
             {"YES", true}, {"yes", true}, {"true", true}, {" 1", true}, {"007", true}, {"NO", false}, {"0", false}, {"", false}, {"false", false}})
        EXPECT_EQ(truthValue(text), truth) << text;
    // Reads a decimal number at the start and ignores the unit after it. Unlike strtod it takes no
    // hexadecimal, infinity or NaN: "0x10" stops after the 0, and "inf" gives 0.
    for (auto [text, number] : std::initializer_list<std::pair<const char*, double>>{
             {"12px", 12}, {" 0.5", 0.5}, {".5cm", 0.5}, {"-3", -3}, {"px", 0}, {"0x10", 0}, {"inf", 0}, {"nan", 0}})
        EXPECT_EQ(leadingNumber(text), number) << text;
}

// A single margin value applies to all four sides. With two or more values only top and bottom are
// taken and the sides stay 0: "1cm 3cm 4cm" gives top 1 and bottom 4. The side values remain in
// the style of the wrapper.
TEST(PDFPageTemplatesTest, AnLKBodyStyleSetsTheMarginsAndWrapsTheContent)
{
    struct Row {
        std::string margin;
        // In the order top, left, bottom, right, which is not the order of CSS.
        std::optional<PDFPageMargins> expected;
    } rows[] = {
        {"margin: 2cm 3cm 2cm 3cm;", PDFPageMargins{2, 0, 2, 0}},
        {"margin: 1.5cm;", PDFPageMargins{1.5, 1.5, 1.5, 1.5}},
        {"margin: 2cm 3cm;", PDFPageMargins{2, 0, 2, 0}},
        {"margin: 1cm 3cm 4cm;", PDFPageMargins{1, 0, 4, 0}},
        {"color: red;", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.margin);
        std::string html = "<div id=\"bodyStyle\" style=\"visibility: hidden;" + row.margin +
                           "\"></div><p>a</p><hr class=\"vellumix-pagebreak\" style=\"page-break-before: always; border-color: #005; height: 3px; "
                           "border-style: dotted none; border-width: 1px;\" /><p>b</p>";
        auto prepared = prepareLKBodyStyle(html);
        EXPECT_TRUE(prepared.hasBodyStyle);
        // Compared first, and fatally, because the values are dereferenced below.
        ASSERT_EQ(prepared.margins.has_value(), row.expected.has_value());
        if (row.expected) {
            EXPECT_EQ(prepared.margins->top, row.expected->top);
            EXPECT_EQ(prepared.margins->left, row.expected->left);
            EXPECT_EQ(prepared.margins->bottom, row.expected->bottom);
        }
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The wrapper keeps the style without its hidden visibility and adds a
        // semicolon of its own, which is why two follow one another.
        EXPECT_EQ(prepared.html.rfind("<div style=\"" + row.margin + ";word-wrap: break-word;overflow-wrap: break-word;\">", 0), 0u)
            << prepared.html;
        // The dotted rule is replaced by an empty block that carries just the page break, so no
        // line is drawn in the PDF.
        EXPECT_NE(prepared.html.find("<div style=\"page-break-before:always;\"></div>"), std::string::npos);
        EXPECT_EQ(prepared.html.find("vellumix-pagebreak"), std::string::npos);
    }
    // Without the end marker, or a style that tries to leave its attribute.
    EXPECT_EQ(prepareLKBodyStyle("<div id=\"bodyStyle\" style=\"margin: 1cm;").html, "<div id=\"bodyStyle\" style=\"margin: 1cm;");
    // The style is read up to the end marker, past the inner quotes. Those come back as quote
    // entities, so the would-be click handler stays part of the style text.
    auto hostile = prepareLKBodyStyle("<div id=\"bodyStyle\" style=\"a\" onclick=\"x\"></div>");
    EXPECT_EQ(hostile.html.rfind("<div style=\"a&quot; onclick=&quot;x;word-wrap", 0), 0u) << hostile.html;
}

TEST(PDFPageTemplatesTest, ThePaperColourGoesOnTheTemplatesOwnBody)
{
    PDFPageStyles styles;
    std::string page = rtfPDFPage("<p>x</p>", 0.79, 0.74, styles, std::string("FF0000"));
    // The template puts its attributes in single quotes, and the left margin comes before the
    // right one.
    EXPECT_NE(page.find("<body style=' background-color:#FF0000;'><div id='content' style='margin: 0; margin-left:0.79cm;  margin-right: 0.74cm;"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("<body"), page.rfind("<body")); // one body
    // No colour, white in either letter case and text that isn't six hexadecimal digits all leave
    // the body without a style.
    for (const auto& white : {std::optional<std::string>(), std::optional<std::string>("FFFFFF"), std::optional<std::string>("ffffff"),
                              std::optional<std::string>("red;x")})
        EXPECT_NE(rtfPDFPage("x", 0, 0, styles, white).find("<body><div id='content'"), std::string::npos);
    // Four different margins show that none is swapped: top 1, left 2, bottom 3, right 4. The
    // colour is written in capitals.
    std::string lk = lkPDFPage("x", {1, 2, 3, 4}, 0.5, styles, std::string("00ff00"));
    EXPECT_NE(lk.find("<body style='margin-top: 1.00cm;margin-bottom: 3.00cm; margin-left:2.00cm;  margin-right: 4.00cm;word-wrap: "
                      "break-word;overflow-wrap: break-word; text-indent:0.50cm; background-color:#00FF00;'>x</body>"),
              std::string::npos)
        << lk;
    // Only font and alignment are set; the size of 16, the margins and the line height in the
    // expected text are the defaults of the struct.
    MarkdownPageValues values;
    // The apostrophe would end the single-quoted style attribute, so it has to come out as an
    // entity.
    values.font = "Iowan' Old";
    values.alignment = 3;
    std::string md = markdownPDFPage("<p>m</p>", values, styles, std::nullopt);
    EXPECT_NE(md.find("<div id='content' style='font-family: Iowan&#39; Old;font-size: 16.000000px;margin-top: 1.00cm;margin-bottom: 1.00cm; "
                      "margin-left:0.50cm;  margin-right: 0.50cm;word-wrap: break-word;overflow-wrap: break-word; "
                      "text-align:justify;line-height:1.61;text-indent:0.00cm'><p>m</p></div>"),
              std::string::npos)
        << md;
}

TEST(PQHTMLtoPDFTest, PaperSizesAndSideValues)
{
    // A missing paper name and an unknown one have different fallbacks: 810 points high against
    // 792.
    EXPECT_EQ(PQHTMLtoPDF::sizeFromPageSize(std::nullopt), (platform::graphics::Size{612, 810}));
    EXPECT_EQ(PQHTMLtoPDF::sizeFromPageSize(std::string("No such paper")), (platform::graphics::Size{612, 792}));
    EXPECT_EQ(PQHTMLtoPDF::sizeFromPageSize(std::string("A5 Landscape")), (platform::graphics::Size{595.44, 419.76}));
    EXPECT_EQ(PQHTMLtoPDF::sizeFromPageSize(std::string("A4")), (platform::graphics::Size{595.44, 841.68}));

    auto defaults = platform::foundation::UserDefaults::inMemory();
    // Has to come before the calls below, because sideValues takes no settings and reads the
    // standard ones.
    platform::foundation::UserDefaults::setStandardUserDefaults(defaults);
    defaults->setDouble(2.5, "vellumixPageMarginLeft");
    defaults->setDouble(1.5, "vellumixPageMarginRight");
    defaults->setDouble(0.3, "markdownPageMarginLeft");
    EXPECT_EQ(PQHTMLtoPDF::sideValues(0, PDFPageKind::RTF), (std::pair<double, double>{2.5, 1.5}));
    // Code 14 gives fixed margins and ignores the stored 2.5 and 1.5.
    EXPECT_EQ(PQHTMLtoPDF::sideValues(14, PDFPageKind::RTF), (std::pair<double, double>{0.79, 0.74}));
    // The right margin was not stored for this kind, so it reads as 0.
    EXPECT_EQ(PQHTMLtoPDF::sideValues(1, PDFPageKind::Markdown), (std::pair<double, double>{0.3, 0}));
    EXPECT_EQ(PQHTMLtoPDF::sideValues(1, PDFPageKind::LKText), (std::pair<double, double>{0, 0}));
}

TEST(PQHTMLtoPDFTest, TheHiddenPageElementsKeepTheirTextInsideTheirMarkup)
{
    // Without a control string a complete footer is still written, but marked as not enabled.
    EXPECT_EQ(PQHTMLtoPDF::getCurrentPageFooterControl(std::nullopt),
              "<div id='pageFooter' style='visibility:hidden;height:1.0;overflow: hidden; font-family:Helvetica;font-size:12;text-align:right; "
              "color:black;' data-bottomMargin='0.5' data-enabled='NO'>Footer Author: Page Author [title] - Page [pagenumber] of "
              "[totalpages]</div>");
    // Angle brackets in the text are escaped so that it can't close the element early; the
    // apostrophe may stay, as it is not inside an attribute. The margin is written as given,
    // without conversion to points.
    EXPECT_EQ(PQHTMLtoPDF::getCurrentPageHeaderControl("Times::12::left::red::1::YES::a </div><script>x</script> ' b"),
              "<div id='pageHeader' style='visibility:hidden;height:1.0;overflow: hidden; font-family:Times;font-size:12;text-align:left; "
              "color:red;' data-topMargin='1' data-enabled='YES'>a &lt;/div&gt;&lt;script&gt;x&lt;/script&gt; ' b</div>");
}

TEST(PQHTMLtoPDFTest, AMakerWithoutAWebViewFailsOnceAndReportsWhy)
{
    platform::foundation::UserDefaults::setStandardUserDefaults(platform::foundation::UserDefaults::inMemory());
    // The error pointer may be null, so it is tested before the reason is stored.
    PQHTMLtoPDF::setWebViewFactory([](platform::foundation::Error* error) -> std::shared_ptr<platform::web::DMWebView> {
        if (error)
            *error = {"Test", 1, "no display"};
        return nullptr;
    });
    struct Outcome : PQHTMLtoPDFDelegate {
        int succeeded = 0, failed = 0;
        void HTMLtoPDFDidSucceed(PQHTMLtoPDF&) override { ++succeeded; }
        void HTMLtoPDFDidFail(PQHTMLtoPDF&) override { ++failed; }
    } outcome;
    // The maker is given a plain pointer to the outcome, which is declared first and so outlives
    // it.
    auto maker = PQHTMLtoPDF::createPDFWithHTML("<p>x</p>", "X", "", &outcome, {612, 792}, {1, 1, 1, 1}, 0, "public.rtf");
    EXPECT_EQ(outcome.failed, 0); // never before creation returns
    // The failure arrives through the main run loop. Several turns are run so that a second report
    // would be counted too.
    for (int i = 0; i < 5; ++i)
        platform::foundation::RunLoop::main().runOnce(0);
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.succeeded, 0);
    ASSERT_TRUE(maker->error());
    EXPECT_EQ(maker->error()->message, "no display");
    EXPECT_FALSE(maker->PDFData());
    // The factory is shared by the process; left in place, it would make later makers fail as
    // well.
    PQHTMLtoPDF::setWebViewFactory(nullptr);
}
