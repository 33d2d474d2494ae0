#include "EditorWindowFixture.h"

#include "editor/EditorInsertions.h"
#include "editor/NotePopovers.h"
#include "editor/SpecialChars.h"
#include "editor/WebEditorController.h"
#include "pickers/EditorPickers.h"
#include "pickers/TextStylePicker.h"
#include "platform/foundation/Compression.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Unicode.h"
#include "platform/graphics/UIImage.h"
#include "platform/graphics/UIFont.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/media/SpeechSynthesizer.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/graphics/UIImage.h"
#include "platform/web/WebKitPageEngine.h"
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rtf/KUIRTFReader.h"

#include <webkit/webkit.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

// The editors in the application's own windows on real pages, typed into with real keys: what a
// person types is saved (by the autosave, at the close, in the background), undo and redo go
// through the page, and a closed editor is gone.
namespace quill::testing {
namespace {

using editor::EditorVariant;
using editor::WebEditorController;

// Text with its no-break spaces as spaces: a space typed at the end of a line is kept as one.
std::string plain(std::string text)
{
    for (const std::string nbsp : {"\u00A0", "&nbsp;"})
        for (auto at = text.find(nbsp); at != std::string::npos; at = text.find(nbsp))
            text.replace(at, nbsp.size(), " ");
    return text;
}

// HTML's text: its tags left out.
std::string withoutTags(const std::string& html)
{
    std::string text;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return text;
}

std::string fixture(const std::string& name)
{
    std::ifstream in(std::string(QUILL_TEST_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// How a test takes the caret to the end of each page's text and makes the next text bold: the
// page's own commands.
struct PageCommands {
    std::string caretToEnd;
    std::string bold;
    std::string text; // the page's text, to see what arrived
};

PageCommands commandsFor(EditorVariant variant)
{
    if (variant == EditorVariant::Text)
        return {"var c=document.getElementById('content');c.focus();var r=document.createRange();r.selectNodeContents(c);r.collapse(false);"
                "var s=window.getSelection();s.removeAllRanges();s.addRange(r);true",
                "document.execCommand('bold', false, null);true", "document.getElementById('content').innerText"};
    if (variant == EditorVariant::LKText)
        return {"var ed=tinymce.activeEditor;ed.focus();ed.selection.select(ed.getBody(),true);ed.selection.collapse(false);true",
                "tinymce.activeEditor.execCommand('Bold');true", "tinymce.activeEditor.getBody().innerText"};
    return {"var ed=tinymce.activeEditor;ed.focus();var t=ed.getBody().querySelectorAll('.branch-title');"
            "ed.selection.select(t[t.length-1],true);ed.selection.collapse(false);true",
            "tinymce.activeEditor.execCommand('Bold');true", "tinymce.activeEditor.getBody().innerText"};
}

class EditorWindowTest : public EditorWindowFixture {
protected:
    // The window gets the focus, the page the key focus, and the caret goes to the end.
    void focusEnd(WebEditorController& editor)
    {
        auto window = controller->windowForDocument(editor.document().get());
        ASSERT_TRUE(window);
        ASSERT_TRUE(realkeys::focus(window->gtkWindow()));
        ASSERT_TRUE(waitUntil([&] { return gtk_window_is_active(window->gtkWindow()) != FALSE; }));
        auto& engine = dynamic_cast<platform::web::WebKitPageEngine&>(editor.webViewEditor()->realWebView());
        gtk_widget_grab_focus(engine.widget());
        js(editor, commandsFor(editor.variant()).caretToEnd);
        settle(0.1);
    }

    // Keys, then the page's text once it has taken them all. (Nothing that lays the page out is
    // asked between the keys, as nothing is while a person types: it would end the bold that the
    // page's command set for the next keys.)
    void typeAndSee(WebEditorController& editor, const std::string& text)
    {
        ASSERT_TRUE(realkeys::type(text));
        for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i)
            ;
        editor.waitForThePageToTakeItsKeys();
        const std::string script = commandsFor(editor.variant()).text;
        std::string shown;
        EXPECT_TRUE(waitUntil([&] { return (shown = plain(js(editor, script))).find(text) != std::string::npos; }, 10)) << text << " not in: " << shown;
    }

    // The saved file's text: the HTML of the LK kinds, the RTF's text otherwise.
    std::string savedHTML(const std::string& fileName) const
    {
        auto bytes = fd::readFile((documents / fileName).string(), nullptr).value_or("");
        if (fileName.ends_with(".html"))
            return bytes;
        return fd::rawInflate(bytes, nullptr).value_or("");
    }

    // The saved RTF as the reader reads it, with the settings it leaves (margins) in `settings`.
    fd::AttributedString savedRTF(const std::string& fileName, std::shared_ptr<fd::UserDefaults>* settings = nullptr) const
    {
        auto bytes = fd::readFile((documents / fileName).string(), nullptr).value_or("");
        auto saved = fd::UserDefaults::standardUserDefaults();
        auto reading = fd::UserDefaults::inMemory();
        fd::UserDefaults::setStandardUserDefaults(reading);
        auto read = KUIRTFReader::parseRTFString(bytes, fileName);
        fd::UserDefaults::setStandardUserDefaults(saved);
        if (settings)
            *settings = reading;
        return read;
    }

    // The window sized as a person would drag it, laid out again; the editor hears of it on the
    // next turn and refreshes its counter 0.5 s later.
    void resizeWindow(ui::UIWindow& window, int width, int height)
    {
        gtk_window_set_default_size(window.gtkWindow(), width, height);
        auto* widget = GTK_WIDGET(window.gtkWindow());
        // The window's widget is its size less the decoration's margins.
        EXPECT_TRUE(waitUntil([&] { return std::abs(gtk_widget_get_width(widget) - width) <= 12 && std::abs(gtk_widget_get_height(widget) - height) <= 12; }, 10))
            << gtk_widget_get_width(widget) << " x " << gtk_widget_get_height(widget);
        settle(0.8);
    }

    // What fills the page: blocks of exactly one virtual page, or lines of text in a fixed face.
    enum class Filler { PageBlocks, Text };
    void counterFollowsAHundredPages(const std::string& fileName, const std::string& bytes, Filler filler = Filler::PageBlocks);

    // A real click on the middle of the first element the page's `selector` finds (in the
    // rich-text page or the LK component's frame).
    bool clickElement(WebEditorController& editor, const std::string& selector)
    {
        const bool lk = editor.variant() != EditorVariant::Text;
        std::string where = js(editor, std::string(lk ? "var d=tinymce.activeEditor.getDoc();var f=tinymce.activeEditor.iframeElement.getBoundingClientRect();"
                                                       : "var d=document;var f={left:0,top:0};") +
                                           "var e=d.querySelector('" + selector + "');e?(function(){e.scrollIntoView({block:'center'});"
                                           "var r=e.getBoundingClientRect();return Math.round(f.left+r.left+r.width/2)+','+Math.round(f.top+r.top+r.height/2);})():''");
        auto comma = where.find(',');
        if (comma == std::string::npos)
            return false;
        auto& engine = dynamic_cast<platform::web::WebKitPageEngine&>(editor.webViewEditor()->realWebView());
        double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(engine.widget()));
        return clickAt(engine.widget(), std::stod(where.substr(0, comma)) * zoom, std::stod(where.substr(comma + 1)) * zoom);
    }

    // Moves the pointer to (x, y) of a widget and clicks there, as a person does.
    static bool clickAt(GtkWidget* widget, double x, double y)
    {
        std::string id = xWindowId(gtk_widget_get_native(widget));
        std::vector<std::string> at = xPoint(widget, x, y);
        return !id.empty() && !at.empty() && xdotool({"mousemove", "--sync", "--window", id, at[0], at[1], "click", "1"});
    }

    // The saved file's bytes.
    std::string savedBytes(const std::string& fileName) const { return fd::readFile((documents / fileName).string(), nullptr).value_or(""); }

    void writeScreenshot(const std::string& name, kestrin::KUIDocument& document)
    {
        auto window = controller->windowForDocument(&document);
        std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
        if (!window)
            return;
        window->layoutIfNeeded();
        window->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/" + name + ".png");
    }
};

// The font of the run that holds `text` (no-break spaces read as spaces).
std::shared_ptr<const platform::graphics::UIFont> fontOf(const fd::AttributedString& read, const std::string& text)
{
    std::u16string string = read.string();
    std::replace(string.begin(), string.end(), u'\u00A0', u' ');
    auto at = string.find(fd::utf16(text));
    if (at == std::u16string::npos)
        return nullptr;
    for (std::size_t run = 0; run < read.runCount(); ++run) {
        auto range = read.runRangeAt(run);
        if (at >= range.location && at < range.location + range.length) {
            auto& attributes = read.runAttributesAt(run);
            auto font = attributes.find(std::string(kCTFontAttributeName));
            return font == attributes.end() ? nullptr : font->second.as<platform::graphics::UIFont>();
        }
    }
    return nullptr;
}

bool isBold(const std::shared_ptr<const platform::graphics::UIFont>& font)
{
    return font && (font->symbolicTraits() & platform::graphics::FontTrait::Bold);
}

TEST_F(EditorWindowTest, WhatIsTypedIsAutosavedWithItsBoldWordAndTheDocumentKeepsItsOwn)
{
    const std::string libreOffice = fixture("rtf/libreoffice.rtf");
    ASSERT_FALSE(libreOffice.empty());
    // The same file with a paper colour (blue 0xDD, green and red 0xFF: "FFFFDD").
    std::string coloured = libreOffice;
    coloured.insert(coloured.find('\n') + 1, "{\\papercolor14548991}\n");
    const std::string lkHTML = "<p>Before <em>kept</em> text.</p><div id=\"bodyStyle\" style=\"visibility: hidden;display: none;font-size: 14pt;\"></div>";
    const std::string outlineHTML =
        "<ul id='left-tree'><li class='tree-branch branch-level-1' data-id='1' data-parent='0' data-level='1'><div class='contents'>"
        "<span class='branch-path' style='display: none;'></span><div class='branch-wrapper'><div class='left-sidebar'><div "
        "class='branch-drag-handler' contenteditable=false>\u25CF</div></div><div class='branch-title' id='1'>First <em>kept</em> item</div>"
        "</div></div><span class='children-bus' style='height:1px;'></span></li></ul>";
    struct Row {
        std::string fileName;
        std::string bytes;
        EditorVariant variant;
        std::string paper; // the RTF's paper colour after the save
    } rows[] = {
        {"letter.rtf", libreOffice, EditorVariant::Text, "FFFFFF"},
        {"coloured.rtf", coloured, EditorVariant::Text, "FFFFDD"},
        {"notes.lktext", fd::rawDeflate(lkHTML), EditorVariant::LKText, ""},
        {"page.html", lkHTML, EditorVariant::LKText, ""},
        {"plan.lkoutline", fd::rawDeflate(outlineHTML), EditorVariant::LKOutline, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fileName);
        write(row.fileName, row.bytes);
        auto editor = open(row.fileName);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        EXPECT_EQ(editor->variant(), row.variant);
        focusEnd(*editor);
        ASSERT_TRUE(realkeys::press("Return"));
        typeAndSee(*editor, "Typed by keys ");
        js(*editor, commandsFor(row.variant).bold);
        typeAndSee(*editor, "bold");
        js(*editor, commandsFor(row.variant).bold);
        typeAndSee(*editor, " end.");
        // The page's change messages mark the document; the autosave writes it.
        EXPECT_TRUE(waitForSave(*document));
        writeScreenshot("editor-" + row.fileName, *document);

        if (row.variant == EditorVariant::Text) {
            std::shared_ptr<fd::UserDefaults> margins;
            auto read = savedRTF(row.fileName, &margins);
            std::string text = plain(fd::utf8(read.string()));
            EXPECT_NE(text.find("Typed by keys bold end."), std::string::npos) << text;
            EXPECT_TRUE(isBold(fontOf(read, "bold end")) && isBold(fontOf(read, "d end"))) << "the typed bold word";
            EXPECT_FALSE(isBold(fontOf(read, "Typed by keys")));
            // What the other program wrote: its bold, its italic, its red text, its margins.
            EXPECT_TRUE(isBold(fontOf(read, "bold and")));
            auto italic = fontOf(read, "italic");
            EXPECT_TRUE(italic && (italic->symbolicTraits() & platform::graphics::FontTrait::Italic));
            EXPECT_NE(text.find("Caf\u00e9 \u2014 \u201cquoted\u201d text."), std::string::npos);
            EXPECT_NEAR(margins->doubleForKey("vellumixPageMarginLeft"), 2.0, 0.05);
            EXPECT_NEAR(margins->doubleForKey("vellumixPageMarginRight"), 1.0, 0.05);
            EXPECT_NEAR(margins->doubleForKey("vellumixPageMarginTop"), 1.0, 0.05);
            EXPECT_NEAR(margins->doubleForKey("vellumixPageMarginBottom"), 1.0, 0.05);
            auto saved = fd::readFile((documents / row.fileName).string(), nullptr).value_or("");
            EXPECT_NE(saved.find(row.paper == "FFFFFF" ? "{\\papercolor16777215}" : "{\\papercolor14548991}"), std::string::npos);
        } else {
            std::string html = plain(savedHTML(row.fileName));
            EXPECT_NE(withoutTags(html).find("Typed by keys bold end."), std::string::npos) << html;
            EXPECT_TRUE(html.find("<strong>bold</strong>") != std::string::npos || html.find("<strong> bold</strong>") != std::string::npos) << html;
            EXPECT_NE(html.find("<em>kept</em>"), std::string::npos) << html;
            EXPECT_NE(html.find("id=\"bodyStyle\""), std::string::npos);
            if (row.variant == EditorVariant::LKText)
                EXPECT_NE(html.find("font-size: 14pt;"), std::string::npos) << "the body's own style";
            else // the outline's Return made a branch for the text
                EXPECT_NE(html.find("data-id=\"2\""), std::string::npos) << html;
        }
        EXPECT_TRUE(close(*document));
    }
}

TEST_F(EditorWindowTest, UndoAndRedoGoThroughThePageAndTheNextSave)
{
    write("u.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Start.\\par}");
    write("u.lktext", fd::rawDeflate("<p>Start.</p>"));
    for (const char* fileName : {"u.rtf", "u.lktext"}) {
        SCOPED_TRACE(fileName);
        auto editor = open(fileName);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        const bool lk = editor->variant() != EditorVariant::Text;
        EXPECT_FALSE(editor->canRedo());
        focusEnd(*editor);
        typeAndSee(*editor, " Added");
        EXPECT_TRUE(waitUntil([&] { return editor->canUndo(); }, 5));
        EXPECT_TRUE(waitForSave(*document));

        editor->undoAction();
        const std::string text = commandsFor(editor->variant()).text;
        EXPECT_TRUE(waitUntil([&] { return js(*editor, text).find("Added") == std::string::npos; }, 5));
        EXPECT_TRUE(waitForSave(*document));
        auto saved = [&] { return plain(lk ? savedHTML(fileName) : fd::utf8(savedRTF(fileName).string())); };
        EXPECT_EQ(saved().find("Added"), std::string::npos) << saved();
        EXPECT_TRUE(editor->canRedo());
        if (lk) {
            EXPECT_TRUE(editor->redoBarButtonItem()->isEnabled());
            EXPECT_FALSE(editor->undoBarButtonItem()->isEnabled());
        }

        editor->redoAction();
        EXPECT_TRUE(waitUntil([&] { return js(*editor, text).find("Added") != std::string::npos; }, 5));
        EXPECT_TRUE(waitForSave(*document));
        EXPECT_NE(saved().find("Added"), std::string::npos);
        if (lk) {
            EXPECT_TRUE(editor->undoBarButtonItem()->isEnabled());
            EXPECT_FALSE(editor->redoBarButtonItem()->isEnabled());
        }
        EXPECT_TRUE(close(*document));
    }
}

// Typed, then closed at once, or typed with the application in the background: the edit is in
// the file, the document's pictures go once it is written, and the editor is gone.
TEST_F(EditorWindowTest, WhatIsTypedJustBeforeTheCloseOrInTheBackgroundIsSaved)
{
    const std::string picture = "{\\pict\\pngblip\\picw2\\pich2 89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000114944"
                                "4154789c63f8cfc0004460e23f03001df003fda03309890000000049454e44ae426082}";
    struct Row {
        const char* fileName;
        bool background;
    } rows[] = {{"quick.rtf", false}, {"away.rtf", true}, {"quick.lktext", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fileName);
        std::string name = row.fileName;
        if (name.ends_with(".rtf"))
            write(name, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 A picture " + picture + " here.\\par}");
        else
            write(name, fd::rawDeflate("<p>Some text.</p>"));
        auto editor = open(name);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
        ASSERT_TRUE(data);
        const fs::path pictures = fs::path(data->path()) / imageFolderName(name);
        if (name.ends_with(".rtf")) {
            EXPECT_TRUE(fs::exists(pictures));
        }
        focusEnd(*editor);
        if (row.background)
            fd::NotificationCenter::defaultCenter().postNotification(ui::UIApplicationDidEnterBackgroundNotification);
        ASSERT_TRUE(realkeys::type(" Last words"));
        // Close at once: the keys have only just reached the window (the page has not taken them
        // all yet), as when a person clicks the close item right after typing.
        std::weak_ptr<WebEditorController> weak = editor;
        editor.reset();
        for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i)
            ;
        if (row.background)
            settle(0.5); // typed in the background: the change is recorded and autosaved
        EXPECT_TRUE(close(*document));
        std::string saved = plain(name.ends_with(".rtf") ? fd::utf8(savedRTF(name).string()) : savedHTML(name));
        EXPECT_NE(saved.find("Last words"), std::string::npos) << saved;
        if (name.ends_with(".rtf")) {
            EXPECT_NE(fd::readFile((documents / name).string(), nullptr).value_or("").find("\\pict"), std::string::npos) << "the picture is kept";
            EXPECT_FALSE(fs::exists(pictures)) << "the document's picture folder goes after the save";
        }
        document.reset();
        EXPECT_TRUE(waitUntil([&] { return weak.expired(); }, 5)) << "the closed editor is still there";
        if (row.background)
            fd::NotificationCenter::defaultCenter().postNotification(ui::UIApplicationWillEnterForegroundNotification);
    }
}

// A stored top or bottom margin of 0 is an inch in the document and on the page.
TEST_F(EditorWindowTest, ANewDocumentsMarginOfZeroIsAnInchInTheDocumentAndOnThePage)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setDouble(0, "LKdefaultPageMarginTop");
    defaults->setDouble(0, "LKdefaultPageMarginBottom");
    std::shared_ptr<kestrin::KUIDocument> created;
    controller->newDocumentInWindow(kestrin::NewDocumentKind::LKText, [&](std::shared_ptr<kestrin::KUIDocument> document, const fd::Error&) {
        created = document;
    });
    ASSERT_TRUE(waitUntil([&] { return created != nullptr; }, 20));
    auto editor = std::dynamic_pointer_cast<WebEditorController>(created->documentViewController());
    ASSERT_TRUE(editor);
    ASSERT_TRUE(waitUntil([&] { return editor->isDOOMLoaded(); }, 40));
    auto document = std::dynamic_pointer_cast<TextDocument>(created);
    EXPECT_EQ(document->docTopMargin(), "2.54");
    EXPECT_EQ(document->docBottomMargin(), "2.54");
    EXPECT_EQ(js(*editor, "tinymce.activeEditor.getBody().style.marginTop"), "2.54cm");
    EXPECT_EQ(js(*editor, "tinymce.activeEditor.getBody().style.marginBottom"), "2.54cm");
    EXPECT_FALSE(defaults->boolForKey("isNewBlankDocument"));
}

// A word typed with real keys, selected, and formatted through the controller in the real page:
// the page's computed style shows each format, a poll tick lights the row, and the saved file
// keeps the formatting on that word.
TEST_F(EditorWindowTest, FormattingAWordReachesThePageTheStyleRowAndTheSavedFile)
{
    struct Row {
        std::string fileName;
        std::string bytes;
        std::string selectWord; // selects "shaped" in the page
        std::string computed;   // the computed style of the selection's element
    } rows[] = {
        {"format.rtf", fixture("rtf/libreoffice.rtf"),
         "var c=document.getElementById('content');var w=document.createTreeWalker(c,NodeFilter.SHOW_TEXT);var n;"
         "while((n=w.nextNode())&&n.data.indexOf('shaped')<0);var r=document.createRange();var i=n.data.indexOf('shaped');"
         "r.setStart(n,i);r.setEnd(n,i+6);var s=window.getSelection();s.removeAllRanges();s.addRange(r);s.toString()",
         "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);var n;"
         "while((n=w.nextNode())&&n.data!=='shaped');var e=n.parentElement;var cs=getComputedStyle(e);"
         "var u='';for(var x=e;x&&x.id!=='content';x=x.parentElement)u+=getComputedStyle(x).textDecorationLine+' ';"
         "[cs.fontWeight,cs.fontStyle,/underline/.test(u),cs.fontSize,cs.color,getComputedStyle(e.closest('p,div')).textAlign].join('|')"},
        {"format.lktext", fd::rawDeflate("<p>Before text.</p>"),
         "var ed=tinymce.activeEditor;var b=ed.getBody();var w=ed.getDoc().createTreeWalker(b,NodeFilter.SHOW_TEXT);var n;"
         "while((n=w.nextNode())&&n.data.indexOf('shaped')<0);var r=ed.getDoc().createRange();var i=n.data.indexOf('shaped');"
         "r.setStart(n,i);r.setEnd(n,i+6);ed.selection.setRng(r);ed.selection.getContent({format:'text'})",
         "var ed=tinymce.activeEditor;var w=ed.getDoc().createTreeWalker(ed.getBody(),NodeFilter.SHOW_TEXT);var n;"
         "while((n=w.nextNode())&&n.data!=='shaped');var e=n.parentElement;var cs=ed.getWin().getComputedStyle(e);"
         "var u='';for(var x=e;x&&x!==ed.getBody();x=x.parentElement)u+=ed.getWin().getComputedStyle(x).textDecorationLine+' ';"
         "[cs.fontWeight,cs.fontStyle,/underline/.test(u),cs.fontSize,cs.color,ed.getWin().getComputedStyle(ed.dom.getParent(e,'p,div')).textAlign].join('|')"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fileName);
        ASSERT_FALSE(row.bytes.empty());
        write(row.fileName, row.bytes);
        auto editor = open(row.fileName);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        focusEnd(*editor);
        ASSERT_TRUE(realkeys::press("Return"));
        typeAndSee(*editor, "Words shaped here.");
        ASSERT_EQ(js(*editor, row.selectWord), "shaped");
        auto& formatting = editor->formatting();
        formatting.boldExecCommand();
        formatting.italicExecCommand();
        formatting.underlineExecCommand();
        formatting.sizeSelected("24");
        formatting.setCurrentTextSelectionColor("darkred");
        formatting.alignSelected(1);
        settle(0.3);
        std::string computed = js(*editor, row.computed);
        bool text = editor->variant() == EditorVariant::Text;
        EXPECT_EQ(computed, std::string("700|italic|true|") + (text ? "30px" : "32px") + "|rgb(139, 0, 0)|center") << computed;

        if (text) {
            // A tick of the poll with the caret in the word lights the toggles and shows 24.
            js(*editor, "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);var n;"
                        "while((n=w.nextNode())&&n.data!=='shaped');var r=document.createRange();r.setStart(n,3);r.collapse(true);"
                        "var s=window.getSelection();s.removeAllRanges();s.addRange(r);true");
            editor->isWirelessKeyboardConnected = true;
            auto& row_ = formatting.styleRow();
            EXPECT_TRUE(waitUntil([&] { return row_.styleBold.isHighlighted() && row_.styleItalic.isHighlighted() && row_.styleUnderline.isHighlighted(); }, 5));
            EXPECT_TRUE(waitUntil([&] { return row_.styleFontSize.title() == "24"; }, 5)) << row_.styleFontSize.title();
        }
        // The autosave may already have run while the poll was watched: wait for the file.
        EXPECT_TRUE(waitUntil([&] { return plain(text ? fd::readFile((documents / row.fileName).string(), nullptr).value_or("") : savedHTML(row.fileName)).find(text ? "\\qc" : "center") != std::string::npos; }, 20));
        writeScreenshot("formatting-" + row.fileName, *document);
        if (text) {
            auto saved = fd::readFile((documents / row.fileName).string(), nullptr).value_or("");
            auto read = savedRTF(row.fileName);
            auto font = fontOf(read, "shaped");
            ASSERT_TRUE(font);
            EXPECT_TRUE(isBold(font));
            EXPECT_TRUE(font->symbolicTraits() & platform::graphics::FontTrait::Italic);
            EXPECT_NE(saved.find("\\red139\\green0\\blue0"), std::string::npos);
            EXPECT_NE(saved.find("\\qc"), std::string::npos);
            EXPECT_NE(saved.find("\\ul"), std::string::npos);
            // 24 points are written in half points: the last size set before the word is \fs48.
            EXPECT_DOUBLE_EQ(font->pointSize(), 24);
            auto word = saved.find("shaped");
            ASSERT_NE(word, std::string::npos);
            auto size = saved.rfind("\\fs", word);
            ASSERT_NE(size, std::string::npos);
            EXPECT_EQ(saved.substr(size, 5), "\\fs48") << saved.substr(size, word - size + 6);
            EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(saved[size + 5]))) << saved.substr(size, word - size + 6);
        } else {
            std::string html = plain(savedHTML(row.fileName));
            EXPECT_NE(html.find("shaped"), std::string::npos);
            EXPECT_NE(html.find("text-align: center"), std::string::npos) << html;
            EXPECT_NE(html.find("font-size: 24pt"), std::string::npos) << html;
            EXPECT_TRUE(html.find("color: rgb(139, 0, 0)") != std::string::npos || html.find("color: darkred") != std::string::npos) << html;
            EXPECT_TRUE(html.find("<strong>") != std::string::npos || html.find("<b>") != std::string::npos) << html;
            EXPECT_TRUE(html.find("<em>") != std::string::npos || html.find("<i>") != std::string::npos) << html;
        }
        EXPECT_TRUE(close(*document));
    }
}

// ---- The page: counter, ruler, size changes and modes on the real engine ----------------------

// Where each page scrolls, and its text's element.
struct PageGeometry {
    std::string scrollTop;
    std::string textElement;
};

PageGeometry geometryOf(EditorVariant variant)
{
    if (variant == EditorVariant::Text)
        return {"document.getElementById('content').scrollTop", "document.getElementById('content')"};
    return {"Math.round(tinymce.activeEditor.getWin().scrollY)", "tinymce.activeEditor.getBody()"};
}

// A hundred blocks of exactly one virtual page (or text lines in a fixed face, counted from the
// page's own scroll height): the counter shows 1 of the total; three quick clicks on page-down
// move one page; a jump to 37 scrolls to 36 pages and shows 37; back at the top, 1.
// (One window per test: the pointer's clicks go to the only window there is.)
void EditorWindowTest::counterFollowsAHundredPages(const std::string& fileName, const std::string& bytes, Filler filler)
{
    write(fileName, bytes);
    {
        auto editor = open(fileName);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        const auto page = geometryOf(editor->variant());
        const std::int64_t p = editor->currentEditorPageHeight();
        ASSERT_GT(p, 700);
        if (filler == Filler::PageBlocks)
            js(*editor, fd::format("var e=%@;var h='';for(var i=0;i<100;i++)h+='<div style=\"height:%ldpx;margin:0;padding:0;border:0\"></div>';"
                                   "e.innerHTML=h;true",
                                   page.textElement, p));
        else
            js(*editor, fd::format("var e=%@;var h='';for(var i=0;i<2400;i++)h+='<p style=\"font:16px/20px DejaVu Sans;margin:0\">Line '+i+' of the long text.</p>';"
                                   "e.innerHTML=h;true",
                                   page.textElement));
        // The total the page's own height gives.
        const std::string scrollHeight = editor->variant() == EditorVariant::Text ? "document.getElementById('content').scrollHeight"
                                                                                  : "tinymce.activeEditor.getBody().scrollHeight";
        const std::string total = std::to_string(std::stoll("0" + js(*editor, scrollHeight)) / p);
        if (filler == Filler::PageBlocks) {
            EXPECT_EQ(total, "100");
        }
        ASSERT_GE(std::stoll(total), 40);
        // The page reports its numbers (the banner's end asks it to).
        editor->hideMarginsBanner();
        ASSERT_TRUE(waitUntil([&] { return editor->pageTotalText == total && editor->pageNumberText == "1"; }, 5))
            << editor->pageNumberText << " of " << editor->pageTotalText << " (" << total << ")";
        ASSERT_TRUE(editor->pageUpDownView() && !editor->pageUpDownView()->isHidden());

        // Three quick clicks on the panel's down button: one page. (In the LK editor the button's
        // action is sent directly: real clicks there do not always arrive, which is still open.)
        const auto& buttons = editor->pageUpDownView()->subviews();
        ASSERT_EQ(buttons.size(), 4u);
        GtkWidget* down = buttons.back()->widget();
        ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_width(down) > 0; }));
        {
            auto at = xPoint(down, gtk_widget_get_width(down) / 2.0, gtk_widget_get_height(down) / 2.0);
            ASSERT_FALSE(at.empty());
            ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", xWindowId(gtk_widget_get_native(down)), at[0], at[1], "click", "--repeat",
                                 "3", "--delay", "20", "1"}));
        }
        EXPECT_TRUE(waitUntil([&] { return js(*editor, page.scrollTop) == std::to_string(p); }, 5)) << js(*editor, page.scrollTop);
        settle(0.3);
        EXPECT_EQ(js(*editor, page.scrollTop), std::to_string(p));
        EXPECT_TRUE(waitUntil([&] { return editor->pageNumberText == "2"; }, 5)) << editor->pageNumberText;

        editor->jumpToPageEntered("37");
        EXPECT_TRUE(waitUntil([&] { return js(*editor, page.scrollTop) == std::to_string(36 * p); }, 5)) << js(*editor, page.scrollTop);
        EXPECT_TRUE(waitUntil([&] { return editor->pageNumberText == "37"; }, 5)) << editor->pageNumberText;
        writeScreenshot("page-counter-" + fileName, *document);

        js(*editor, editor->variant() == EditorVariant::Text ? "document.getElementById('content').scrollTop=0;true"
                                                             : "tinymce.activeEditor.getWin().scrollTo(0,0);true");
        // The scroll's end (the rich-text page) or the LK timer brings the counter back.
        EXPECT_TRUE(waitUntil([&] { return editor->pageNumberText == "1"; }, 5)) << editor->pageNumberText;
        EXPECT_EQ(editor->pageTotalText, total);
        EXPECT_TRUE(close(*document));
    }
}


// The Style item opens the text-style popover over a real editor: a colour chosen in its list
// reaches the selected word, "Set as User Style 2" stores that style, the other-style picker
// applies it to another word, and the font-size picker sizes the first; the saved file keeps it.
TEST_F(EditorWindowTest, ThePopoverAndThePickersFormatWordsInThePageAndTheSavedFile)
{
    installEditorPickers();
    auto defaults = fd::UserDefaults::standardUserDefaults();
    write("popover.rtf", fixture("rtf/libreoffice.rtf"));
    auto editor = open("popover.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    ASSERT_TRUE(realkeys::press("Return"));
    typeAndSee(*editor, "Words shaped here.");
    auto select = [&](const std::string& word) {
        return js(*editor, "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);var n;"
                           "while((n=w.nextNode())&&n.data.indexOf('" + word + "')<0);var r=document.createRange();var i=n.data.indexOf('" + word + "');"
                           "r.setStart(n,i);r.setEnd(n,i+" + std::to_string(word.size()) + ");var s=window.getSelection();s.removeAllRanges();s.addRange(r);s.toString()");
    };
    auto colourOf = [&](const std::string& word) {
        return js(*editor, "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);var n;"
                           "while((n=w.nextNode())&&n.data.indexOf('" + word + "')<0);var cs=getComputedStyle(n.parentElement);cs.color+'|'+cs.fontSize");
    };
    ASSERT_EQ(select("shaped"), "shaped");

    // A press of the Style item opens the popover in its navigation controller.
    auto style = editor->textStyleBarButtonItem();
    ASSERT_TRUE(style);
    style->press();
    auto* navigation = dynamic_cast<platform::ui::UINavigationController*>(editor->presentedViewController() ? editor->presentedViewController().get()
                                                                   : editor->navigationController() ? editor->navigationController()->presentedViewController().get() : nullptr);
    ASSERT_TRUE(navigation);
    auto* picker = dynamic_cast<CMTextStylePickerViewController*>(navigation->viewControllers().front().get());
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return navigation->view()->window() && gtk_widget_get_mapped(navigation->view()->widget()); }));
    settle(0.3);
    std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
    navigation->view()->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/popover-over-editor.png");

    // A click on the text-colour row pushes the list; a click on "teal" colours the word.
    gtk_widget_activate(picker->rowWidget(TextStyleRow::TextColour));
    ASSERT_TRUE(waitUntil([&] { return navigation->viewControllers().size() == 2; }));
    auto* colours = dynamic_cast<CMColourSelectTableViewController*>(navigation->topViewController());
    ASSERT_TRUE(colours);
    settle(0.2);
    auto teal = std::find(colours->availableColours.begin(), colours->availableColours.end(), "teal") - colours->availableColours.begin();
    ASSERT_TRUE(colours->tapRow(static_cast<std::size_t>(teal)));
    EXPECT_TRUE(waitUntil([&] { return colourOf("shaped").starts_with("rgb(0, 128, 128)"); }, 5)) << colourOf("shaped");
    navigation->popViewControllerAnimated(false);

    // "Set as User Style 2" stores the popover's style (the colour just chosen).
    gtk_widget_activate(picker->rowWidget(TextStyleRow::SetAsUser2));
    EXPECT_EQ(defaults->stringForKey("defaultFontColor2"), "teal");
    ASSERT_TRUE(defaults->stringForKey("defaultFont2"));
    editor->dismissViewControllerAnimated(false, nullptr);
    if (auto* parent = editor->navigationController(); parent && parent->presentedViewController())
        parent->dismissViewControllerAnimated(false, nullptr);
    settle(0.3);

    // The other-style picker's "User Style 2" row applies it to "here".
    ASSERT_EQ(select("here"), "here");
    auto other = showEditorPicker(*editor, OptionPickerKind::Other);
    ASSERT_TRUE(other);
    settle(0.3);
    other->tapRow(2);
    EXPECT_TRUE(waitUntil([&] { return colourOf("here").starts_with("rgb(0, 128, 128)"); }, 5)) << colourOf("here");

    // The font-size picker's "24" sizes "shaped".
    ASSERT_EQ(select("shaped"), "shaped");
    auto sizes = showEditorPicker(*editor, OptionPickerKind::FontSize);
    ASSERT_TRUE(sizes);
    settle(0.3);
    if (sizes->view()->window())
        sizes->view()->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/font-size-picker.png");
    auto row24 = std::find(sizes->options().begin(), sizes->options().end(), "24") - sizes->options().begin();
    sizes->tapRow(static_cast<std::size_t>(row24));
    EXPECT_TRUE(waitUntil([&] { return colourOf("shaped") == "rgb(0, 128, 128)|30px"; }, 5)) << colourOf("shaped");
    if (editor->presentedViewController())
        editor->dismissViewControllerAnimated(false, nullptr);
    if (auto* parent = editor->navigationController(); parent && parent->presentedViewController())
        parent->dismissViewControllerAnimated(false, nullptr);

    // The saved file: teal in the colour table, "shaped" at 24 points.
    EXPECT_TRUE(waitUntil([&] {
        auto read = savedRTF("popover.rtf");
        auto font = fontOf(read, "shaped");
        return font && font->pointSize() == 24;
    }, 20));
    EXPECT_NE(fd::readFile((documents / "popover.rtf").string(), nullptr).value_or("").find("\\red0\\green128\\blue128"), std::string::npos);
    writeScreenshot("popover-formatted.rtf", *document);
    EXPECT_TRUE(close(*document));
}

// Case, sort and the yellow highlight on the real page: title case by words, full upper case
// with its markup characters and backslash kept as text, lines sorted by the collator (each
// kept), and the highlight toggled on and off again; the saved file has what the page shows.
TEST_F(EditorWindowTest, CaseSortAndHighlightChangeThePageAndTheSavedFile)
{
    write("case.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 don't stop here\\par\n"
                      "Stra\\u223?e a<b C:\\\\new\\par\npear\\par\nApple\\par\nbanana\\par\nMark this word.\\par\n}");
    auto editor = open("case.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    auto& formatting = editor->formatting();
    const std::string findText = "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);"
                                 "function find(t){var n;while((n=w.nextNode())&&n.data.indexOf(t)<0);w.currentNode=w.root;return n;}";
    // Selects from `first` to the end of `last` (each in its own text node, or both in one).
    auto select = [&](const std::string& first, const std::string& last) {
        const std::string a = "'" + fd::escapeJavaScriptString(first) + "'", b = "'" + fd::escapeJavaScriptString(last) + "'";
        return js(*editor, findText + "var a=find(" + a + "),b=find(" + b + ");var r=document.createRange();"
                           "r.setStart(a,a.data.indexOf(" + a + "));r.setEnd(b,b.data.indexOf(" + b + ")+" + b + ".length);"
                           "var s=window.getSelection();s.removeAllRanges();s.addRange(r);s.toString()");
    };
    const std::string pageText = "document.getElementById('content').innerText";

    ASSERT_EQ(select("don't", "stop"), "don't stop");
    formatting.selectionToCase("capitalize");
    EXPECT_TRUE(waitUntil([&] { return plain(js(*editor, pageText)).find("Don't Stop here") != std::string::npos; }, 5)) << js(*editor, pageText);
    EXPECT_NE(js(*editor, pageText).find("Stop here"), std::string::npos) << "the space after the changed words stays a plain space";

    ASSERT_EQ(select("Stra\u00DFe", "new"), "Stra\u00DFe a<b C:\\new");
    formatting.selectionToCase("uppercase");
    EXPECT_TRUE(waitUntil([&] { return plain(js(*editor, pageText)).find("STRASSE A<B C:\\NEW") != std::string::npos; }, 5)) << js(*editor, pageText);
    EXPECT_EQ(js(*editor, "document.getElementById('content').querySelectorAll('b').length"), "0") << "a<b stays text";

    // Three lines sorted: each is still there once, in the collator's order.
    std::string lines = select("pear", "banana");
    ASSERT_NE(lines.find("Apple"), std::string::npos) << lines;
    formatting.selectionSortList();
    std::string sorted;
    EXPECT_TRUE(waitUntil([&] {
        sorted = plain(js(*editor, pageText));
        auto apple = sorted.find("Apple"), banana = sorted.find("banana"), pear = sorted.find("pear");
        return apple != std::string::npos && banana != std::string::npos && pear != std::string::npos && apple < banana && banana < pear;
    }, 5)) << sorted;
    for (const char* line : {"Apple", "banana", "pear"})
        EXPECT_EQ(sorted.find(line), sorted.rfind(line)) << line << " once: " << sorted;

    // The highlight on "this word", then off again on "this".
    auto backgroundOf = [&](const std::string& word) {
        return js(*editor, findText + "var n=find('" + word + "');var e=n.parentElement;var c='';"
                           "for(;e&&e.id!=='content';e=e.parentElement){var b=getComputedStyle(e).backgroundColor;"
                           "if(b!=='rgba(0, 0, 0, 0)'&&b!=='transparent'){c=b;break;}}c");
    };
    ASSERT_EQ(select("this", "word"), "this word");
    formatting.highlightYellowTextSelection();
    EXPECT_TRUE(waitUntil([&] { return backgroundOf("word") == "rgb(255, 255, 0)"; }, 5)) << backgroundOf("word");
    EXPECT_EQ(backgroundOf("this"), "rgb(255, 255, 0)");
    ASSERT_EQ(select("this", "this"), "this");
    formatting.highlightYellowTextSelection();
    EXPECT_TRUE(waitUntil([&] { return backgroundOf("this").empty(); }, 5)) << backgroundOf("this");
    EXPECT_EQ(backgroundOf("word"), "rgb(255, 255, 0)");
    writeScreenshot("case-sort-highlight", *document);

    // The saved file: the changed texts in their new order, yellow behind "word" only.
    std::string savedText;
    fd::AttributedString read;
    EXPECT_TRUE(waitUntil([&] {
        read = savedRTF("case.rtf");
        savedText = fd::utf8(read.string());
        savedText = plain(savedText);
        auto apple = savedText.find("Apple"), banana = savedText.find("banana"), pear = savedText.find("pear");
        return savedText.find("STRASSE A<B C:\\NEW") != std::string::npos && savedText.find("Don't Stop here") != std::string::npos &&
               apple != std::string::npos && banana != std::string::npos && pear != std::string::npos && apple < banana && banana < pear &&
               !document->hasUnsavedChanges();
    }, 20)) << savedText;
    auto backgroundIn = [&](const std::string& word) -> std::string {
        std::u16string string = read.string();
        auto at = string.find(fd::utf16(word));
        if (at == std::u16string::npos)
            return "missing";
        for (std::size_t run = 0; run < read.runCount(); ++run) {
            auto range = read.runRangeAt(run);
            if (at >= range.location && at < range.location + range.length) {
                auto& attributes = read.runAttributesAt(run);
                auto found = attributes.find(std::string(platform::graphics::NSBackgroundColorAttributeName));
                auto colour = found == attributes.end() ? nullptr : found->second.as<platform::graphics::UIColor>();
                return colour ? colour->htmlHexString() : "none";
            }
        }
        return "none";
    };
    EXPECT_EQ(backgroundIn("word"), "ffff00");
    EXPECT_EQ(backgroundIn("this"), "none");
    EXPECT_EQ(backgroundIn("Mark"), "none");
    EXPECT_TRUE(close(*document));
}

TEST_F(EditorWindowTest, ThePageCounterFollowsAHundredPagePageInTheRichTextEditor)
{
    counterFollowsAHundredPages("pages.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Pages.\\par}");
}

TEST_F(EditorWindowTest, ThePageCounterFollowsAHundredPagePageInTheLKTextEditor)
{
    counterFollowsAHundredPages("pages.lktext", fd::rawDeflate("<p>Pages.</p>"));
}

TEST_F(EditorWindowTest, ThePageCounterFollowsAHundredPagePageInTheLKOutlineEditor)
{
    counterFollowsAHundredPages("pages.lkoutline", fd::rawDeflate("<p>Pages.</p>"));
}

TEST_F(EditorWindowTest, ThePageCounterFollowsLongTextInTheRichTextEditor)
{
    counterFollowsAHundredPages("text.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Text.\\par}", Filler::Text);
}

// The margins set in inches reach the file as widths and come back to the ruler as the same
// positions.
TEST_F(EditorWindowTest, TheMarginsSetInInchesComeBackFromTheFile)
{
    write("margins.rtf", "{\\rtf1\\ansi\\margl1440\\margr1440{\\fonttbl{\\f0 Helvetica;}}\\f0 Margins.\\par}");
    auto editor = open("margins.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    EXPECT_NEAR(editor->rulerLowerValue, 2.54, 0.001);
    EXPECT_NEAR(editor->rulerUpperValue, 19.05, 0.001);
    // Left at 1.5 inches, right at 7.5 inches (a position of 19.05 cm, an inch wide).
    editor->textStylePickerViewControllerPaperMarginChanged(0, 1.5);
    editor->textStylePickerViewControllerPaperMarginChanged(1, 7.5);
    EXPECT_NEAR(editor->rulerUpperValue, 19.05, 1e-9);
    EXPECT_TRUE(waitForSave(*document));
    const std::string saved = fd::readFile((documents / "margins.rtf").string(), nullptr).value_or("");
    EXPECT_NE(saved.find("\\margl2160\\margr1440"), std::string::npos) << saved.substr(0, 120);
    EXPECT_TRUE(close(*document));
    document.reset();
    editor.reset();

    editor = open("margins.rtf");
    ASSERT_TRUE(editor);
    document = editor->document();
    EXPECT_NEAR(editor->rulerLowerValue, 3.81, 0.001);
    EXPECT_NEAR(editor->rulerUpperValue, 19.05, 0.001);
    ASSERT_TRUE(editor->rangeSliderView());
    EXPECT_NEAR(editor->rangeSliderView()->state().upperValue(), 19.05, 0.001);
    EXPECT_TRUE(close(*document));
}

// The ruler dragged with the real pointer styles the page's `content` element by the page's scale.
TEST_F(EditorWindowTest, TheDraggedRulerStylesThePage)
{
    write("dragged.rtf", "{\\rtf1\\ansi\\margl2160\\margr1440{\\fonttbl{\\f0 Helvetica;}}\\f0 Margins.\\par}");
    auto editor = open("dragged.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    auto slider = editor->rangeSliderView();
    ASSERT_TRUE(slider && !slider->isHidden());
    auto& state = slider->state();
    EXPECT_NEAR(state.lowerValue(), 3.81, 0.001);
    GtkWidget* area = slider->contentWidget();
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_width(area) > 0; }));
    settle(2.5); // the banner of the page set-up ends

    // The lower handle moved 0.73 cm to the right: it ends on the step below, 4.5.
    auto grip = state.lowerHandleRect();
    double startX = grip.minX() + grip.size.width / 2, y = grip.minY() + grip.size.height / 2;
    double endX = startX + 0.73 * (gtk_widget_get_width(area) - ui::WRRangeSliderState::HandleWidth) / 21.59;
    ASSERT_TRUE(dragWithPointer(area, startX, endX, y));
    ASSERT_TRUE(waitUntil([&] { return std::abs(editor->rulerLowerValue - 4.5) < 1e-9; }, 5)) << editor->rulerLowerValue;
    settle(0.3);
    const double factor = editor->pageScaleFactor(false);
    const double pxPerCm = 96 / 2.54;
    auto margin = [&](const char* side) {
        return std::stod("0" + js(*editor, fd::format("parseFloat(getComputedStyle(document.getElementById('content')).%@)", std::string(side))));
    };
    EXPECT_NEAR(margin("marginLeft"), factor * 4.5 * pxPerCm, 0.5);
    EXPECT_NEAR(margin("marginRight"), factor * (21.59 - editor->rulerUpperValue) * pxPerCm, 0.5);
    EXPECT_TRUE(editor->topAlertBar() && !editor->topAlertBar()->isHidden());
    writeScreenshot("margin-ruler-dragged", *document);

    // The page starts under the ruler: its first line's top lies below the ruler's bottom.
    // The page's widget: the first in the editor view's column (the find bar's row is under it).
    GtkWidget* column = editor->view()->contentWidget();
    GtkWidget* page = column ? gtk_widget_get_first_child(column) : nullptr;
    ASSERT_TRUE(page);
    const double lineTop = std::stod("0" + js(*editor, "var r=document.createRange();r.selectNodeContents(document.getElementById('content'));"
                                                       "Math.max(0,r.getClientRects()[0].top)"));
    graphene_point_t lineInPage = GRAPHENE_POINT_INIT(0, static_cast<float>(lineTop));
    graphene_point_t rulerEnd = GRAPHENE_POINT_INIT(0, static_cast<float>(gtk_widget_get_height(area)));
    graphene_point_t line{}, rulerBottom{};
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(page));
    ASSERT_TRUE(gtk_widget_compute_point(page, native, &lineInPage, &line));
    ASSERT_TRUE(gtk_widget_compute_point(area, native, &rulerEnd, &rulerBottom));
    EXPECT_GE(line.y, rulerBottom.y) << "first line at " << lineTop << " in the page";
    EXPECT_TRUE(close(*document));
}

// A window turned to portrait and back: the bar's title and the page's heights follow the size
// tables. Full screen makes the page read-only and back, dark night inverts it and back, and a
// zoom of 150 % enlarges the rendered text.
TEST_F(EditorWindowTest, TheWindowsSizeAndTheModesChangeTheRealPage)
{
    write("modes.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Modes of the page.\\par}");
    auto editor = open("modes.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    auto window = controller->windowForDocument(document.get());
    ASSERT_TRUE(window);
    const std::string heightScript = "parseFloat(document.getElementById('content').style.height)";
    const std::vector<std::string> leading{"close", "assistant", "undo", "redo"}, trailing{"style", "insert", "tools", "share"};
    struct Row {
        int width, height;
        bool titleHidden, landscape;
    } rows[] = {{1200, 900, false, true}, {760, 1000, true, false}, {1200, 900, false, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + " x " + std::to_string(row.height));
        resizeWindow(*window, row.width, row.height);
        EXPECT_TRUE(waitUntil([&] { return std::abs(editor->viewWidth - row.width) <= 12; }, 5)) << editor->viewWidth;
        EXPECT_EQ(editor->leadingGroupNames, leading);
        EXPECT_EQ(editor->trailingGroupNames, trailing);
        EXPECT_EQ(editor->titleViewHidden, row.titleHidden);
        EXPECT_EQ(editor->isOrientationLandscape, row.landscape);
        EXPECT_TRUE(waitUntil([&] { return js(*editor, heightScript) == fd::format("%g", editor->viewHeight - 66); }, 5))
            << js(*editor, heightScript) << " for a view " << editor->viewHeight << " high";
        if (!row.landscape)
            writeScreenshot("editor-portrait", *document);
    }

    editor->fullScreenDocumentMode();
    const std::string editable = "document.getElementById('content').isContentEditable";
    EXPECT_TRUE(waitUntil([&] { return js(*editor, editable) == "false"; }, 5));
    EXPECT_TRUE(editor->navigationBarHidden);
    settle(0.3);
    writeScreenshot("editor-full-screen", *document);
    editor->closeFullScreenDocumentMode();
    EXPECT_TRUE(waitUntil([&] { return js(*editor, editable) == "true"; }, 5));
    EXPECT_FALSE(editor->navigationBarHidden);

    const std::string filter = "getComputedStyle(document.documentElement).webkitFilter || getComputedStyle(document.documentElement).filter";
    editor->toggleDarkNightMode(true);
    EXPECT_TRUE(waitUntil([&] { return js(*editor, filter).find("invert(1)") != std::string::npos; }, 5)) << js(*editor, filter);
    settle(0.2);
    writeScreenshot("editor-dark-night", *document);
    editor->toggleDarkNightMode(true);
    EXPECT_TRUE(waitUntil([&] { return js(*editor, filter).find("invert(0)") != std::string::npos; }, 5)) << js(*editor, filter);

    const std::string textHeight = "(function(){var r=document.createRange();r.selectNodeContents(document.getElementById('content'));"
                                   "return r.getBoundingClientRect().height;})()";
    const double before = std::stod("0" + js(*editor, textHeight));
    ASSERT_GT(before, 0);
    editor->documentViewZoomModified(150);
    EXPECT_TRUE(waitUntil([&] { return std::stod("0" + js(*editor, textHeight)) > before * 1.3; }, 5)) << before << " then " << js(*editor, textHeight);
    editor->documentViewZoomModified(100);
    EXPECT_TRUE(waitUntil([&] { return std::abs(std::stod("0" + js(*editor, textHeight)) - before) < 1; }, 5));
    EXPECT_TRUE(close(*document));
}

// The first widget under `root` for which `match` holds.
GtkWidget* findWidget(GtkWidget* root, const std::function<bool(GtkWidget*)>& match)
{
    if (!root)
        return nullptr;
    if (match(root))
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findWidget(child, match))
            return found;
    return nullptr;
}

// A footnote and a comment inserted in an RTF document, each edited in its popover with real
// keys (an apostrophe, a backslash and a line break): the saved RTF holds both groups with the
// texts, and the reopened document's popovers show them.
TEST_F(EditorWindowTest, NotesEditedInTheirPopoversAreSavedInTheRTFAndReopen)
{
    write("notes.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Some text.\\par}");
    auto editor = open("notes.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    auto& insertions = editor->insertions();
    insertions.insertNewFootnote();
    typeAndSee(*editor, " Then");
    insertions.insertNewAnnotation();
    ASSERT_EQ(js(*editor, "document.querySelectorAll('object.footnote').length+','+document.querySelectorAll('object.annotation').length"), "1,1");

    struct Note {
        const char* selector;
        bool footnote;
        const char* text; // typed, with a Return between its lines
    } notes[] = {{"object.footnote", true, "Foot's C:\\dir"}, {"object.annotation", false, "Com's \\x"}};
    for (const auto& note : notes) {
        SCOPED_TRACE(note.selector);
        ASSERT_TRUE(clickElement(*editor, note.selector));
        auto popover = [&] { return note.footnote ? insertions.footnotePopover() : insertions.annotationPopover(); };
        ASSERT_TRUE(waitUntil([&] { return popover() && popover()->textViewWidget() && gtk_widget_get_mapped(popover()->textViewWidget()); }, 10))
            << "a click on the marker opens its popover";
        auto shown = popover();
        gtk_widget_grab_focus(shown->textViewWidget());
        settle(0.2);
        ASSERT_TRUE(realkeys::type(note.text));
        ASSERT_TRUE(realkeys::press("Return"));
        ASSERT_TRUE(realkeys::type("two"));
        // Typed at the start, before what the note held (a blank, or the comment's date).
        EXPECT_TRUE(waitUntil([&] { return shown->content().starts_with(std::string(note.text) + "\ntwo"); }, 5)) << shown->content();
        writeScreenshot(std::string("note-popover-") + (note.footnote ? "footnote" : "comment"), *document);
        if (shown->view()->window())
            shown->view()->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/note-popover-" + (note.footnote ? "footnote" : "comment") + "-only.png");
        shown->doneButton();
        EXPECT_TRUE(waitUntil([&] { return !popover(); }, 5)) << "Done closes the popover";
        const std::string written = js(*editor, std::string("document.querySelector('") + note.selector + "').getAttribute('data-content')");
        EXPECT_EQ(written, shown->content());
        EXPECT_TRUE(written.starts_with(std::string(note.text) + "\ntwo")) << written;
    }
    EXPECT_TRUE(waitUntil([&] {
        auto saved = savedBytes("notes.rtf");
        return saved.find("{\\*\\footnote") != std::string::npos && saved.find("\\atnid") != std::string::npos && saved.find("Com") != std::string::npos;
    }, 20)) << savedBytes("notes.rtf");
    const std::string saved = savedBytes("notes.rtf");
    EXPECT_NE(saved.find("\\annotation"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\\atnauthor"), std::string::npos) << saved;
    EXPECT_NE(saved.find("C:\\\\dir"), std::string::npos) << "the backslash written as RTF's \\\\: " << saved;
    EXPECT_TRUE(close(*document));

    // Reopened: each marker's popover shows the text as typed.
    editor = open("notes.rtf");
    ASSERT_TRUE(editor);
    document = editor->document();
    focusEnd(*editor);
    for (const auto& note : notes) {
        SCOPED_TRACE(note.selector);
        auto& again = editor->insertions();
        ASSERT_TRUE(clickElement(*editor, note.selector));
        auto popover = [&] { return note.footnote ? again.footnotePopover() : again.annotationPopover(); };
        ASSERT_TRUE(waitUntil([&] { return popover() != nullptr; }, 10)) << "a click on the marker, also through the margins banner";
        EXPECT_TRUE(popover()->content().starts_with(std::string(note.text) + "\ntwo")) << popover()->content();
        popover()->doneButton();
        waitUntil([&] { return !popover(); }, 5);
    }
    EXPECT_TRUE(close(*document));
}

// "Home" selected, the link bar takes an address typed with real keys: the saved RTF links
// "Home" to it; a script address makes no link and says why. A rule and a page break follow.
TEST_F(EditorWindowTest, TheLinkBarLinksTheSelectionRefusesScriptsAndRulesAndBreaksAreSaved)
{
    write("links.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Go Home now and Away later.\\par}");
    auto editor = open("links.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    auto& insertions = editor->insertions();
    auto select = [&](const std::string& word) {
        return js(*editor, "var w=document.createTreeWalker(document.getElementById('content'),NodeFilter.SHOW_TEXT);var n;"
                           "while((n=w.nextNode())&&n.data.indexOf('" + word + "')<0);var r=document.createRange();var i=n.data.indexOf('" + word + "');"
                           "r.setStart(n,i);r.setEnd(n,i+" + std::to_string(word.size()) + ");var s=window.getSelection();s.removeAllRanges();s.addRange(r);s.toString()");
    };
    struct Row {
        const char* word;
        const char* typed;
        bool links;
    } rows[] = {{"Home", "example.org/a?b=1&c=2#top", true}, {"Away", "javascript:alert(1)", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        ASSERT_EQ(select(row.word), row.word);
        insertions.showInsertLink();
        GtkWidget* entry = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            entry = findWidget(editor->webViewHost()->widget(), [](GtkWidget* w) { return GTK_IS_ENTRY(w) && gtk_widget_get_mapped(w); });
            return entry != nullptr;
        }, 5)) << "the link bar shows over the page";
        gtk_widget_grab_focus(entry);
        settle(0.1);
        ASSERT_TRUE(realkeys::type(row.typed));
        EXPECT_TRUE(waitUntil([&] { return insertions.linkFieldText() == row.typed; }, 5)) << insertions.linkFieldText();
        writeScreenshot(std::string("link-bar-") + row.word, *document);
        ASSERT_TRUE(realkeys::press("Return"));
        EXPECT_TRUE(waitUntil([&] { return !insertions.linkBarVisible(); }, 5));
        settle(0.2);
        std::string href = js(*editor, "var a=document.querySelectorAll('#content a[href]');var t=[];for(var i=0;i<a.length;i++)t.push(a[i].textContent+'='+a[i].getAttribute('href'));t.join(' ')");
        if (row.links)
            EXPECT_NE(href.find("Home=http://example.org/a?b=1&c=2#top"), std::string::npos) << href;
        else {
            EXPECT_EQ(href.find("javascript"), std::string::npos) << href;
            EXPECT_EQ(insertions.lastHUDMessage(), "Only web, mail and telephone addresses can be links.");
        }
    }
    focusEnd(*editor);
    insertions.insertHorizontalLine();
    insertions.insertPageBreak();
    EXPECT_EQ(js(*editor, "document.querySelectorAll('#content hr').length"), "2");
    EXPECT_TRUE(waitUntil([&] {
        auto saved = savedBytes("links.rtf");
        return saved.find("\\dpline") != std::string::npos && saved.find("\\page ") != std::string::npos;
    }, 20)) << "the rule group and the page break: " << savedBytes("links.rtf");
    const std::string saved = savedBytes("links.rtf");
    EXPECT_NE(saved.find("HYPERLINK \"http://example.org/a?b=1&c=2#top\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("javascript"), std::string::npos);
    writeScreenshot("link-rule-break", *document);
    EXPECT_TRUE(close(*document));
}

// In the LK text page: a table, a link and a footnote are in the saved HTML and in the reopened page.
TEST_F(EditorWindowTest, AnLKTablesLinkAndFootnoteAreSavedAndReopen)
{
    write("insert.lktext", fd::rawDeflate("<p>Start.</p>"));
    auto editor = open("insert.lktext");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    auto& insertions = editor->insertions();
    insertions.insertTable();
    focusEnd(*editor);
    insertions.setLinkFieldText("https://example.org/x?y=1");
    insertions.insertLinkInText();
    focusEnd(*editor);
    insertions.insertNewFootnote();
    EXPECT_TRUE(waitUntil([&] {
        auto html = savedHTML("insert.lktext");
        return html.find("<table") != std::string::npos && html.find("footnote") != std::string::npos && html.find("example.org") != std::string::npos;
    }, 20)) << savedHTML("insert.lktext");
    const std::string html = savedHTML("insert.lktext");
    EXPECT_NE(html.find("href=\"https://example.org/x?y=1\""), std::string::npos) << html;
    EXPECT_NE(html.find("width=\"100%\""), std::string::npos) << "a full-width table: " << html;
    std::size_t cells = 0;
    for (auto at = html.find("<td"); at != std::string::npos; at = html.find("<td", at + 1))
        ++cells;
    EXPECT_EQ(cells, 9u);
    writeScreenshot("lk-insertions", *document);
    EXPECT_TRUE(close(*document));
    editor = open("insert.lktext");
    ASSERT_TRUE(editor);
    // The footnote is itself in the page again, not the media component's placeholder.
    EXPECT_EQ(js(*editor, "var b=tinymce.activeEditor.getBody();b.querySelectorAll('td').length+','+b.querySelectorAll('a[href]').length+','+"
                          "b.querySelectorAll('object.footnote').length+','+b.querySelectorAll('img[data-mce-object]').length"), "9,1,1,0");
    const std::string content = js(*editor, "tinymce.activeEditor.getContent()");
    EXPECT_NE(content.find("class=\"footnote\""), std::string::npos) << content;
    EXPECT_TRUE(close(*editor->document()));
}

// The special-character picker over a real editor: a click on "⇒" in the arrows' grid puts it at
// the caret, and the recently used list and its grid show it first.
TEST_F(EditorWindowTest, ThePickerInsertsACharacterAtTheCaretAndRemembersIt)
{
    write("chars.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Arrow:\\par}");
    auto editor = open("chars.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    auto& insertions = editor->insertions();
    insertions.showSpecialCharsMenu();
    auto picker = insertions.specialCharPicker();
    ASSERT_TRUE(picker);
    ASSERT_TRUE(waitUntil([&] { return picker->stackWidget() && gtk_widget_get_mapped(picker->stackWidget()); }, 10));
    const auto& options = picker->options();
    auto arrows = std::find_if(options.begin(), options.end(), [](const std::string& o) { return o.find("Arrows") != std::string::npos; });
    ASSERT_NE(arrows, options.end());
    picker->rowSelected(static_cast<std::size_t>(arrows - options.begin()));
    GtkWidget* cell = nullptr;
    const auto findCell = [&] {
        cell = findWidget(picker->stackWidget(), [](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_widget_get_mapped(w) && gtk_button_get_label(GTK_BUTTON(w)) && std::string(gtk_button_get_label(GTK_BUTTON(w))) == "\u21D2";
        });
        return cell != nullptr;
    };
    ASSERT_TRUE(waitUntil(findCell, 10));
    settle(0.3);
    picker->view()->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/special-characters-arrows.png");
    // A click the popover did not take yet (it is still settling on a busy machine) is made
    // again, as a person would.
    const auto inserted = [&] { return js(*editor, "document.getElementById('content').innerText").find("\u21D2") != std::string::npos; };
    ASSERT_TRUE(clickWidget(cell));
    for (int again = 0; again < 2 && !waitUntil(inserted, 4) && picker->stackWidget() && findCell(); ++again)
        ASSERT_TRUE(clickWidget(cell));
    EXPECT_TRUE(waitUntil(inserted, 10)) << js(*editor, "document.getElementById('content').innerText");
    auto recents = editor::recentSpecialChars();
    ASSERT_FALSE(recents.empty());
    EXPECT_EQ(recents.back(), "\u21D2");
    auto recentSet = editor::specialCharSet(17);
    ASSERT_FALSE(recentSet.specialChars.empty());
    ASSERT_FALSE(recentSet.specialChars[0].empty());
    EXPECT_EQ(recentSet.specialChars[0][0], "\u21D2") << "newest first";
    EXPECT_TRUE(waitUntil([&] { return fd::utf8(savedRTF("chars.rtf").string()).find("\u21D2") != std::string::npos; }, 20));
    editor->dismissViewControllerAnimated(false, nullptr);
    EXPECT_TRUE(close(*document));
}

// Ctrl+V into the rich-text editor: a copied fragment with hostile parts arrives as its text
// and formatting only, a picture arrives scaled down as a file of the document's, and the
// autosave writes both.
TEST_F(EditorWindowTest, CtrlVPastesThroughTheEditorsPaste)
{
    write("pasted.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Start.\\par}");
    auto editor = open("pasted.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    const std::string originalTitle = js(*editor, "document.title");

    auto& pasteboard = platform::ui::UIPasteboard::generalPasteboard();
    pasteboard.setItems({{{platform::ui::UIPasteboardTypeHTML,
                           fd::Data(std::string("<b>Pasted</b> words<script>document.title='ran'</script>"
                                                "<img src=x onerror=\"document.title='ran'\"><a href=\"javascript:alert(1)\">link</a>"))},
                          {platform::ui::UIPasteboardTypeUTF8PlainText, fd::Data(std::string("Pasted words link"))}}});
    ASSERT_TRUE(realkeys::press("v", true));
    const std::string text = commandsFor(EditorVariant::Text).text;
    EXPECT_TRUE(waitUntil([&] { return plain(js(*editor, text)).find("Pasted words") != std::string::npos; }, 10)) << js(*editor, text);
    settle(0.5);
    EXPECT_EQ(js(*editor, "document.title"), originalTitle) << "a script of the clipboard ran";
    EXPECT_EQ(js(*editor, "String(document.querySelectorAll('#content script, #content [onerror], #content [href^=javascript]').length)"), "0");
    EXPECT_EQ(js(*editor, "String(document.querySelectorAll('#content b').length)"), "1");

    // A picture twice as wide as the page takes.
    std::vector<std::uint8_t> rgba(1300 * 650 * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i + 2] = rgba[i + 3] = 255;
    auto wide = platform::graphics::UIImage::imageWithPixels(1300, 650, std::move(rgba));
    ASSERT_TRUE(wide);
    pasteboard.setItems({{{platform::ui::UIPasteboardTypePNG, *wide->dataForPNGRepresentation()}}});
    ASSERT_TRUE(realkeys::press("v", true));
    // (The fragment's picture, without its handler, is the first.)
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "String(document.querySelectorAll('#content img').length)") == "2"; }, 10));
    const std::string picture = "document.querySelectorAll('#content img')[1]";
    EXPECT_EQ(js(*editor, picture + ".getAttribute('width') + ' ' + " + picture + ".getAttribute('height')"), "650px 325px");
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "String(" + picture + ".naturalWidth)") == "650"; }, 10))
        << "the page shows the picture's file";

    // The page's change messages mark the document; the autosave writes the text and the picture.
    EXPECT_TRUE(waitForSave(*document));
    writeScreenshot("editor-paste", *document);
    auto read = savedRTF("pasted.rtf");
    EXPECT_NE(plain(fd::utf8(read.string())).find("Pasted words"), std::string::npos) << fd::utf8(read.string());
    EXPECT_TRUE(isBold(fontOf(read, "Pasted")));
    EXPECT_FALSE(isBold(fontOf(read, "words")));
    EXPECT_NE(fd::readFile((documents / "pasted.rtf").string(), nullptr).value_or("").find("\\pict"), std::string::npos);
    EXPECT_TRUE(close(*document));
}

// A PNG chosen in the photo library's file chooser goes into the rich-text page as a file of
// the document's folder, shown at half its size, and into the saved RTF; a JPEG chosen in the
// LK page goes in as data and into the saved HTML.
TEST_F(EditorWindowTest, AChosenPictureIsShownInThePageAndSaved)
{
    std::vector<std::uint8_t> rgba(std::size_t{4} * 400 * 300);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = 220;
        rgba[i + 1] = static_cast<std::uint8_t>((i / 4) % 400 < 200 ? 40 : 160);
        rgba[i + 2] = 30;
        rgba[i + 3] = 255;
    }
    auto image = platform::graphics::UIImage::imageWithPixels(400, 300, rgba);
    ASSERT_TRUE(image);
    const fs::path png = root / "chosen.png", jpeg = root / "chosen.jpg";
    ASSERT_TRUE(fd::writeFileAtomically(png.string(), *image->dataForPNGRepresentation(), nullptr));
    ASSERT_TRUE(fd::writeFileAtomically(jpeg.string(), *image->dataForJPEGRepresentation(0.9), nullptr));
    // The JPEG again with an EXIF orientation of 6 (to be turned a quarter clockwise), as a
    // camera held upright writes it: it goes in upright, 300 wide and 400 high.
    const fs::path turned = root / "turned.jpg";
    {
        const std::string exif = std::string("Exif\0\0II\x2A\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00", 32);
        const std::string bytes = *image->dataForJPEGRepresentation(0.9);
        const std::string segment = std::string("\xFF\xE1", 2) + char(0) + char(exif.size() + 2) + exif;
        ASSERT_TRUE(fd::writeFileAtomically(turned.string(), fd::Data(bytes.substr(0, 2) + segment + bytes.substr(2)), nullptr));
    }
    write("picture.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 A picture:\\par}");
    write("turned.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 A picture:\\par}");
    write("picture.lktext", fd::rawDeflate("<p>A picture:</p>"));
    struct Row {
        const char* fileName;
        fs::path chosen;
        const char* shown; // the page picture's natural and shown size
    } rows[] = {{"picture.rtf", png, "400x300 200x150"}, {"turned.rtf", turned, "300x400 150x200"}, {"picture.lktext", jpeg, "400x300 200x150"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fileName);
        auto editor = open(row.fileName);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        focusEnd(*editor);
        editor::EditorInsertions::setImageFileChooser([&](std::function<void(std::optional<std::string>)> answer) { answer(row.chosen.string()); });
        ASSERT_TRUE(gtk_widget_activate_action(editor->view()->widget(), "editor.insert-image", nullptr));
        editor::EditorInsertions::setImageFileChooser(nullptr);
        const bool lk = editor->variant() != EditorVariant::Text;
        const std::string size = std::string(lk ? "var d=tinymce.activeEditor.getDoc();" : "var d=document;") +
                                 "var i=d.querySelector('img');i&&i.complete&&i.naturalWidth?i.naturalWidth+'x'+i.naturalHeight+' '+i.width+'x'+i.height:''";
        // A wide window fits the picture as it is; a narrow one fits it to the page first.
        EXPECT_TRUE(waitUntil([&] { return !js(*editor, size).empty(); }, 10)) << "the page shows the picture";
        std::string shown = js(*editor, size);
        writeScreenshot(std::string("picture-") + row.fileName, *document);
        if (!lk) {
            EXPECT_EQ(shown, row.shown);
            EXPECT_TRUE(waitUntil([&] { return savedBytes(row.fileName).find("\\pict") != std::string::npos; }, 20)) << savedBytes(row.fileName).substr(0, 2000);
            const std::string saved = savedBytes(row.fileName);
            const std::string picture = saved.substr(saved.find("\\pict"), 120);
            EXPECT_NE(picture.find("\\pngblip"), std::string::npos) << picture;
            std::printf("saved picture: %s\n", picture.c_str());
        } else {
            EXPECT_TRUE(shown.ends_with(" 200x150")) << shown;
            EXPECT_TRUE(waitUntil([&] { return savedHTML(row.fileName).find("data:image/jpeg;base64,") != std::string::npos; }, 20));
        }
        EXPECT_TRUE(close(*document));
    }
}

// A click on a picture of the rich-text page lays the overlay over it with the picture; a drag
// of its corner resizes the page's picture; a menu command ends editing and swallows the
// next click; "Delete" takes the picture out of the page and the saved file.
TEST_F(EditorWindowTest, TheOverlayResizesAClickedPictureAndItsMenuActsOnIt)
{
    std::vector<std::uint8_t> rgba(std::size_t{4} * 120 * 80, 255);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        rgba[i + 1] = rgba[i + 2] = 60;
    const fs::path png = root / "red.png";
    ASSERT_TRUE(fd::writeFileAtomically(png.string(), *platform::graphics::UIImage::imageWithPixels(120, 80, rgba)->dataForPNGRepresentation(), nullptr));
    write("overlay.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Text above.\\par}");
    auto editor = open("overlay.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    auto& insertions = editor->insertions();
    ASSERT_TRUE(insertions.insertImageFromFile(png.string()));
    const std::string size = "var i=document.querySelector('#content img');i&&i.complete&&i.naturalWidth?i.width+'x'+i.height:''";
    ASSERT_TRUE(waitUntil([&] { return js(*editor, size) == "120x80"; }, 10)) << js(*editor, size);
    EXPECT_TRUE(waitForSave(*document));

    ASSERT_TRUE(clickElement(*editor, "#content img"));
    ASSERT_TRUE(waitUntil([&] { return insertions.imageOverlay() && gtk_widget_get_mapped(insertions.imageOverlay()->widget()); }, 10))
        << "a click on the picture opens the overlay";
    auto overlay = insertions.imageOverlay();
    EXPECT_TRUE(overlay->hasPicture()) << "the overlay shows the picture file of the document's folder";
    EXPECT_EQ(overlay->frame().size.width, 166);
    EXPECT_EQ(js(*editor, "document.getElementById('vellumix_555').style.opacity"), "0") << "the page's picture hides under the overlay";
    settle(0.3);
    writeScreenshot("image-overlay", *document);

    // The lower right handle dragged 60 to the right: the page's picture takes the frame less its margins.
    auto frame = overlay->frame();
    const double w = frame.size.width, h = frame.size.height;
    platform::ui::UIMenuController::sharedMenuController().hideMenu();
    ASSERT_TRUE(dragWithPointer(overlay->widget(), w - 10, w + 50, h - 10));
    EXPECT_TRUE(waitUntil([&] { return overlay->frame().size.width >= w + 40 && overlay->frame().size.height == h; }, 5)) << overlay->frame().size.width;
    const int expectedWidth = static_cast<int>(overlay->frame().size.width - 20), expectedHeight = static_cast<int>(overlay->frame().size.height - 24);
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "var i=document.getElementById('vellumix_555');i.width+'x'+i.height") ==
                                       std::to_string(expectedWidth) + "x" + std::to_string(expectedHeight); }, 5))
        << js(*editor, "var i=document.getElementById('vellumix_555');i.width+'x'+i.height");
    settle(1.0);
    auto& menu = platform::ui::UIMenuController::sharedMenuController();
    EXPECT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5)) << "the picture menu comes back after the drag";
    writeScreenshot("image-overlay-resized", *document);
    auto titles = menu.visibleItemTitles();
    for (const char* title : {"Delete", "Wrap Left", "Center"})
        EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << title;

    // "Wrap Left": the picture floats, editing ends; the next click is swallowed, the one after opens it again.
    ASSERT_TRUE(menu.chooseItemWithTitle("Wrap Left"));
    EXPECT_TRUE(waitUntil([&] { return !insertions.imageOverlay(); }, 5));
    EXPECT_EQ(js(*editor, "document.querySelector('#content img').style.cssFloat"), "left");
    ASSERT_TRUE(clickElement(*editor, "#content img"));
    settle(0.8);
    EXPECT_FALSE(insertions.imageOverlay());
    ASSERT_TRUE(clickElement(*editor, "#content img"));
    ASSERT_TRUE(waitUntil([&] { return insertions.imageOverlay() != nullptr; }, 10));
    ASSERT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    ASSERT_TRUE(menu.chooseItemWithTitle("Delete"));
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "document.querySelectorAll('#content img').length") == "0"; }, 5));
    EXPECT_TRUE(waitUntil([&] { return savedBytes("overlay.rtf").find("\\pict") == std::string::npos; }, 20));
    EXPECT_TRUE(close(*document));
}

// The first picture of a saved RTF: its goals (twips) and its bytes.
struct RTFPicture {
    long widthGoal = 0, heightGoal = 0;
    std::string bytes;
};
RTFPicture firstPicture(const std::string& rtf)
{
    RTFPicture picture;
    auto at = rtf.find("{\\pict");
    if (at == std::string::npos)
        return picture;
    auto end = rtf.find('}', at);
    const std::string group = rtf.substr(at, end - at);
    auto number = [&](const char* word) {
        auto w = group.find(word);
        return w == std::string::npos ? 0L : std::atol(group.c_str() + w + std::strlen(word));
    };
    picture.widthGoal = number("\\picwgoal");
    picture.heightGoal = number("\\pichgoal");
    // The hexadecimal data follows the last control word.
    std::size_t data = group.rfind('\\');
    data = group.find_first_of(" \r\n", data);
    std::string hex;
    for (std::size_t i = data == std::string::npos ? group.size() : data; i < group.size(); ++i)
        if (std::isxdigit(static_cast<unsigned char>(group[i])))
            hex += group[i];
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        picture.bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return picture;
}

// Crop from the picture menu: the crop frame over the clicked picture, its left side dragged by
// the real pointer, "Crop": the page's picture is a new file of the document's folder holding
// the cropped pixels at their size, the saved RTF holds those pixels at the page's size, and the
// reopened page shows them.
TEST_F(EditorWindowTest, CroppingAPictureKeepsThePartUnderTheFrameInThePageAndTheFile)
{
    // Four quarters: red and green above, blue and yellow below.
    const std::uint32_t W = 400, H = 300;
    std::vector<std::uint8_t> rgba(std::size_t{4} * W * H);
    const std::uint8_t colours[4][3] = {{220, 30, 30}, {30, 200, 60}, {40, 60, 220}, {240, 220, 40}};
    for (std::uint32_t y = 0; y < H; ++y)
        for (std::uint32_t x = 0; x < W; ++x) {
            const auto& c = colours[(y >= H / 2) * 2 + (x >= W / 2)];
            std::copy_n(c, 3, rgba.begin() + 4 * (y * W + x));
            rgba[4 * (y * W + x) + 3] = 255;
        }
    const fs::path png = root / "quarters.png";
    ASSERT_TRUE(fd::writeFileAtomically(png.string(), *platform::graphics::UIImage::imageWithPixels(W, H, rgba)->dataForPNGRepresentation(), nullptr));
    write("crop.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Text above.\\par}");
    auto editor = open("crop.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    focusEnd(*editor);
    auto& insertions = editor->insertions();
    ASSERT_TRUE(insertions.insertImageFromFile(png.string()));
    const std::string size = "var i=document.querySelector('#content img');i&&i.complete&&i.naturalWidth?i.naturalWidth+'x'+i.naturalHeight+' '+i.width+'x'+i.height:''";
    ASSERT_TRUE(waitUntil([&] { return js(*editor, size) == "400x300 200x150"; }, 10)) << js(*editor, size);
    const std::string firstSource = js(*editor, "document.querySelector('#content img').getAttribute('src')");

    ASSERT_TRUE(clickElement(*editor, "#content img"));
    ASSERT_TRUE(waitUntil([&] { return insertions.imageOverlay() && gtk_widget_get_mapped(insertions.imageOverlay()->widget()); }, 10));
    auto& menu = platform::ui::UIMenuController::sharedMenuController();
    ASSERT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    auto titles = menu.visibleItemTitles();
    ASSERT_NE(std::find(titles.begin(), titles.end(), "Crop"), titles.end());
    ASSERT_TRUE(menu.chooseItemWithTitle("Crop"));
    ASSERT_TRUE(waitUntil([&] { return insertions.cropper() && gtk_widget_get_mapped(insertions.cropper()->widget()); }, 5)) << "the crop frame is up";
    auto cropper = insertions.cropper();
    EXPECT_FALSE(insertions.imageOverlay()->contentVisible()) << "the overlay's picture gives way to the crop frame's";
    ASSERT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    settle(0.5); // the frame's own menu comes 0.3 s after it
    titles = menu.visibleItemTitles();
    EXPECT_EQ(titles, (std::vector<std::string>{"Crop", "Cancel"})) << "only the crop menu's commands";
    writeScreenshot("crop-frame", *document);

    // The left side, grabbed in its shade, dragged to the frame's middle.
    const auto bounds = cropper->bounds().size;
    const auto before = cropper->cropRect();
    menu.hideMenu();
    settle(0.2);
    const double grabX = before.minX() / 2, midY = before.minY() + before.size.height / 2, toX = bounds.width / 2;
    ASSERT_TRUE(dragWithPointer(cropper->widget(), grabX, toX, midY));
    EXPECT_TRUE(waitUntil([&] { return std::abs(cropper->cropRect().minX() - toX) < 2; }, 5)) << cropper->cropRect().minX();
    EXPECT_NEAR(cropper->cropRect().maxX(), before.maxX(), 0.01) << "the right side stays";
    EXPECT_EQ(cropper->cropRect().size.height, before.size.height);
    EXPECT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5)) << "the crop menu comes back after the drag";
    writeScreenshot("crop-frame-dragged", *document);

    const auto expected = cropper->getCroppedImage();
    ASSERT_TRUE(expected);
    ASSERT_TRUE(menu.chooseItemWithTitle("Crop"));
    EXPECT_TRUE(waitUntil([&] { return !insertions.cropper() && !insertions.imageOverlay(); }, 5)) << "cropping ends editing";
    const std::string croppedSize = std::to_string(expected->pixelWidth()) + "x" + std::to_string(expected->pixelHeight());
    const auto shown = editor::EditorInsertions::displayedImageSize(expected->size().width, expected->size().height);
    const std::string shownSize = std::to_string(std::lround(shown.width)) + "x" + std::to_string(std::lround(shown.height));
    ASSERT_TRUE(waitUntil([&] { return js(*editor, size) == croppedSize + " " + shownSize; }, 10)) << js(*editor, size) << " not " << croppedSize;
    // The left quarter's red is gone but for its edge; green, blue and yellow remain.
    EXPECT_GT(expected->pixelWidth(), 100u);
    EXPECT_LT(expected->pixelWidth(), 260u);
    const std::string source = js(*editor, "document.querySelector('#content img').getAttribute('src')");
    EXPECT_NE(source, firstSource) << "a new file";
    EXPECT_TRUE(fs::is_regular_file(source)) << source;
    auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    EXPECT_EQ(fs::path(source).parent_path(), fs::path(data->path()) / imageFolderName("crop.rtf"));
    auto file = platform::graphics::UIImage::imageWithContentsOfFile(source);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->pixels(), expected->pixels());
    settle(0.3);
    writeScreenshot("crop-done", *document);

    // The saved RTF: goals of the page's size (the writer counts them in twelfths of a point),
    // data of the cropped pixels.
    RTFPicture saved;
    EXPECT_TRUE(waitUntil([&] {
        saved = firstPicture(savedBytes("crop.rtf"));
        return saved.widthGoal == std::lround(shown.width) * 12;
    }, 20)) << [&] { auto b = savedBytes("crop.rtf"); auto at = b.find("{\\pict"); return at == std::string::npos ? b : b.substr(at, 200); }();
    EXPECT_EQ(saved.heightGoal, std::lround(shown.height) * 12);
    auto savedImage = platform::graphics::UIImage::imageWithData(fd::Data(saved.bytes));
    ASSERT_TRUE(savedImage);
    EXPECT_EQ(savedImage->pixels(), expected->pixels());
    EXPECT_TRUE(close(*document));

    editor = open("crop.rtf");
    ASSERT_TRUE(editor);
    EXPECT_TRUE(waitUntil([&] { return js(*editor, size) == croppedSize + " " + shownSize; }, 10)) << "reopened: " << js(*editor, size);
    EXPECT_EQ(js(*editor, "document.querySelectorAll('#content img').length"), "1") << "the picture was saved once";

    // Copy: the picture as PNG on the display's clipboard.
    auto& reopened = editor->insertions();
    ASSERT_TRUE(clickElement(*editor, "#content img"));
    ASSERT_TRUE(waitUntil([&] { return reopened.imageOverlay() != nullptr; }, 10));
    ASSERT_TRUE(editor->performAction("copyImage:", nullptr));
    menu.hideMenu(); // the picture menu the click opened (no item was chosen from it)
    EXPECT_FALSE(reopened.imageOverlay()) << "copying ends editing";
    std::optional<fd::Data> copied;
    bool answered = false;
    ui::UIPasteboard::generalPasteboard().readDataForMIMEType("image/png", 64 << 20, [&](std::optional<fd::Data> bytes) {
        copied = std::move(bytes);
        answered = true;
    });
    ASSERT_TRUE(waitUntil([&] { return answered; }, 5));
    ASSERT_TRUE(copied);
    auto onClipboard = platform::graphics::UIImage::imageWithData(*copied);
    ASSERT_TRUE(onClipboard);
    EXPECT_EQ(onClipboard->pixels(), expected->pixels());

    // Border: the framed picture replaces it at the element's size (the first click after a
    // command may be swallowed).
    for (int i = 0; i < 4 && !reopened.imageOverlay(); ++i) {
        ASSERT_TRUE(clickElement(*editor, "#content img"));
        waitUntil([&] { return reopened.imageOverlay() != nullptr; }, 3);
    }
    ASSERT_TRUE(reopened.imageOverlay());
    ASSERT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 10)) << "the picture menu";
    ASSERT_TRUE(menu.chooseItemWithTitle("Border"));
    const std::string framedSize = std::to_string(expected->pixelWidth() + 45) + "x" + std::to_string(expected->pixelHeight() + 45) + " " + shownSize;
    EXPECT_TRUE(waitUntil([&] { return js(*editor, size) == framedSize; }, 10)) << js(*editor, size) << " not " << framedSize;
    settle(0.3);
    writeScreenshot("crop-bordered", *editor->document());
    EXPECT_TRUE(close(*editor->document()));
}

// Another window offers HTML and a JPEG file from a drag source; the real pointer drags them
// onto the rich-text page: the HTML goes in where it was dropped, the picture after it at its
// shown size, and the saved file has both. A JPEG file dragged alone inserts nothing and leaves
// the document as it was.
TEST_F(EditorWindowTest, ADropOfHTMLAndAJPEGFileGoesInAtTheDropPointAndAFileAloneDoesNot)
{
    auto image = platform::graphics::UIImage::imageWithPixels(300, 240, std::vector<std::uint8_t>(std::size_t{4} * 300 * 240, 200));
    const fs::path jpeg = root / "dropped photo.jpg";
    ASSERT_TRUE(fd::writeFileAtomically(jpeg.string(), *image->dataForJPEGRepresentation(0.9), nullptr));
    char* uri = g_filename_to_uri(jpeg.c_str(), nullptr, nullptr);
    const std::string fileURI = uri;
    g_free(uri);
    write("dropped.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 First line.\\par Second line.\\par}");
    auto editor = open("dropped.rtf");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    auto window = controller->windowForDocument(document.get());
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitForSave(*document) || !document->hasUnsavedChanges());

    // The source: a small window beside the editor's with a drag source over its content.
    struct Source {
        std::shared_ptr<ui::UIWindow> window;
        std::shared_ptr<ui::UIView> handle;
    };
    auto makeSource = [&](const std::vector<std::pair<std::string, std::string>>& offered) {
        auto controller = std::make_shared<ui::UIViewController>();
        auto handle = std::make_shared<ui::UIView>(ui::CGRectMake(10, 10, 120, 80));
        controller->view()->addSubview(handle);
        auto sourceWindow = showWindow(controller, {140, 100});
        GtkDragSource* drag = gtk_drag_source_new();
        std::vector<GdkContentProvider*> providers;
        for (const auto& [mime, bytes] : offered) {
            GBytes* data = g_bytes_new(bytes.data(), bytes.size());
            providers.push_back(gdk_content_provider_new_for_bytes(mime.c_str(), data));
            g_bytes_unref(data);
        }
        GdkContentProvider* content = gdk_content_provider_new_union(providers.data(), providers.size());
        gtk_drag_source_set_content(drag, content);
        g_object_unref(content);
        gtk_widget_add_controller(handle->widget(), GTK_EVENT_CONTROLLER(drag));
        xdotool({"windowmove", "--sync", xWindowId(GTK_NATIVE(sourceWindow->gtkWindow())), "900", "0"});
        settle(0.3);
        return Source{sourceWindow, handle};
    };
    auto& engine = dynamic_cast<platform::web::WebKitPageEngine&>(editor->webViewEditor()->realWebView());
    GtkWidget* page = engine.widget();
    // The middle of the end of the first line, in the page widget's coordinates.
    auto endOfFirstLine = [&] {
        std::string where = js(*editor, "var p=document.querySelector('#paragraph').firstElementChild;var r=document.createRange();"
                                        "r.selectNodeContents(p);var b=r.getBoundingClientRect();Math.round(b.right-2)+','+Math.round(b.top+b.height/2)");
        const double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(page));
        auto comma = where.find(',');
        return std::pair<double, double>{std::stod(where.substr(0, comma)) * zoom, std::stod(where.substr(comma + 1)) * zoom};
    };
    auto dragOnto = [&](Source& source, std::pair<double, double> at) {
        ASSERT_TRUE(focusWindow(*source.window));
        std::string from = xWindowId(GTK_NATIVE(source.window->gtkWindow()));
        std::string target = xWindowId(gtk_widget_get_native(page));
        std::vector<std::string> start = xPoint(source.handle->widget(), 60, 40);
        ASSERT_FALSE(start.empty());
        ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", from, start[0], start[1], "mousedown", "1"}));
        for (int step = 1; step <= 6; ++step) {
            ASSERT_TRUE(xdotool({"mousemove", "--window", from, std::to_string(std::stoi(start[0]) - 8 * step), start[1]}));
            settle(0.05);
        }
        for (int step = 3; step >= 0; --step) {
            std::vector<std::string> end = xPoint(page, at.first + step, at.second);
            ASSERT_TRUE(xdotool({"mousemove", "--window", target, end[0], end[1]}));
            settle(0.1);
        }
        ASSERT_TRUE(xdotool({"mouseup", "1"}));
    };

    // A JPEG file alone: refused; the page and the document stay as they were.
    {
        auto source = makeSource({{"text/uri-list", fileURI + "\r\n"}, {"text/plain;charset=utf-8", jpeg.string()}});
        const std::string before = js(*editor, "document.getElementById('content').innerHTML");
        dragOnto(source, endOfFirstLine());
        settle(1.0);
        EXPECT_EQ(js(*editor, "document.getElementById('content').innerHTML"), before);
        EXPECT_FALSE(document->hasUnsavedChanges());
        source.window->close();
    }

    // HTML with the file: the HTML at the end of the first line, then the picture.
    auto source = makeSource({{"text/html", "<b>Dropped words</b>"}, {"text/uri-list", fileURI + "\r\n"}});
    dragOnto(source, endOfFirstLine());
    const std::string firstLine = "document.querySelector('#paragraph').firstElementChild.innerText";
    EXPECT_TRUE(waitUntil([&] { return plain(js(*editor, firstLine)).find("First line.Dropped words") != std::string::npos; }, 10))
        << js(*editor, "document.getElementById('content').innerHTML");
    const std::string pictures = "Array.prototype.map.call(document.querySelectorAll('#content img'),function(i){return i.complete&&i.naturalWidth?i.naturalWidth+'x'+i.naturalHeight+' '+i.width+'x'+i.height:'-';}).join()";
    EXPECT_TRUE(waitUntil([&] { return js(*editor, pictures) == "300x240 150x120"; }, 10)) << js(*editor, pictures);
    const std::string html = js(*editor, "document.getElementById('content').innerHTML");
    EXPECT_LT(html.find("Dropped words"), html.find("<img")) << html;
    EXPECT_EQ(html.find("dropped photo"), std::string::npos) << "the dropped file is not named in the page";
    EXPECT_EQ(html.find("file:"), std::string::npos) << html;
    EXPECT_EQ(js(*editor, "document.querySelectorAll('#content a').length"), "0") << "the web view took no part";
    settle(0.3);
    writeScreenshot("dropped", *document);
    source.window->close();
    EXPECT_TRUE(waitUntil([&] {
        auto saved = savedBytes("dropped.rtf");
        return saved.find("Dropped words") != std::string::npos && saved.find("\\pict") != std::string::npos;
    }, 20)) << savedBytes("dropped.rtf").substr(0, 600);
    EXPECT_TRUE(close(*document));
}

// Three footnotes; a real Backspace takes out the second: the others read [1] [2]; undo brings
// it back as [2] between them, redo takes it out again. In the rich-text page and the LK page.
TEST_F(EditorWindowTest, FootnoteNumbersFollowBackspaceUndoAndRedo)
{
    write("feet.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 Notes\\par}");
    write("feet.lktext", fd::rawDeflate("<p>Notes</p>"));
    for (const char* fileName : {"feet.rtf", "feet.lktext"}) {
        SCOPED_TRACE(fileName);
        auto editor = open(fileName);
        ASSERT_TRUE(editor);
        auto document = editor->document();
        const bool lk = editor->variant() != EditorVariant::Text;
        const std::string doc = lk ? "tinymce.activeEditor.getDoc()" : "document";
        const std::string numbers = "Array.prototype.map.call(" + doc + ".querySelectorAll('object.footnote'),function(o){return o.textContent.replace(/\\uFEFF/g,'');}).join(' ')";
        auto& insertions = editor->insertions();
        focusEnd(*editor);
        for (const char* word : {" one", " two", " three"}) {
            typeAndSee(*editor, word);
            insertions.insertNewFootnote();
            settle(0.3);
            if (insertions.footnotePopover()) // shown near the page's edge
                insertions.footnotePopover()->doneButton();
        }
        ASSERT_TRUE(waitUntil([&] { return js(*editor, numbers) == "[1] [2] [3]"; }, 5)) << js(*editor, numbers);

        // The caret just after the second marker, then Backspace until the marker is gone.
        focusEnd(*editor);
        js(*editor, lk ? "var ed=tinymce.activeEditor;var o=ed.getDoc().querySelectorAll('object.footnote')[1];var h=o.closest('span')||o;"
                         "var r=ed.getDoc().createRange();r.setStartAfter(h);r.collapse(true);ed.selection.setRng(r);true"
                       : "var o=document.querySelectorAll('object.footnote')[1];var h=o.closest('span')||o;var r=document.createRange();"
                         "r.setStartAfter(h);r.collapse(true);var s=getSelection();s.removeAllRanges();s.addRange(r);true");
        const std::string count = doc + ".querySelectorAll('object.footnote').length";
        // (A marker with invisible characters beside it may take a press for them first.)
        for (int i = 0; i < 3 && js(*editor, count) == "3"; ++i) {
            ASSERT_TRUE(realkeys::press("BackSpace"));
            editor->waitForThePageToTakeItsKeys();
            waitUntil([&] { return js(*editor, count) != "3"; }, 2);
        }
        EXPECT_TRUE(waitUntil([&] { return js(*editor, numbers) == "[1] [2]"; }, 5)) << js(*editor, numbers) << js(*editor, lk ? "tinymce.activeEditor.getBody().innerHTML" : "document.getElementById('content').innerHTML");
        EXPECT_NE(plain(js(*editor, commandsFor(editor->variant()).text)).find("three"), std::string::npos) << "only the marker went";

        for (int i = 0; i < 3 && js(*editor, count) == "2"; ++i) {
            editor->undoAction();
            waitUntil([&] { return js(*editor, count) != "2"; }, 2);
        }
        EXPECT_TRUE(waitUntil([&] { return js(*editor, numbers) == "[1] [2] [3]"; }, 5)) << js(*editor, numbers);
        editor->redoAction();
        EXPECT_TRUE(waitUntil([&] { return js(*editor, numbers) == "[1] [2]"; }, 5)) << js(*editor, numbers);
        EXPECT_TRUE(close(*document));
    }
}

// Two open documents whose names give one picture folder: closing one leaves the folder to the
// other; closing the last removes it, and no other document's folder.
TEST_F(EditorWindowTest, ClosingRemovesThePictureFolderOnlyWhenNoOpenDocumentUsesIt)
{
    const std::string picture = "{\\pict\\pngblip\\picw2\\pich2 89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a73000000114944"
                                "4154789c63f8cfc0004460e23f03001df003fda03309890000000049454e44ae426082}";
    for (const char* name : {"shared.rtf", "shared?.rtf"})
        write(name, "{\\rtf1\\ansi{\\fonttbl{\\f0 Helvetica;}}\\f0 A picture " + picture + " here.\\par}");
    auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    ASSERT_TRUE(data);
    ASSERT_EQ(imageFolderName("shared?.rtf"), imageFolderName("shared.rtf"));
    const fs::path shared = fs::path(data->path()) / imageFolderName("shared.rtf");
    const fs::path other = fs::path(data->path()) / "other";
    fs::create_directories(other);
    std::ofstream((other / "kept.png").string()) << "another document's picture";

    auto first = open("shared.rtf");
    ASSERT_TRUE(first);
    auto second = open("shared?.rtf");
    ASSERT_TRUE(second);
    EXPECT_TRUE(fs::exists(shared));
    auto firstDocument = first->document(), secondDocument = second->document();
    first.reset();
    second.reset();
    EXPECT_TRUE(close(*secondDocument));
    settle(0.5);
    EXPECT_TRUE(fs::exists(shared)) << "the other open document still shows its pictures from there";
    EXPECT_TRUE(close(*firstDocument));
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(shared); }, 5)) << "the last one closed takes the folder";
    EXPECT_TRUE(fs::exists(other / "kept.png"));
}

// Reading aloud in the LK editor: the edit menu offers Pause and Cancel, then Resume and
// Cancel, and the page's speechSynthesis answers the reading (the tools row reads it); a real
// click on the page is the editor's tap, and a pinch's end steps the text zoom.
TEST_F(EditorWindowTest, ReadingAloudHasItsMenuThePageAnswersItAndThePageTakesTapsAndPinches)
{
    auto sink = std::make_shared<platform::media::SpeechBufferSink>();
    platform::media::AVSpeechSynthesizer::setSinkFactory([sink] { return sink; });
    write("aloud.lktext", fd::rawDeflate("<p>The quick brown fox jumps over the lazy dog and runs on into the long grass.</p>"));
    auto editor = open("aloud.lktext");
    ASSERT_TRUE(editor);
    auto document = editor->document();
    auto& menu = ui::UIMenuController::sharedMenuController();
    EXPECT_EQ(js(*editor, "String(speechSynthesis.speaking)"), "false");

    editor->readAloudText("The quick brown fox jumps over the lazy dog and runs on into the long grass");
    EXPECT_TRUE(waitUntil([&] { return menu.isMenuVisible(); }, 5));
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"Pause", "Cancel"}));
    EXPECT_TRUE(waitUntil([&] { return editor->pageSaysSpeaking(); }, 5));
    settle(0.3);
    writeScreenshot("read-aloud-menu", *document);

    ASSERT_TRUE(menu.chooseItemWithTitle("Pause"));
    EXPECT_TRUE(waitUntil([&] { return js(*editor, "String(speechSynthesis.paused)") == "true"; }, 5));
    EXPECT_TRUE(editor->pageSaysSpeaking());
    EXPECT_TRUE(waitUntil([&] { return menu.visibleItemTitles() == std::vector<std::string>{"Resume", "Cancel"}; }, 5));
    ASSERT_TRUE(menu.chooseItemWithTitle("Cancel"));
    EXPECT_TRUE(waitUntil([&] { return !editor->pageSaysSpeaking() && !menu.isMenuVisible(); }, 5));
    EXPECT_FALSE(editor->isSpeaking());
    platform::media::AVSpeechSynthesizer::setSinkFactory(nullptr);

    // A real click on the page: the editor's tap, at the click's place in the page.
    // The page's widget: the first in the editor view's column (the find bar's row is under it).
    GtkWidget* column = editor->view()->contentWidget();
    GtkWidget* page = column ? gtk_widget_get_first_child(column) : nullptr;
    ASSERT_TRUE(page);
    auto at = xPoint(page, 200, 150);
    ASSERT_FALSE(at.empty());
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "--window", xWindowId(gtk_widget_get_native(page)), at[0], at[1], "click", "1"}));
    EXPECT_TRUE(waitUntil([&] { return std::abs(editor->touchPointEditor.x - 200) < 2 && std::abs(editor->touchPointEditor.y - 150) < 2; }, 5))
        << editor->touchPointEditor.x << ", " << editor->touchPointEditor.y;

    // The page's pinch: only its end steps the zoom, from 100 % to the next step out.
    GtkGesture* zoom = nullptr;
    GListModel* controllers = gtk_widget_observe_controllers(page);
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && !zoom; ++i) {
        auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
        if (GTK_IS_GESTURE_ZOOM(controller))
            zoom = GTK_GESTURE(controller);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_TRUE(zoom);
    const auto before = editor->documentTextZoomPercent();
    g_signal_emit_by_name(zoom, "begin", nullptr);
    g_signal_emit_by_name(zoom, "scale-changed", 1.6);
    settle(1.2);
    EXPECT_EQ(editor->documentTextZoomPercent(), before);
    g_signal_emit_by_name(zoom, "end", nullptr);
    EXPECT_NE(editor->documentTextZoomPercent(), before);
    EXPECT_TRUE(close(*document));
}

} // namespace
} // namespace quill::testing
