/*
 * Builds menus of shared elements and translates them into a GMenu model with a matching GAction
 * group. The translation runs once, when the binding is constructed: each action that is not
 * hidden gets a numbered name, which ties its menu item to a GSimpleAction that runs the handler.
 * The widget showing the model must also be given the group under the binding's prefix, or the
 * items find no action.
 */
#include "platform/ui/UIMenu.h"
#include "platform/ui/Signals.h"

#include <atomic>

namespace quill::platform::ui {

// "a_b" becomes "a__b", which GTK shows as "a_b". Going byte by byte is enough in UTF-8, where an
// underscore byte is never part of a longer character.
std::string mnemonicSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '_')
            out += '_';
    }
    return out;
}

std::shared_ptr<UIAction> UIAction::actionWithTitle(std::string title, std::string image, std::string identifier,
                                                    Handler handler)
{
    return std::make_shared<UIAction>(std::move(title), std::move(image), std::move(identifier), std::move(handler));
}

// The disabled attribute is read at the time of the call, so disabling an action after its menu
// was bound still stops the handler. A refused call leaves the previous sender in place.
void UIAction::performWithSender(const void* sender)
{
    if (attributes_ & UIMenuElementAttributesDisabled)
        return;
    sender_ = sender;
    if (handler_) {
        Handler handler = handler_; // the handler may replace the menu that holds this action
        handler(*this);
    }
}

std::shared_ptr<UIMenu> UIMenu::menuWithTitle(std::string title, std::string image, std::string identifier,
                                              unsigned options, std::vector<std::shared_ptr<UIMenuElement>> children)
{
    return std::make_shared<UIMenu>(std::move(title), std::move(image), std::move(identifier), options, std::move(children));
}

std::shared_ptr<UIMenu> UIMenu::menuWithChildren(std::vector<std::shared_ptr<UIMenuElement>> children)
{
    return menuWithTitle("", "", "", 0, std::move(children));
}

// The receiver stays unchanged, and so does a binding already built from it; showing the new
// children takes a new binding.
std::shared_ptr<UIMenu> UIMenu::menuByReplacingChildren(std::vector<std::shared_ptr<UIMenuElement>> children) const
{
    return menuWithTitle(title(), image(), identifier_, options_, std::move(children));
}

// ---- GMenu binding -------------------------------------------------------------------------

namespace {

// Gives each binding its own prefix, so that several groups can sit on one widget without
// replacing each other.
std::atomic<unsigned> nextPrefix{1};

// One per signal connection, deleted with its closure. It shares the action, which therefore lives
// as long as the connection; the sender is a plain pointer that is only passed on.
struct ActionLink {
    std::shared_ptr<UIAction> action;
    const void* sender;
};

} // namespace

// A null menu gives an empty model and group.
GMenuBinding::GMenuBinding(std::shared_ptr<UIMenu> menu, const void* sender)
    : menu_(std::move(menu)), sender_(sender), prefix_("quill-menu-" + std::to_string(nextPrefix++)), model_(g_menu_new()),
      group_(g_simple_action_group_new())
{
    if (menu_)
        fill(model_, *menu_);
}

// Drops only the binding's own references; a widget that was given the model or group holds its
// own.
GMenuBinding::~GMenuBinding()
{
    g_object_unref(model_);
    g_object_unref(group_);
}

// Recurses through submenus while actions_ keeps growing, so names stay unique across the whole
// tree. For A, B, an inline menu holding C, then D, the names are a0 to a3 and the model gets
// three sections: A and B, then C, then D.
void GMenuBinding::fill(GMenu* into, const UIMenu& menu)
{
    GMenu* section = nullptr; // consecutive actions share a section, so inline menus stand apart
    for (const auto& element : menu.children()) {
        if (auto action = std::dynamic_pointer_cast<UIAction>(element)) {
            if (action->attributes() & UIMenuElementAttributesHidden)
                continue;
            // The number is the index the action is about to take in actions_; actionNameFor
            // relies on the two agreeing. Hidden entries use up no number.
            std::string name = "a" + std::to_string(actions_.size());
            actions_.push_back(action);
            // State is copied into the GSimpleAction here, so a later setState does not reach this
            // model. Only On gives a checked item; Mixed is built like Off.
            GSimpleAction* gaction = action->state() == UIMenuElementState::On
                                         ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(TRUE))
                                         : g_simple_action_new(name.c_str(), nullptr);
            g_simple_action_set_enabled(gaction, !(action->attributes() & UIMenuElementAttributesDisabled));
            g_signal_connect_data(gaction, "activate", detail::signalHandler(+[](GSimpleAction*, GVariant*, gpointer data) {
                                      auto* link = static_cast<ActionLink*>(data);
                                      // The handler may drop the menu and this link with it, so a
                                      // local reference keeps the action alive until the call
                                      // returns.
                                      std::shared_ptr<UIAction> keep = link->action;
                                      keep->performWithSender(link->sender);
                                  }),
                                  new ActionLink{action, sender_},
                                  [](gpointer data, GClosure*) { delete static_cast<ActionLink*>(data); }, GConnectFlags(0));
            g_action_map_add_action(G_ACTION_MAP(group_), G_ACTION(gaction));
            g_object_unref(gaction);
            if (!section)
                section = g_menu_new();
            std::string detailed = prefix_ + "." + name;
            g_menu_append(section, mnemonicSafe(action->title()).c_str(), detailed.c_str());
        } else if (auto submenu = std::dynamic_pointer_cast<UIMenu>(element)) {
            // Closes the open section before the submenu is added; otherwise the actions before it
            // would appear after it.
            if (section) {
                g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
                g_object_unref(section);
                section = nullptr;
            }
            GMenu* child = g_menu_new();
            fill(child, *submenu);
            if (submenu->options() & UIMenuOptionsDisplayInline)
                g_menu_append_section(into, submenu->title().empty() ? nullptr : mnemonicSafe(submenu->title()).c_str(),
                                      G_MENU_MODEL(child));
            else
                g_menu_append_submenu(into, mnemonicSafe(submenu->title()).c_str(), G_MENU_MODEL(child));
            g_object_unref(child);
        }
    }
    // Actions after the last submenu, or a menu of actions alone, are still waiting in an open
    // section.
    if (section) {
        g_menu_append_section(into, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
    }
}

// Rebuilds the name from the index: the third action shown gives the prefix followed by ".a2". An
// action listed twice gives its first name.
std::string GMenuBinding::actionNameFor(const UIAction* action) const
{
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].get() == action)
            return prefix_ + ".a" + std::to_string(i);
    return {};
}

// Compares the title as given, without the doubled underscores that the model holds.
std::shared_ptr<UIAction> GMenuBinding::actionWithTitle(const std::string& title) const
{
    for (const auto& action : actions_)
        if (action->title() == title)
            return action;
    return nullptr;
}

void GMenuBinding::insertInto(GtkWidget* widget) const
{
    gtk_widget_insert_action_group(widget, prefix_.c_str(), G_ACTION_GROUP(group_));
}

} // namespace quill::platform::ui
