// The editor laid out for its window: the bar's groups and title, the key rows and caret pads,
// and the steps of a size change.
#include "editor/PageDialect.h"
#include "editor/WebEditorController.h"

#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationItem.h"

#include <algorithm>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// Turns a new window size into frames, bar groups and page heights. A resize enters at
// viewWillTransitionToSize, which stores the size and orientation flags first, because the later
// steps read those fields instead of taking them as arguments. The bar step asks decideBar, a pure
// table lookup, for group names and title visibility, then builds the groups from the names. The
// key-row step writes frames from the stored width and the orientation code passed to it. The
// page's own heights are set last, by script.
bool isPad() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad; }

// The bar's arrangements: group names before and after the title.
struct Arrangement {
    std::vector<std::string> leading, trailing;
};
// A, B and C hold the same eight groups in the same order; only the place of the title differs,
// after four, three or two groups. Arrangements written inline in decideBar also reorder groups,
// and the phone outline one has no style group.
const Arrangement A{{"close", "assistant", "undo", "redo"}, {"style", "insert", "tools", "share"}};
const Arrangement B{{"close", "assistant", "undo"}, {"redo", "style", "insert", "tools", "share"}};
const Arrangement C{{"close", "assistant"}, {"undo", "redo", "style", "insert", "tools", "share"}};

struct BarDecision {
    Arrangement arrangement;
    bool titleHidden;
};

// The first matching row of the bar's table for the window's size W x H, the screen's sides
// S <= L, the device and orientation.
BarDecision decideBar(EditorVariant variant, bool phone, bool landscape, double w, double h, double s, double l)
{
    const bool text = variant == EditorVariant::Text;
    const bool outline = variant == EditorVariant::LKOutline;
    // The tests run from top to bottom and each relies on the earlier ones having failed, so rows
    // can't be reordered freely. Phones are settled here and ignore the window's size.
    if (phone) {
        if (text)
            return {{{"close", "undo", "redo"}, {"style", "assistant", "insert", "tools", "share"}}, true};
        if (outline)
            return {{{"close", "undo", "redo"}, {"assistant", "insert", "tools", "share"}}, true};
        return {A, true};
    }
    if (!landscape) {
        if (w >= s)
            return {A, w < 768};
        // On a 768 x 1024 screen held upright, a 384 wide window meets this limit exactly and gets
        // C, or B for the outline editor, with the title hidden.
        if (w <= s / 2)
            return {outline ? B : C, true};
        // Here the window is between half and full short side, so the screen's long side decides.
        // The larger limit must come first, since a 1366 screen would also pass the 1194 test.
        if (l >= 1366)
            return {A, true};
        if (l >= 1194)
            return {text ? C : A, true};
        return {text ? B : A, w < 768};
    }
    if (w >= h)
        return {A, false};
    // A window taller than wide on a landscape screen. With L = 1024, a 512 wide one stops here
    // with its title hidden, as 512 < 768; a 320 wide one is below L / 3 (about 341) and falls to
    // the last row.
    if (w >= l / 2) {
        if (variant == EditorVariant::LKText)
            return {{{"close", "undo", "redo", "assistant"}, {"style", "insert", "tools", "share"}}, w < 768};
        return {A, w < 768};
    }
    if (w > l / 3)
        return {A, true};
    return {text ? B : C, true};
}

} // namespace

ui::CGSize WebEditorController::screenSizeInPoints()
{
    // Sorting the sides makes the result independent of rotation: 1024 x 768 and 768 x 1024 both
    // give width 768 and height 1024, the S and L that decideBar expects.
    auto bounds = ui::UIScreen::mainScreen().bounds().size;
    return {std::min(bounds.width, bounds.height), std::max(bounds.width, bounds.height)};
}

void WebEditorController::updateMainToolBarButtonsToSize(ui::CGSize size)
{
    // Without a navigation item nothing changes, not even the recorded group names and title flag.
    auto item = navigationItem();
    if (!item)
        return;
    auto screen = ui::UIScreen::mainScreen().bounds().size;
    auto orientation = ui::UIDevice::currentDevice().orientation();
    // Either sign is enough: a screen wider than tall, or a device reporting a landscape side.
    // This is worked out separately from isOrientationLandscape, so the bar doesn't depend on when
    // that flag is set.
    bool landscape = screen.width > screen.height || orientation == ui::UIDeviceOrientation::LandscapeLeft ||
                     orientation == ui::UIDeviceOrientation::LandscapeRight;
    auto sides = screenSizeInPoints();
    auto decision = decideBar(dialect_.variant, !isPad(), landscape, size.width, size.height, sides.width, sides.height);

    const std::string prefix(dialect_.customizationPrefix);
    using Group = ui::UIBarButtonItemGroup;
    auto group = [&](const std::string& name) -> std::shared_ptr<Group> {
        // A missing bar item gives an empty list, so its group is still created and the recorded
        // names stay in step with the groups.
        auto items = [](const std::shared_ptr<ui::UIBarButtonItem>& barItem) {
            std::vector<std::shared_ptr<ui::UIBarButtonItem>> list;
            if (barItem)
                list.push_back(barItem);
            return list;
        };
        if (name == "close")
            return Group::fixedGroupWithRepresentativeItem(nullptr, items(compactCloseDocumentBarButtonItem()));
        if (name == "assistant")
            return Group::fixedGroupWithRepresentativeItem(nullptr, items(sagewhirlBarButtonItem()));
        if (name == "undo")
            return Group::movableGroupWithCustomizationIdentifier(prefix + "_Undo_GroupCustomization", nullptr, items(undoBarButtonItem()));
        if (name == "redo")
            return Group::movableGroupWithCustomizationIdentifier(prefix + "_Redo_GroupCustomization", nullptr, items(redoBarButtonItem()));
        if (name == "style")
            return Group::optionalGroupWithCustomizationIdentifier(prefix + "_TextStyle_GroupCustomization", true, nullptr, items(textStyleBarButtonItem()));
        if (name == "insert")
            return Group::optionalGroupWithCustomizationIdentifier(prefix + "_InsertItem_GroupCustomization", true, nullptr, items(insertItemBarButtonItem()));
        if (name == "tools")
            return Group::optionalGroupWithCustomizationIdentifier(prefix + "_Tools_GroupCustomization", true, nullptr, items(toolsBarButtonItem()));
        // Any name not matched above ends up as the share group, so a new name in the arrangements
        // needs its own branch before this line.
        return Group::optionalGroupWithCustomizationIdentifier(prefix + "_Share_GroupCustomization", true, nullptr, items(shareDocumentBarButtonItem()));
    };
    std::vector<std::shared_ptr<Group>> leading, trailing;
    for (const auto& name : decision.arrangement.leading)
        leading.push_back(group(name));
    for (const auto& name : decision.arrangement.trailing)
        trailing.push_back(group(name));
    leadingGroupNames = decision.arrangement.leading;
    trailingGroupNames = decision.arrangement.trailing;
    titleViewHidden = decision.titleHidden;

    // The framework's own close, tools and share items give way to the editor's.
    std::vector<std::shared_ptr<ui::UIBarButtonItem>> kept;
    // Right-hand items with a custom view survive; the others are dropped, and the left side is
    // emptied completely.
    for (const auto& barItem : item->rightBarButtonItems())
        if (barItem->customView())
            kept.push_back(barItem);
    item->setLeftBarButtonItems({});
    item->setRightBarButtonItems(std::move(kept));
    item->setLeadingItemGroups(std::move(leading));
    item->setTrailingItemGroups(std::move(trailing));
    item->setCenterItemGroups({});
    if (auto title = item->titleView())
        title->setHidden(decision.titleHidden);
}

// The rich-text editor's key rows and caret pads (x and width); the LK editors' counter panel.
void WebEditorController::_updateTitleBarButtonItemSizeUsingInterfaceOrientation(int orientation)
{
    // The other editors only move the page counter and leave the key rows untouched. The position
    // uses isOrientationLandscape, not the orientation argument.
    if (dialect_.variant != EditorVariant::Text) {
        pageUpDownViewFrame.origin = {currentAppScreenSize.width - dialect_.pageCounterInset,
                                      isOrientationLandscape ? dialect_.pageCounterYLandscape : dialect_.pageCounterYPortrait};
        syncPageViews();
        return;
    }
    // Changes x and width only; y and height keep their values. Callers that pass a row's own x
    // back change just its width.
    auto set = [this](const char* name, double x, double width) {
        auto& frame = keyRowFrames[name];
        frame.origin.x = x;
        frame.size.width = width;
    };
    if (isPad()) {
        double w = currentAppScreenSize.width;
        for (const char* row : {"styleToolbar", "keysToolbar1", "keysToolbar2"})
            set(row, keyRowFrames[row].origin.x, w);
        // The pad is placed around the middle of the window. For w = 768 the cursor starts at 351,
        // with down at 315, left at 279, up at 411 and right at 447.
        double cursor = w * 0.5 - 33;
        set("magicCursor", cursor, 54);
        set("magicCursorDownButton", cursor - 36, 32);
        set("magicCursorLeftButton", cursor - 72, 32);
        set("magicCursorUpButton", cursor + 60, 32);
        set("magicCursorRightButton", cursor + 96, 32);
        // The second pad takes whole frames, y and height included, so these copies must follow
        // the set calls above. The key magicCursorDownButt2 is spelled the same way in the phone
        // table.
        keyRowFrames["magicCursorRightButton2"] = keyRowFrames["magicCursorRightButton"];
        keyRowFrames["magicCursorLeftButton2"] = keyRowFrames["magicCursorLeftButton"];
        keyRowFrames["magicCursorUpButton2"] = keyRowFrames["magicCursorUpButton"];
        keyRowFrames["magicCursorDownButt2"] = keyRowFrames["magicCursorDownButton"];
        keyRowFrames["magicCursor2"] = keyRowFrames["magicCursor"];
        return;
    }
    // Codes other than 1 and 2, including unknown and face-up, use the landscape numbers, matching
    // the final flags in viewWillTransitionToSize.
    bool portrait = orientation == 1 || orientation == 2;
    for (const char* row : {"styleToolbariPhoneSmall", "keysToolbar1", "keysToolbar2"})
        set(row, keyRowFrames[row].origin.x, portrait ? 800 : 1280);
    struct PhoneRow {
        const char* names[2];
        double portraitX, portraitWidth, landscapeX, landscapeWidth;
    };
    // Names sharing a row get identical x and width, and a null second name is skipped. The two
    // cursors have separate rows because their landscape widths differ, 50 against 60.
    static const PhoneRow rows[] = {
        {{"magicCursor", nullptr}, 356, 50, 484, 50},
        {{"magicCursor2", nullptr}, 356, 50, 484, 60},
        {{"magicCursorLeftButton", "magicCursorLeftButton2"}, 281, 32, 404, 40},
        {{"magicCursorDownButton", "magicCursorDownButt2"}, 318, 32, 442, 40},
        {{"magicCursorUpButton", "magicCursorUpButton2"}, 412, 32, 532, 40},
        {{"magicCursorRightButton", "magicCursorRightButton2"}, 450, 32, 572, 40},
    };
    for (const auto& row : rows)
        for (const char* name : row.names)
            if (name)
                set(name, portrait ? row.portraitX : row.landscapeX, portrait ? row.portraitWidth : row.landscapeWidth);
}

// The window's new size: flags, bar, key rows, counter, ruler and the page's heights.
void WebEditorController::viewWillTransitionToSize(ui::CGSize size, const ui::UIViewControllerTransitionCoordinator* coordinator)
{
    const auto& pages = pageDialectFor(dialect_.variant);
    WebEditor::viewWillTransitionToSize(size, coordinator);
    const double w = size.width, h = size.height;
    // A window is the whole application here: never a split screen unless a profile says so.
    isInMultitaskingMode = multitaskingProfile().value_or(false);
    if (pages.endsEditingOnResize) {
        sendResignFirstResponderAction();
        if (w == ui::UIScreen::mainScreen().bounds().size.width)
            removeFormBar();
    }
    // Stored before the early return below and before the helpers run, since they read
    // currentAppScreenSize for their positions.
    currentAppScreenSize = size;
    viewWidth = w;
    viewHeight = h;
    // On a phone the flag is cleared even when the profile sets it.
    if (!isPad())
        isInMultitaskingMode = false;
    auto device = static_cast<int>(ui::UIDevice::currentDevice().orientation());
    // Device and interface orientation number the landscape sides the opposite way round, so 3 and
    // 4 are swapped; other values pass through.
    int c = device == 3 ? 4 : device == 4 ? 3 : device;
    bootInLandscape = false;
    // A first estimate, needed by the outline width and the counter position before the flags are
    // settled further down.
    isOrientationLandscape = w == 1024 || c == 3 || c == 4;
    if (pages.outlineWidthScripts) {
        // A phone in landscape gives up 180 points, every other case 32: a width of 844 becomes
        // 664, and 390 becomes 358. The sibling distances are calculated after the body has its
        // new width.
        double width = !isPad() && isOrientationLandscape ? w - 180 : w - 32;
        evaluateSynchronously(fd::format("tinymce.activeEditor.getBody().style.width = '%fpx';", width), PageQueryTimeout);
        evaluateSynchronously("$(leftSortable.options.treeSelector).calculateSiblingDistances();", PageQueryTimeout);
    }
    if (isFullScreenDocumentMode && !isTypewriterMode)
        closeFullScreenDocumentMode();
    // With no document, or one being closed, the size fields and outline width are already
    // updated, but the bar, frames and page heights stay as they were.
    if (!textDocument() || isClosingDocument() || receivedDocumentDidClose())
        return;
    fd::cancelPreviousPerformRequests(this, "hideMarginsBanner", fd::Value());
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    if (pages.resizeShowsRuler) {
        // The slider shows only on an iPad for which isiPadProFlag is false.
        scaledSlider.hidden = !(isPad() && !isiPadProFlag());
        marginsBannerShown = true;
    }
    exitFullScreenModeHidden = true;
    updateMainToolBarButtonsToSize(size);
    _updateTitleBarButtonItemSizeUsingInterfaceOrientation(c);
    removeImageIfVisible();
    // Settles the flags from the orientation code alone. Unknown and flat positions count as
    // landscape here, whatever the window's shape.
    if (c == 1 || c == 2) {
        isOrientationPortraitUpDown = c == 2;
        isOrientationLandscapeLeft = false;
        isOrientationLandscape = false;
    } else {
        isOrientationLandscapeLeft = c == 4;
        isOrientationLandscape = true;
        isOrientationPortraitUpDown = false;
    }
    // Computed again because the flag may have changed since the estimate: at w = 1024 with code 1
    // it was true and is now false.
    pageUpDownViewFrame.origin = {currentAppScreenSize.width - dialect_.pageCounterInset,
                                  isOrientationLandscape ? dialect_.pageCounterYLandscape : dialect_.pageCounterYPortrait};
    if (dialect_.variant == EditorVariant::Text)
        rulerMarginValuesChanged();
    // Cancelled again just before scheduling, so a burst of resizes leaves one pending update,
    // half a second after the last.
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    performLater("updatePageUpDownControl", 0.5, &WebEditorController::updatePageUpDownControl);
    // The height is filed by orientation, so this must come after the flags are settled.
    setStoredEditorHeight(isOrientationLandscape, h);
    webViewFrame = {{webViewFrame.origin.x, dialect_.webViewY}, {w, h - (isPad() ? 38 : 22)}};
    // The script's format and the synchronous flag belong together: the asynchronous form takes
    // two numbers, 958 and 1024 for h = 1024, the synchronous one a single number, 1002, or the
    // full 1024 when multitasking.
    if (!pages.resizeHeightsSynchronous) {
        evaluate(fd::format(pages.resizeHeights, h - 44 - 22, h));
    } else {
        evaluateSynchronously(fd::format(pages.resizeHeights, isInMultitaskingMode ? h : h - 22), PageQueryTimeout);
    }
    if (!isInMultitaskingMode && isTypewriterMode)
        layoutTypeWriteModeAfterAppEnterForeground();
    syncPageViews();
}

std::optional<bool>& WebEditorController::multitaskingProfile()
{
    // One value shared by all controllers and changeable through the returned reference. It starts
    // empty, which a resize reads as false, and a change takes effect at the next resize.
    static std::optional<bool> profile;
    return profile;
}

} // namespace quill::editor
