// The editor's life: the view's load and appearance, the background and the foreground, its part
// in saving, the close, and its end.

#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KestrinGlobals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"
#include "rivlet/attachments/RVTextAttachment.h"

#include <cstdlib>
#include <sys/statvfs.h>

namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
namespace kestrin = quill::platform::kestrin;

namespace {

constexpr const char* UIDeviceOrientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";
constexpr const char* UITextInputCurrentInputModeDidChangeNotification = "UITextInputCurrentInputModeDidChangeNotification";

std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

bool deviceIsPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }
bool deviceIsPhone() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Phone; }

// The interface orientation of a device orientation: the two landscape ones are exchanged.
int interfaceOrientation(ui::UIDeviceOrientation device)
{
    // Only 3 and 4 change places; a value such as 1 or 2 passes through as it is.
    int value = static_cast<int>(device);
    return value == 3 ? 4 : value == 4 ? 3 : value;
}

// A page margin of the document in centimetres: the setting, or 2.54 when it is 0 or less.
std::string documentMargin(const char* key)
{
    double value = settings()->doubleForKey(key);
    // Two decimals are kept, so a setting of 3 becomes "3.00", while 0 or -1 gives "2.54".
    return value > 0 ? fd::format("%.2f", value) : std::string("2.54");
}

// The page's editing ends: the focus leaves the page (which also completes text being composed).
void endEditing(const std::shared_ptr<ui::UIView>& view)
{
    // A missing view or a toolkit that was not started leaves nothing to do, so callers may pass
    // null when the view is not loaded.
    if (!view || !ui::isToolkitInitialized())
        return;
    // The root is null while the widget is not in a window; the focus is then null too and nothing
    // happens.
    GtkRoot* root = gtk_widget_get_root(view->widget());
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    // The focus is cleared only when it sits on this view or inside it. A focus elsewhere in the
    // same window stays where it is.
    if (focus && (focus == view->widget() || gtk_widget_is_ancestor(focus, view->widget())))
        gtk_root_set_focus(root, nullptr);
}

} // namespace

// The Text variant keeps the flag in the shared state, the other variants in the controller
// itself. A reference is returned so that callers can assign through it as well as read it; going
// to either field directly would miss the other variant.
bool& WebEditorController::isiPadProFlag() { return dialect_.variant == EditorVariant::Text ? shared().isiPadPro : isiPadPro; }

void WebEditorController::webView(platform::web::DMWebView&, const fd::Error& error)
{
    // The progress display goes even when the error itself is then ignored: a failure that arrives
    // after the page has loaded, or once the close has begun, is not shown to the user.
    dismissProgressHUD();
    if (isDOOMLoaded() || isClosingDocument())
        return;
    presentAlert("The editing page could not be loaded", error.message, "OK");
}

// ---- View load --------------------------------------------------------------------------------

void WebEditorController::viewDidLoad()
{
    WebEditor::viewDidLoad();
    auto defaults = settings();
    auto document = textDocument();
    // This is the document's own answer. It decides about observers, margins and timer further
    // down, while the early bar layout tests the separate forPreviewGeneration flag.
    const bool previewDocument = document && document->forPreviewGeneration();
    if (dialect_.variant != EditorVariant::Text)
        firstTimeKeyboardIsShowed = true;

    auto* navigation = navigationController();
    // The navigation view's size is preferred, but it may not be loaded or may have no width yet.
    // The whole screen's size then stands in, so the frames computed below never start from a
    // width of 0.
    currentAppScreenSize = navigation && navigation->isViewLoaded() ? navigation->view()->bounds().size : ui::CGSize{};
    if (currentAppScreenSize.width <= 0)
        currentAppScreenSize = ui::UIScreen::mainScreen().bounds().size;
    viewWidth = currentAppScreenSize.width;
    viewHeight = currentAppScreenSize.height;
    isPhone = deviceIsPhone();
    isInForeground = true;

    // Set before the ruler's visibility is decided below, which reads this flag.
    isiPadProFlag() = isiPadProDevice();
    // For these dialects the setting is written off at each load, so smart quotes switched on in
    // an earlier editor do not carry over.
    if (dialect_.writesSmartQuotesOff) {
        defaults->setBool(false, "smartQuotesEnabled");
        defaults->synchronize();
    }
    isEnteringFromBackgroundTask = false;
    kestrin::setSelectedFontNameInPanel("");
    shared().IsIOS60OrLater = shared().IsIOS80OrLater = true;

    typeWriterSoundModeActivated = defaults->boolForKey("typewriterSounds");
    if (typeWriterSoundModeActivated)
        loadTypewriterSounds();
    topAlertBarHidden = dialect_.topAlertBarHidden;

    if (auto* bar = dynamic_cast<DocumentNavigationController*>(navigation)) {
        bar->barStyle = 1;
        bar->translucent = false;
    }
    currentPageDown = 0;
    defaults->setBool(false, "VellumixIsImportingFile");

    const auto deviceOrientation = ui::UIDevice::currentDevice().orientation();
    const bool landscape = ui::UIDevice::currentDevice().isLandscape();
    isOrientationLandscape = landscape;
    _updateTitleBarButtonItemSizeUsingInterfaceOrientation(interfaceOrientation(deviceOrientation));

    // The page view has to exist before the block below, which sizes it and would otherwise be
    // skipped.
    makeWebView();
    if (auto view = webViewEditor()) {
        view->scrollView().setScrollEnabled(true);
        if (dialect_.pagesWebView) {
            view->scrollView().setBounces(false);
            view->scrollView().setPagingEnabled(true);
        }
        removeFormBar();
        prepareWebViewText();
        auto frame = view->frame();
        auto window = kestrin::currentWorkingWindow();
        // In landscape the window's width is used when there is a window; otherwise the size
        // measured at the start of this method is.
        double width = landscape && window ? window->bounds().size.width : currentAppScreenSize.width;
        double height = (landscape ? webViewEditorHeightLandscape() : webViewEditorHeightPortrait()) + 20;
        view->setFrame({frame.origin.x, dialect_.webViewY, width, height});
        // webViewFrame is the controller's own record of the frame. The reading and writing modes
        // change this record and then call syncPageViews, so it must start out equal to the frame
        // just given to the view.
        webViewFrame = {{frame.origin.x, dialect_.webViewY}, {width, height}};
        syncPageViews();
    }

    statsViewHidden = false;
    pageUpDownViewFrame.origin = {currentAppScreenSize.width - dialect_.pageCounterInset,
                                  landscape ? dialect_.pageCounterYLandscape : dialect_.pageCounterYPortrait};
    isOrientationLandscape = landscape;
    _updateTitleBarButtonItemSizeUsingInterfaceOrientation(static_cast<int>(deviceOrientation));

    // The dialect picks one of two moments for laying out the bar: here, or after the observers
    // are in place. The two conditions exclude each other, so the layout runs at most once in this
    // method.
    if (!dialect_.barLayoutAfterObservers && !forPreviewGeneration) {
        updateMainToolBarButtonsToSize(currentAppScreenSize);
        setCloseItemsEnabled(true);
    }
    // Some dialects run their timer for preview documents too and start it here; the others start
    // it further down, in the part that previews skip.
    if (dialect_.timerEvenForPreviews)
        scheduleTimer();

    updateSCheck(defaults->boolForKey("autocorrectEnabled"));
    // No keyboard comes up on the screen here: the page keeps its full height with the hardware one.
    isWirelessKeyboardConnected = ui::UIDevice::currentDevice().isHardwareKeyboardAttached();
    // Zoom starts at 100 percent, which is one of the steps the pinch knows.
    documentTextZoomPercentSlot() = 100;
    wordCounterVisible = defaults->boolForKey("wordCounterVisible");
    // The ruler shows only on a pad that does not count as a Pro; leaving full screen or
    // typewriter mode applies the same test again.
    scaledSlider.hidden = !(deviceIsPad() && !isiPadProFlag());

    // A preview document gets no observers, custom buttons, ruler range or margins from the
    // settings.
    if (!previewDocument) {
        initCustomButtons();
        scaledSlider.minimumValue = 0;
        scaledSlider.maximumValue = 21.59;
        rulerLowerValue = 0;
        // The ruler starts fully open. If it is left so, saveDocument writes "0.00" and "21.59" as
        // the left and right margins.
        rulerUpperValue = 21.59;
        scaledSlider.minimumRange = 2;
        scaledSlider.stepValue = 0.1;
        scaledSlider.stepValueContinuously = false;
        if (document) {
            // Top and bottom margins are taken from the settings at each load and replace what the
            // document held; left and right come from the ruler in saveDocument.
            document->setDocTopMargin(documentMargin("vellumixPageMarginTop"));
            document->setDocBottomMargin(documentMargin("vellumixPageMarginBottom"));
        }
        numberOfIndents = 0;
        if (auto* application = ui::UIApplication::sharedApplication())
            application->setIdleTimerDisabled(false);
        removedFormBar = false;
        isSoftKeyboardPresent = false;
        addObservers();
        updateContextualMenu();
        if (!dialect_.timerEvenForPreviews)
            scheduleTimer();
        if (dialect_.firesStyleMonitorAtLoad)
            textStyleMonitor();
        if (dialect_.barLayoutAfterObservers) {
            updateMainToolBarButtonsToSize(currentAppScreenSize);
            setCloseItemsEnabled(true);
        }
    }

    if (dialect_.rulerOnNarrowPads && deviceIsPad()) {
        double width = currentAppScreenSize.width;
        // The widths are compared exactly, so only these five narrow layouts apply the ruler here;
        // a width of 508 does not.
        if (width == 507 || width == 320 || width == 694 || width == 438 || width == 678)
            rulerMarginValuesChanged();
    }

    // The page is asked for at the run loop's next turn.
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // The task holds the editor weakly and looks for the page and the document again, since any of
    // them may be gone when it runs. On failure the progress display is dismissed before the alert
    // comes up.
    fd::performAfterDelay(this, "loadHTMLDocument", fd::Value(), 0, [weak] {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        if (!self || !self->webViewEditor() || !self->textDocument())
            return;
        fd::Error error;
        if (!self->loadHTMLDocument(&error)) {
            self->dismissProgressHUD();
            self->presentAlert("The editing page could not be made", error.message, "OK");
        }
    });
    // The load above has only been queued, so these items are already disabled when it starts.
    if (dialect_.itemsDisabledAtLoad) {
        undoBarButtonItem()->setEnabled(false);
        redoBarButtonItem()->setEnabled(false);
        insertItemBarButtonItem()->setEnabled(false);
    }
}

void WebEditorController::addObservers()
{
    // The flag makes a second call harmless; without it the whole list would be registered again.
    if (observersAdded_)
        return;
    observersAdded_ = true;
    observe(UIDeviceOrientationDidChangeNotification, &WebEditorController::orientationChanged);
    observeKeyboard(ui::UIKeyboardWillShowNotification, &WebEditorController::keyboardWillShow);
    observeKeyboard(ui::UIKeyboardWillHideNotification, &WebEditorController::keyboardWillHide);
    observeKeyboard(ui::UIKeyboardDidHideNotification, &WebEditorController::keyboardDidHide);
    observeKeyboard(ui::UIKeyboardDidShowNotification, &WebEditorController::keyboardWasShown);
    observeKeyboard(ui::UIKeyboardDidChangeFrameNotification, &WebEditorController::keyboardDidChangeFrame);
    observeKeyboard(ui::UIKeyboardWillChangeFrameNotification, &WebEditorController::keyboardWillChangeFrame);
    observe(UITextInputCurrentInputModeDidChangeNotification, &WebEditorController::keyboardInputModeDidChange);
    // Despite the handler's name, it runs on the notification that the application has already
    // entered the background.
    observe(ui::UIApplicationDidEnterBackgroundNotification, &WebEditorController::applicationWillEnterBackground);
    observe(ui::UIApplicationWillEnterForegroundNotification, &WebEditorController::willEnterForeground);
    observe(ui::UIMenuControllerWillShowMenuNotification, &WebEditorController::contextualMenuWillShow);
    observe(ui::UIMenuControllerDidHideMenuNotification, &WebEditorController::contextualMenuDidHide);
    observe(ui::UIPasteboardChangedNotification, &WebEditorController::pasteBoardMonitor);
}

void WebEditorController::removeObservers()
{
    // Lowering the flag along with the registrations matters: addObservers would otherwise return
    // at once and the editor would stay deaf to notifications.
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    observed_.clear();
    observersAdded_ = false;
}

void WebEditorController::scheduleTimer()
{
    // The dialect uses one of the two timers. A timer that already exists is kept, so viewDidLoad
    // and willEnterForeground can both call this without ending up with two.
    if (dialect_.timer == EditorTimer::StyleMonitor) {
        if (!styleMonitorTimer_)
            styleMonitorTimer_ = repeatingTimer(1.7, &WebEditorController::textStyleMonitor);
    } else if (!pageUpDownCounterTimer_) {
        pageUpDownCounterTimer_ = repeatingTimer(1.0, &WebEditorController::updatePageUpDownCounterTimer);
    }
}

void WebEditorController::stopTimer()
{
    // Both timers are treated alike, whatever the dialect uses. The pointer has to be emptied
    // after invalidating, because scheduleTimer creates a timer only where there is none.
    for (auto* timer : {&styleMonitorTimer_, &pageUpDownCounterTimer_})
        if (*timer) {
            (*timer)->invalidate();
            timer->reset();
        }
}

// ---- Appearance -------------------------------------------------------------------------------

void WebEditorController::viewWillAppear(bool animated)
{
    WebEditor::viewWillAppear(animated);
    // Typewriter mode has its own narrow layout, which the default sizes would overwrite.
    if (isDOOMLoaded() && !isTypewriterMode) {
        setDefaultTextEditorSizeValues();
        if (dialect_.rulerOnAppearance)
            rulerMarginValuesChanged();
    }
    if (settings()->boolForKey("darknightMode") && isViewLoaded())
        view()->setBackgroundColor(platform::graphics::UIColor::colorWithRed(47 / 255.0, 47 / 255.0, 47 / 255.0));
    // Queued on the main loop, so the display comes up after this method has returned.
    if (dialect_.hudUntilPageReady && !isDOOMLoaded())
        fd::dispatchAsyncMain([] { kestrin::KUIProgressHUD::show(); });
}

void WebEditorController::viewDidAppear(bool animated)
{
    isInAppWebBrowserVisible = false;
    WebEditor::viewDidAppear(animated);
    isAnyInspectorOrMenuVisible = false;
    regenerateToolsMenu();
    regenerateShareMenu();
    if (isViewLoaded()) {
        auto size = view()->bounds().size;
        // A view that has no size yet keeps the width and height recorded at load, and the bar
        // below is laid out with those.
        if (size.width > 0 && size.height > 0) {
            viewWidth = size.width;
            viewHeight = size.height;
        }
    }
    updateMainToolBarButtonsToSize({viewWidth, viewHeight});
    if (dialect_.resetsExportMenuFlag && !deviceIsPad())
        shared().isShowingExportMenuFromDocument = false;
}

void WebEditorController::viewWillDisappear(bool)
{
    if (auto* controller = kestrin::KUIDocumentAppController::controller())
        if (auto* picker = controller->currentDocumentPicker())
            picker->changeUIStyle();
}

void WebEditorController::willMoveToParentViewController(ui::UIViewController* parent)
{
    // The size, the Pro flag and the orientation are measured again here, since they may have
    // changed since the view loaded.
    if (auto* navigation = navigationController(); navigation && navigation->isViewLoaded())
        currentAppScreenSize = navigation->view()->bounds().size;
    isiPadProFlag() = isiPadProDevice();
    // With no parent the editor is being taken out, and its title bar items need no new size.
    if (parent)
        _updateTitleBarButtonItemSizeUsingInterfaceOrientation(static_cast<int>(ui::UIDevice::currentDevice().orientation()));
    bootInLandscape = ui::UIDevice::currentDevice().isLandscape();
    WebEditor::willMoveToParentViewController(parent);
}

// ---- Background and foreground -----------------------------------------------------------------

void WebEditorController::applicationWillEnterBackground()
{
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    // Both flags are set even when there is no document; what follows needs one.
    wasInBackground = true;
    isInForeground = false;
    if (!textDocument())
        return;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // The timer is stopped on the main loop, and the weak reference lets the editor go before that
    // turn comes.
    fd::dispatchAsyncMain([weak] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->stopTimer();
    });
    // The script also saves the caret in the page. Its answer arrives later through the callback,
    // which writes it to the settings if the editor still exists.
    if (auto view = webViewEditor())
        view->realWebView().evaluateJavaScript(std::string(dialect_.scripts.saveCaretAndReadPosition), [weak](const platform::web::ScriptResult& result) {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                self->storeReadingPosition(result.value);
        });
    if (dialect_.closesPanelsInBackground) {
        dismissAllPopover();
        // Typewriter mode keeps its band; willEnterForeground lays it out again.
        if (!isTypewriterMode)
            setDefaultTextEditorSizeValues();
    }
}

void WebEditorController::storeReadingPosition(const std::optional<std::string>& answer)
{
    if (lastPositionKey() == "_lastposition")
        return; // no document to keep it for
    // No answer, or one that does not begin with a number, is stored as 0. Reading stops at the
    // first character that is not a digit, so "1250.7" is stored as 1250.
    std::int64_t position = answer ? std::strtoll(answer->c_str(), nullptr, 10) : 0;
    settings()->setInteger(position, lastPositionKey());
}

void WebEditorController::willEnterForeground()
{
    isInForeground = true;
    isSavingDocument = false;
    if (isTypewriterMode)
        layoutTypeWriteModeAfterAppEnterForeground();
    else
        setDefaultTextEditorSizeValues();
    if (!textDocument())
        return;
    // wasEditing is used up here, so the focus is restored once per stay in the background. The
    // second flag is up only around the call that runs the script.
    if (wasEditing) {
        wasEditing = false;
        isEnteringFromBackgroundTask = true;
        evaluate(std::string(dialect_.scripts.restoreFocus));
        isEnteringFromBackgroundTask = false;
    }
    if (dialect_.restoresRulerInForeground) {
        scrollToBookmark();
        rulerMarginValuesChangedNoDocumentDirty();
    }
    // Going to the background stopped the timer and emptied its pointer, so this starts a new one.
    scheduleTimer();
}

// ---- Saving -----------------------------------------------------------------------------------

void WebEditorController::setCloseItemsEnabled(bool enabled)
{
    // The normal and the compact close item are switched together, so the document cannot be
    // closed through one while the other is disabled.
    closeDocumentBarButtonItem()->setEnabled(enabled);
    compactCloseDocumentBarButtonItem()->setEnabled(enabled);
}

void WebEditorController::documentWillSave()
{
    // The close items stay disabled until documentDidSave, so the two methods have to be called as
    // a pair.
    setCloseItemsEnabled(false);
    savingIndicatorAnimating_ = true;
    saveDocument();
}

void WebEditorController::documentDidSave()
{
    setCloseItemsEnabled(true);
    stopAutosavingIndicator();
}

void WebEditorController::stopAutosavingIndicator() { savingIndicatorAnimating_ = false; }

void WebEditorController::saveDocument()
{
    // No file is written here. The ruler's values are only copied into the document, so this has
    // to run before the save that is to contain them.
    auto document = textDocument();
    if (!document)
        return;
    document->setDocLeftMargin(fd::format("%.2f", rulerLowerValue));
    // The right margin is the ruler's upper value itself, not the distance from the right edge. A
    // value of 18.5 is stored as "18.50"; anything from 21.59 up is stored as "21.59".
    document->setDocRightMargin(rulerUpperValue < 21.59 ? fd::format("%.2f", rulerUpperValue) : std::string("21.59"));
}

void WebEditorController::saveCurrentDocument(std::function<void()> completion)
{
    auto document = textDocument();
    // Without a document the completion still runs, at once and before this method returns, so a
    // caller waiting for it is not left hanging.
    if (!document) {
        if (completion)
            completion();
        return;
    }
    isSavingDocument = true;
    saveDocument();
    // The completion runs whether the save succeeded or not; its result is not passed on to the
    // caller.
    document->saveToURL(document->fileURL(), platform::kestrin::UIDocumentSaveOperation::ForOverwriting,
                        [completion](bool, const fd::Error&) {
                            if (completion)
                                completion();
                        });
}

void WebEditorController::prepareHTML()
{
    auto document = textDocument();
    auto html = evaluateSynchronously("document.getElementById('content').innerHTML", PageQueryTimeout);
    // A page that does not answer in time, or answers with nothing, leaves the document's text as
    // it was instead of emptying it.
    if (!document || !html || html->empty())
        return;
    std::string text;
    text.reserve(html->size());
    for (std::size_t i = 0; i < html->size();) {
        // The comparison is by UTF-8 bytes: U+FEFF takes three, and so does a space (one) followed
        // by U+00A0 (two). The first is dropped and the second becomes two plain spaces; a U+00A0
        // without a space before it is kept. Near the end of the text compare takes fewer bytes
        // and simply does not match.
        if (html->compare(i, 3, "\uFEFF") == 0) {
            i += 3;
        } else if (html->compare(i, 3, " \u00A0") == 0) {
            text += "  ";
            i += 3;
        } else {
            text += (*html)[i++];
        }
    }
    document->setText(text);
}

// ---- The close --------------------------------------------------------------------------------

void WebEditorController::documentWillClose()
{
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    // This comes before the focus leaves and the position is read, so that both find the page with
    // its keys taken in.
    if (fd::isMainThread())
        waitForThePageToTakeItsKeys();
    auto page = isViewLoaded() ? view() : nullptr;
    // The dialect decides when editing ends: here, before the position is read, or at the very
    // end, after prepareForClose.
    if (dialect_.endsEditingFirst && fd::isMainThread() && isEditing())
        endEditing(page);
    stopSpeakingImmediately();
    menus_->dismissAllPopover();

    // The reading position. While the page answers, the changes it reported before are taken
    // in, so the close knows of every one.
    auto position = evaluateSynchronously(std::string(dialect_.scripts.readPosition), PageQueryTimeout);
    // Without an answer the position stored earlier stays. Passing the empty answer on would
    // overwrite it with 0.
    if (position)
        storeReadingPosition(position);
    settings()->synchronize();
    // From here on a failed page load is no longer reported to the user.
    setIsClosingDocument(true);

    // Takes back the grey paper and the inverting filter of the dark mode while the page is still
    // there. The setting itself is not touched, so the next editor opens dark again.
    if (settings()->boolForKey("darknightMode")) {
        setViewBackgroundColor(platform::graphics::UIColor::whiteColor());
        evaluate(std::string(dialect_.scripts.lightFilter));
        evaluate(fd::format(std::string(dialect_.scripts.bodyBackground), "#ffffff"));
    }
    setDefaultTextEditorSizeValues();
    isSavingDocument = true;
    pageUpDownViewHidden = true;
    topAlertBarHidden = true;
    // Delayed tasks and notifications are cut off before the last preparations, so that none of
    // them changes the layout or the page in between.
    cancelPendingTasks();
    removeObservers();
    shared().showAnnotationsLayerButtonSelected = false;
    // A change the page has not reported yet (text being composed, a forced change) is
    // recorded now, before the final save.
    shouldForceDirtyDocument();
    prepareForClose();
    if (dialect_.endsEditingLast && fd::isMainThread() && isEditing())
        endEditing(page);
}

void WebEditorController::prepareForClose()
{
    cancelSpeak();
    pageUpDownViewHidden = true;
    scaledSlider.hidden = true;
    topAlertBarHidden = true;
    // The ruler's margins go into the document here, before the early return below, so previews
    // and calls from other threads get them too.
    saveDocument();
    hideStatistics();
    if (imageBeingEdited)
        dialect_.variant == EditorVariant::Text ? removeImageEditing() : removeResizableView();
    auto document = textDocument();
    // What follows touches the application and the find bar, and is left to the main thread and to
    // real documents.
    if ((document && document->forPreviewGeneration()) || !fd::isMainThread())
        return;
    if (auto* application = ui::UIApplication::sharedApplication())
        application->setIdleTimerDisabled(false);
    if (shared().isFindOnPageVisible)
        hideFindOnPageNotAnimated();
}

void WebEditorController::cancelPendingTasks()
{
    if (dialect_.refreshesItemsAfterChange)
        fd::cancelPreviousPerformRequests(this, "updateUndoRedoButtons", fd::Value());
    // The requests are found by these strings, so a name changed where a task is scheduled has to
    // be changed here as well, or the task would survive the close.
    for (const char* selector : {"showMenuTask", "findOnPage:", "cleanResults", "doFindOnPageTask:", "doReplaceAllTask", "showInsertLinkToolbar:",
                                 "styleTextTask:", "checkDocSpelling", "removeFormBar", "updatePageUpDownControl", "delayedTapInImage:",
                                 "showImageMenuTask", "updateWordCounter", "hideIsLinkAlert", "hideMarginsBanner"})
        fd::cancelPreviousPerformRequests(this, selector, fd::Value());
}

// After the framework's close, which ended with the final save: the page's last steps, then the
// document's pictures go.
void WebEditorController::documentDidClose()
{
    // Nothing of this editor can be chosen any more; its popovers and screens go.
    menus_->dismissAllPopover();
    menus_->removeActions();
    setDefaultTextEditorSizeValues();
    receivedDocumentDidClose_ = true;
    undoBarButtonItem()->setEnabled(false);
    redoBarButtonItem()->setEnabled(false);
    stopTimer();
    cancelPendingTasks();
    if (dialect_.deletesDataFolder)
        removeDocumentPictures();
    navigationItem_.reset();
    setViewBackgroundColor(platform::graphics::UIColor::whiteColor());
    // The LK pages close their panels, hide the component's overlays and drop their history.
    for (auto script : dialect_.scripts.teardown)
        if (!script.empty())
            evaluate(std::string(script));
    if (!dialect_.deletesDataFolder)
        removeObservers();
}

// The folder of the document's pictures in the data folder, unless another open document keeps
// its pictures in the same folder.
void WebEditorController::removeDocumentPictures()
{
    auto document = textDocument();
    auto data = kestrin::KDSLocalDirectoryScope::documentDataFolderDirectoryURL();
    if (!document || !data)
        return;
    const std::string folderName = imageFolderName(document->fileURL().lastPathComponent());
    // An empty name has to stop here: appended to the data folder's path it would name the data
    // folder itself, and the pictures of other documents would go with it.
    if (folderName.empty())
        return;
    if (auto* controller = kestrin::KUIDocumentAppController::controller())
        for (const auto& open : controller->openDocuments())
            if (open != document && !open->isClosed() && imageFolderName(open->fileURL().lastPathComponent()) == folderName)
                return;
    fd::removeItem(fd::stringByAppendingPathComponent(data->path(), folderName), nullptr);
}

void WebEditorController::closeDocument()
{
    if (dialect_.refreshesItemsAfterChange)
        fd::cancelPreviousPerformRequests(this, "updateUndoRedoButtons", fd::Value());
    // Ending the editing first completes text being composed, so the close that follows finds it
    // in the page.
    if (isEditing())
        endEditing(isViewLoaded() ? view() : nullptr);
    toolsItem_.reset();
    auto document = textDocument();
    auto* controller = kestrin::KUIDocumentAppController::controller();
    // Returns before the view is blocked, since without a close there would be no callback to
    // unblock it.
    if (!document || !controller)
        return;
    if (isViewLoaded())
        view()->setUserInteractionEnabled(false);
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // Input is blocked while the close runs and allowed again whatever its result, so a document
    // that stays open can still be used. The callback does not keep the editor alive.
    controller->closeDocument(document, [weak](bool) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()); self && self->isViewLoaded())
            self->view()->setUserInteractionEnabled(true);
    });
}

void WebEditorController::closeKeyboard()
{
    shared().isShowingExportMenuFromDocument = true;
    endEditing(isViewLoaded() ? view() : nullptr);
    // The page's content is given the full height for the current orientation, with the same 20
    // added as at load. Dialects without such a script skip this.
    if (!dialect_.scripts.contentHeight.empty())
        evaluate(fd::format(std::string(dialect_.scripts.contentHeight),
                            (isOrientationLandscape ? webViewEditorHeightLandscape() : webViewEditorHeightPortrait()) + 20));
}

void WebEditorController::enableAutoResizingMask(bool enable)
{
    if (auto view = webViewEditor())
        view->setAutoresizingMask(enable ? 19 : 0);
}

std::int64_t WebEditorController::freeDiskspace()
{
    auto documents = kestrin::KDSLocalDirectoryScope::userDocumentsDirectoryURL();
    struct statvfs info;
    // Failure returns 0, which a caller cannot tell from a full disk.
    if (!documents || ::statvfs(documents->path().c_str(), &info) != 0) {
        int code = errno;
        std::fprintf(stderr, "%s\n", fd::format("Error Obtaining System Memory Info: Domain = %@, Code = %ld", "NSPOSIXErrorDomain", static_cast<long>(code)).c_str());
        return 0;
    }
    // The result is in units of 1048576 bytes, rounded down: 262144 free blocks of 4096 bytes give
    // 1024. The block count is widened before the multiplication so that large disks do not
    // overflow.
    return static_cast<std::int64_t>(static_cast<unsigned long long>(info.f_bavail) * info.f_frsize / 1048576ULL);
}

void WebEditorController::hidePageUpDownButtons() { pageUpDownViewHidden = true; }

void WebEditorController::handleDoubleTap()
{
    // The selection is dropped before the jump to the beginning.
    evaluate(std::string(dialect_.scripts.unselect));
    moveToBeginOfDocument();
}

bool WebEditorController::scrollViewShouldScrollToTop()
{
    std::fprintf(stderr, "scrollViewShouldScrollToTop\n");
    return true;
}

} // namespace quill::editor
