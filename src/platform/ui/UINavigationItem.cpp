/*
 * Stores each new piece of bar content and then calls changed, so an observer that rebuilds its
 * bar at once reads the new value. The single-item setters go through the list setters, which
 * makes one change one notification. Values are not compared, so setting an equal one notifies
 * too.
 */
#include "platform/ui/UINavigationItem.h"

namespace quill::platform::ui {

void UINavigationItem::changed()
{
    if (observer_) {
        // Runs a copy, because the observer may be replaced or cleared during its own call, which
        // would destroy the function being run.
        auto observer = observer_;
        observer();
    }
}

void UINavigationItem::setTitle(std::string title)
{
    title_ = std::move(title);
    changed();
}

void UINavigationItem::setTitleView(std::shared_ptr<UIView> view)
{
    titleView_ = std::move(view);
    changed();
}

void UINavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool)
{
    left_ = std::move(items);
    changed();
}

void UINavigationItem::setLeftBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated)
{
    std::vector<std::shared_ptr<UIBarButtonItem>> items;
    // Null gives an empty list, not a list holding null, whose entries the bar would dereference.
    if (item)
        items.push_back(std::move(item));
    setLeftBarButtonItems(std::move(items), animated);
}

void UINavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool)
{
    right_ = std::move(items);
    changed();
}

void UINavigationItem::setRightBarButtonItem(std::shared_ptr<UIBarButtonItem> item, bool animated)
{
    std::vector<std::shared_ptr<UIBarButtonItem>> items;
    // As on the left, null clears the side.
    if (item)
        items.push_back(std::move(item));
    setRightBarButtonItems(std::move(items), animated);
}

void UINavigationItem::setLeadingItemGroups(std::vector<std::shared_ptr<UIBarButtonItemGroup>> groups)
{
    leading_ = std::move(groups);
    changed();
}

void UINavigationItem::setTrailingItemGroups(std::vector<std::shared_ptr<UIBarButtonItemGroup>> groups)
{
    trailing_ = std::move(groups);
    changed();
}

void UINavigationItem::setCenterItemGroups(std::vector<std::shared_ptr<UIBarButtonItemGroup>> groups)
{
    center_ = std::move(groups);
    changed();
}

void UINavigationItem::setHidesBackButton(bool hides)
{
    hidesBackButton_ = hides;
    changed();
}

void UINavigationItem::setLeftItemsSupplementBackButton(bool supplement)
{
    supplementBack_ = supplement;
    changed();
}

void UINavigationItem::setStyle(UINavigationItemStyle style)
{
    style_ = style;
    changed();
}

} // namespace quill::platform::ui
