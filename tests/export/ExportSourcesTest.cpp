#include "ExportTestSupport.h"

#include "export/ExportRequests.h"
#include "export/ExportStaging.h"
#include "export/TextExports.h"
#include "platform/foundation/Files.h"
#include "platform/kestrin/KUIAppController.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <utime.h>

namespace quill {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fd = platform::foundation;

std::string text(const std::optional<fd::Data>& data) { return data ? std::string(*data) : std::string("<nothing>"); }

TEST(ExportSources, PaperColourPreScanRecordsTheColourAndCutsOnlyTheWhiteWord)
{
    test::ExportSandbox sandbox;
    struct Case {
        std::string rtf, color, after;
    } cases[] = {
        {"{\\rtf1 \\papercolorFFFFFF x}", "FFFFFF", "{\\rtf1  x}"},
        {"{\\rtf1 {\\papercolor16777215}x}", "FFFFFF", "{\\rtf1 {\\papercolor16777215}x}"},
        {"{\\rtf1 {\\papercolor255}x}", "FF0000", "{\\rtf1 {\\papercolor255}x}"},
        {"{\\rtf1 x}", "FFFFFF", "{\\rtf1 x}"},
        {"{\\rtf1 {\\papercolor-99999999999}x}", "", ""},
    };
    for (const auto& c : cases) {
        std::string color;
        const std::string after = removeCustomTags(c.rtf, &color);
        EXPECT_EQ(color.size(), 6u) << c.rtf;
        if (!c.color.empty()) {
            EXPECT_EQ(color, c.color) << c.rtf;
            EXPECT_EQ(after, c.after) << c.rtf;
        }
        EXPECT_EQ(fd::UserDefaults::standardUserDefaults()->stringForKey("currentPaperColor"), color);
    }
    EXPECT_EQ(integerValueFromHex("ff"), 255u);
    EXPECT_EQ(integerValueFromHex("0x1A2b"), 0x1A2Bu);
    EXPECT_EQ(hexStringToData("41a"), fd::Data("A"));
    EXPECT_EQ(hexStringToData(""), std::nullopt);
}

TEST(ExportSources, KindsGoByTheTypeIdentifierNotTheName)
{
    EXPECT_EQ(exportKindForType("net.daringfireball.markdown"), ExportKind::Markdown);
    EXPECT_EQ(exportKindForType("public.html"), ExportKind::HTML);
    EXPECT_EQ(exportKindForType("com.velmora.lktext"), ExportKind::LKText);
    EXPECT_EQ(exportKindForType("com.velmora.lkoutline"), ExportKind::LKOutline);
    EXPECT_EQ(exportKindForType("public.text"), ExportKind::RTF);
    EXPECT_EQ(platform::kestrin::typeIdentifierForFileName("A.MD"), "net.daringfireball.markdown");
    EXPECT_EQ(platform::kestrin::typeIdentifierForFileName("a.lktext"), "com.velmora.lktext");
}

// Each request carries the header, footer and paper colour of its own source: after an RTF
// with a header and red paper, a Markdown request has neither.
TEST(ExportSources, PDFRequestsCarryTheirOwnSourcesPageValues)
{
    test::ExportSandbox sandbox;
    auto rtf = sandbox.document("a.rtf", "{\\rtf1\\ansi {\\papercolor255}{\\*\\pageHeader Helvetica::12::right::000000::1.5::YES::[title] - "
                                         "Page [pagenumber] of [totalpages]}Body text\\par}");
    auto rich = PDFRequestForFileItem(rtf, 0, nullptr);
    ASSERT_TRUE(rich);
    ASSERT_TRUE(rich->pageHeader);
    EXPECT_THAT(*rich->pageHeader, HasSubstr("Page [pagenumber] of [totalpages]"));
    EXPECT_EQ(rich->paperColor, "FF0000");
    EXPECT_THAT(rich->html, HasSubstr("Body text"));
    ASSERT_TRUE(rich->pathForPDF);
    EXPECT_EQ(fd::lastPathComponent(*rich->pathForPDF), "a.pdf");
    EXPECT_TRUE(fd::stringByDeletingLastPathComponent(*rich->pathForPDF).starts_with(sandbox.tmp()));

    auto md = PDFRequestForFileItem(sandbox.document("b.md", "# Title\n\nSome *words*.\n"), 0, nullptr);
    ASSERT_TRUE(md);
    EXPECT_EQ(md->pageHeader, std::nullopt);
    EXPECT_EQ(md->pageFooter, std::nullopt);
    EXPECT_EQ(md->paperColor, "FFFFFF");
    EXPECT_THAT(md->html, HasSubstr("<em>words</em>"));
    EXPECT_NE(md->pathForPDF, rich->pathForPDF);

    // The preview entry: an LK text file whose margins read 0 gets 1 cm on every side.
    auto preview = PDFPreviewRequestForFileItem(sandbox.lkDocument("c.lktext", "<p>lk</p>"), nullptr);
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->margins, (PageMargins{1, 1, 1, 1}));
    EXPECT_EQ(preview->html, "<p>lk</p>");

    // Without a PDF maker plugged in, the export says so and starts nothing.
    fd::Error error;
    bool called = false;
    EXPECT_FALSE(documentPicker_PDFURLForFileItem(rtf, 0, [&](auto&&...) { called = true; }, &error));
    EXPECT_FALSE(called);
    EXPECT_EQ(error.message, "PDF export is not available in this build");
}

TEST(ExportSources, AMarkdownPDFWithWebPicturesOrFormulasNeedsAConnection)
{
    test::ExportSandbox sandbox;
    struct Case {
        const char* markdown;
        bool needsConnection;
    } cases[] = {
        {"# Plain\n\nNo pictures here.\n", false},
        {"Formula: <math><mi>x</mi></math>\n", true},
        {"Code: `![a](http://example.com/a.png)`\n", true},
    };
    auto& connected = platform::kestrin::KUIAppController::internetConnectedOverride();
    for (const auto& c : cases) {
        auto item = sandbox.document("m.md", c.markdown);
        connected = false;
        fd::Error error;
        auto offline = PDFRequestForFileItem(item, 0, &error);
        EXPECT_EQ(offline.has_value(), !c.needsConnection) << c.markdown;
        if (c.needsConnection)
            EXPECT_THAT(error.message, HasSubstr("No Internet Connection")) << c.markdown;
        connected = true;
        EXPECT_TRUE(PDFRequestForFileItem(item, 0, nullptr)) << c.markdown;
    }
    connected.reset();
}

TEST(ExportSources, HTMLAndTextExportsTakeEachKindsOwnSource)
{
    test::ExportSandbox sandbox;
    auto html = sandbox.document("page.html", "<html><body><p>Caf\xC3\xA9 &amp; <b>bold</b></p></body></html>");
    // HTML and LK files export their own HTML, not the RTF path.
    EXPECT_EQ(documentPicker_HTMLStringForFileItem(html, nullptr), "<html><body><p>Caf\xC3\xA9 &amp; <b>bold</b></p></body></html>");
    EXPECT_EQ(text(documentPicker_TXTDataForFileItem(html, nullptr)), "Caf\xC3\xA9 & bold");

    auto lk = sandbox.lkDocument("notes.lktext", "<p>One</p><p>Two</p>");
    const std::string page = *documentPicker_HTMLStringForFileItem(lk, nullptr);
    EXPECT_THAT(page, HasSubstr("./mathlive-static.css"));
    EXPECT_THAT(page, HasSubstr("<p>One</p><p>Two</p>"));
    EXPECT_THAT(page, Not(HasSubstr("<html")));
    EXPECT_THAT(page, Not(HasSubstr("<body")));
    EXPECT_EQ(text(documentPicker_TXTDataForFileItem(lk, nullptr)), "One\nTwo");
    auto outline = *generateHTMLFromLKOutlineFileItem(sandbox.lkDocument("o.lkoutline", "<ul><li>x</li></ul>"));
    EXPECT_TRUE(outline.starts_with("<!DOCTYPE html><html><head><meta charset='UTF-8'><style>"));
    EXPECT_THAT(outline, HasSubstr(".branch-level-10 {margin-left: 270px;}"));
    EXPECT_THAT(outline, HasSubstr("<body><ul><li>x</li></ul></body></html>"));

    // RTF: a tab and a blank become one tab; the HTML data has its other characters as entities.
    auto rtf = sandbox.document("t.rtf", "{\\rtf1\\ansi a\\tab  b caf\\'e9\\par}");
    EXPECT_EQ(text(documentPicker_TXTDataForFileItem(rtf, nullptr)).substr(0, 3), "a\tb");
    EXPECT_THAT(text(documentPicker_HTMLDataForFileItem(rtf, nullptr)), HasSubstr("caf&eacute;"));

    auto md = sandbox.document("m.md", "# Head\n\nA\t b\n");
    EXPECT_THAT(text(documentPicker_HTMLDataForFileItem(md, nullptr)), HasSubstr(">Head</h1>"));
    EXPECT_THAT(text(documentPicker_TXTDataForFileItem(md, nullptr)), HasSubstr("A\tb"));
}

TEST(ExportSources, BadInputIsAClearFailureOrACorrectExport)
{
    test::ExportSandbox sandbox;
    struct Case {
        std::string name, bytes, message; // an empty message: the export succeeds
    } cases[] = {
        {"junk.rtf", "\x01\x02junk", "the file is not RTF"},
        {"empty.rtf", "", "the file is not RTF"},
        {"latin.html", "caf\xE9", "the file is not UTF-8 text"},
        {"junk.lktext", "not deflate", "the compressed document is damaged"},
        {"empty.html", "", ""},
        {"empty.md", "", ""},
        {"big.rtf", "{\\rtf1 {\\papercolor-99999999999}{\\*\\pageHeader a'::</div>::::x::::YES::'</div>::}\\paperw600020 x\\par}", ""},
    };
    for (const auto& c : cases) {
        auto item = sandbox.document(c.name, c.bytes);
        fd::Error error;
        auto txt = documentPicker_TXTDataForFileItem(item, &error);
        auto html = documentPicker_HTMLStringForFileItem(item, &error);
        if (c.message.empty()) {
            EXPECT_TRUE(txt && html) << c.name << ": " << error.message;
        } else {
            EXPECT_FALSE(txt) << c.name;
            EXPECT_THAT(error.message, HasSubstr(c.message)) << c.name;
            EXPECT_THAT(error.message, HasSubstr(c.name)) << c.name;
        }
    }
    fd::Error error;
    EXPECT_FALSE(documentPicker_TXTDataForFileItem(platform::kestrin::KDSFileItem{}, &error));

    // A file past the size a document may have is refused before it is read.
    auto huge = sandbox.document("huge.rtf", "{\\rtf1 ");
    std::filesystem::resize_file(huge.fileURL.path(), std::uintmax_t{1} << 30);
    EXPECT_FALSE(documentPicker_HTMLStringForFileItem(huge, &error));
    EXPECT_THAT(error.message, HasSubstr("huge.rtf"));
}

TEST(ExportStaging, NamesStayInsideTheirOwnFolder)
{
    test::ExportSandbox sandbox;
    EXPECT_EQ(exportFileName("notes.rtf", ".pdf"), "notes.pdf");
    EXPECT_EQ(exportFileName("..rtf", ".rtfd"), "_.rtfd");
    EXPECT_EQ(exportFileName("...rtf", ".rtfd"), "_.rtfd");
    EXPECT_EQ(exportFileName("a/b.rtf", ".pdf"), "a_b.pdf");
    EXPECT_EQ(exportFileName(std::string(300, 'x') + ".rtf", ".epub").size(), 255u);
    auto one = makeExportFolder("pdf", nullptr), two = makeExportFolder("pdf", nullptr);
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);
    EXPECT_TRUE(one->starts_with(sandbox.tmp() + "/quillaria-pdf-"));
}

// The 48-hour clean-up: old entries go one by one, the kept names stay, links go as links.
TEST(ExportStaging, OldTemporaryFilesAreRemovedWithoutFollowingLinks)
{
    test::ExportSandbox sandbox;
    const std::string tmp = sandbox.tmp();
    const std::string outside = sandbox.folder().file("outside");
    std::filesystem::create_directories(outside);
    std::ofstream(outside + "/keep.txt") << "x";
    std::filesystem::create_directories(tmp + "/DocumentPreviews");
    std::filesystem::create_directories(tmp + "/quillaria-pdf-old/inner");
    std::ofstream(tmp + "/old.rtf") << "x";
    std::ofstream(tmp + "/OLD.RTF") << "x";
    std::ofstream(tmp + "/book.epub") << "x";
    std::filesystem::create_directory_symlink(outside, tmp + "/link");

    // Nothing is 48 hours old yet.
    EXPECT_EQ(removeOldTemporaryFiles(tmp, fd::Date::now()), 0);
    const fd::Date later = fd::Date::now().dateByAddingTimeInterval(49 * 3600);
    EXPECT_EQ(removeOldTemporaryFiles(tmp, later), 3);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(tmp))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"DocumentPreviews", "OLD.RTF", "old.rtf"}));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep.txt"));
}

TEST(ExportRequests, InkFilesAreCopiedAndTheCompletionGetsNothingOnFailure)
{
    test::ExportSandbox sandbox;
    auto ink = sandbox.document("sketch.ink", "%PDF-1.4 ink");
    std::optional<fd::URL> got;
    documentPicker_PDFURLForInkFileItem(ink, [&](const std::optional<fd::URL>& url) { got = url; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->lastPathComponent(), "sketch.pdf");
    EXPECT_EQ(*fd::readFile(got->path(), nullptr), "%PDF-1.4 ink");
    EXPECT_TRUE(ink.selected);

    auto missing = platform::kestrin::KDSFileItem::itemWithPath(sandbox.docs() + "/gone.ink");
    bool called = false;
    documentPicker_PDFURLForInkFileItem(missing, [&](const std::optional<fd::URL>& url) {
        called = true;
        EXPECT_FALSE(url);
    });
    EXPECT_TRUE(called);
}

} // namespace
} // namespace quill
