/*
 * Checks where an export takes its text from while a document is open in an editor. A scripted
 * page plays the editor and holds text that differs from the saved file, so each result shows
 * which source was read. The app controller is given a document bound to one file. The export
 * functions are then called with file items alone, first for HTML and then for PDF requests, for
 * that file and for others.
 */
#include "ExportTestSupport.h"

#include "document/AppController.h"
#include "document/TextDocument.h"
#include "document/WebEditorViewController.h"
#include "export/ExportRequests.h"
#include "export/TextExports.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gmock/gmock.h>

namespace quill {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fd = platform::foundation;

// An LK editor over the scripted page.
class PageEditor : public WebEditorViewController {
public:
    // Declared before the view, whose initializer takes the page.
    std::shared_ptr<platform::web::ScriptedPageEngine> page = std::make_shared<platform::web::ScriptedPageEngine>();
    std::shared_ptr<platform::web::DMWebView> view = std::make_shared<platform::web::DMWebView>(platform::web::Rect{}, page);
    std::shared_ptr<platform::web::DMWebView> webViewEditor() const override { return view; }
    std::string viewBackgroundColorHex() const override { return "FFFFFF"; }
    bool isLKTextViewController() const override { return true; }
    bool isLKOutlineViewController() const override { return false; }
};

// The open editor is the source of its own document only: another file exports from the file.
TEST(OpenEditorSource, TheOpenEditorIsASourceOnlyOfItsOwnFile)
{
    test::ExportSandbox sandbox;
    auto open = sandbox.lkDocument("open.lktext", "<p>saved text</p>");
    auto other = sandbox.lkDocument("other.lktext", "<p>other file</p>");
    auto page = sandbox.document("page.html", "<p>page file</p>");

    AppController app;
    auto editor = std::make_shared<PageEditor>();
    // Replies are keyed by script text, so these strings have to match what the exporter
    // evaluates.
    editor->page->answer("tinymce.activeEditor.getContent();", "<p>typed in the editor</p>");
    editor->page->answer("tinymce.activeEditor.getBody().style.marginLeft", "2.54cm");
    editor->page->answer("tinymce.activeEditor.getBody().style.marginRight", "1.5cm");
    editor->page->answer("tinymce.activeEditor.getBody().style.textIndent", "");
    // The document carries the URL of the open file, which is what ties the editor to that file
    // and leaves the other two out.
    auto document = std::make_shared<TextDocument>(open.fileURL);
    document->setDocumentViewController(editor);
    app.setDocument(document);

    EXPECT_THAT(*generateHTMLFromLKTextFileItem(open), HasSubstr("<p>typed in the editor</p>"));
    EXPECT_THAT(*generateHTMLFromLKTextFileItem(other), HasSubstr("<p>other file</p>"));
    // Guards against a mix: the text of the file must not come along with typed text.
    EXPECT_THAT(*generateHTMLFromLKTextFileItem(other), Not(HasSubstr("typed")));

    // The PDF request of another file reads neither the editor's text nor its margins.
    auto request = PDFRequestForFileItem(page, 0, nullptr);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->html, "<p>page file</p>");
    // The editor answers 2.54 for this margin, so a request that wrongly asked it would show 2.54
    // here instead of 0.
    EXPECT_EQ(request->margins.left, 0);
    EXPECT_EQ(request->LKFirstLineIndent, 0);

    // Its own file: the editor's text and its body's margins.
    auto own = PDFRequestForFileItem(open, 0, nullptr);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->html, "<p>typed in the editor</p>");
    // The unit is dropped and the number kept as it is: "2.54cm" gives 2.54, with no conversion to
    // points.
    EXPECT_EQ(own->margins.left, 2.54);
    EXPECT_EQ(own->margins.right, 1.5);
    // Lets go of the document while the editor and the sandbox still exist.
    app.setDocument(nullptr);
}

} // namespace
} // namespace quill
