// The miscellaneous tools (the key row's menu and the two command pickers) and the tools
// dispatch with its screens and copies.
#include "editor/EditorMenus.h"

#include "editor/WebEditorController.h"
#include "document/TextDocument.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KUIWebViewController.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPasteboard.h"

#include <gio/gio.h>

#include <cstdio>
#include <filesystem>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
namespace kestrin = platform::kestrin;
using platform::ui::NSLocalizedString;

namespace {

// Either callback may be empty, so showStatistics and showNameGenerator test theirs before calling
// it.
struct Screens {
    EditorMenus::StatisticsPresenter statistics;
    EditorMenus::NameGeneratorPresenter names;
};
// The one instance is built on first use and lives until the process ends, so the presenters are
// shared by every EditorMenus object, not held per editor.
Screens& screens()
{
    static Screens s;
    return s;
}

// True for LKText and LKOutline alike. Callers use it to choose between TinyMCE calls and plain
// DOM calls, and a script for the wrong kind of page would find no such object there.
bool lk(const WebEditorController& editor) { return editor.variant() != EditorVariant::Text; }

} // namespace

// Both presenters are replaced together, so a caller that wants to change one must pass the other
// again.
void EditorMenus::setScreenPresenters(StatisticsPresenter statistics, NameGeneratorPresenter names)
{
    screens().statistics = std::move(statistics);
    screens().names = std::move(names);
}

ui::UIViewController& EditorMenus::presenter()
{
    // The document's own controller is preferred and the editor is the fallback, so there is
    // always something to present from. The reference outlives the local pointer here, so use it
    // at once rather than keep it.
    if (auto document = editor_.textDocument())
        if (auto navigation = document->viewControllerToPresent())
            return *navigation;
    return editor_;
}

// ---- The commands ----------------------------------------------------------------------------

void EditorMenus::runCommand(Command command)
{
    if (!alive())
        return;
    WebEditorController& e = editor_;
    const bool isLK = lk(e);
    // Neither script ends in a semicolon. They run alone for the selection commands, and the
    // line-spacing commands add the separators when they join them.
    const char* selectAll = isLK ? "tinymce.activeEditor.execCommand('selectAll')" : "document.execCommand('selectAll')";
    const char* unselect = isLK ? "tinymce.activeEditor.execCommand('unselect')" : "document.execCommand('unselect')";
    switch (command) {
    case Command::SpellCheck: {
        kestrin::KUIProgressHUD::showWithStatus(NSLocalizedString("Checking Spelling...", ""));
        // The caret is saved before the check in the Text and LKText variants; the outline variant
        // skips this step.
        if (e.variant() != EditorVariant::LKOutline)
            e.evaluate("saveCaretSelection ();");
        // The delayed block may run after the editor has gone, so it holds only a weak pointer and
        // does not keep the editor alive.
        std::weak_ptr<ui::UIResponder> weak = e.weak_from_this();
        // The check waits 0.1 seconds and so starts from the run loop, which gives the progress
        // message above a chance to be drawn before the work begins.
        fd::performAfterDelay(&e, "checkDocSpelling", fd::Value(), 0.1, [weak] {
            // Casting an expired pointer gives null, so the test below covers both an editor that
            // is gone and one whose document closed during the delay.
            auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
            if (self && !self->receivedDocumentDidClose())
                self->checkDocSpelling();
        });
        break;
    }
    case Command::SelectAll:
        e.evaluate(selectAll);
        e.showMenu();
        break;
    case Command::SelectLine: e.selectLine(); break;
    case Command::SelectParagraph: e.selectParagraph(); break;
    case Command::SelectSentence: e.selectSentence(); break;
    case Command::SelectToEnd: e.selectToEndOfDoc(); break;
    case Command::SelectToStart: e.selectToStartOfDoc(); break;
    case Command::GoToEnd: e.moveToEndOfDoc(); break;
    case Command::GoToStart:
        // The selection is dropped before the caret moves to the beginning.
        e.evaluate(unselect);
        e.moveToBeginOfDocument();
        break;
    case Command::ClearSelection: e.evaluate(unselect); break;
    case Command::GoToPage: e.gotoPageinDoc(); break;
    case Command::PastePlainText: {
        // Without a toolkit there is no pasteboard to read, and the command ends in the same alert
        // as an empty one. The text fetched here only decides whether to paste; paste2 is not
        // given it.
        auto text = ui::isToolkitInitialized() ? ui::UIPasteboard::generalPasteboard().string() : std::nullopt;
        if (text && !text->empty()) {
            e.paste2();
            e.documentIsDirty();
        } else {
            e.presentEditorAlert("Pasteboard Empty", "Nothing to paste.", "Dismiss");
        }
        break;
    }
    case Command::DoubleSpace:
    case Command::NormalSpace: {
        const char* spacing = command == Command::DoubleSpace ? "modifyLineSpacing(2.00);" : "modifyLineSpacing(1.00);";
        // Spacing is applied to the whole document by selecting everything, changing it and
        // unselecting, so the user's own selection is not kept. In the Text variant, Double Space
        // sends
        // "document.execCommand('selectAll');modifyLineSpacing(2.00);document.execCommand('unselect');".
        e.evaluate(std::string(selectAll) + ";" + spacing + unselect + ";");
        e.documentIsDirty();
        if (e.isEditing())
            e.closeKeyboard();
        break;
    }
    case Command::ClearFormatting:
        e.formatting().removeStyle();
        e.documentIsDirty();
        break;
    case Command::SortSelection: e.formatting().selectionSortList(); break;
    case Command::Uppercase: e.formatting().selectionToCase("uppercase"); break;
    case Command::Lowercase: e.formatting().selectionToCase("lowercase"); break;
    case Command::Capitalize: e.formatting().selectionToCase("capitalize"); break;
    case Command::DecreaseIndent:
        // No lower bound: the counter may go negative, as stored documents expect of it.
        --e.numberOfIndents;
        // The step matches the 40 used by Increase Indent, so one of each cancels out on the page
        // and in the counter.
        e.evaluate("modifyLeftIndent(-40);");
        break;
    case Command::IncreaseIndent:
        // The counter stops at 16. From 15 it rises to 16 and the page is indented; at 16 the page
        // is left alone, and a larger value is brought back to 16.
        if (e.numberOfIndents <= 15) {
            ++e.numberOfIndents;
            e.evaluate("modifyLeftIndent(40);");
        } else {
            e.numberOfIndents = 16;
        }
        break;
    }
}

// An entry's position is its code in magicCursorOptionSelected. Adding, removing or moving an
// entry therefore also means changing the numeric ranges tested there.
const std::vector<EditorMenus::MiscToolsEntry>& EditorMenus::miscToolsEntries()
{
    // The table is built once and returned by reference, so callers may hold on to it. The last
    // field is true for the final six entries, from Sort Selection to Increase Indent.
    static const std::vector<MiscToolsEntry> entries = {
        {"Check Spelling", "textformat.abc.dottedunderline", Command::SpellCheck, false},
        {"Select All", "doc.plaintext.fill", Command::SelectAll, false},
        {"Select Line", "minus", Command::SelectLine, false},
        {"Select Paragraph", "paragraphsign", Command::SelectParagraph, false},
        {"Select Sentence", "text.redaction", Command::SelectSentence, false},
        {"Select to End", "text.append", Command::SelectToEnd, false},
        {"Select to Start", "text.insert", Command::SelectToStart, false},
        {"Go to End", "arrow.down.to.line.alt", Command::GoToEnd, false},
        {"Go to Start", "arrow.up.to.line.alt", Command::GoToStart, false},
        {"Go to Page", "arrow.turn.left.down", Command::GoToPage, false},
        {"Paste As Plain Text", "doc.on.clipboard", Command::PastePlainText, false},
        {"Double Space", "equal", Command::DoubleSpace, false},
        {"Normal Space", "line.horizontal.3", Command::NormalSpace, false},
        {"Clear Formatting", "text.badge.minus", Command::ClearFormatting, false},
        {"Sort Selection", "arrow.up.arrow.down", Command::SortSelection, true},
        {"Uppercase Selection", "textformat.alt", Command::Uppercase, true},
        {"Lowercase Selection", "textformat.alt", Command::Lowercase, true},
        {"Capitalize Selection", "textformat.size.larger", Command::Capitalize, true},
        {"Decrease Indent", "decrease.indent", Command::DecreaseIndent, true},
        {"Increase Indent", "increase.indent", Command::IncreaseIndent, true},
    };
    return entries;
}

void EditorMenus::magicCursorOptionSelected(std::int64_t code)
{
    // The popover closes before the code is checked, so it goes away even when the code is out of
    // range, such as -1.
    dismissAllPopover();
    // The upper limit is the last index of the twenty-entry table. It is written as a number, so
    // it does not follow the table when that grows or shrinks.
    if (code < 0 || code > 19 || !alive())
        return;
    // Same order as the menu's list.
    runCommand(miscToolsEntries()[static_cast<std::size_t>(code)].command);
    // Codes 1 to 6 are the entries from Select All to Select to Start, which change the selection,
    // so a visible word counter is refreshed after them.
    if (code >= 1 && code <= 6 && editor_.wordCounterVisible)
        editor_.wordCounterRefresh();
    // Codes 14 to 19 are the sort, case and indent commands, whose branches in runCommand make no
    // documentIsDirty call of their own.
    if (code >= 14)
        editor_.documentIsDirty();
}

void EditorMenus::miscToolsPickerOptionSelected(std::int64_t code)
{
    // This picker has its own order, so its codes cannot be swapped with those of
    // miscToolsEntries: code 1 is Paste As Plain Text here and Select All there.
    static constexpr Command Codes[] = {Command::SpellCheck,     Command::PastePlainText, Command::DoubleSpace, Command::NormalSpace,
                                        Command::ClearFormatting, Command::SortSelection, Command::Uppercase,   Command::Lowercase,
                                        Command::Capitalize,      Command::DecreaseIndent, Command::IncreaseIndent};
    dismissAllPopover();
    // The limit comes from the array, so a new command needs only a new element. The size is cast
    // to the signed type so that a negative code is not compared as a huge unsigned number.
    if (code < 0 || code >= static_cast<std::int64_t>(std::size(Codes)))
        return;
    // There is no alive() test here because runCommand makes it first.
    runCommand(Codes[code]);
}

void EditorMenus::magicCursorOptionSelected2(std::int64_t code)
{
    // These fourteen codes agree with the first fourteen of miscToolsEntries except for code 8,
    // which clears the selection here and goes to the start there.
    static constexpr Command Codes[] = {Command::SpellCheck,    Command::SelectAll,      Command::SelectLine,     Command::SelectParagraph,
                                        Command::SelectSentence, Command::SelectToEnd,   Command::SelectToStart,  Command::GoToEnd,
                                        Command::ClearSelection, Command::GoToPage,      Command::PastePlainText, Command::DoubleSpace,
                                        Command::NormalSpace,    Command::ClearFormatting};
    dismissAllPopover();
    if (code < 0 || code >= static_cast<std::int64_t>(std::size(Codes)))
        return;
    runCommand(Codes[code]);
}

// ---- The tools dispatch ----------------------------------------------------------------------

void EditorMenus::toolsOptionSelected(std::int64_t code)
{
    if (!alive())
        return;
    WebEditorController& e = editor_;
    const bool isLK = lk(e);
    // This runs ahead of the switch, so in the LK variants it happens for each code, even one the
    // switch does not know.
    if (isLK)
        e.checkifWasSpeakingMode();
    auto settings = fd::UserDefaults::standardUserDefaults();
    switch (code) {
    case 0: takeSnapshot(); break;
    case 1: showStatistics(); break;
    case 2:
        // Reading aloud is stopped before the search opens.
        if (e.isSpeaking())
            e.cancelSpeak();
        e.insertions().hideIsLinkAlert();
        e.showFindOnPage();
        break;
    case 3:
        // One code both starts and stops reading: it cancels speech in progress, and otherwise
        // reads from the cursor to the end.
        if (e.isSpeaking())
            e.cancelSpeak();
        else
            e.readAloudFromCursorToEnd();
        // The refresh after the switch leaves out code 3, so the Text variant rebuilds its menu
        // here and the LK variants do not rebuild it from this method.
        if (!isLK)
            e.regenerateToolsMenu();
        break;
    case 4:
        // This sets the mode rather than toggling it, so choosing the code again does not turn it
        // off here.
        e.isTypewriterMode = true;
        e.typewriterMode();
        break;
    case 5: e.fullScreenDocumentMode(); break;
    case 6: e.toogleZoomTextMode(); break;
    case 7:
        // Night and dark night are two settings. If the other one is on, it is toggled first so
        // that the two do not stay on together; code 14 does the same in reverse.
        if (settings->boolForKey("darknightMode"))
            e.toggleDarkNightMode(true);
        e.toggleNightMode(true);
        break;
    case 8: e.toggleWordCounterVisible(); break;
    case 9: e.toggleAutoCheckSpelling(); break;
    case 10: e.toggleSmartQuotes(); break;
    case 11: inAppBrowserLayout(); break;
    case 12: copyHTMLToPasteboard(); break;
    case 13: copyPlainTextToPasteboard(); break;
    case 14:
        if (settings->boolForKey("nightMode"))
            e.toggleNightMode(true);
        e.toggleDarkNightMode(true);
        break;
    case 15: showNameGenerator(); break;
    case 16: showWebResearchBrowser(); break;
    case 17: e.toggleTypeWriterSounds(true); break;
    // An unknown code returns here and so skips the menu rebuild below.
    default: return;
    }
    // The tools item's labels follow the switches.
    if (alive() && code != 3)
        e.regenerateToolsMenu();
}

void EditorMenus::toolsPickerRowSelected(std::int64_t row)
{
    // Rows match the tool codes only up to 10. Row 11 is page numbers, not code 11, and row 12 is
    // the research browser, code 16.
    if (row >= 0 && row <= 10)
        toolsOptionSelected(row);
    else if (row == 11 && alive())
        editor_.togglePageNumbers();
    else if (row == 12)
        toolsOptionSelected(16);
}

// Code 11 makes room for the framework's browser; there is no such browser here, so the code
// is answered (the layout and the flag) but no menu offers it.
void EditorMenus::inAppBrowserLayout()
{
    // This method makes no alive() test; toolsOptionSelected has made it before calling.
    WebEditorController& e = editor_;
    if (e.isSpeaking())
        e.cancelSpeak();
    // Being offline ends the method before the frame or the flag is touched, though any speech has
    // already been stopped.
    if (!internetConnected()) {
        e.presentEditorAlert("No Internet Connection", "This feature needs a connection to the internet.", "OK");
        return;
    }
    const double height = e.isOrientationLandscape ? e.webViewEditorHeightLandscape() : e.webViewEditorHeightPortrait();
    // The frame keeps its left edge, takes the full screen width and starts at 24 in the LK
    // variants or 30 in Text. The same height is sent to the page below, so change both together.
    e.webViewFrame = ui::CGRect{e.webViewFrame.origin.x, lk(e) ? 24.0 : 30.0, e.currentAppScreenSize.width, height};
    e.evaluate(fd::format("document.getElementById('content').style.height=%f", height));
    e.isInAppWebBrowserVisible = true;
}

void EditorMenus::showStatistics()
{
    if (!alive())
        return;
    const bool isLK = lk(editor_);
    const bool whole = editor_.formatting().hasSelection();
    const char* script = whole ? (isLK ? "tinymce.activeEditor.getContent({ format: 'text' })" : "document.getElementById('content').innerText")
                               : (isLK ? "tinymce.activeEditor.selection.getContent({ format: 'text' })" : "var sel = window.getSelection();sel.toString();");
    // The call blocks until the page answers or PageQueryTimeout passes. The presenter receives
    // the text itself and needs no access to the page.
    std::string text = editor_.evaluateSynchronously(script, WebEditorController::PageQueryTimeout).value_or("");
    if (screens().statistics)
        screens().statistics(presenter(), std::move(text));
    editor_.closeKeyboard();
}

void EditorMenus::showNameGenerator()
{
    if (!alive())
        return;
    // With no presenter registered nothing opens, but the keyboard is still closed.
    if (screens().names)
        screens().names(presenter());
    editor_.closeKeyboard();
}

void EditorMenus::showWebResearchBrowser()
{
    if (!alive())
        return;
    auto browser = std::make_shared<kestrin::KUIWebViewController>();
    browser->setDelegate(&editor_);
    browser->setShowsNavigationButtons(true);
    browser->setShowsPrintMenu(false);
    // The remembered address is used only when it is a web address.
    std::string start = fd::UserDefaults::standardUserDefaults()->stringForKey("webClipLastUsedURL").value_or("");
    // Both tests must pass: the route must be Page and the text must contain "://". A bare word
    // such as "news" therefore gives way to the default home page.
    if (kestrin::KUIWebViewController::routeFor(start) != kestrin::KUIWebViewController::Route::Page || start.find("://") == std::string::npos)
        start = kestrin::KUIWebViewController::DefaultHomePage;
    browser->loadURL(start);
    // The browser is stored before the toolkit test, so a run without a toolkit still has it,
    // loaded but not presented.
    browser_ = browser;
    if (!ui::isToolkitInitialized())
        return;
    browser->view();
    auto navigation = std::make_shared<ui::UINavigationController>(browser);
    navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    navigation->setPreferredContentSize(browser->preferredContentSize());
    presenter().presentViewController(navigation, true, nullptr);
    editor_.closeKeyboard();
}

void EditorMenus::copyHTMLToPasteboard() { copyToPasteboard(true); }
void EditorMenus::copyPlainTextToPasteboard() { copyToPasteboard(false); }

void EditorMenus::copyToPasteboard(bool html)
{
    // The web view may be absent, and it is dereferenced below.
    if (!alive() || !editor_.webViewEditor())
        return;
    const bool isLK = lk(editor_);
    const char* script = html ? (isLK ? "tinymce.activeEditor.getContent({ format: 'html' })" : "document.getElementById('content').innerHTML")
                              : (isLK ? "tinymce.activeEditor.getContent({ format: 'text' })" : "document.getElementById('content').innerText");
    // The script answers later, possibly after the editor has gone, so the callback goes through a
    // weak pointer and reaches the menus only through the editor it locked.
    std::weak_ptr<ui::UIResponder> weak = editor_.weak_from_this();
    editor_.webViewEditor()->realWebView().evaluateJavaScript(script, [weak, html, isLK](const platform::web::ScriptResult& result) {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        if (!self || self->receivedDocumentDidClose())
            return;
        // A page that gave nothing leaves the clipboard as it was.
        if (result.error || !result.value) {
            // The outcome is recorded as well as shown. Only a missing value or an error counts as
            // failure; an empty string from the page is a result and is copied.
            self->menus().lastCopyAlert = "error";
            kestrin::KUIProgressHUD::showErrorWithStatus(NSLocalizedString("The document could not be copied.", ""));
            return;
        }
        std::string text = *result.value;
        // The marks are stripped from the Text variant only, for HTML and plain text alike. The
        // result is const, hence the copy above.
        if (!isLK) {
            static const std::string ZeroWidthNoBreak = "\xEF\xBB\xBF";
            // The search resumes at the same position because erasing moves the rest of the text
            // down. With two marks side by side after "a", both are found at index 1 and removed
            // in turn.
            for (auto at = text.find(ZeroWidthNoBreak); at != std::string::npos; at = text.find(ZeroWidthNoBreak, at))
                text.erase(at, ZeroWidthNoBreak.size());
        }
        std::string message = html ? "The document has been converted to HTML source code and copied into your Pasteboard. You can paste this HTML "
                                     "into other apps like Mail or Safari and use it in Wordpress, Blogger, Joomla, Tumblr, etc."
                                   : "The document has been converted to plain text and copied into your Pasteboard. You can paste the text into "
                                     "other apps like Mail or Safari and use it in Wordpress, Blogger, Joomla, Tumblr, etc.";
        self->menus().lastCopyAlert = "Copy: " + message;
        // Without a toolkit the text is kept in lastCopiedText instead of the pasteboard.
        if (ui::isToolkitInitialized())
            ui::UIPasteboard::generalPasteboard().setString(text);
        else
            self->menus().lastCopiedText = text;
        self->presentEditorAlert("Copy", message, "OK");
    });
}

void EditorMenus::showHTMLSource()
{
    if (!alive())
        return;
    // This waits for the page for at most PageQueryTimeout, and the alert is shown even if no
    // answer came.
    std::string source = editor_.evaluateSynchronously("document.getElementById('content').innerHTML", WebEditorController::PageQueryTimeout).value_or("");
    editor_.presentEditorAlert("HTML Source", source, "Dismiss");
}

// The document's picture: its page drawn into a PNG file beside it, under a name nothing has yet.
void EditorMenus::takeSnapshot()
{
    auto document = editor_.textDocument();
    auto view = editor_.webViewEditor();
    if (!alive() || !document || !view)
        return;
    kestrin::KUIProgressHUD::showWithStatus(NSLocalizedString("Creating Snapshot...", ""));
    const std::filesystem::path file(document->fileURL().path());
    std::filesystem::path target = file.parent_path() / (file.stem().string() + ".png");
    // Numbering starts at 2. For "report.txt" the names tried are "report.png", "report 2.png",
    // "report 3.png" and so on, until one is free.
    for (int n = 2; std::filesystem::exists(target); ++n)
        target = file.parent_path() / (file.stem().string() + " " + std::to_string(n) + ".png");
    // The callback uses this directly, so it also carries a weak copy of the life flag. This local
    // hides the alive() method for the rest of the function.
    std::weak_ptr<bool> alive = alive_;
    std::string path = target.string();
    view->realWebView().takeSnapshot(path, [this, alive, path](const std::optional<fd::Error>& error) {
        // The flag must be tested before any member is touched: the lock fails once the flag's
        // owner has released it, and a false value also means stop.
        if (!alive.lock() || !*alive.lock())
            return;
        if (error) {
            kestrin::KUIProgressHUD::showErrorWithStatus(error->message);
            return;
        }
        // The path is stored only after success, so a failed snapshot leaves the previous one in
        // place.
        lastSnapshotPath = path;
        kestrin::KUIProgressHUD::showSuccessWithStatus(NSLocalizedString("Snapshot saved", ""));
    });
}

// Callers get a reference they can write to. An empty optional means the system is asked, and a
// value of true or false is used instead of asking.
std::optional<bool>& EditorMenus::internetConnectedOverride()
{
    static std::optional<bool> value;
    return value;
}

bool EditorMenus::internetConnected()
{
    if (internetConnectedOverride())
        return *internetConnectedOverride();
    // GLib reports whether a network is available, which does not prove that a given site can be
    // reached.
    return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

} // namespace quill::editor
