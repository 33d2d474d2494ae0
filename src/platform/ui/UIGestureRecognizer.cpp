/*
 * Wraps GTK gestures as recognizers with a state, a location and a list of actions. The handler
 * that starts a gesture asks mayBegin and then calls transition, which stores the state and runs
 * the actions. Long press, pinch and pan go through Began to an end, and their later signals count
 * only while the gesture is under way; tap and swipe go straight to Ended. The simulate methods
 * drive the handlers by emitting the GTK signals themselves.
 */
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/Signals.h"

#include "platform/ui/UIView.h"

#include <cmath>
#include <cstdarg>

namespace quill::platform::ui {

namespace {

// A swipe slower than this, in points per second, is not one.
constexpr double kMinimumSwipeVelocity = 300;
// GTK's long press waits its default time times a factor; the default is half a second.
constexpr double kGtkLongPressSeconds = 0.5;

} // namespace

UIGestureRecognizer::UIGestureRecognizer(GtkGesture* gesture, Action action)
    : controller_(GTK_EVENT_CONTROLLER(g_object_ref(gesture)))
{
    g_object_unref(gesture); // the reference taken above is the only one kept
    if (action)
        actions_.push_back(std::move(action));
}

UIGestureRecognizer::~UIGestureRecognizer()
{
    // The handlers hold this object as a raw pointer to a derived type whose part is already
    // destroyed here, so they go before detach touches the gesture.
    g_signal_handlers_disconnect_by_data(controller_, this);
    detach();
    g_object_unref(controller_);
}

void UIGestureRecognizer::addTarget(Action action)
{
    if (action)
        actions_.push_back(std::move(action));
}

void UIGestureRecognizer::setEnabled(bool enabled)
{
    enabled_ = enabled;
    // A gesture under way is ended before the reset. Its state is Possible by then, so signals
    // that the reset may send are ignored and the actions see one Cancelled.
    if (!enabled && (state_ == UIGestureRecognizerState::Began || state_ == UIGestureRecognizerState::Changed))
        transition(UIGestureRecognizerState::Cancelled, location_);
    gtk_event_controller_reset(controller_);
}

void UIGestureRecognizer::attach(UIView* view)
{
    view_ = view;
    // The widget takes over the reference passed to it, and the recognizer keeps its own.
    gtk_widget_add_controller(view->widget(), GTK_EVENT_CONTROLLER(g_object_ref(controller_)));
}

void UIGestureRecognizer::detach()
{
    if (!view_)
        return;
    // Needs the view's widget, so the view must still exist when the recognizer is detached.
    gtk_widget_remove_controller(view_->widget(), controller_);
    view_ = nullptr;
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const
{
    if (!view_ || view == view_)
        return location_;
    return view_->convertPoint(location_, view);
}

// Gate for the start of a gesture. The delegate is asked about the touch first, and about
// beginning only if it allowed that; without a delegate both count as yes.
bool UIGestureRecognizer::mayBegin(CGPoint location)
{
    if (!enabled_ || !view_)
        return false;
    if (delegate_ && (!delegate_->gestureRecognizerShouldReceiveTouch(*this, location) ||
                      !delegate_->gestureRecognizerShouldBegin(*this)))
        return false;
    return true;
}

void UIGestureRecognizer::transition(UIGestureRecognizerState state, CGPoint location)
{
    state_ = state;
    location_ = location;
    auto actions = actions_; // an action may add targets
    for (auto& action : actions)
        action(*this);
    // Tests the state passed in, not state_, which an action may have changed. If an action
    // disables the recognizer during Changed, the nested Cancelled already leaves Possible, and
    // this call keeps it.
    if (state == UIGestureRecognizerState::Ended || state == UIGestureRecognizerState::Cancelled ||
        state == UIGestureRecognizerState::Failed)
        state_ = UIGestureRecognizerState::Possible;
}

// The arguments are read by the signal's own parameter types, so they must match exactly: an int
// where a double is expected would be misread. An unknown signal name emits nothing.
void UIGestureRecognizer::emit(const char* signal, ...)
{
    va_list args;
    va_start(args, signal);
    guint id = 0;
    GQuark detail = 0;
    if (g_signal_parse_name(signal, G_OBJECT_TYPE(controller_), &id, &detail, FALSE))
        g_signal_emit_valist(controller_, id, detail, args);
    va_end(args);
}

// ---- Tap -----------------------------------------------------------------------------------

UITapGestureRecognizer::UITapGestureRecognizer(Action action) : UIGestureRecognizer(gtk_gesture_click_new(), std::move(action))
{
    // A swapped connection passes the recognizer first and the gesture last; the handler leaves
    // out that last argument. The count must match exactly: with two taps required, release 1 does
    // nothing, release 2 ends the gesture and release 3 does nothing.
    g_signal_connect_swapped(controller(), "released",
                             detail::signalHandler(+[](UITapGestureRecognizer* self, int presses, double x, double y) {
                                 if (presses == self->taps_ && self->mayBegin({x, y}))
                                     self->transition(UIGestureRecognizerState::Ended, {x, y});
                             }),
                             this);
}

void UITapGestureRecognizer::simulateTap(CGPoint location, int taps)
{
    if (taps <= 0)
        taps = taps_;
    for (int n = 1; n <= taps; ++n) {
        emit("pressed", n, location.x, location.y);
        emit("released", n, location.x, location.y);
    }
}

// ---- Long press ----------------------------------------------------------------------------

UILongPressGestureRecognizer::UILongPressGestureRecognizer(Action action)
    : UIGestureRecognizer(gtk_gesture_long_press_new(), std::move(action))
{
    g_signal_connect_swapped(controller(), "pressed", detail::signalHandler(+[](UILongPressGestureRecognizer* self, double x, double y) {
                                 if (self->mayBegin({x, y}))
                                     self->transition(UIGestureRecognizerState::Began, {x, y});
                             }),
                             this);
    // GTK also ends a press that was too short or was refused; the state is not Began then, and
    // nothing is reported. The location is still that of the press, since movement is not tracked.
    g_signal_connect_swapped(controller(), "end", detail::signalHandler(+[](UILongPressGestureRecognizer* self, GdkEventSequence*) {
                                 if (self->state() == UIGestureRecognizerState::Began)
                                     self->transition(UIGestureRecognizerState::Ended, self->locationInView(self->view()));
                             }),
                             this);
    g_signal_connect_swapped(controller(), "cancelled", detail::signalHandler(+[](UILongPressGestureRecognizer* self) {
                                 if (self->state() == UIGestureRecognizerState::Began)
                                     self->transition(UIGestureRecognizerState::Cancelled,
                                                      self->locationInView(self->view()));
                             }),
                             this);
}

void UILongPressGestureRecognizer::setMinimumPressDuration(double seconds)
{
    minimumPressDuration_ = seconds > 0 ? seconds : 0.5;
    // A press of 0.75 seconds gives a factor of 0.75 / 0.5 = 1.5.
    gtk_gesture_long_press_set_delay_factor(GTK_GESTURE_LONG_PRESS(controller()),
                                            minimumPressDuration_ / kGtkLongPressSeconds);
}

void UILongPressGestureRecognizer::simulateLongPress(CGPoint location)
{
    emit("pressed", location.x, location.y);
    emit("end", static_cast<GdkEventSequence*>(nullptr));
}

// ---- Pinch ---------------------------------------------------------------------------------

UIPinchGestureRecognizer::UIPinchGestureRecognizer(Action action) : UIGestureRecognizer(gtk_gesture_zoom_new(), std::move(action))
{
    // The centre between the fingers becomes the location for the whole pinch. A refused pinch
    // stays in Possible, which makes the two handlers below ignore the rest of it.
    g_signal_connect_swapped(controller(), "begin", detail::signalHandler(+[](UIPinchGestureRecognizer* self, GdkEventSequence*) {
                                 double x = 0, y = 0;
                                 gtk_gesture_get_bounding_box_center(GTK_GESTURE(self->controller()), &x, &y);
                                 if (self->mayBegin({x, y})) {
                                     self->scale_ = 1;
                                     self->transition(UIGestureRecognizerState::Began, {x, y});
                                 }
                             }),
                             this);
    g_signal_connect_swapped(controller(), "scale-changed", detail::signalHandler(+[](UIPinchGestureRecognizer* self, double scale) {
                                 if (self->state() != UIGestureRecognizerState::Began &&
                                     self->state() != UIGestureRecognizerState::Changed)
                                     return;
                                 // GTK measures the scale from the start of the pinch, not from
                                 // the last change, so it replaces the old value instead of
                                 // multiplying it.
                                 self->scale_ = scale;
                                 self->transition(UIGestureRecognizerState::Changed, self->locationInView(self->view()));
                             }),
                             this);
    g_signal_connect_swapped(controller(), "end", detail::signalHandler(+[](UIPinchGestureRecognizer* self, GdkEventSequence*) {
                                 if (self->state() == UIGestureRecognizerState::Began ||
                                     self->state() == UIGestureRecognizerState::Changed)
                                     self->transition(UIGestureRecognizerState::Ended, self->locationInView(self->view()));
                             }),
                             this);
}

// Does the work of the begin handler itself, as there are no fingers to take a centre from. Scales
// of 1.2 and 1.5 give Began at 1, Changed at 1.2 and at 1.5, and Ended with 1.5 still set.
void UIPinchGestureRecognizer::simulatePinch(CGPoint location, const std::vector<double>& scales)
{
    if (!mayBegin(location))
        return;
    scale_ = 1;
    transition(UIGestureRecognizerState::Began, location);
    for (double scale : scales)
        emit("scale-changed", scale);
    emit("end", static_cast<GdkEventSequence*>(nullptr));
}

// ---- Pan -----------------------------------------------------------------------------------

UIPanGestureRecognizer::UIPanGestureRecognizer(Action action) : UIGestureRecognizer(gtk_gesture_drag_new(), std::move(action))
{
    g_signal_connect_swapped(controller(), "drag-begin", detail::signalHandler(+[](UIPanGestureRecognizer* self, double x, double y) {
                                 if (!self->mayBegin({x, y}))
                                     return;
                                 self->start_ = {x, y};
                                 self->translation_ = self->offset_ = {0, 0};
                                 self->transition(UIGestureRecognizerState::Began, {x, y});
                             }),
                             this);
    g_signal_connect_swapped(controller(), "drag-update", detail::signalHandler(+[](UIPanGestureRecognizer* self, double dx, double dy) {
                                 self->moved(dx, dy, UIGestureRecognizerState::Changed);
                             }),
                             this);
    g_signal_connect_swapped(controller(), "drag-end", detail::signalHandler(+[](UIPanGestureRecognizer* self, double dx, double dy) {
                                 self->moved(dx, dy, UIGestureRecognizerState::Ended);
                             }),
                             this);
}

// An update and the end of a drag both move the translation; the end ends the gesture.
void UIPanGestureRecognizer::moved(double dx, double dy, UIGestureRecognizerState state)
{
    // Ignores the rest of a drag that was refused or has been cancelled.
    if (this->state() != UIGestureRecognizerState::Began && this->state() != UIGestureRecognizerState::Changed)
        return;
    translation_ = {dx, dy};
    // GTK gives offsets from the start, so they are added to it and not to the last location:
    // start (10, 20) and offset (5, -3) give (15, 17).
    transition(state, {start_.x + dx, start_.y + dy});
}

CGPoint UIPanGestureRecognizer::translationInView(const UIView*) const
{
    return {translation_.x - offset_.x, translation_.y - offset_.y};
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView*)
{
    // Moves the zero point and leaves GTK's value alone. Set to 0 at a drag of 30, the offset is
    // 30, and the next update at 45 reads as 15.
    offset_ = {translation_.x - translation.x, translation_.y - translation.y};
}

void UIPanGestureRecognizer::simulatePan(CGPoint start, const std::vector<CGPoint>& translations)
{
    emit("drag-begin", start.x, start.y);
    // The last translation goes out as the end, not as an update: (5, 0) and (12, 0) give Began,
    // Changed at 5 and Ended at 12.
    for (std::size_t i = 0; i < translations.size(); ++i)
        emit(i + 1 == translations.size() ? "drag-end" : "drag-update", translations[i].x, translations[i].y);
    if (translations.empty())
        emit("drag-end", 0.0, 0.0);
}

// ---- Swipe ---------------------------------------------------------------------------------

UISwipeGestureRecognizer::UISwipeGestureRecognizer(Action action) : UIGestureRecognizer(gtk_gesture_swipe_new(), std::move(action))
{
    g_signal_connect_swapped(controller(), "swipe", detail::signalHandler(+[](UISwipeGestureRecognizer* self, double vx, double vy) {
                                 unsigned direction = 0;
                                 // The faster axis decides, with a tie going to the horizontal:
                                 // (400, -350) is a swipe right, while (250, 100) is too slow and
                                 // leaves 0.
                                 if (std::fabs(vx) >= std::fabs(vy) && std::fabs(vx) >= kMinimumSwipeVelocity)
                                     direction = vx > 0 ? UISwipeGestureRecognizerDirectionRight
                                                        : UISwipeGestureRecognizerDirectionLeft;
                                 else if (std::fabs(vy) > std::fabs(vx) && std::fabs(vy) >= kMinimumSwipeVelocity)
                                     direction = vy > 0 ? UISwipeGestureRecognizerDirectionDown
                                                        : UISwipeGestureRecognizerDirectionUp;
                                 // When no touch is active, as with an emitted swipe, the location
                                 // stays (0, 0).
                                 double x = 0, y = 0;
                                 if (gtk_gesture_is_active(GTK_GESTURE(self->controller())))
                                     gtk_gesture_get_bounding_box_center(GTK_GESTURE(self->controller()), &x, &y);
                                 // direction_ is a set of bits, so one recognizer can accept
                                 // several directions. A direction of 0 matches none, and the
                                 // delegate is then not asked.
                                 if ((direction & self->direction_) && self->mayBegin({x, y}))
                                     self->transition(UIGestureRecognizerState::Ended, {x, y});
                             }),
                             this);
}

void UISwipeGestureRecognizer::simulateSwipe(CGPoint velocity) { emit("swipe", velocity.x, velocity.y); }

} // namespace quill::platform::ui
