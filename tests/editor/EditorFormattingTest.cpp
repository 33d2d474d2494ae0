/*
 * Checks the formatting commands from their plain rules up to the scripts that reach the page. The
 * first tests call the rules directly with tables of values, and the style record tests go through
 * a settings store held in memory. The editor tests open an editor on a scripted page, set the
 * answers the page gives to exact query scripts, run a command and compare what was sent. open
 * clears the scripts sent while the editor starts, and tests clear them again between steps, so
 * each comparison sees one step. The last test runs generated commands in Node to see what they
 * insert.
 */
#include "editor/EditorFormatting.h"
#include "editor/FormattingRules.h"
#include "editor/StyleRecords.h"
#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIDevice.h"
#include "platform/web/ScriptedPageEngine.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. It stands outside the namespaces so
// that it names the C library's variable and not a new one.
extern char** environ;

// The formatting commands: their rules as tables, and each editor's commands on the scripted
// page with the virtual clock (what reaches the page, in which order, and what the style row
// shows from the page's answers).
namespace quill::editor {
namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
namespace ui = quill::platform::ui;
using platform::web::ScriptedPageEngine;

// ---- Rules ----------------------------------------------------------------------------------

TEST(FormattingRules, ShownAndSteppedSizes)
{
    // The offset is taken off the page's size: 18 with offset 6 shows 12. Zoom is divided out only
    // for a collapsed selection, so 27 at 150% gives 27 / 1.5 - 6 = 12 when collapsed but 27 - 6 =
    // 21 otherwise. A zoom of zero or less leaves the size alone, 499 is capped at 460, and the
    // page sizes 0 and 600 both show 6.
    struct Case {
        long page, zoom;
        bool collapsed;
        int offset;
        long shown;
    } cases[] = {
        {18, 100, true, 6, 12},  {0, 100, true, 6, 6},    {600, 100, true, 6, 6},  {499, 100, true, 0, 460},
        {27, 150, true, 6, 12},  {27, 150, false, 6, 21}, {24, 0, true, 0, 24},    {24, -50, true, 0, 24},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownFontSize(c.page, c.zoom, c.collapsed, c.offset), c.shown) << c.page << " at " << c.zoom << "%";

    // With offset 6 the upper limit is 466, which is the shown limit of 460 plus the offset. A
    // step at the limit leaves the value there and turns off only the increase button.
    auto up = stepFontSize(466, 1, 6);
    EXPECT_EQ(up.value, 466);
    EXPECT_FALSE(up.increaseEnabled);
    EXPECT_TRUE(up.decreaseEnabled);
    // Going from 11 to 10 reaches the lower limit, so the decrease button is turned off by the
    // step that arrives there, not by the next one.
    auto down = stepFontSize(11, -1, 6);
    EXPECT_EQ(down.value, 10);
    EXPECT_FALSE(down.decreaseEnabled);
    EXPECT_EQ(stepFontSize(12, 10, 0).value, 22);
}

TEST(FormattingRules, LineSpacingColoursAndNumbers)
{
    // A height in points is divided by the font size and rounded to one decimal: 18 / 12 = 1.5 and
    // 20 / 12 = 1.67, which gives 1.7. A small value such as 1.5 is already a multiple and stays.
    // 0 and 500 both mean single spacing.
    for (auto [height, size, expected] : {std::tuple{0.0, 12.0, 1.0}, {1, 12, 1}, {500, 12, 1}, {1.5, 12, 1.5}, {18, 12, 1.5}, {20, 12, 1.7}})
        EXPECT_DOUBLE_EQ(convertLineSpacing(height, size), expected) << height;

    // Only the rgb and rgba forms are read here, the ones a page gives for a computed colour. A
    // hex colour or a missing component gives no colour.
    auto red = colorFromRGBValue("rgb(255, 0, 0)");
    ASSERT_TRUE(red);
    EXPECT_TRUE(colorIsEqual(*red, platform::graphics::UIColor::colorWithRed(1, 0, 0), 0.001));
    EXPECT_TRUE(colorFromRGBValue("rgba(0, 128, 0, 0.5)"));
    EXPECT_FALSE(colorFromRGBValue("#ff0000"));
    EXPECT_FALSE(colorFromRGBValue("rgb(1, 2)"));
    // The tolerance decides what counts as equal: the components differ by 0.1, which is within
    // 0.2 but would not be within the 0.001 used above.
    EXPECT_TRUE(colorIsEqual(platform::graphics::UIColor::colorWithRed(0.9, 0.9, 0.9), platform::graphics::UIColor::colorWithRed(1, 1, 1), 0.2));

    // Known names, transparent and rgb values pass. Text that would close the quoted argument of a
    // page command and go on as script is refused here.
    EXPECT_TRUE(isUsableColor("darkred"));
    EXPECT_TRUE(isUsableColor("transparent"));
    EXPECT_TRUE(isUsableColor("rgb(1, 2, 3)"));
    EXPECT_FALSE(isUsableColor("nocolour"));
    EXPECT_FALSE(isUsableColor("red');alert(1);//"));

    // A decimal-comma locale writes no comma into a page command.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied before the locale changes, because the next setlocale call may overwrite
    // the string the pointer refers to.
    std::string saved = before ? before : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(twoDecimals(1.5), "1.50");
    // A value that is not a number is written as 0.00, so the word nan never ends up as an
    // argument in a script.
    EXPECT_EQ(twoDecimals(std::nan("")), "0.00");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(FormattingRules, KeyboardLanguages)
{
    // The encoding suffix is dropped, and most locales shrink to the bare language, but he_IL
    // keeps its region and Chinese turns into a script name. The direction depends on the exact
    // result: he-IL runs right to left while plain he does not. The C locale counts as English.
    for (auto [locale, language, rtl] : {std::tuple{"ar_EG.UTF-8", "ar", true}, {"he_IL", "he-IL", true}, {"he", "he", false},
                                         {"fa_IR", "fa", true}, {"zh_CN.UTF-8", "zh-Hans", false}, {"zh_TW", "zh-Hant", false},
                                         {"en_US.UTF-8", "en", false}, {"C", "en", false}}) {
        EXPECT_EQ(keyboardLanguageFromLocale(locale), language) << locale;
        EXPECT_EQ(isRightToLeftLanguage(keyboardLanguageFromLocale(locale)), rtl) << locale;
    }
}

TEST(FormattingRules, CaseAndSort)
{
    // Case changes can alter the length: one ß becomes two letters, so six letters turn into
    // seven. Code that keeps positions in the text cannot reuse them afterwards.
    EXPECT_EQ(changeCase("straße", "uppercase"), "STRASSE");
    // A word starts after a space but not after an apostrophe, so the t in don't stays small.
    EXPECT_EQ(changeCase("don't stop", "capitalize"), "Don't Stop");
    EXPECT_EQ(changeCase("ÉCOLE", "lowercase"), "école");
    // The text comes back with its markup characters as they were. Making it fit for HTML is a
    // separate step, seen in textAsSpanHTML below.
    EXPECT_EQ(changeCase("a<b", "uppercase"), "A<B");
    // A mode that is not known returns the text unchanged.
    EXPECT_EQ(changeCase("Same", "sideways"), "Same");

    // Lines are split at each newline and a final newline leaves one more empty line. The next
    // example therefore has five lines (b, empty, a, b, empty), and both empty ones move to the
    // front.
    EXPECT_EQ(sortLines("pear\nApple\nbanana"), "Apple\nbanana\npear");
    // Every line stays: empty ones and duplicates, and equal lines keep their order.
    EXPECT_EQ(sortLines("b\n\na\nb\n"), "\n\na\nb\nb");
    // The comparison ignores case, so these two lines are equal and stay in place; a plain byte
    // comparison would put Apple first.
    EXPECT_EQ(sortLines("apple\nApple"), "apple\nApple");

    // The text's own brackets and ampersand are escaped, while the br made from the newline stays
    // markup. Escaping after the breaks were put in would show them as text.
    EXPECT_EQ(textAsSpanHTML("a<b\nc&d"), "a&lt;b<br>c&amp;d");
}

// Both dialects have a table indexed by the same style codes, so a button's code picks the
// matching command whichever editor is open.
TEST(FormattingDialect, CommandsPerEditor)
{
    const auto& text = formattingScriptsFor(EditorVariant::Text);
    const auto& lk = formattingScriptsFor(EditorVariant::LKText);
    // The colour replaces %@. The sixty trailing spaces are part of the command, and tests that
    // compare sent scripts have to add them too.
    EXPECT_EQ(text.foreColorCommand, "document.execCommand('foreColor', false, '%@');" + std::string(60, ' '));
    EXPECT_EQ(lk.foreColorCommand, "tinymce.activeEditor.execCommand('foreColor', false, '%@');" + std::string(60, ' '));
    EXPECT_EQ(lk.backColorCommand, "tinymce.activeEditor.execCommand('backColor', false, '%@');");
    // The same code differs in more than its prefix. The plain editor uses the browser's numbered
    // font sizes such as 7 or 2, while the LK editor names a size with its unit, such as 32pt or
    // 30px.
    struct Code {
        int code;
        const char* text;
        const char* lk;
    } codes[] = {
        {4, "document.execCommand('insertHTML','false','<br>');document.execCommand('insertOrderedList');scrollToView();",
         "tinymce.activeEditor.execCommand('insertOrderedList');"},
        {10, "document.execCommand('bold');document.execCommand('fontSize',false,7)",
         "tinymce.activeEditor.execCommand('bold');tinymce.activeEditor.execCommand('fontSize',false,'32pt')"},
        {11, "document.execCommand('fontSize',false,6)", "tinymce.activeEditor.execCommand('fontSize',false,'30px')"},
        {15, "document.execCommand('fontSize',false,2)", "tinymce.activeEditor.execCommand('fontSize',false,'18pt')"},
    };
    for (const Code& c : codes) {
        EXPECT_EQ(text.styleCodes[c.code].script, c.text) << c.code;
        EXPECT_EQ(lk.styleCodes[c.code].script, c.lk) << c.code;
        // Only codes from 10 up must clear the old style first; code 4, a list command, passes
        // through the first half of the condition.
        EXPECT_TRUE(c.code < 10 || text.styleCodes[c.code].removesStyleFirst);
    }
    // Comparing addresses shows that the outline editor shares the LK table itself and has no
    // copy, so a change to that table affects both editors.
    EXPECT_EQ(&formattingScriptsFor(EditorVariant::LKOutline), &lk);
}

// ---- Style records -----------------------------------------------------------------------------

class StyleRecordsTest : public ::testing::Test {
protected:
    // Installs the same store that the tests hold in defaults, so a test can write a bad value
    // directly and then see how the record reader takes it.
    void SetUp() override { fd::UserDefaults::setStandardUserDefaults(defaults); }
    void TearDown() override { fd::UserDefaults::setStandardUserDefaults(nullptr); }
    std::shared_ptr<fd::UserDefaults> defaults = fd::UserDefaults::inMemory();
};

TEST_F(StyleRecordsTest, FactoryValuesAndSafeReads)
{
    // The numbered styles add their number to the key, as in defaultFont2. The style used for new
    // text has the plain key.
    writeFactoryTextStyles(EditorVariant::Text);
    EXPECT_EQ(defaults->stringForKey("defaultFontColor"), "Black");
    EXPECT_EQ(defaults->stringForKey("defaultFont2"), "Verdana");
    EXPECT_EQ(defaults->stringForKey("defaultFontColor2"), "darkred");
    EXPECT_EQ(defaults->stringForKey("defaultBackColor2"), "White");
    EXPECT_NEAR(defaults->doubleForKey("defaultPageMarginRight"), 20.32, 1e-5);
    auto two = readTextStyle(2);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->font, "Verdana");
    EXPECT_EQ(two->size, 12);

    // The LK editor keeps its page margins under keys of its own with an LK prefix, while the line
    // spacing key has no prefix.
    writeBuiltInDefaultStyle(EditorVariant::LKText);
    EXPECT_NEAR(defaults->doubleForKey("defaultLineSpacing"), 1.2, 1e-6);
    EXPECT_EQ(defaults->doubleForKey("LKdefaultPageMarginTop"), 1);

    // Wrong types, NaN and empty names read as missing; sizes are clamped; 500 means 1.
    defaults->setDouble(3, "defaultFont1");
    // The font name decides whether a style exists. A number stored in its place makes the whole
    // record undefined, just as an empty name does below.
    EXPECT_FALSE(readTextStyle(1));
    defaults->setString("", "defaultFont1");
    EXPECT_FALSE(readTextStyle(1));
    // With a usable font the record exists again, and each of its other fields falls back on its
    // own: the size abc becomes 12, the unknown colour black, the spacing 500 becomes 1 and the
    // NaN indent 0.
    defaults->setString("Courier", "defaultFont1");
    defaults->setString("abc", "defaultFontSize1");
    defaults->setString("nocolour", "defaultFontColor1");
    defaults->setDouble(500, "defaultLineSpacing1");
    defaults->setDouble(std::nan(""), "defaultFirstLineIndent1");
    auto one = readTextStyle(1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size, 12);
    EXPECT_EQ(one->color, "black");
    EXPECT_EQ(one->lineSpacing, 1);
    EXPECT_EQ(one->firstLineIndent, 0);
    defaults->setDouble(9000, "defaultFontSize1");
    // 9000 is brought down to 460, the same upper limit that the shown sizes have.
    EXPECT_EQ(readTextStyle(1)->size, 460);
}

// ---- The editors on the scripted page ------------------------------------------------------------

class EditorFormattingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        folder = fs::temp_directory_path() / ("quill-format-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        fd::RunLoop::main().setClock(clock);
        // Each new web view gets a scripted engine, which the fixture also keeps so that it
        // outlives the editor. Captured this way, the fixture must take the factory out again in
        // TearDown.
        platform::web::DMWebView::setDefaultEngineFactory([this] {
            pages.push_back(std::make_shared<ScriptedPageEngine>());
            return pages.back();
        });
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(ui::UIUserInterfaceIdiom::Pad);
        // Fixes the keyboard language, since the writing direction follows it and would otherwise
        // depend on the machine the test runs on.
        EditorFormatting::setKeyboardLanguage("en");
    }
    void TearDown() override
    {
        // Editors are released before the documents and pages they use, and all of them before the
        // clock, the factory and the settings are reset.
        editors.clear();
        documents.clear();
        pages.clear();
        EditorFormatting::setKeyboardLanguage(std::nullopt);
        platform::web::DMWebView::setDefaultEngineFactory(nullptr);
        ui::UIDevice::currentDevice().setUserInterfaceIdiom(std::nullopt);
        fd::RunLoop::main().setClock(nullptr);
        fd::UserDefaults::setStandardUserDefaults(nullptr);
        fs::remove_all(folder);
    }

    // Returns an editor that is ready for commands, with an empty script list. The steps must keep
    // this order: the view loads, the next turn asks for the page, the load is delivered, and only
    // then does the page report that it is ready.
    std::shared_ptr<WebEditorController> open(EditorVariant variant)
    {
        std::shared_ptr<WebEditorController> editor;
        const char* extension = "rtf";
        switch (variant) {
        case EditorVariant::Text: editor = std::make_shared<TextViewController>(); break;
        case EditorVariant::LKText: editor = std::make_shared<LKTextViewController>(); extension = "lktext"; break;
        case EditorVariant::LKOutline: editor = std::make_shared<LKOutlineViewController>(); extension = "lkoutline"; break;
        }
        auto document = std::make_shared<TextDocument>(fd::URL::fileURLWithPath((folder / (std::string("doc.") + extension)).string()));
        document->setText("<p>Hello</p>");
        // Puts autosave far beyond the time any test advances, so saving does not mix with the
        // commands under test.
        document->setAutosaveDelay(1e9);
        documents.push_back(document);
        editor->setDocument(document);
        editors.push_back(editor);
        editor->viewDidLoad();
        clock->advance(0.01);
        auto& page = pageOf(*editor);
        page.deliverLoad();
        // The plain page and the tinymce pages report that they are ready through different
        // addresses, and each editor waits for its own.
        page.deliverNavigation(variant == EditorVariant::Text ? "x-twwebview://dom-loaded" : "rte://DOMLoaded");
        clock->advance(0.6);
        // Drops the scripts sent during the start, so a test can compare the whole list with what
        // its own command sent.
        page.clearScripts();
        return editor;
    }

    // The reference stays usable after the editor is gone, because pages also owns the engine.
    static ScriptedPageEngine& pageOf(WebEditorController& editor)
    {
        return dynamic_cast<ScriptedPageEngine&>(editor.webViewEditor()->realWebView());
    }

    // Whether `expected` were sent in this order (other scripts may come between).
    static ::testing::AssertionResult sentInOrder(const std::vector<std::string>& sent, const std::vector<std::string>& expected)
    {
        // One pass is enough: at counts the entries matched so far, and a script is compared only
        // with the next one wanted. If A, B is expected and B, A was sent, at stops at 1 and the
        // message names B.
        std::size_t at = 0;
        for (const auto& script : sent)
            if (at < expected.size() && script == expected[at])
                ++at;
        if (at == expected.size())
            return ::testing::AssertionSuccess();
        std::string all;
        for (const auto& script : sent)
            all += "\n  " + script;
        return ::testing::AssertionFailure() << "missing from here: " << expected[at] << "\nsent:" << all;
    }

    std::shared_ptr<fd::VirtualClock> clock = std::make_shared<fd::VirtualClock>();
    fs::path folder;
    std::vector<std::shared_ptr<ScriptedPageEngine>> pages;
    std::vector<std::shared_ptr<TextDocument>> documents;
    std::vector<std::shared_ptr<WebEditorController>> editors;
};

TEST_F(EditorFormattingTest, PollLightsTheRowAndStopsWithTheEditor)
{
    auto editor = open(EditorVariant::Text);
    auto& page = pageOf(*editor);
    // An answer belongs to the exact text of a query, so it must be spelled as the editor sends
    // it.
    page.answer("document.queryCommandState('bold')", "true");
    page.answer("document.queryCommandState('strikeThrough')", "true");
    page.answer("getCurrentFontSize();", "30");
    // The answer 0 means that text is selected, so the zoom plays no part in the size shown.
    page.answer("var sel = window.getSelection();if(sel.isCollapsed) {1} else {0}", "0");
    editor->isWirelessKeyboardConnected = true;
    // Moves the clock far enough for the poll to run and its answers to reach the style row.
    clock->advance(1.8);
    auto& row = editor->formatting().styleRow();
    EXPECT_TRUE(row.styleBold.isHighlighted());
    EXPECT_TRUE(row.styleStrike.isHighlighted());
    EXPECT_FALSE(row.styleItalic.isHighlighted());
    EXPECT_TRUE(row.magicCursorButton.isHighlighted());
    // The page's 30 less the offset of 6 is shown as 24.
    EXPECT_EQ(row.styleFontSize.title(), "24");
    EXPECT_TRUE(editor->currentStyleBold());

    // Closed: the timer goes, the editor goes, and no tick sends anything.
    std::weak_ptr<WebEditorController> weak = editor;
    // Closing must stop the timer. The scripts are cleared right after it, so anything in the list
    // at the end was sent by a later tick.
    editor->documentDidClose();
    page.clearScripts();
    // The fixture's list and the local pointer both own the editor, so both must let go. If a
    // timer or a callback still held it, the weak pointer would not expire.
    editors.clear();
    editor.reset();
    clock->advance(10);
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(page.scripts().empty());
}

TEST_F(EditorFormattingTest, TogglesUseTheBrowsersCommandsAndResetTheFace)
{
    auto editor = open(EditorVariant::Text);
    auto& page = pageOf(*editor);
    // The page reports a face, not a family: a bold cut of the font. Left like that, the text
    // would stay bold whatever the toggle did.
    page.answer("document.queryCommandValue('fontName').replace(/'/g,'')", "\"DejaVuSans-Bold\", sans-serif");
    auto& formatting = editor->formatting();
    for (auto button : {StyleButton::Bold, StyleButton::Italic, StyleButton::Underline, StyleButton::Strike, StyleButton::Superscript, StyleButton::Subscript})
        formatting.styleToolbarButtonPressed(button);
    clock->advance(0.01);
    // The toggles go through the engine's editing commands, which are recorded apart from the
    // scripts, one for each button in the order pressed.
    EXPECT_EQ(page.editingCommands(),
              (std::vector<std::string>{"ToggleBold", "ToggleItalic", "ToggleUnderline", "Strikethrough", "Superscript", "Subscript"}));
    // A bold face goes back to its family before bold is toggled.
    EXPECT_TRUE(sentInOrder(page.scripts(), {"document.execCommand('fontName', false, 'DejaVu Sans')"}));
}

TEST_F(EditorFormattingTest, SizesAndThePendingColour)
{
    for (auto variant : {EditorVariant::Text, EditorVariant::LKText}) {
        auto editor = open(variant);
        auto& page = pageOf(*editor);
        auto& formatting = editor->formatting();
        // A chosen colour is sent at once and also remembered, and the next size change sends it
        // again just before the size. This is why the colour appears twice in the expected list.
        formatting.setCurrentTextSelectionColor("darkred");
        formatting.sizeSelected("24");
        bool text = variant == EditorVariant::Text;
        // The whole script has to match, including the sixty trailing spaces. The editors differ
        // only in the object the command is called on.
        std::string color = std::string(text ? "document" : "tinymce.activeEditor") + ".execCommand('foreColor', false, 'darkred');" + std::string(60, ' ');
        // The chosen size 24 is what the user sees. The plain editor adds the offset and asks for
        // 30, while the LK editor sends 24pt as it is.
        EXPECT_TRUE(sentInOrder(page.scripts(), {color, color,
                                                 text ? "document.execCommand('styleWithCSS', false, false);changeFont(30);document.execCommand('styleWithCSS', false, true);"
                                                      : "tinymce.activeEditor.execCommand('FontSize', false, '24pt');"}));
        // A spacing change drops the pending colour: the next size comes alone.
        formatting.setCurrentTextSelectionColor("teal");
        formatting.setCurrenLineSpacing(1.5);
        page.clearScripts();
        // A size with a sign is a step from the current size. Only the absence of a colour command
        // matters here, so the step itself is not compared.
        formatting.sizeSelected("+1");
        for (const auto& script : page.scripts())
            EXPECT_EQ(script.find("foreColor"), std::string::npos) << script;
        // A colour that names no colour changes nothing.
        page.clearScripts();
        // The refused colour must not send anything at all, not even the size or a query.
        formatting.setCurrentTextSelectionColor("x');alert(1);//");
        EXPECT_TRUE(page.scripts().empty());
    }
}

TEST_F(EditorFormattingTest, ParagraphCommandsAndDirection)
{
    auto editor = open(EditorVariant::Text);
    auto& page = pageOf(*editor);
    auto& formatting = editor->formatting();
    // Alignment 4 turns the text right to left and 5 turns it back, and the flag follows at once
    // without waiting for the page.
    formatting.alignSelected(4);
    EXPECT_TRUE(formatting.isRTLLanguage);
    formatting.alignSelected(5);
    EXPECT_FALSE(formatting.isRTLLanguage);
    // Embedded objects are made editable before the direction changes and locked again afterwards,
    // so the first and fourth scripts must enclose the others.
    EXPECT_TRUE(sentInOrder(page.scripts(), {"makeObjectsEditable('true');",
                                             "document.getElementById('content').style.direction='rtl';document.getElementById('paragraph').style.direction='rtl';document.execCommand('justifyright');",
                                             "modifyLanguageDirection('rtl')", "makeObjectsEditable('false');", "modifyLanguageDirection('ltr')"}));

    page.clearScripts();
    // A change of keyboard language changes the direction of the whole document. Selecting
    // everything would lose the caret, so the script saves it first and restores it at the end.
    EditorFormatting::setKeyboardLanguage("ar");
    editor->keyboardInputModeDidChange();
    EXPECT_TRUE(formatting.isRTLLanguage);
    EXPECT_TRUE(sentInOrder(page.scripts(), {"saveCaretSelection();document.execCommand('selectAll');document.execCommand('justifyright');document.execCommand('unselect');restoreCaretSelection();",
                                             "modifyLanguageDirection('rtl');"}));
    EditorFormatting::setKeyboardLanguage("zh-Hans");
    editor->keyboardInputModeDidChange();
    EXPECT_FALSE(formatting.isRTLLanguage);

    page.clearScripts();
    formatting.paragraphSpacingBeforeChanged(1.5);
    // An indent of 99 is limited to 18 before it is sent.
    formatting.firstLineIndentChanged(99);
    // Numbers are written with two decimals. The lists are compared whole, so each change sends
    // exactly one script.
    EXPECT_EQ(page.scripts(), (std::vector<std::string>{"modifyParagraphSpacingBefore(1.50);scrollToView();", "modifyFirstLineIndent(18.00);scrollToView();"}));
    // The spacing is also kept in the settings, not just sent to the page.
    EXPECT_NEAR(fd::UserDefaults::standardUserDefaults()->doubleForKey("vellumixParagraphSpacingBefore"), 1.5, 1e-6);
}

TEST_F(EditorFormattingTest, UserStylesAppliedAndStored)
{
    auto editor = open(EditorVariant::Text);
    auto& page = pageOf(*editor);
    auto& formatting = editor->formatting();
    // Undefined: the page is untouched.
    formatting.setUserStyle(1);
    EXPECT_TRUE(page.scripts().empty());

    // Writes the factory styles first, so that only the two fields changed below differ from known
    // values.
    formatting.setDefaultTextStyles();
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // 500 stands for single spacing and reaches the page as 1.00.
    defaults->setDouble(500, "defaultLineSpacing2");
    // A font name is not refused for its characters, as a colour is. Its quote is escaped with a
    // backslash, so the name stays inside the string in the command.
    defaults->setString("x');alert(1);//", "defaultFont2");
    formatting.setUserStyle(2);
    // Paragraph settings come first, then the script for an empty selection, then size, font with
    // text colour, and background. The stored size 12 becomes changeFont(18), as the offset of 6
    // is added again.
    EXPECT_EQ(page.scripts(), (std::vector<std::string>{
                                  "modifyLineSpacing(1.00);scrollToView();",
                                  "modifyFirstLineIndent(0.00);scrollToView();",
                                  std::string(EmptySelectionPlaceholder),
                                  "document.execCommand('styleWithCSS', false, false);changeFont(18);document.execCommand('styleWithCSS', false, true);",
                                  "document.execCommand('fontName', false, 'x\\');alert(1);//');document.execCommand('foreColor', false, 'darkred');",
                                  "document.execCommand('backColor', false, 'White');",
                              }));

    // Stored from the caret: the size shown, not the page's.
    page.answer("getCurrentFontSize();", "20");
    page.answer("document.queryCommandValue('foreColor')", "rgb(139, 0, 0)");
    page.answer("getCurrentLineSpacing();", "1.5");
    formatting.setAsDefaultStyle2();
    // The page's 20 is stored as 14. Applying the style later adds 6 and gives 20 again; storing
    // the page's size would make the text grow with every use.
    EXPECT_EQ(defaults->doubleForKey("defaultFontSize2"), 14);
    // The colour is stored in the form the page gave, which is one of the forms the colour rules
    // accept when the style is read back.
    EXPECT_EQ(defaults->stringForKey("defaultFontColor2"), "rgb(139, 0, 0)");
    EXPECT_NEAR(defaults->doubleForKey("defaultLineSpacing2"), 1.5, 1e-6);
}

TEST_F(EditorFormattingTest, OtherStylesAndHighlights)
{
    auto editor = open(EditorVariant::Text);
    auto& page = pageOf(*editor);
    auto& formatting = editor->formatting();
    page.answer("document.queryCommandValue('backColor')", "rgb(255, 255, 0)");
    // Highlighting works as a switch. The text already has this colour, so the command takes it
    // off, and it also inserts a span with a zero-width character.
    formatting.otherStyleTextTask(6);
    EXPECT_EQ(page.scripts().back(),
              "document.execCommand('backColor', false, 'transparent');document.execCommand('insertHTML','false','<span>\xEF\xBB\xBF</span>');");
    page.answer("document.queryCommandValue('backColor')", "rgba(0, 0, 0, 0)");
    // The page reports a fully transparent background, which counts as no highlight, so this
    // colour is switched on.
    formatting.otherStyleTextTask(7);
    EXPECT_EQ(page.scripts().back(), "document.execCommand('backColor', false, 'PaleGreen')");

    // Two indents: two outdents; a document with footnotes keeps its formatting.
    editor->numberOfIndents = 2;
    page.clearScripts();
    formatting.otherStyleTextTask(18);
    // One outdent is sent for each recorded indent, so the count must equal numberOfIndents.
    EXPECT_EQ(std::count(page.scripts().begin(), page.scripts().end(), "document.execCommand('outdent')"), 2);
    page.answer("hasFootnotes();", "YES");
    page.clearScripts();
    formatting.removeStyle();
    // The footnote question is the only script sent: with YES as the answer, the command stops
    // before it changes anything.
    EXPECT_EQ(page.scripts(), std::vector<std::string>{"hasFootnotes();"});

    auto lk = open(EditorVariant::LKText);
    auto& lkPage = pageOf(*lk);
    // The old format is removed before the new size is set, as the table asks for codes from 10
    // up. In the other order the new size would be removed too.
    lk->formatting().otherStyleTextTask(15);
    EXPECT_TRUE(sentInOrder(lkPage.scripts(), {"tinymce.activeEditor.execCommand('removeFormat',false,false);",
                                               "tinymce.activeEditor.execCommand('fontSize',false,'18pt')"}));
    lkPage.clearScripts();
    // Neither number selects a command in this editor, and a negative one must not be used as an
    // index into the table.
    lk->formatting().otherStyleTextTask(19);
    lk->formatting().otherStyleTextTask(-1);
    EXPECT_TRUE(lkPage.scripts().empty());
}

// Runs `node file` and answers what it printed; nullopt when node could not run or failed.
std::optional<std::string> runNode(const std::string& scriptPath)
{
    // The child writes into ends[1] and this process reads from ends[0].
    int ends[2];
    if (pipe(ends) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe. Both original ends are then closed in the
    // child, which needs only the duplicate.
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    std::string program = "node";
    // The argument list needs writable char pointers and a null at its end. The name is a local
    // string for that reason, and the path is cast because the call does not change it.
    std::vector<char*> argv{program.data(), const_cast<char*>(scriptPath.c_str()), nullptr};
    pid_t pid = 0;
    // Searches PATH for the program and returns an error number directly instead of setting errno,
    // so anything but zero means that it did not start.
    int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // This process must close its copy of the writing end, or the read loop below would never see
    // the end of the output.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return std::nullopt;
    }
    std::string output;
    char buffer[4096];
    // Reads everything before waiting for the child. A pipe holds a limited amount, so a child
    // with more to print would block while this process waited for it to exit.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A script that throws ends with a nonzero status, so a failed check inside the script also
    // comes back as nullopt.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Case and sort over hostile selections and fonts: each generated command, run in a JS engine
// with a stand-in document, inserts exactly the converted text as text.
TEST_F(EditorFormattingTest, CaseCommandsKeepHostileTextAsText)
{
    auto editor = open(EditorVariant::Text);
    auto& page = pageOf(*editor);
    auto& formatting = editor->formatting();
    // The font name and the colour go into the style attribute of the inserted span, so they are
    // as hostile as the text: they try to end the string, the attribute and the element.
    page.answer("document.queryCommandValue('fontName').replace(/'/g,'')", "x');alert(1);//\"</span><b>");
    page.answer("document.queryCommandValue('foreColor')", "red;}</style>");
    page.answer("selectionHasObjects();", "NO");
    // Each text targets a different layer: a backslash for the script string, brackets for the
    // markup, line breaks including U+2028 for the string literal, both kinds of quote, a closing
    // script tag, and one megabyte for sheer size.
    const std::vector<std::string> texts = {"C:\\new", "a<b", "line\r\nbreak\u2028sep", "both ' and \" quotes", "</script><script>alert(1)</script>",
                                            std::string(1 << 20, 'q')};
    std::vector<std::string> commands;
    for (const auto& text : texts) {
        page.answer("var sel = window.getSelection();sel.toString();", text);
        page.clearScripts();
        formatting.selectionToCase("uppercase");
        // ASSERT guards the call to back() below, which needs a list that is not empty. The last
        // script sent is the one that inserts the converted text.
        ASSERT_FALSE(page.scripts().empty());
        commands.push_back(page.scripts().back());
    }
    fs::path script = folder / "case.js";
    {
        // The braces around this close the file at the end of the block, so everything is written
        // before Node opens it.
        std::ofstream out(script);
        out << "var inserted=[];var document={execCommand:function(c,u,h){inserted.push(h);}};\n";
        for (const auto& command : commands)
            out << command << "\n";
        // Each insertion must be exactly one span with a quoted style, and inside it a < may begin
        // only a br. Anything else throws, which makes runNode answer nullopt. Texts over 100
        // characters are printed as their length to keep the output small.
        out << "inserted.forEach(function(h){var m=/^<span style=\"([^\"]*)\">([\\s\\S]*)<\\/span>$/.exec(h);"
               "if(!m||/<(?!br>|br \\/>)/.test(m[2]))throw new Error('markup: '+h.slice(0,200));"
               "console.log(m[2].length>100?'long:'+m[2].length:m[2]);});\n";
    }
    auto output = runNode(script.string());
    ASSERT_TRUE(output) << "node could not run the commands";
    // The backslash survives as a character. Had it not been escaped in the command, JavaScript
    // would have dropped it before the N.
    EXPECT_NE(output->find("C:\\NEW\n"), std::string::npos) << *output;
    EXPECT_NE(output->find("A&lt;B\n"), std::string::npos) << *output;
    EXPECT_NE(output->find("BOTH &apos; AND &quot; QUOTES"), std::string::npos) << *output;

    // A selection with a picture in it stays as it is.
    page.answer("selectionHasObjects();", "YES");
    page.clearScripts();
    // Replacing such a selection with text would lose the picture, so the sort may ask the page
    // questions but must not insert anything.
    formatting.selectionSortList();
    for (const auto& sent : page.scripts())
        EXPECT_EQ(sent.find("insertHTML"), std::string::npos);
}

} // namespace
} // namespace quill::editor
