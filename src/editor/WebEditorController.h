#pragma once

#include "editor/EditorDialect.h"
#include "editor/EditorDrop.h"
#include "editor/EditorFormatting.h"
#include "editor/EditorInsertions.h"
#include "editor/EditorMenus.h"
#include "editor/EditorPaste.h"
#include "editor/WebEditor.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/kestrin/KUIWebViewController.h"
#include "platform/media/AVAudioPlayer.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/WRRangeSlider.h"
#include "platform/media/SpeechSynthesizer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::editor {

// Values kept once for every editor of a class (each editor class has its own set).
struct EditorClassState {
    bool isFindOnPageVisible = false;
    bool isShowingExportMenuFromDocument = false;
    bool showAnnotationsLayerButtonSelected = false;
    bool IsIOS60OrLater = false;
    bool IsIOS80OrLater = false;
    // The rich-text editor keeps these for the class; the LK editors per editor.
    bool isiPadPro = false;
    std::int64_t currentDocumentTextZoomPercent = 100;
    // The virtual page height in page pixels (0 until first computed) and the page buttons' flag.
    std::int32_t currentEditorPageHeight = 0;
    bool pageUPDownButtonPressed = false;
    double palmRejectionLayerOffsetY = 0;
};
EditorClassState& classState(EditorVariant variant);

// The margin ruler's values and settings (the ruler control itself belongs to the pickers).
struct MarginRulerValues {
    double minimumValue = 0;
    double maximumValue = 1;
    double lowerValue = 0;
    double upperValue = 1;
    double minimumRange = 0;
    double stepValue = 0;
    bool stepValueContinuously = false;
    bool hidden = false;
};

// The core of the three rich-text editors: their life from the view's load to the editor's end,
// the bar items with their menus, the device queries, the change tracking with undo and redo,
// and every operation of the editor interface. Each editor is this core with its class's
// dialect (EditorDialect.h). The operations of the formatting, insertion, layout, page-counter,
// ruler, mode and speech code are declared here and called where the life cycle calls them;
// those not built yet do nothing.
//
// Changes are never lost: every change the page reports marks the document while the page can
// still be read (also in the background and while closing); the close asks the page once more
// before the final save, which pulls the content while the page is whole; the page is torn down
// and the document's pictures removed only after that save. Page waits have a time limit, and
// no timer or delayed step keeps a closed editor alive. Main thread only; create with
// std::make_shared.
class WebEditorController : public WebEditor, public platform::kestrin::KUIWebViewControllerDelegate, public PasteEditor {
public:
    explicit WebEditorController(EditorVariant variant);
    ~WebEditorController() override;

    const EditorDialect& dialect() const { return dialect_; }
    // How long a question to the page may take before it counts as unanswered.
    static constexpr double PageQueryTimeout = 5.0;

    // --- Identity and queries.
    bool isKeyboardVisible() const { return isWirelessKeyboardConnected || isEditing(); }
    void removeImageIfVisible() override;
    std::shared_ptr<platform::ui::UIView> textView() const override { return nullptr; }
    bool isVellumixNoteDocument() const { return false; }
    // The font at the caret and whether the caret's text is bold, italic, underlined or struck
    // through (the style row's state; the LK editors ask the page for the font).
    std::string currentStyleFontName();
    bool currentStyleBold() const { return styleBold; }
    bool currentStyleItalic() const { return styleItalic; }
    bool currentStyleUnderline() const { return styleUnderline; }
    bool currentStyleStrikeThrough() const { return styleStrike; }

    // --- The view's life.
    using WebEditor::webView;
    // The page could not be loaded: said once, and the HUD goes.
    void webView(platform::web::DMWebView& view, const platform::foundation::Error& error) override;
    void webViewDidFinishLoad(platform::web::DMWebView& view) override;
    // Keys given to the page's view since its page loaded. The browser hands them to the page one
    // after another; a close waits (a little) until the page has taken them all, so that what
    // was typed just before is in the final save.
    std::uint64_t keysGivenToPage() const { return keysGiven_; }
    void waitForThePageToTakeItsKeys();
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willMoveToParentViewController(platform::ui::UIViewController* parent) override;
    void viewWillTransitionToSize(platform::ui::CGSize size, const platform::ui::UIViewControllerTransitionCoordinator* coordinator) override;
    bool shouldAutorotate() const { return true; }
    void applicationDidReceiveMemoryWarning() {}
    void applicationWillEnterBackground();
    void willEnterForeground();
    void orientationChanged() {}

    // --- Saving and closing.
    void documentWillSave() override;
    void documentDidSave() override;
    void documentWillClose() override;
    void documentDidClose() override;
    // Saves the document over its file and then calls the completion, whether the save worked
    // or not (at once when there is no document to save).
    void saveCurrentDocument(std::function<void()> completion) override;
    void stopAutosavingIndicator();
    // The ruler's margins into the document.
    void saveDocument();
    // The page's content into the document's `text`.
    void prepareHTML();
    void prepareForClose();
    void cancelPendingTasks();
    void removeObservers();
    void closeDocument();
    void closeKeyboard() override;
    void removeCustomKeyboardAndClose() { closeKeyboard(); }
    void addCustomKeyboard() { removeFormBar(); }
    void removeCustomKeyboard() {}
    void releaseWebView() {}
    void documentFinishedClosing() {}
    void autosaveAnnotations() {}
    void updateFlexibleToolbarPosition() {}
    void showSketcher() {}
    void savePendingAnnotationsWithCompletion(const std::function<void()>& completion)
    {
        if (completion)
            completion();
    }
    void enableAutoResizingMask(bool enable);
    // Free space of the documents folder's file system in whole mebibytes (0 when unknown).
    static std::int64_t freeDiskspace();
    void hidePageUpDownButtons();
    void handleDoubleTap();
    bool scrollViewShouldScrollToTop();

    // --- The navigation bar.
    std::shared_ptr<platform::ui::UIBarButtonItem> undoBarButtonItem();
    std::shared_ptr<platform::ui::UIBarButtonItem> redoBarButtonItem();
    std::shared_ptr<platform::ui::UIBarButtonItem> closeDocumentBarButtonItem();
    std::shared_ptr<platform::ui::UIBarButtonItem> compactCloseDocumentBarButtonItem();
    std::shared_ptr<platform::ui::UIBarButtonItem> toolsBarButtonItem();
    std::shared_ptr<platform::ui::UIBarButtonItem> shareDocumentBarButtonItem();
    std::shared_ptr<platform::ui::UIBarButtonItem> insertItemBarButtonItem();
    // Nothing in the outline editor.
    std::shared_ptr<platform::ui::UIBarButtonItem> textStyleBarButtonItem();
    void regenerateToolsMenu();
    void regenerateShareMenu();
    void regenerateShareDocumentMenu();
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem() override;
    void changeNavigationBarColorTo(const platform::graphics::UIColor& color);
    std::shared_ptr<platform::ui::UIToolbar> toolbarForMainViewController();

    // --- The device.
    // The machine's hardware name (the kernel's machine field).
    static std::string platform();
    bool isiPadProDevice() const;
    // 0 when the device is not a phone; on a phone 1 for a small screen, 2 for a larger one.
    int getDeviceScreenSize();
    void loadTypewriterSounds();
    const std::array<std::shared_ptr<platform::media::AVAudioPlayer>, 6>& audioPlayers() const { return audioPlayers_; }

    // --- Links and the in-app browser. Web addresses open in the browser, "mailto:" and
    // "tel:" on the desktop; every other address is refused.
    void openInWebViewWithPath(const std::string& path) override;
    void webViewControllerDidClose(platform::kestrin::KUIWebViewController& browser) override;
    // There is no on-screen keyboard here: nothing to change.
    void disallowDisplayingKeyboardWithoutUserAction() {}

    // --- Changes, undo and redo.
    void documentIsDirty() override;
    bool canUndo();
    bool canRedo();
    void undoAction();
    void redoAction();
    void updateUndoRedoButtons();
    // Marks the document changed when a forced change is pending (or, in the LK pages, the page
    // holds changes not yet reported) and answers the force flag.
    bool shouldForceDirtyDocument();
    void setShouldForceDirtyDocument(bool force) { shouldForceDirtyDocument_ = force; }

    // --- Operations of the formatting, insertion, layout, page-counter, ruler, mode, speech and
    // paste code, called by the life cycle. Those not built yet do nothing.
    virtual void updateMainToolBarButtonsToSize(platform::ui::CGSize size);
    virtual void _updateTitleBarButtonItemSizeUsingInterfaceOrientation(int orientation);
    virtual void rulerMarginValuesChanged();
    virtual void rulerMarginValuesChangedNoDocumentDirty();
    void setRulerBarItems();
    virtual void updatePageUpDownCounterTimer();
    virtual void layoutTypeWriteModeAfterAppEnterForeground();
    virtual void cancelSpeak();
    virtual void stopSpeakingImmediately();
    virtual void textStyleMonitor();
    virtual void initCustomButtons();
    // The page's spell checking on or off, in the languages of the locale.
    virtual void updateSCheck(bool enabled);
    virtual void updateContextualMenu() { menus_->updateContextualMenu(); }
    // Drops onto the page (EditorDrop.h): the drop target on the page's container.
    virtual void prepareWebViewText() { drops_->prepareWebViewText(); }
    EditorDrop& drops() { return *drops_; }
    virtual void dismissAllPopover() { menus_->dismissAllPopover(); }
    virtual void hideStatistics() {}
    virtual void removeImageEditing() { insertions_->removeImageEditing(); }
    virtual void removeResizableView() { insertions_->removeImageEditing(); }
    virtual void moveToBeginOfDocument();
    // The keyboard notifications' handlers, with the keyboard's end frame (WebEditorKeyboard.cpp).
    virtual void keyboardWillShow(platform::ui::CGRect endFrame);
    virtual void keyboardWillHide(platform::ui::CGRect endFrame);
    virtual void keyboardDidHide(platform::ui::CGRect endFrame);
    virtual void keyboardWasShown(platform::ui::CGRect endFrame);
    virtual void keyboardDidChangeFrame(platform::ui::CGRect endFrame);
    virtual void keyboardWillChangeFrame(platform::ui::CGRect endFrame);
    virtual void keyboardInputModeDidChange();
    virtual void contextualMenuWillShow() { menus_->contextualMenuWillShow(); }
    virtual void contextualMenuDidHide() { menus_->contextualMenuDidHide(); }
    virtual void pasteBoardMonitor() {}
    virtual std::vector<std::shared_ptr<platform::ui::UIMenuElement>> showInsertItemMenu(const void* sender);
    virtual std::shared_ptr<platform::ui::UIBarButtonItem> sagewhirlBarButtonItem() { return nullptr; }
    // The paste code's entries: the page's paste event and the edit menu's paste (EditorPaste).
    virtual void pasteRichText2() { pasting_.pasteRichText2(); }
    void paste() override { pasteRichText2(); }
    void pasteRichText() { pasteRichText2(); }
    void paste2() { pasting_.paste2(); }
    EditorPaste& pasting() { return pasting_; }
    // The size for text the editor inserts (the formatting's answer).
    int getBiggestRealFontSizeInPointsFromSelection() override { return formatting().getBiggestRealFontSizeInPointsFromSelection(); }
    // A picture at the caret, at its size: in the rich-text page a PNG file in the document's
    // picture folder, in the LK pages a JPEG inline; `autoResize` is NO for every caller here.
    void insertImage(const std::shared_ptr<const platform::graphics::UIImage>& image, bool autoResize) override;

    // --- Formatting: the character, paragraph and style commands (EditorFormatting.h).
    EditorFormatting& formatting() { return *formatting_; }
    // Who shows the text-style popover for the style item (the pickers install it).
    using TextStylePresenter = std::function<void(WebEditorController& editor, const std::shared_ptr<platform::ui::UIBarButtonItem>& sender)>;
    static void setTextStylePresenter(TextStylePresenter presenter);
    static const TextStylePresenter& textStylePresenter();
    // --- Menus, the edit menu's validation, the command tables and the tools (EditorMenus.h).
    EditorMenus& menus() { return *menus_; }
    const EditorMenus& menus() const { return *menus_; }
    void toolsOptionSelected(std::int64_t code) { menus_->toolsOptionSelected(code); }
    void magicCursorOptionSelected(std::int64_t code) { menus_->magicCursorOptionSelected(code); }
    void miscToolsPickerOptionSelected(std::int64_t code) { menus_->miscToolsPickerOptionSelected(code); }
    // --- Insertions: notes, rules, breaks, text, characters, links, tables, dates (EditorInsertions.h).
    EditorInsertions& insertions() { return *insertions_; }
    void setFindOnPageVisible(bool visible) { shared().isFindOnPageVisible = visible; }
    void wordCounterRefresh() { updateWordCounter(); }
    void presentEditorAlert(const std::string& title, const std::string& message, const std::string& button)
    {
        presentAlert(title, message, button);
    }

    // --- Pages (WebEditorPages.cpp): paper sizes, the virtual page height, the page counter,
    // its buttons, the jump dialog, the scroll callbacks and the palm-rejection handle.
    static platform::graphics::Size sizeFromPageSize(const std::optional<std::string>& name);
    void updateEditorPageSize() override;
    void updatePageUpDownControl() override;
    void updateRulerMarginValues() override;
    void checkifWasSpeakingMode() override;
    std::int32_t currentEditorPageHeight() const { return shared().currentEditorPageHeight; }
    void setCurrentEditorPageHeight(std::int32_t height) { shared().currentEditorPageHeight = height; }
    std::int32_t currentPageNumber = 0;
    std::int32_t totalPagesNumber = 0;
    bool isDisplayingAlert = false;
    void updateEditorScrollHeightAndOffset();
    void pageUpButton();
    void pageDownButton();
    void pageUpButtonDelayed();
    void pageDownButtonDelayed();
    void gotoPageinDoc();
    // The dialog's OK with the text typed (also what tests call).
    void jumpToPageEntered(const std::string& text);
    void jumpToPage(std::int64_t page);
    void scrollViewDidScroll();
    void scrollViewWillBeginDragging();
    void scrollViewDidEndDecelerating();
    void scrollViewDidEndDraggingWillDecelerate(bool decelerate);
    void scrollViewDidScrollToTop();
    // The handle's drag: its states (began, ended) with the vertical translation.
    void movePalmRejectionLayer(bool began, bool ended, double translationY);
    double palmRejectionHandleY = 600;
    double palmRejectionLayerY = 647;
    std::string pageNumberText, pageTotalText;
    bool pageUpEnabled = false, pageDownEnabled = false;
    // The page views over the page (made with the editor's view when there is a display).
    void makePageViews();
    void syncPageViews();
    const std::shared_ptr<platform::ui::UIView>& pageUpDownView() const { return pageUpDownView_; }
    const std::shared_ptr<platform::ui::WRRangeSlider>& rangeSliderView() const { return rangeSliderView_; }
    const std::shared_ptr<platform::ui::UILabel>& topAlertBar() const { return topAlertBar_; }
    const std::shared_ptr<platform::ui::UIAlertController>& jumpAlert() const { return jumpAlert_; }

    // --- The margin ruler and the paper margins (WebEditorRuler.cpp).
    platform::ui::WRRangeSliderState& ruler();
    void hideMarginsBanner();
    void textStylePickerViewControllerPaperMarginChanged(std::int64_t margin, double value);
    void _actionPageMarginBottom(std::int64_t twips);
    // The margin style's page-scale factor for the device and window now.
    double pageScaleFactor(bool multitasking) const;
    std::string topAlertBarText;
    double topAlertBarAlpha = 1;

    // --- Layout on a size change (WebEditorLayout.cpp).
    static platform::ui::CGSize screenSizeInPoints();
    // Whether the window counts as a split screen (tests; nothing: never).
    static std::optional<bool>& multitaskingProfile();
    // Key rows and caret pads (x and width), by name.
    std::map<std::string, platform::ui::CGRect> keyRowFrames;
    bool titleViewHidden = false;
    bool isOrientationLandscapeLeft = false;
    bool isOrientationPortraitUpDown = false;
    platform::ui::CGRect webViewFrame;
    bool marginsBannerShown = false;
    bool exitFullScreenModeHidden = true;
    // The group names of the bar now (leading | trailing), for the window and the tests.
    std::vector<std::string> leadingGroupNames, trailingGroupNames;
    // The bar's left items set by the LK ruler, by name ("close", "space", "undo", "redo").
    std::vector<std::string> leftBarItemNames;

    // --- View modes and gestures (WebEditorModes.cpp).
    void adjustDocumentTextWithPercent(std::int64_t percent);
    void documentViewZoomModified(double percent);
    // The pinch's end with its scale (a pinch under way changes nothing).
    void pinchAction(bool ended, double scale);
    void toogleZoomTextMode();
    void tapAction(bool fromTapRecognizer, platform::ui::CGPoint location);
    bool gestureRecognizerShouldReceiveTouch(platform::ui::CGPoint location);
    void swipeAction();
    // The pinch and tap gestures on the page's widget.
    void installPageGestures(GtkWidget* page);
    void fullScreenDocumentMode();
    void setFullScreenDocumentMode();
    void closeFullScreenDocumentMode();
    void typewriterMode();
    void exitTypeWriterMode();
    void toggleNightMode(bool store);
    void toggleDarkNightMode(bool store);
    void toggleTypeWriterSounds(bool store);
    void toggleWordCounterVisible();
    void toggleAutoCheckSpelling();
    void toggleSmartQuotes();
    void togglePageNumbers();
    std::int64_t documentTextZoomPercent() const;
    bool isFullScreenDocumentMode = false;
    bool zoomEnabledButtonShown = false;
    bool navigationBarHidden = false;
    bool isFindBarVisible = false;
    bool isFirstTapOnScrollView = false;
    platform::ui::CGPoint touchPointEditor;
    platform::ui::CGRect topDividerFrame{0, -55, 0, 1}, bottomDividerFrame{0, -55, 0, 1};
    double exitFullScreenModeY = 30;
    double viewFrameY = 0;
    std::optional<platform::graphics::UIColor> paperLayerColor, toolbarsColor, exitButtonTint, topAlertBarTextColor;

    // --- Read aloud (WebEditorSpeech.cpp).
    void speakSelectedText();
    void readAloudFromCursorToEnd();
    void readAloudText(const std::string& text);
    void showSpeakMenu();
    void setSpeakMenuItems(bool paused);
    void presentSpeakMenu();
    void refreshSpeakMenu();
    void registerSpeechActions();
    bool canPerformAction(const std::string& action, const void* sender) const override;
    void pauseSpeak();
    void resumeSpeak();
    void hideSpeakMenu();
    void speakAppWillEnterForeground();
    void checkIfSpeechCompatible();
    bool isSpeaking() const { return completedUtterances < totalUtterances; }
    std::string primaryLanguage() const;
    std::shared_ptr<platform::media::AVSpeechSynthesizer> synthesizer;
    class SpeechDelegate;
    std::shared_ptr<SpeechDelegate> speechDelegate_;
    std::string selectedSpeakText;
    std::vector<std::string> textUterances;
    std::size_t totalUtterances = 0;
    std::size_t completedUtterances = 0;
    bool existVoiceForLanguage = false;
    // Tells the page whether a reading is under way, paused or not; the page's answer to
    // "speechSynthesis.speaking" (the tools row's label).
    void reportReadingToPage();
    bool pageSaysSpeaking() const;
    // The speech menu's items now (empty: hidden).
    std::vector<std::string> speakMenuItems;
    // --- Find and replace. The rich-text editor's find bar sits where the key rows are while
    // find is open; the LK editors open their page's own search dialog. The bar's state is kept
    // here and shown by its widgets when the view exists.
    struct FindBarState {
        bool loaded = false;
        std::string findText, replaceText;
        std::string countText = "0/0";
        bool controlEnabled = false;
        bool replaceEnabled = false;
        bool replaceAllEnabled = false;
        bool spinning = false;
        // False while Replace All runs: the bar takes no input.
        bool acceptsInput = true;
        // How often the bar was shaken (no match).
        int shakes = 0;
        // The last summary alert's message.
        std::string lastAlert;
    };
    const FindBarState& findBar() const { return findBar_; }
    bool isFindOnPageVisible() const { return shared().isFindOnPageVisible; }
    std::int64_t nTotalResults1 = 0;
    std::int64_t resultsIndex1 = 0;
    std::int64_t nTotalReplacements = 0;
    bool lowerKeyboardButtonPressed = false;
    void showFindOnPage();
    void showFindAndReplace();
    void addFindOnPageBarToKeyboard();
    void hideFindOnPage();
    void hideFindOnPageNotAnimated() { hideFindOnPage(); }
    void findOnPage(const std::string& text);
    void doFindOnPageTask(const std::string& text);
    void cleanResults() { findOnPage({}); }
    // 0 previous, 1 the count, 2 next.
    void nextprevResultsFindOnPage(int segment);
    void replaceOnPage();
    void replaceAll();
    void doReplaceAllTask();
    void shakeView();
    // What the bar's fields report.
    void findFieldDidBeginEditing();
    void replaceFieldDidBeginEditing() { lowerKeyboardButtonPressed = false; }
    void findFieldTextChanged(const std::string& text);
    void setReplaceText(const std::string& text) { findBar_.replaceText = text; }
    void fieldShouldReturn();
    void findFieldShouldClear();
    void fieldDidEndEditing();
    void findKcommand() { showFindOnPage(); }

    // --- Caret steps and selection commands (each one page script or browser editing command).
    void cursorForward();
    void cursorBack();
    void cursorDown();
    void cursorUp();
    void cursorFwd();
    void cursorBwd();
    void cursorUpp() { cursorUp(); }
    void cursorDownn() { cursorDown(); }
    void cursorDown2() {}
    void deleteForwardKey();
    void jumpCaretToTop();
    void magicCursorLeftTap() { cursorBwd(); }
    void magicCursorRightTap() { cursorFwd(); }
    void magicCursorUpTap() { cursorUp(); }
    void magicCursorDownTap() { cursorDown(); }
    void magicCursorLeft2Tap();
    void magicCursorRight2Tap();
    void magicCursorTap() {}
    void magicCursor2Tap();
    void selectWord();
    void moveToEndOfDoc();
    void selectLine();
    void selectParagraph();
    void selectSentence();
    void selectToEndOfDoc();
    void selectToStartOfDoc();
    void insertTabKey() override;
    void showMenuTask();
    // A drag on the pad: its velocity (points per second) and, for the word drag, translation.
    void pan(double vx, double vy);
    void pan2(double translationX);
    void panningDismissKeyboard();
    void checkDocSpelling();
    double lastPanX = 0, lastPanY = 0;
    bool magicCursorButtonHighlighted = false;
    // Where the edit menu was last shown (for the tests and the menu's placement).
    std::optional<platform::ui::CGPoint> lastMenuPoint;
    // The editing command sent last (none when the browser refused it).
    std::vector<std::string> sentEditingCommands;

    // --- Hardware keys: the four arrows drive the caret steps (left and right follow the
    // writing direction); Ctrl+F finds, Ctrl+plus and Ctrl+minus change the size.
    void upArrow() { magicCursorUpTap(); }
    void downArrow() { magicCursorDownTap(); }
    void leftArrow() { magicCursorLeftTap(); }
    void rightArrow() { magicCursorRightTap(); }
    void increaseFontSizeKcommand();
    void decreaseFontSizeKcommand();

    // --- The editor's height as the keyboard comes and goes (WebEditorKeyboard.cpp).
    void adjustEditorHeights(double height);
    void resizeEditor();
    void modifyScrollContentOffset();
    // The editor is what the window shows on top (nothing presented over it).
    bool isTopMostController() const;
    // The number a page script answers (nothing when it answers none or no number).
    std::optional<double> pageNumber(const std::string& script);
    // Lowers the keyboard (the page gives up the key focus).
    void dismissKeyb() { closeKeyboard(); }
    // Script focus already takes the keyboard here.
    void allowDisplayingKeyboardWithoutUserAction() {}
    // The scripts the page was sent with their completions' follow-up, for the height steps.
    bool didShowStatsAlready = false;
    bool isHeaderFooterInspectorVisible = false;
    static constexpr double NavigationBarHeight = 44;

    // --- Key rows and custom keys (WebEditorKeys.cpp). Under the rich-text page one row holds
    // the style toolbar (formatting buttons and the caret pad) and two rows of custom keys, one
    // of them in front; the LK editors have an accessory of their own that takes no room. Row
    // buttons never take the key focus, so the caret stays where it is.
    enum class KeyToolbar { Style = 0, Keys1 = 1, Keys2 = 2 };
    static constexpr int CustomKeyCount = 26;
    // The titles of the custom keys: index n is key n, index 0 key 1 again.
    std::vector<std::string> customButtons;
    // The toolbars in the installed row, back to front (empty: no row installed).
    std::vector<KeyToolbar> keyRowOrder;
    // Hidden toolbars, by KeyToolbar.
    std::array<bool, 3> keyToolbarHidden{};
    // The toolbar shown: the frontmost one that is not hidden.
    std::optional<KeyToolbar> frontKeyToolbar() const;
    // How often a row was installed.
    int keyRowsInstalled = 0;
    bool isRemovingFormBar = false;
    // The LK editors' accessory (their page component's own bar): its class, frame and keys.
    struct InputAccessory {
        std::string className;
        platform::ui::CGRect frame;
        bool hasTextView = false;
        int scrollKeysCount = 0;
    };
    std::optional<InputAccessory> inputAccessory;
    void bringCustomKeyboardToFront();
    void showStyleToolBar();
    void hideStyleToolBar();
    // The toolbar switch: 1 key row 1, 2 key row 2, 3 the style toolbar.
    void toogleKeyboardToolbar(int tag);
    // Inserts custom key `tag`'s text at the caret in the caret's font, size and colour.
    void insertKeyFromKeyboardToolbar(int tag);
    // Opens the redefine alert for custom key `tag` (once: a second press while it is up does nothing).
    void longPressInCustomKey(int tag);
    void setNewCustomKey(long index, const std::string& text);
    // The redefine alert while it is up.
    const std::shared_ptr<platform::ui::UIAlertController>& customKeyAlert() const { return customKeyAlert_; }
    // The index of the key that shows the hint until it is redefined (10 on a pad, 17 on a phone).
    int customKeyHintIndex() const;
    static std::string customKeyHint();
    // The script that inserts `tag`'s key (what insertKeyFromKeyboardToolbar sends).
    std::string customKeyScript(int tag);
    // Opens the menu of a menu key of the style toolbar: the alignment menu of "alignLeft",
    // "alignCenter", "alignRight" and "alignFull", the insert-image menu of "image", the
    // miscellaneous tools of "tools". Other names open nothing.
    void showKeyRowMenu(const std::string& name);
    // That key's menu (nullptr without a display or for another name).
    GtkPopover* keyRowMenu(const std::string& name) const;
    // The row's widget (nullptr without a display).
    GtkWidget* keyRowWidget() const;
    // Presses a key row button as a click does, by key number (1-26) or style button name
    // ("bold", "left", "right", "up", "down", "pad", "switch").
    bool pressKeyRowButton(const std::string& name);
    // That button's widget (nullptr without a display).
    GtkWidget* keyRowButtonWidget(const std::string& name) const;

    // --- State (the Parts' names).
    bool isInForegroundState() const { return isInForeground; }
    bool wasInBackground = false;
    bool isEnteringFromBackgroundTask = false;
    bool wasEditing = false;
    bool isWirelessKeyboardConnected = false;
    bool isSavingDocument = false;
    bool receivedDocumentDidClose() const { return receivedDocumentDidClose_; }
    bool firstTimeKeyboardIsShowed = false;
    bool removedFormBar = false;
    bool isSoftKeyboardPresent = false;
    bool bootInLandscape = false;
    bool isAnyInspectorOrMenuVisible = false;
    bool isInAppWebBrowserVisible = false;
    bool isVellumixNote = false;
    // An image of the page is being edited (its frame is shown).
    bool imageBeingEdited = false;
    bool styleBold = false, styleItalic = false, styleUnderline = false, styleStrike = false;
    // The font-name button's title (as the style-state poll last set it).
    std::string styleFontNameTitle = "Helvetica";
    std::int64_t numberOfIndents = 0;
    std::int32_t currentPageDown = 0;
    bool isiPadPro = false;         // the LK editors' own (the rich-text editor's is the class's)
    platform::ui::CGSize currentAppScreenSize;
    MarginRulerValues scaledSlider;
    // The views that these steps touch (made by loadView with the toolkit; otherwise state only).
    platform::ui::CGRect pageUpDownViewFrame{0, 0, 40, 100};
    bool pageUpDownViewHidden = false;
    bool topAlertBarHidden = false;
    bool statsViewHidden = true;
    bool autoSavingIndicatorAnimating() const { return savingIndicatorAnimating_; }
    std::shared_ptr<platform::foundation::Timer> styleMonitorTimer() const { return styleMonitorTimer_; }
    std::shared_ptr<platform::foundation::Timer> pageUpDownCounterTimer() const { return pageUpDownCounterTimer_; }
    // The notifications the editor observes now, in the order they were added.
    const std::vector<std::string>& observedNotifications() const { return observed_; }
    // The web view's host view in the editor's view.
    const std::shared_ptr<platform::ui::UIView>& webViewHost() const { return webHost_; }

protected:
    // --- What the page calls; the editors' formatting and insertion code fills these in.
    void removeFormBar() override;
    void updateWordCounter() override;
    void setTextDirection() override;
    void delayedTapInImage() override { insertions_->delayedTapInImage(); }
    void showAnnotationWithId(const std::string& elementId, double x, double y) override { insertions_->showAnnotationWithId(elementId, x, y); }
    void showFootnoteWithId(const std::string& elementId, double x, double y) override { insertions_->showFootnoteWithId(elementId, x, y); }
    void insertDrawing() override {}
    void hideMenu() override;
    void showMenu() override;
    void dismissProgressHUD() override;
    void playTypewriterSound(int player) override;
    void sendResignFirstResponderAction() override;
    void accessoryNeedUpdateState() override {}
    void openLinkInViewer(const std::string& url) override { openInWebViewWithPath(url); }
    void presentAlert(const std::string& title, const std::string& message, const std::string& button) override;
    void setPasteboardItem(const std::string& webArchivePlist, const std::string& text) override;
    void setViewBackgroundColor(const std::optional<platform::graphics::UIColor>& color) override;
    void hideZoomEnabledButton() override {}
    void hideJumpToLastPositionButton() override {}

    // The editor's own delayed steps and timers: `step` runs on the editor when it is still
    // there (they never keep it alive).
    void performLater(const std::string& selector, double delay, void (WebEditorController::*step)());
    std::shared_ptr<platform::foundation::Timer> repeatingTimer(double interval, void (WebEditorController::*step)());
    void observe(const char* name, void (WebEditorController::*handler)());

private:
    void scheduleTimer();
    void findOnPageLater(const std::string& text, double delay);
    void syncFindBar();
    void installKeyCommands(GtkWidget* area, GtkWidget* page);
    void buildFindBar();
    bool evaluateCaretStep(const std::string& script);
    bool sendEditingCommand(const char* command);
    std::string replacementScript(const std::string& text) const;
    bool replaceCurrentMatch();
    void stopTimer();
    void storeReadingPosition(const std::optional<std::string>& answer);
    void addObservers();
    void makeWebView();
    void countKeysGivenTo(GtkWidget* page);
    bool pageIsLive() const;
    void setCloseItemsEnabled(bool enabled);
    void refreshUndoRedoItems();
    std::shared_ptr<platform::ui::UIBarButtonItem> symbolItem(const char* symbol, double phoneSize, const char* title,
                                                              void (WebEditorController::*action)());
    std::shared_ptr<platform::ui::UIBarButtonItem> menuItem(const char* symbol, const char* title,
                                                            std::vector<std::shared_ptr<platform::ui::UIMenuElement>> (WebEditorController::*menu)(const void*));
    std::vector<std::shared_ptr<platform::ui::UIMenuElement>> toolMenu(const void* sender);
    std::vector<std::shared_ptr<platform::ui::UIMenuElement>> shareMenu(const void* sender);
    void closeFromBar();
    void showTextStyleMenu();
    void removeDocumentPictures();
    EditorClassState& shared() const { return classState(dialect_.variant); }
    bool& isiPadProFlag();

    const EditorDialect& dialect_;
    bool receivedDocumentDidClose_ = false;
    bool shouldForceDirtyDocument_ = false;
    bool savingIndicatorAnimating_ = false;
    bool observersAdded_ = false;
    std::uint64_t keysGiven_ = 0;
    std::vector<std::string> observed_;
    std::shared_ptr<platform::foundation::Timer> styleMonitorTimer_;
    std::shared_ptr<platform::foundation::Timer> pageUpDownCounterTimer_;
    std::shared_ptr<platform::ui::UIBarButtonItem> undoItem_, redoItem_, closeItem_, compactCloseItem_, toolsItem_, shareItem_, insertItem_,
        styleItem_;
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem_;
    std::shared_ptr<platform::ui::UIToolbar> toolbar_;
    std::array<std::shared_ptr<platform::media::AVAudioPlayer>, 6> audioPlayers_;
    std::shared_ptr<platform::ui::UIView> webHost_;
    std::shared_ptr<platform::ui::UIActivityIndicatorView> autoSavingIndicator_;
    std::shared_ptr<platform::ui::UIViewController> browser_;
    GtkCssProvider* barColor_ = nullptr;
    std::unique_ptr<EditorFormatting> formatting_ = std::make_unique<EditorFormatting>(*this);
    friend class EditorFormatting;
    friend class EditorMenus;

    // The page views (WebEditorPages.cpp).
    std::shared_ptr<platform::ui::WRRangeSliderState> ruler_;
    std::shared_ptr<platform::ui::WRRangeSlider> rangeSliderView_;
    std::shared_ptr<platform::ui::UIView> pageUpDownView_;
    std::shared_ptr<platform::ui::UILabel> pageNumberLabel_, pageTotalLabel_, topAlertBar_;
    std::shared_ptr<platform::ui::UIButton> pageUpButton_, pageDownButton_;
    std::shared_ptr<platform::ui::UIView> topDivider_, bottomDivider_;
    std::shared_ptr<platform::ui::UIAlertController> jumpAlert_;
    void syncRulerFromValues();
    void applyMarginStyle(double factor);
    void scheduleBannerHide(double delay);
    void applyRuler(bool markDirty);
    void showRulerBanner();
    void installEditorActions();
    std::unique_ptr<EditorInsertions> insertions_ = std::make_unique<EditorInsertions>(*this);
    std::unique_ptr<EditorDrop> drops_ = std::make_unique<EditorDrop>(*this);
    std::unique_ptr<EditorMenus> menus_ = std::make_unique<EditorMenus>(*this);
    FindBarState findBar_;
    bool replacingAll_ = false;
    std::uint64_t searchGeneration_ = 0;
    GtkWidget* rowSlot_ = nullptr;
    struct FindBarWidgets {
        GtkWidget* bar = nullptr;
        GtkWidget* find = nullptr;
        GtkWidget* replace = nullptr;
        GtkWidget* previous = nullptr;
        GtkWidget* count = nullptr;
        GtkWidget* next = nullptr;
        GtkWidget* replaceButton = nullptr;
        GtkWidget* replaceAllButton = nullptr;
        GtkWidget* spinner = nullptr;
        bool syncing = false;
    };
    std::unique_ptr<FindBarWidgets> findWidgets_;
    struct KeyRowWidgets;
    std::shared_ptr<KeyRowWidgets> keyRowWidgets_;
    std::shared_ptr<platform::ui::UIAlertController> customKeyAlert_;
    void buildKeyRows();
    void syncKeyRows();
    void installPadGestures(GtkWidget* pad);
    void observeKeyboard(const char* name, void (WebEditorController::*handler)(platform::ui::CGRect));
    EditorPaste pasting_{*this, *this};
};

// The three editors: one core, three dialects.
class TextViewController : public WebEditorController {
public:
    TextViewController() : WebEditorController(EditorVariant::Text) {}
    // One editor of the class made on first use and kept for the process; the documents make
    // their own with make_shared.
    static std::shared_ptr<TextViewController> sharedManager();
};

class LKTextViewController : public WebEditorController {
public:
    LKTextViewController() : WebEditorController(EditorVariant::LKText) {}
    static std::shared_ptr<LKTextViewController> sharedManager();
};

class LKOutlineViewController : public WebEditorController {
public:
    LKOutlineViewController() : WebEditorController(EditorVariant::LKOutline) {}
    static std::shared_ptr<LKOutlineViewController> sharedManager();
};

// The documents make these editors: the rich-text, LK text (also HTML) and LK outline factories.
void installWebEditors();

} // namespace quill::editor
