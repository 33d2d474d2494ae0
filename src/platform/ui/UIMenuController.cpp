#include "platform/ui/UIMenuController.h"
#include "platform/ui/Signals.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace quill::platform::ui {

namespace {

void post(const char* name, const UIMenuController* controller)
{
    foundation::NotificationCenter::defaultCenter().postNotification(name, controller);
}

} // namespace

UIMenuController& UIMenuController::sharedMenuController()
{
    static UIMenuController controller;
    return controller;
}

const std::vector<UIMenuController::StandardAction>& UIMenuController::standardActions()
{
    static const std::vector<StandardAction> actions = {
        {"cut:", "Cut"}, {"copy:", "Copy"}, {"paste:", "Paste"}, {"select:", "Select"}, {"selectAll:", "Select All"},
        {"delete:", "Delete"},
    };
    return actions;
}

// The entries the responder chain from `target` answers now: the standard commands, then the
// custom items, each sending its action to whoever answers it when chosen.
std::shared_ptr<GMenuBinding> UIMenuController::makeMenu(UIView& target)
{
    std::weak_ptr<UIView> weakTarget = target.sharedAs<UIView>();
    shownTitles_.clear();
    auto entry = [&](const std::string& title, const std::string& action,
                     std::vector<std::shared_ptr<UIMenuElement>>& into) {
        if (action.empty() || !target.targetForAction(action, this))
            return;
        shownTitles_.push_back(title);
        into.push_back(UIAction::actionWithTitle(title, "", action, [this, weakTarget, action](UIAction&) {
            auto view = weakTarget.lock();
            if (UIResponder* responder = view ? view->targetForAction(action, this) : nullptr)
                responder->performAction(action, this);
        }));
    };
    std::vector<std::shared_ptr<UIMenuElement>> standard, custom;
    for (const StandardAction& s : standardActions())
        entry(localizedStringForKey(s.title, s.title, ""), s.action, standard);
    for (const UIMenuItem& item : items_)
        entry(item.title, item.action, custom);
    std::vector<std::shared_ptr<UIMenuElement>> sections;
    for (auto* section : {&standard, &custom})
        if (!section->empty())
            sections.push_back(UIMenu::menuWithTitle("", "", "", UIMenuOptionsDisplayInline, std::move(*section)));
    return std::make_shared<GMenuBinding>(UIMenu::menuWithChildren(std::move(sections)), this);
}

void UIMenuController::showMenuFromView(const std::shared_ptr<UIView>& targetView, CGRect targetRect)
{
    if (!targetView || !targetView->window())
        return;
    hideMenu();
    present(*targetView, targetRect);
}

void UIMenuController::present(UIView& target, CGRect targetRect)
{
    post(UIMenuControllerWillShowMenuNotification, this);
    UIWindow* window = target.window(); // an observer may have moved things
    auto binding = window ? makeMenu(target) : nullptr;
    if (!binding || shownTitles_.empty()) {
        shownTitles_.clear();
        post(UIMenuControllerWillHideMenuNotification, this);
        post(UIMenuControllerDidHideMenuNotification, this);
        return;
    }
    target_ = target.sharedAs<UIView>();
    binding_ = binding;

    // Popovers hang off the window's own view widget, which presents them at each layout.
    popover_ = GTK_POPOVER(g_object_ref_sink(gtk_popover_menu_new_from_model(binding->model())));
    binding->insertInto(GTK_WIDGET(popover_));
    gtk_widget_set_parent(GTK_WIDGET(popover_), window->widget());
    CGPoint origin = target.bounds().origin;
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(targetRect.origin.x - origin.x),
                                              static_cast<float>(targetRect.origin.y - origin.y));
    graphene_point_t out = in;
    if (!gtk_widget_compute_point(target.widget(), window->widget(), &in, &out))
        out = in;
    GdkRectangle pointing{static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y)),
                          std::max(1, static_cast<int>(std::lround(targetRect.size.width))),
                          std::max(1, static_cast<int>(std::lround(targetRect.size.height)))};
    gtk_popover_set_pointing_to(popover_, &pointing);
    gtk_popover_set_position(popover_, GTK_POS_TOP);
    g_signal_connect_swapped(popover_, "closed", detail::signalHandler(+[](UIMenuController* self) { self->closed(); }),
                             this);
    // Its window may close under it, which GTK does not count as closing the menu.
    g_signal_connect(popover_, "notify::root", detail::signalHandler(+[](GtkWidget* popover, GParamSpec*, UIMenuController* self) {
                         if (!gtk_widget_get_root(popover))
                             self->closed();
                     }),
                     this);
    gtk_popover_popup(popover_);
    post(UIMenuControllerDidShowMenuNotification, this);
}

void UIMenuController::hideMenu()
{
    if (!popover_)
        return;
    gtk_popover_popdown(popover_);
    closed(); // GTK says nothing when it was not on screen yet
}

void UIMenuController::closed()
{
    if (!popover_)
        return;
    teardown();
    post(UIMenuControllerWillHideMenuNotification, this);
    post(UIMenuControllerDidHideMenuNotification, this);
}

// GTK may still be inside the popover's own signal (a chosen entry is activated after the menu
// closes), so the popover and its actions go at the next turn. The popover is held until then
// (its window may have gone with it already).
void UIMenuController::teardown()
{
    GtkPopover* popover = popover_;
    popover_ = nullptr;
    g_signal_handlers_disconnect_by_data(popover, this);
    std::shared_ptr<GMenuBinding> binding = std::move(binding_);
    foundation::dispatchAsyncMain([popover, binding] {
        if (gtk_widget_get_parent(GTK_WIDGET(popover)))
            gtk_widget_unparent(GTK_WIDGET(popover));
        g_object_unref(popover);
    });
    shownTitles_.clear();
    target_.reset();
}

void UIMenuController::update()
{
    auto target = target_.lock();
    if (!popover_ || !target) {
        hideMenu();
        return;
    }
    auto binding = makeMenu(*target);
    if (shownTitles_.empty()) {
        hideMenu();
        return;
    }
    gtk_widget_insert_action_group(GTK_WIDGET(popover_), binding_->prefix().c_str(), nullptr);
    binding->insertInto(GTK_WIDGET(popover_));
    gtk_popover_menu_set_menu_model(GTK_POPOVER_MENU(popover_), binding->model());
    // The old entries' actions may be running (an editor updates the menu from its action).
    foundation::dispatchAsyncMain([old = std::move(binding_)] {});
    binding_ = binding;
}

std::vector<std::string> UIMenuController::visibleItemTitles() const { return shownTitles_; }

bool UIMenuController::chooseItemWithTitle(const std::string& title)
{
    std::shared_ptr<GMenuBinding> binding = binding_;
    std::shared_ptr<UIAction> action = binding ? binding->actionWithTitle(title) : nullptr;
    if (!action)
        return false;
    // As a click: the menu closes, then the entry's action runs.
    std::string name = binding->actionNameFor(action.get());
    hideMenu();
    g_action_group_activate_action(binding->actionGroup(), name.substr(binding->prefix().size() + 1).c_str(), nullptr);
    return true;
}

} // namespace quill::platform::ui
