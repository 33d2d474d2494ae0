#include "CommandOutput.h"
#include "EditorFixture.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIKeyboard.h"

#include <fstream>
#include <tuple>

// The key rows and custom keys, the keyboard's frames and the editor's height, the browser's
// editing commands and the spell pass, on the scripted page with the virtual clock.
namespace quill::editor {
namespace {

using Toolbar = WebEditorController::KeyToolbar;

// `text` as JSON.stringify writes it (it writes U+2028 as itself), quotes included.
std::string jsonString(const std::string& text)
{
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\')
            json += '\\', json += static_cast<char>(c);
        else if (c == '\n')
            json += "\\n";
        else if (c == '\r')
            json += "\\r";
        else
            json += static_cast<char>(c);
    }
    return json + "\"";
}

TEST_F(WebEditorControllerTest, TheFrontToolbarFollowsTheSettingAndTheSwitch)
{
    struct Row {
        std::optional<std::int64_t> selected;
        std::vector<Toolbar> order; // back to front
    };
    const Row rows[] = {
        {std::nullopt, {Toolbar::Keys2, Toolbar::Keys1, Toolbar::Style}},
        {1, {Toolbar::Style, Toolbar::Keys2, Toolbar::Keys1}},
        {2, {Toolbar::Keys1, Toolbar::Style, Toolbar::Keys2}},
        {3, {Toolbar::Keys2, Toolbar::Keys1, Toolbar::Style}},
        {7, {Toolbar::Keys2, Toolbar::Keys1, Toolbar::Style}},
    };
    for (const auto& row : rows) {
        if (row.selected)
            fd::UserDefaults::standardUserDefaults()->setInteger(*row.selected, "customKeysToolbarSelected");
        auto editor = make(EditorVariant::Text);
        openPage(*editor);
        EXPECT_EQ(editor->keyRowOrder, row.order) << row.selected.value_or(-1);
        EXPECT_EQ(editor->frontKeyToolbar(), row.order.back());
    }

    // The switch shows one toolbar and remembers it for the next row.
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    editor->toogleKeyboardToolbar(2);
    EXPECT_EQ(editor->frontKeyToolbar(), Toolbar::Keys2);
    EXPECT_EQ(fd::UserDefaults::standardUserDefaults()->integerForKey("customKeysToolbarSelected"), 2);
    editor->toogleKeyboardToolbar(3);
    EXPECT_EQ(editor->frontKeyToolbar(), Toolbar::Style);
    editor->toogleKeyboardToolbar(2);
    editor->showStyleToolBar();
    editor->keyboardWillShow({0, 600, 1280, 300});
    EXPECT_EQ(editor->frontKeyToolbar(), Toolbar::Keys2);
    editor->hideStyleToolBar();
    EXPECT_FALSE(editor->frontKeyToolbar());

    // A split screen has no row; the LK editors have their component's accessory, no toolbars.
    WebEditorController::multitaskingProfile() = true;
    auto split = make(EditorVariant::Text);
    openPage(*split);
    split->viewWillTransitionToSize({600, 1024}, nullptr);
    split->addCustomKeyboard();
    EXPECT_TRUE(split->keyRowOrder.empty());
    WebEditorController::multitaskingProfile().reset();
    for (auto [variant, name] : {std::pair{EditorVariant::LKText, "SunEditorInputAccessory"}, {EditorVariant::LKOutline, "OutlineEditorInputAccessory"}}) {
        auto lk = make(variant);
        openPage(*lk);
        ASSERT_TRUE(lk->inputAccessory);
        EXPECT_EQ(lk->inputAccessory->className, name);
        EXPECT_EQ(lk->inputAccessory->frame.size.height, lk->viewWidth > 600 ? 50 : 40);
        EXPECT_TRUE(lk->keyRowOrder.empty());
        EXPECT_TRUE(lk->customButtons.empty());
    }
}

TEST_F(WebEditorControllerTest, CustomKeysTitlesHintAndRedefinition)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setString("zero", "customKey0");
    defaults->setString("five", "customKey5");
    for (auto [idiom, hint] : {std::pair{ui::UIUserInterfaceIdiom::Pad, 10}, {ui::UIUserInterfaceIdiom::Phone, 17}}) {
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(idiom);
        auto editor = make(EditorVariant::Text);
        openPage(*editor);
        ASSERT_EQ(editor->customButtons.size(), 27u);
        EXPECT_EQ(editor->customButtons[static_cast<std::size_t>(hint)], WebEditorController::customKeyHint());
        EXPECT_EQ(editor->customButtons[1], "zero"); // index 0 titles key 1 while key 1 has none of its own
        EXPECT_EQ(editor->customButtons[0], editor->customButtons[1]);
        EXPECT_EQ(editor->customButtons[5], "five");
    }
    ui::UIDevice::currentDevice().setUserInterfaceIdiom(ui::UIUserInterfaceIdiom::Pad);
    defaults->setString("one", "customKey1");
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    EXPECT_EQ(editor->customButtons[1], "one");

    // A new text: shown, stored under the key's index, and the row installed again (the alert
    // that asks for it is a dialog, tested in the windows).
    const int installs = editor->keyRowsInstalled;
    editor->isDisplayingAlert = true;
    editor->setNewCustomKey(5, "a'b");
    EXPECT_FALSE(editor->isDisplayingAlert);
    EXPECT_EQ(editor->customButtons[5], "a'b");
    EXPECT_EQ(defaults->stringForKey("customKey5"), "a'b");
    EXPECT_EQ(editor->keyRowsInstalled, installs + 1);
}

// The span carries the key's text exactly: run in a JS engine against a stand-in execCommand,
// every hostile text arrives as text, and the font and colour cannot leave their places.
TEST_F(WebEditorControllerTest, CustomKeysInsertTheirTextExactlyInTheCaretsStyle)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto& page = pageOf(*editor);
    page.answer("document.queryCommandValue('fontName').replace(/'/g,'')", "Helvetica");
    page.answer("document.queryCommandValue('foreColor')", "rgb(0, 0, 255)");
    editor->setNewCustomKey(5, "a'b");
    auto from = page.scripts().size();
    editor->insertKeyFromKeyboardToolbar(5);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.execCommand('insertHTML','false','<span style=\"font-family:Helvetica;font-size: 12px; "
                                                    " color: rgb(0, 0, 255);\">a\\'b</span>');scrollToView();"}));
    EXPECT_TRUE(documents.back()->hasUnsavedChanges());

    // Bold and right-to-left: the style text and the direction go in as written.
    editor->formatting().styleRow().styleBold.setHighlighted(true);
    editor->formatting().isRTLLanguage = true;
    EXPECT_EQ(editor->customKeyScript(5), "document.execCommand('insertHTML','false','<span style=\"direction:rtl;font-family:Helvetica;font-size: 12px; "
                                          "font-weight:bold;  color: rgb(0, 0, 255);\">a\\'b</span>');scrollToView();");
    editor->formatting().styleRow().styleBold.setHighlighted(false);
    editor->formatting().isRTLLanguage = false;

    // The untouched hint keeps its markup; redefined, a key's markup is text.
    EXPECT_NE(editor->customKeyScript(10).find("<br><b>These buttons"), std::string::npos);

    const std::vector<std::string> texts = {"a'b <i>&\"\\", "\\'", "cr\rlf\n", "sep\u2028", "</script><script>window.pwned=1</script>",
                                            "<img src=x onerror=window.pwned=1>", "&amp;", "$& $1 \\1 .*+?^${}()|[]", "\U0001F600 e\u0301 \u0130",
                                            std::string(1 << 20, 'k')};
    page.answer("document.queryCommandValue('fontName').replace(/'/g,'')", "x\\';}</style><b>\"");
    page.answer("document.queryCommandValue('foreColor')", "red;}</style><script>");
    std::vector<std::string> commands;
    for (const auto& text : texts) {
        editor->setNewCustomKey(7, text);
        commands.push_back(editor->customKeyScript(7));
        EXPECT_EQ(commands.back().find("red;}"), std::string::npos) << "an unreadable colour is left out";
    }
    fs::path script = folder / "keys.js";
    {
        std::ofstream out(script);
        out << "var inserted=[];var document={execCommand:function(c,u,h){inserted.push(h);}};function scrollToView(){}\n";
        for (const auto& command : commands)
            out << command << "\n";
        // Each span: one style attribute with no markup in it, then the text with & < > as references.
        out << "function decode(t){return t.replace(/&lt;/g,'<').replace(/&gt;/g,'>').replace(/&#13;/g,'\\r').replace(/&amp;/g,'&');}\n"
               "inserted.forEach(function(h){var m=/^<span style=\"([^\"<>]*)\">([^<>]*)<\\/span>$/.exec(h);"
               "if(!m)throw new Error('markup: '+h.slice(0,300));"
               "process.stdout.write(JSON.stringify(decode(m[2]))+'\\n');});\n";
    }
    auto output = commandOutput("node " + script.string() + " 2>&1");
    std::string expected;
    for (const auto& text : texts) {
        expected += jsonString(text) + "\n";
    }
    // JSON.stringify writes U+2028 as itself.
    EXPECT_EQ(output, expected);
}

// Search and replacement texts reach the page literally: the commands the bar sends, run in a JS
// engine against a stand-in search object and execCommand, carry each text exactly.
TEST_F(WebEditorControllerTest, SearchAndReplacementCommandsCarryHostileTextsExactly)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto& page = pageOf(*editor);
    page.addRule([](const std::string& script) -> std::optional<platform::web::ScriptResult> {
        if (script.rfind("JSL.setKW(", 0) == 0)
            return platform::web::ScriptResult{"1", std::nullopt};
        if (script.rfind("JSL.replace(", 0) == 0 || script.find("insertHTML") != std::string::npos)
            return platform::web::ScriptResult{"true", std::nullopt};
        return std::nullopt;
    });
    const std::vector<std::string> texts = {"q'uote \"dq\" \\ \\'", "cr\rlf\n", "sep\u2028", "</script><script>window.pwned=1</script>",
                                            "<img src=x onerror=window.pwned=1>", "&amp;", "$& $1 \\1 .*+?^${}()|[]", "\U0001F600 e\u0301 \u0130",
                                            std::string(1 << 20, 'a')};
    std::vector<std::string> commands;
    for (const auto& text : texts) {
        page.clearScripts();
        editor->findFieldTextChanged(text);
        editor->fieldShouldReturn();
        clock->advance(0.2);
        editor->setReplaceText(text);
        editor->replaceOnPage();
        for (const auto& sent : page.scripts())
            if (sent.rfind("JSL.setKW(", 0) == 0 || sent.rfind("JSL.replace(", 0) == 0 || sent.find("insertHTML") != std::string::npos)
                commands.push_back(sent);
    }
    ASSERT_EQ(commands.size(), texts.size() * 3);
    fs::path script = folder / "search.js";
    {
        std::ofstream out(script);
        out << "var out=[];var JSL={setKW:function(t){out.push(t);return 1;},replace:function(t){out.push(t);return true;}};"
               "var document={execCommand:function(c,u,h){if(/[<>]/.test(h))throw new Error('markup: '+h.slice(0,200));"
               "out.push(h.replace(/&lt;/g,'<').replace(/&gt;/g,'>').replace(/&#13;/g,'\\r').replace(/&amp;/g,'&'));return true;}};\n";
        for (const auto& command : commands)
            out << command << "\n";
        out << "out.forEach(function(t){process.stdout.write(JSON.stringify(t)+'\\n');});\n";
    }
    auto output = commandOutput("node " + script.string() + " 2>&1");
    std::string expected;
    for (const auto& text : texts) {
        expected += jsonString(text) + "\n" + jsonString(text) + "\n" + jsonString(text) + "\n";
    }
    EXPECT_EQ(output.size(), expected.size());
    EXPECT_TRUE(output == expected) << output.substr(0, 2000);
}

// Keyboard frames in the editor view (at the top of the screen, 1024 high, landscape pad).
TEST_F(WebEditorControllerTest, TheKeyboardsFramesSetTheEditorsAndThePagesHeights)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto& page = pageOf(*editor);
    // There is no keyboard on the screen: a hardware one is attached from the set-up.
    EXPECT_TRUE(editor->isWirelessKeyboardConnected);
    editor->viewHeight = 1024;
    classState(EditorVariant::Text).isShowingExportMenuFromDocument = false;

    // Only the keyboard's row showing: editing, nothing else.
    editor->hideStyleToolBar();
    ui::UIKeyboard::postNotification(ui::UIKeyboardWillShowNotification, {}, {0, 980, 1280, 44});
    EXPECT_TRUE(editor->isEditing());
    EXPECT_FALSE(editor->frontKeyToolbar());

    // A keyboard frame reaching below the editor: a hardware keyboard, the page at full height.
    editor->setStoredEditorHeight(true, 700);
    editor->isOrientationLandscape = true;
    auto from = page.scripts().size();
    ui::UIKeyboard::postNotification(ui::UIKeyboardDidChangeFrameNotification, {}, {0, 1000, 1280, 300});
    EXPECT_TRUE(editor->isWirelessKeyboardConnected);
    EXPECT_EQ(editor->webViewFrame.size.height, 700 - 24);
    EXPECT_TRUE(sentInOrder(sentSince(page, from), {"document.body.style.height=720.000000;document.getElementById('content').style.height=700.000000"}));
    ui::UIKeyboard::postNotification(ui::UIKeyboardDidChangeFrameNotification, {}, {0, 600, 1280, 300});
    EXPECT_FALSE(editor->isWirelessKeyboardConnected);

    // Shown: the height passed on is the keyboard's top less 50 (landscape) or 48 (portrait), the
    // page's content that less 22.
    struct Shown {
        ui::UIDeviceOrientation orientation;
        double h;
    };
    for (auto shown : {Shown{ui::UIDeviceOrientation::LandscapeLeft, 600 - 50}, Shown{ui::UIDeviceOrientation::Portrait, 600 - 48}}) {
        ui::UIDevice::currentDevice().setOrientation(shown.orientation);
        from = page.scripts().size();
        ui::UIKeyboard::postNotification(ui::UIKeyboardDidShowNotification, {}, {0, 600, 1280, 300});
        clock->advance(0.01);
        const double f = shown.h - 22;
        EXPECT_TRUE(sentInOrder(sentSince(page, from), {fd::format("document.body.style.height=%f;document.getElementById('content').style.height=%f;", f + 20, f)}));
        EXPECT_EQ(editor->webViewFrame.size.height, f + 20);
    }

    // Hidden: the row goes, the page is no longer edited without a hardware keyboard.
    editor->showStyleToolBar();
    ui::UIKeyboard::postNotification(ui::UIKeyboardWillHideNotification, {}, {0, 1024, 1280, 300});
    ui::UIKeyboard::postNotification(ui::UIKeyboardDidHideNotification, {}, {0, 1024, 1280, 300});
    EXPECT_FALSE(editor->frontKeyToolbar());
    EXPECT_FALSE(editor->isEditing());

    // The LK outline sizes its component's area and then follows the caret.
    auto lk = make(EditorVariant::LKOutline);
    openPage(*lk);
    auto& lkPage = pageOf(*lk);
    from = lkPage.scripts().size();
    lk->adjustEditorHeights(500);
    clock->advance(0.2);
    EXPECT_TRUE(sentInOrder(sentSince(lkPage, from), {"tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getContentAreaContainer(),'height', '500.000000px');",
                                                       "tinymce.activeEditor.selection.getNode().scrollIntoViewIfNeeded(false);"}));
    EXPECT_EQ(lk->webViewFrame.size.height, 570);
}

// The keyboard coming gives the insert item a new menu whose keyboard entries follow it.
TEST_F(WebEditorControllerTest, TheKeyboardRebuildsTheInsertMenu)
{
    // The editor, and how many of its insert entries need the keyboard out of how many.
    for (auto [variant, needKeyboard, entries] : {std::tuple{EditorVariant::Text, 5, 5}, std::tuple{EditorVariant::LKText, 5, 13}}) {
        auto editor = make(variant);
        openPage(*editor);
        classState(variant).isShowingExportMenuFromDocument = false;
        auto disabled = [&] {
            int count = 0;
            for (const auto& child : editor->insertItemBarButtonItem()->menu()->children())
                count += (std::dynamic_pointer_cast<ui::UIAction>(child)->attributes() & ui::UIMenuElementAttributesDisabled) != 0;
            return count;
        };
        // Built while nothing is edited and no keyboard is attached.
        editor->isWirelessKeyboardConnected = false;
        ui::UIKeyboard::postNotification(ui::UIKeyboardDidHideNotification, {}, {0, 1024, 1280, 300});
        ASSERT_FALSE(editor->isEditing());
        editor->insertItemBarButtonItem()->setMenu(ui::UIMenu::menuWithChildren(editor->menus().showInsertItemMenu(nullptr)));
        EXPECT_EQ(disabled(), needKeyboard);
        ui::UIKeyboard::postNotification(ui::UIKeyboardWillShowNotification, {}, {0, 600, 1280, 300});
        EXPECT_EQ(editor->insertItemBarButtonItem()->menu()->children().size(), static_cast<std::size_t>(entries));
        EXPECT_EQ(disabled(), 0);
    }
}

TEST_F(WebEditorControllerTest, EditingCommandsAreSentOnlyWhenTheBrowserCanRunThem)
{
    for (bool refused : {false, true}) {
        auto editor = make(EditorVariant::Text);
        openPage(*editor);
        auto& page = pageOf(*editor);
        page.setEditingCommandsRefused(refused);
        page.answer("var sel = window.getSelection();if(sel.isCollapsed) {1} else {0}", "0");
        page.answer("getCaretEditorPosition()", "{300, 200}");
        documents.back()->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Cleared);
        editor->insertTabKey();
        // The tab marks the document whether or not it went in.
        EXPECT_TRUE(documents.back()->hasUnsavedChanges()) << refused;
        editor->selectLine();
        editor->selectParagraph();
        editor->selectSentence();
        clock->advance(1.3);
        EXPECT_EQ(editor->lastMenuPoint.has_value(), !refused);
        const std::vector<std::string> all = {"InsertTab", "SelectLine", "SelectParagraph", "SelectSentence"};
        EXPECT_EQ(editor->sentEditingCommands, refused ? std::vector<std::string>() : all);
    }
}

// The spell pass walks the text word by word in one page call, at most 50,000 steps, then puts
// the caret back; the switch reaches the browser with the locale's language.
TEST_F(WebEditorControllerTest, TheSpellPassStepsByWordUpToItsCap)
{
    auto editor = make(EditorVariant::Text);
    openPage(*editor);
    auto& page = pageOf(*editor);
    page.answer("window.quillSpellPass ? window.quillSpellPass.done : true", "true");
    struct Row {
        std::string text;
        long steps;
    };
    std::string many;
    for (int i = 0; i < 60000; ++i)
        many += "w\n";
    for (const auto& row : {Row{"one two\nthree", 3}, Row{many, 50000}, Row{"", 0}}) {
        page.answer("document.getElementById('content').innerText", row.text);
        auto from = page.scripts().size();
        editor->checkDocSpelling();
        auto sent = sentSince(page, from);
        auto pass = std::find_if(sent.begin(), sent.end(), [](auto& s) { return s.find("quillSpellPass={") != std::string::npos; });
        if (row.steps == 0) {
            EXPECT_EQ(pass, sent.end());
        } else {
            ASSERT_NE(pass, sent.end());
            EXPECT_NE(pass->find(fd::format("})(%ld)", row.steps)), std::string::npos) << row.steps;
        }
        EXPECT_TRUE(sentInOrder(sent, {"jumpCaretToTop();", "window.pageYOffset", "restoreCaretSelection ();"}));
    }
    auto lk = make(EditorVariant::LKText);
    openPage(*lk);
    auto& lkPage = pageOf(*lk);
    lk->updateSCheck(true);
    lk->updateSCheck(false);
    ASSERT_GE(lkPage.spellCheckingSwitches().size(), 2u);
    EXPECT_EQ(lkPage.spellCheckingSwitches().end()[-2].rfind("on ", 0), 0u);
    EXPECT_EQ(lkPage.spellCheckingSwitches().back().rfind("off ", 0), 0u);
}

} // namespace
} // namespace quill::editor
