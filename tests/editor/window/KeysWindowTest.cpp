#include "EditorWindowFixture.h"

#include "editor/WebEditorController.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Unicode.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/web/WebKitPageEngine.h"
#include "rtf/KUIRTFReader.h"

#include <webkit/webkit.h>

// Find and replace, the key rows and the hardware keys in the application's windows, on real
// pages with real keys and clicks: what they do reaches the page and the saved file, and
// nothing of the search's highlighting does.
namespace quill::testing {
namespace {

using editor::EditorVariant;
using editor::WebEditorController;

class KeysWindowTest : public EditorWindowFixture {
protected:
    static GtkWidget* pageWidget(WebEditorController& editor)
    {
        return dynamic_cast<platform::web::WebKitPageEngine&>(editor.webViewEditor()->realWebView()).widget();
    }

    // The window gets the X focus and the page the key focus, with the caret where `caret` puts it.
    void focusPage(WebEditorController& editor, const std::string& caret)
    {
        auto window = controller->windowForDocument(editor.document().get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(realkeys::focus(window->gtkWindow()));
        ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(window->gtkWindow()) != FALSE; }));
        gtk_widget_grab_focus(pageWidget(editor));
        js(editor, caret);
        settle(0.1);
    }

    // Presses a key (xdotool's names: "Right", "shift+Right", "ctrl+f") and lets the page take it.
    void key(WebEditorController& editor, const std::string& keys)
    {
        ASSERT_TRUE(xdotool({"key", "--clearmodifiers", keys}));
        for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i)
            ;
        editor.waitForThePageToTakeItsKeys();
        settle(0.05);
    }

    // Saves now and answers the file's bytes.
    std::string saveAndRead(WebEditorController& editor, const std::string& fileName)
    {
        bool done = false;
        editor.saveCurrentDocument([&] { done = true; });
        EXPECT_TRUE(waitUntil([&] { return done && !editor.document()->isSaving(); }, 20));
        return fd::readFile((documents / fileName).string(), nullptr).value_or("");
    }

    // Dismisses the alert over the document's window (the summary of a replacement).
    void dismissAlert(WebEditorController& editor)
    {
        auto window = controller->windowForDocument(editor.document().get());
        auto* alert = window ? waitForAlert(window.get()) : nullptr;
        ASSERT_TRUE(alert);
        ASSERT_FALSE(alert->actions().empty());
        alert->chooseActionAtIndex(0);
        settle(0.2);
    }

    // The find bar's search field in the document's window.
    GtkWidget* findEntry(WebEditorController& editor)
    {
        auto window = controller->windowForDocument(editor.document().get());
        std::vector<GtkWidget*> todo{window ? GTK_WIDGET(window->gtkWindow()) : nullptr};
        while (!todo.empty()) {
            GtkWidget* widget = todo.back();
            todo.pop_back();
            if (!widget)
                continue;
            if (GTK_IS_SEARCH_ENTRY(widget) && gtk_widget_is_visible(widget))
                return widget;
            for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
                todo.push_back(child);
        }
        return nullptr;
    }

    // Presses the pointer's first button in the middle of `widget` and holds it until `done`
    // answers true (at most 10 s), then lets go; false when it never did.
    bool holdPointerUntil(GtkWidget* widget, const std::function<bool()>& done)
    {
        std::string id = xWindowId(gtk_widget_get_native(widget));
        auto at = xPoint(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
        if (id.empty() || at.empty() || !xdotool({"mousemove", "--sync", "--window", id, at[0], at[1], "mousedown", "1"}))
            return false;
        const bool reached = waitUntil(done, 10);
        const bool released = xdotool({"mouseup", "1"});
        settle(0.2);
        return reached && released;
    }

    // The redefine alert is on screen and has stopped moving: mapped, with the same size over
    // three looks 0.1 s apart.
    bool alertSettled(WebEditorController& editor)
    {
        auto alert = editor.customKeyAlert();
        GtkWidget* dialog = alert && alert->dialog() ? GTK_WIDGET(alert->dialog()) : nullptr;
        if (!dialog || !gtk_widget_get_mapped(dialog) || gtk_widget_get_width(dialog) <= 0)
            return false;
        const int width = gtk_widget_get_width(dialog), height = gtk_widget_get_height(dialog);
        for (int i = 0; i < 3; ++i) {
            settle(0.1);
            if (!gtk_widget_get_mapped(dialog) || gtk_widget_get_width(dialog) != width || gtk_widget_get_height(dialog) != height)
                return false;
        }
        return true;
    }

    // The row's key menu `name` opened by a real click on its key, then the entry `title` clicked.
    void chooseFromKeyMenu(WebEditorController& editor, const std::string& name, const std::string& title)
    {
        ASSERT_TRUE(clickWidget(editor.keyRowButtonWidget(name)));
        GtkPopover* menu = editor.keyRowMenu(name);
        ASSERT_TRUE(menu);
        ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu)) != FALSE; }, 5)) << name << "'s menu did not open";
        GtkWidget* entry = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (entry = findLabel(GTK_WIDGET(menu), title)) != nullptr; }, 5)) << title << " not in " << name;
        writePopoverScreenshot("key-menu-" + name, editor, menu);
        ASSERT_TRUE(clickWidget(entry));
        EXPECT_TRUE(waitUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(menu)); }, 5));
    }

    // The window with an open popover over it, as a person sees it.
    void writePopoverScreenshot(const std::string& name, WebEditorController& editor, GtkPopover* popover)
    {
        auto window = controller->windowForDocument(editor.document().get());
        std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
        settle(0.2);
        if (GdkTexture* texture = window ? renderWindow(*window, {popover}) : nullptr) {
            gdk_texture_save_to_png(texture, (std::string(QUILL_SCREENSHOTS_DIR) + "/" + name + ".png").c_str());
            g_object_unref(texture);
        }
    }

    void writeScreenshot(const std::string& name, WebEditorController& editor)
    {
        auto window = controller->windowForDocument(editor.document().get());
        std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
        if (!window)
            return;
        window->layoutIfNeeded();
        window->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/" + name + ".png");
    }
};

const char* CaretAtStart = "var c=document.getElementById('content');c.focus();var r=document.createRange();r.setStart(c.querySelector('p')||c,0);"
                           "r.collapse(true);var s=window.getSelection();s.removeAllRanges();s.addRange(r);true";
// The caret's offset in the text of the content element, and the selection's text.
const char* CaretOffset = "(function(){var s=window.getSelection();var r=document.createRange();r.selectNodeContents(document.getElementById('content'));"
                          "r.setEnd(s.focusNode,s.focusOffset);return r.toString().length;})()";
const char* Selected = "window.getSelection().toString()";

std::string rtf(const std::string& body)
{
    return "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 " + body + "}";
}

TEST_F(KeysWindowTest, FindStepsAndReplacesAndTheSavedRTFHoldsNoHighlight)
{
    write("find.rtf", rtf("one cat two cat three cat four\\par tail\\par"));
    auto editor = open("find.rtf");
    ASSERT_TRUE(editor);
    focusPage(*editor, CaretAtStart);
    const std::string untouched = saveAndRead(*editor, "find.rtf");

    key(*editor, "ctrl+f");
    ASSERT_TRUE(waitUntil([&] { return editor->isFindOnPageVisible(); }));
    ASSERT_TRUE(realkeys::type("cat"));
    ASSERT_TRUE(realkeys::press("Return"));
    ASSERT_TRUE(waitUntil([&] { return editor->findBar().countText == "1/3"; }, 10)) << editor->findBar().countText;
    EXPECT_TRUE(editor->findBar().replaceEnabled);
    // The matches are highlighted, not marked in the document: a save now equals one without a search.
    EXPECT_EQ(js(*editor, "CSS.highlights.has('jsl-hit')"), "true");
    EXPECT_EQ(saveAndRead(*editor, "find.rtf"), untouched);

    editor->nextprevResultsFindOnPage(2);
    EXPECT_EQ(editor->findBar().countText, "2/3");
    editor->nextprevResultsFindOnPage(0);
    EXPECT_EQ(editor->findBar().countText, "1/3");
    writeScreenshot("find-highlighted", *editor);

    editor->setReplaceText("dog");
    editor->replaceOnPage();
    EXPECT_EQ(editor->findBar().countText, "1/2 1R");
    editor->replaceAll();
    EXPECT_FALSE(editor->findBar().acceptsInput);
    ASSERT_TRUE(waitUntil([&] { return editor->findBar().acceptsInput && !editor->findBar().lastAlert.empty(); }, 20));
    EXPECT_EQ(editor->findBar().lastAlert, "2 items replaced.");
    EXPECT_FALSE(editor->findBar().replaceEnabled);
    dismissAlert(*editor);

    // Escape in the bar closes find.
    ASSERT_TRUE(clickWidget(findEntry(*editor)));
    key(*editor, "Escape");
    EXPECT_TRUE(waitUntil([&] { return !editor->isFindOnPageVisible(); }));

    const std::string saved = saveAndRead(*editor, "find.rtf");
    EXPECT_NE(saved.find("one dog two dog three dog four"), std::string::npos) << saved;
    for (const char* mark : {"\\highlight", "\\cb", "\\~"})
        EXPECT_EQ(saved.find(mark), std::string::npos) << mark << " in " << saved;
    EXPECT_EQ(saved.find("\\red255\\green150"), std::string::npos) << "a highlight colour in the table: " << saved;
}

TEST_F(KeysWindowTest, ARedefinedKeyInsertsItsTextAndTypingGoesOn)
{
    write("keys.rtf", rtf("start\\par"));
    auto editor = open("keys.rtf");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->keyRowWidget());
    EXPECT_TRUE(gtk_widget_get_visible(editor->keyRowWidget()));
    focusPage(*editor, "var c=document.getElementById('content');c.focus();var r=document.createRange();r.selectNodeContents(c);r.collapse(false);"
                       "var s=window.getSelection();s.removeAllRanges();s.addRange(r);true");

    // The switch brings key row 1 forward; key 5's long press opens its alert.
    ASSERT_TRUE(clickWidget(editor->keyRowButtonWidget("switch")));
    ASSERT_TRUE(waitUntil([&] { return editor->frontKeyToolbar() == WebEditorController::KeyToolbar::Keys1; }));
    settle(0.2);
    GtkWidget* five = editor->keyRowButtonWidget("5");
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(five) && gtk_widget_get_width(five) > 0; }));
    // A real held click on key 5: held until its alert is on screen and stays put, then let go.
    ASSERT_TRUE(holdPointerUntil(five, [&] { return alertSettled(*editor); })) << "the long press opened no alert";
    auto alert = editor->customKeyAlert();
    ASSERT_TRUE(alert);
    ASSERT_EQ(alert->textFields().size(), 1u);
    EXPECT_EQ(alert->textFields()[0]->text(), editor->customButtons[5]);
    // The new text typed into the alert's field with real keys; Return is the alert's OK.
    const std::string text = "a'b <i>&\"\\";
    GtkWidget* field = alert->textFields()[0]->widget();
    ASSERT_TRUE(realkeys::focus(alert->dialog()));
    ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(GTK_WINDOW(alert->dialog())) != FALSE; }));
    ASSERT_TRUE(waitUntil([&] {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(alert->dialog()));
        return focus && (focus == field || gtk_widget_is_ancestor(focus, field));
    })) << "the field has the key focus";
    ASSERT_TRUE(realkeys::press("a", true));
    ASSERT_TRUE(realkeys::type(text));
    ASSERT_TRUE(waitUntil([&] { return alert->textFields()[0]->text() == text; }, 5)) << alert->textFields()[0]->text();
    ASSERT_TRUE(realkeys::press("Return"));
    ASSERT_TRUE(waitUntil([&] { return !editor->customKeyAlert(); }, 5));
    settle(0.3);
    EXPECT_FALSE(editor->isDisplayingAlert);
    EXPECT_EQ(fd::UserDefaults::standardUserDefaults()->stringForKey("customKey5"), text);
    // The long press inserted nothing.
    EXPECT_EQ(js(*editor, "document.getElementById('content').innerText.replace(/\\s/g,'')"), "start");

    ASSERT_TRUE(clickWidget(five));
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "document.getElementById('content').innerText").find(text) != std::string::npos; }));
    EXPECT_EQ(js(*editor, "document.querySelectorAll('#content i').length"), "0");
    // After the alert's OK the page has the key focus again.
    auto window = controller->windowForDocument(editor->document().get());
    ASSERT_TRUE(realkeys::focus(window->gtkWindow()));
    ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(window->gtkWindow()) != FALSE; }));
    EXPECT_TRUE(waitUntil([&] { return gtk_widget_has_focus(pageWidget(*editor)) != FALSE; })) << "the page has the key focus again";
    settle(0.1);
    // The caret is in the page's text, after the key's text.
    EXPECT_EQ(js(*editor, "document.activeElement.id+','+window.getSelection().rangeCount+','+window.getSelection().isCollapsed"), "content,1,true");

    auto saved = KUIRTFReader::parseRTFString(saveAndRead(*editor, "keys.rtf"), "keys.rtf");
    std::string plain = fd::utf8(saved.string());
    EXPECT_NE(plain.find("start"), std::string::npos) << plain;
    EXPECT_NE(plain.find(text), std::string::npos) << plain;
}

// The style row's menu keys open their menus on a click, and an entry acts on the page and the
// saved file: an alignment key's "Center", the tools key's "Uppercase Selection"; the picture
// key offers the insert-image entries.
TEST_F(KeysWindowTest, TheRowsMenuKeysOpenTheirMenusAndAnEntryActs)
{
    write("menus.rtf", rtf("first words\\par second\\par"));
    auto editor = open("menus.rtf");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->frontKeyToolbar() == WebEditorController::KeyToolbar::Style; }));
    focusPage(*editor, CaretAtStart);

    chooseFromKeyMenu(*editor, "alignLeft", "Center");
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "getComputedStyle(document.querySelector('#content [dir]')).textAlign") == "center"; }, 5))
        << js(*editor, "document.getElementById('content').innerHTML");

    js(*editor, "var c=document.getElementById('content');c.focus();var t=document.createTreeWalker(c,NodeFilter.SHOW_TEXT).nextNode();"
                "var r=document.createRange();r.setStart(t,0);r.setEnd(t,5);var s=window.getSelection();s.removeAllRanges();s.addRange(r);true");
    chooseFromKeyMenu(*editor, "tools", "Uppercase Selection");
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "document.getElementById('content').innerText").rfind("FIRST", 0) == 0; }, 5))
        << js(*editor, "document.getElementById('content').innerText");

    // The picture key's menu: the three insert-image entries.
    ASSERT_TRUE(clickWidget(editor->keyRowButtonWidget("image")));
    GtkPopover* images = editor->keyRowMenu("image");
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(images)) != FALSE; }, 5));
    for (const char* title : {"Insert Image", "Take Photo", "Scan Text"})
        EXPECT_TRUE(waitUntil([&] { return findLabel(GTK_WIDGET(images), title) != nullptr; }, 2)) << title;
    gtk_popover_popdown(images);

    const std::string saved = saveAndRead(*editor, "menus.rtf");
    EXPECT_NE(saved.find("\\qc"), std::string::npos) << saved;
    EXPECT_NE(saved.find("FIRST"), std::string::npos) << saved;
}

// When the keyboard has gone, the frame of the picture being edited is laid over the picture
// where the page now has it (20 points lower, its size kept).
TEST_F(KeysWindowTest, TheKeyboardGoingPutsThePictureFrameOverThePicture)
{
    std::vector<std::uint8_t> rgba(std::size_t{4} * 120 * 80, 255);
    const fs::path png = root / "white.png";
    ASSERT_TRUE(fd::writeFileAtomically(png.string(), *platform::graphics::UIImage::imageWithPixels(120, 80, rgba)->dataForPNGRepresentation(), nullptr));
    write("picture.rtf", rtf("Text above.\\par"));
    auto editor = open("picture.rtf");
    ASSERT_TRUE(editor);
    focusPage(*editor, "var c=document.getElementById('content');c.focus();var r=document.createRange();r.selectNodeContents(c);r.collapse(false);"
                       "var s=window.getSelection();s.removeAllRanges();s.addRange(r);true");
    ASSERT_TRUE(editor->insertions().insertImageFromFile(png.string()));
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "var i=document.querySelector('#content img');i&&i.complete?i.width:0") == "120"; }, 10));
    // The page marks a clicked picture so; the editor then lays its frame over it.
    js(*editor, "document.querySelector('#content img').id='vellumix_555';true");
    editor->insertions().delayedTapInImage();
    auto overlay = editor->insertions().imageOverlay();
    ASSERT_TRUE(overlay);
    const auto size = overlay->frame().size;

    // Text put above the picture moves it down the page.
    js(*editor, "var p=document.createElement('p');p.textContent='Pushed down.';var c=document.getElementById('content');c.insertBefore(p,c.firstChild);true");
    const std::string at = js(*editor, "var elem = document.getElementById('vellumix_555');elem.x+','+elem.y");
    editor->isAnyInspectorOrMenuVisible = false;
    platform::ui::UIKeyboard::postNotification(platform::ui::UIKeyboardDidHideNotification, {}, {0, 1024, 1280, 300});
    const auto frame = overlay->frame();
    EXPECT_EQ(std::to_string(static_cast<int>(frame.origin.x)) + "," + std::to_string(static_cast<int>(frame.origin.y) - 20), at);
    EXPECT_EQ(frame.size.width, size.width);
    EXPECT_EQ(frame.size.height, size.height);
    editor->insertions().removeImageEditing();
}

TEST_F(KeysWindowTest, ArrowsTabAndSelectionCommandsMoveAndSelectAsTheKeysSay)
{
    std::string lines;
    for (int i = 1; i <= 45; ++i)
        lines += (i == 40 ? std::string("the teh word ") : "line number ") + std::to_string(i) + "\\par ";
    write("arrows.rtf", rtf("abcdef ghijkl. Second sentence here.\\par " + lines));
    auto editor = open("arrows.rtf");
    ASSERT_TRUE(editor);
    focusPage(*editor, CaretAtStart);
    auto offset = [&] { return std::stoi("0" + js(*editor, CaretOffset)); };
    ASSERT_EQ(offset(), 0);

    // Three Right presses move three characters (the browser does not move the caret too).
    for (int i = 0; i < 3; ++i)
        key(*editor, "Right");
    EXPECT_EQ(offset(), 3);
    key(*editor, "Left");
    EXPECT_EQ(offset(), 2);
    // Shift+Right selects; Right then extends the selection by one.
    key(*editor, "shift+Right");
    EXPECT_EQ(js(*editor, Selected), "c");
    key(*editor, "Right");
    EXPECT_EQ(js(*editor, Selected), "cd");
    // Down and Up move a line.
    js(*editor, CaretAtStart);
    key(*editor, "Down");
    EXPECT_GT(offset(), 30);
    key(*editor, "Up");
    EXPECT_LT(offset(), 10);
    // Under right-to-left, Left moves forward.
    js(*editor, CaretAtStart);
    editor->formatting().isRTLLanguage = true;
    key(*editor, "Left");
    EXPECT_EQ(offset(), 1);
    editor->formatting().isRTLLanguage = false;

    // The selection commands select what they name.
    js(*editor, CaretAtStart);
    editor->selectSentence();
    EXPECT_EQ(js(*editor, Selected).rfind("abcdef ghijkl.", 0), 0u) << js(*editor, Selected);
    js(*editor, CaretAtStart);
    editor->selectParagraph();
    EXPECT_EQ(js(*editor, Selected).rfind("abcdef ghijkl. Second sentence here.", 0), 0u) << js(*editor, Selected);
    js(*editor, CaretAtStart);
    editor->selectToEndOfDoc();
    EXPECT_NE(js(*editor, Selected).find("line number 45"), std::string::npos);
    EXPECT_FALSE(editor->sentEditingCommands.empty());

    // Tab goes in as a tab and is saved as one.
    js(*editor, CaretAtStart);
    key(*editor, "Tab");
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "document.getElementById('content').innerText").find('\t') != std::string::npos; }));
    EXPECT_NE(saveAndRead(*editor, "arrows.rtf").find("\\tab"), std::string::npos);

    // The spell pass marks the misspelt word far down the page.
    editor->updateSCheck(true);
    js(*editor, CaretAtStart);
    editor->checkDocSpelling();
    const std::string where = js(*editor, "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);var n;"
                                          "while((n=w.nextNode())&&n.data.indexOf('teh')<0);var r=document.createRange();r.selectNodeContents(n);"
                                          "var b=r.getBoundingClientRect();var c=document.getElementById('content');c.scrollTop+=b.top-300;"
                                          "window.scrollBy(0,b.top-300);Math.round(r.getBoundingClientRect().top)");
    EXPECT_FALSE(where.empty());
    settle(0.5);
    writeScreenshot("spelling-teh-underlined", *editor);
}

// The caret pad of the style row with the real pointer: a click on an arrow key moves one
// character, an arrow held and moved keeps stepping, a drag to the right across the pad moves
// the caret forward.
TEST_F(KeysWindowTest, ThePadsArrowsStepWhileHeldAndItsDragMovesTheCaret)
{
    write("pad.rtf", rtf("abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz\\par"));
    auto editor = open("pad.rtf");
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->frontKeyToolbar() == WebEditorController::KeyToolbar::Style; }));
    focusPage(*editor, CaretAtStart);
    auto offset = [&] { return std::stoi("0" + js(*editor, CaretOffset)); };
    ASSERT_EQ(offset(), 0);

    GtkWidget* right = editor->keyRowButtonWidget("right");
    ASSERT_TRUE(clickWidget(right));
    EXPECT_TRUE(waitUntil([&] { return offset() == 1; }, 5)) << offset();

    // Held past the long press, then moved a little four times while still held.
    std::string id = xWindowId(gtk_widget_get_native(right));
    const double w = gtk_widget_get_width(right), h = gtk_widget_get_height(right);
    auto at = xPoint(right, w / 2, h / 2);
    ASSERT_FALSE(at.empty());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", id, at[0], at[1], "mousedown", "1"}));
    settle(0.6);
    for (int i = 1; i <= 4; ++i) {
        auto to = xPoint(right, w / 2 + (i % 2 ? 2 : -2), h / 2);
        ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", id, to[0], to[1]}));
        settle(0.1);
    }
    ASSERT_TRUE(xdotool({"mouseup", "1"}));
    // The click, the long press, then at least a move and the release.
    EXPECT_TRUE(waitUntil([&] { return offset() >= 4; }, 5)) << "held and moved: " << offset();

    // A drag to the right across the pad (level: no vertical speed) moves the caret forward.
    const int before = offset();
    GtkWidget* pad = editor->keyRowButtonWidget("pad");
    ASSERT_TRUE(dragWithPointer(pad, 4, gtk_widget_get_width(pad) - 4, gtk_widget_get_height(pad) / 2.0));
    EXPECT_TRUE(waitUntil([&] { return offset() > before; }, 5)) << before << " then " << offset();
}

TEST_F(KeysWindowTest, TheLKSearchDialogReplacesAndTheSavedHTMLHoldsNoMarker)
{
    auto document = std::string("<p>one cat two cat</p>");
    write("search.html", "<html><body>" + document + "</body></html>");
    auto editor = open("search.html");
    ASSERT_TRUE(editor);
    focusPage(*editor, "tinymce.activeEditor.focus();true");
    editor->showFindOnPage();
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "document.querySelector('.tox-dialog') ? 1 : 0") == "1"; }));
    // The dialog's fields and buttons, as a person fills and presses them.
    js(*editor, "var i=document.querySelectorAll('.tox-dialog input');i[0].value='cat';i[0].dispatchEvent(new Event('input',{bubbles:true}));"
                "i[1].value='dog';i[1].dispatchEvent(new Event('input',{bubbles:true}));true");
    js(*editor, "[...document.querySelectorAll('.tox-dialog button')].find(function(b){return b.textContent.trim()==='Find';}).click();true");
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "tinymce.activeEditor.getBody().querySelectorAll('.mce-match-marker').length") == "2"; }));
    // A save while the matches are marked holds no marker.
    auto saved = saveAndRead(*editor, "search.html");
    EXPECT_EQ(saved.find("mce-match-marker"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("data-mce-index"), std::string::npos) << saved;
    js(*editor, "[...document.querySelectorAll('.tox-dialog button')].find(function(b){return b.textContent.trim()==='Replace all';}).click();true");
    ASSERT_TRUE(waitUntil([&] { return js(*editor, "tinymce.activeEditor.getBody().innerText").find("one dog two dog") != std::string::npos; }));
    saved = saveAndRead(*editor, "search.html");
    EXPECT_NE(saved.find("one dog two dog"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("mce-match-marker"), std::string::npos) << saved;
}

} // namespace
} // namespace quill::testing
