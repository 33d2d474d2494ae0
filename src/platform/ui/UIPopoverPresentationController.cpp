/*
 * Shows a view controller's view in a GtkPopover hung from the presenter's window and takes it
 * down again. show() builds a new popover each time, settles where it points and how outside
 * clicks are handled, lets the delegate prepare, then pops it up; hide() undoes this and silences
 * the signals first. A person's close arrives either from GTK's "closed" signal or from the click
 * watcher used with pass-through views, and both lead to closedByPerson(), which asks the delegate
 * before dismissing. A non-null popover_ means shown.
 */
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/Signals.h"

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cmath>

namespace quill::platform::ui {

namespace {

// The popover's side of the anchor for the first permitted arrow direction: an arrow that
// points up sits on a popover below the anchor.
struct Side {
    unsigned arrow;
    GtkPositionType position;
};
// The order is the priority: show() takes the first entry whose arrow bit is permitted.
constexpr Side kSides[] = {
    {UIPopoverArrowDirectionUp, GTK_POS_BOTTOM},
    {UIPopoverArrowDirectionDown, GTK_POS_TOP},
    {UIPopoverArrowDirectionLeft, GTK_POS_RIGHT},
    {UIPopoverArrowDirectionRight, GTK_POS_LEFT},
};

} // namespace

UIPopoverPresentationController::UIPopoverPresentationController(UIViewController& presented) : presented_(presented) {}

// The signal handlers hold a raw pointer to this object, so they must be disconnected before it
// goes.
UIPopoverPresentationController::~UIPopoverPresentationController() { hide(); }

std::vector<std::shared_ptr<UIView>> UIPopoverPresentationController::passthroughViews() const
{
    // The views are held weakly; those already destroyed are left out, so a list of dead views
    // counts as no pass-through at all.
    std::vector<std::shared_ptr<UIView>> views;
    for (const auto& weak : passthrough_)
        if (auto view = weak.lock())
            views.push_back(std::move(view));
    return views;
}

void UIPopoverPresentationController::setPassthroughViews(const std::vector<std::shared_ptr<UIView>>& views)
{
    passthrough_.assign(views.begin(), views.end());
}

void UIPopoverPresentationController::show(UIViewController& presenter)
{
    // Showing again replaces the current popover, so at most one exists.
    hide();
    UIWindow* window = presenter.presentationWindow();
    std::shared_ptr<UIView> source = sourceView();
    // The bar item wins over the source view; with neither, the presenter's whole view is the
    // anchor.
    GtkWidget* anchor = barButtonItem_ ? barButtonItem_->widget()
                        : source      ? source->widget()
                                      : presenter.view()->widget();
    // Popovers hang off the window's own view widget, which presents them at each layout.
    GtkWidget* parent = window ? window->widget() : anchor;
    window_ = window ? GTK_WIDGET(window->gtkWindow()) : nullptr;

    popover_ = GTK_POPOVER(gtk_popover_new());
    gtk_widget_set_parent(GTK_WIDGET(popover_), parent);
    auto view = presented_.view();
    // A GTK widget has one parent at a time, so the view leaves its old place before it becomes
    // the popover's child.
    if (gtk_widget_get_parent(view->widget()))
        gtk_widget_unparent(view->widget());
    // A dimension that is not positive is left to GTK as -1: a preferred size of 320 by 0 requests
    // 320 by -1, a fixed width with natural height.
    CGSize size = presented_.preferredContentSize();
    if (size.width > 0 || size.height > 0)
        gtk_widget_set_size_request(view->widget(), size.width > 0 ? static_cast<int>(size.width) : -1,
                                    size.height > 0 ? static_cast<int>(size.height) : -1);
    gtk_popover_set_child(popover_, view->widget());

    // Where it points: the whole bar item, or the source rectangle of the source view.
    GdkRectangle pointing{0, 0, 1, 1};
    graphene_rect_t bounds;
    // GTK wants the rectangle in the parent's coordinates. If the conversion fails, the 1 by 1
    // rectangle at the parent's origin stays.
    if (barButtonItem_ && gtk_widget_compute_bounds(anchor, parent, &bounds)) {
        pointing = {static_cast<int>(bounds.origin.x), static_cast<int>(bounds.origin.y),
                    std::max(1, static_cast<int>(bounds.size.width)), std::max(1, static_cast<int>(bounds.size.height))};
    } else if (!barButtonItem_) {
        // Only the origin is converted; the size is used as given, rounded and at least 1. An
        // empty rectangle thus becomes a 1 by 1 point at the converted origin.
        CGRect rect = sourceRect_;
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(rect.origin.x), static_cast<float>(rect.origin.y));
        graphene_point_t out;
        if (gtk_widget_compute_point(anchor, parent, &in, &out))
            pointing = {static_cast<int>(std::lround(out.x)), static_cast<int>(std::lround(out.y)),
                        std::max(1, static_cast<int>(std::lround(rect.size.width))),
                        std::max(1, static_cast<int>(std::lround(rect.size.height)))};
    }
    gtk_popover_set_pointing_to(popover_, &pointing);
    // For Down and Left together (2 | 4 = 6), the Up bit does not match and Down does, so the
    // popover goes above the anchor. If no entry matches, Up and the bottom side remain.
    arrowDirection_ = UIPopoverArrowDirectionUp;
    GtkPositionType position = GTK_POS_BOTTOM;
    for (const Side& side : kSides)
        if (permitted_ & side.arrow) {
            arrowDirection_ = side.arrow;
            position = side.position;
            break;
        }
    gtk_popover_set_position(popover_, position);

    // Without pass-through views GTK closes it on a click outside; with them, a watcher on
    // the window decides.
    bool passthrough = !passthroughViews().empty();
    gtk_popover_set_autohide(popover_, !passthrough);
    if (passthrough && window_) {
        GtkGesture* click = gtk_gesture_click_new();
        // The capture phase sees the press before the widgets under it do, which lets
        // clickOutside() withhold it from them.
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(click), GTK_PHASE_CAPTURE);
        g_signal_connect_swapped(click, "pressed", detail::signalHandler(+[](UIPopoverPresentationController* self, int, double x, double y) {
                                     self->clickOutside(x, y);
                                 }),
                                 this);
        // outside_ keeps the creating reference and the window takes the extra one, so hide() can
        // still release the gesture after removing it.
        outside_ = GTK_EVENT_CONTROLLER(click);
        gtk_widget_add_controller(window_, GTK_EVENT_CONTROLLER(g_object_ref(click)));
    }
    g_signal_connect_swapped(popover_, "closed", detail::signalHandler(+[](UIPopoverPresentationController* self) {
                                 if (!self->hiding_)
                                     self->closedByPerson();
                             }),
                             this);
    // Called before the popup, so the delegate can still adjust popover(); the anchor and
    // permitted directions have been read by now.
    if (delegate_)
        delegate_->prepareForPopoverPresentation(*this);
    gtk_popover_popup(popover_);
}

void UIPopoverPresentationController::hide()
{
    if (!popover_)
        return;
    hiding_ = true;
    if (outside_) {
        g_signal_handlers_disconnect_by_data(outside_, this);
        if (window_)
            gtk_widget_remove_controller(window_, outside_);
        g_object_unref(outside_);
        outside_ = nullptr;
    }
    GtkPopover* popover = popover_;
    // Cleared before GTK is called, so code that runs during the teardown sees the popover as not
    // shown, and a nested hide() returns at once.
    popover_ = nullptr;
    // Disconnected before the popdown, whose "closed" signal would otherwise count as a person's
    // close.
    g_signal_handlers_disconnect_by_data(popover, this);
    gtk_popover_popdown(popover);
    // The view is detached first, so it is not torn down with the popover and can be shown again.
    gtk_popover_set_child(popover, nullptr);
    gtk_widget_unparent(GTK_WIDGET(popover));
    window_ = nullptr;
    arrowDirection_ = UIPopoverArrowDirectionUnknown;
    hiding_ = false;
}

bool UIPopoverPresentationController::isPassthrough(GtkWidget* target) const
{
    // The picked widget is usually deep inside a view, so descendants count as well as the view's
    // own widget.
    for (const auto& view : passthroughViews())
        if (target == view->widget() || gtk_widget_is_ancestor(target, view->widget()))
            return true;
    return false;
}

void UIPopoverPresentationController::clickOutside(double x, double y)
{
    if (!popover_ || !window_)
        return;
    GtkWidget* target = gtk_widget_pick(window_, x, y, GTK_PICK_DEFAULT);
    GtkWidget* popover = GTK_WIDGET(popover_);
    // The popover is itself a descendant of the window, so clicks within it also reach the watcher
    // and must be let through.
    if (target && (target == popover || gtk_widget_is_ancestor(target, popover)))
        return;
    if (target && isPassthrough(target))
        return;
    if (outside_)
        gtk_gesture_set_state(GTK_GESTURE(outside_), GTK_EVENT_SEQUENCE_CLAIMED); // the click only closes
    closedByPerson();
}

void UIPopoverPresentationController::simulateClickInWindow(CGPoint point)
{
    UIWindow* window = presented_.presentingViewController() ? presented_.presentingViewController()->presentationWindow()
                                                              : nullptr;
    if (!popover_ || !window_ || !window)
        return;
    // `point` is relative to the window's view widget, while clickOutside() picks in the
    // coordinates of the GTK window.
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(point.x), static_cast<float>(point.y));
    graphene_point_t out;
    if (!gtk_widget_compute_point(window->widget(), window_, &in, &out))
        return;
    clickOutside(out.x, out.y);
}

void UIPopoverPresentationController::closedByPerson()
{
    // After a refusal, a popover closed by GTK is popped up again; one reached through the click
    // watcher is still visible and needs nothing.
    if (delegate_ && !delegate_->popoverPresentationControllerShouldDismissPopover(*this)) {
        if (popover_ && !gtk_widget_get_visible(GTK_WIDGET(popover_)))
            gtk_popover_popup(popover_); // GTK closed it already: it stays
        return;
    }
    // The presenter lets go of the presented controller (and of this object with it).
    std::shared_ptr<UIViewController> keep = presented_.sharedAs<UIViewController>();
    // Copied so that the delegate is still told if the dismissal resets delegate_. The call comes
    // after the dismissal, when `keep` may be all that holds this object.
    UIPopoverPresentationControllerDelegate* delegate = delegate_;
    presented_.presentationClosedByUser();
    if (delegate)
        delegate->popoverPresentationControllerDidDismissPopover(*this);
}

} // namespace quill::platform::ui
