#pragma once

#include "editor/EditorInsertions.h"
#include "editor/EditorVariant.h"
#include "platform/ui/UIMenu.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::ui {
class UIBarButtonItem;
class UIViewController;
} // namespace quill::platform::ui

namespace quill::platform::kestrin {
class KUIWebViewController;
}

namespace quill::editor {

class WebEditorController;

// The editor's menus and tools: which edit-menu commands it offers (validation), the edit menu
// at the caret or on a secondary click, the insert, alignment, size and miscellaneous-tools
// menus, the three command tables of the pickers, the tools dispatch with its screens and
// copies, and the closing of every popover. Menu entries are GActions of the editor's "editor"
// action group (on its view), so each acts on its own window's editor; a closed editor's group
// goes with `documentDidClose` and nothing queued runs on it afterwards. Main thread only.
class EditorMenus {
public:
    explicit EditorMenus(WebEditorController& editor);
    ~EditorMenus();
    EditorMenus(const EditorMenus&) = delete;
    EditorMenus& operator=(const EditorMenus&) = delete;

    // --- Edit-menu validation and the contextual menu.
    // Whether the edit menu offers `action` now; `platformAnswer` is the default answer
    // (registered with the responder).
    bool canPerformAction(const std::string& action, bool platformAnswer) const;
    // The image commands that only an edited picture offers.
    static const std::vector<std::string>& imageCommands();
    // The first family of a CSS font list, generic names ("serif") resolved through fontconfig.
    static std::string firstFontFamily(const std::string& list);
    void updateContextualMenu();
    void contextualMenuWillShow();
    void contextualMenuDidHide();
    // Shows the shared edit menu pointing at `point` of the editor's view.
    void presentEditMenu(double x, double y);
    // The Menu key: the edit menu at the caret.
    void presentEditMenuAtCaret();
    // A secondary click or the Menu key on the page opens our edit menu; WebKit's own context
    // menu never shows.
    void installEditMenuTriggers(GtkWidget* page);
    // The crop interface is open (its owner sets it): the edit menu keeps the crop's items.
    bool cropperOpen = false;

    // --- Menus (each item a UIAction whose handler holds the editor weakly). Their GMenu form,
    // over the "editor" group's actions, is `menuModel`.
    std::vector<std::shared_ptr<platform::ui::UIMenuElement>> showInsertItemMenu(const std::shared_ptr<platform::ui::UIBarButtonItem>& sender);
    std::shared_ptr<platform::ui::UIMenu> showInsertImageMenu();
    std::shared_ptr<platform::ui::UIMenu> showAlignKeyMenuActions();
    std::shared_ptr<platform::ui::UIMenu> showSizeOptionsMenu();
    std::shared_ptr<platform::ui::UIMenu> showMiscToolsMenu();
    enum class Menu { Insert, InsertImage, Alignment, Size, MiscTools, Tools };
    // A GMenu whose items name actions of the "editor" group ("editor.insert-item(3)"); the
    // enabled states are those of the editor now. Owned by the caller.
    GMenuModel* menuModel(Menu menu);
    // The tools item's own entries: the tools picker's rows, then codes 12 to 15 and 17.
    std::vector<std::shared_ptr<platform::ui::UIMenuElement>> toolsMenuElements();
    // Brings the group's enabled states up to date (the insert items follow the keyboard).
    void refreshActionStates();
    // Adds the menus' actions to the editor's group.
    void addActions(GActionMap* group);
    // The group goes: nothing of a closed editor can be activated.
    void removeActions();

    // --- Insert-menu entries (by their number in the editor's table, from 0).
    void insertItemSelected(std::int64_t index);
    void insertImageItemSelected(std::int64_t index);
    // LK: the editing component's media dialog.
    void insertMedia();
    // The scanner: hooks installed by the scanner's screen.
    void insertTextFromLiveTextScanner();
    void showHeaderInspector();
    void currentLocation();

    // --- The miscellaneous tools (the key row's menu and the two command pickers).
    enum class Command {
        SpellCheck, SelectAll, SelectLine, SelectParagraph, SelectSentence, SelectToEnd, SelectToStart, GoToEnd, GoToStart,
        GoToPage, PastePlainText, DoubleSpace, NormalSpace, ClearFormatting, SortSelection, Uppercase, Lowercase, Capitalize,
        DecreaseIndent, IncreaseIndent, ClearSelection
    };
    void runCommand(Command command);
    void magicCursorOptionSelected(std::int64_t code);
    void miscToolsPickerOptionSelected(std::int64_t code);
    void magicCursorOptionSelected2(std::int64_t code);
    // The menu's twenty commands, in list order (the menu shows them reversed).
    struct MiscToolsEntry {
        const char* title;
        const char* image;
        Command command;
        bool markDirty;
    };
    static const std::vector<MiscToolsEntry>& miscToolsEntries();

    // --- The tools dispatch (tools option codes 0 to 17) and the tool screens.
    void toolsOptionSelected(std::int64_t code);
    // The tools picker's rows: 0 to 10 as codes, 11 page numbers, 12 the web research browser.
    void toolsPickerRowSelected(std::int64_t row);
    void showStatistics();
    void showNameGenerator();
    void showWebResearchBrowser();
    void copyHTMLToPasteboard();
    void copyPlainTextToPasteboard();
    void showHTMLSource();
    void takeSnapshot();
    void inAppBrowserLayout();
    // The research browser open now (none once closed).
    std::shared_ptr<platform::kestrin::KUIWebViewController> webResearchBrowser() const { return browser_.lock(); }
    // Where the last snapshot went.
    std::string lastSnapshotPath;
    // The last copy's text when there is no clipboard (no display).
    std::string lastCopiedText;
    // Whether the machine is online (GNetworkMonitor); settable in tests.
    static bool internetConnected();
    static std::optional<bool>& internetConnectedOverride();
    // The last copy's alert (title and message), for what a person is told.
    std::string lastCopyAlert;

    // Who shows the statistics (with the text to count) and the name generator: the pickers
    // install them; without them nothing is shown.
    using StatisticsPresenter = std::function<void(platform::ui::UIViewController& presenter, std::string text)>;
    using NameGeneratorPresenter = std::function<void(platform::ui::UIViewController& presenter)>;
    static void setScreenPresenters(StatisticsPresenter statistics, NameGeneratorPresenter names);
    // The scanner and the header inspector: installed by their screens.
    using EditorHook = std::function<void(WebEditorController& editor)>;
    static void setScannerHook(EditorHook hook);
    static void setHeaderInspectorHook(EditorHook hook);
    // The inspector with the View pane (the zoom slice), installed by the pickers.
    static void setViewInspectorHook(EditorHook hook);
    void showViewInspector();
    // The other inspectors and the alignment option list, installed by the pickers. The
    // "inspector" action of the group takes these codes, in this order (others do nothing).
    enum class Inspector { TextStyle, TextStyleFromKeyboard, TextStyleToggle, TextTools, HeaderFooter, Footer, NotEditing, InsertItem, InsertImage, AlignmentList };
    static constexpr std::int64_t InspectorCount = 10;
    using InspectorHook = std::function<void(WebEditorController& editor, Inspector which)>;
    static void setInspectorHook(InspectorHook hook);
    void showInspector(Inspector which);
    // The reverse geocoder (none here unless installed): its permission status (0 and 3 go on)
    // and the request, which answers the place or nothing.
    struct LocationRequest {
        std::function<int()> authStatus;
        std::function<void(std::function<void(std::optional<EditorInsertions::Location>)>)> reverseGeocode;
    };
    static void setLocationRequest(LocationRequest request);

    // --- The writing assistant's answers (its screen is left out: it needs an online service).
    // The HTML text goes over the selection, or after it for type 1 (the outline: see its page).
    void AI_LarkspurViewController_insertText(const std::string& text, const std::string& htmlText, std::int64_t insertionType);
    void AI_LarkspurViewController_didFailWithError(const std::string&) {}
    void OpenAI_API_didProcesedResponse(const std::string&) {}
    void OpenAI_API_didFailWithError(const std::string& error);

    // --- Popovers.
    void dismissAllPopover();
    // Runs when the editor closes (screens and inspectors that belong to it go).
    void addCloseHandler(std::function<void()> handler) { closeHandlers_.push_back(std::move(handler)); }
    void runCloseHandlers();
    // Runs at every `dismissAllPopover` (the inspectors and option lists of this editor close).
    void addDismissHandler(std::function<void()> handler) { dismissHandlers_.push_back(std::move(handler)); }
    void dismissAllPopoverWithCompletion(const std::function<void(bool)>& completion);
    void menuIsVisible(bool visible);
    bool anyMenuVisible() const;

private:
    platform::ui::UIViewController& presenter();
    std::shared_ptr<platform::ui::UIAction> action(const std::string& title, const std::string& image,
                                                   std::function<void(WebEditorController&)> run);
    void copyToPasteboard(bool html);
    bool alive() const;

    WebEditorController& editor_;
    std::weak_ptr<platform::kestrin::KUIWebViewController> browser_;
    GActionMap* group_ = nullptr;
    std::vector<std::function<void()>> closeHandlers_;
    std::vector<std::function<void()>> dismissHandlers_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quill::editor
