/*
 * Checks two functions that can be called without a window: one plans where the PDF of a file
 * goes, the other builds the HTML page of a Markdown preview. The first test describes files in a
 * folder of its own, compares the plans, and then occupies a planned name to see the next plan
 * avoid it. The second gives unusual style values and mixed Markdown and searches the returned
 * text.
 */
#include "export/plug/BrowserExports.h"
#include "export/plug/ExportMakersPlug.h"
#include "platform/foundation/Files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace quill;
namespace fd = quill::platform::foundation;

TEST(ExportEntryPointsTest, PreviewsGoToTheTemporaryFolderCopiesBesideTheFileNeverOverAnything)
{
    // The process number keeps runs at the same time apart, and the folder is emptied first in
    // case an earlier process had the same number.
    auto folder = std::filesystem::temp_directory_path() / ("quill-entry-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "docs");
    // The documents themselves are never written to disk, so the type is set by hand on the item.
    auto item = [&](const std::string& name, const std::string& type) {
        auto i = platform::kestrin::KDSFileItem::itemWithPath((folder / "docs" / name).string());
        i.fileType = type;
        return i;
    };
    std::string preview = (folder / "preview").string();
    // 2026-01-02 03:04:05.678 in this machine's zone: only the formats matter here.
    fd::Date now(1767323045.678);

    auto plan = pdfPreviewPlan(item("Essay.rtf", "public.rtf"), false, now, preview);
    EXPECT_EQ(plan.target, preview + "/Essay.pdf");
    EXPECT_EQ(plan.action, 1);
    // The type is the same as for Essay.rtf, so the action differs because of the file's name: 13
    // instead of 1, and 16 instead of 12 for the copy below.
    EXPECT_EQ(pdfPreviewPlan(item("Old.vellumix", "public.rtf"), false, now, preview).action, 13);

    plan = pdfPreviewPlan(item("Essay.rtf", "public.rtf"), true, now, preview);
    auto leaf = std::filesystem::path(plan.target).filename().string();
    EXPECT_EQ(std::filesystem::path(plan.target).parent_path(), folder / "docs");
    EXPECT_EQ(leaf.rfind("Essay-Copy-", 0), 0u) << leaf;
    // Only the length of the time part is compared, because its digits depend on the time zone: 11
    // characters of prefix, 9 digits and 4 for ".pdf" make 24.
    EXPECT_EQ(leaf.size(), std::string("Essay-Copy-HHmmssSSS.pdf").size()) << leaf;
    EXPECT_EQ(plan.action, 12);
    EXPECT_EQ(pdfPreviewPlan(item("Old.vellumix", "public.rtf"), true, now, preview).action, 16);

    // The name is taken: the short form, then the next free one.
    ASSERT_TRUE(fd::writeFileAtomically(plan.target, fd::Data("mine"), nullptr));
    // The item and the time are the same as before, so only the file now lying at the first target
    // can make the name differ.
    auto second = pdfPreviewPlan(item("Essay.rtf", "public.rtf"), true, now, preview);
    EXPECT_NE(second.target, plan.target);
    EXPECT_EQ(std::filesystem::path(second.target).parent_path(), folder / "docs");
    EXPECT_FALSE(std::filesystem::exists(second.target));
    // Making a plan must leave the file that already has the name untouched.
    EXPECT_EQ(*fd::readFile(plan.target, nullptr), "mine");

    // PDF and ink files are their own PDF, whatever "open" says.
    for (bool open : {false, true}) {
        // For other types, false leads to the preview folder. Here both turns have to end beside
        // the file.
        auto pdf = pdfPreviewPlan(item("Scan.pdf", "com.adobe.pdf"), open, now, preview);
        EXPECT_TRUE(pdf.copiesTheFile);
        EXPECT_EQ(std::filesystem::path(pdf.target).parent_path(), folder / "docs");
    }
    std::filesystem::remove_all(folder);
}

TEST(ExportEntryPointsTest, TheMarkdownPreviewPageHoldsTheConvertedSafeTextWithTheSettingsStyle)
{
    MarkdownPreviewValues values;
    // The quote in the name would end the CSS string and let the rest through as a rule of its
    // own.
    values.font = "Evil'; background: url(x)";
    values.fontSize = 18;
    values.alignment = 3;
    values.lineSpacing = 2;
    values.firstLineIndent = 1.25;
    std::string page = markdownPreviewPage("# Title\n\n*soft* <script>alert(1)</script> <b onclick=\"x()\">b</b>\n", values);
    EXPECT_NE(page.find(">Title</h1>"), std::string::npos) << page;
    EXPECT_NE(page.find("<em>soft</em>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos) << page;
    EXPECT_EQ(page.find("onclick"), std::string::npos) << page;
    // The indent has its unit; the font name stays one CSS string inside the attribute.
    EXPECT_NE(page.find("text-indent:1.25cm"), std::string::npos) << page;
    // Alignment 3 stands for justified text, and a line spacing of 2 appears in the page as 2.30.
    EXPECT_NE(page.find("text-align:justify;line-height:2.30"), std::string::npos) << page;
    EXPECT_NE(page.find("font-size: 18.000000px;margin-top: 1.00cm;margin-bottom: 1.00cm; margin-left:0.50cm;"), std::string::npos) << page;
    // The search includes the quote, so the name may stay in the page as long as its quote does
    // not.
    EXPECT_EQ(page.find("Evil'"), std::string::npos) << page;
    EXPECT_NE(page.find(".vellumix-pagebreak {border-color: #000; height: 3px;"), std::string::npos);
}
