/*
 * Fits the editor's frame, page heights and toolbars to the keyboard as it comes and goes.
 * observeKeyboard hands each notification's end frame to a handler; the showing pair restores the
 * key rows and passes the free height to adjustEditorHeights, the hiding pair puts the stored
 * sizes back. The Text variant sizes the page's 'content' element, the others go through tinymce.
 * The handlers share state: keyboardWasShown stores the orientation and keyboardDidChangeFrame the
 * hardware keyboard flag, which the others read later. Many early returns depend on such flags, so
 * the order of the steps matters.
 */
#include "editor/WebEditorController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"

#include "editor/ImageOverlay.h"

#include <cmath>
#include <cstdlib>

// The keyboard's notifications and the editor's height. Nothing here posts them (a desktop has
// no keyboard on the screen); whatever stands in for one, and the tests, post their frames, and
// the editor follows them as the page would follow a keyboard coming and going.
namespace quill::editor {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;

namespace {

bool deviceIsPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

} // namespace

// The observer holds the editor weakly: a notification that arrives after the editor has gone does
// nothing, and the registration does not keep it alive. The editor must already be owned by a
// shared_ptr here, or the weak pointer is empty and the handler never runs.
void WebEditorController::observeKeyboard(const char* name, void (WebEditorController::*handler)(ui::CGRect))
{
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    fd::NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [weak, handler](const fd::Notification& note) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            (self.get()->*handler)(ui::rectForUserInfoKey(note.userInfo, ui::UIKeyboardFrameEndUserInfoKey));
    });
    observed_.emplace_back(name);
}

bool WebEditorController::isTopMostController() const { return !presentedViewController(); }

// A number the page answers; nothing when it answers none or something else.
std::optional<double> WebEditorController::pageNumber(const std::string& script)
{
    auto answer = evaluateSynchronously(script, PageQueryTimeout);
    if (!answer || answer->empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(answer->c_str(), &end);
    // The whole answer must be a number: "12px" stops at the p and "undefined" parses nothing, so
    // both give nothing. strtod accepts "NaN" and "Infinity", hence the finite check.
    if (end == answer->c_str() || *end != '\0' || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The keyboard's frame in the editor view's coordinates (the view starts `viewFrameY` down).
static ui::CGRect inEditorView(ui::CGRect frame, double viewFrameY)
{
    // With viewFrameY at 64, a keyboard whose top is at 600 comes out at 536; x and the size stay
    // as they were.
    frame.origin.y -= viewFrameY;
    return frame;
}

void WebEditorController::keyboardWillShow(ui::CGRect endFrame)
{
    const bool lk = dialect_.variant != EditorVariant::Text;
    // Set before the height check below, so that typing on a hardware keyboard counts as editing
    // too.
    setEditing(true);
    // Only the keyboard's own row shows (a hardware keyboard).
    if (endFrame.size.height == 44)
        return;
    showStyleToolBar();
    if (!lk) {
        if (isInMultitaskingMode) {
            // An empty order leaves syncKeyRows no front toolbar, which hides the whole stack.
            keyRowOrder.clear();
            syncKeyRows();
        } else {
            // Despite its name this puts the key rows in: it fills keyRowOrder, builds the widgets
            // if there are none yet, and syncs them.
            removeFormBar();
        }
    }
    // The insert item's menu again, now with the item: its entries that need the keyboard follow it.
    if (auto item = insertItemBarButtonItem())
        item->setMenu(ui::UIMenu::menuWithChildren(menus().showInsertItemMenu(item)));
    insertions().wasEditingImage = false;
    setEditorScrolling(false);
    if (lk) {
        formatting().updateCurrentFont();
    } else {
        styleFontNameTitle = "Cochin";
        formatting().styleRow().styleFontName.setTitle("Cochin");
    }
    if (!isTopMostController())
        return;
    if (!isTypewriterMode)
        scaledSlider.hidden = isInMultitaskingMode || isPhone || isiPadProFlag();
    isFullScreenDocumentMode = false;
    // keyboardDidHide shows the bar again under the same two conditions, provided it gets past its
    // early returns.
    if (getDeviceScreenSize() == 1 && wordCounterVisible)
        topAlertBarHidden = true;
    _updateTitleBarButtonItemSizeUsingInterfaceOrientation(1);
    if (!isTypewriterMode) {
        const auto frame = inEditorView(endFrame, viewFrameY);
        // The page views sit 230 above the keyboard's top: 536 in the view's coordinates puts them
        // at 306.
        pageUpDownViewFrame.origin.y = frame.origin.y - 230;
        syncPageViews();
    }
    isAnyInspectorOrMenuVisible = false;
    if (lk) {
        // Counts the first showing once. The flag falls even when there is no accessory, so one
        // made later is not counted; an open header and footer inspector leaves the flag for the
        // next showing.
        if (!isHeaderFooterInspectorVisible && firstTimeKeyboardIsShowed) {
            if (inputAccessory)
                ++inputAccessory->scrollKeysCount;
            firstTimeKeyboardIsShowed = false;
        }
        return;
    }
    if (shared().isFindOnPageVisible || isTypewriterMode)
        return;
    // While this flag stays set, keyboardWasShown returns early for the Text variant and the page
    // is not fitted to the keyboard.
    if (!isHeaderFooterInspectorVisible)
        shared().isShowingExportMenuFromDocument = false;
}

void WebEditorController::keyboardWasShown(ui::CGRect endFrame)
{
    const auto variant = dialect_.variant;
    if (!isTopMostController() || !webViewEditor())
        return;
    if (variant == EditorVariant::Text && shared().isShowingExportMenuFromDocument)
        return;
    // LKText carries on under an alert; the other two variants stop here.
    if (variant != EditorVariant::LKText && isDisplayingAlert)
        return;
    setEditing(true);
    // The outline's item is enabled before the browser check and LKText's after it, so an open
    // in-app browser leaves LKText's item as it was.
    if (variant == EditorVariant::LKOutline)
        insertItemBarButtonItem()->setEnabled(true);
    if (isInAppWebBrowserVisible)
        return;
    if (variant == EditorVariant::LKText)
        insertItemBarButtonItem()->setEnabled(true);
    setTextDirection();
    const auto orientation = ui::UIDevice::currentDevice().orientation();
    // Anything but the two landscape values, lying flat included, counts as portrait.
    isOrientationLandscape = orientation == ui::UIDeviceOrientation::LandscapeLeft || orientation == ui::UIDeviceOrientation::LandscapeRight;
    if (isTypewriterMode)
        return;
    const auto frame = inEditorView(endFrame, viewFrameY);
    // A keyboard top at 536 gives a height of 488 in portrait and 486 in landscape.
    adjustEditorHeights(frame.origin.y - (isOrientationLandscape ? 50 : 48));
}

void WebEditorController::adjustEditorHeights(double h)
{
    auto view = webViewEditor();
    if (!view)
        return;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    if (dialect_.variant != EditorVariant::Text) {
        webViewFrame.origin.y = 24;
        webViewFrame.size.height = h + 70;
        const bool outline = dialect_.variant == EditorVariant::LKOutline;
        // Decides whether the page scrolls to the caret. With h at 488, a touch at 450 is past 444
        // and follows, one at 300 stays put; the outline follows regardless.
        const bool follow = outline || touchPointEditor.y >= h - 44 || isWirelessKeyboardConnected;
        // The steps are chained: the scroll waits for the new height, since it is measured against
        // it, and the offset is corrected 0.1 s after that. Each step locks the editor again, as
        // it may have closed meanwhile.
        view->realWebView().evaluateJavaScript(
            fd::format("tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getContentAreaContainer(),'height', '%fpx');", h),
            [weak, follow](const platform::web::ScriptResult&) {
                auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
                if (!self || !follow || !self->webViewEditor())
                    return;
                self->webViewEditor()->realWebView().evaluateJavaScript(
                    "tinymce.activeEditor.selection.getNode().scrollIntoViewIfNeeded(false);", [weak](const platform::web::ScriptResult&) {
                        if (auto editor = std::static_pointer_cast<WebEditorController>(weak.lock()))
                            editor->performLater("modifyScrollContentOffset", 0.1, &WebEditorController::modifyScrollContentOffset);
                    });
            });
        return;
    }
    const bool pad = !isPhone;
    // For h = 488, f is 466. On a pad the frame and body get 486 and the content 466; on a phone
    // the frame gets 506, body and content 520.
    const double f = h - 22;
    webViewFrame.origin.y = pad ? 30 : 10;
    webViewFrame.size.height = pad ? f + 20 : f + 40;
    view->realWebView().evaluateJavaScript(
        fd::format("document.body.style.height=%f;document.getElementById('content').style.height=%f;", pad ? f + 20 : f + 54, pad ? f : f + 54),
        [weak](const platform::web::ScriptResult&) {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()); self && self->webViewEditor())
                self->webViewEditor()->scrollView().setContentOffset(0, 0);
        });
    // A touch more than 44 above the bottom is still in sight, so the page keeps its scroll
    // position.
    if (touchPointEditor.y < f - 44 && !isWirelessKeyboardConnected)
        return;
    // A touch at 600 with f = 466 and a scroll offset of 100 gives 256 on a pad, 234 on a phone.
    // The result can be negative near the top; the page then takes it as 0.
    const double top = (pad ? touchPointEditor.y - f + 22 : touchPointEditor.y - f) + static_cast<double>(editorScrollOffset());
    evaluate(fd::format("document.getElementById('content').scrollTop  =%ld;", static_cast<long>(top)));
}

void WebEditorController::modifyScrollContentOffset()
{
    if (auto view = webViewEditor())
        view->scrollView().setContentOffset(0, 5);
}

void WebEditorController::keyboardWillHide(ui::CGRect)
{
    const bool lk = dialect_.variant != EditorVariant::Text;
    hideStyleToolBar();
    // Other devices, and a pad with a hardware keyboard, keep their editing state until
    // keyboardDidHide settles it.
    if (deviceIsPad() && !isWirelessKeyboardConnected)
        setEditing(false);
    if (isTypewriterMode)
        return;
    if (didShowStatsAlready)
        hideStatistics();
    if (isInAppWebBrowserVisible)
        return;
    webViewFrame.origin.y = lk ? 24 : 30;
    webViewFrame.size.height = viewHeight;
    pageUpDownViewFrame.origin.y = lk ? (isOrientationLandscape ? 410 : 510) : (isOrientationLandscape ? 510 : 570);
    syncPageViews();
}

void WebEditorController::keyboardDidHide(ui::CGRect endFrame)
{
    const bool lk = dialect_.variant != EditorVariant::Text;
    // With an inspector or menu open, the Text page is just resized; the editing state stays
    // untouched.
    if (!lk && isAnyInspectorOrMenuVisible) {
        resizeEditor();
        return;
    }
    if (!webViewEditor() || shared().isShowingExportMenuFromDocument)
        return;
    // wasEditing, set by keyboardWillChangeFrame, is used up here: an LK editor that was in the
    // background keeps its editing state and sizes.
    if (lk && (isTypewriterMode || (wasInBackground && wasEditing))) {
        wasEditing = false;
        return;
    }
    if (isTypewriterMode || isFullScreenDocumentMode || isInAppWebBrowserVisible)
        return;
    if (lk)
        insertItemBarButtonItem()->setEnabled(false);
    if (getDeviceScreenSize() == 1 && wordCounterVisible)
        topAlertBarHidden = false;
    // The frame of the picture being edited follows the picture, which moved with the page.
    if (!lk) {
        if (const auto& overlay = insertions().imageOverlay()) {
            auto x = pageNumber("var elem = document.getElementById('vellumix_555');elem.x");
            auto y = pageNumber("var elem = document.getElementById('vellumix_555');elem.y");
            // Both coordinates or neither: if one is missing the overlay stays where it is. A
            // picture at (10, 40) puts it at (10, 60), its size unchanged.
            if (x && y)
                overlay->setFrame({{*x, *y + 20}, overlay->frame().size});
        }
    }
    if (shared().isFindOnPageVisible) {
        const double x = endFrame.origin.x, y = endFrame.origin.y;
        // A frame at x = -400 closes find when y is 0 or 716, but not at 500, nor at 1024, which
        // is excluded although it is above 980. A keyboard at x = 0 leaves find open.
        if (x < -396 && y != 1024 && y != -260 && y != -308 && (y <= 0 || y > 980 || y == 716)) {
            hideFindOnPage();
            lowerKeyboardButtonPressed = true;
        }
        exitFullScreenModeHidden = true;
    }
    if (isWirelessKeyboardConnected || isInMultitaskingMode) {
        // Multitasking takes precedence over a hardware keyboard: editing stays on, where a
        // hardware keyboard alone ends it.
        if (isInMultitaskingMode) {
            setEditing(true);
            setStoredEditorHeight(false, viewHeight + 88);
        } else {
            setEditing(false);
        }
        resizeEditor();
    } else {
        setEditing(false);
        setDefaultTextEditorSizeValues();
    }
    hideStyleToolBar();
}

void WebEditorController::keyboardWillChangeFrame(ui::CGRect)
{
    if (webViewEditor() && !isDisplayingAlert && !shared().isFindOnPageVisible && isEditing())
        wasEditing = true;
}

// A keyboard frame that reaches below the editor is a hardware keyboard's bar: the page takes
// the editor's whole height.
void WebEditorController::keyboardDidChangeFrame(ui::CGRect endFrame)
{
    const bool lk = dialect_.variant != EditorVariant::Text;
    if (isTypewriterMode || viewFrameY == -44 || isClosingDocument())
        return;
    if (!isTopMostController() && !deviceIsPad())
        return;
    const auto frame = inEditorView(endFrame, viewFrameY);
    // Also keeps the flag up to date: a frame that ends exactly at the limit counts as an
    // on-screen keyboard, whose heights keyboardWasShown sets.
    if (frame.origin.y + frame.size.height > viewHeight + NavigationBarHeight) {
        isWirelessKeyboardConnected = true;
    } else {
        isWirelessKeyboardConnected = false;
        return;
    }
    // Comes after the flag is stored, so full screen and find skip the resizing but not the
    // detection.
    if (isFullScreenDocumentMode || shared().isFindOnPageVisible)
        return;
    const double H = isOrientationLandscape ? webViewEditorHeightLandscape() : webViewEditorHeightPortrait();
    webViewFrame.origin.y = lk ? 24 : 30;
    webViewFrame.size.height = H - 44 + 20;
    // Compares the frame as posted, not the one shifted into the view.
    setEditing(endFrame.origin.y != 1024);
    // The tinymce page is waited for, up to the timeout; the Text page gets its heights without
    // waiting. With H = 700 its body becomes 720 and its content 700.
    if (lk)
        evaluateSynchronously(fd::format("tinymce.activeEditor.dom.setStyle(tinymce.activeEditor.getContentAreaContainer(),'height', '%fpx');", H),
                              PageQueryTimeout);
    else
        evaluate(fd::format("document.body.style.height=%f;document.getElementById('content').style.height=%f", H + 20, H));
}

void WebEditorController::resizeEditor()
{
    if (dialect_.variant != EditorVariant::Text) {
        std::weak_ptr<ui::UIResponder> weak = weak_from_this();
        // Cancelling first folds several calls within 0.1 s into one resize. The Text variant
        // below resizes at once.
        fd::cancelPreviousPerformRequests(this, "setDefaultTextEditorSizeValues", fd::Value());
        fd::performAfterDelay(this, "setDefaultTextEditorSizeValues", fd::Value(), 0.1, [weak] {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
                self->setDefaultTextEditorSizeValues();
        });
        return;
    }
    webViewFrame.origin.y = 30;
    webViewFrame.size.height = webViewEditorHeightPortrait() - 10;
    setDefaultTextEditorSizeValues();
}

} // namespace quill::editor
