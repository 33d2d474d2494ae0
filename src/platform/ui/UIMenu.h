#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

enum UIMenuElementAttributes : unsigned {
    UIMenuElementAttributesDisabled = 1 << 0,
    UIMenuElementAttributesDestructive = 1 << 1,
    UIMenuElementAttributesHidden = 1 << 2,
};

enum class UIMenuElementState { Off, On, Mixed };

enum UIMenuOptions : unsigned {
    UIMenuOptionsDisplayInline = 1 << 0,
    UIMenuOptionsDestructive = 1 << 1,
    UIMenuOptionsSingleSelection = 1 << 5,
};

// An entry of a menu: an action or a submenu. Titles are plain text, shown as given.
class UIMenuElement {
public:
    virtual ~UIMenuElement() = default;
    const std::string& title() const { return title_; }
    // A system symbol name (the bar items' table maps it to an icon).
    const std::string& image() const { return image_; }

protected:
    UIMenuElement(std::string title, std::string image) : title_(std::move(title)), image_(std::move(image)) {}

private:
    std::string title_;
    std::string image_;
};

// A menu command: title, symbol, handler, attributes (disabled, destructive, hidden), state.
class UIAction : public UIMenuElement {
public:
    using Handler = std::function<void(UIAction&)>;

    static std::shared_ptr<UIAction> actionWithTitle(std::string title, std::string image, std::string identifier,
                                                     Handler handler);

    const std::string& identifier() const { return identifier_; }
    unsigned attributes() const { return attributes_; }
    void setAttributes(unsigned attributes) { attributes_ = attributes; }
    UIMenuElementState state() const { return state_; }
    void setState(UIMenuElementState state) { state_ = state; }
    // What chose it: the bar item or view whose menu it was in (nullptr if none).
    const void* sender() const { return sender_; }

    // Runs the handler, as choosing the entry does (not when disabled).
    void performWithSender(const void* sender);

    UIAction(std::string title, std::string image, std::string identifier, Handler handler)
        : UIMenuElement(std::move(title), std::move(image)), identifier_(std::move(identifier)), handler_(std::move(handler))
    {
    }

private:
    std::string identifier_;
    Handler handler_;
    unsigned attributes_ = 0;
    UIMenuElementState state_ = UIMenuElementState::Off;
    const void* sender_ = nullptr;
};

// A menu: a titled list of elements; shown inline (a section) or as a submenu in its parent.
class UIMenu : public UIMenuElement {
public:
    static std::shared_ptr<UIMenu> menuWithTitle(std::string title, std::string image, std::string identifier,
                                                 unsigned options, std::vector<std::shared_ptr<UIMenuElement>> children);
    static std::shared_ptr<UIMenu> menuWithChildren(std::vector<std::shared_ptr<UIMenuElement>> children);

    const std::string& identifier() const { return identifier_; }
    unsigned options() const { return options_; }
    const std::vector<std::shared_ptr<UIMenuElement>>& children() const { return children_; }
    std::shared_ptr<UIMenu> menuByReplacingChildren(std::vector<std::shared_ptr<UIMenuElement>> children) const;

    UIMenu(std::string title, std::string image, std::string identifier, unsigned options,
           std::vector<std::shared_ptr<UIMenuElement>> children)
        : UIMenuElement(std::move(title), std::move(image)), identifier_(std::move(identifier)), options_(options),
          children_(std::move(children))
    {
    }

private:
    std::string identifier_;
    unsigned options_;
    std::vector<std::shared_ptr<UIMenuElement>> children_;
};

// A menu as GTK shows it: a GMenu model whose items name actions of a GAction group, one
// GSimpleAction per UIAction (disabled ones disabled, checked ones with a true state).
// Insert the group into the widget that shows the model; activating an action (through the
// widget, `g_action_group_activate_action`, or a person's click) runs the UIAction's handler.
class GMenuBinding {
public:
    explicit GMenuBinding(std::shared_ptr<UIMenu> menu, const void* sender = nullptr);
    ~GMenuBinding();
    GMenuBinding(const GMenuBinding&) = delete;
    GMenuBinding& operator=(const GMenuBinding&) = delete;

    GMenuModel* model() const { return G_MENU_MODEL(model_); }
    GActionGroup* actionGroup() const { return G_ACTION_GROUP(group_); }
    // The prefix under which the group is inserted into widgets ("quill-menu-7").
    const std::string& prefix() const { return prefix_; }
    const std::shared_ptr<UIMenu>& menu() const { return menu_; }
    // The detailed action name of an entry ("quill-menu-7.a3"), empty when it is not shown.
    std::string actionNameFor(const UIAction* action) const;
    // The action of the first entry with this title, depth first.
    std::shared_ptr<UIAction> actionWithTitle(const std::string& title) const;
    void insertInto(GtkWidget* widget) const;

private:
    void fill(GMenu* into, const UIMenu& menu);

    std::shared_ptr<UIMenu> menu_;
    const void* sender_;
    std::string prefix_;
    GMenu* model_;
    GSimpleActionGroup* group_;
    std::vector<std::shared_ptr<UIAction>> actions_;
};

// A title for a GTK label that reads underscores as mnemonics, so that it shows as given.
std::string mnemonicSafe(const std::string& text);

} // namespace quill::platform::ui
