// Page geometry and the page counter: the virtual page height, the counter and its buttons, the
// jump dialog, the page's scroll callbacks and the palm-rejection handle, and the page views
// (counter panel, ruler, banner) over the page.
#include "editor/PageDialect.h"
#include "editor/WebEditorController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/PaperSizes.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIDevice.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
namespace kestrin = platform::kestrin;
using ui::NSLocalizedString;

namespace {

bool isPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

// Wide enough for "of 9999".
constexpr double PageCounterPanelWidth = 60;

// The integer value of a page's answer or a typed entry, as the system reads numbers: leading
// spaces and a sign, the digits that follow, 0 when there are none; clamped to 64 bits.
std::int64_t integerValue(const std::string& text)
{
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return value;
}

} // namespace

// ---- Paper sizes and the virtual page height --------------------------------------------------

platform::graphics::Size WebEditorController::sizeFromPageSize(const std::optional<std::string>& name)
{
    // The instance method only forwards to the shared paper table, so page heights here and
    // elsewhere rest on the same sizes.
    return platform::graphics::sizeFromPageSize(name);
}

// The height of "Letter" plus the two vertical margins as plain numbers (a margin of 0 or none
// counts as 1), whatever the paper, less 59.
void WebEditorController::updateEditorPageSize()
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    float top = static_cast<float>(defaults->doubleForKey("vellumixPageMarginTop"));
    float bottom = static_cast<float>(defaults->doubleForKey("vellumixPageMarginBottom"));
    // A value that isn't finite is replaced as well, because it would spoil the sum below. With
    // both margins at 0 and a Letter height of H, the page height becomes H + 1 + 1 - 59, or H -
    // 57.
    if (top == 0 || !std::isfinite(top))
        top = 1.0f;
    if (bottom == 0 || !std::isfinite(bottom))
        bottom = 1.0f;
    float sum = static_cast<float>(sizeFromPageSize(std::string("Letter")).height) + top + bottom;
    // Converting a double outside the integer's range is undefined, so the sum is clamped first.
    // Half the integer range is used as the limit so that subtracting 59 afterwards can't
    // overflow.
    double clamped = std::fmax(std::fmin(static_cast<double>(sum), INT_MAX / 2.0), INT_MIN / 2.0);
    setCurrentEditorPageHeight(static_cast<std::int32_t>(std::trunc(clamped)) - 59);
}

// ---- The counter ------------------------------------------------------------------------------

void WebEditorController::updatePageUpDownControl()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // Any queued call of this method is dropped, since this run does its work already.
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    if (pages.counterHidesFirst)
        hidePageUpDownButtons();
    // Without a document or a web view, in typewriter mode or while closing, the page numbers are
    // left as they were and only the views are brought up to date. For dialects that hide the
    // counter first, it stays hidden on this path.
    if (!textDocument() || !webViewEditor() || isTypewriterMode || isClosingDocument() || receivedDocumentDidClose()) {
        syncPageViews();
        return;
    }
    if (!pages.counterPanelOnlyOnPad || isPad())
        pageUpDownViewHidden = false;
    std::int64_t p = currentEditorPageHeight();
    std::int64_t height = editorscrollHeight();
    // A scroll height of 0 means there is nothing to count yet, so the previous total is kept.
    // Otherwise only whole pages count: a height of 2500 with pages of 700 gives 3.
    if (height != 0)
        totalPagesNumber = static_cast<std::int32_t>(p != 0 ? height / p : 0);
    std::int64_t half = p / 2;
    // Half a page is added so that the number changes when the next page fills half the view. With
    // pages of 700, offset 1000 gives 1350 / 700 + 1 = 2, and offset 1100 gives 1450 / 700 + 1 =
    // 3.
    currentPageNumber = static_cast<std::int32_t>((p != 0 ? (editorScrollOffset() + half) / p : 0) + 1);
    // A zero page height is replaced by 1 only after this pass has avoided dividing by it; later
    // passes then have a usable divisor.
    if (p == 0)
        setCurrentEditorPageHeight(1);
    if (totalPagesNumber == 0)
        totalPagesNumber = 1;
    // Rounding by half a page can run past the end. With 3 pages of 700 and an offset of 2000 the
    // sum above gives 4, which is brought back to 3. The total is at least 1 by now, so the result
    // always lies between 1 and the total.
    if (currentPageNumber >= totalPagesNumber || currentPageNumber <= 0)
        currentPageNumber = std::max(1, std::min(currentPageNumber, totalPagesNumber));
    // Some dialects refresh undo and redo here, before the return that hides the counter, so that
    // the items stay right on phones too. Others do it further down and therefore only when the
    // counter is shown. Both wait until the page has loaded.
    if (pages.refreshesItemsBeforeHide && isDOOMLoaded()) {
        undoBarButtonItem()->setEnabled(canUndo());
        redoBarButtonItem()->setEnabled(canRedo());
    }
    bool phone = !isPad();
    // This overrides the unhiding above: a phone in landscape shows no counter, some dialects show
    // none on phones at all, and multitasking hides it on every device.
    if ((phone && (pages.counterHiddenOnPhone || isOrientationLandscape)) || isInMultitaskingMode) {
        hidePageUpDownButtons();
        syncPageViews();
        return;
    }
    // The texts and button states are only stored here; syncPageViews copies them to the labels
    // and buttons, if those have been made.
    pageNumberText = fd::format("%d", currentPageNumber);
    pageTotalText = fd::format("%d", totalPagesNumber);
    pageUpEnabled = currentPageNumber > 1;
    pageDownEnabled = currentPageNumber < totalPagesNumber;
    if (pages.refreshesItemsWhenShown && isDOOMLoaded()) {
        undoBarButtonItem()->setEnabled(canUndo());
        redoBarButtonItem()->setEnabled(canRedo());
    }
    syncPageViews();
}

// The LK editors' scroll numbers: "offset_height" from the page; any other answer changes nothing.
void WebEditorController::updateEditorScrollHeightAndOffset()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // A dialect without a scroll script gets its numbers elsewhere, and the page isn't asked.
    if (pages.scrollNumbers.empty())
        return;
    auto answer = evaluateSynchronously(std::string(pages.scrollNumbers), PageQueryTimeout);
    if (!answer)
        return;
    // Exactly one underscore is accepted. "1500_4200" gives offset 1500 and height 4200, while
    // "1500" or "1_2_3" is dropped.
    auto at = answer->find('_');
    if (at == std::string::npos || answer->find('_', at + 1) != std::string::npos)
        return;
    std::string offset = answer->substr(0, at), height = answer->substr(at + 1);
    char* end = nullptr;
    for (const auto* part : {&offset, &height}) {
        // Both halves are checked before either is stored, so a bad height can't leave a new
        // offset beside an old height. The check asks only for a number at the start; a fraction
        // such as "1500.7" passes and is cut to 1500.
        std::strtod(part->c_str(), &end);
        if (part->empty() || end == part->c_str())
            return; // not a number
    }
    setEditorScroll(integerValue(offset), integerValue(height));
}

// ---- The page buttons -------------------------------------------------------------------------

void WebEditorController::pageUpButton()
{
    // A request still waiting under this name is dropped and a new one starts, so quick taps
    // within 0.1 seconds merge into a single page move.
    fd::cancelPreviousPerformRequests(this, "pageUpButtonDelayed", fd::Value());
    performLater("pageUpButtonDelayed", 0.1, &WebEditorController::pageUpButtonDelayed);
    // While this shared flag is set the scroll callbacks ignore the page, so the scrolling caused
    // by the button doesn't recount the page number in the middle of the move. The delayed method
    // clears it.
    shared().pageUPDownButtonPressed = true;
}

void WebEditorController::pageDownButton()
{
    fd::cancelPreviousPerformRequests(this, "pageDownButtonDelayed", fd::Value());
    performLater("pageDownButtonDelayed", 0.1, &WebEditorController::pageDownButtonDelayed);
    shared().pageUPDownButtonPressed = true;
}

namespace {
// The offset's remainder in pages, on the offset taken as a 32-bit integer.
std::int64_t remainderOf(std::int64_t offset, std::int64_t p)
{
    // The offset is clamped before it is narrowed, so a huge value can't wrap to a negative one.
    // Offset 1500 with pages of 700 gives 100, the distance scrolled into the current page.
    auto o32 = static_cast<std::int32_t>(std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, offset)));
    return p != 0 ? o32 % p : 0;
}
} // namespace

void WebEditorController::pageUpButtonDelayed()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    pageUpEnabled = pageDownEnabled = false;
    // At least 1, so that neither the remainder nor the target is worked out from a zero page
    // height.
    std::int64_t p = std::max<std::int32_t>(1, currentEditorPageHeight());
    std::int64_t o = editorScrollOffset();
    if (currentPageNumber >= 1) {
        // Less than one page down there is no earlier page to go to, so the number is set to 1 and
        // nothing is scrolled.
        if (o < p) {
            currentPageNumber = 1;
        } else {
            if (isEditing())
                evaluate(std::string(pages.unselect));
            std::int64_t r = remainderOf(o, p);
            // The target is always the top of a page. From offset 1500 with pages of 700 the
            // remainder is 100 and the target 1500 - 700 - 100 = 700. On the last page, when it is
            // scrolled past its top, the move goes only to that top: 1500 - 100 = 1400.
            std::int64_t target = currentPageNumber == totalPagesNumber && r >= 1 ? o - r : o - p - r;
            evaluate(fd::format(pages.scrollTo, std::max<std::int64_t>(0, target)));
            --currentPageNumber;
            pageNumberText = fd::format("%d", currentPageNumber);
        }
    }
    if (pages.lkPageButtons) {
        // The numbers are asked for after the scroll script has been sent, so that the stored
        // offset follows the move.
        updateEditorScrollHeightAndOffset();
        removeResizableView();
    }
    pageDownEnabled = currentPageNumber < totalPagesNumber;
    pageUpEnabled = currentPageNumber > 1;
    // From here on the scroll callbacks count pages again.
    shared().pageUPDownButtonPressed = false;
    syncPageViews();
}

void WebEditorController::pageDownButtonDelayed()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    if (pages.lkPageButtons)
        removeResizableView();
    pageUpEnabled = pageDownEnabled = false;
    std::int64_t p = std::max<std::int32_t>(1, currentEditorPageHeight());
    // The page can report a negative offset while it bounces at the top; it counts as 0, since a
    // negative remainder would shift the target.
    std::int64_t o = std::max<std::int64_t>(0, editorScrollOffset());
    if (currentPageNumber > totalPagesNumber) {
        currentPageNumber = totalPagesNumber;
    } else {
        std::int64_t r = remainderOf(o, p);
        // Taking off the remainder lands on the top of the next page: from offset 1500 with pages
        // of 700 it is 1500 + 700 - 100 = 2100.
        evaluate(fd::format(pages.scrollTo, o + p - r));
        ++currentPageNumber;
        pageNumberText = fd::format("%d", currentPageNumber);
    }
    if (pages.lkPageButtons)
        updateEditorScrollHeightAndOffset();
    pageDownEnabled = currentPageNumber < totalPagesNumber;
    pageUpEnabled = currentPageNumber > 1;
    shared().pageUPDownButtonPressed = false;
    syncPageViews();
}

// ---- The jump dialog --------------------------------------------------------------------------

void WebEditorController::gotoPageinDoc()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // The flag is cleared in jumpToPageEntered, which the OK button, the dialog's only action,
    // reaches with whatever was typed.
    isDisplayingAlert = true;
    if (pages.jumpDismissesKeyboard)
        closeKeyboard();
    auto alert = ui::UIAlertController::alertControllerWithTitle(NSLocalizedString("Jump to page", ""), NSLocalizedString("Type the number of the page:", ""),
                                                                 ui::UIAlertControllerStyle::Alert);
    alert->addTextFieldWithConfigurationHandler([](ui::UITextField& field) {
        field.setPlaceholder("");
        field.setSecureTextEntry(false);
        field.setKeyboardType(ui::UIKeyboardType::NumberPad);
    });
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    // The alert owns its action and the action owns this handler, so a strong pointer to the alert
    // would keep it alive for good. jumpAlert_ holds the strong reference while the dialog is up.
    std::weak_ptr<ui::UIAlertController> weakAlert = alert;
    alert->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("OK", ""), ui::UIAlertActionStyle::Default, [weak, weakAlert](ui::UIAlertAction&) {
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        auto shown = weakAlert.lock();
        if (!self)
            return;
        // If the alert or its field is gone the text is empty. It is still passed on, because
        // jumpToPageEntered also resets the dialog's state.
        std::string text = shown && !shown->textFields().empty() ? shown->textFields().front()->text() : std::string();
        self->jumpToPageEntered(text);
    }));
    jumpAlert_ = alert;
    // Before the view is loaded the alert is only kept in jumpAlert_, and jumpToPageEntered can
    // still be called directly.
    if (isViewLoaded())
        presentViewController(alert, true, nullptr);
}

void WebEditorController::jumpToPageEntered(const std::string& text)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    isDisplayingAlert = false;
    jumpAlert_.reset();
    // Digits only: anything else is no page (a number too long for a page is past the end).
    std::int64_t n = 0;
    bool digits = !text.empty();
    for (char c : text)
        digits = digits && c >= '0' && c <= '9';
    // Up to 12 digits fit easily into 64 bits. Longer entries become the largest value, which
    // exceeds every 32-bit total and so takes the path to the end of the document.
    if (digits)
        n = text.size() > 12 ? INT64_MAX : integerValue(text);
    std::int64_t p = std::max<std::int32_t>(1, currentEditorPageHeight());
    // The total is worked out anew before the entry is compared with it, since the text may have
    // grown since the last count. If the page doesn't answer or reports 0, the old total stands.
    if (pages.jumpAsksContentHeight) {
        if (auto answer = evaluateSynchronously("document.getElementById('content').scrollHeight", PageQueryTimeout)) {
            std::int64_t h = integerValue(*answer);
            // The outline's text is as long as its component window's scroll height, not its element's.
            if (pages.jumpAlsoScrollsWindow)
                h = std::max(h, editorscrollHeight());
            if (h != 0)
                totalPagesNumber = static_cast<std::int32_t>(std::max<std::int64_t>(INT32_MIN, std::min<std::int64_t>(INT32_MAX, h / p)));
        }
    } else if (editorscrollHeight() != 0) {
        totalPagesNumber = static_cast<std::int32_t>(editorscrollHeight() / p);
    }
    // Zero, an empty entry and anything with a character other than a digit end here, after the
    // dialog state and the total have been updated.
    if (n < 1)
        return;
    if (n > totalPagesNumber) {
        kestrin::KUIProgressHUD::show();
        std::weak_ptr<ui::UIResponder> weak = weak_from_this();
        // The scroll waits 0.1 seconds so that control returns to the run loop first and the
        // progress display can appear. The handler takes the display down again after sending the
        // scroll.
        fd::performAfterDelay(this, "moveToEndOfDoc", fd::Value(), 0.1, [weak] {
            if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock())) {
                // To the end of the document: the page scrolled as far as it goes.
                self->evaluate(fd::format(pageDialectFor(self->dialect_.variant).scrollTo, std::max<std::int64_t>(self->editorscrollHeight(), INT32_MAX)));
                self->dismissProgressHUD();
            }
        });
        return;
    }
    double stored = isOrientationLandscape ? webViewEditorHeightLandscape() : webViewEditorHeightPortrait();
    // The web view's frame is put back to the stored height for the current orientation before the
    // jump, at the y the dialect asks for and as wide as the screen.
    webViewFrame = {{webViewFrame.origin.x, pages.jumpFrameY}, {currentAppScreenSize.width, stored}};
    if (pages.jumpSetsContentHeight)
        evaluate(fd::format("document.getElementById('content').style.height=%f", stored));
    if (pages.jumpUnselectsWhenEditing && isEditing())
        evaluate(std::string(pages.unselect));
    kestrin::KUIProgressHUD::show();
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    fd::performAfterDelay(this, "jumpToPage:", fd::Value(n), 0.1, [weak, n] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->jumpToPage(n);
    });
}

void WebEditorController::jumpToPage(std::int64_t page)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    // Pages count from 1, so page 3 with pages of 700 starts at 2 * 700 = 1400. From the dialog
    // the page is already known to lie between 1 and the total.
    std::int64_t offset = (page - 1) * std::max<std::int32_t>(1, currentEditorPageHeight());
    std::string script = fd::format(pages.jumpScroll, offset);
    if (pages.jumpIsAsynchronous) {
        std::weak_ptr<ui::UIResponder> weak = weak_from_this();
        // In these dialects the counter is refreshed only when the script has finished; refreshing
        // it right after sending would still read the old position. The progress display goes away
        // at the same moment.
        if (auto view = webViewEditor())
            view->realWebView().evaluateJavaScript(script, [weak](const platform::web::ScriptResult&) {
                if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock())) {
                    self->updatePageUpDownControl();
                    self->dismissProgressHUD();
                }
            });
        return;
    }
    // The other dialects wait for the page, for no longer than PageQueryTimeout, so the display
    // can be dismissed as soon as the scripts return.
    evaluateSynchronously(script, PageQueryTimeout);
    if (pages.jumpAlsoScrollsWindow)
        evaluateSynchronously(fd::format(pages.scrollTo, offset), PageQueryTimeout);
    dismissProgressHUD();
}

// ---- The page's scroll view -------------------------------------------------------------------

void WebEditorController::scrollViewDidScroll()
{
    // During a button move the delayed method sets the number itself, so counting from the moving
    // offset here would overwrite it.
    if (shared().pageUPDownButtonPressed || isClosingDocument())
        return;
    updatePageUpDownControl();
}

void WebEditorController::scrollViewWillBeginDragging() {}
void WebEditorController::scrollViewDidScrollToTop() {}

void WebEditorController::scrollViewDidEndDecelerating()
{
    if (shared().pageUPDownButtonPressed || isClosingDocument())
        return;
    // Scrolling is marked as ended before the recount, so that anything reading that state during
    // the update sees the page at rest.
    setEditorScrolling(false);
    updatePageUpDownControl();
}

void WebEditorController::scrollViewDidEndDraggingWillDecelerate(bool decelerate)
{
    if (shared().pageUPDownButtonPressed || isClosingDocument())
        return;
    if (decelerate)
        updatePageUpDownControl();
}

// ---- The palm-rejection handle ----------------------------------------------------------------

void WebEditorController::movePalmRejectionLayer(bool began, bool ended, double translationY)
{
    if (began) {
        // The start position is saved because the translation is measured from where the drag
        // began. Nothing moves in between: events that are neither the start nor the end are
        // ignored.
        shared().palmRejectionLayerOffsetY = palmRejectionHandleY;
        return;
    }
    if (!ended)
        return;
    // The handle is kept between 215 and 932, or 676 in landscape. A portrait drag from 500 by 600
    // gives 1100, limited to 932; the layer then starts at 979 and the counter panel at 686. The
    // panel follows because it is placed relative to the handle.
    double y = shared().palmRejectionLayerOffsetY + translationY;
    double limit = isOrientationLandscape ? 676 : 932;
    if (y > limit)
        y = limit;
    else if (y < 215)
        y = 215;
    palmRejectionHandleY = y;
    palmRejectionLayerY = y + 47;
    pageUpDownViewFrame.origin.y = y - 246;
    syncPageViews();
}

// ---- The page views ---------------------------------------------------------------------------

ui::WRRangeSliderState& WebEditorController::ruler()
{
    if (!ruler_) {
        ruler_ = std::make_shared<ui::WRRangeSliderState>();
        // One value-changed per drag (at its end): each one styles the page and, in the
        // rich-text editor, marks the document changed.
        ruler_->continuous = false;
        // The controller owns the ruler's state and the state owns this callback, so only a weak
        // pointer breaks the circle.
        std::weak_ptr<ui::UIResponder> weak = weak_from_this();
        ruler_->onValueChanged = [weak] {
            auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
            if (!self)
                return;
            // The values are copied to the controller's fields before the handlers run, since
            // those take no arguments. Only the Text variant uses the handler that marks the
            // document changed.
            self->rulerLowerValue = self->ruler_->lowerValue();
            self->rulerUpperValue = self->ruler_->upperValue();
            if (self->dialect_.variant == EditorVariant::Text)
                self->rulerMarginValuesChanged();
            else
                self->rulerMarginValuesChangedNoDocumentDirty();
        };
    }
    return *ruler_;
}

// The counter panel (page number over the total, with the up and down buttons), the margin
// ruler along the top and the banner under it, over the page.
void WebEditorController::makePageViews()
{
    // The panel's pointer doubles as the sign that the views exist, so repeated calls add nothing
    // twice. A call that comes before the view or the toolkit is ready simply has to be made again
    // later.
    if (!isViewLoaded() || !ui::isToolkitInitialized() || pageUpDownView_)
        return;
    auto root = view();
    rangeSliderView_ = std::make_shared<ui::WRRangeSlider>(ui::CGRectMake(0, 0, root->bounds().size.width, 30));
    rangeSliderView_->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth);
    // ruler() returns a reference, while the slider wants the shared pointer; the comma expression
    // builds the state first and then passes ruler_. Slider and controller thus share one state.
    rangeSliderView_->setState(ruler_ ? ruler_ : (ruler(), ruler_));
    root->addSubview(rangeSliderView_);
    // The ruler spans the view: when its width changes, the views over the page are placed again.
    g_signal_connect_data(rangeSliderView_->contentWidget(), "resize", G_CALLBACK(+[](GtkDrawingArea*, int, int, gpointer data) {
                              if (auto self = std::static_pointer_cast<WebEditorController>(static_cast<std::weak_ptr<ui::UIResponder>*>(data)->lock())) {
                                  fd::cancelPreviousPerformRequests(self.get(), "syncPageViews", fd::Value());
                                  self->performLater("syncPageViews", 0, &WebEditorController::syncPageViews);
                              }
                          }),
                          new std::weak_ptr<ui::UIResponder>(weak_from_this()),
                          +[](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<ui::UIResponder>*>(data); }, G_CONNECT_DEFAULT);

    topAlertBar_ = std::make_shared<ui::UILabel>(ui::CGRectMake(0, 30, root->bounds().size.width, 22));
    topAlertBar_->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth);
    topAlertBar_->setTextAlignment(ui::NSTextAlignment::Center);
    // The bar lies over the page's top: a light ground keeps it legible over the text.
    topAlertBar_->setBackgroundColor(platform::graphics::UIColor::colorWithRed(0.97, 0.97, 0.98, 0.92));
    root->addSubview(topAlertBar_);

    pageUpDownView_ = std::make_shared<ui::UIView>(pageUpDownViewFrame);
    pageUpDownView_->setBackgroundColor(platform::graphics::UIColor::colorWithRed(0.93, 0.93, 0.94, 0.92));
    pageUpButton_ = std::make_shared<ui::UIButton>(ui::CGRectMake(2, 2, PageCounterPanelWidth - 4, 24));
    pageUpButton_->setTitle("\u25B2", ui::UIControlStateNormal);
    pageNumberLabel_ = std::make_shared<ui::UILabel>(ui::CGRectMake(0, 28, PageCounterPanelWidth, 20));
    pageTotalLabel_ = std::make_shared<ui::UILabel>(ui::CGRectMake(0, 50, PageCounterPanelWidth, 20));
    pageDownButton_ = std::make_shared<ui::UIButton>(ui::CGRectMake(2, 74, PageCounterPanelWidth - 4, 24));
    pageDownButton_->setTitle("\u25BC", ui::UIControlStateNormal);
    for (const auto& label : {pageNumberLabel_, pageTotalLabel_})
        label->setTextAlignment(ui::NSTextAlignment::Center);
    std::weak_ptr<ui::UIResponder> weak = weak_from_this();
    pageUpButton_->addTarget([weak](ui::UIControl&) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->pageUpButton();
    }, ui::UIControlEventTouchUpInside);
    pageDownButton_->addTarget([weak](ui::UIControl&) {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()))
            self->pageDownButton();
    }, ui::UIControlEventTouchUpInside);
    // The list's type is written out because its elements are buttons and labels, from which the
    // compiler couldn't deduce a common pointer type.
    for (const auto& child : std::initializer_list<std::shared_ptr<ui::UIView>>{pageUpButton_, pageNumberLabel_, pageTotalLabel_, pageDownButton_})
        pageUpDownView_->addSubview(child);
    root->addSubview(pageUpDownView_);

    // The typewriter band's two lines, out of sight (y < 0) outside typewriter mode.
    for (auto* divider : {&topDivider_, &bottomDivider_}) {
        *divider = std::make_shared<ui::UIView>(ui::CGRectMake(0, -55, root->bounds().size.width, 1));
        (*divider)->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth);
        (*divider)->setBackgroundColor(platform::graphics::UIColor::colorWithRed(0.6, 0.6, 0.6, 1));
        root->addSubview(*divider);
    }
    registerSpeechActions();
    // State set before the views existed has been waiting in the fields; this first pass shows it.
    syncPageViews();
}

// The views show the state the steps set.
void WebEditorController::syncPageViews()
{
    // makePageViews creates the whole set together, so this one check covers the labels, ruler,
    // banner and dividers used below. Until then callers may change the state freely and call this
    // without effect.
    if (!pageUpDownView_)
        return;
    pageUpDownView_->setHidden(pageUpDownViewHidden);
    // The panel stays whole inside the editor's view as laid out: before the window's first size
    // change the screen's width stands for the window's, which may be narrower.
    auto origin = pageUpDownViewFrame.origin;
    // GTK reports a width of 0 until the widget is laid out, so the view's bounds serve until
    // then.
    int allocated = gtk_widget_get_width(view()->widget());
    double width = allocated > 0 ? allocated : view()->bounds().size.width;
    // In a width of 600 the panel starts no further right than 600 - 60 - 4 = 536. Only the local
    // copy is moved; pageUpDownViewFrame keeps the wanted place, and a window that grows again
    // gets it back.
    if (width > 0 && origin.x > width - PageCounterPanelWidth - 4)
        origin.x = width - PageCounterPanelWidth - 4;
    pageUpDownView_->setFrame({origin, {PageCounterPanelWidth, 100}});
    pageNumberLabel_->setText(pageNumberText);
    // Before the first count there is no total, and the label stays blank rather than showing "of"
    // with no number.
    pageTotalLabel_->setText(pageTotalText.empty() ? std::string() : fd::format(NSLocalizedString("of %@", ""), pageTotalText));
    pageUpButton_->setEnabled(pageUpEnabled);
    pageDownButton_->setEnabled(pageDownEnabled);
    rangeSliderView_->setHidden(scaledSlider.hidden);
    // The page starts at the web view's y: under the ruler, or at the top in full screen. In
    // typewriter mode it is the band between the two lines.
    if (GtkWidget* page = webHost_ ? webHost_->contentWidget() : nullptr) {
        // The page is placed through margins, not a frame. In typewriter mode the bottom margin
        // takes up what the band leaves: a view 1000 high with the band at y 30 and 300 high gets
        // 1000 - 30 - 300 = 670. Negative results become 0, as GTK margins can't be negative.
        double top = std::max(0.0, webViewFrame.origin.y), bottom = 0;
        if (isTypewriterMode)
            bottom = std::max(0.0, view()->bounds().size.height - top - std::max(0.0, webViewFrame.size.height));
        gtk_widget_set_margin_top(page, static_cast<int>(std::lround(top)));
        gtk_widget_set_margin_bottom(page, static_cast<int>(std::lround(bottom)));
    }
    // A negative y is the sign for "not shown", which is how the lines start out. Only y is taken
    // from the stored frames; the lines span the full width and are 1 high.
    for (auto [divider, frame] : {std::pair{topDivider_.get(), topDividerFrame}, std::pair{bottomDivider_.get(), bottomDividerFrame}}) {
        divider->setHidden(frame.origin.y < 0);
        divider->setFrame({{0, frame.origin.y}, {width, 1}});
    }
    topAlertBar_->setHidden(topAlertBarHidden);
    topAlertBar_->setAlpha(topAlertBarAlpha);
    topAlertBar_->setText(topAlertBarText);
    // With no colour set the label keeps the one it had, so clearing the field doesn't bring back
    // the default.
    if (topAlertBarTextColor)
        topAlertBar_->setTextColor(*topAlertBarTextColor);
}

} // namespace quill::editor
