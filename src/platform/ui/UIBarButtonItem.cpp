/*
 * Keeps a bar item's properties and, once somebody asks for its widget, mirrors them into GTK. The
 * factories and setters only fill fields until `widget` makes the outer box; from then on
 * `rebuild` brings the box's content in line with the fields. Bars hold the box, so the button
 * inside can be swapped between a plain and a menu button without the bar noticing. Clicks come
 * back through a signal handler that runs the item's action, and `press` goes through that same
 * signal. Groups at the end are plain data over shared items and touch no widget.
 */
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/Signals.h"

#include "platform/ui/Localization.h"
#include "platform/ui/SystemSymbols.h"
#include "platform/ui/UIView.h"

namespace quill::platform::ui {

namespace {

// How a system item looks: the untranslated title and a system symbol name. Both point at string
// literals, so copies need no ownership.
struct SystemItemLook {
    const char* title;
    const char* symbol;
};

// Items with an empty symbol, such as Done or Save, are shown by their title. The two spaces fall
// through to the empty look, since `rebuild` returns for them before it reads title or image.
SystemItemLook lookOf(UIBarButtonSystemItem item)
{
    switch (item) {
    case UIBarButtonSystemItem::Done: return {"Done", ""};
    case UIBarButtonSystemItem::Cancel: return {"Cancel", ""};
    case UIBarButtonSystemItem::Edit: return {"Edit", ""};
    case UIBarButtonSystemItem::Save: return {"Save", ""};
    case UIBarButtonSystemItem::Add: return {"Add", "plus"};
    case UIBarButtonSystemItem::Compose: return {"Compose", "square.and.pencil"};
    case UIBarButtonSystemItem::Reply: return {"Reply", "arrow.uturn.left"};
    case UIBarButtonSystemItem::Action: return {"Share", "square.and.arrow.up"};
    case UIBarButtonSystemItem::Organize: return {"Organize", "folder"};
    case UIBarButtonSystemItem::Bookmarks: return {"Bookmarks", "book"};
    case UIBarButtonSystemItem::Search: return {"Search", "magnifyingglass"};
    case UIBarButtonSystemItem::Refresh: return {"Refresh", "arrow.clockwise"};
    case UIBarButtonSystemItem::Stop: return {"Stop", "xmark"};
    case UIBarButtonSystemItem::Camera: return {"Camera", "camera"};
    case UIBarButtonSystemItem::Trash: return {"Delete", "trash"};
    case UIBarButtonSystemItem::Play: return {"Play", "play"};
    case UIBarButtonSystemItem::Pause: return {"Pause", "pause"};
    case UIBarButtonSystemItem::Rewind: return {"Rewind", "arrow.left"};
    case UIBarButtonSystemItem::FastForward: return {"Fast Forward", "arrow.right"};
    case UIBarButtonSystemItem::Undo: return {"Undo", "arrow.uturn.backward"};
    case UIBarButtonSystemItem::Redo: return {"Redo", "arrow.uturn.forward"};
    case UIBarButtonSystemItem::Close: return {"Close", "xmark"};
    case UIBarButtonSystemItem::FlexibleSpace:
    case UIBarButtonSystemItem::FixedSpace: break;
    }
    return {"", ""};
}

} // namespace

UIBarButtonItem::~UIBarButtonItem()
{
    // The click handler carries a raw `this`, and a reference held elsewhere can keep the button
    // alive longer than the item, so the handler has to go first.
    if (button_)
        g_signal_handlers_disconnect_by_data(button_, this);
    if (box_) {
        // The custom view is shared and may outlive the item, so it is taken out before the box
        // goes. It may have moved to another parent since, hence the check that the box still
        // holds it.
        if (customView_ && gtk_widget_get_parent(customView_->widget()) == box_)
            gtk_box_remove(GTK_BOX(box_), customView_->widget());
        if (GtkWidget* parent = gtk_widget_get_parent(box_)) {
            (void)parent;
            gtk_widget_unparent(box_);
        }
        // Gives back the reference `widget` took with `g_object_ref_sink`.
        g_object_unref(box_);
    }
    if (tintProvider_)
        g_object_unref(tintProvider_);
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithTitle(std::string title, UIBarButtonItemStyle style, Action action)
{
    // Fields are set directly here, not through the setters: no box exists yet, and the first
    // `widget` call reads them all.
    auto item = std::make_shared<UIBarButtonItem>();
    item->title_ = std::move(title);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithImage(std::string symbol, UIBarButtonItemStyle style, Action action)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->image_ = std::move(symbol);
    item->style_ = style;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithBarButtonSystemItem(UIBarButtonSystemItem systemItem, Action action)
{
    auto item = std::make_shared<UIBarButtonItem>();
    SystemItemLook look = lookOf(systemItem);
    item->systemItem_ = systemItem;
    item->title_ = NSLocalizedString(look.title, "");
    item->image_ = look.symbol;
    // Of the system items only Done gets the emphasised style, which `rebuild` turns into a CSS
    // class.
    item->style_ = systemItem == UIBarButtonSystemItem::Done ? UIBarButtonItemStyle::Done : UIBarButtonItemStyle::Plain;
    item->action_ = std::move(action);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::initWithCustomView(std::shared_ptr<UIView> view)
{
    auto item = std::make_shared<UIBarButtonItem>();
    item->customView_ = std::move(view);
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::fixedSpaceItemOfWidth(double width)
{
    auto item = initWithBarButtonSystemItem(UIBarButtonSystemItem::FixedSpace, {});
    item->width_ = width;
    return item;
}

std::shared_ptr<UIBarButtonItem> UIBarButtonItem::flexibleSpaceItem()
{
    return initWithBarButtonSystemItem(UIBarButtonSystemItem::FlexibleSpace, {});
}

bool UIBarButtonItem::isSpace() const
{
    // An item not made from a system item holds an empty optional, which compares unequal to both
    // values, so it is no space.
    return systemItem_ == UIBarButtonSystemItem::FixedSpace || systemItem_ == UIBarButtonSystemItem::FlexibleSpace;
}

void UIBarButtonItem::setTitle(std::string title)
{
    title_ = std::move(title);
    rebuild();
}

void UIBarButtonItem::setImage(std::string symbol)
{
    image_ = std::move(symbol);
    rebuild();
}

void UIBarButtonItem::setStyle(UIBarButtonItemStyle style)
{
    style_ = style;
    rebuild();
}

void UIBarButtonItem::setMenu(std::shared_ptr<UIMenu> menu)
{
    menu_ = std::move(menu);
    rebuild();
}

void UIBarButtonItem::setEnabled(bool enabled)
{
    // Needs no rebuild: sensitivity set on the box covers whatever is inside it. Before the box
    // exists the flag is just stored, and `rebuild` applies it.
    enabled_ = enabled;
    if (box_)
        gtk_widget_set_sensitive(box_, enabled);
}

void UIBarButtonItem::setWidth(double width)
{
    width_ = width;
    rebuild();
}

void UIBarButtonItem::setSymbolPointSize(double size)
{
    symbolPointSize_ = size;
    rebuild();
}

void UIBarButtonItem::setTintColor(std::optional<graphics::UIColor> color)
{
    tintColor_ = std::move(color);
    rebuild();
}

std::string UIBarButtonItem::shownIconName() const
{
    // The symbol is mapped to an icon name, and the result is empty when that icon is not
    // installed. `rebuild` takes empty as the sign to show text.
    std::string icon = iconNameForSymbol(image_);
    return isIconInstalled(icon) ? icon : "";
}

GtkWidget* UIBarButtonItem::widget()
{
    if (!box_) {
        // A new widget has a floating reference; sinking it makes the item an owner, so the box
        // survives being removed from a bar. `box_` must be set before `rebuild`, which does
        // nothing without it.
        box_ = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)));
        rebuild();
    }
    return box_;
}

void UIBarButtonItem::rebuild()
{
    if (!box_)
        return;
    gtk_widget_set_sensitive(box_, enabled_);
    if (isSpace()) {
        // The width is cut to whole pixels, so 12.7 asks for 12; -1 leaves a size to GTK. A
        // flexible space asks for no width and takes up spare room by expanding instead.
        gtk_widget_set_size_request(box_, systemItem_ == UIBarButtonSystemItem::FixedSpace ? static_cast<int>(width_) : -1, -1);
        gtk_widget_set_hexpand(box_, systemItem_ == UIBarButtonSystemItem::FlexibleSpace);
        return;
    }
    if (customView_) {
        GtkWidget* view = customView_->widget();
        if (gtk_widget_get_parent(view) != box_) {
            // A GTK widget has one parent at a time, so a view still sitting elsewhere must be
            // detached before the box can take it.
            if (gtk_widget_get_parent(view))
                gtk_widget_unparent(view);
            gtk_box_append(GTK_BOX(box_), view);
        }
        return;
    }

    // A menu without an action is a menu button; everything else a plain button.
    bool wantsMenuButton = menu_ && !action_;
    bool isMenuButton = button_ && GTK_IS_MENU_BUTTON(button_);
    // The two kinds are different widget classes, so a change of kind needs a new button. Removing
    // the old one drops the box's reference to it, so the pointer is cleared and the block below
    // makes the replacement.
    if (button_ && wantsMenuButton != isMenuButton) {
        g_signal_handlers_disconnect_by_data(button_, this);
        gtk_box_remove(GTK_BOX(box_), button_);
        button_ = nullptr;
    }
    if (!button_) {
        button_ = wantsMenuButton ? gtk_menu_button_new() : gtk_button_new();
        if (!wantsMenuButton)
            g_signal_connect_swapped(button_, "clicked", detail::signalHandler(+[](UIBarButtonItem* item) {
                                         // `action_` is read at the time of the click, so a plain
                                         // button follows `setAction` without a rebuild. With
                                         // neither action nor menu, a click does nothing.
                                         if (!item->action_ || !item->enabled_)
                                             return;
                                         // The action may drop the last outside reference to the
                                         // item or replace its action while running. The extra
                                         // reference and the copy keep both alive until it
                                         // returns. `shared_from_this` requires the item to be
                                         // owned by a `shared_ptr`.
                                         std::shared_ptr<UIBarButtonItem> keep = item->shared_from_this();
                                         Action action = item->action_;
                                         action(*item);
                                     }),
                                     this);
        gtk_box_append(GTK_BOX(box_), button_);
    }

    if (wantsMenuButton) {
        // The old group must be removed while the old binding exists, as its prefix names the
        // group. The binding is made anew on each rebuild of a menu button, even for a changed
        // title, so a pointer from `menuBinding` must not be kept across changes.
        if (binding_)
            gtk_widget_insert_action_group(button_, binding_->prefix().c_str(), nullptr);
        binding_ = std::make_unique<GMenuBinding>(menu_, this);
        binding_->insertInto(button_);
        gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button_), binding_->model());
    } else {
        binding_.reset();
    }

    // The icon where the theme has one, else the title as text; the title is the tooltip.
    std::string icon = shownIconName();
    // Without a title the symbol name itself is the fallback text: an item made from "trash" alone
    // reads "trash" if no icon fits, and has no tooltip.
    std::string text = title_.empty() ? image_ : title_;
    if (!icon.empty() && symbolPointSize_ > 0) {
        // A symbol of a given size: an image of that pixel size as the button's content.
        GtkWidget* image = gtk_image_new_from_icon_name(icon.c_str());
        gtk_image_set_pixel_size(GTK_IMAGE(image), static_cast<int>(symbolPointSize_));
        if (wantsMenuButton)
            gtk_menu_button_set_child(GTK_MENU_BUTTON(button_), image);
        else
            gtk_button_set_child(GTK_BUTTON(button_), image);
    } else if (wantsMenuButton) {
        if (!icon.empty())
            gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button_), icon.c_str());
        else
            gtk_menu_button_set_label(GTK_MENU_BUTTON(button_), text.c_str());
    } else {
        if (!icon.empty())
            gtk_button_set_icon_name(GTK_BUTTON(button_), icon.c_str());
        else
            gtk_button_set_label(GTK_BUTTON(button_), text.c_str());
    }
    gtk_widget_set_tooltip_text(button_, title_.empty() ? nullptr : title_.c_str());
    // The button is kept across rebuilds, so the class must also be taken off when the style
    // returns to Plain.
    if (style_ == UIBarButtonItemStyle::Done)
        gtk_widget_add_css_class(button_, "suggested-action");
    else
        gtk_widget_remove_css_class(button_, "suggested-action");
    if (width_ > 0)
        gtk_widget_set_size_request(button_, static_cast<int>(width_), -1);

    if (tintColor_) {
        if (!tintProvider_) {
            tintProvider_ = gtk_css_provider_new();
            G_GNUC_BEGIN_IGNORE_DEPRECATIONS
            gtk_style_context_add_provider(gtk_widget_get_style_context(button_), GTK_STYLE_PROVIDER(tintProvider_),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            G_GNUC_END_IGNORE_DEPRECATIONS
        }
        // Loading replaces the provider's earlier rules, so a new colour takes over from the last.
        // The hex string is expected without its "#": "ff8800" gives `* { color: #ff8800; }`.
        std::string css = "* { color: #" + tintColor_->htmlHexString() + "; }";
        gtk_css_provider_load_from_data(tintProvider_, css.c_str(), -1);
    }
}

void UIBarButtonItem::press()
{
    // Makes the widget if needed, so an item not yet placed in a bar can be pressed too.
    widget();
    // Emitting a signal by hand ignores the widget's sensitivity, so the flag is checked here.
    if (!enabled_)
        return;
    // Spaces and custom views have no button, so pressing them does nothing.
    if (button_) {
        if (GTK_IS_MENU_BUTTON(button_))
            gtk_menu_button_popup(GTK_MENU_BUTTON(button_));
        else
            g_signal_emit_by_name(button_, "clicked");
    }
}

// ---- Groups --------------------------------------------------------------------------------

std::shared_ptr<UIBarButtonItemGroup> UIBarButtonItemGroup::fixedGroupWithRepresentativeItem(
    std::shared_ptr<UIBarButtonItem> representativeItem, std::vector<std::shared_ptr<UIBarButtonItem>> items)
{
    // The kind and identifier are left to the constructor's defaults: Fixed, with an empty
    // identifier.
    return std::make_shared<UIBarButtonItemGroup>(std::move(items), std::move(representativeItem));
}

std::shared_ptr<UIBarButtonItemGroup> UIBarButtonItemGroup::movableGroupWithCustomizationIdentifier(
    std::string identifier, std::shared_ptr<UIBarButtonItem> representativeItem,
    std::vector<std::shared_ptr<UIBarButtonItem>> items)
{
    return std::make_shared<UIBarButtonItemGroup>(std::move(items), std::move(representativeItem),
                                                  UIBarButtonItemGroupKind::Movable, std::move(identifier));
}

std::shared_ptr<UIBarButtonItemGroup> UIBarButtonItemGroup::optionalGroupWithCustomizationIdentifier(
    std::string identifier, bool inDefaultCustomization, std::shared_ptr<UIBarButtonItem> representativeItem,
    std::vector<std::shared_ptr<UIBarButtonItem>> items)
{
    auto group = std::make_shared<UIBarButtonItemGroup>(std::move(items), std::move(representativeItem),
                                                        UIBarButtonItemGroupKind::Optional, std::move(identifier));
    // The flag is inverted: a group outside the default customization starts hidden, and one
    // inside it starts shown.
    group->setHidden(!inDefaultCustomization);
    return group;
}

} // namespace quill::platform::ui
