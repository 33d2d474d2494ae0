// The margin ruler and the paper margins: the ruler's values on the page as margin styles scaled
// to the page, the banner that reports them, the ruler loaded from the settings, and the
// text-style popover's paper margins.
#include "editor/PageDialect.h"
#include "editor/WebEditorController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIWindow.h"

#include <cmath>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

constexpr double LetterWidthCm = 21.59;
// RTF lengths: 1440 twips to the inch, 2.54 cm to the inch.
constexpr double TwipsPerCentimetre = 566.96;

bool isPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

// The margin split windows of a pad: their widths and the divisor of each.
double multitaskingDivisor(double width)
{
    if (width == 438)
        return 3.3;
    if (width == 507)
        return 3;
    if (width == 678)
        return 2.9;
    if (width == 694)
        return 2.8;
    return 4;
}

} // namespace

double WebEditorController::pageScaleFactor(bool multitasking) const
{
    double base = isOrientationLandscape ? 1.215 : 0.905;
    if (multitasking)
        return base / multitaskingDivisor(currentAppScreenSize.width);
    if (isPad())
        return base;
    return base / (const_cast<WebEditorController*>(this)->getDeviceScreenSize() == 1 ? 4 : 3);
}

// The values set in code (the page set-up, the popover) go through the ruler, which clamps and,
// once a drag has ended, snaps them; the editor then uses what the ruler holds.
void WebEditorController::syncRulerFromValues()
{
    auto& state = ruler();
    state.minimumValue = scaledSlider.minimumValue;
    state.maximumValue = scaledSlider.maximumValue;
    state.minimumRange = scaledSlider.minimumRange;
    state.stepValue = scaledSlider.stepValue;
    state.stepValueContinuously = scaledSlider.stepValueContinuously;
    if (rulerLowerValue != state.lowerValue() || rulerUpperValue != state.upperValue()) {
        if (rulerLowerValue > state.upperValue() - state.minimumRange) {
            state.setUpperValue(rulerUpperValue);
            state.setLowerValue(rulerLowerValue);
        } else {
            state.setLowerValue(rulerLowerValue);
            state.setUpperValue(rulerUpperValue);
        }
    }
    rulerLowerValue = state.lowerValue();
    rulerUpperValue = state.upperValue();
}

void WebEditorController::applyMarginStyle(double factor)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    double left = factor * rulerLowerValue;
    double right = factor * (LetterWidthCm - rulerUpperValue);
    if (!std::isfinite(left) || !std::isfinite(right))
        return;
    evaluate(fd::format(pages.rulerMarginStyle, left, right));
}

void WebEditorController::scheduleBannerHide(double delay)
{
    fd::cancelPreviousPerformRequests(this, "hideMarginsBanner", fd::Value());
    performLater("hideMarginsBanner", delay, &WebEditorController::hideMarginsBanner);
}

// The ruler on the page: in a split window the banner and ruler hide (the variant without the
// document mark still styles the page, with the split window's factor); otherwise the page is
// styled with the device's factor. The banner reports the margins in inches and ends 5 s later.
void WebEditorController::applyRuler(bool markDirty)
{
    syncRulerFromValues();
    if (isInMultitaskingMode) {
        topAlertBarHidden = true;
        scaledSlider.hidden = true;
        if (!markDirty)
            applyMarginStyle(pageScaleFactor(true));
    } else {
        if (isPad()) {
            topAlertBarHidden = false;
            scaledSlider.hidden = isiPadProFlag();
        }
        applyMarginStyle(pageScaleFactor(false));
    }
    showRulerBanner();
    if (!markDirty || isInForeground)
        scheduleBannerHide(5.0);
    if (markDirty && isDOOMLoaded() && isInForeground)
        documentIsDirty();
    syncPageViews();
}

void WebEditorController::showRulerBanner()
{
    topAlertBarAlpha = 1;
    if (isPad())
        topAlertBarText = fd::format(NSLocalizedString("Margin Left %.1f - Margin Right %.1f", ""), rulerLowerValue / 2.54, rulerUpperValue / 2.54);
}

void WebEditorController::rulerMarginValuesChanged()
{
    if (!isTypewriterMode)
        applyRuler(true);
}

void WebEditorController::rulerMarginValuesChangedNoDocumentDirty()
{
    if (wasInBackground || isTypewriterMode)
        return;
    if (pageDialectFor(dialect_.variant).rulerSetsBarItems)
        setRulerBarItems();
    applyRuler(false);
}

// The LK editors' ruler also lays out the bar's left side: close, a space of 30, undo and redo
// (two spaces on a phone), in place of the leading groups. The title hides in a split window,
// and on a tablet unless the window is wide (regular width).
void WebEditorController::setRulerBarItems()
{
    auto item = navigationItem();
    if (!item)
        return;
    const bool phone = !isInMultitaskingMode && !isPad();
    std::vector<std::pair<std::string, std::shared_ptr<ui::UIBarButtonItem>>> named{{"close", compactCloseDocumentBarButtonItem()},
                                                                                   {"space", ui::UIBarButtonItem::fixedSpaceItemOfWidth(30)}};
    if (phone)
        named.emplace_back("space", ui::UIBarButtonItem::fixedSpaceItemOfWidth(30));
    named.emplace_back("undo", undoBarButtonItem());
    named.emplace_back("redo", redoBarButtonItem());
    std::vector<std::shared_ptr<ui::UIBarButtonItem>> items;
    leftBarItemNames.clear();
    for (auto& [name, barItem] : named)
        if (barItem) {
            leftBarItemNames.push_back(name);
            items.push_back(std::move(barItem));
        }
    leadingGroupNames.clear();
    item->setLeadingItemGroups({});
    item->setLeftBarButtonItems(std::move(items));
    if (phone)
        return;
    const ui::UIWindow* window = isViewLoaded() ? view()->window() : nullptr;
    titleViewHidden = isInMultitaskingMode || ui::UIDevice::currentDevice().horizontalSizeClass(window) != ui::UIUserInterfaceSizeClass::Regular;
    if (auto title = item->titleView())
        title->setHidden(titleViewHidden);
}

// The ruler takes the margins of the document just read (a new blank document keeps the ruler
// and is marked changed), then applies them.
void WebEditorController::updateRulerMarginValues()
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    if (defaults->boolForKey("isNewBlankDocument")) {
        documentIsDirty();
    } else {
        rulerLowerValue = std::max(0.0, defaults->doubleForKey("vellumixPageMarginLeft"));
        double right = defaults->doubleForKey("vellumixPageMarginRight");
        rulerUpperValue = right > 0 ? LetterWidthCm - right : LetterWidthCm;
    }
    syncRulerFromValues();
    if (isPad()) {
        double width = currentAppScreenSize.width;
        bool split = width == 320 || width == 438 || width == 507 || width == 678 || width == 694;
        bool narrow = isOrientationLandscape ? viewWidth < 1024 : viewWidth < 768;
        if (split || narrow) {
            if (dialect_.variant == EditorVariant::Text)
                rulerMarginValuesChanged();
            return;
        }
    }
    if (isPad() || getDeviceScreenSize() != 0)
        applyMarginStyle(pageScaleFactor(false));
    showRulerBanner();
    scheduleBannerHide(2.0);
    syncPageViews();
}

void WebEditorController::hideMarginsBanner()
{
    const auto& pages = pageDialectFor(dialect_.variant);
    if (wordCounterVisible)
        updateWordCounter();
    else
        topAlertBarText.clear();
    if (pages.bannerFadesOut) {
        updateEditorScrollHeightAndOffset();
        updatePageUpDownControl();
        topAlertBarAlpha = 0;
    } else {
        evaluate("updateEditorScrollOffsets();");
        updatePageUpDownControl();
    }
    syncPageViews();
}

// The popover's paper margins: index 0 left, 1 right, 2 top, 3 bottom. The rich-text editor
// takes inches (the right one a position, as on the ruler), the LK editors centimetres that
// style the editing component's body.
void WebEditorController::textStylePickerViewControllerPaperMarginChanged(std::int64_t margin, double value)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    auto defaults = fd::UserDefaults::standardUserDefaults();
    if (margin < 0 || margin > 3 || !std::isfinite(value)) {
        documentIsDirty();
        return;
    }
    if (!pages.paperMarginsInInches) {
        evaluateSynchronously(fd::format(pages.paperMargin[margin], value), PageQueryTimeout);
        static const char* const keys[4] = {"LKTextPageMarginLeft", "LKTextPageMarginRight", "LKTextPageMarginTop", "LKTextPageMarginBottom"};
        if (margin >= 2 || pages.paperMarginsStoreLeftRight) {
            defaults->setDouble(value, keys[margin]);
            defaults->synchronize();
        }
        documentIsDirty();
        return;
    }
    double c = value * 2.54;
    std::string s = fd::format("%.2f", c);
    auto document = textDocument();
    switch (margin) {
    case 0:
        if (document)
            document->setDocLeftMargin(s);
        rulerLowerValue = c;
        rulerMarginValuesChanged();
        break;
    case 1:
        if (document)
            document->setDocRightMargin(s);
        rulerUpperValue = c;
        rulerMarginValuesChanged();
        break;
    default:
        if (document) {
            if (margin == 2)
                document->setDocTopMargin(s);
            else
                document->setDocBottomMargin(s);
        }
        defaults->setDouble(c, margin == 2 ? "vellumixPageMarginTop" : "vellumixPageMarginBottom");
        defaults->synchronize();
        updateEditorPageSize();
        break;
    }
    documentIsDirty();
}

// The bottom margin from an RTF length in twips.
void WebEditorController::_actionPageMarginBottom(std::int64_t twips)
{
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setDouble(static_cast<double>(twips) / TwipsPerCentimetre, "vellumixPageMarginBottom");
    defaults->synchronize();
    updateEditorPageSize();
    documentIsDirty();
}

} // namespace quill::editor
