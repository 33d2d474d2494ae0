/*
 * Opens editors on real browser pages and checks what a document finds there: the page components,
 * the bundled fonts, tolerance of hostile markup and room for large text. Two of the tests walk a
 * shared table with one sample document per editor variant. Documents go in through
 * documentWithText and openEditor, which returns only once the page has reported ready, and
 * results come back as strings from scripts run in the page. The hostile test reuses one view for
 * a whole series of documents, so there each editor has to let go of the view before the next
 * takes it.
 */
#include "EditorBrowserTest.h"

#include "../HostileInputs.h"

namespace quill::editor {
namespace {

// The name is the trace label, the stem of the document's file name and the screenshot's file
// name, so two kinds with one name would overwrite each other's picture.
struct PageKind {
    EditorVariant variant;
    const char* name;
    const char* document;
};

// The rich-text markup is compared verbatim with the page's innerHTML, so it has to be written
// exactly as a browser serialises it.
const PageKind kinds[] = {
    {EditorVariant::Text, "rich-text", "<p>Rich text with <b>bold</b> and <i>italic</i> words.</p><p>Second paragraph.</p>"},
    {EditorVariant::LKText, "lk-text",
     "<p>LK text with <b>bold</b> words.</p><ul class='tox-checklist'><li>open item</li><li class='tox-checklist--checked'>done item</li></ul>"},
    {EditorVariant::LKOutline, "lk-outline",
     "<div id='noteDate' style='font-family: Cousine, Arial,sans-serif; font-size: 18pt;'>&nbsp;&nbsp;&nbsp;Dec 18, 2026</div><ul id='left-tree'>"
     "<li class='tree-branch branch-level-1' data-id='1' data-parent='0' data-level='1' style='z-index: 10; --tree-sortable-branch-left-shift: 0px; "
     "--tree-sortable-children-left-shift: 0px;'><div class='contents'><span class='branch-path' style='display: none;'></span><div class='branch-wrapper'>"
     "<div class='left-sidebar'><div class='branch-drag-handler ui-sortable-handle' contenteditable='false'>\u25CF</div></div><div class='branch-title' "
     "id='1'>First branch</div></div></div><span class='children-bus' style='height:1px;'></span></li></ul>"},
};

using EditingPagesBrowserTest = EditorBrowserTest;

TEST_F(EditingPagesBrowserTest, EachTemplateLoadsWithItsComponentsAndNoPageError)
{
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        auto editor = openEditor(kind.variant, documentWithText(std::string(kind.name) + ".html", kind.document));
        ASSERT_TRUE(editor);
        EXPECT_EQ(pageErrors(*editor), "");
        if (kind.variant == EditorVariant::Text) {
            EXPECT_EQ(js(*editor, "document.getElementById('paragraph').innerHTML"), kind.document);
            EXPECT_EQ(js(*editor, "document.compatMode"), "BackCompat");
            // The typeof answers are joined without a separator; a missing JSL would turn the
            // result into "undefinedobjectfunction".
            EXPECT_EQ(js(*editor, "typeof JSL + typeof rangy + typeof initXEditor"), "objectobjectfunction");
        } else {
            EXPECT_EQ(js(*editor, "tinymce.activeEditor.initialized"), "true");
            EXPECT_EQ(js(*editor, "typeof tinymce.activeEditor.plugins.checklist + typeof tinymce.activeEditor.plugins.wordcount"), "objectobject");
            // A script without an answer also yields "", so this fails both for an empty editor
            // and for a failed call.
            EXPECT_NE(js(*editor, "tinymce.activeEditor.getContent()"), "");
        }
        if (kind.variant == EditorVariant::LKOutline)
            EXPECT_EQ(js(*editor, "typeof leftSortable.addNewBranchWithContent + typeof jQuery.fn.sortable"), "functionfunction");
        screenshot(*editor, kind.name);
    }
}

TEST_F(EditingPagesBrowserTest, FontsOfTheFontTableLoadThroughMyFontURLs)
{
    auto editor = openEditor(EditorVariant::Text, documentWithText("fonts.html", "<p style='font-family:Cousine'>Cousine text</p>"));
    ASSERT_TRUE(editor);
    EXPECT_NE(editor->fontCSS().find("@font-face     {font-family:'Liberation Serif';src:url('myFont://LiberationSerif-Regular.ttf');}\n"),
              std::string::npos);
    EXPECT_NE(editor->fontCSS().find("@font-face     {font-family:'LiberationSerif';src:url('myFont://LiberationSerif-Regular.ttf');}\n"),
              std::string::npos);
    // The promise settles after the script has returned, so its outcome is parked in a global and
    // polled. The number is the count of faces loaded: "1" is the one rule for that family, "0"
    // would mean that no rule matched, and a rejection leaves a "failed" text.
    js(*editor, "window.fontResult = ''; document.fonts.load(\"16px 'LiberationSerif'\").then(function (f) { window.fontResult = String(f.length); },"
                " function (e) { window.fontResult = 'failed ' + e; }); ''");
    std::string result;
    waitUntil([&] { return !(result = js(*editor, "window.fontResult")).empty(); });
    EXPECT_EQ(result, "1");
}

TEST_F(EditingPagesBrowserTest, HostileDocumentsDoNothing)
{
    for (const auto& kind : kinds) {
        // One view per page kind: each document is a new page (and a new editor) in it.
        auto view = makeEditingView();
        ASSERT_TRUE(view);
        for (const auto& document : hostile::documents()) {
            SCOPED_TRACE(std::string(kind.name) + ": " + document.name);
            auto editor = openEditor(kind.variant, documentWithText("hostile.html", document.html), view);
            ASSERT_TRUE(editor);
            // A navigation would replace the window and lose this marker, and the later read would
            // give "undefined" instead of "42".
            js(*editor, "window.pageMarker = 42;");
            // A tap on every link and image of the document, as a person would.
            js(*editor, "var d = window.tinymce && tinymce.activeEditor ? tinymce.activeEditor.getDoc() : document;"
                        "Array.prototype.forEach.call(d.querySelectorAll('a, img'), function (e) { e.click(); });");
            settle(0.3);
            // Looks in the top window and in the editor's own window, since a script could have
            // run in either; the plain page has no second window and contributes the literal
            // 'undefined'.
            EXPECT_EQ(js(*editor, "typeof window.pwned + (window.tinymce && tinymce.activeEditor ? typeof tinymce.activeEditor.getWin().pwned : 'undefined')"),
                      "undefinedundefined");
            EXPECT_EQ(js(*editor, "String(window.pageMarker)"), "42");
            EXPECT_FALSE(editor->called("documentIsDirty"));
            for (const auto& call : editor->calls)
                EXPECT_FALSE(call.starts_with("openLinkInViewer") || call.starts_with("openInWebViewWithPath")) << call;
            // The fixture keeps each opened editor until TearDown, so this one must be detached
            // before the next editor is given the same view.
            editor->setWebViewEditor(nullptr);
        }
    }
}

TEST_F(EditingPagesBrowserTest, ALargeDocumentIsReadyAndPulledWhole)
{
    std::string text;
    while (text.size() < (1u << 20))
        text += "<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do eiusmod tempor.</p>";
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText}) {
        auto editor = openEditor(variant, documentWithText("large.html", text));
        ASSERT_TRUE(editor);
        std::string pulled = variant == EditorVariant::Text ? js(*editor, "document.getElementById('paragraph').innerHTML")
                                                            : js(*editor, "tinymce.activeEditor.getContent()");
        // Compares sizes because the markup may be written a little differently on the way out;
        // for 1,048,576 bytes, more than 943,718 must return.
        EXPECT_GT(pulled.size(), text.size() * 9 / 10);
        EXPECT_EQ(pageErrors(*editor), "");
    }
}

} // namespace
} // namespace quill::editor
