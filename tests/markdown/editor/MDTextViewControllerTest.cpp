// The editor controller's tools, copies, assistant insertions and screens, in the application.

#include "AppTestSupport.h"

#include "markdown/QLMMarkdown.h"
#include "markdown/editor/MDTextViewController.h"
#include "markdown/editor/MarkdownPreviewController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KUIWebViewController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPasteboard.h"

#include <webkit/webkit.h>

#include <filesystem>

namespace quill::testing {
namespace {

// Each test starts with the application running and notes.md open in an editor whose key row
// exists. document and editor are the live objects of that window, not copies made for the test.
class MDControllerTest : public AppTest {
protected:
    void SetUp() override
    {
        // A skip or fatal failure in the base only returns from the base's SetUp, so it has to be
        // asked for before anything here uses the application.
        AppTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Comes before the document is opened, so that the document gets this editor; TearDown
        // takes the maker out again.
        installMDTextViewController();
        write("notes.md", "# Notes\n\nSome **bold** words.\n");
        launch();
        activate("open", name("notes.md"));
        // Opening finishes while the run loop turns, so the document is waited for before it is
        // cast and used.
        ASSERT_TRUE(waitUntil([&] { return openedDocument("notes.md") != nullptr; }));
        document = std::dynamic_pointer_cast<TextDocument>(openedDocument("notes.md"));
        editor = std::dynamic_pointer_cast<MDTextViewController>(document->documentViewController());
        // A null here means that the document was given another kind of view controller.
        ASSERT_TRUE(editor);
        ASSERT_TRUE(waitUntil([&] { return editor->mdTextView()->keyRow() != nullptr; }));
    }
    void TearDown() override
    {
        // The test's own references go first, so that they don't keep the editor and the document
        // alive while the application shuts down.
        editor.reset();
        document.reset();
        AppTest::TearDown();
        setEditorMaker(EditorClass::MDTextViewController, nullptr);
    }

    // Looks the alert up at each call and gives null when there is none, so the tests can wait for
    // it to come and to go. The pointer is not owned and shouldn't be kept across a wait.
    ui::UIAlertController* alert() { return alertOver(controller->windowForDocument(document.get()).get()); }

    std::string clipboardText()
    {
        std::optional<std::string> text;
        // The pasteboard reads while the run loop turns.
        text = ui::UIPasteboard::generalPasteboard().string();
        // A clipboard without text gives a readable word in the failure message, distinct from an
        // empty string.
        return text.value_or("<nothing>");
    }

    std::shared_ptr<TextDocument> document;
    std::shared_ptr<MDTextViewController> editor;
};

TEST_F(MDControllerTest, TheToolsCopyFindCountAndLeaveUnknownCodesAlone)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // These values come back in the expected style: alignment 2 as "right", line spacing 0 as
    // 1.40, the left margin as 1.50cm and the indent as 0.50cm. The right margin isn't set here
    // and is expected as 0.00cm.
    defaults->setInteger(2, "markdownDefaultAlignment");
    defaults->setDouble(0, "markdownDefaultLineSpacing");
    defaults->setDouble(1.5, "markdownPageMarginLeft");
    defaults->setDouble(0.5, "markdownDefaultFirstLineIndent");
    editor->toolsOptionSelected(12);
    // Converted by the same class as in the editor, so this checks what is copied and how it is
    // wrapped, not the conversion itself.
    const std::string html = QLMMarkdown(editor->mdTextView()->text()).html();
    EXPECT_EQ(editor->html(), html);
    EXPECT_EQ(clipboardText(), "<div id='content' style='margin: 0; margin-left:1.50cm;  margin-right: 0.00cm;word-wrap: break-word;"
                               "overflow-wrap: break-word; text-align:right; line-height:1.40;text-indent:0.50cm'>" + html + "</div>");
    // The alert object can exist before its dialog does, so both are waited for before an action
    // is chosen.
    ASSERT_TRUE(waitUntil([&] { return alert() && alert()->dialog(); }));
    EXPECT_EQ(alert()->title(), "Copy");
    EXPECT_NE(alert()->message().find("converted to HTML source code"), std::string::npos);
    ASSERT_TRUE(alert()->chooseAction("OK"));
    // The first alert must be gone before the next tool runs, or the next wait would be met by the
    // old one.
    ASSERT_TRUE(waitUntil([&] { return !alert(); }));

    editor->toolsOptionSelected(13);
    EXPECT_EQ(clipboardText(), QLMMarkdown(editor->mdTextView()->text()).plainText());
    ASSERT_TRUE(waitUntil([&] { return alert() && alert()->dialog(); }));
    EXPECT_NE(alert()->message().find("converted to plain text"), std::string::npos);
    alert()->chooseAction("OK");
    ASSERT_TRUE(waitUntil([&] { return !alert(); }));

    // Codes the editor has no tool for do nothing.
    const std::string before = editor->mdTextView()->text();
    // Takes codes between the ones in use as well as one below and one far above them. The tools
    // in these tests have 0, 1, 2, 8, 12, 13, 15 and 16.
    for (std::int64_t code : {3, 4, 5, 7, 9, 17, -1, 99})
        editor->toolsOptionSelected(code);
    // An alert that should not come can't be waited for, so the loop gets a moment in which a
    // wrong one would appear.
    settle(0.1);
    EXPECT_FALSE(alert());
    EXPECT_EQ(editor->mdTextView()->text(), before);

    editor->toolsOptionSelected(2);
    EXPECT_TRUE(editor->mdTextView()->isFindNavigatorVisible());
    EXPECT_FALSE(defaults->boolForKey("wordCounterVisible"));
    // The same code switches the counter on and off. The setting is checked as off before, so that
    // the first call is known to turn it on.
    editor->toolsOptionSelected(8);
    EXPECT_TRUE(defaults->boolForKey("wordCounterVisible"));
    EXPECT_TRUE(editor->mdTextView()->textCounter());
    editor->toolsOptionSelected(8);
    EXPECT_FALSE(editor->mdTextView()->textCounter());

    // Statistics of the text's plain-text form, and the name generator, in their panels.
    auto presenter = document->viewControllerToPresent();
    for (std::int64_t code : {1, 15}) {
        editor->toolsOptionSelected(code);
        ASSERT_TRUE(waitUntil([&] { return presenter->presentedViewController() != nullptr; }));
        auto* panels = dynamic_cast<ui::UINavigationController*>(presenter->presentedViewController().get());
        ASSERT_TRUE(panels);
        EXPECT_EQ(panels->topViewController()->title(), code == 1 ? "Statistics" : "Name Generator");
        // Waited for below as well: a panel still presented would satisfy the next round's wait
        // and be taken for the name generator.
        presenter->dismissViewControllerAnimated(false, nullptr);
        ASSERT_TRUE(waitUntil([&] { return presenter->presentedViewController() == nullptr; }));
    }

    // The tools item offers the editor's tools.
    auto menu = controller->barItemsForDocument(document.get()).tools->menu();
    ASSERT_TRUE(menu);
    std::vector<std::string> titles;
    // The tools are in a submenu that is the first child of the item's menu, so the titles are
    // read one level down.
    for (const auto& element : std::dynamic_pointer_cast<ui::UIMenu>(menu->children().at(0))->children())
        titles.push_back(element->title());
    // Compares order as well as content, so a tool that is added or moved has to be entered here.
    EXPECT_EQ(titles, (std::vector<std::string>{"Statistics", "Find and Replace", "Word Counter", "Copy as HTML", "Copy as Plain Text", "Name Generator",
                                                "Web Research", "Snapshot"}));
}

TEST_F(MDControllerTest, AssistantTextIsInsertedByItsTypeAndTheDocumentFollows)
{
    ZMMarkdownTextView& view = *editor->mdTextView();
    view.setString(u"one two");
    view.setSelectedRange(fd::Range{4, 3});
    // Type 1 puts the text in front of the selection and keeps the selected "two". The caret ends
    // behind it, at 4 + 4 = 8, with nothing selected.
    editor->AI_LarkspurViewController_insertText("new ", "<p>new</p>", 1);
    EXPECT_EQ(view.text(), "one new two");
    EXPECT_EQ(view.selectedRange(), (fd::Range{8, 0}));
    EXPECT_EQ(document->text(), "one new two");
    EXPECT_TRUE(document->hasUnsavedChanges());
    view.setSelectedRange(fd::Range{0, 3});
    // Type 2 replaces the selection, so "one" becomes "1".
    editor->AI_LarkspurViewController_insertText("1", "", 2);
    EXPECT_EQ(view.text(), "1 new two");
    // Type 0 changes neither the view nor the document.
    editor->AI_LarkspurViewController_insertText("x", "", 0);
    EXPECT_EQ(view.text(), "1 new two");
    EXPECT_EQ(document->text(), "1 new two");

    // The temporary file: nothing inserted while there is none.
    const auto file = std::filesystem::temp_directory_path() / "pondrix-temp.text";
    // The name is fixed and the directory is shared, so a file left by an earlier run would spoil
    // the check that nothing is inserted.
    std::filesystem::remove(file);
    view.setSelectedRange(fd::Range{0, 0});
    editor->addContentFromSagewhirl();
    EXPECT_EQ(view.text(), "1 new two");
    ASSERT_TRUE(fd::writeFileAtomically(file.string(), fd::Data("👍🏽 "), nullptr));
    editor->addContentFromSagewhirl();
    EXPECT_EQ(view.text(), "👍🏽 1 new two");
    // The caret follows the inserted text and counts in UTF-16 units: four for the emoji and one
    // for the space.
    EXPECT_EQ(view.selectedRange(), (fd::Range{5, 0}));
    EXPECT_EQ(document->text(), "👍🏽 1 new two");
    std::filesystem::remove(file);
}

TEST_F(MDControllerTest, WordsOfAFileUndoItemsAndTheFontSize)
{
    write("count.md", "# Title\n\n**Two** words, `three`.\n");
    // The last byte is "é" in Latin-1 but incomplete as UTF-8, so the file can't be read as text
    // and counts 0, as a missing file does.
    write("latin1.md", "caf\xe9");
    // Title, Two, words and three: the marks of heading, bold and code don't count as words.
    EXPECT_EQ(MDTextViewController::countWordsOfFile((documents / "count.md").string()), 4);
    EXPECT_EQ(MDTextViewController::countWordsOfFile((documents / "latin1.md").string()), 0);
    EXPECT_EQ(MDTextViewController::countWordsOfFile((documents / "missing.md").string()), 0);

    EXPECT_FALSE(editor->undoMDBarButtonItem()->isEnabled());
    editor->mdTextView()->insertText(u"x");
    // Handles the pending change first, so that the undo button is read in its new state.
    editor->mdTextView()->flushPendingDisplay();
    EXPECT_TRUE(editor->undoMDBarButtonItem()->isEnabled());
    editor->undoAction();
    // One undo takes back the only edit, which leaves nothing to undo and one step to redo.
    EXPECT_FALSE(editor->undoMDBarButtonItem()->isEnabled());
    EXPECT_TRUE(editor->redoMDBarButtonItem()->isEnabled());
    // The size is given as a string with six decimals, so the comparison is with that exact form.
    EXPECT_EQ(editor->getTextValueCurrentFontSize(), "16.000000");
    editor->setScale(2);
    EXPECT_EQ(editor->mdTextView()->scale(), 2);
}

TEST_F(MDControllerTest, TheWebResearchBrowserGoesBackAndForward)
{
    // The pages are local files, so the test needs no network.
    write("a.html", "<html><head><title>A</title></head><body><a id='next' href='b.html'>B</a></body></html>");
    write("b.html", "<html><head><title>B</title></head><body>page b</body></html>");
    const std::string a = fd::URL::fileURLWithPath((documents / "a.html").string()).absoluteString();
    const std::string b = fd::URL::fileURLWithPath((documents / "b.html").string()).absoluteString();
    // The browser opens at the remembered address, so this decides its first page.
    fd::UserDefaults::standardUserDefaults()->setString(a, "webClipLastUsedURL");
    editor->toolsOptionSelected(16);
    auto browser = std::dynamic_pointer_cast<kestrin::KUIWebViewController>(editor->webResearchController());
    ASSERT_TRUE(browser);
    // Title and loading state are asked together, since either alone could hold while the page is
    // still on its way.
    ASSERT_TRUE(waitUntil([&] { return browser->pageTitle() == "A" && !browser->isLoading(); }, 30)) << browser->currentURL();
    EXPECT_FALSE(browser->canGoBack());
    browser->loadURL(b);
    ASSERT_TRUE(waitUntil([&] { return browser->pageTitle() == "B" && !browser->isLoading(); }, 30));
    ASSERT_TRUE(browser->canGoBack());
    EXPECT_TRUE(gtk_widget_get_sensitive(browser->backButton()));
    // Goes back through the button itself, which also shows that it is connected; forward goes
    // through the method.
    gtk_widget_activate(browser->backButton());
    ASSERT_TRUE(waitUntil([&] { return browser->pageTitle() == "A" && !browser->isLoading(); }, 30));
    EXPECT_TRUE(browser->canGoForward());
    browser->goForward();
    ASSERT_TRUE(waitUntil([&] { return browser->pageTitle() == "B" && !browser->isLoading(); }, 30));
    EXPECT_EQ(browser->currentURL(), b);
    // Only pages from the web are remembered as the last one.
    EXPECT_EQ(fd::UserDefaults::standardUserDefaults()->stringForKey("webClipLastUsedURL"), a);
    browser->navigationItem()->rightBarButtonItem()->press();
    // Either state counts as closed: the browser has left its navigation controller, or nothing
    // presents that controller any more.
    EXPECT_TRUE(waitUntil([&] { return !browser->navigationController() || !browser->navigationController()->presentingViewController(); }));
}

TEST_F(MDControllerTest, TheSnapshotIsAPictureBesideTheDocument)
{
    write("notes.png", "taken"); // the name is taken: the picture gets the next
    editor->toolsOptionSelected(0);
    const auto picture = documents / "notes 2.png";
    // The existence test comes first because file_size throws for a missing file. The size keeps
    // the loop waiting while the file is still empty or barely begun.
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(picture) && std::filesystem::file_size(picture) > 100; }, 30));
    // Every PNG file begins with these eight bytes, so the picture is known by its content and not
    // by its name.
    EXPECT_EQ(fd::readFile(picture.string(), nullptr)->substr(0, 8), "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(contents("notes.png"), "taken");
    EXPECT_TRUE(waitUntil([&] { return kestrin::KUIProgressHUD::style() == kestrin::KUIProgressHUD::Style::Success; }));
}

// Needs no application, since the page is built by a static function from a string.
TEST(MarkdownPreviewPage, ThePreviewShowsTheHTMLWithoutWhatWouldRun)
{
    // Holds one example of each thing to remove: event attributes, a script element, a script link
    // hidden by a space, a tab and mixed case, a refresh and a base address.
    const std::string page = MarkdownPreviewController::previewPage(
        "<p onclick=\"x()\">a <b>b</b></p><script>alert(1)</script><a href=\" JaVa\tScRiPt:alert(2)\">l</a>"
        "<img src=x onerror=alert(3)><meta http-equiv=refresh content='0;url=http://e.org'><base href='http://e.org/'>"
        "<a href='http://ok.org/'>ok</a><p>&lt;script&gt; stays text</p>");
    EXPECT_NE(page.find("<div id=\"content\"><p>a <b>b</b></p>"), std::string::npos) << page;
    // Searched in the whole page, so its own frame may not contain these either. "alert(" covers
    // all three calls, and "e.org" both the refresh and the base; the link that stays uses another
    // host.
    for (const char* gone : {"<script", "onclick", "onerror", "alert(", "refresh", "e.org", "JaVa"})
        EXPECT_EQ(page.find(gone), std::string::npos) << gone;
    // The ordinary link survives, but its single quotes come back as double ones, so the markup is
    // written anew and not passed through.
    EXPECT_NE(page.find("<a href=\"http://ok.org/\">ok</a>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt; stays text"), std::string::npos);
}

} // namespace
} // namespace quill::testing
