#pragma once

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIMenu.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIView;

enum class UIBarButtonItemStyle { Plain, Done };

enum class UIBarButtonSystemItem {
    Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks,
    Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo, Close,
};

// A button of a navigation bar or toolbar: a title, a system symbol (an icon of the installed
// theme through SystemSymbols.h; the title as text where no icon fits), an action, a menu,
// enabled. The GTK widget is made on first use and kept for the item's life; changing the item
// changes the widget in place. Main thread only; create with std::make_shared.
class UIBarButtonItem : public std::enable_shared_from_this<UIBarButtonItem> {
public:
    using Action = std::function<void(UIBarButtonItem&)>;

    UIBarButtonItem() = default;
    ~UIBarButtonItem();
    UIBarButtonItem(const UIBarButtonItem&) = delete;
    UIBarButtonItem& operator=(const UIBarButtonItem&) = delete;

    static std::shared_ptr<UIBarButtonItem> initWithTitle(std::string title, UIBarButtonItemStyle style, Action action);
    static std::shared_ptr<UIBarButtonItem> initWithImage(std::string symbol, UIBarButtonItemStyle style, Action action);
    static std::shared_ptr<UIBarButtonItem> initWithBarButtonSystemItem(UIBarButtonSystemItem item, Action action);
    static std::shared_ptr<UIBarButtonItem> initWithCustomView(std::shared_ptr<UIView> view);
    static std::shared_ptr<UIBarButtonItem> fixedSpaceItemOfWidth(double width);
    static std::shared_ptr<UIBarButtonItem> flexibleSpaceItem();

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // The system symbol name of the image; empty for none.
    const std::string& image() const { return image_; }
    void setImage(std::string symbol);
    UIBarButtonItemStyle style() const { return style_; }
    void setStyle(UIBarButtonItemStyle style);
    const Action& action() const { return action_; }
    void setAction(Action action) { action_ = std::move(action); }
    // A menu shown when the item is pressed (when it has no action) .
    const std::shared_ptr<UIMenu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<UIMenu> menu);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    double width() const { return width_; }
    void setWidth(double width);
    // The size the symbol is drawn at, in pixels; 0 for the theme's size.
    double symbolPointSize() const { return symbolPointSize_; }
    void setSymbolPointSize(double size);
    const std::optional<graphics::UIColor>& tintColor() const { return tintColor_; }
    void setTintColor(std::optional<graphics::UIColor> color);
    const std::shared_ptr<UIView>& customView() const { return customView_; }
    std::optional<UIBarButtonSystemItem> systemItem() const { return systemItem_; }
    bool isSpace() const;

    // The item's GTK widget (made on first use).
    GtkWidget* widget();
    // The button inside it, or nullptr for a space or a custom view.
    GtkWidget* button() const { return button_; }
    // The menu as GTK shows it, while the item has one.
    const GMenuBinding* menuBinding() const { return binding_.get(); }
    // The icon shown, empty when the title is shown as text.
    std::string shownIconName() const;

    // Presses the item as a click does: runs the action, or opens the menu.
    void press();

private:
    void rebuild();

    std::string title_;
    std::string image_;
    UIBarButtonItemStyle style_ = UIBarButtonItemStyle::Plain;
    Action action_;
    std::shared_ptr<UIMenu> menu_;
    bool enabled_ = true;
    std::int64_t tag_ = 0;
    double width_ = 0;
    double symbolPointSize_ = 0;
    std::optional<graphics::UIColor> tintColor_;
    std::shared_ptr<UIView> customView_;
    std::optional<UIBarButtonSystemItem> systemItem_;

    GtkWidget* box_ = nullptr;    // the stable outer widget
    GtkWidget* button_ = nullptr; // a GtkButton or a GtkMenuButton inside it
    std::unique_ptr<GMenuBinding> binding_;
    GtkCssProvider* tintProvider_ = nullptr;
};

enum class UIBarButtonItemGroupKind { Fixed, Movable, Optional };

// Items that stay together in a bar.
class UIBarButtonItemGroup {
public:
    UIBarButtonItemGroup(std::vector<std::shared_ptr<UIBarButtonItem>> items,
                         std::shared_ptr<UIBarButtonItem> representativeItem,
                         UIBarButtonItemGroupKind kind = UIBarButtonItemGroupKind::Fixed, std::string identifier = {})
        : items_(std::move(items)), representativeItem_(std::move(representativeItem)), kind_(kind),
          identifier_(std::move(identifier))
    {
    }

    static std::shared_ptr<UIBarButtonItemGroup> fixedGroupWithRepresentativeItem(
        std::shared_ptr<UIBarButtonItem> representativeItem, std::vector<std::shared_ptr<UIBarButtonItem>> items);
    static std::shared_ptr<UIBarButtonItemGroup> movableGroupWithCustomizationIdentifier(
        std::string identifier, std::shared_ptr<UIBarButtonItem> representativeItem,
        std::vector<std::shared_ptr<UIBarButtonItem>> items);
    static std::shared_ptr<UIBarButtonItemGroup> optionalGroupWithCustomizationIdentifier(
        std::string identifier, bool inDefaultCustomization, std::shared_ptr<UIBarButtonItem> representativeItem,
        std::vector<std::shared_ptr<UIBarButtonItem>> items);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& barButtonItems() const { return items_; }
    void setBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items) { items_ = std::move(items); }
    const std::shared_ptr<UIBarButtonItem>& representativeItem() const { return representativeItem_; }
    UIBarButtonItemGroupKind kind() const { return kind_; }
    const std::string& customizationIdentifier() const { return identifier_; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
    std::shared_ptr<UIBarButtonItem> representativeItem_;
    UIBarButtonItemGroupKind kind_;
    std::string identifier_;
    bool hidden_ = false;
};

} // namespace quill::platform::ui
