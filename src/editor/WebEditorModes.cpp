// Reading and writing modes over the page: text zoom (pinch, toggle, inspector), full screen
// (read-only), typewriter band, night and dark-night paper, the editor's switches, and the
// tap, pinch and swipe gestures.
#include "editor/PageDialect.h"
#include "editor/WebEditorController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationController.h"
#include "rivlet/entities/UIColorHTML.h"
#include "platform/web/WebKitPageEngine.h"

#include <webkit/webkit.h>

#include <cmath>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
namespace kestrin = platform::kestrin;
using platform::graphics::UIColor;
using ui::NSLocalizedString;

namespace {

bool isPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }
std::shared_ptr<fd::UserDefaults> settings() { return fd::UserDefaults::standardUserDefaults(); }

// The pinch's steps: the new percent and its label, in and out.
struct ZoomStep {
    std::int64_t percent, in, out;
    const char *inLabel, *outLabel;
};
// A row is found by the current percent and gives the next one. Pinching out goes 60, 80, 100,
// 150, 200 and then back to 100; pinching in goes 200, 150, 100, 80, 60 and then back to 100. A
// percent used as a target needs a row of its own, or the pinch would get stuck there.
constexpr ZoomStep ZoomSteps[] = {
    {60, 100, 80, "Zoom 1x", "Zoom 0.8x"},   {80, 60, 100, "Zoom 0.6x", "Zoom 1x"},   {100, 80, 150, "Zoom 0.8x", "Zoom 1.5x"},
    {150, 100, 200, "Zoom 1x", "Zoom 1.5x"}, {200, 150, 100, "Zoom 1.5x", "Zoom 1x"},
};

// The engine's own text-only zoom: the desktop engine ignores the page's text size adjust.
void setEngineTextZoom(const std::shared_ptr<platform::web::DMWebView>& view, std::int64_t percent)
{
    // With no view, or with a page run by another engine, nothing happens and only the page's own
    // script sets the text size.
    auto* engine = view ? dynamic_cast<platform::web::WebKitPageEngine*>(&view->realWebView()) : nullptr;
    if (!engine)
        return;
    auto* web = WEBKIT_WEB_VIEW(engine->widget());
    // Text-only zoom is switched on before the level is set, so that pictures are not scaled along
    // with the text. The level is a factor: 150 percent becomes 1.5.
    webkit_settings_set_zoom_text_only(webkit_web_view_get_settings(web), TRUE);
    webkit_web_view_set_zoom_level(web, static_cast<double>(percent) / 100.0);
}

GtkWindow* windowOf(const std::shared_ptr<ui::UIView>& view)
{
    if (!view)
        return nullptr;
    // The root is null while the view is not in a window, and it need not be a window at all;
    // callers get null in both cases and leave the window state alone.
    GtkRoot* root = gtk_widget_get_root(view->widget());
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

} // namespace

// ---- Text zoom --------------------------------------------------------------------------------

std::int64_t WebEditorController::documentTextZoomPercent() const
{
    return currentDocumentTextZoomPercent();
}

void WebEditorController::adjustDocumentTextWithPercent(std::int64_t percent)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    std::int64_t current = documentTextZoomPercent();
    // The page is touched only when the zoom slot differs from the value last applied, so callers
    // must write the slot before they schedule this. With the slot at 150 and the previous value
    // at 100 the page is set and 150 is remembered; a second run then changes nothing.
    if (current != previousDocumentTextZoomPercent()) {
        evaluate(fd::format(pages.textSizeAdjust, percent));
        setEngineTextZoom(webViewEditor(), percent);
        setPreviousDocumentTextZoomPercent(current);
    }
    if (isPad()) {
        // On a pad the setting follows the percent applied, whichever way it was chosen: 80
        // switches it on, 100 switches it off. toogleZoomTextMode reads this setting to pick its
        // direction.
        settings()->setBool(percent != 100, "zoomEnabled");
        zoomEnabledButtonShown = percent != 100;
    }
    // Takes down the label that the pinch or the toggle put up, also when the zoom itself did not
    // change.
    dismissProgressHUD();
}

void WebEditorController::documentViewZoomModified(double percent)
{
    // NaN and infinity are turned away first, because converting them to an integer is undefined.
    if (!std::isfinite(percent))
        return;
    // The value is limited to a million either way and then cut towards zero, so 149.9 becomes
    // 149.
    auto value = static_cast<std::int64_t>(std::trunc(std::fmax(std::fmin(percent, 1e6), -1e6)));
    // The slot is written before the task is scheduled, since the task compares it with the value
    // applied last.
    documentTextZoomPercentSlot() = value;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    fd::performAfterDelay(this, "adjustDocumentTextWithPercent:", fd::Value(value), 0, [weak, value] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->adjustDocumentTextWithPercent(value);
    });
}

void WebEditorController::pinchAction(bool ended, double scale)
{
    if (!webViewEditor() || !isDOOMLoaded())
        return;
    fd::cancelPreviousPerformRequests(this, "adjustDocumentTextWithPercent:", fd::Value(previousDocumentTextZoomPercent()));
    // A pinch still under way goes no further; the zoom changes once, when it ends.
    if (!ended)
        return;
    // A reference: assigning to it below changes the stored zoom itself.
    auto& percent = documentTextZoomPercentSlot();
    // A scale of exactly 1.0 counts as pinching out.
    bool in = scale < 1.0;
    for (const auto& step : ZoomSteps)
        if (step.percent == percent) {
            percent = in ? step.in : step.out;
            kestrin::KUIProgressHUD::showWithStatus(NSLocalizedString(in ? step.inLabel : step.outLabel, ""));
            // The break is needed because the percent compared by the loop has just been changed.
            // Without it, pinching in at 60 would give 100, and the later row for 100 would turn
            // that into 80.
            break;
        }
    // A zoom above 200 has no row. Pinching out brings it back to 100, while pinching in leaves it
    // as it is.
    if (percent > 200 && !in) {
        percent = 100;
        kestrin::KUIProgressHUD::showWithStatus(NSLocalizedString("Zoom 1x", ""));
    }
    std::int64_t value = percent;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // The second of delay leaves the label on the screen; adjustDocumentTextWithPercent then
    // applies the zoom and takes the label down.
    fd::performAfterDelay(this, "adjustDocumentTextWithPercent:", fd::Value(value), 1.0, [weak, value] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->adjustDocumentTextWithPercent(value);
    });
}

void WebEditorController::toogleZoomTextMode()
{
    // The setting decides, not the percent on the page. If it is on, the text returns to 100 from
    // any size; if it is off, it goes to 150.
    bool enabled = settings()->boolForKey("zoomEnabled");
    auto& percent = documentTextZoomPercentSlot();
    percent = enabled ? 100 : 150;
    kestrin::KUIProgressHUD::showWithStatus(NSLocalizedString(enabled ? "Normal Size" : "Zoom 1.5x", ""));
    settings()->setBool(!enabled, "zoomEnabled");
    settings()->synchronize();
    std::int64_t value = percent;
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    fd::performAfterDelay(this, "adjustDocumentTextWithPercent:", fd::Value(value), 1.0, [weak, value] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->adjustDocumentTextWithPercent(value);
    });
}

// ---- Gestures ---------------------------------------------------------------------------------

void WebEditorController::tapAction(bool fromTapRecognizer, ui::CGPoint location)
{
    if (!webViewEditor() || !isDOOMLoaded())
        return;
    shared().isShowingExportMenuFromDocument = false;
    if (fromTapRecognizer) {
        setEditorScrolling(false);
        hideStatistics();
        // Both the flag and the bar are handled here, so a tap on the page closes an open find
        // bar.
        if (isFindBarVisible) {
            isFindBarVisible = false;
            hideFindOnPageNotAnimated();
        }
    }
    // The point is kept for taps from other sources too, not only for those of the recognizer.
    touchPointEditor = location;
}

bool WebEditorController::gestureRecognizerShouldReceiveTouch(ui::CGPoint)
{
    // Before the page has loaded the touch is accepted and nothing is changed.
    if (!webViewEditor() || !isDOOMLoaded())
        return true;
    if (dialect_.variant != EditorVariant::Text)
        fd::cancelPreviousPerformRequests(this, "delayedTapInImage:", fd::Value());
    // A touch ends the editing of an image unless the page is being scrolled; each variant has its
    // own way of removing the handles.
    if (imageBeingEdited && !isEditorScrollingView()) {
        if (dialect_.variant == EditorVariant::Text)
            removeImageEditing();
        else
            removeResizableView();
    }
    // With the find bar open the first tap is refused and uses up the flag, so tapAction is not
    // called and the bar stays. The next tap is accepted and closes it.
    if (isFindBarVisible && isFirstTapOnScrollView) {
        isFirstTapOnScrollView = false;
        return false;
    }
    return true;
}

// A swipe drops the waiting tap on an image, which would otherwise still fire after the finger has
// moved on.
void WebEditorController::swipeAction() { fd::cancelPreviousPerformRequests(this, "delayedTapInImage:", fd::Value()); }

namespace {
// What the page's gestures act on: the editor (held weakly) and the pinch's last scale.
struct PageGestures {
    // Weak, because this object lives as long as the page's widget and must not keep a closed
    // editor alive.
    std::weak_ptr<ui::UIResponder> editor;
    double scale = 1.0;
    std::shared_ptr<WebEditorController> lock() const { return std::static_pointer_cast<WebEditorController>(editor.lock()); }
};
} // namespace

// The pinch and the tap on the page's widget, once per widget. Both watch the events on their
// way to the page and claim none, so the page still scrolls, selects and takes the click.
void WebEditorController::installPageGestures(GtkWidget* page)
{
    // The stored data also serves as the mark that the gestures are installed; a second set would
    // step the zoom twice for one pinch.
    if (!page || g_object_get_data(G_OBJECT(page), "quill-page-gestures"))
        return;
    auto* gestures = new PageGestures{weak_from_this()};
    // The widget owns the object and deletes it when the widget goes or the data is replaced. The
    // handlers below get it as a bare pointer, so it must not be freed earlier.
    g_object_set_data_full(G_OBJECT(page), "quill-page-gestures", gestures, +[](gpointer data) { delete static_cast<PageGestures*>(data); });

    // Pinch: a pinch under way only cancels a pending zoom; its end steps the zoom by the last scale.
    GtkGesture* zoom = gtk_gesture_zoom_new();
    g_signal_connect(zoom, "begin", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, PageGestures* g) {
                         // Reset at the start, so a pinch cannot end with the scale of the one
                         // before it.
                         g->scale = 1.0;
                         if (auto editor = g->lock())
                             editor->pinchAction(false, 1.0);
                     }),
                     gestures);
    g_signal_connect(zoom, "scale-changed", G_CALLBACK(+[](GtkGestureZoom*, double scale, PageGestures* g) { g->scale = scale; }), gestures);
    g_signal_connect(zoom, "end", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, PageGestures* g) {
                         if (auto editor = g->lock())
                             editor->pinchAction(true, g->scale);
                     }),
                     gestures);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(zoom), GTK_PHASE_CAPTURE);
    // The widget takes over the controller's reference, so it is not released here.
    gtk_widget_add_controller(page, GTK_EVENT_CONTROLLER(zoom));

    // Tap: a single press, offered to the editor when it accepts the touch.
    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick*, int presses, double x, double y, PageGestures* g) {
                         auto editor = g->lock();
                         // The second press of a double click arrives with a count of 2 and is
                         // left out. The question to the editor comes last because it has effects
                         // of its own, such as ending an image's editing.
                         if (presses == 1 && editor && editor->gestureRecognizerShouldReceiveTouch({x, y}))
                             editor->tapAction(true, {x, y});
                     }),
                     gestures);
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
    gtk_widget_add_controller(page, GTK_EVENT_CONTROLLER(click));
}

// ---- Full screen ------------------------------------------------------------------------------

void WebEditorController::fullScreenDocumentMode()
{
    statsViewHidden = true;
    // The flag is set here and not in setFullScreenDocumentMode, which only does the layout;
    // calling that one directly leaves the flag as it was.
    isFullScreenDocumentMode = true;
    if (isEditing())
        sendResignFirstResponderAction();
    setFullScreenDocumentMode();
}

void WebEditorController::setFullScreenDocumentMode()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // The focus leaves before the page is made read-only, so the editing in progress ends first.
    sendResignFirstResponderAction();
    if (isFindBarVisible) {
        isFindBarVisible = false;
        hideFindOnPageNotAnimated();
    }
    evaluate(std::string(pages.readOnly));
    scaledSlider.hidden = true;
    topAlertBarHidden = true;
    exitFullScreenModeHidden = false;
    navigationBarHidden = true;
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
    // The window itself goes to full screen only when the view is loaded and sits in one; the rest
    // of the mode works without it.
    if (auto* window = isViewLoaded() ? windowOf(view()) : nullptr)
        gtk_window_fullscreen(window);
    // The screen stays on while reading.
    if (auto* application = ui::UIApplication::sharedApplication())
        application->setIdleTimerDisabled(true);
    if (dialect_.variant == EditorVariant::Text) {
        // The page moves to the top and gains the 44 and 20 left free by the bars. With a view
        // height of 768 the frame is 832 high and the content 758.
        webViewFrame = {{webViewFrame.origin.x, 0}, {webViewFrame.size.width, viewHeight + 44 + 20}};
        evaluate(fd::format("document.getElementById('content').style.height=%f;document.body.style.height=%f", viewHeight - 10, viewHeight - 10));
    } else {
        setDefaultTextEditorSizeValues();
    }
    syncPageViews();
}

// Leaving full screen restores everything it changed, also when the find bar was open.
void WebEditorController::closeFullScreenDocumentMode()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // The same exit serves both modes. Typewriter mode has its own way back, and the steps below
    // would undo things it never changed.
    if (isTypewriterMode) {
        exitTypeWriterMode();
        return;
    }
    if (auto* application = ui::UIApplication::sharedApplication())
        application->setIdleTimerDisabled(false);
    exitFullScreenModeHidden = true;
    auto document = textDocument();
    // An RTF document returns to its own read-only state; making it editable here would open it to
    // typing just because full screen was left.
    evaluate(std::string(document && document->isRTFDocument() ? pages.readOnlyRTF : pages.editable));
    if (isFindBarVisible) {
        isFindBarVisible = false;
        hideFindOnPageNotAnimated();
    }
    navigationBarHidden = false;
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
    if (auto* window = isViewLoaded() ? windowOf(view()) : nullptr)
        gtk_window_unfullscreen(window);
    // Takes off the 64 that full screen added for the Text variant, 44 and 20, so 832 becomes 768
    // again. The default sizes are then applied on top.
    webViewFrame = {{webViewFrame.origin.x, dialect_.webViewY}, {webViewFrame.size.width, webViewFrame.size.height - 64}};
    setDefaultTextEditorSizeValues();
    isFullScreenDocumentMode = false;
    statsViewHidden = false;
    scaledSlider.hidden = !(isPad() && !isiPadProFlag());
    topAlertBarHidden = false;
    syncPageViews();
}

// ---- Typewriter -------------------------------------------------------------------------------

void WebEditorController::layoutTypeWriteModeAfterAppEnterForeground()
{
    // This serves both the entry into the mode and the return from the background. It sets fixed
    // values and switches nothing over, so running it again while the mode is on gives the same
    // layout.
    const auto& pages = pageDialectFor(dialect_.variant);
    scaledSlider.hidden = true;
    topAlertBarHidden = true;
    pageUpDownViewHidden = true;
    exitFullScreenModeHidden = false;
    exitFullScreenModeY = pages.typewriterExitY;
    bool landscape = isOrientationLandscape;
    // The page's band lies between the two dividers. In landscape it runs from 140 to 270, between
    // 136 and 276; in portrait from 200 to 330, between 196 and 336. A change to one of these
    // numbers needs the others to follow.
    topDividerFrame.origin.y = landscape ? 136 : 196;
    bottomDividerFrame.origin.y = landscape ? 276 : 336;
    webViewFrame = {{webViewFrame.origin.x, landscape ? 140.0 : 200.0}, {webViewFrame.size.width, 130}};
    // The Text variant's script takes two heights, that of the others only one, so the arguments
    // have to match the dialect's format string.
    if (dialect_.variant == EditorVariant::Text)
        evaluate(fd::format(pages.typewriterHeights, 130.0, 122.0));
    else
        evaluate(fd::format(pages.typewriterHeights, pages.typewriterHeight));
    isTypewriterMode = true;
    syncPageViews();
}

void WebEditorController::typewriterMode()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    statsViewHidden = true;
    if (isFindBarVisible) {
        isFindBarVisible = false;
        hideFindOnPageNotAnimated();
    }
    layoutTypeWriteModeAfterAppEnterForeground();
    // The view moves up by 44 along with the hidden navigation bar; exitTypeWriterMode sets it
    // back to 0.
    viewFrameY = -44;
    navigationBarHidden = true;
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(true, true);
    // The selection is dropped before the focus is set, so the order of the two scripts matters.
    evaluate(std::string(pages.typewriterUnselect));
    evaluate(std::string(pages.typewriterFocus));
}

void WebEditorController::exitTypeWriterMode()
{
    // Lowered first, so that whatever runs during the rest of the exit no longer sees the mode as
    // active.
    isTypewriterMode = false;
    if (isEditing())
        sendResignFirstResponderAction();
    webViewFrame = {{webViewFrame.origin.x, dialect_.webViewY}, {webViewFrame.size.width, viewHeight + 44 + 20}};
    // Moves both dividers above the top edge, out of sight, instead of hiding them.
    topDividerFrame.origin.y = bottomDividerFrame.origin.y = -55;
    viewFrameY = 0;
    navigationBarHidden = false;
    if (auto* navigation = navigationController())
        navigation->setNavigationBarHidden(false, true);
    setDefaultTextEditorSizeValues();
    isFullScreenDocumentMode = false;
    statsViewHidden = false;
    exitFullScreenModeHidden = true;
    scaledSlider.hidden = !(isPad() && !isiPadProFlag());
    topAlertBarHidden = false;
    pageUpDownViewHidden = false;
    // The page counter was hidden during the mode, so it is brought up to date as it returns.
    updatePageUpDownControl();
    syncPageViews();
}

// ---- Night and dark-night ---------------------------------------------------------------------

// Switching night mode off gives the page the document's own paper colour back (white when it
// has none), so that the next save keeps it.
void WebEditorController::toggleNightMode(bool store)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // The old setting decides the direction. With store false only the page changes and the
    // setting stays, so a second such call gives the same result instead of switching back.
    bool old = settings()->boolForKey("nightMode");
    if (store) {
        settings()->setBool(!old, "nightMode");
        settings()->synchronize();
    }
    std::string colour = "#f5efdc";
    if (old) {
        auto document = textDocument();
        // An empty paper colour counts as none.
        colour = document && document->paperColor() && !document->paperColor()->empty() ? *document->paperColor() : std::string("white");
    }
    auto value = platform::graphics::colorWithHTMLName(colour);
    setViewBackgroundColor(value);
    paperLayerColor = value;
    // The colour may come from the document, so it is escaped before it becomes part of a script.
    evaluate(fd::format(pages.bodyBackground, escapeString(colour)));
}

void WebEditorController::toggleDarkNightMode(bool store)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // As with night mode, the setting before the call decides the direction, also when store is
    // false.
    bool old = settings()->boolForKey("darknightMode");
    if (store) {
        settings()->setBool(!old, "darknightMode");
        settings()->synchronize();
    }
    sendResignFirstResponderAction();
    if (old) {
        exitButtonTint = UIColor::colorWithWhite(1 / 3.0, 1);
        toolbarsColor = UIColor::colorWithRed(200 / 255.0, 203 / 255.0, 210 / 255.0);
        auto document = textDocument();
        std::string colour = document && document->paperColor() && !document->paperColor()->empty() ? *document->paperColor() : std::string("#ffffff");
        auto paper = platform::graphics::colorWithHTMLName(colour);
        setViewBackgroundColor(paper);
        paperLayerColor = paper;
        // invert(0) and a full turn of 360 degrees leave colours as they are, so this rule cancels
        // the inverting one for the same elements.
        evaluate("addcss('html,img,object {-webkit-filter: invert(0) hue-rotate(360deg);}');");
        evaluate(fd::format(pages.bodyBackground, escapeString(colour)));
        topAlertBarTextColor = UIColor::blackColor();
    } else {
        exitButtonTint = UIColor::whiteColor();
        toolbarsColor = UIColor::colorWithWhite(70 / 255.0, 1);
        auto grey = UIColor::colorWithWhite(47 / 255.0, 1);
        setViewBackgroundColor(grey);
        paperLayerColor = grey;
        // The page is inverted, and the half turn of the hues brings colours back near their own
        // tone. Pictures are named as well, so they are inverted a second time and look roughly as
        // they did.
        evaluate("addcss('html,img,object {-webkit-filter: invert(1) hue-rotate(180deg);}');");
        // This colour goes through the inversion too: 208 becomes 255 - 208 = 47, the same grey
        // the view and the paper layer get above. Changing one without the other would show an
        // edge around the page.
        evaluate(fd::format(pages.bodyBackground, "#d0d0d0"));
        topAlertBarTextColor = UIColor::whiteColor();
    }
    syncPageViews();
}

// ---- Switches ---------------------------------------------------------------------------------

void WebEditorController::toggleTypeWriterSounds(bool store)
{
    bool old = settings()->boolForKey("typewriterSounds");
    if (store) {
        settings()->setBool(!old, "typewriterSounds");
        settings()->synchronize();
    }
    // The flag takes the opposite of the stored setting even when store is false; the sounds are
    // loaded only when they are being switched on.
    typeWriterSoundModeActivated = !old;
    if (!old)
        loadTypewriterSounds();
}

void WebEditorController::toggleWordCounterVisible()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // The member is read afresh from the setting before it is turned over, so the two cannot drift
    // apart.
    wordCounterVisible = settings()->boolForKey("wordCounterVisible");
    settings()->setBool(!wordCounterVisible, "wordCounterVisible");
    wordCounterVisible = !wordCounterVisible;
    if (wordCounterVisible) {
        // Dialects with this bar hide and show the whole bar; for the others only its opacity
        // changes.
        if (pages.lkWordCounterBar)
            topAlertBarHidden = false;
        topAlertBarAlpha = 1;
        updateWordCounter();
    } else {
        topAlertBarAlpha = 0;
        if (pages.lkWordCounterBar)
            topAlertBarHidden = true;
    }
    syncPageViews();
}

void WebEditorController::toggleAutoCheckSpelling()
{
    bool old = settings()->boolForKey("autocorrectEnabled");
    updateSCheck(!old);
    settings()->setBool(!old, "autocorrectEnabled");
    settings()->synchronize();
}

void WebEditorController::toggleSmartQuotes()
{
    // Returns before the setting is touched, so a dialect without smart quotes does not change it
    // for the others.
    if (!pageDialectFor(dialect_.variant).hasSmartQuotes)
        return;
    bool old = settings()->boolForKey("smartQuotesEnabled");
    // The page's variable and the setting receive the same new value, so typing follows the switch
    // at once without a reload.
    evaluate(old ? "smartQuotesEnabled = false;" : "smartQuotesEnabled = true;");
    settings()->setBool(!old, "smartQuotesEnabled");
    settings()->synchronize();
}

void WebEditorController::togglePageNumbers()
{
    // Only the setting changes here; the page on the screen is not redrawn by this call.
    settings()->setBool(!settings()->boolForKey("pageNumbersEnabled"), "pageNumbersEnabled");
    settings()->synchronize();
}

} // namespace quill::editor
