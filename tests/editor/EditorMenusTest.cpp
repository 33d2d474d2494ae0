/*
 * Drives an editor over a scripted page and checks which commands it offers, which scripts a
 * numeric code sends, and what is left in the document, the user defaults and the record of copied
 * text. The page gives prepared answers looked up by script text and logs the scripts it receives,
 * so a typical test sets answers, notes the log's length, runs a command and examines what was
 * added. Copies finish only after the test clock is moved on. The hooks and overrides set through
 * EditorMenus are static, so each test that sets one clears it before it ends.
 */
#include "EditorFixture.h"

#include "editor/EditorMenus.h"
#include "platform/foundation/UserDefaults.h"

#include <climits>
#include <sys/stat.h>

// The editors' menus, the edit menu's validation, the three command tables and the tools
// dispatch, on the scripted page.
namespace quill::editor {
namespace {

class EditorMenusTest : public WebEditorControllerTest {
protected:
    // The page is opened before the editor is handed back, because the tests both query the page
    // and read its script log straight away.
    std::shared_ptr<WebEditorController> ready(EditorVariant variant)
    {
        auto editor = make(variant);
        openPage(*editor);
        return editor;
    }
    // The text has to match what the editor sends, or the prepared answer is not found. The two
    // kinds of page also answer differently: the Text page gives "1" or "0", the LK pages "true"
    // or "false", so callers must pick the answer to suit the variant.
    static const char* collapsedQuery(EditorVariant variant)
    {
        return variant == EditorVariant::Text ? "var sel = window.getSelection();if(sel.isCollapsed) {1} else {0}"
                                              : "tinymce.activeEditor.selection.isCollapsed();";
    }
    // The script strips single quotes itself but leaves double quotes, so an answer such as
    // "\"Liberation Serif\", serif" reaches the editor with its double quotes still on and they
    // have to be removed there.
    static const char* fontQuery(EditorVariant variant)
    {
        return variant == EditorVariant::Text ? "document.queryCommandValue('fontName').replace(/'/g,'')"
                                              : "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')";
    }
    // There is only a tinymce form of this query. An answer of "true" means that the selected
    // image carries the data-sketch attribute, which is what the tests treat as a sketch.
    static constexpr const char* SketchQuery =
        "var element = tinymce.activeEditor.getDoc().getElementById('imageSelected_555');element.hasAttribute('data-sketch');";
};

constexpr EditorVariant AllVariants[] = {EditorVariant::Text, EditorVariant::LKText, EditorVariant::LKOutline};

// Only the first family counts. "No Such Face, Arimo" is refused although Arimo alone is accepted,
// so there is no falling back along the list as a browser would do.
TEST_F(EditorMenusTest, BoldAndItalicAreOfferedForTheFirstFamilyOfTheCaretsFontWhenItCanTakeThem)
{
    struct Row {
        const char* answer;
        bool offered;
    } rows[] = {
        {"Arimo", true},
        {"\"Liberation Serif\", serif", true},
        {"serif", true},            // a generic name is fontconfig's face for it
        {"No Such Face, Arimo", false},
        {"", false},
    };
    for (auto variant : AllVariants) {
        auto editor = ready(variant);
        for (const auto& row : rows) {
            // The same editor gets a new answer for each row and its verdict has to follow, so the
            // font must be asked for at each validation and not remembered from an earlier one.
            pageOf(*editor).answer(fontQuery(variant), row.answer);
            EXPECT_EQ(editor->canPerformAction("boldExecCommand:", nullptr), row.offered) << row.answer;
            EXPECT_EQ(editor->canPerformAction("italicExecCommand:", nullptr), row.offered) << row.answer;
        }
        // No answer at all: not offered.
        pageOf(*editor).answer(fontQuery(variant), std::nullopt);
        // A missing answer is a separate case from the empty string in the last row: here the
        // query yields no value at all, and the command must still be refused.
        EXPECT_FALSE(editor->canPerformAction("boldExecCommand:", nullptr));
    }
    // The part before the comma is " 'Tinos' ". Trimming the spaces and then the single quotes
    // leaves Tinos, so both have to go for the name to match an installed family.
    EXPECT_EQ(EditorMenus::firstFontFamily(" 'Tinos' , serif"), "Tinos");
    // Which face stands behind a generic name depends on the machine's font configuration, so the
    // test asks only that some other, non-empty name comes back.
    EXPECT_FALSE(EditorMenus::firstFontFamily("sans-serif").empty());
    EXPECT_NE(EditorMenus::firstFontFamily("sans-serif"), "sans-serif");
}

// Walks one editor through three states, each narrowing the one before: nothing special, an image
// in edit, then the crop interface. The flags are set directly on the editor and its menus, so no
// page event is needed to enter a state.
TEST_F(EditorMenusTest, TheImageAndCropStatesDecideWhichCommandsTheEditMenuOffers)
{
    for (auto variant : AllVariants) {
        SCOPED_TRACE(static_cast<int>(variant));
        auto editor = ready(variant);
        auto& page = pageOf(*editor);
        const bool lk = variant != EditorVariant::Text;
        page.answer(collapsedQuery(variant), lk ? "false" : "0"); // a range is selected

        // Nothing special: the image commands are not offered, the platform's commands are.
        EXPECT_FALSE(editor->canPerformAction("deleteImage:", nullptr));
        EXPECT_TRUE(editor->canPerformAction("copy:", nullptr));
        EXPECT_TRUE(editor->canPerformAction("cut:", nullptr));
        EXPECT_TRUE(editor->canPerformAction("pasteRichText:", nullptr));
        EXPECT_TRUE(editor->canPerformAction("highlightYellowTextSelection:", nullptr));
        EXPECT_FALSE(editor->canPerformAction("noSuchCommand:", nullptr));
        // Reading aloud depends on there being a voice for the language, so the flag is switched
        // both ways while the selection stays the same.
        editor->existVoiceForLanguage = false;
        EXPECT_FALSE(editor->canPerformAction("speakSelectedText:", nullptr));
        editor->existVoiceForLanguage = true;
        EXPECT_TRUE(editor->canPerformAction("speakSelectedText:", nullptr));
        // A caret: nothing to cut or copy.
        page.answer(collapsedQuery(variant), lk ? "true" : "1");
        EXPECT_FALSE(editor->canPerformAction("copy:", nullptr));
        EXPECT_FALSE(editor->canPerformAction("cut:", nullptr));

        // An image in edit: only the image commands (the LK editors' edit only for sketches).
        editor->imageBeingEdited = true;
        // The answer is set for the Text variant too, but makes no difference there: editImage: is
        // offered with "false" and with "true". For the LK variants it decides the matter.
        page.answer(SketchQuery, "false");
        EXPECT_FALSE(editor->canPerformAction("copy:", nullptr));
        EXPECT_TRUE(editor->canPerformAction("deleteImage:", nullptr));
        EXPECT_TRUE(editor->canPerformAction("cropImage:", nullptr));
        // For an image that is not a sketch the variants part ways: Text offers editing, while the
        // LK editors offer the settings command in its place.
        EXPECT_EQ(editor->canPerformAction("editImage:", nullptr), !lk);
        EXPECT_EQ(editor->canPerformAction("settingsImage:", nullptr), lk);
        page.answer(SketchQuery, "true");
        EXPECT_TRUE(editor->canPerformAction("editImage:", nullptr));
        // A sketch costs the outline its crop and border commands, while Text and LKText keep
        // them. Before the answer changed, cropImage: was offered in all three variants.
        EXPECT_EQ(editor->canPerformAction("cropImage:", nullptr), variant != EditorVariant::LKOutline);
        EXPECT_EQ(editor->canPerformAction("borderImage:", nullptr), variant != EditorVariant::LKOutline);
        // Pasting stays available while an image is in edit, although copy: is withheld in the
        // same state.
        EXPECT_TRUE(editor->canPerformAction("pasteRichText:", nullptr));

        // The crop interface: only its two commands.
        editor->menus().cropperOpen = true;
        // imageBeingEdited is still true here, so the open cropper must take precedence over it:
        // deleteImage:, offered a moment ago, is now refused. The command that leaves the crop
        // interface has a different name in Text and in the LK editors, and neither name ends in a
        // colon.
        EXPECT_TRUE(editor->canPerformAction("executeCropImage:", nullptr));
        EXPECT_EQ(editor->canPerformAction("removeImageEditing", nullptr), !lk);
        EXPECT_EQ(editor->canPerformAction("removeResizableView", nullptr), lk);
        EXPECT_FALSE(editor->canPerformAction("deleteImage:", nullptr));
        editor->menus().cropperOpen = false;
        editor->imageBeingEdited = false;
    }
}

TEST_F(EditorMenusTest, TheOutlineOffersHighlightAndReadAloudOnlyWhileThePageIsNotEdited)
{
    auto editor = ready(EditorVariant::LKOutline);
    editor->existVoiceForLanguage = true;
    EXPECT_TRUE(editor->canPerformAction("highlightYellowTextSelection:", nullptr));
    EXPECT_TRUE(editor->canPerformAction("speakSelectedText:", nullptr));
    pageOf(*editor).deliverNavigation("rte://onkeydownEvent");
    ASSERT_TRUE(editor->isEditing());
    EXPECT_FALSE(editor->canPerformAction("highlightYellowTextSelection:", nullptr));
    EXPECT_FALSE(editor->canPerformAction("speakSelectedText:", nullptr));
    EXPECT_FALSE(editor->canPerformAction("sagewhirlActionFromContextualMenu:", nullptr));
}

TEST_F(EditorMenusTest, TheMagicCursorCodesRunTheirCommandsAndOutOfRangeCodesNothing)
{
    // The text column holds the scripts expected of the Text variant, and lk those of both LK
    // variants. dirty tells whether the command must mark the document as changed: selecting and
    // unselecting do not, spacing and indents do.
    struct Row {
        std::int64_t code;
        std::vector<std::string> text, lk;
        bool dirty;
    } rows[] = {
        {1, {"document.execCommand('selectAll')"}, {"tinymce.activeEditor.execCommand('selectAll')"}, false},
        {8, {"document.execCommand('unselect')"}, {"tinymce.activeEditor.execCommand('unselect')"}, false},
        {11,
         {"document.execCommand('selectAll');modifyLineSpacing(2.00);document.execCommand('unselect');"},
         {"tinymce.activeEditor.execCommand('selectAll');modifyLineSpacing(2.00);tinymce.activeEditor.execCommand('unselect');"},
         true},
        {12,
         {"document.execCommand('selectAll');modifyLineSpacing(1.00);document.execCommand('unselect');"},
         {"tinymce.activeEditor.execCommand('selectAll');modifyLineSpacing(1.00);tinymce.activeEditor.execCommand('unselect');"},
         true},
        {18, {"modifyLeftIndent(-40);"}, {"modifyLeftIndent(-40);"}, true},
        {19, {"modifyLeftIndent(40);"}, {"modifyLeftIndent(40);"}, true},
    };
    for (auto variant : AllVariants) {
        auto editor = ready(variant);
        auto& page = pageOf(*editor);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.code);
            auto document = documents.back();
            // Clearing the mark before each code makes the later check speak for that code alone.
            // Without it, code 11 would leave the document marked and code 12 would pass even if
            // it marked nothing.
            document->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Cleared);
            // The log grows over the whole life of the page, so its present length marks where
            // this row's scripts begin.
            auto from = page.scripts().size();
            editor->magicCursorOptionSelected(row.code);
            EXPECT_TRUE(sentInOrder(sentSince(page, from), variant == EditorVariant::Text ? row.text : row.lk));
            EXPECT_EQ(document->hasUnsavedChanges(), row.dirty);
        }
        // Out of range: nothing reaches the page.
        for (std::int64_t code : {std::int64_t(INT64_MIN), std::int64_t(-1), std::int64_t(20), std::int64_t(INT_MAX)}) {
            auto from = page.scripts().size();
            editor->magicCursorOptionSelected(code);
            // The three tables end at different codes, so 20 is swapped for a value that lies
            // outside the table being called: 11 for the picker, where 10 still indents, and 14
            // for the older order. The other codes go to all three unchanged, the 64-bit minimum
            // included, which a narrowing conversion could turn into a valid code.
            editor->miscToolsPickerOptionSelected(code == 20 ? 11 : code);
            editor->menus().magicCursorOptionSelected2(code == 20 ? 14 : code);
            EXPECT_TRUE(sentSince(page, from).empty()) << code;
        }
        // The older order's 8 clears the selection without moving.
        auto from = page.scripts().size();
        editor->menus().magicCursorOptionSelected2(8);
        // Comparing the whole list, and not just searching it, proves that exactly one script was
        // sent.
        EXPECT_EQ(sentSince(page, from), (std::vector<std::string>{variant == EditorVariant::Text ? "document.execCommand('unselect')"
                                                                                                   : "tinymce.activeEditor.execCommand('unselect')"}));
    }
}

TEST_F(EditorMenusTest, IndentsAreCountedToSixteenAndMayGoNegative)
{
    auto editor = ready(EditorVariant::Text);
    auto& page = pageOf(*editor);
    // Counts the scripts sent since the given mark that equal the text exactly, so an indent of 40
    // is not confused with one of -40.
    auto count = [&](const std::string& script, std::size_t from) {
        auto sent = sentSince(page, from);
        return std::count(sent.begin(), sent.end(), script);
    };
    auto from = page.scripts().size();
    // Seventeen requests give sixteen scripts: once the count stands at 16, the next request
    // neither reaches the page nor raises the count.
    for (int i = 0; i < 17; ++i)
        editor->miscToolsPickerOptionSelected(10);
    EXPECT_EQ(count("modifyLeftIndent(40);", from), 16);
    EXPECT_EQ(editor->numberOfIndents, 16);
    editor->miscToolsPickerOptionSelected(9);
    EXPECT_EQ(editor->numberOfIndents, 15);
    editor->numberOfIndents = 0;
    from = page.scripts().size();
    // The limit applies upwards only. Two outdents from 0 both reach the page and take the count
    // to -2.
    editor->magicCursorOptionSelected(18);
    editor->magicCursorOptionSelected(18);
    EXPECT_EQ(editor->numberOfIndents, -2);
    EXPECT_EQ(count("modifyLeftIndent(-40);", from), 2);
    // The picker's indent codes leave the document unmarked.
    documents.back()->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Cleared);
    // The count is -2 at this point, well under sixteen, so it is not the limit that keeps the
    // document unmarked. Codes 18 and 19 of the magic cursor do mark it for the same kind of
    // change.
    editor->miscToolsPickerOptionSelected(10);
    EXPECT_FALSE(documents.back()->hasUnsavedChanges());
}

// Titles are compared as ordered lists, so moving an entry in a table fails this test as surely as
// renaming one.
TEST_F(EditorMenusTest, TheMenusHoldTheirTablesEntriesInOrder)
{
    auto titles = [](const std::vector<std::shared_ptr<platform::ui::UIMenuElement>>& items) {
        std::vector<std::string> out;
        for (const auto& item : items)
            out.push_back(item->title());
        return out;
    };
    auto text = ready(EditorVariant::Text);
    auto outline = ready(EditorVariant::LKOutline);
    auto lkText = ready(EditorVariant::LKText);
    EXPECT_EQ(titles(text->menus().showInsertItemMenu(nullptr)),
              (std::vector<std::string>{"Insert Image", "Take Photo", "Scan Text", "Insert Markers/Symbols", "Header & Footer"}));
    auto lkInsert = lkText->menus().showInsertItemMenu(nullptr);
    ASSERT_EQ(lkInsert.size(), 13u);
    // Without a keyboard: every rich-text entry disabled; in the LK menus only those that need it.
    for (const auto& item : text->menus().showInsertItemMenu(nullptr))
        EXPECT_TRUE(std::static_pointer_cast<platform::ui::UIAction>(item)->attributes() & platform::ui::UIMenuElementAttributesDisabled);
    // Attributes are bit flags, hence the test with & and not for equality. They belong to
    // UIAction, so the cast holds only while each entry is an action and not a submenu. Of the
    // thirteen LK entries, eight remain enabled without a keyboard.
    std::vector<std::string> enabled;
    for (const auto& item : lkInsert)
        if (!(std::static_pointer_cast<platform::ui::UIAction>(item)->attributes() & platform::ui::UIMenuElementAttributesDisabled))
            enabled.push_back(item->title());
    EXPECT_EQ(enabled, (std::vector<std::string>{"Video", "Table", "Web Link", "Page Break", "Horizontal Line", "Date & Time", "Date & Time Short",
                                                 "Current Location"}));
    // The menu is asked for again after the flag changes, because the attributes are worked out
    // from the keyboard state when the menu is built.
    text->isWirelessKeyboardConnected = true;
    for (const auto& item : text->menus().showInsertItemMenu(nullptr))
        EXPECT_FALSE(std::static_pointer_cast<platform::ui::UIAction>(item)->attributes() & platform::ui::UIMenuElementAttributesDisabled);

    EXPECT_EQ(titles(text->menus().showAlignKeyMenuActions()->children()),
              (std::vector<std::string>{"Left To Right", "Right To Left", "Justify", "Center", "Right", "Left"}));
    // The outline has no entries for text direction, which leaves four of the six that Text shows.
    EXPECT_EQ(titles(outline->menus().showAlignKeyMenuActions()->children()), (std::vector<std::string>{"Justify", "Center", "Right", "Left"}));
    EXPECT_EQ(titles(text->menus().showSizeOptionsMenu()->children()), (std::vector<std::string>{"+1"}));
    auto misc = titles(text->menus().showMiscToolsMenu()->children());
    ASSERT_EQ(misc.size(), 20u);
    EXPECT_EQ(misc.front(), "Increase Indent");
    EXPECT_EQ(misc.back(), "Check Spelling");

    // "Right To Left" sends 4: the page gets the right-to-left direction.
    auto& page = pageOf(*text);
    auto from = page.scripts().size();
    // The entry stands at index 1 yet sends 4, so a position in the menu must not be taken for a
    // command code. Performing the action checks the whole path from entry to page script.
    std::static_pointer_cast<platform::ui::UIAction>(text->menus().showAlignKeyMenuActions()->children()[1])->performWithSender(nullptr);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"modifyLanguageDirection('rtl')"}));
}

TEST_F(EditorMenusTest, SepiaAndDarkNightAreExclusiveAndUnknownToolCodesDoNothing)
{
    auto settings = fd::UserDefaults::standardUserDefaults();
    auto editor = ready(EditorVariant::Text);
    // Codes 7 and 14 each switch one mode on and the other off. Going 7, 14, 7 checks both
    // directions: the last step must turn darknightMode off again as well as turn nightMode on.
    editor->toolsOptionSelected(7);
    EXPECT_TRUE(settings->boolForKey("nightMode"));
    editor->toolsOptionSelected(14);
    EXPECT_FALSE(settings->boolForKey("nightMode"));
    EXPECT_TRUE(settings->boolForKey("darknightMode"));
    editor->toolsOptionSelected(7);
    EXPECT_TRUE(settings->boolForKey("nightMode"));
    EXPECT_FALSE(settings->boolForKey("darknightMode"));

    auto& page = pageOf(*editor);
    for (std::int64_t code : {std::int64_t(INT64_MIN), std::int64_t(-1), std::int64_t(18)}) {
        auto from = page.scripts().size();
        editor->toolsOptionSelected(code);
        EXPECT_TRUE(sentSince(page, from).empty()) << code;
    }
    // The tools picker's row 11 flips the page numbers.
    editor->menus().toolsPickerRowSelected(11);
    EXPECT_TRUE(settings->boolForKey("pageNumbersEnabled"));
    // Row 13 must leave the setting alone. If it flipped it as row 11 does, the value would be
    // back to false.
    editor->menus().toolsPickerRowSelected(13);
    EXPECT_TRUE(settings->boolForKey("pageNumbersEnabled"));
}

TEST_F(EditorMenusTest, TheInAppBrowserLayoutNeedsAConnection)
{
    auto editor = ready(EditorVariant::LKText);
    auto& page = pageOf(*editor);
    // The override stands in for the real connection state, so the result does not depend on the
    // machine's network.
    EditorMenus::internetConnectedOverride() = false;
    auto from = page.scripts().size();
    editor->toolsOptionSelected(11);
    EXPECT_FALSE(editor->isInAppWebBrowserVisible);
    // Other scripts are allowed here. What must not come last is one that sets the content's
    // height, since that belongs to the browser layout.
    EXPECT_TRUE(sentSince(page, from).empty() || sentSince(page, from).back().find("style.height") == std::string::npos);
    EditorMenus::internetConnectedOverride() = true;
    editor->toolsOptionSelected(11);
    EXPECT_TRUE(editor->isInAppWebBrowserVisible);
    // Once connected, the same code shows the browser, moves the web view and ends by sending the
    // page its new content height.
    EXPECT_EQ(editor->webViewFrame.origin.y, 24);
    EXPECT_NE(page.scripts().back().find("document.getElementById('content').style.height="), std::string::npos);
    // The override is static and would outlive this test, leaving later ones in the same process
    // with a pretended connection.
    EditorMenus::internetConnectedOverride().reset();
}

TEST_F(EditorMenusTest, CopiesTakeThePagesTextAndAFailedCopyLeavesTheClipboard)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText}) {
        auto editor = ready(variant);
        auto& page = pageOf(*editor);
        const bool lk = variant != EditorVariant::Text;
        // The bytes EF BB BF are U+FEFF in UTF-8, placed between the two letters. The Text variant
        // drops the character from its copy and the LK variant keeps it. The literal is split
        // before "b" because b is a hexadecimal digit and would otherwise be read as part of the
        // escape.
        page.answer(lk ? "tinymce.activeEditor.getContent({ format: 'html' })" : "document.getElementById('content').innerHTML",
                    "<p>a\xEF\xBB\xBF" "b</p>");
        editor->toolsOptionSelected(12);
        // The result is recorded only after the clock moves, so checking straight after the
        // command would be too early.
        clock->advance(0.1);
        EXPECT_EQ(editor->menus().lastCopiedText, lk ? "<p>a\xEF\xBB\xBF" "b</p>" : "<p>ab</p>");
        // rfind with a start position of 0 can match only at the beginning, so this tests that the
        // alert starts with the given text.
        EXPECT_EQ(editor->menus().lastCopyAlert.rfind("Copy: The document has been converted to HTML source code", 0), 0u);
        page.fail(lk ? "tinymce.activeEditor.getContent({ format: 'text' })" : "document.getElementById('content').innerText", "no page");
        editor->toolsOptionSelected(13);
        clock->advance(0.1);
        EXPECT_EQ(editor->menus().lastCopyAlert, "error");
        // The copy as plain text failed, so the record must still hold the HTML from the copy
        // before it.
        EXPECT_EQ(editor->menus().lastCopiedText, lk ? "<p>a\xEF\xBB\xBF" "b</p>" : "<p>ab</p>");
    }
}

TEST_F(EditorMenusTest, StatisticsCountTheWholeTextOrTheSelection)
{
    std::string counted;
    // The first presenter receives the text to be counted and stands in for the statistics screen.
    // It captures a local by reference, so it has to be removed before the test returns.
    EditorMenus::setScreenPresenters([&](platform::ui::UIViewController&, std::string text) { counted = std::move(text); }, nullptr);
    auto editor = ready(EditorVariant::Text);
    auto& page = pageOf(*editor);
    page.answer("document.getElementById('content').innerText", "all of it");
    page.answer("var sel = window.getSelection();sel.toString();", "part");
    // "1" means a bare caret, so the whole text is counted. With "0" there is a range, and only
    // the selected "part" is.
    page.answer(collapsedQuery(EditorVariant::Text), "1");
    editor->toolsOptionSelected(1);
    EXPECT_EQ(counted, "all of it");
    page.answer(collapsedQuery(EditorVariant::Text), "0");
    editor->toolsOptionSelected(1);
    EXPECT_EQ(counted, "part");
    EditorMenus::setScreenPresenters(nullptr, nullptr);
}

TEST_F(EditorMenusTest, NothingRunsOnAClosedEditor)
{
    auto editor = ready(EditorVariant::LKText);
    auto& page = pageOf(*editor);
    bool scanned = false;
    EditorMenus::setScannerHook([&](WebEditorController&) { scanned = true; });
    editor->documentDidClose();
    // The mark is taken after closing, so scripts sent by the closing itself do not count against
    // the commands that follow.
    auto from = page.scripts().size();
    editor->magicCursorOptionSelected(11);
    editor->toolsOptionSelected(12);
    editor->menus().insertItemSelected(3); // Scan Text
    editor->menus().insertItemSelected(4); // Table
    // A whole second goes by so that work put off by any of these commands would have had time to
    // show itself.
    clock->advance(1);
    EXPECT_TRUE(sentSince(page, from).empty());
    EXPECT_FALSE(scanned);
    EditorMenus::setScannerHook(nullptr);
}

} // namespace
} // namespace quill::editor

namespace quill::editor {
namespace {

// The rows differ from the plain file in one respect each: encoding, size, being a link, being a
// pipe, or not being there. Each refusal therefore has a single cause.
TEST_F(EditorMenusTest, TheAssistantsFileIsReadOnlyAsOurOwnSmallUTF8File)
{
    const auto dir = folder / "assistant";
    fs::create_directories(dir);
    auto path = [&](const char* name) { return (dir / name).string(); };
    ASSERT_TRUE(fd::writeFileAtomically(path("plain"), fd::Data("<p>text</p>"), nullptr));
    // E9 is é in Latin-1. In UTF-8 it opens a three-byte sequence, and nothing follows it here, so
    // the content is invalid.
    ASSERT_TRUE(fd::writeFileAtomically(path("latin1"), fd::Data(std::string("caf\xE9")), nullptr));
    // One byte over the limit, the smallest size that must be refused.
    ASSERT_TRUE(fd::writeFileAtomically(path("large"), fd::Data(std::string(WebEditor::AssistantFileLimit + 1, 'a')), nullptr));
    fs::create_symlink(path("plain"), path("link"));
    // Nothing writes to this pipe, and an ordinary blocking open for reading would wait for a
    // writer. The reader must therefore turn it down without hanging.
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    struct Row {
        const char* name;
        bool read;
    } rows[] = {{"plain", true}, {"latin1", false}, {"large", false}, {"link", false}, {"fifo", false}, {"missing", false}};
    for (const auto& row : rows)
        EXPECT_EQ(WebEditor::readAssistantFile(path(row.name)).has_value(), row.read) << row.name;
}

TEST_F(EditorMenusTest, AssistantTextGoesOverOrAfterTheSelectionSanitisedAndEscaped)
{
    const std::string html = "<i>x</i>'<script>alert(1)</script>\u2028";
    // What remains of the HTML above: the script element is gone, the slash of the closing tag and
    // the quote have a backslash before them, and U+2028 has become a written escape, so the text
    // fits inside a single-quoted script string.
    const std::string escaped = "<i>x<\\/i>\\'\\u2028";
    auto text = ready(EditorVariant::Text);
    auto& page = pageOf(*text);
    page.answer("document.execCommand('insertHTML',false,'" + escaped + "')", "true");
    auto from = page.scripts().size();
    text->menus().AI_LarkspurViewController_insertText("", html, 1);
    // The order matters: focus and the saved selection come back first, then the selection
    // collapses to its end, and only then is the text inserted. Collapsing first would act on
    // whatever selection the page had at the time.
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.getElementById('content').focus();restoreCaretSelection ();",
                                                    "var sel = window.getSelection();sel.collapseToEnd();",
                                                    "document.execCommand('insertHTML',false,'" + escaped + "')"}));
    EXPECT_TRUE(documents.back()->hasUnsavedChanges());

    auto outline = ready(EditorVariant::LKOutline);
    auto& outlinePage = pageOf(*outline);
    outlinePage.answer("wasWebEditorFocusedBeforePrompt", "false");
    from = outlinePage.scripts().size();
    outline->menus().AI_LarkspurViewController_insertText("", html, 0);
    EXPECT_EQ(outlinePage.scripts().back(), "leftSortable.addNewBranchWithContent('" + escaped + "');window.location='rte://dirtyEvent';");
    outlinePage.answer("wasWebEditorFocusedBeforePrompt", "true");
    from = outlinePage.scripts().size();
    outline->menus().AI_LarkspurViewController_insertText("", html, 2);
    auto sent = sentSince(outlinePage, from);
    // With 2 as the last argument the selection must not be collapsed, because setContent is to
    // replace it. A collapse beforehand would leave the old text standing beside the new.
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& s) { return s.find("selection.collapse();") != std::string::npos; }), 0);
    EXPECT_NE(sent.back().find("selection.setContent('" + escaped + "')"), std::string::npos);
}

} // namespace
} // namespace quill::editor
