/*
 * Holds the content of a navigation bar as plain state, without building the bar itself. Setters
 * that affect the layout store their value and call the one observer, which then reads everything
 * back through the getters. Views, items and groups are held by shared pointers, so they live at
 * least as long as the item refers to them. With no observer set, changes are just stored and are
 * read when a bar first shows the item.
 */
#pragma once

#include "platform/ui/UIBarButtonItem.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIView;

enum class UINavigationItemStyle { Navigator, Browser, Editor };

// What a view controller shows in the navigation bar while it is on top: a title or a title
// view, items on the left and right, item groups (leading, trailing, centre). The navigation
// controller showing it redraws its bar whenever the item changes.
class UINavigationItem {
public:
    explicit UINavigationItem(std::string title = {}) : title_(std::move(title)) {}
    virtual ~UINavigationItem() = default;

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<UIView>& titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<UIView> view);

    const std::vector<std::shared_ptr<UIBarButtonItem>>& leftBarButtonItems() const { return left_; }
    void setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    // The first of the left items, or null when there are none; any further ones are seen only
    // through the list.
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    void setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);
    // The first item is the outermost (rightmost).
    const std::vector<std::shared_ptr<UIBarButtonItem>>& rightBarButtonItems() const { return right_; }
    void setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    // The first in the list, so the outermost one, or null when the side is empty.
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    void setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated = false);

    const std::vector<std::shared_ptr<UIBarButtonItemGroup>>& leadingItemGroups() const { return leading_; }
    void setLeadingItemGroups(std::vector<std::shared_ptr<UIBarButtonItemGroup>> groups);
    const std::vector<std::shared_ptr<UIBarButtonItemGroup>>& trailingItemGroups() const { return trailing_; }
    void setTrailingItemGroups(std::vector<std::shared_ptr<UIBarButtonItemGroup>> groups);
    const std::vector<std::shared_ptr<UIBarButtonItemGroup>>& centerItemGroups() const { return center_; }
    void setCenterItemGroups(std::vector<std::shared_ptr<UIBarButtonItemGroup>> groups);

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);
    // Matters only when there are left items: false lets them replace the back button, true places
    // them after it.
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool supplement);
    const std::string& backButtonTitle() const { return backButtonTitle_; }
    // Does not notify: the text is used while the controller above this one is on top, and is read
    // when that bar is rebuilt.
    void setBackButtonTitle(std::string title) { backButtonTitle_ = std::move(title); }
    UINavigationItemStyle style() const { return style_; }
    void setStyle(UINavigationItemStyle style);
    const std::string& customizationIdentifier() const { return customizationIdentifier_; }
    void setCustomizationIdentifier(std::string identifier) { customizationIdentifier_ = std::move(identifier); }

    // The bar showing the item: told of every change (one observer at a time).
    void setChangeObserver(std::function<void()> observer) { observer_ = std::move(observer); }

protected:
    // Protected, so that a subclass can report changes to state of its own. Call it after storing
    // the new value.
    void changed();

private:
    std::string title_;
    std::shared_ptr<UIView> titleView_;
    std::vector<std::shared_ptr<UIBarButtonItem>> left_;
    std::vector<std::shared_ptr<UIBarButtonItem>> right_;
    std::vector<std::shared_ptr<UIBarButtonItemGroup>> leading_;
    std::vector<std::shared_ptr<UIBarButtonItemGroup>> trailing_;
    std::vector<std::shared_ptr<UIBarButtonItemGroup>> center_;
    // By default the back button may show, and left items take its place.
    bool hidesBackButton_ = false;
    bool supplementBack_ = false;
    // While empty, the back button's tooltip uses title_ instead.
    std::string backButtonTitle_;
    UINavigationItemStyle style_ = UINavigationItemStyle::Navigator;
    std::string customizationIdentifier_;
    // Empty while no bar shows the item. Whoever sets it must clear it before anything it captures
    // goes away.
    std::function<void()> observer_;
};

} // namespace quill::platform::ui
