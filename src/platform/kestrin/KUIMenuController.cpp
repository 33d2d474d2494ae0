/*
 * Turns a list of options into a popover menu and runs the chosen one. Presenting builds a menu
 * model from the options, binds it and parents a popover to the view. Every close goes through the
 * popover's "closed" signal, whose handler gives up the popover and then reports the end, so
 * dismissing in code takes the same path as a click outside.
 */
#include "platform/kestrin/KUIMenuController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/Signals.h"

namespace quill::platform::kestrin {

std::shared_ptr<KUIMenuOption> KUIMenuOption::optionWithTitle(std::string title, std::string image, Action action)
{
    return std::make_shared<KUIMenuOption>(std::move(title), std::move(image), std::move(action));
}

KUIMenuController::~KUIMenuController()
{
    if (popover_) {
        g_signal_handlers_disconnect_by_data(popover_, this);
        // The popover was parented by hand, so it must be unparented by hand before the reference
        // taken in presentFromView is dropped.
        gtk_widget_unparent(GTK_WIDGET(popover_));
        g_object_unref(popover_);
    }
}

void KUIMenuController::presentFromView(ui::UIView& view, ui::CGRect rect)
{
    dismiss();
    std::vector<std::shared_ptr<ui::UIMenuElement>> actions;
    for (const auto& option : options_) {
        // The menu holds the option weakly: an option released while the list is open makes its
        // item do nothing.
        std::weak_ptr<KUIMenuOption> weak = option;
        actions.push_back(ui::UIAction::actionWithTitle(option->title(), option->image(), "", [weak](ui::UIAction&) {
            if (auto chosen = weak.lock())
                chosen->perform();
        }));
    }
    auto section = ui::UIMenu::menuWithTitle(title_, "", "", ui::UIMenuOptionsDisplayInline, std::move(actions));
    binding_ = std::make_unique<ui::GMenuBinding>(ui::UIMenu::menuWithChildren({section}), this);
    popover_ = GTK_POPOVER(gtk_popover_menu_new_from_model(binding_->model()));
    g_object_ref_sink(popover_);
    binding_->insertInto(GTK_WIDGET(popover_));
    gtk_widget_set_parent(GTK_WIDGET(popover_), view.widget());
    // Fractions are cut off and each side is at least 1, so an empty rect at (10.7, 20) points at
    // a 1 by 1 area at (10, 20).
    GdkRectangle pointing{static_cast<int>(rect.origin.x), static_cast<int>(rect.origin.y), std::max(1, static_cast<int>(rect.size.width)),
                          std::max(1, static_cast<int>(rect.size.height))};
    gtk_popover_set_pointing_to(popover_, &pointing);
    gtk_popover_set_position(popover_, GTK_POS_TOP);
    g_signal_connect_swapped(popover_, "closed", ui::detail::signalHandler(+[](KUIMenuController* self) { self->closed(); }), this);
    gtk_popover_popup(popover_);
}

void KUIMenuController::closed()
{
    // GTK closes the popover before it activates the chosen item: the popover goes at the next
    // turn, after the action has run.
    GtkPopover* popover = popover_;
    // Cleared before didFinish_ runs, so the callback sees a closed list and may present again.
    popover_ = nullptr;
    if (popover) {
        g_signal_handlers_disconnect_by_data(popover, this);
        // Captures the popover alone, so the controller may be destroyed before this runs.
        foundation::dispatchAsyncMain([popover] {
            gtk_widget_unparent(GTK_WIDGET(popover));
            g_object_unref(popover);
        });
    }
    if (didFinish_)
        didFinish_();
}

void KUIMenuController::dismiss()
{
    if (popover_)
        gtk_popover_popdown(popover_);
}

bool KUIMenuController::isVisible() const { return popover_ && gtk_widget_get_visible(GTK_WIDGET(popover_)); }

std::string KUIMenuController::actionNameForOption(std::size_t index) const { return "a" + std::to_string(index); }

bool KUIMenuController::chooseOptionWithTitle(const std::string& title)
{
    for (std::size_t i = 0; i < options_.size(); ++i) {
        if (options_[i]->title() != title)
            continue;
        // The action may release the last outside reference to the controller, which is still used
        // below. It must therefore be owned by a shared_ptr. With duplicate titles the first
        // option wins.
        auto keep = shared_from_this();
        if (GActionGroup* group = actionGroup())
            g_action_group_activate_action(group, actionNameForOption(i).c_str(), nullptr);
        else
            options_[i]->perform();
        dismiss();
        return true;
    }
    return false;
}

} // namespace quill::platform::kestrin
