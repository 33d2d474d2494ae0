/*
 * Runs the scripts of the editing pages against a live browser and compares their answers, then
 * takes whole documents from file to page and back to file. The script tests feed tables of rows
 * to runTable, which evaluates them one after another in the same page, so a row often builds on
 * the selection, content or search left by the one before. The end-to-end tests open a file, show
 * it in an editor, change it, save it and read the bytes again. For that the document must present
 * the very editor that is on the page, which is arranged by installing an editor maker for a
 * moment.
 */
#include "EditorBrowserTest.h"

#include "platform/foundation/Compression.h"

namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;

using PageScriptsBrowserTest = EditorBrowserTest;

// One script and its answer as text: the value of the script's last expression is compared, so
// numbers and booleans appear as strings. The first field is only printed when the comparison
// fails.
struct Row {
    const char* what;
    std::string script;
    std::string expected;
};

// Rows share one page and run in order. A mismatch does not stop the table, so a first failure can
// bring down later rows that rely on its effect.
void runTable(RecordingEditor& editor, const std::vector<Row>& rows)
{
    for (const auto& row : rows)
        EXPECT_EQ(EditorBrowserTest::js(editor, row.script), row.expected) << row.what;
}

// Puts the caret (or a selection) into a text node of the edited document.
const std::string Select =
    "function select(node, start, end) { var d = node.ownerDocument; var r = d.createRange(); r.setStart(node, start); r.setEnd(node, end === undefined ? start : end);"
    " var s = d.defaultView.getSelection(); s.removeAllRanges(); s.addRange(r); }";

TEST_F(PageScriptsBrowserTest, TheContentEditablePageFunctionsActOnRealSelections)
{
    // Both footnotes start out as [9], so that renumbering to [1] and [2] is visible in each of
    // them. The second note's text holds an escaped tag, which has to stay escaped in the footnote
    // table.
    auto editor = openEditor(EditorVariant::Text,
                             documentWithText("functions.html",
                                              "<p id='a'>Hello world</p><p id='b'>Link <a href='https://example.org/x#part'>here</a>.</p>"
                                              "<p>Note<span contenteditable='false'><sup><object id='footnote_A1' class='footnote' data-content='First note'>"
                                              "\uFEFF[9]</object></sup></span> and<span contenteditable='false'><sup><object id='footnote_B2' class='footnote' "
                                              "data-content='Second &lt;b&gt;'>\uFEFF[9]</object></sup></span>.</p>"
                                              "<p><img id='vellumix_555' src='none.png' width='10' height='10'></p>"));
    ASSERT_TRUE(editor);
    // The helper is stored on the window so that the scripts of the rows, evaluated separately,
    // can call it. Focus goes to the editable element first, because selections and editing
    // commands work on what is focused.
    js(*editor, Select + "; window.select = select; document.getElementById('content').focus(); ''");
    // The order of the rows matters. The caret row saves the "Hello" selected by the row before
    // it, moves to another paragraph and expects "Hello" back. The paste goes in at offset 11, the
    // end of "Hello world", which gives "Hello world!", and the appended "undefined" shows that
    // neither the image's error handler nor the script element set the global. The image rows act
    // on one image until it is deleted, and the indent row runs with the caret that the line
    // spacing row left in the first paragraph.
    runTable(*editor, {
        {"caret point", "select(document.getElementById('a').firstChild, 5); /^\\{\\d+, \\d+\\}$/.test(getCaretEditorPosition())", "true"},
        {"no link at the caret", "isALink()", ""},
        {"link at the caret", "select(document.querySelector('#b a').firstChild, 1); isALink()", "https://example.org/x#part"},
        {"footnotes renumbered", "updateFootnoteIndex(); Array.prototype.map.call(document.querySelectorAll('object.footnote'), function (o) "
                                 "{ return o.textContent; }).join()", "\uFEFF[1],\uFEFF[2]"},
        {"footnote table", "insertFootnoteTable()", "<p>[1] First note</p><p>[2] Second &lt;b&gt;</p>"},
        {"has footnotes", "hasFootnotes()", "YES"},
        {"selection as HTML", "select(document.getElementById('a').firstChild, 0, 5); getSelectionHtml() + '|' + window.getSelection().toString()", "Hello|Hello"},
        {"caret saved and restored", "saveCaretSelection(); select(document.getElementById('b').firstChild, 0); restoreCaretSelection(); "
                                     "window.getSelection().toString()", "Hello"},
        {"pasted markup runs no script", "select(document.getElementById('a').firstChild, 11); pasteHtmlAtCaret('<b>!</b><img src=x "
                                         "onerror=\"window.pwned=1\"><script>window.pwned=1</script>', false); "
                                         "document.getElementById('a').textContent + typeof window.pwned", "Hello world!undefined"},
        {"image resized", "resizeImageAtTo(0, 0, 40, 30); var i = document.getElementById('vellumix_555'); i.width + 'x' + i.height", "40x30"},
        {"image wrapped", "wrapLeftImage(); document.getElementById('vellumix_555').style.cssFloat", "left"},
        {"image centred", "centerImage(); document.getElementById('vellumix_555').style.marginLeft", "auto"},
        {"image deleted", "deleteImage(); String(!!document.getElementById('vellumix_555'))", "false"},
        {"line spacing", "select(document.getElementById('a').firstChild, 1); modifyLineSpacing(2); document.getElementById('a').style.lineHeight", "2"},
        {"first line indent", "modifyFirstLineIndent(1.5); document.getElementById('a').style.textIndent", "1.5cm"},
        {"font size in pixels", "select(document.getElementById('a').firstChild, 0, 5); changeFont(30); getCurrentFontSize()", "30"},
        {"stylesheet added", "addcss('#a { letter-spacing: 3px; }'); getComputedStyle(document.getElementById('a')).letterSpacing", "3px"},
    });
}

// Matches are drawn with the browser's CSS highlights, which mark ranges without adding elements.
// That is why innerHTML can be compared before and after a search, and why the number of
// highlights can be read from CSS.highlights.
TEST_F(PageScriptsBrowserTest, TheSearchCountsLimitsAndReplacesWithoutTouchingTheDocument)
{
    auto editor = openEditor(EditorVariant::Text, documentWithText("search.html", "<p id='a'>One fish, two fish, red fish, blue fish.</p><p>Fishy.</p>"));
    ASSERT_TRUE(editor);
    // The first count is 5: four times "fish" in the first paragraph and once in "Fishy". For a
    // replacement the row calls JSL.replace and then performs the insertion itself through
    // execCommand. The limit row offers 10050 matches and gets 9999. From there on each row writes
    // its own paragraph content. In the case folding row, lower-casing turns each of the two
    // dotted capitals into two code units, so an offset taken from the folded text would be 5
    // where the real one is 3. The last row ends with "false" because no match is left to replace.
    runTable(*editor, {
        {"loaded", "JSL.main(); String(searchCodeLoaded)", "true"},
        {"count, case ignored", "JSL.setKW('fish')", "5"},
        {"highlights stay out of the HTML", "var before = document.getElementById('content').innerHTML; JSL.setKW('fish'); JSL.next(1, true); "
                                            "String(document.getElementById('content').innerHTML === before)", "true"},
        {"nothing found", "JSL.setKW('whale')", "0"},
        {"empty text", "JSL.setKW('')", "0"},
        {"a replacement is one edit", "JSL.setKW('fish'); JSL.replace('cat'); document.execCommand('insertHTML', false, '<span>cat</span>'); "
                                      "document.getElementById('a').textContent", "One cat, two fish, red fish, blue fish."},
        {"the next match follows", "JSL.nextReplace(1); JSL.replace('dog'); document.execCommand('insertHTML', false, '<span>dog</span>'); "
                                   "document.getElementById('a').textContent", "One cat, two dog, red fish, blue fish."},
        {"cleared", "JSL.clear(); String(CSS.highlights.has('jsl-hit'))", "false"},
        {"limit", "document.getElementById('paragraph').textContent = 'ab '.repeat(10050); JSL.setKW('ab')", "9999"},
        // Literal, across inline elements, never across paragraphs or into hidden text.
        {"across inlines", "document.getElementById('paragraph').innerHTML = '<p>a bo<b>ld</b> word</p><p>bo</p><p>ld</p><p style=\"display:none\">bold</p>'; "
                           "JSL.setKW('BOLD') + '|' + CSS.highlights.get('jsl-hit').size", "1|1"},
        {"literal pattern text", "document.getElementById('paragraph').innerHTML = '<p>x.*+?^${}()|[]\\\\1 $& xx</p>'; "
                                 "'' + JSL.setKW('.*+?^${}()|[]\\\\1') + JSL.setKW('$&') + JSL.setKW('.')", "111"},
        {"apostrophes alike", "document.getElementById('paragraph').innerHTML = '<p>it\u2019s it\\'s it\u2018s</p>'; JSL.setKW(\"it's\")", "3"},
        {"positions after case folding", "document.getElementById('paragraph').innerHTML = '<p>\u0130\u0130 cat</p>'; JSL.setKW('cat'); "
                                         "var r = JSL.hits[0]; r.toString() + r.startOffset", "cat3"},
        {"replace all keeps the spaces", "document.getElementById('paragraph').innerHTML = '<p>a cat and a cat and a cat end</p>'; var n = JSL.setKW('cat'); "
                                         "for (var i = 0; i < n; i++) { JSL.replace('dog'); document.execCommand('insertHTML', false, 'dog'); JSL.next(1, true); } "
                                         "JSL.replace('x') + '|' + document.getElementById('paragraph').innerHTML",
         "false|<p>a dog and a dog and a dog end</p>"},
    });
}

TEST_F(PageScriptsBrowserTest, MessagesSentTogetherAllArriveInOrder)
{
    auto editor = openEditor(EditorVariant::Text, documentWithText("messages.html", "<p>x</p>"));
    ASSERT_TRUE(editor);
    // Calls recorded while the page was loading are dropped, since the whole list is compared
    // below.
    editor->calls.clear();
    // Three messages leave within one script, so a later one could displace an earlier one that is
    // not yet delivered. The footnote message also shows how its fragment is split: the last two
    // numbers become separate arguments, while the underscore inside "footnote_Q" stays part of
    // the id.
    js(*editor, "rteSend('rte://cutEvent'); rteSend('rte://endSpeechUtteranceEvent'); rteSend('rte://showFootnote#footnote_Q_3_4'); ''");
    // If a message is lost the wait runs out after 5 seconds, and the comparison then shows which
    // one is absent.
    waitUntil([&] { return editor->calls.size() >= 3; }, 5);
    EXPECT_EQ(editor->calls, (std::vector<std::string>{"documentIsDirty", "hideMenu", "showFootnoteWithId footnote_Q 3 4"}));
}

TEST_F(PageScriptsBrowserTest, LKCommandsReachTheEditedTextThroughTheTopWindow)
{
    auto editor = openEditor(EditorVariant::LKText, documentWithText("lk.html", "<p>alpha beta gamma</p>"));
    ASSERT_TRUE(editor);
    // The helper takes the document and window from the node it is given, so though it is defined
    // in the top window it can select inside the editor's own document.
    js(*editor, Select + "; window.select = select; tinymce.activeEditor.focus(); ''");
    // The rows call functions of the top window while the text lives in the editor's document, so
    // an answer like "alpha" shows that the call got through. The word move starts at offset 0 and
    // stops at 5, behind "alpha". The check box is hit 10 pixels left of the item's edge; the next
    // row clicks 10 pixels inside it and expects the item to be still checked, where a second
    // toggle would have cleared it. In the link rows the ampersand returns as &amp; because the
    // content is serialised HTML.
    runTable(*editor, {
        {"selection", "select(tinymce.activeEditor.getBody().firstChild.firstChild, 0, 5); window.getSelection().toString()", "alpha"},
        {"selection HTML", "getSelectionHtml()", "alpha"},
        {"rangy word move", "window.getSelection().collapseToStart(); rangy.getSelection().move('word', 1); "
                            "tinymce.activeEditor.selection.getRng().startOffset", "5"},
        {"search in the editor", "JSL.setKW('beta')", "1"},
        {"content untouched", "tinymce.activeEditor.getContent()", "<p>alpha beta gamma</p>"},
        {"the save pull", "var style = tinymce.activeEditor.getDoc().getElementById('tinymce').getAttribute('style');"
                          "var pulled = tinymce.activeEditor.getContent() + '<div id=\"bodyStyle\" style=\"visibility: hidden;display: none;' + style + '\"></div>';"
                          "String(pulled.startsWith('<p>alpha beta gamma</p><div id=\"bodyStyle\" style=\"visibility: hidden;display: none;'))",
         "true"},
        {"a tap on a check box checks it", "tinymce.activeEditor.setContent('<ul class=\"tox-checklist\"><li id=\"item\">task</li></ul>');"
                                            "var li = tinymce.activeEditor.getDoc().getElementById('item'); var r = li.getBoundingClientRect();"
                                            "li.dispatchEvent(new (tinymce.activeEditor.getWin().MouseEvent)('click', {bubbles: true, clientX: r.left - 10, clientY: r.top + 4}));"
                                            "li.className + ' ' + tinymce.activeEditor.isDirty()", "tox-checklist--checked true"},
        {"a tap on its text does not", "var li = tinymce.activeEditor.getDoc().getElementById('item'); var r = li.getBoundingClientRect();"
                                       "li.dispatchEvent(new (tinymce.activeEditor.getWin().MouseEvent)('click', {bubbles: true, clientX: r.left + 10, clientY: r.top + 4}));"
                                       "li.className", "tox-checklist--checked"},
        // The component's link dialog inserts through its link command: web addresses are kept,
        // script and data addresses are not (the saved HTML is what the component gives).
        {"a web link", "tinymce.activeEditor.setContent('<p>home</p>'); tinymce.activeEditor.selection.select(tinymce.activeEditor.getBody().firstChild);"
                       "tinymce.activeEditor.execCommand('mceInsertLink', false, 'https://example.com/?a=1&b=2#top');"
                       "tinymce.activeEditor.getContent()", "<p><a href=\"https://example.com/?a=1&amp;b=2#top\">home</a></p>"},
        {"no script link", "tinymce.activeEditor.setContent('<p>home</p>'); tinymce.activeEditor.selection.select(tinymce.activeEditor.getBody().firstChild);"
                           "tinymce.activeEditor.execCommand('mceInsertLink', false, 'JavaScript:alert(1)');"
                           "String(/script:/i.test(tinymce.activeEditor.getContent()))", "false"},
        {"no data link", "tinymce.activeEditor.setContent('<p>home</p>'); tinymce.activeEditor.selection.select(tinymce.activeEditor.getBody().firstChild);"
                         "tinymce.activeEditor.execCommand('mceInsertLink', false, 'data:text/html,<script>alert(1)</script>');"
                         "String(/data:/i.test(tinymce.activeEditor.getContent()))", "false"},
    });
}

TEST_F(PageScriptsBrowserTest, TheOutlineAddsIndentsOutdentsAndDragsBranchesInItsMarkup)
{
    auto editor = openEditor(EditorVariant::LKOutline,
                             documentWithText("outline.lkoutline",
                                              "<ul id='left-tree'><li class='tree-branch branch-level-1' data-id='1' data-parent='0' data-level='1' "
                                              "style='z-index: 10; --tree-sortable-branch-left-shift: 0px; --tree-sortable-children-left-shift: 0px;'>"
                                              "<div class='contents'><span class='branch-path' style='display: none;'></span><div class='branch-wrapper'>"
                                              "<div class='left-sidebar'><div class='branch-drag-handler ui-sortable-handle' contenteditable='false'>"
                                              "\u25CF</div></div><div class='branch-title' id='1'>One</div></div></div>"
                                              "<span class='children-bus' style='height:1px;'></span></li></ul>"));
    ASSERT_TRUE(editor);
    // Keeps the editor's document as d for the rows and the drag below, and puts the caret at the
    // end of "One", the branch that is present at the start.
    js(*editor, Select + "; window.select = select; var d = tinymce.activeEditor.getDoc(); window.d = d;"
                "select(d.getElementById('1').firstChild, 3); ''");
    // Prints each branch as id:parent:level:class in list order. Only direct children of the list
    // are read, because an indented branch stays a sibling in the markup and its place in the tree
    // is held by its attributes and level class. The handle class is removed so that it does not
    // affect the comparison.
    auto branches = "Array.prototype.map.call(d.querySelectorAll('#left-tree > li.tree-branch'), function (b) { return [b.getAttribute('data-id'),"
                    " b.getAttribute('data-parent'), b.getAttribute('data-level'), b.className.replace(' ui-sortable-handle', '')].join(':'); }).join(' ')";
    // The new branch gets id 2 at the top level. Indenting makes it 2:1:2, a child of branch 1 at
    // level 2, and the line element of branch 1 grows from its 1px to reach it; the saved markup
    // must show a height of at least two digits. Branch 1 has nothing above it to become its
    // parent, so indenting it answers false. The outdent row restores two top-level branches,
    // which is the state the drag below starts from.
    runTable(*editor, {
        {"added", "leftSortable.addNewBranchWithContent('<b>Two</b><img src=x onerror=\"window.pwned=1\">'); " + std::string(branches),
         "1:0:1:tree-branch branch-level-1 2:0:1:tree-branch branch-level-1"},
        {"its markup", "var b = d.querySelector('[data-id=\"2\"]'); [!!b.querySelector(':scope > .contents > .branch-path'), "
                       "b.querySelector('.branch-wrapper > .left-sidebar > .branch-drag-handler').getAttribute('contenteditable'), "
                       "b.querySelector('.branch-title').id, b.querySelector('.branch-title b').textContent, !!b.querySelector(':scope > .children-bus')].join()",
         "true,false,2,Two,true"},
        {"indented", "leftSortable.indent(d.querySelector('[data-id=\"2\"]')); " + std::string(branches),
         "1:0:1:tree-branch branch-level-1 2:1:2:tree-branch branch-level-2"},
        {"distance to the last child", "parseInt(d.querySelector('[data-id=\"1\"] > .children-bus').style.height) > 1", "true"},
        {"the saved tree keeps its markup", "var saved = tinymce.activeEditor.getContent(); [saved.indexOf('ui-sortable\"') < 0 && "
                                            "saved.indexOf('<ul id=\"left-tree\">') >= 0, /children-bus\" style=\"height: [1-9][0-9]+px/.test(saved)].join()",
         "true,true"},
        {"the first branch cannot be indented", "String(leftSortable.indent(d.querySelector('[data-id=\"1\"]')))", "false"},
        {"outdented", "leftSortable.outdent(d.querySelector('[data-id=\"2\"]')); " + std::string(branches),
         "1:0:1:tree-branch branch-level-1 2:0:1:tree-branch branch-level-1"},
        {"no script ran", "typeof tinymce.activeEditor.getWin().pwned + typeof window.pwned", "undefinedundefined"},
    });
    // A drag by the handle moves the second branch above the first.
    js(*editor, "var handle = d.querySelector('[data-id=\"2\"] .branch-drag-handler'); var r = handle.getBoundingClientRect(); var w = d.defaultView;"
                "function fire(type, x, y) { (type === 'mousedown' ? handle : d).dispatchEvent(new w.MouseEvent(type, {bubbles: true, cancelable: true,"
                " view: w, clientX: x, clientY: y, pageX: x, pageY: y, button: 0, which: 1})); }"
                "fire('mousedown', r.left + 2, r.top + 2); for (var i = 1; i <= 10; i++) fire('mousemove', r.left + 2, r.top + 2 - 4 * i);"
                "fire('mouseup', r.left + 2, r.top - 38); ''");
    // The pointer has gone up 40 pixels in ten steps, from 2 below the handle's top to 38 above
    // it. The order is read after a pause so that the drop can finish; ids, parents and levels are
    // expected to stay with their branches.
    settle(0.3);
    EXPECT_EQ(js(*editor, branches), "2:0:1:tree-branch branch-level-1 1:0:1:tree-branch branch-level-1");
}

// Documents open, are typed into through the browser's editing command and saved: the page's
// change reaches the editor as a dirty event and the saved file holds the typed text.
class EndToEndTest : public EditorBrowserTest {
protected:
    // Opens a file of the test folder and waits for the completion handler; the empty optional
    // tells "not called yet" from a reported failure. The result is null when opening fails.
    // Unlike documentWithText this does not store the document in the fixture, so the caller must
    // hold it while an editor uses it, because the editor refers to it weakly.
    std::shared_ptr<TextDocument> open(const std::string& name)
    {
        auto document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath((folder / name).string()));
        std::optional<bool> ok;
        document->openWithCompletionHandler([&](bool success, const fd::Error&) { ok = success; });
        EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }));
        return ok.value_or(false) ? document : nullptr;
    }

    // Writes the document over its own file and waits up to 60 seconds. False covers both a
    // reported failure and a handler that was not called, and either one has already been recorded
    // as a test failure here.
    bool save(const std::shared_ptr<TextDocument>& document)
    {
        std::optional<bool> ok;
        fd::Error error;
        document->saveToURL(document->fileURL(), platform::kestrin::UIDocumentSaveOperation::ForOverwriting, [&](bool success, const fd::Error& e) {
            ok = success;
            error = e;
        });
        EXPECT_TRUE(waitUntil([&] { return ok.has_value(); }, 60));
        EXPECT_TRUE(ok.value_or(false)) << error.message;
        return ok.value_or(false);
    }

    // The place argument is a script that sets the caret. The recorded calls are cleared after it
    // has run and before the text goes in, so that the dirty event waited for comes from the
    // typing and not from loading or focusing.
    void typeAtTheEnd(RecordingEditor& editor, const std::string& place, const std::string& text)
    {
        // The widget needs the keyboard focus as well as the page element, so that the editing
        // command has a focused target.
        gtk_widget_grab_focus(engineOf(*editor.webViewEditor()).widget());
        js(editor, place);
        editor.calls.clear();
        EXPECT_TRUE(editor.webViewEditor()->realWebView().executeEditingCommand("InsertText", text));
        EXPECT_TRUE(waitUntil([&] { return editor.called("documentIsDirty"); }, 10)) << "no dirty event";
        settle(0.2);
    }
};

TEST_F(EndToEndTest, TextTypedIntoEachPageIsSaved)
{
    writeFile("letter.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\\f0\\fs24 Dear reader,\\par}");
    // The two LK formats are HTML in a raw deflate stream. The hidden element at the end carries
    // the body's style; its 1cm margin is there to be found again in the saved file.
    writeFile("notes.lktext", fd::rawDeflate("<p>Notes begin.</p><div id=\"bodyStyle\" style=\"visibility: hidden;display: none;margin-top: 1cm;\"></div>"));
    writeFile("plan.lkoutline",
              fd::rawDeflate("<ul id='left-tree'><li class='tree-branch branch-level-1' data-id='1' data-parent='0' data-level='1'><div class='contents'>"
                             "<span class='branch-path' style='display: none;'></span><div class='branch-wrapper'><div class='left-sidebar'>"
                             "<div class='branch-drag-handler ui-sortable-handle' contenteditable='false'>\u25CF</div></div>"
                             "<div class='branch-title' id='1'>Plan</div></div></div><span class='children-bus' style='height:1px;'></span></li></ul>"));
    struct Case {
        const char* file;
        EditorVariant variant;
        std::string place;
    } cases[] = {
        {"letter.rtf", EditorVariant::Text,
         "var c = document.getElementById('content'); c.focus(); var s = getSelection(); s.selectAllChildren(document.getElementById('paragraph'));"
         " s.collapseToEnd(); ''"},
        {"notes.lktext", EditorVariant::LKText, "tinymce.activeEditor.focus(); tinymce.activeEditor.selection.select(tinymce.activeEditor.getBody(), true);"
                                               " tinymce.activeEditor.selection.collapse(false); ''"},
        {"plan.lkoutline", EditorVariant::LKOutline, "tinymce.activeEditor.focus(); var t = tinymce.activeEditor.getDoc().getElementById('1');"
                                                     " tinymce.activeEditor.selection.select(t, true); tinymce.activeEditor.selection.collapse(false); ''"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto document = open(c.file);
        ASSERT_TRUE(document);
        auto editor = openEditor(c.variant, document);
        ASSERT_TRUE(editor);
        EXPECT_EQ(pageErrors(*editor), "");
        // The document keeps the editor it presents, made by the maker of its kind.
        auto editorClass = c.variant == EditorVariant::Text     ? EditorClass::TextViewController
                           : c.variant == EditorVariant::LKText ? EditorClass::LKTextViewController
                                                                : EditorClass::LKOutlineViewController;
        // The maker hands out the editor that is already on the page, so the document saves from
        // the page being typed into and not from a second editor.
        setEditorMaker(editorClass, [editor](TextDocument&) { return editor; });
        auto made = c.variant == EditorVariant::Text     ? document->makeViewController()
                    : c.variant == EditorVariant::LKText ? document->makeLKTextViewController()
                                                         : document->makeLKOutlineViewController();
        // The maker holds a shared reference to this editor; removing it releases that and keeps
        // the next case from being given the wrong editor.
        setEditorMaker(editorClass, nullptr);
        ASSERT_EQ(made, editor);
        typeAtTheEnd(*editor, c.place, " typed by hand");
        ASSERT_TRUE(save(document));
        auto bytes = fd::readFile((folder / c.file).string(), nullptr);
        ASSERT_TRUE(bytes);
        // The RTF file is searched as it is, the other two after inflating. Data that cannot be
        // inflated becomes an empty string, so the search below fails instead of reading a missing
        // value.
        std::string saved = c.variant == EditorVariant::Text ? std::string(*bytes) : fd::rawInflate(*bytes, nullptr).value_or("");
        EXPECT_NE(saved.find("typed by hand"), std::string::npos) << saved.substr(0, 2000);
        if (c.variant == EditorVariant::Text)
            EXPECT_NE(saved.find("Dear reader,"), std::string::npos);
        // The text searched for stops before the closing quote, so further styles may follow the
        // margin.
        if (c.variant == EditorVariant::LKText)
            EXPECT_NE(saved.find("<div id=\"bodyStyle\" style=\"visibility: hidden;display: none;margin-top: 1cm;"), std::string::npos) << saved;
        // The file was written with single quotes, so finding double quotes shows markup that the
        // editor has written anew.
        if (c.variant == EditorVariant::LKOutline)
            EXPECT_NE(saved.find("class=\"tree-branch branch-level-1\""), std::string::npos) << saved;
    }
}

TEST_F(EndToEndTest, APageHeaderFromAnRTFFileIsSavedAsItCame)
{
    // The header is a group of its own in the RTF, with fields divided by double colons. Its last
    // field mixes angle brackets, an ampersand, quotes and a page number mark, which are
    // characters that HTML or RTF escaping could alter.
    writeFile("headed.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}"
                            "{\\*\\pageHeader Georgia::14px::center::red::1.5::YES::Chapter <one> & \"two\" :: [pagenumber]}"
                            "\\f0\\fs24 Body text.\\par}");
    auto document = open("headed.rtf");
    ASSERT_TRUE(document);
    auto settings = fd::UserDefaults::standardUserDefaults();
    // Opening the document leaves the header in the user defaults, which SetUp has replaced with
    // an in-memory store, so the value comes from this file and not from an earlier run.
    std::string control = settings->stringForKey("currentDocumentHeaderControl").value_or("");
    ASSERT_EQ(control, "Georgia::14px::center::red::1.5::YES::Chapter <one> & \"two\" :: [pagenumber]");
    auto editor = openEditor(EditorVariant::Text, document);
    ASSERT_TRUE(editor);
    // Read as text content on purpose: had the header been inserted as markup, "<one>" would have
    // become an element and vanished from the answer.
    EXPECT_EQ(js(*editor, "document.getElementById('pageHeader').textContent"), "Chapter <one> & \"two\" :: [pagenumber]");
    setEditorMaker(EditorClass::TextViewController, [editor](TextDocument&) { return editor; });
    document->makeViewController();
    setEditorMaker(EditorClass::TextViewController, nullptr);
    // Nothing is typed in this test, so the document is marked as changed by hand before it is
    // saved.
    document->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Done);
    ASSERT_TRUE(save(document));
    auto bytes = fd::readFile((folder / "headed.rtf").string(), nullptr);
    ASSERT_TRUE(bytes);
    // Looks for the complete group including its braces, so a lost field, an added escape or a
    // filled-in page number would make the test fail.
    EXPECT_NE(bytes->find("{\\*\\pageHeader Georgia::14px::center::red::1.5::YES::Chapter <one> & \"two\" :: [pagenumber]}"), std::string::npos)
        << *bytes;
}

} // namespace
} // namespace quill::editor
