// The editor in the application: a Markdown, TeX or text document opened in its window, typed
// into with real key presses, coloured, autosaved, and previewed.

#include "AppTestSupport.h"
#include "EditorTestSupport.h"

#include "markdown/editor/MDTextViewController.h"
#include "markdown/editor/MarkdownPreviewController.h"
#include "pickers/ZoomInspectorSlices.h"
#include "platform/kestrin/KUIInspector.h"

namespace quill::testing {
namespace {

// Registers the editor's maker before each test and takes it out afterwards, and holds the helpers
// both tests use to open a document and look at its text.
class MarkdownAppTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        installMDTextViewController();
    }
    void TearDown() override
    {
        AppTest::TearDown();
        // Cleared only after the base class has torn down, so the maker stays registered for as
        // long as that takes.
        setEditorMaker(EditorClass::MDTextViewController, nullptr);
    }

    // Opens `fileName` in its window and answers its editor once the editor shows.
    std::shared_ptr<MDTextViewController> openEditor(const std::string& fileName)
    {
        activate("open", name(fileName));
        EXPECT_TRUE(waitUntil([&] { return openedDocument(fileName) != nullptr; }));
        auto document = std::dynamic_pointer_cast<TextDocument>(openedDocument(fileName));
        // A document that never opened and one that is not a TextDocument both end up null here,
        // so callers assert on the returned editor before using it.
        if (!document)
            return nullptr;
        auto editor = std::dynamic_pointer_cast<MDTextViewController>(document->documentViewController());
        auto window = controller->windowForDocument(document.get());
        // The && chain stops at a null editor or window, so neither is dereferenced. The key row
        // is waited for as well because the tests read its keys straight away. This is an EXPECT,
        // since googletest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(editor && window && waitUntil([&] { return isShown(window.get()) && editor->mdTextView()->keyRow(); }));
        return editor;
    }

    static bool isBold(ZMMarkdownTextView& view, std::size_t index) { return tagIsBold(view.displayTagAtIndex(index)); }

    static void screenshot(ui::UIWindow& window, const std::string& name)
    {
        // Pictures are written only when the variable names a directory; an ordinary run leaves
        // none.
        if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
            window.writeSnapshotToPNG(std::string(dir) + "/" + name);
    }
};

TEST_F(MarkdownAppTest, TypedTextIsColouredSavedAndPreviewed)
{
    struct Case {
        const char* file;
        const char* typed;     // as xdotool types it
        const char* boldWord;  // shown bold once typed
        bool tex;
    } cases[] = {
        {"notes.md", "Hello **bold** world", "bold", false},
        {"plain.txt", "Also **strong** here", "strong", false},
        {"paper.tex", "See \\textbf{two words} now", "two", true},
    };
    // All the files exist before the launch, each with one plain line that later serves as the
    // text that must not turn bold.
    for (const Case& c : cases)
        write(c.file, "First line\n");
    launch();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto editor = openEditor(c.file);
        ASSERT_TRUE(editor);
        auto document = editor->textDocument();
        auto window = controller->windowForDocument(document.get());
        ZMMarkdownTextView& view = *editor->mdTextView();
        EXPECT_EQ(view.isTeXFormat(), c.tex);
        EXPECT_EQ(view.syntaxStorage().isTeXSyntax(), c.tex);
        EXPECT_EQ(view.keyRow()->keys().size(), c.tex ? 22u : 24u);
        EXPECT_EQ(editor->previewMDDocumentBarButtonItem() != nullptr, !c.tex);
        // A short delay lets the wait for the saved file, further down, end soon after the typing.
        document->setAutosaveDelay(0.3);

        // A person types at the end of the text.
        ASSERT_TRUE(focusWindow(*window));
        view.becomeFirstResponder();
        // The caret goes behind the final newline, at offset 11, so the typed text forms a second
        // line.
        view.setSelectedRange(fd::Range{view.string().size(), 0});
        ASSERT_TRUE(xdotool({"type", "--delay", "15", c.typed}));
        const std::string expected = std::string("First line\n") + c.typed;
        ASSERT_TRUE(waitUntil([&] { return view.text() == expected; })) << view.text();
        // Colouring may still be pending after the edit; the flush applies it before the tags are
        // read.
        view.flushPendingDisplay();
        // The offset is in UTF-16 units and skips the markup: in notes.md it is 11 + 6 for "Hello
        // " + 2 for the stars, 19. In paper.tex it is 11 + 4 + 8 for "\textbf{", 23.
        const std::size_t word = view.string().find(fd::utf16(c.boldWord));
        EXPECT_TRUE(isBold(view, word));
        EXPECT_TRUE(isBold(view, word + 1));
        EXPECT_FALSE(isBold(view, 0));

        // The autosave writes what was typed.
        EXPECT_TRUE(waitUntil([&] { return contents(c.file) == expected; })) << contents(c.file);
        settle(0.2);
        screenshot(*window, std::string("editor-") + c.file + ".png");

        if (!c.tex) {
            editor->previewMDDocumentBarButtonItem()->press();
            auto preview = std::dynamic_pointer_cast<MarkdownPreviewController>(editor->previewController());
            ASSERT_TRUE(preview);
            // Waiting for either outcome lets a failed load end the wait at once, and the next
            // line then reports its reason.
            ASSERT_TRUE(waitUntil([&] { return preview->isLoaded() || preview->failure(); }, 30)) << "the preview did not load";
            ASSERT_FALSE(preview->failure()) << *preview->failure();
            auto content = preview->webView()->stringByEvaluatingJavaScript("document.getElementById('content').innerHTML");
            ASSERT_TRUE(content);
            // The preview must hold real HTML emphasis; the word alone would also be found if the
            // stars had been passed through as text.
            EXPECT_NE(content->find(std::string("<strong>") + c.boldWord + "</strong>"), std::string::npos) << *content;
            settle(0.3);
            if (auto* previewWindow = preview->view()->window())
                screenshot(*previewWindow, std::string("preview-") + c.file + ".png");
            // Dismissed without animation, so that this preview is gone before the next case opens
            // its document.
            preview->navigationController()->dismissViewControllerAnimated(false, nullptr);
            settle(0.1);
        }
    }
}

// The text-style item opens the inspector's Layout pane; its large "A", clicked, scales the
// text by a tenth, and a zoom typed in the well is held to the largest scale.
TEST_F(MarkdownAppTest, TheTextStyleItemsZoomSliceScalesTheText)
{
    write("zoom.md", "Some *text* to zoom\n");
    launch();
    auto editor = openEditor("zoom.md");
    ASSERT_TRUE(editor);
    auto document = editor->textDocument();
    auto window = controller->windowForDocument(document.get());
    // How tall the first line is drawn.
    auto lineHeight = [&] {
        // Asks GTK for the laid-out height of the buffer's first line, so the test sees what is
        // drawn and not merely the stored scale.
        GtkTextView* text = editor->mdTextView()->textView();
        GtkTextIter start;
        gtk_text_buffer_get_start_iter(gtk_text_view_get_buffer(text), &start);
        int y = 0, height = 0;
        gtk_text_view_get_line_yrange(text, &start, &y, &height);
        return height;
    };
    settle(0.2);
    const int unscaled = lineHeight();
    // A height of zero would let the closing comparison with twice this value pass for any drawn
    // line.
    ASSERT_GT(unscaled, 0);
    auto item = editor->textStyleBarButtonItem();
    ASSERT_TRUE(item && item->isEnabled());
    ASSERT_TRUE(clickWidget(item->widget()));
    ASSERT_TRUE(waitUntil([&] { return editor->textFormatInspector() && editor->textFormatInspector()->isVisible(); }));
    auto* slice = editor->zoomSlice();
    ASSERT_TRUE(slice);
    EXPECT_EQ(slice->wellText(), "100%");
    // The slice: a heading, then the small "A", the label, the well and the large "A".
    GtkWidget* row = gtk_widget_get_next_sibling(gtk_widget_get_first_child(slice->widget()));
    ASSERT_TRUE(row);
    // The widgets are reached by position: the large "A" is the row's last child and the well sits
    // just before it. Reordering the slice breaks these lookups.
    GtkWidget* larger = gtk_widget_get_last_child(row);
    GtkWidget* well = gtk_widget_get_prev_sibling(larger);
    ASSERT_TRUE(clickWidget(larger));
    // The step is compared with a tolerance because 1.1 has no exact binary form; the view must
    // then match the document's value.
    EXPECT_TRUE(waitUntil([&] { return std::abs(document->scale() - 1.1) < 1e-9; }, 5)) << document->scale();
    EXPECT_DOUBLE_EQ(editor->mdTextView()->scale(), document->scale());
    EXPECT_EQ(slice->wellText(), "110%");
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(well)), "110%");
    settle(0.3);
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        if (GdkTexture* texture = renderWindow(*window, {editor->textFormatInspector()->popover()})) {
            // The popover is passed to the renderer along with the window so that the open slice
            // is in the picture. The texture is released here once saved.
            gdk_texture_save_to_png(texture, (std::string(dir) + "/markdown-zoom-slice.png").c_str());
            g_object_unref(texture);
        }
    // A typed 500 % is held to the largest scale, 3.
    gtk_editable_set_text(GTK_EDITABLE(well), "500");
    // Setting the text does not submit it; "activate" is the signal Enter sends. The scale is read
    // next with no wait, so it has to change while the signal is handled.
    g_signal_emit_by_name(well, "activate");
    EXPECT_DOUBLE_EQ(document->scale(), 3);
    EXPECT_DOUBLE_EQ(editor->mdTextView()->scale(), 3);
    EXPECT_EQ(slice->wellText(), "300%");
    // GTK lays the text out again later, hence the wait. Tripled text should pass the doubled
    // height with room for rounding.
    EXPECT_TRUE(waitUntil([&] { return lineHeight() > 2 * unscaled; }, 5)) << unscaled << " then " << lineHeight();
    // A second press closes it.
    item->press();
    EXPECT_TRUE(waitUntil([&] { return !editor->textFormatInspector()->isVisible(); }, 5));
}

} // namespace
} // namespace quill::testing
