/*
 * Checks where per-user folders are placed and whether the bundled empty documents are well
 * formed. The first test feeds pairs of XDG_DATA_HOME and HOME through the environment and
 * compares the data root, then the four folder URLs built on it. The second looks up resources by
 * name and extension, reads their bytes and follows the PDF cross-reference by hand.
 */
#include "platform/kestrin/KDSLocalDirectoryScope.h"

#include "platform/foundation/Files.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quill::platform::kestrin {
namespace {

namespace fd = quill::platform::foundation;

using quill::test::ScopedEnv;

TEST(KDSLocalDirectoryScope, FoldersLiveInTheUsersDataFolder)
{
    // An absolute XDG_DATA_HOME wins. An empty or relative one falls back to HOME, whose trailing
    // slash must not be doubled, and without an absolute HOME there is no root.
    struct Row {
        std::optional<std::string> xdg, home;
        std::optional<std::string> root;
    } rows[] = {
        {"/data", "/home/u", "/data/quillaria"},
        {"relative/data", "/home/u", "/home/u/.local/share/quillaria"},
        {std::nullopt, "/home/u", "/home/u/.local/share/quillaria"},
        {"", "/home/u/", "/home/u/.local/share/quillaria"},
        {std::nullopt, std::nullopt, std::nullopt},
        {std::nullopt, "rel", std::nullopt},
    };
    for (const auto& row : rows) {
        ScopedEnv xdg("XDG_DATA_HOME", row.xdg);
        ScopedEnv home("HOME", row.home);
        EXPECT_EQ(KDSLocalDirectoryScope::dataRootPath(), row.root);
        auto fonts = KDSLocalDirectoryScope::documentCustomFontsFolderDirectoryURL();
        // This has to stop the test on a mismatch, because the block below dereferences the URLs.
        ASSERT_EQ(fonts.has_value(), row.root.has_value());
        if (row.root) {
            EXPECT_EQ(fonts->path(), *row.root + "/Fonts");
            EXPECT_EQ(KDSLocalDirectoryScope::documentDataFolderDirectoryURL()->path(), *row.root + "/DocumentData");
            EXPECT_EQ(KDSLocalDirectoryScope::richEditorJSFolderDirectoryURL()->path(), *row.root + "/RichEditor");
            EXPECT_EQ(KDSLocalDirectoryScope::userDocumentsDirectoryURL()->path(), *row.root + "/Documents");
        }
    }
}

// Each empty document the bundle offers is there, and the PDFs' cross-reference tables point
// at their objects, so that a reader needs no repair to open them.
TEST(BundleResources, EmptyDocumentsAreValidFiles)
{
    for (auto [name, ext] : {std::pair{"EmptyPDF", "pdf"}, {"Sketch", "pdf"}, {"EmptyRPDF", "rpdf"}, {"empty", "pencilnote"}}) {
        auto path = pathForResource(name, ext);
        ASSERT_TRUE(path) << name;
        auto pdf = fd::readFile(*path, nullptr);
        ASSERT_TRUE(pdf);
        ASSERT_TRUE(pdf->starts_with("%PDF-1."));
        auto start = pdf->rfind("startxref\n");
        ASSERT_NE(start, std::string::npos);
        // The 10 skips "startxref\n" itself, so stoul reads the decimal offset behind it.
        std::size_t xref = std::stoul(pdf->substr(start + 10));
        ASSERT_EQ(pdf->compare(xref, 5, "xref\n"), 0) << name;
        // The 20 steps over the entry of object 0. With xref at 300, the entry of object 1 starts
        // at 300 + 9 + 20 = 329 and that of object 2 at 349.
        std::size_t entries = xref + std::string("xref\n0 4\n").size() + 20;
        for (int object = 1; object <= 3; ++object) {
            std::size_t offset = std::stoul(pdf->substr(entries + 20 * (object - 1), 10));
            EXPECT_EQ(pdf->compare(offset, 8, std::to_string(object) + " 0 obj\n"), 0) << name << " object " << object;
        }
        EXPECT_TRUE(pdf->ends_with("%%EOF\n"));
    }
    auto scribble = pathForResource("empty", "scb");
    ASSERT_TRUE(scribble);
    EXPECT_NE(fd::readFile(*scribble, nullptr)->find("<dict/>"), std::string::npos);
    EXPECT_EQ(pathForResource("missing", "pdf"), std::nullopt);
    // A name that climbs out with ".." must find nothing.
    EXPECT_EQ(pathForResource("../CMakeLists", "txt"), std::nullopt);
}

} // namespace
} // namespace quill::platform::kestrin
