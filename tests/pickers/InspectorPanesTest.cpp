/*
 * Checks the fixed tables of the panes, then drives EditorInspectors against an editor whose page
 * records the scripts it receives. A test prepares panes through configure or a show method, looks
 * up a slice by pane and kind, and acts on it as a person would. The outcome is read from the
 * scripts added since a noted count and from the document with its unsaved mark. Preparation has
 * to come first, because the slices are made by it. Header and footer values also travel the other
 * way, from scripted page answers into slices and preview.
 */
#include "editor/EditorFixture.h"

#include "platform/kestrin/KUIDocument.h"
#include "pickers/InspectorPanes.h"

#include <cmath>

// The inspectors' panes: their slices and heights, their preparation, and what each slice sends
// to the page of the three editors.
namespace quill::editor {
namespace {

using Kind = InspectorSliceKind;

TEST(InspectorPanesTableTest, PanesHoldTheirSlicesInOrderAtTheirHeights)
{
    EXPECT_EQ(slicesForPane(InspectorPane::TextFormat), (std::vector<Kind>{Kind::FontAttributes, Kind::ParagraphStyle, Kind::Font, Kind::Style}));
    EXPECT_EQ(slicesForPane(InspectorPane::TextColor), (std::vector<Kind>{Kind::TextColor, Kind::BackgroundColor, Kind::PaperColor}));
    EXPECT_EQ(slicesForPane(InspectorPane::HeaderFooter),
              (std::vector<Kind>{Kind::HeaderFont, Kind::HeaderStyle, Kind::HeaderTopMargin, Kind::HeaderTextColor}));
    EXPECT_EQ(slicesForPane(InspectorPane::InsertImage), (std::vector<Kind>{Kind::InsertImage, Kind::InsertPhoto}));
    EXPECT_EQ(slicesForPane(InspectorPane::TextLayout).size(), 10u);
    // Of the 17 tools only the first and the last two are pinned by position; index 15 is the one
    // before the last.
    const auto& tools = slicesForPane(InspectorPane::TextTools);
    ASSERT_EQ(tools.size(), 17u);
    EXPECT_EQ(tools.front(), Kind::Zoom);
    EXPECT_EQ(tools[15], Kind::TextActions);
    EXPECT_EQ(tools.back(), Kind::Style);

    // The last row takes its height from the NotEditing pane instead of a number, so those two
    // panes must stay equally high whatever the height is.
    struct Height {
        InspectorPane pane;
        int height;
        bool tinted;
    } heights[] = {{InspectorPane::TextFormat, 470, false},  {InspectorPane::TextFormatFromKeyboard, 400, false},
                   {InspectorPane::HeaderFooter, 520, true}, {InspectorPane::InsertItem, 280, true},
                   {InspectorPane::InsertImage, 184, true},  {InspectorPane::TextTools, inspectorHeight(InspectorPane::NotEditing), true}};
    for (const auto& row : heights) {
        EXPECT_EQ(inspectorHeight(row.pane), row.height) << paneTitle(row.pane);
        EXPECT_EQ(inspectorTinted(row.pane), row.tinted) << paneTitle(row.pane);
    }

    // The numbers matter as much as the labels. Further down, choose(1) on the paragraph slice
    // sends justifycenter and choose(2) on the header slice sends 'right', in step with Center 1
    // and Right 2.
    auto options = EditorInspectors::alignOptions();
    std::vector<std::pair<std::string, long>> expected = {{"Justify", 0}, {"Center", 1},        {"Right", 2},
                                                          {"Left", 3},    {"Right To Left", 4}, {"Left To Right", 5}};
    EXPECT_EQ(options, expected);
}

class InspectorPanesTest : public WebEditorControllerTest {
protected:
    // Makes the editor and opens its page, which the tests need before they call pageOf. The
    // caller keeps the returned pointer for as long as it uses the inspectors, which it holds only
    // by raw pointer.
    std::shared_ptr<WebEditorController> ready(EditorVariant variant)
    {
        auto editor = make(variant);
        openPage(*editor);
        return editor;
    }
    // Resets the unsaved mark, so that a later hasUnsavedChanges speaks only for what was done
    // since. It acts on the last document in the list, which in the loops over variants has to be
    // the newest editor's.
    void clean() { documents.back()->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Cleared); }
};

TEST_F(InspectorPanesTest, PreparingClosesTheFindBarAndKeepsEachInspector)
{
    auto editor = ready(EditorVariant::Text);
    auto* inspectors = EditorInspectors::forEditor(*editor);
    ASSERT_TRUE(inspectors);
    // With the find bar up: the bar goes and nothing is prepared.
    editor->setFindOnPageVisible(true);
    // The refused call has one effect, closing the find bar. The same call succeeds a few lines
    // down, so a caller has to ask a second time to get the pane.
    EXPECT_FALSE(inspectors->configure(InspectorPane::TextTools));
    EXPECT_FALSE(editor->isFindOnPageVisible());
    EXPECT_TRUE(inspectors->slices(InspectorPane::TextTools).empty());

    ASSERT_TRUE(inspectors->configure(InspectorPane::TextTools));
    EXPECT_TRUE(editor->isAnyInspectorOrMenuVisible);
    ASSERT_EQ(inspectors->slices(InspectorPane::TextTools).size(), 17u);
    // The address is kept to compare identity. If a second configure built new slices, pointers
    // held by others and values set on the old slices would be lost.
    auto* first = inspectors->slices(InspectorPane::TextTools).front().get();
    ASSERT_TRUE(inspectors->configure(InspectorPane::TextTools));
    EXPECT_EQ(inspectors->slices(InspectorPane::TextTools).front().get(), first); // made once, kept
    // The style inspector's colour and layout panes come with it.
    ASSERT_TRUE(inspectors->configure(InspectorPane::TextFormat));
    EXPECT_EQ(inspectors->slices(InspectorPane::TextLayout).size(), 10u);
    EXPECT_EQ(inspectors->slice(InspectorPane::TextColor, Kind::TextColor)->title(), "Text color");
    // The same kind in two panes means two separate slices, told apart here by the capital in
    // "Color". A lookup therefore needs the pane as well as the kind.
    EXPECT_EQ(inspectors->slice(InspectorPane::TextTools, Kind::TextColor)->title(), "Text Color");
    // The footer inspector is the header inspector's second pane.
    inspectors->showFooterInspector(nullptr);
    EXPECT_EQ(inspectors->slices(InspectorPane::Footer).size(), 4u);
    // Either pane leads to the same inspector object, which is why the header test below can use
    // footer slices after opening only the header.
    EXPECT_EQ(inspectors->inspector(InspectorPane::Footer), inspectors->inspector(InspectorPane::HeaderFooter));
}

TEST_F(InspectorPanesTest, InsertOpenersShowTheNoticeWithoutAKeyboard)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline}) {
        SCOPED_TRACE(static_cast<int>(variant));
        auto editor = ready(variant);
        auto& page = pageOf(*editor);
        auto* inspectors = EditorInspectors::forEditor(*editor);
        editor->isWirelessKeyboardConnected = false;
        // Noting the script count before an action lets sentSince return only what that action
        // caused, leaving out the scripts from opening the page.
        auto from = page.scripts().size();
        inspectors->showTextInsertItemMenu(nullptr);
        EXPECT_FALSE(inspectors->slices(InspectorPane::NotEditing).empty());
        EXPECT_TRUE(inspectors->slices(InspectorPane::InsertItem).empty());
        // The notice saves the caret, except in the outline editor.
        auto sent = sentSince(page, from);
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "saveCaretSelection ();"), variant == EditorVariant::LKOutline ? 0 : 1);

        editor->isWirelessKeyboardConnected = true;
        // The count is taken afresh, or the caret save sent with the notice would be counted again
        // for the insert items. LKText shows the difference: one save with the notice, none here.
        from = page.scripts().size();
        inspectors->showTextInsertItemMenu(nullptr);
        EXPECT_EQ(inspectors->slices(InspectorPane::InsertItem).size(), 4u);
        sent = sentSince(page, from);
        // Only the rich-text editor saves the caret before the insert items.
        EXPECT_EQ(std::count(sent.begin(), sent.end(), "saveCaretSelection ();"), variant == EditorVariant::Text ? 1 : 0);
        // The style toggle only ever closes the style inspector: it prepares none.
        inspectors->showTextInspectorMenu(nullptr);
        EXPECT_TRUE(inspectors->slices(InspectorPane::TextFormat).empty());
    }
}

TEST_F(InspectorPanesTest, SlicesSendTheirChangesAndMarkTheDocument)
{
    // One action on one slice, with the script expected from the Text editor in text and from the
    // LKText editor in lk. The two may format a number differently: a line spacing of 1.5 is sent
    // as 1.50 by the first and as 1.500000 by the second.
    struct Row {
        InspectorPane pane;
        Kind kind;
        std::function<void(InspectorSlice&)> act;
        std::string text, lk;
    } rows[] = {
        {InspectorPane::TextColor, Kind::TextColor, [](InspectorSlice& s) { s.chooseName("red"); },
         "document.execCommand('foreColor', false, 'red');", "tinymce.activeEditor.execCommand('foreColor', false, 'red');"},
        {InspectorPane::TextColor, Kind::PaperColor, [](InspectorSlice& s) { s.chooseName("beige"); },
         "document.body.style.backgroundColor ='beige'", "tinymce.activeEditor.getBody().style.backgroundColor ='beige'"},
        {InspectorPane::TextLayout, Kind::LineSpacing, [](InspectorSlice& s) { s.setValue(1.5); }, "modifyLineSpacing(1.50);",
         "tinymce.activeEditor.execCommand('LineHeight', false, '1.500000');"},
        // Held to the slice's range.
        {InspectorPane::TextLayout, Kind::LineSpacing, [](InspectorSlice& s) { s.setValue(99); }, "modifyLineSpacing(5.00);",
         "tinymce.activeEditor.execCommand('LineHeight', false, '5.000000');"},
        {InspectorPane::TextLayout, Kind::Indent, [](InspectorSlice& s) { s.choose(1); }, "modifyLeftIndent(40);", "modifyLeftIndent(40);"},
        {InspectorPane::TextFormat, Kind::ParagraphStyle, [](InspectorSlice& s) { s.choose(1); }, "document.execCommand('justifycenter')",
         "tinymce.activeEditor.execCommand('justifycenter')"},
    };
    // The outline editor is left out, as the rows hold expected scripts for these two variants
    // only.
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText}) {
        auto editor = ready(variant);
        auto& page = pageOf(*editor);
        auto* inspectors = EditorInspectors::forEditor(*editor);
        // Two calls cover every pane used below: TextFormat brings TextColor and TextLayout with
        // it, and TextTools is needed for the TextActions slice.
        for (auto pane : {InspectorPane::TextFormat, InspectorPane::TextTools})
            ASSERT_TRUE(inspectors->configure(pane));
        for (const auto& row : rows) {
            SCOPED_TRACE(static_cast<int>(row.kind));
            // Without this, the mark left by the row before would satisfy the check at the end of
            // this one.
            clean();
            auto* slice = inspectors->slice(row.pane, row.kind);
            ASSERT_TRUE(slice);
            auto from = page.scripts().size();
            row.act(*slice);
            const std::string& expected = variant == EditorVariant::Text ? row.text : row.lk;
            auto sent = sentSince(page, from);
            // The expected text only has to occur somewhere in a sent script, so the page may
            // receive more around it. On a failure sentInOrder supplies the message.
            EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const std::string& s) { return s.find(expected) != std::string::npos; }))
                << sentInOrder(sent, {expected}).message();
            EXPECT_TRUE(documents.back()->hasUnsavedChanges());
        }
        // Choices the slice does not offer, values that are no number: nothing reaches the page.
        clean();
        auto from = page.scripts().size();
        // An accepted name ends up between quotes in the script, as 'red' did above, so a name
        // outside the list has to stop in the slice.
        inspectors->slice(InspectorPane::TextColor, Kind::TextColor)->chooseName("red;alert(1)");
        inspectors->slice(InspectorPane::TextLayout, Kind::LineSpacing)->setValue(std::nan(""));
        // Infinity is refused, not held to the range: 99 became 5.00 above, while this sends
        // nothing. NaN needs its own check too, since it compares false with both ends of a range.
        inspectors->slice(InspectorPane::TextLayout, Kind::LineSpacing)->setValue(INFINITY);
        // The shared align options do have a number 4, "Right To Left", but the paragraph slice
        // does not act on it.
        inspectors->slice(InspectorPane::TextFormat, Kind::ParagraphStyle)->choose(4);
        // SIZE_MAX is the largest possible index, and adding one to it wraps round to 0. A range
        // check written as index + 1 <= count would let it through.
        inspectors->slice(InspectorPane::TextTools, Kind::TextActions)->choose(SIZE_MAX);
        EXPECT_EQ(page.scripts().size(), from);
        EXPECT_FALSE(documents.back()->hasUnsavedChanges());
    }
}

TEST_F(InspectorPanesTest, PageSizeAndMarginsGoToTheDocument)
{
    auto editor = ready(EditorVariant::Text);
    auto* inspectors = EditorInspectors::forEditor(*editor);
    ASSERT_TRUE(inspectors->configure(InspectorPane::TextLayout));
    // The page size is looked for in the user defaults, whereas the margins below are read from
    // the document.
    inspectors->slice(InspectorPane::TextLayout, Kind::PageSize)->chooseName("A4");
    EXPECT_EQ(fd::UserDefaults::standardUserDefaults()->stringForKey("defaultPageSize").value_or(""), "A4");
    // The slice works in inches and the document stores centimetres as text with two decimals, so
    // 1 becomes "2.54". The 0 below is first raised to 0.25, and 0.25 * 2.54 = 0.635 is stored as
    // "0.64".
    inspectors->slice(InspectorPane::TextLayout, Kind::PageTopMargin)->setValue(1);
    EXPECT_EQ(documents.back()->docTopMargin(), "2.54");
    inspectors->slice(InspectorPane::TextLayout, Kind::PageBottomMargin)->setValue(0); // held to a quarter inch
    EXPECT_EQ(documents.back()->docBottomMargin(), "0.64");
    EXPECT_TRUE(documents.back()->hasUnsavedChanges());
}

TEST_F(InspectorPanesTest, HeaderAndFooterSlicesChangeThePagesElementsWithEscapedText)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText}) {
        auto editor = ready(variant);
        auto& page = pageOf(*editor);
        // Expression by which the scripts reach the header. The LK page keeps its elements in the
        // document inside the TinyMCE editor, so the lookup starts from getDoc().
        const std::string header = variant == EditorVariant::Text ? "document.getElementById('pageHeader')"
                                                                   : "tinymce.activeEditor.getDoc().getElementById('pageHeader')";
        const std::string footer = variant == EditorVariant::Text ? "document.getElementById('pageFooter')"
                                                                   : "tinymce.activeEditor.getDoc().getElementById('pageFooter')";
        // The page's header as it stands: shown, Arial 14, centred, red, 0.8 cm, its text.
        page.addRule([](const std::string& script) -> std::optional<platform::web::ScriptResult> {
            // Only the script that reads the header or footer matches this fragment; for others
            // the rule returns nullopt and gives no answer. It has to be added before the
            // inspector is shown, since the slices take their values then.
            if (script.find("getAttribute('data-topMargin'),e.textContent") == std::string::npos)
                return std::nullopt;
            // The answer has one field per line: the switch, font family, size, alignment, colour
            // and margin. Everything after the sixth line break is the text, so "line two" still
            // belongs to it.
            return platform::web::ScriptResult{std::string("YES\n\"Arial\", sans-serif\n14px\ncenter\nrgb(255, 0, 0)\n0.8\nPage [pagenumber]\nline two"), std::nullopt};
        });
        auto* inspectors = EditorInspectors::forEditor(*editor);
        auto from = page.scripts().size();
        inspectors->showHeaderInspector(nullptr);
        if (variant != EditorVariant::Text) {
            // The LK page gets its header and footer elements when it lacks them.
            auto sent = sentSince(page, from);
            EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.find("insertAdjacentHTML('beforeend'") != std::string::npos; }), 2);
        }
        auto* style = inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderStyle);
        ASSERT_TRUE(style);
        EXPECT_TRUE(style->switchOn());
        EXPECT_EQ(style->text(), "Page [pagenumber]\nline two");
        // The slice shows the bare family name, without the quotes and the fallback that the page
        // reported.
        EXPECT_EQ(inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderFont)->name(), "Arial");
        EXPECT_EQ(inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderFont)->value(), 14);
        EXPECT_DOUBLE_EQ(inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderTopMargin)->value(), 0.8);
        EXPECT_EQ(inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderTextColor)->name(), "red"); // the list's name

        clean();
        // Taken after the inspector is up, so the scripts that read or inserted the elements are
        // not among those compared below.
        from = page.scripts().size();
        // Holds the characters that would break a quoted JavaScript string or the HTML around it:
        // an apostrophe, a closing script tag, a backslash and the line separator U+2028. Each
        // must arrive escaped, while [title] passes unchanged because it is filled in only for
        // display.
        style->setText("It's </script> \\ \u2028 [title]");
        style->setSwitch(false);
        style->choose(2);
        inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderFont)->setValue(18);
        inspectors->slice(InspectorPane::HeaderFooter, Kind::HeaderTopMargin)->setValue(1.25);
        inspectors->slice(InspectorPane::Footer, Kind::FooterTextColor)->chooseName("blue");
        // Below the range, so -3 is held to 0 and sent as '0.00'.
        inspectors->slice(InspectorPane::Footer, Kind::FooterBottomMargin)->setValue(-3);
        // Each change sends its own script, in the order made. The if(e) in each one makes it do
        // nothing on a page that lacks the element.
        EXPECT_TRUE(sentInOrder(sentSince(page, from),
                                {"var e=" + header + ";if(e){e.textContent='It\\'s <\\/script> \\\\ \\u2028 [title]';}",
                                 "var e=" + header + ";if(e){e.setAttribute('data-enabled','NO');}",
                                 "var e=" + header + ";if(e){e.style.textAlign='right';}",
                                 "var e=" + header + ";if(e){e.style.fontSize='18px';}",
                                 "var e=" + header + ";if(e){e.setAttribute('data-topMargin','1.25');}",
                                 "var e=" + footer + ";if(e){e.style.color='blue';}",
                                 "var e=" + footer + ";if(e){e.setAttribute('data-bottomMargin','0.00');}"}));
        EXPECT_TRUE(documents.back()->hasUnsavedChanges());

        // The preview reads both elements from the page it has and fills the first page's texts.
        page.answer(header + ".getAttribute('data-enabled')", "YES");
        page.answer(header + ".textContent", "[title], page [pagenumber] of [totalpages]");
        page.answer(footer + ".getAttribute('data-enabled')", "NO");
        // The header slice was switched off above, yet the preview must report the header as
        // enabled. That shows it goes by the page's answer and not by the slice.
        auto preview = headerFooterPreview(*editor);
        EXPECT_TRUE(preview.header.enabled);
        EXPECT_FALSE(preview.footer.enabled);
        // The three placeholders become the document's title, the page number 1 and the total 1.
        EXPECT_EQ(preview.headerText, "doc, page 1 of 1");
        EXPECT_GT(preview.pageHeight, preview.pageWidth);
    }
}

} // namespace
} // namespace quill::editor
