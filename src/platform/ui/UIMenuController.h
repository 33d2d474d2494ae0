#pragma once

#include "platform/ui/UIGeometry.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class GMenuBinding;
class UIView;

// Posted by the shared edit menu (object: the menu controller). Will-show comes before the menu
// is made, so an observer may still change the custom items; will-hide and did-hide come
// together, once the menu has closed for any reason (a choice, a click outside, Escape, code).
inline constexpr const char* UIMenuControllerWillShowMenuNotification = "UIMenuControllerWillShowMenuNotification";
inline constexpr const char* UIMenuControllerDidShowMenuNotification = "UIMenuControllerDidShowMenuNotification";
inline constexpr const char* UIMenuControllerWillHideMenuNotification = "UIMenuControllerWillHideMenuNotification";
inline constexpr const char* UIMenuControllerDidHideMenuNotification = "UIMenuControllerDidHideMenuNotification";

// A custom entry of the edit menu: a title (plain text) and the action it sends.
struct UIMenuItem {
    std::string title;
    std::string action;
};

// The shared edit menu: the standard editing commands (Cut, Copy, Paste, Select, Select All,
// Delete) followed by the custom items, shown as a popover menu pointing at a rectangle of a
// view. An entry shows only while the responder chain from that view has a responder that can
// perform its action (`canPerformAction`, asked with the menu controller as sender): that is
// where editors decide which commands are offered. Choosing an entry sends its action to that
// responder. A menu with no entry left is not shown. Main thread only.
class UIMenuController {
public:
    static UIMenuController& sharedMenuController();

    UIMenuController(const UIMenuController&) = delete;
    UIMenuController& operator=(const UIMenuController&) = delete;

    const std::vector<UIMenuItem>& menuItems() const { return items_; }
    // The custom items of the next menu shown (a shown menu keeps its entries until `update`).
    void setMenuItems(std::vector<UIMenuItem> items) { items_ = std::move(items); }

    // Shows the menu pointing at `targetRect` of `targetView` (its bounds' coordinates), above
    // it where there is room. A menu already shown closes first. Nothing happens when the view is
    // in no window.
    void showMenuFromView(const std::shared_ptr<UIView>& targetView, CGRect targetRect);
    void hideMenu();
    bool isMenuVisible() const { return popover_ != nullptr; }
    // Validates the entries of the shown menu again and shows the current custom items.
    void update();

    // The titles of the entries shown now, in order (tests and diagnostics).
    std::vector<std::string> visibleItemTitles() const;
    // Chooses the shown entry with this title as a click does, through the menu's GTK action.
    // False when no shown entry has the title.
    bool chooseItemWithTitle(const std::string& title);
    GtkPopover* popover() const { return popover_; }

    // The standard editing actions, in the order they are offered.
    struct StandardAction {
        const char* action;
        const char* title;
    };
    static const std::vector<StandardAction>& standardActions();

private:
    UIMenuController() = default;
    std::shared_ptr<GMenuBinding> makeMenu(UIView& target);
    void present(UIView& target, CGRect targetRect);
    void closed();
    void teardown();

    std::vector<UIMenuItem> items_;
    std::weak_ptr<UIView> target_;
    std::shared_ptr<GMenuBinding> binding_;
    std::vector<std::string> shownTitles_;
    GtkPopover* popover_ = nullptr;
};

} // namespace quill::platform::ui
