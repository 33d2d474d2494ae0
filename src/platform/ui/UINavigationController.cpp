/*
 * Keeps a stack of child view controllers and shows the last of them between an Adwaita header bar
 * and a toolbar. The child list is itself the stack: push, pop and replacement edit it, then call
 * show, which swaps the views in container_, hands over the toolbar items and has
 * updateNavigationBar rebuild the bar. The widgets are made in loadView, so earlier changes touch
 * just the list and the hidden flags, and the show that ends loadView catches up. The top
 * controller's navigation item also triggers a bar rebuild through its change observer.
 */
#include "platform/ui/UINavigationController.h"
#include "platform/ui/Signals.h"

#include "platform/ui/Localization.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIView.h"

#include <adwaita.h>

#include <algorithm>

namespace quill::platform::ui {

namespace {

// Takes a widget out of wherever it is (a bar's box, another bar).
void detachWidget(GtkWidget* widget)
{
    // GTK widgets have one parent at a time, so a widget must leave its old one before it is
    // packed again.
    if (gtk_widget_get_parent(widget))
        gtk_widget_unparent(widget);
}

} // namespace

UINavigationController::UINavigationController() = default;

UINavigationController::UINavigationController(std::shared_ptr<UIViewController> root)
{
    if (root)
        addChildViewController(root);
}

UINavigationController::~UINavigationController()
{
    // The item is shared and may outlive this controller, while its observer holds a raw `this`.
    if (observedItem_)
        observedItem_->setChangeObserver(nullptr);
    // Null when the view was never loaded. The packed widgets leave the bar while our reference
    // still keeps it alive.
    if (header_) {
        clearBar();
        g_object_unref(header_);
    }
    if (backButton_)
        g_object_unref(backButton_);
}

void UINavigationController::loadView()
{
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Our own reference, apart from the box's, so that the destructor can still empty the bar.
    header_ = GTK_WIDGET(g_object_ref_sink(adw_header_bar_new()));
    gtk_box_append(GTK_BOX(box_), header_);
    container_ = std::make_shared<UIView>();
    container_->setHostResponder(this);
    gtk_widget_set_vexpand(container_->widget(), TRUE);
    gtk_widget_set_hexpand(container_->widget(), TRUE);
    gtk_box_append(GTK_BOX(box_), container_->widget());
    toolbar_ = std::make_shared<UIToolbar>();
    gtk_box_append(GTK_BOX(box_), toolbar_->widget());
    // Applies the flags that the setters stored before there were widgets; by default the bar
    // shows and the toolbar does not.
    toolbar_->setHidden(toolbarHidden_);
    gtk_widget_set_visible(header_, !barHidden_);

    // Held by our own reference because clearBar takes the button out at each rebuild, which would
    // otherwise drop the last one.
    backButton_ = GTK_WIDGET(g_object_ref_sink(gtk_button_new_from_icon_name("go-previous-symbolic")));
    g_signal_connect_swapped(backButton_, "clicked", detail::signalHandler(+[](UINavigationController* self) {
                                 self->popViewControllerAnimated(true);
                             }),
                             this);

    class NavigationView : public UIView {
    public:
        explicit NavigationView(GtkWidget* box) { setContentWidget(box); }
    };
    setView(std::make_shared<NavigationView>(box_));
    // Shows whatever was put on the stack before loading; there is no previous view to take out.
    show(nullptr, false);
}

GtkWidget* UINavigationController::navigationBar()
{
    // Asking for the view first gets it loaded; until then header_ is null.
    view();
    return header_;
}

UIToolbar* UINavigationController::toolbar()
{
    view();
    return toolbar_.get();
}

UIViewController* UINavigationController::topViewController() const
{
    return viewControllers().empty() ? nullptr : viewControllers().back().get();
}

UIViewController* UINavigationController::visibleViewController() const
{
    // A presented controller takes precedence over the stack.
    if (presentedViewController())
        return presentedViewController().get();
    return topViewController();
}

std::vector<UIViewController*> UINavigationController::childrenForAppearance() const
{
    // Controllers lower in the stack are not on screen, so they are left out.
    if (UIViewController* top = topViewController())
        return {top};
    return {};
}

void UINavigationController::pushViewController(std::shared_ptr<UIViewController> controller, bool animated)
{
    // A controller can be in the stack once; pushing one that is already there does nothing.
    if (!controller || controller->parentViewController() == this)
        return;
    UIViewController* previous = topViewController();
    // Read once, so that the begin and end calls stay paired. With A on top, pushing B gives: A
    // begins to disappear, B begins to appear, the views swap, A ends, B ends.
    bool visible = isVisible();
    if (visible && previous)
        previous->beginAppearanceTransition(false, animated);
    addChildViewController(controller);
    if (visible)
        controller->beginAppearanceTransition(true, animated);
    show(previous, animated);
    if (visible) {
        if (previous)
            previous->endAppearanceTransition();
        controller->endAppearanceTransition();
    }
}

std::shared_ptr<UIViewController> UINavigationController::popViewControllerAnimated(bool animated)
{
    // The root is not popped; the caller gets null instead.
    if (viewControllers().size() < 2)
        return nullptr;
    // This reference keeps the controller alive once the stack lets go of it, through its end call
    // and the return.
    std::shared_ptr<UIViewController> top = viewControllers().back();
    bool visible = isVisible();
    if (visible)
        top->beginAppearanceTransition(false, animated);
    top->removeFromParentViewController();
    UIViewController* next = topViewController();
    if (visible)
        next->beginAppearanceTransition(true, animated);
    // The popped controller is passed as the previous one, so its view leaves the container.
    show(top.get(), animated);
    if (visible) {
        top->endAppearanceTransition();
        next->endAppearanceTransition();
    }
    return top;
}

void UINavigationController::popToRootViewControllerAnimated(bool animated)
{
    // Goes one step at a time: from A, B, C it pops C and then B, each with its own transition,
    // and a loaded controller's delegate hears of B before A.
    while (viewControllers().size() > 1)
        popViewControllerAnimated(animated);
}

void UINavigationController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated)
{
    // Held strongly, as the old top may lose its place in the stack below but is still needed for
    // its end call.
    std::shared_ptr<UIViewController> previous = viewControllers().empty() ? nullptr : viewControllers().back();
    bool visible = isVisible();
    // Replacing A, B with C, B keeps B on top: B gets no appearance calls and its view stays in
    // place, but the bar is rebuilt.
    bool topChanges = controllers.empty() || controllers.back() != previous;
    if (visible && previous && topChanges)
        previous->beginAppearanceTransition(false, animated);
    // The whole list is refilled so that its order matches the new one. `controllers` is a copy,
    // which keeps the reused ones alive meanwhile, even if the caller passed viewControllers().
    while (!childViewControllers().empty())
        childViewControllers().back()->removeFromParentViewController();
    for (auto& controller : controllers)
        addChildViewController(controller);
    UIViewController* top = topViewController();
    if (visible && top && topChanges)
        top->beginAppearanceTransition(true, animated);
    show(previous.get(), animated);
    if (visible && topChanges) {
        if (previous)
            previous->endAppearanceTransition();
        if (top)
            top->endAppearanceTransition();
    }
}

// Puts the top controller's view below the bar and its item into the bar.
void UINavigationController::show(UIViewController* previous, bool animated)
{
    // Not loaded yet; loadView calls this again when the container exists.
    if (!container_)
        return;
    UIViewController* top = topViewController();
    if (top && delegate_)
        delegate_->willShowViewController(*this, *top, animated);
    // Asking isViewLoaded first avoids loading a view just to remove it. A view that has since
    // moved to another superview is left there.
    if (previous && previous != top && previous->isViewLoaded() &&
        previous->view()->superview() == container_.get())
        previous->view()->removeFromSuperview();
    if (top) {
        auto view = top->view();
        // The view is already in place when the top has not changed.
        if (view->superview() != container_.get()) {
            // Starts at the container's full size; the mask below keeps it filling the container
            // when that resizes.
            view->setFrame({{0, 0}, container_->bounds().size});
            container_->addSubview(view);
            view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        }
        toolbar_->setItems(top->toolbarItems());
    }
    updateNavigationBar();
    if (top && delegate_)
        delegate_->didShowViewController(*this, *top, animated);
}

void UINavigationController::toolbarItemsChanged(UIViewController& controller)
{
    // Items of a controller further down are ignored here, since show reads them when it becomes
    // the top.
    if (toolbar_ && &controller == topViewController())
        toolbar_->setItems(controller.toolbarItems());
}

void UINavigationController::setNavigationBarHidden(bool hidden, bool)
{
    // Remembered even without a bar, for loadView to apply. The animated flag has no effect.
    barHidden_ = hidden;
    if (header_)
        gtk_widget_set_visible(header_, !hidden);
}

void UINavigationController::setToolbarHidden(bool hidden, bool)
{
    toolbarHidden_ = hidden;
    if (toolbar_)
        toolbar_->setHidden(hidden);
}

void UINavigationController::clearBar()
{
    for (GtkWidget* widget : packed_)
        if (gtk_widget_get_parent(widget))
            adw_header_bar_remove(ADW_HEADER_BAR(header_), widget);
    // These lists hold plain pointers, not references, so they are emptied along with the bar.
    packed_.clear();
    shownBackButton_.clear();
    // Also lets go of the title box made by the last rebuild, with the centre items in it. Without
    // a title widget, Adwaita shows the window's title.
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), nullptr);
}

void UINavigationController::updateNavigationBar()
{
    if (!header_)
        return;
    clearBar();
    UIViewController* top = topViewController();
    std::shared_ptr<UINavigationItem> item = top ? top->navigationItem() : nullptr;
    // The observer moves only when another item comes on top; when the item itself reported a
    // change, its observer stays as it is.
    if (observedItem_ != item) {
        if (observedItem_)
            observedItem_->setChangeObserver(nullptr);
        observedItem_ = item;
        if (item)
            item->setChangeObserver([this] { updateNavigationBar(); });
    }
    if (!item)
        return;

    // Widgets packed at the start line up from left to right in call order. Recording them lets
    // clearBar find them.
    auto packStart = [&](GtkWidget* widget) {
        detachWidget(widget);
        adw_header_bar_pack_start(ADW_HEADER_BAR(header_), widget);
        packed_.push_back(widget);
    };
    // Each widget packed at the end goes to the left of those packed there before.
    auto packEnd = [&](GtkWidget* widget) {
        detachWidget(widget);
        adw_header_bar_pack_end(ADW_HEADER_BAR(header_), widget);
        packed_.push_back(widget);
    };

    // Start: the back button (unless hidden or replaced by left items), left items, leading groups.
    const auto& controllers = viewControllers();
    // With two controllers and one left item, the back button goes unless the item supplements it;
    // then the button comes first and the item after it.
    bool back = controllers.size() > 1 && !item->hidesBackButton() &&
                (item->leftBarButtonItems().empty() || item->leftItemsSupplementBackButton());
    if (back) {
        // The controller a pop would return to: index 1 in a stack of three.
        UIViewController* previous = controllers[controllers.size() - 2].get();
        std::string title = previous->navigationItem()->backButtonTitle();
        if (title.empty())
            title = previous->navigationItem()->title();
        // Falls back from the back title to the controller's title, then to a localized "Back".
        gtk_widget_set_tooltip_text(backButton_, title.empty() ? NSLocalizedString("Back", "").c_str() : title.c_str());
        packStart(backButton_);
        shownBackButton_.push_back(backButton_);
    }
    for (const auto& barItem : item->leftBarButtonItems())
        packStart(barItem->widget());
    for (const auto& group : item->leadingItemGroups())
        if (!group->isHidden())
            for (const auto& barItem : group->barButtonItems())
                packStart(barItem->widget());

    // End: the first right item outermost; trailing groups read from left to right.
    for (const auto& barItem : item->rightBarButtonItems())
        packEnd(barItem->widget());
    const auto& trailing = item->trailingItemGroups();
    // Walked backwards because packing runs inward from the edge. Right items r1, r2 and groups
    // {a, b}, {c} are packed as r1, r2, c, b, a and read a b c r2 r1.
    for (auto group = trailing.rbegin(); group != trailing.rend(); ++group)
        if (!(*group)->isHidden())
            for (auto barItem = (*group)->barButtonItems().rbegin(); barItem != (*group)->barButtonItems().rend(); ++barItem)
                packEnd((*barItem)->widget());

    // Middle: the title view, or the title (plain text) with the centre groups.
    GtkWidget* title = nullptr;
    // A title view takes the whole middle, so the centre groups are not shown with it.
    if (item->titleView()) {
        title = item->titleView()->widget();
        detachWidget(title);
    } else {
        title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_text(GTK_LABEL(label), item->title().c_str());
        // A long title is cut with an ellipsis, which lets the label shrink.
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_widget_add_css_class(label, "title");
        gtk_box_append(GTK_BOX(title), label);
        for (const auto& group : item->centerItemGroups())
            if (!group->isHidden())
                for (const auto& barItem : group->barButtonItems()) {
                    // Not recorded in packed_: these widgets sit in the title box and go when it
                    // is replaced.
                    detachWidget(barItem->widget());
                    gtk_box_append(GTK_BOX(title), barItem->widget());
                }
    }
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header_), title);
}

} // namespace quill::platform::ui
