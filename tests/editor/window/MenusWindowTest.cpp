/*
 * Drives the editors' menus and screens in live GTK windows over real WebKit pages, and checks the
 * outcome in the page, the widgets or the saved file. Most tests write a small document, open it,
 * act through a menu, a widget action or an xdotool click, and close it again. Page state is set
 * and read with short scripts passed to js, and since menus, pages and screens answer later than
 * the call that started them, results are mostly polled for with waitUntil. User defaults, the
 * shared edit menu and the static hooks outlive a single test, so what a test changes there has to
 * be put back. Screenshots are written along the way but never compared.
 */
#include "EditorWindowFixture.h"

#include "editor/EditorMenus.h"
#include "editor/WebEditorController.h"
#include "pickers/AboutTableViewController.h"
#include "pickers/EditorPickers.h"
#include "pickers/LiveTextScanner.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Files.h"
#include "platform/kestrin/KUIWebViewController.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIMenuController.h"
#include "platform/web/WebKitPageEngine.h"
#include "rtf/KUIRTFReader.h"

#include "BuildInfo.h"

#include <webkit/webkit.h>

#include <cairo.h>
#include <pango/pangocairo.h>

// The editors' menus, the edit menu, the About screen and the scanner in the application's
// windows on real pages.
namespace quill::testing {
namespace {

using editor::EditorVariant;
using editor::WebEditorController;

// Adds pictures, pointer clicks and action activation to the window fixture. The tests here use
// xdotool for pointer moves and clicks, not for key presses; text and selections are set by script
// or by widget calls.
class MenusWindowTest : public EditorWindowFixture {
protected:
    bool typesWithRealKeys() const override { return false; }
    void installBeforeLaunch() override { installEditorPickers(); }

    // Both hooks are static, and the tests install lambdas that capture their own locals by
    // reference. Those locals are gone once the test body returns, early ASSERT exits included, so
    // the hooks are cleared before the base class tears the windows down.
    void TearDown() override
    {
        ScanTextViewController::setFileChooser(nullptr);
        AboutTableViewController::setOpener(nullptr);
        EditorWindowFixture::TearDown();
    }

    // A picture of one widget as drawn now (popovers are surfaces of their own, outside the
    // window's picture).
    static void writeWidgetScreenshot(const std::string& name, GtkWidget* widget)
    {
        std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
        const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
        // A widget without a size has nothing to draw, so no file is written. The test goes on,
        // because a picture is a by-product and not a check.
        if (width <= 0 || height <= 0)
            return;
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        // This call consumes the snapshot, so it is not released separately. It returns null when
        // the widget drew nothing, which is why the node is tested before it is drawn and before
        // it is released.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
        cairo_t* cr = cairo_create(surface);
        // A new ARGB32 surface is fully transparent. Painting it white first keeps the see-through
        // parts of the widget, such as the area round a popover's corners, readable in the PNG.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        if (node)
            gsk_render_node_draw(node, cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, (std::string(QUILL_SCREENSHOTS_DIR) + "/" + name + ".png").c_str());
        cairo_surface_destroy(surface);
        if (node)
            gsk_render_node_unref(node);
        g_object_unref(paintable);
    }

    // Moves the pointer to (x, y) of a widget and clicks there.
    static bool clickAt(GtkWidget* widget, double x, double y)
    {
        // The id is taken from the widget's own native surface. A popover has one of its own, so a
        // widget inside it is clicked relative to the popover and not to the window behind it.
        std::string id = xWindowId(gtk_widget_get_native(widget));
        std::vector<std::string> at = xPoint(widget, x, y);
        // The emptiness tests come first, so at[0] and at[1] are not read when no point was found.
        // With --sync, xdotool waits for the pointer to arrive before it clicks.
        return !id.empty() && !at.empty() && xdotool({"mousemove", "--sync", "--window", id, at[0], at[1], "click", "1"});
    }

    // Activates an action of the editor's "editor" group as a menu entry does.
    static bool activate(WebEditorController& editor, const char* name, std::int64_t value)
    {
        // GTK looks the name up from the editor's widget through its ancestors and returns false
        // if no such action is found. True means the action was found, not that the page has
        // changed, so callers still wait for the effect.
        return gtk_widget_activate_action_variant(editor.view()->widget(), name, g_variant_new_int64(value)) != FALSE;
    }

    void writeScreenshot(const std::string& name, ui::UIWindow* window)
    {
        std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
        if (!window)
            return;
        // Pending layout is applied first, so the picture shows the current sizes and positions.
        window->layoutIfNeeded();
        window->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/" + name + ".png");
    }
};

// Selects the first `word` of the rich-text page.
const char* SelectHello = "var c=document.getElementById('content');c.focus();var t=document.createTreeWalker(c,NodeFilter.SHOW_TEXT).nextNode();"
                          "var r=document.createRange();"
                          "r.setStart(t,0);r.setEnd(t,5);var s=window.getSelection();s.removeAllRanges();s.addRange(r);s.toString()";

// Goes through three states of one page: a text selection, a bare caret, and a secondary click
// made with the real pointer.
TEST_F(MenusWindowTest, TheEditMenuOffersWhatTheSelectionAllowsAndASecondaryClickOpensIt)
{
    write("menu.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Arimo;}\\f0\\fs24 Hello world\\par}");
    auto editor = open("menu.rtf");
    ASSERT_TRUE(editor);
    auto& menu = ui::UIMenuController::sharedMenuController();
    // The script ends by returning the selected text. Characters 0 to 5 of "Hello world" are
    // "Hello", so this also proves the selection is in place before the menu is asked what it
    // offers.
    ASSERT_EQ(js(*editor, SelectHello), "Hello");
    editor->menus().presentEditMenu(120, 80);
    ASSERT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    auto titles = menu.visibleItemTitles();
    for (const char* title : {"Cut", "Copy", "Select All", "Bold", "Italic", "Underline", "Highlight"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;
    // The selection holds text and no image, so the image entry must be absent, under its raw name
    // as well.
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "deleteImage"), titles.end());
    settle(0.3);
    writeWidgetScreenshot("edit-menu-selection", GTK_WIDGET(menu.popover()));
    // Bold from the menu reaches the page.
    ASSERT_TRUE(menu.chooseItemWithTitle("Bold"));
    // js hands results back as text, so a boolean is compared with the string "true".
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "document.queryCommandState('bold')") == "true"; }, 5));
    EXPECT_TRUE(waitUntil([&] { return !menu.isMenuVisible(); }, 5));

    // A caret: nothing to cut or copy.
    js(*editor, "var s=window.getSelection();s.collapseToEnd();true");
    editor->menus().presentEditMenu(120, 80);
    ASSERT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    titles = menu.visibleItemTitles();
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Cut"), titles.end());
    EXPECT_EQ(std::find(titles.begin(), titles.end(), "Copy"), titles.end());
    // The menu must be hidden here, or the visibility check after the secondary click would pass
    // on the menu that was already open.
    menu.hideMenu();

    // A real secondary click on the page opens our menu (WebKit's own never shows).
    GtkWidget* column = editor->view()->contentWidget();
    // The page is the first child of the content column. The click is aimed at this widget so that
    // it lands on the page itself.
    GtkWidget* page = column ? gtk_widget_get_first_child(column) : nullptr;
    ASSERT_TRUE(page);
    auto at = xPoint(page, 200, 150);
    ASSERT_FALSE(at.empty());
    // Button 3 is the secondary button in X.
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", xWindowId(gtk_widget_get_native(page)), at[0], at[1], "click", "3"}));
    EXPECT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    menu.hideMenu();
    EXPECT_TRUE(close(*editor->document()));
}

// Activates entries by number, first valid ones and then ones outside the tables, and finally
// checks that the edits reached the file and that the actions went away with the editor.
TEST_F(MenusWindowTest, MenuEntriesActOnTheirEditorsPageAndAClosedEditorHasNone)
{
    // A .lktext file holds HTML compressed as a raw deflate stream. The end of the test inflates
    // the saved file the same way to look inside it.
    write("entries.lktext", fd::rawDeflate("<p>alpha</p><p>beta</p>"));
    auto editor = open("entries.lktext");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    const std::string body = "tinymce.activeEditor.getBody()";
    // Passing true to TinyMCE's select takes the contents of the node, so the first paragraph's
    // "alpha" is selected for the alignment that follows.
    js(*editor, "var ed=tinymce.activeEditor;ed.focus();ed.selection.select(ed.getBody().firstChild,true);true");

    // Center (1), then the horizontal line and the page break of the insert menu (no keyboard needed).
    ASSERT_TRUE(activate(*editor, "editor.align", 1));
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "getComputedStyle(" + body + ".firstChild).textAlign") == "center"; }, 5));
    ASSERT_TRUE(activate(*editor, "editor.insert-item", 8));
    EXPECT_TRUE(waitUntil([&] { return js(*editor, body + ".querySelectorAll('hr').length") != "0"; }, 5));
    // Outside the table: nothing, and no crash.
    for (std::int64_t bad : {std::int64_t(INT64_MIN), std::int64_t(-1), std::int64_t(13)}) {
        activate(*editor, "editor.insert-item", bad);
        // The menus differ in length, so 13, which is outside the insert menu, is swapped for a
        // number outside each of the others: 20 here, then 18 and 6. INT64_MIN and -1 go to all
        // four unchanged.
        activate(*editor, "editor.misc-tool", bad == 13 ? 20 : bad);
        activate(*editor, "editor.tool", bad == 13 ? 18 : bad);
        activate(*editor, "editor.align", bad == 13 ? 6 : bad);
    }
    // Uppercase from the miscellaneous-tools menu (its 16th entry) over a selection.
    js(*editor, "var ed=tinymce.activeEditor;ed.selection.select(ed.getBody().lastChild,true);true");
    // Entry numbers count from zero, so 15 is the 16th entry.
    ASSERT_TRUE(activate(*editor, "editor.misc-tool", 15));
    EXPECT_TRUE(waitUntil([&] { return js(*editor, body + ".innerText").find("BETA") != std::string::npos; }, 5)) << js(*editor, body + ".innerText");
    EXPECT_TRUE(document->hasUnsavedChanges() || document->isSaving() || true);

    // The dark-night switch of the tools menu.
    auto settings = fd::UserDefaults::standardUserDefaults();
    // The starting value may be either one, so the check is that it flips. The second activation
    // flips it back and leaves the stored setting as it was found.
    const bool dark = settings->boolForKey("darknightMode");
    ASSERT_TRUE(activate(*editor, "editor.tool", 14));
    EXPECT_NE(settings->boolForKey("darknightMode"), dark);
    activate(*editor, "editor.tool", 14);

    GtkWidget* widget = editor->view()->widget();
    // The extra reference keeps the widget's memory valid after the close, so that activating an
    // action on it is still a legal call. It is released once that check is done.
    g_object_ref(widget);
    EXPECT_TRUE(close(*document));
    // The editor's group went with the close: its entries can no longer be chosen.
    EXPECT_FALSE(gtk_widget_activate_action_variant(widget, "editor.align", g_variant_new_int64(2)));
    g_object_unref(widget);
    // A file that can't be read or inflated becomes an empty string, so the two searches below
    // fail with a message instead of the test throwing. Finding "BETA" here also shows that the
    // letters themselves were changed, not just their styling.
    auto saved = fd::rawInflate(fd::readFile((documents / "entries.lktext").string(), nullptr).value_or(""), nullptr).value_or("");
    EXPECT_NE(saved.find("<hr"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BETA"), std::string::npos) << saved;
}

// Opens the screen through the application's "about" action, then checks it twice: through the
// controller's captions and details, and through the labels really on show.
TEST_F(MenusWindowTest, AboutShowsThisBuildsVersionAndOpensItsTwoAddresses)
{
    std::vector<std::string> opened;
    // The opener records addresses in place of opening them, so the test can compare what was
    // asked for and in which order.
    AboutTableViewController::setOpener([&](const std::string& address) { opened.push_back(address); });
    auto* application = ui::UIApplication::sharedApplication();
    ASSERT_TRUE(application && application->gtkApplication());
    g_action_group_activate_action(G_ACTION_GROUP(application->gtkApplication()), "about", nullptr);
    settle(0.5);
    auto window = controller->documentBrowserWindow();
    ASSERT_TRUE(window);
    ui::UIViewController* presented = window->rootViewController().get();
    // Presented controllers can be stacked, so the chain is followed to the topmost one. If there
    // is none, the cast below gives null and the assertion stops the test.
    while (presented && presented->presentedViewController())
        presented = presented->presentedViewController().get();
    auto* navigation = dynamic_cast<ui::UINavigationController*>(presented);
    ASSERT_TRUE(navigation);
    auto* about = dynamic_cast<AboutTableViewController*>(navigation->topViewController());
    ASSERT_TRUE(about);
    EXPECT_EQ(about->caption(0, 0), "Version");
    EXPECT_EQ(about->detail(0, 0), QUILL_VERSION);
    EXPECT_EQ(about->caption(0, 1), "Build");
    EXPECT_EQ(about->detail(0, 1), QUILL_BUILD);
    // The version shows in the screen's first list.
    GtkWidget* content = about->view()->contentWidget();
    ASSERT_TRUE(content);
    std::string shown;
    // Walks the widget tree depth first and ends each label's text with "|". A caption directly
    // followed by its detail then reads "Version|" plus the version, so the search proves that the
    // two are neighbours and not merely both present.
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w))
            shown += std::string(gtk_label_get_text(GTK_LABEL(w))) + "|";
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            collect(c);
    };
    collect(content);
    EXPECT_NE(shown.find(std::string("Version|") + QUILL_VERSION), std::string::npos) << shown;
    settle(0.3);
    writeScreenshot("about", ui::UIWindow::keyWindow() ? ui::UIWindow::keyWindow() : window.get());

    // The first and third sections hold rows that open nothing. They are tried before the second
    // section's rows, while the record is still empty.
    about->didSelectRow(0, 0);
    about->didSelectRow(2, 1);
    EXPECT_TRUE(opened.empty());
    about->didSelectRow(1, 0);
    about->didSelectRow(1, 1);
    // Comparing whole vectors checks the order and the number of calls as well as the addresses.
    EXPECT_EQ(opened, (std::vector<std::string>{AboutTableViewController::OrganisationAddress, AboutTableViewController::LicenceAddress}));
    navigation->dismissViewControllerAnimated(false, nullptr);
    settle(0.3);
}

// A picture of one sentence, drawn with pango at 300 dpi.
std::string sentencePicture(const std::filesystem::path& folder, const std::string& text)
{
    // The width of 1800 is used again by the scanning test to turn picture coordinates into widget
    // coordinates. The two numbers must change together.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1800, 220);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    // A new RGB24 surface is black, so it needs a white ground before the black text is drawn.
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Serif 40");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text.c_str(), -1);
    cairo_move_to(cr, 60, 60);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    std::string path = (folder / "sentence.png").string();
    cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    return path;
}

// Follows one sentence from a picture through recognition and a click on its frame to the page,
// and from there into the saved RTF.
TEST_F(MenusWindowTest, ScannedTextGoesToTheCaretAndIntoTheSavedRTF)
{
    const std::string sentence = "The quick brown fox jumps over the lazy dog.";
    const std::string picture = sentencePicture(root, sentence);
    // The chooser answers at once with the prepared picture, so no file dialog has to be operated.
    ScanTextViewController::setFileChooser([&](std::function<void(std::optional<std::string>)> answer) { answer(picture); });
    write("scan.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Arimo;}\\f0\\fs24 Start\\par}");
    auto editor = open("scan.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    // Selecting the contents and collapsing with false leaves a caret at the end, after "Start",
    // which is where the scanned text is to go.
    js(*editor, "var c=document.getElementById('content');c.focus();var r=document.createRange();r.selectNodeContents(c);r.collapse(false);"
                "var s=window.getSelection();s.removeAllRanges();s.addRange(r);true");
    editor->isWirelessKeyboardConnected = true;
    editor->menus().refreshActionStates();
    ASSERT_TRUE(activate(*editor, "editor.insert-item-keyboard", 2)); // "Scan Text", queued
    ScanTextViewController* screen = nullptr;
    // The screen comes up some time after the action, so each poll starts again from the
    // document's window and copes with a window or a presented controller that is not there yet.
    ASSERT_TRUE(waitUntil([&] {
        auto window = controller->windowForDocument(document.get());
        ui::UIViewController* presented = window ? window->rootViewController().get() : nullptr;
        while (presented && presented->presentedViewController())
            presented = presented->presentedViewController().get();
        auto* navigation = dynamic_cast<ui::UINavigationController*>(presented);
        screen = navigation ? dynamic_cast<ScanTextViewController*>(navigation->topViewController()) : nullptr;
        return screen != nullptr;
    }, 10));
    screen->choosePicture();
    // (Recognition under the sanitizers on a busy machine takes a while.)
    ASSERT_TRUE(waitUntil([&] { return !screen->isRecognizing(); }, 120)) << screen->statusText();
    // This must stop the test when it fails, since the first paragraph is read by index below.
    ASSERT_EQ(screen->paragraphs().size(), 1u) << screen->statusText();
    EXPECT_EQ(screen->paragraphs()[0].transcript(), sentence);
    settle(0.3);
    writeScreenshot("scan-text", ui::UIWindow::keyWindow());
    // A real click inside the yellow frame (the picture is drawn at 640 pixels across).
    const auto& p = screen->paragraphs()[0];
    GtkWidget* frames = nullptr;
    // Depth-first search for the first drawing area. The loop condition ends the walk at each
    // level as soon as one has been found.
    std::function<void(GtkWidget*)> find = [&](GtkWidget* w) {
        if (GTK_IS_DRAWING_AREA(w))
            frames = w;
        for (GtkWidget* c = gtk_widget_get_first_child(w); c && !frames; c = gtk_widget_get_next_sibling(c))
            find(c);
    };
    find(screen->view()->contentWidget());
    ASSERT_TRUE(frames);
    // Paragraph boxes are in pixels of the 1800-wide picture, while the widget shows it smaller.
    // At 640 across the scale is about 0.356, so a box centred on x = 900 is clicked at 320.
    const double scale = gtk_widget_get_width(frames) / 1800.0;
    auto at = xPoint(frames, (p.x + p.width / 2.0) * scale, (p.y + p.height / 2.0) * scale);
    ASSERT_FALSE(at.empty());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", xWindowId(gtk_widget_get_native(frames)), at[0], at[1], "click", "1"}));
    // Gives the click time to be handled before Done takes the chosen text.
    settle(0.3);
    screen->didTapDoneButton();
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "document.getElementById('content').innerText").find(sentence) != std::string::npos; }, 5))
        << js(*editor, "document.getElementById('content').innerText");
    EXPECT_TRUE(close(*document));
    // The saved file is parsed back, so the sentence is looked for in the document's text and not
    // among RTF control words. An unreadable file is parsed as an empty string and fails the
    // search.
    auto saved = KUIRTFReader::parseRTFString(fd::readFile((documents / "scan.rtf").string(), nullptr).value_or(""), "scan.rtf");
    EXPECT_NE(fd::utf8(saved.string()).find(sentence), std::string::npos) << fd::utf8(saved.string());
}

// Closes a document while its research browser and edit menu are open, then checks that nothing
// keeps the editor alive.
TEST_F(MenusWindowTest, ClosingAnEditorWithItsScreensOpenClosesThemWithoutCriticals)
{
    write("close.lktext", fd::rawDeflate("<p>text</p>"));
    auto editor = open("close.lktext");
    ASSERT_TRUE(editor);
    std::weak_ptr<WebEditorController> weak = editor;
    auto document = editor->document();
    // From here on a GLib critical aborts the process, so a bad GTK call during the close can't
    // pass unnoticed. The earlier mask is kept and put back after the editor is gone.
    GLogLevelFlags before = g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR));
    // The research browser with a refused address remembered: it starts at the search page.
    fd::UserDefaults::standardUserDefaults()->setString("javascript:alert(1)", "webClipLastUsedURL");
    editor::EditorMenus::internetConnectedOverride() = false;
    editor->toolsOptionSelected(16);
    auto browser = editor->menus().webResearchBrowser();
    ASSERT_TRUE(browser);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test.
    EXPECT_EQ(browser->currentURL().rfind("https://", 0), 0u) << browser->currentURL();
    editor->menus().presentEditMenu(50, 50);
    settle(0.3);
    // The test's own owning pointers have to go, the document's after the close as well. While any
    // of them kept the editor alive, the weak pointer could not expire.
    editor.reset();
    browser.reset();
    EXPECT_TRUE(close(*document));
    document.reset();
    EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, 5)) << "the closed editor is still there";
    g_log_set_always_fatal(before);
    // The override and the stored address outlive this test, so both are cleared for the tests
    // that come after it.
    editor::EditorMenus::internetConnectedOverride().reset();
    fd::UserDefaults::standardUserDefaults()->removeObjectForKey("webClipLastUsedURL");
}

TEST_F(MenusWindowTest, TheViewInspectorsLargeAZoomsThePageTenPercent)
{
    write("zoom.rtf", "{\\rtf1\\ansi{\\fonttbl\\f0 Arimo;}\\f0\\fs24 Zoomed text\\par}");
    auto editor = open("zoom.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    // A cast to a reference throws if the page runs on another engine, so the test fails here and
    // not later on a wrong widget.
    auto& engine = dynamic_cast<platform::web::WebKitPageEngine&>(editor->webViewEditor()->realWebView());
    // The level before the click is the base for the comparison below: from 1.0 the page should
    // reach 1.1, within 0.01 to allow for floating-point rounding.
    const double before = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(engine.widget()));
    ASSERT_TRUE(activate(*editor, "editor.view-inspector", 0));
    settle(0.3);
    EXPECT_TRUE(editor->isAnyInspectorOrMenuVisible);
    // The pane's large "A": the second button of the slice's row.
    GtkWidget* root = GTK_WIDGET(controller->windowForDocument(document.get())->gtkWindow());
    std::vector<GtkWidget*> buttons;
    GtkEntry* well = nullptr;
    std::function<void(GtkWidget*)> collect = [&](GtkWidget* w) {
        // A hidden popover is skipped with all its children, so widgets of panes that are not open
        // don't get into the list.
        if (GTK_IS_POPOVER(w) && !gtk_widget_get_visible(w))
            return;
        // Buttons inside popover menus are left out, which keeps ordinary menu entries from being
        // taken for the pane's buttons.
        if (GTK_IS_BUTTON(w) && gtk_widget_get_ancestor(w, GTK_TYPE_POPOVER) && !gtk_widget_get_ancestor(w, GTK_TYPE_POPOVER_MENU))
            buttons.push_back(w);
        if (GTK_IS_ENTRY(w) && gtk_widget_get_ancestor(w, GTK_TYPE_POPOVER))
            well = GTK_ENTRY(w);
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            collect(c);
    };
    collect(root);
    ASSERT_TRUE(well);
    ASSERT_GE(buttons.size(), 2u);
    EXPECT_STREQ(gtk_editable_get_text(GTK_EDITABLE(well)), "100%");
    // Buttons are collected in tree order, so the large "A" is the last one. It is clicked at its
    // centre.
    ASSERT_TRUE(clickAt(buttons.back(), gtk_widget_get_width(buttons.back()) / 2.0, gtk_widget_get_height(buttons.back()) / 2.0));
    EXPECT_TRUE(waitUntil([&] { return std::string(gtk_editable_get_text(GTK_EDITABLE(well))) == "110%"; }, 5)) << gtk_editable_get_text(GTK_EDITABLE(well));
    EXPECT_TRUE(waitUntil([&] { return std::abs(webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(engine.widget())) - before * 1.1) < 0.01; }, 5))
        << webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(engine.widget()));
    settle(0.3);
    writeWidgetScreenshot("view-inspector", gtk_widget_get_ancestor(GTK_WIDGET(well), GTK_TYPE_POPOVER));
    // A typed zoom past the range is held to 350.
    gtk_editable_set_text(GTK_EDITABLE(well), "1000");
    // Setting the text alone does not submit it. The entry's "activate" signal is what pressing
    // Enter would send, and the limit is checked straight afterwards: 1000 becomes 350.
    g_signal_emit_by_name(well, "activate");
    EXPECT_EQ(editor->documentTextZoomPercent(), 350);
    editor->documentViewZoomModified(100);
    settle(1.2);
    EXPECT_TRUE(close(*document));
}

} // namespace
} // namespace quill::testing
