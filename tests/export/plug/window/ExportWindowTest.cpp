// Exports from the application's windows: the browser's menu and a document window's export
// menu, the Markdown preview page, and the editor's preview picture.
#include "AppTestSupport.h"

#include "export/plug/BrowserExports.h"
#include "markdown/editor/MDTextViewController.h"
#include "platform/kestrin/KUIDocumentExports.h"
#include "platform/kestrin/KUIDocumentPreview.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/UIMenu.h"

#include <cstdio>

namespace quill::testing {
namespace {

// Returns what the command writes to its standard output. The exit status is dropped, and a
// command that cannot be started gives an empty string, so callers check for text that must be
// present.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        // The length is passed along with the buffer, so output with zero bytes in it is kept
        // whole.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// Keeps the shell from splitting or expanding the path, which must not contain a single quote
// itself.
std::string quotedPath(const fs::path& path) { return "'" + path.string() + "'"; }

// The labels and "browser.export" targets of a menu model, depth first.
void collectExports(GMenuModel* model, std::vector<std::pair<std::string, std::string>>* found)
{
    for (int i = 0; i < g_menu_model_get_n_items(model); ++i) {
        // Both start as null because a missing attribute leaves them untouched. Freeing null is
        // allowed, so no branch is needed at the end of the loop.
        gchar* label = nullptr;
        gchar* action = nullptr;
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(model, i, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        // The lookup also names the expected type, so an item whose target has another shape gives
        // null and is passed over.
        if (action && std::string(action) == "browser.export")
            if (GVariant* target = g_menu_model_get_item_attribute_value(model, i, G_MENU_ATTRIBUTE_TARGET, G_VARIANT_TYPE("(ays)"))) {
                const char* name = nullptr;
                const char* entry = nullptr;
                // The "&" in the format borrows pointers into the variant. They are not freed
                // here, and the strings are copied into the list before the variant is released.
                g_variant_get(target, "(^&ay&s)", &name, &entry);
                found->push_back({label ? label : "", entry});
                g_variant_unref(target);
            }
        g_free(label);
        g_free(action);
        // Sections and submenus both hang on an item as links, so following all links reaches
        // nested entries as well. The iterator hands over a reference to each linked model, which
        // is given back after the recursion.
        GMenuLinkIter* links = g_menu_model_iterate_item_links(model, i);
        GMenuModel* linked = nullptr;
        while (g_menu_link_iter_get_next(links, nullptr, &linked)) {
            collectExports(linked, found);
            g_object_unref(linked);
        }
        g_object_unref(links);
    }
}

// Searches a menu tree depth first and returns null when nothing has the identifier. The menu
// keeps ownership, so the pointer is good only while the menu lives. The const is taken off
// because the caller performs the action.
platform::ui::UIAction* findAction(const platform::ui::UIMenuElement* element, const std::string& identifier)
{
    if (auto* action = dynamic_cast<const platform::ui::UIAction*>(element))
        return action->identifier() == identifier ? const_cast<platform::ui::UIAction*>(action) : nullptr;
    if (auto* menu = dynamic_cast<const platform::ui::UIMenu*>(element))
        for (const auto& child : menu->children())
            if (auto* found = findAction(child.get(), identifier))
                return found;
    return nullptr;
}

// The first widget under `root` (itself included) that is of `type`, or that shows `label`.
GtkWidget* findWidget(GtkWidget* root, GType type, const char* label = nullptr)
{
    // Callers may pass a widget that does not exist yet, which counts as not found.
    if (!root)
        return nullptr;
    // When a label is given the type is ignored, which is why callers then pass G_TYPE_NONE. The
    // label must also be drawable, so text on a menu page that is not showing is not found. The
    // waits for sliding submenus depend on this.
    if (label ? GTK_IS_LABEL(root) && std::string(gtk_label_get_text(GTK_LABEL(root))) == label && gtk_widget_is_drawable(root)
              : G_TYPE_CHECK_INSTANCE_TYPE(root, type))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findWidget(child, type, label))
            return found;
    return nullptr;
}

// A picture of a widget as it is drawn now (a popover is a surface of its own), for a person.
void writeWidgetPicture(GtkWidget* widget, const std::string& name)
{
    const char* dir = std::getenv("QUILL_SCREENSHOT_DIR");
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    // Does nothing unless the folder for pictures is set, so ordinary runs write none. A widget
    // without a size has nothing to draw.
    if (!dir || width <= 0 || height <= 0)
        return;
    GdkPaintable* paintable = gtk_widget_paintable_new(widget);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    // A snapshot into which nothing was drawn gives no node.
    if (node) {
        // The bounds fix the picture to the widget's own size, where the node alone could reach
        // past its edges.
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, &bounds);
        gdk_texture_save_to_png(texture, (std::string(dir) + "/" + name).c_str());
        g_object_unref(texture);
        gsk_render_node_unref(node);
    }
    g_object_unref(paintable);
}

// Runs the application with the browser exports installed and holds the steps the tests share. An
// export goes through activate, then the save chooser, then answerChooser, which waits for a file
// or an alert. The installation lasts from the end of the base set-up until after the base
// tear-down.
class ExportWindowTest : public AppTest {
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        // A skip or a fatal failure in the base set-up only leaves that method, so it has to be
        // looked for here before anything is installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        exports = installBrowserExports();
    }
    void TearDown() override
    {
        // A test that stops early can leave the chooser open. It is cancelled here, because the
        // next test waits for a chooser and would take the old one for its own.
        if (platform::kestrin::exportSaveChooser())
            platform::kestrin::exportSaveChooserResponded(GTK_RESPONSE_CANCEL, "");
        AppTest::TearDown();
        // Comes last, so that the exports are still installed while the application is taken down.
        exports.reset();
    }

    // Chooses the browser's export entry on a file, answers the save chooser with `output`
    // and waits until the export has ended (the HUD no longer spins).
    void exportThroughTheBrowser(const std::string& fileName, const std::string& entry, const fs::path& output)
    {
        // The "^ay" format passes the file name as bytes, as file names need not be valid UTF-8.
        // The pair has the same "(ays)" type that collectExports reads from the menu.
        activate("export", g_variant_new("(^ays)", fileName.c_str(), entry.c_str()));
        // A fatal failure here ends this helper only. The calling test goes on, and its own checks
        // on the output then fail too.
        ASSERT_TRUE(waitUntil([] { return platform::kestrin::exportSaveChooser() != nullptr; })) << entry;
        answerChooser(output);
    }
    void answerChooser(const fs::path& output)
    {
        // The output must not exist yet and no alert may be open, or the wait below ends at once
        // without an export having finished.
        platform::kestrin::exportSaveChooserResponded(GTK_RESPONSE_ACCEPT, output.string());
        // Done when the file is there (it is written whole, by a rename) or a failure is shown.
        ASSERT_TRUE(waitUntil([&] { return fs::exists(output) || anyAlert(); }, 90)) << output;
        settle(0.1);
    }

    // Looks over every window, because an export may report its failure over the browser or over a
    // document window.
    bool anyAlert() const
    {
        for (auto* window : ui::UIWindow::windows())
            if (alertOver(window))
                return true;
        return false;
    }

    std::unique_ptr<BrowserExportsInstallation> exports;
};

TEST_F(ExportWindowTest, TheBrowserMenuExportsADocumentToTheFileThePersonPicks)
{
    write("Essay.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 The winter essay.\\par Second paragraph.\\par}");
    launch();

    // The row's menu offers the exports, each naming its file.
    GMenu* menu = g_menu_new();
    // The entries are added to a bare menu model, so the menu can be read without being shown.
    scope()->appendExportEntries(menu, "Essay.rtf");
    std::vector<std::pair<std::string, std::string>> entries;
    collectExports(G_MENU_MODEL(menu), &entries);
    g_object_unref(menu);
    std::vector<std::string> identifiers;
    for (const auto& [label, entry] : entries)
        identifiers.push_back(entry);
    for (const char* expected : {"preview-pdf", "print", "convert-pdf", "export-pdf", "export-html", "export-txt", "export-png", "export-rtfd",
                                 "export-epub", "send-pdf-mail"})
        EXPECT_NE(std::find(identifiers.begin(), identifiers.end(), expected), identifiers.end()) << expected;
    EXPECT_EQ(std::find(identifiers.begin(), identifiers.end(), "preview-markdown"), identifiers.end()); // Markdown only

    // The chooser starts in the file's folder with the file's name and the format's extension.
    activate("export", g_variant_new("(^ays)", "Essay.rtf", "export-txt"));
    ASSERT_TRUE(waitUntil([] { return platform::kestrin::exportSaveChooser() != nullptr; }));
    // GTK hands back a new string here, so the test has to free it.
    gchar* suggested = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(platform::kestrin::exportSaveChooser()));
    EXPECT_STREQ(suggested, "Essay.txt");
    g_free(suggested);
    // The wait in answerChooser ends through its alert branch this time, as no file can appear in
    // a folder that is not there. The folder is made only afterwards, so that the same export can
    // then succeed.
    answerChooser(root / "out" / "Essay.txt");
    fs::create_directories(root / "out");
    // The folder did not exist when the answer came: a clear failure, nothing written.
    ASSERT_TRUE(waitForAlert(controller->documentBrowserWindow().get()));
    EXPECT_NE(alertOver(controller->documentBrowserWindow().get())->title().find("cannot be exported"), std::string::npos);
    // The alert has to go before the next export, since answerChooser takes any open alert as the
    // end of its wait.
    alertOver(controller->documentBrowserWindow().get())->dismissViewControllerAnimated(false, nullptr);
    settle(0.2);

    exportThroughTheBrowser("Essay.rtf", "export-txt", root / "out" / "Essay.txt");
    // A file that cannot be read becomes an empty string, so it shows up as a failed search and
    // not as a crash.
    std::string text = fd::readFile((root / "out" / "Essay.txt").string(), nullptr).value_or("");
    EXPECT_NE(text.find("The winter essay.\nSecond paragraph."), std::string::npos) << text;
    EXPECT_EQ(kestrin::KUIProgressHUD::style(), kestrin::KUIProgressHUD::Style::Success);

    exportThroughTheBrowser("Essay.rtf", "export-html", root / "out" / "Essay.html");
    EXPECT_NE(fd::readFile((root / "out" / "Essay.html").string(), nullptr).value_or("").find("The winter essay."), std::string::npos);

    exportThroughTheBrowser("Essay.rtf", "export-epub", root / "out" / "Essay.epub");
    // The entry's content is printed to standard output, so an archive without a "mimetype" entry
    // gives an empty string.
    EXPECT_NE(run("unzip -p " + quotedPath(root / "out" / "Essay.epub") + " mimetype"), "");
    EXPECT_NE(run("unzip -l " + quotedPath(root / "out" / "Essay.epub")).find(".xhtml"), std::string::npos);

    // The PDF goes through the web view, the page and the header pass.
    exportThroughTheBrowser("Essay.rtf", "export-pdf", root / "out" / "Essay.pdf");
    const std::string pdf = quotedPath(root / "out" / "Essay.pdf");
    const std::string info = run("pdfinfo " + pdf);
    // The search starts at the "Pages:" label and wants a space before the digit, so a count of 11
    // on that line does not pass for 1.
    EXPECT_NE(info.find(" 1\n", info.find("Pages:")), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       612 x 810 pts"), std::string::npos) << info;
    EXPECT_NE(run("pdftotext " + pdf + " -").find("The winter essay."), std::string::npos);
    EXPECT_EQ(std::system(("qpdf --check " + pdf + " >/dev/null 2>&1").c_str()), 0);

    // The document itself is never the export's output.
    activate("export", g_variant_new("(^ays)", "Essay.rtf", "export-rtfd"));
    ASSERT_TRUE(waitUntil([] { return platform::kestrin::exportSaveChooser() != nullptr; }));
    // Answers the chooser directly. The target exists already, so answerChooser would stop waiting
    // at once, before the alert is up.
    platform::kestrin::exportSaveChooserResponded(GTK_RESPONSE_ACCEPT, (documents / "Essay.rtf").string());
    ASSERT_TRUE(waitForAlert(controller->documentBrowserWindow().get()));
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // file still begins as RTF.
    EXPECT_EQ(contents("Essay.rtf").rfind("{\\rtf1", 0), 0u);
    alertOver(controller->documentBrowserWindow().get())->dismissViewControllerAnimated(false, nullptr);
    settle(0.2);

    // The browser after the exports, for a person to look at.
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        controller->documentBrowserWindow()->writeSnapshotToPNG(std::string(dir) + "/browser-after-exports.png");
}

TEST_F(ExportWindowTest, APersonExportsFromTheRowsMenuWithThePointer)
{
    write("Poem.md", "# Rain\n\nIt *falls*.\n");
    launch();
    ui::UIWindow* browser = controller->documentBrowserWindow().get();
    // The clicks below go through the pointer and not through actions, so the browser window needs
    // the focus first.
    ASSERT_TRUE(focusWindow(*browser));
    settle(0.3);

    // The row's "..." button, then "Export As", then "HTML...", as a person clicks them.
    GtkWidget* button = findWidget(GTK_WIDGET(scope()->listView()), GTK_TYPE_MENU_BUTTON);
    ASSERT_TRUE(button);
    ASSERT_TRUE(clickWidget(button));
    GtkPopover* popover = nullptr;
    // The popover is asked for again on each turn, because it may not exist or not be mapped right
    // after the click.
    ASSERT_TRUE(waitUntil([&] {
        popover = gtk_menu_button_get_popover(GTK_MENU_BUTTON(button));
        return popover && gtk_widget_get_mapped(GTK_WIDGET(popover));
    }));
    GtkWidget* exportAs = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (exportAs = findWidget(GTK_WIDGET(popover), G_TYPE_NONE, "Export As")) != nullptr; }));
    settle(0.3);
    writeWidgetPicture(GTK_WIDGET(popover), "row-menu.png");
    // The submenu slides in place of the menu.
    auto slid = [&] { return findWidget(GTK_WIDGET(popover), G_TYPE_NONE, "Open") == nullptr; };
    // The submenu counts as open once "Open", a label of the first page, can no longer be drawn.
    // Waiting for the new page alone would allow a click while the pages still move.
    ASSERT_TRUE(clickWidget(exportAs));
    // The second click is made only if the menu has not moved within the shorter wait. Once the
    // submenu is in, the same spot may hold another entry.
    if (!waitUntil(slid, 3)) // the first click may only have moved the pointer in
        ASSERT_TRUE(clickWidget(exportAs));
    ASSERT_TRUE(waitUntil(slid, 5));
    GtkWidget* html = nullptr;
    // The label has to match exactly, with the single ellipsis character and not three dots.
    ASSERT_TRUE(waitUntil([&] { return (html = findWidget(GTK_WIDGET(popover), G_TYPE_NONE, "HTML\u2026")) != nullptr; }));
    settle(0.5);
    writeWidgetPicture(GTK_WIDGET(popover), "row-menu-export-as.png");
    ASSERT_TRUE(clickWidget(html));

    ASSERT_TRUE(waitUntil([] { return platform::kestrin::exportSaveChooser() != nullptr; }));
    answerChooser(root / "Poem.html");
    std::string out = fd::readFile((root / "Poem.html").string(), nullptr).value_or("");
    EXPECT_NE(out.find(">Rain</h1>"), std::string::npos) << out;
    EXPECT_NE(out.find("<em>falls</em>"), std::string::npos) << out;
}

TEST_F(ExportWindowTest, PreviewAsPDFOpensTheViewerAndItsCloseStoresNoPicture)
{
    write("Essay.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs24 The winter essay.\\par}");
    // Points the cache into the test's own folder, before the application starts, so that a stored
    // preview can only come from this test.
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    launch();

    activate("export", g_variant_new("(^ays)", "Essay.rtf", "preview-pdf"));
    // The viewer is a window of its own, titled with the document's name.
    GtkWindow* viewer = nullptr;
    // Starting the action returns no window, so the viewer is recognised by its title among all
    // top-level windows. The long limit covers making the PDF first.
    ASSERT_TRUE(waitUntil([&] {
        GListModel* toplevels = gtk_window_get_toplevels();
        for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
            auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
            const char* title = gtk_window_get_title(window);
            if (title && std::string(title) == "Essay.rtf" && gtk_widget_get_mapped(GTK_WIDGET(window)))
                viewer = window;
            // The list hands over a reference with each item, and it is given back even for the
            // window that was found. GTK keeps that window alive while it is open, so the bare
            // pointer is enough until it is closed.
            g_object_unref(window);
        }
        return viewer != nullptr;
    }, 60));
    EXPECT_TRUE(controller->isDocumentPDFPreview);
    settle(0.5);
    writeWidgetPicture(GTK_WIDGET(viewer), "pdf-preview.png");

    // Closing a document's preview clears the mark and stores no picture as the file's preview.
    gtk_window_close(viewer);
    ASSERT_TRUE(waitUntil([&] { return !controller->isDocumentPDFPreview; }));
    // Leaves time for a picture that might still be written. Without it, the check for its absence
    // could pass simply by being early.
    settle(0.5);
    auto edit = kestrin::KFFileEdit::initWithFileURL(fd::URL::fileURLWithPath((documents / "Essay.rtf").string()), nullptr);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(kestrin::KUIDocumentPreview::previewImagePathForFileEdit(*edit));
}

TEST_F(ExportWindowTest, ADocumentWindowExportsItsOwnFileFromItsMenu)
{
    write("Letter.md", "# Dear reader\n\nA *short* letter.\n");
    launch();
    activate("open", name("Letter.md"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("Letter.md") != nullptr; }));
    auto document = openedDocument("Letter.md");
    settle(0.3);

    auto tools = controller->barItemsForDocument(document.get()).tools;
    ASSERT_TRUE(tools->menu());
    // In a document's menu the identifier is "export-" followed by the entry's name, so
    // "export-html" becomes "export-export-html".
    platform::ui::UIAction* exportHTML = findAction(tools->menu().get(), "export-export-html");
    ASSERT_TRUE(exportHTML);
    exportHTML->performWithSender(tools.get());
    ASSERT_TRUE(waitUntil([] { return platform::kestrin::exportSaveChooser() != nullptr; }));
    answerChooser(root / "Letter.html");
    std::string html = fd::readFile((root / "Letter.html").string(), nullptr).value_or("");
    EXPECT_NE(html.find(">Dear reader</h1>"), std::string::npos) << html;
    EXPECT_NE(html.find("<em>short</em>"), std::string::npos) << html;
    // The desktop's hand-overs stay in the menu beside the exports.
    EXPECT_TRUE(findAction(tools->menu().get(), "open-default"));
}

TEST_F(ExportWindowTest, TheMarkdownPreviewShowsTheConvertedSafePageAndBecomesTheFilesPreview)
{
    // Stored before the application starts. The indent is in centimetres, and alignment 2 is
    // right-aligned; both are read back as computed styles at the end.
    fd::UserDefaults::standardUserDefaults()->setDouble(1.0, "markdownDefaultFirstLineIndent");
    fd::UserDefaults::standardUserDefaults()->setInteger(2, "markdownDefaultAlignment");
    // The script and the broken picture would both set the title to "ran", so one look at the
    // title covers the two.
    write("Notes.md", "# Notes\n\nSome **bold** words.\n\n<script>document.title='ran'</script>\n"
                      "<img src=x onerror=\"document.title='ran'\">\n");
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    launch();

    activate("export", g_variant_new("(^ays)", "Notes.md", "preview-markdown"));
    // The controller is reached through a weak pointer, which is locked anew on each turn, as it
    // may be empty until the preview has been made.
    ASSERT_TRUE(waitUntil([] {
        auto preview = MarkdownPagePreviewController::current().lock();
        return preview && preview->isLoaded();
    }, 30));
    auto preview = MarkdownPagePreviewController::current().lock();
    auto view = preview->webView();
    std::string content = view->stringByEvaluatingJavaScript("document.getElementById('content').innerHTML").value_or("");
    EXPECT_NE(content.find(">Notes</h1>"), std::string::npos) << content;
    EXPECT_NE(content.find("<strong>bold</strong>"), std::string::npos) << content;
    EXPECT_EQ(content.find("<script"), std::string::npos) << content;
    EXPECT_EQ(content.find("onerror"), std::string::npos) << content;
    // The two searches above show that the markup is gone; this one shows that nothing ran while
    // the page loaded.
    EXPECT_NE(view->stringByEvaluatingJavaScript("document.title").value_or(""), "ran");
    // 1 cm of indent (37.8 px), right-aligned, as the settings say.
    auto indent = view->stringByEvaluatingJavaScript("getComputedStyle(document.getElementById('content')).textIndent").value_or("");
    // One centimetre is 96 / 2.54 = 37.795 CSS pixels. Only the first four characters are
    // compared, as the number of decimals is up to the engine.
    EXPECT_EQ(indent.substr(0, 4), "37.7") << indent;
    EXPECT_EQ(view->stringByEvaluatingJavaScript("getComputedStyle(document.getElementById('content')).textAlign").value_or(""), "right");
    settle(0.5);
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        preview->view()->writeSnapshotToPNG(std::string(dir) + "/markdown-preview.png");

    // Done: the picture of the page becomes the file's browser preview.
    preview->close();
    // The test's own strong reference has to go, or the controller would stay alive and the last
    // wait below could not succeed.
    preview.reset();
    auto edit = kestrin::KFFileEdit::initWithFileURL(fd::URL::fileURLWithPath((documents / "Notes.md").string()), nullptr);
    ASSERT_TRUE(edit);
    // The picture may be stored some time after the close, so it is waited for and not checked at
    // once.
    EXPECT_TRUE(waitUntil([&] { return kestrin::KUIDocumentPreview::previewImagePathForFileEdit(*edit).has_value(); }));
    EXPECT_TRUE(waitUntil([] { return MarkdownPagePreviewController::current().expired(); }));
}

TEST_F(ExportWindowTest, AnOpenEditorsPictureBecomesThePreviewOfItsFileVersion)
{
    // Installed before the document is opened, so that the Markdown editor is there when its
    // window is built.
    installMDTextViewController();
    setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    std::string text = "# Chapter One\n\n";
    for (int i = 0; i < 20; ++i)
        text += "A line of the chapter that fills the page.\n\n";
    write("Chapter.md", text);
    launch();
    activate("open", name("Chapter.md"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("Chapter.md") != nullptr; }));
    auto document = std::dynamic_pointer_cast<TextDocument>(openedDocument("Chapter.md"));
    ASSERT_TRUE(document);
    // The stored picture is compared with the view's size, so the window must be on screen and
    // laid out first.
    ASSERT_TRUE(waitUntil([&] { return isShown(controller->windowForDocument(document.get()).get()); }));
    settle(0.5);

    bool completed = false;
    // The callback writes to a local variable by reference, so the test waits for it before
    // leaving the scope.
    TextDocument::writePreviewsForDocument(*document, [&] { completed = true; });
    EXPECT_FALSE(completed); // on a later turn of the main queue
    // The request must not leave the person's open document marked as one that exists for a
    // preview.
    EXPECT_FALSE(document->forPreviewGeneration());
    ASSERT_TRUE(waitUntil([&] { return completed; }));

    auto edit = kestrin::KFFileEdit::initWithFileURL(document->fileURL(), nullptr);
    ASSERT_TRUE(edit);
    auto stored = kestrin::KUIDocumentPreview::previewImagePathForFileEdit(*edit);
    ASSERT_TRUE(stored);
    auto image = platform::graphics::UIImage::imageWithContentsOfFile(*stored);
    ASSERT_TRUE(image);
    auto frame = document->documentViewController()->view()->frame();
    // The picture has to cover the whole view at its own size, give or take one point for
    // rounding.
    EXPECT_NEAR(image->size().width, frame.size.width, 1);
    EXPECT_NEAR(image->size().height, frame.size.height, 1);
    // An empty page would have only a few colours, while the smoothed edges of text add many
    // shades.
    EXPECT_GT(distinctColours(*image), 10u); // the text is in it
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        fs::copy_file(*stored, fs::path(dir) / "editor-preview.png", fs::copy_options::overwrite_existing);

    // Another version of the file has no preview until one is made.
    auto changed = *edit;
    // A size that differs by one byte already makes another version, so the stored picture must
    // not be found for it.
    changed.size += 1;
    EXPECT_FALSE(kestrin::KUIDocumentPreview::previewImagePathForFileEdit(changed));
}

} // namespace
} // namespace quill::testing
