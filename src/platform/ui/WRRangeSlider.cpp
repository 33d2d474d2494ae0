/*
 * Holds a lower and an upper value apart and inside their bounds, converts between values and
 * horizontal positions, and lets a drag change them through that conversion. The control writes
 * its widget's size into the state before drawing or starting a drag, because the geometry is
 * computed from it. The drag handlers then call begin, move and end on the state, whose setters
 * request a redraw through one callback while value changes are announced through another. The
 * state is shared and can outlive the control, so the redraw callback is attached and detached
 * whenever the pairing changes.
 */
#include "platform/ui/WRRangeSlider.h"

#include "platform/ui/Signals.h"

#include <algorithm>
#include <cmath>

namespace quill::platform::ui {

namespace {

// Snapping to a step with a tolerance: a value that is a multiple of the step up to rounding
// (3.2 is 31.999999... steps of 0.1) stays where it is instead of moving one step.
double snap(double value, double step, bool up)
{
    // The step must not be zero; the setters test that first. With a step of 0.5, 1.3 is 2.6
    // steps, which becomes 1.0 going down and 1.5 going up.
    double steps = value / step;
    double nearest = std::round(steps);
    if (std::fabs(steps - nearest) < 1e-6)
        return nearest * step;
    return (up ? std::ceil(steps) : std::floor(steps)) * step;
}

bool grows(const CGRect& r, double slop, double x, double y)
{
    // The left and top edges count as inside, the right and bottom ones do not.
    return x >= r.minX() - slop && x < r.maxX() + slop && y >= r.minY() - slop && y < r.maxY() + slop;
}

} // namespace

// ---- Values -----------------------------------------------------------------------------------

void WRRangeSliderState::setLowerValue(double value)
{
    if (std::isnan(value))
        return;
    // The step in force is zero until a drag sets it, so values set before the first drag are not
    // snapped.
    if (stepInternal_ > 0)
        value = snap(value, stepInternal_, false);
    // Clamping follows snapping, so a bound that is no multiple of the step can leave the value
    // off the step. With an upper value of 10 and a minimum range of 3, a request for 9 gives 7.
    value = std::min(std::max(value, minimumValue), upper_ - minimumRange);
    if (maxLowerValue)
        value = std::min(value, *maxLowerValue);
    lower_ = value;
    needsLayout();
}

void WRRangeSliderState::setUpperValue(double value)
{
    if (std::isnan(value))
        return;
    if (stepInternal_ > 0)
        value = snap(value, stepInternal_, true);
    // The mirror of the lower setter: the distance to the lower value is applied after the
    // maximum, and minUpperValue after both.
    value = std::max(std::min(value, maximumValue), lower_ + minimumRange);
    if (minUpperValue)
        value = std::max(value, *minUpperValue);
    upper_ = value;
    needsLayout();
}

// The animated form moves the handles at once here (there is no animation to wait for) and
// sends its one event.
void WRRangeSliderState::setLowerValueUpperValue(double lower, double upper, bool animated)
{
    // The requests are compared as given, before snapping and clamping, so one that is clamped
    // back to the current value still sends an event.
    bool lowerSame = std::isnan(lower) || lower == lower_;
    bool upperSame = std::isnan(upper) || upper == upper_;
    if (!animated && lowerSame && upperSame)
        return;
    setLowerValue(lower);
    setUpperValue(upper);
    changed();
}

void WRRangeSliderState::changed()
{
    if (onValueChanged)
        onValueChanged();
}

void WRRangeSliderState::needsLayout()
{
    if (onNeedsLayout)
        onNeedsLayout();
}

// ---- Geometry ---------------------------------------------------------------------------------

CGRect WRRangeSliderState::handleRect(double value, double outset) const
{
    // Values run over the width less one handle. For a width of 320 and bounds 0 to 10, value 5
    // gives 300 * 0.5 = 150, so the lower frame starts at 136 and the upper one at 164.
    double fraction = static_cast<float>((value - minimumValue) / (maximumValue - minimumValue));
    double x = static_cast<float>((width - HandleWidth) * fraction) + outset;
    return CGRectMake(x, height / 2 - HandleHeight / 2, HandleWidth, HandleHeight);
}

CGRect WRRangeSliderState::lowerHandleRect() const { return handleRect(lower_, -HandleOutset); }
CGRect WRRangeSliderState::upperHandleRect() const { return handleRect(upper_, HandleOutset); }

CGRect WRRangeSliderState::trackRect() const
{
    double range = maximumValue - minimumValue;
    double from = (width - HandleWidth) * (lower_ - minimumValue) / range + HandleWidth / 2;
    double to = (width - HandleWidth) * (upper_ - minimumValue) / range + HandleWidth / 2;
    // Equal bounds divide by zero and give an infinity or NaN here; the empty rectangle tells the
    // drawing code to stop.
    if (!std::isfinite(from) || !std::isfinite(to))
        return {};
    return CGRectMake(from, height / 2 - TrackHeight / 2, to - from, TrackHeight);
}

CGRect WRRangeSliderState::trackBackgroundRect() const
{
    return CGRectMake(2, height / 2 - TrackHeight / 2, std::max(0.0, width - 4), TrackHeight);
}

// The inverse of the track's mapping: with a width of 320 and bounds 0 to 10, x = 160 gives 150 /
// 300 * 10 = 5. The step and maxLowerValue are left to setLowerValue.
double WRRangeSliderState::lowerValueForCenterX(double x) const
{
    double room = width - HandleWidth;
    // Written as negated comparisons so that NaN also ends here.
    if (!(room > 0) || !(maximumValue > minimumValue))
        return lower_;
    double value = (x - HandleWidth / 2) / room * (maximumValue - minimumValue) + minimumValue;
    return std::min(std::max(value, minimumValue), upper_ - minimumRange);
}

double WRRangeSliderState::upperValueForCenterX(double x) const
{
    double room = width - HandleWidth;
    if (!(room > 0) || !(maximumValue > minimumValue))
        return upper_;
    double value = (x - HandleWidth / 2) / room * (maximumValue - minimumValue) + minimumValue;
    return std::max(std::min(value, maximumValue), lower_ + minimumRange);
}

// ---- A drag -----------------------------------------------------------------------------------

// The touch offsets are measured from the centre of each value's position, not from the drawn
// handle (14 points beside it), so grabbing a handle does not move its value.
bool WRRangeSliderState::beginTracking(double x, double y)
{
    auto lower = lowerHandleRect();
    auto upper = upperHandleRect();
    // Both handles can be grabbed at once, but only when the value positions are less than two
    // points apart: the lower frame with its slop ends one point right of its value, and the upper
    // one starts one point left of its own. The first move then picks one.
    lowerOn_ = grows(lower, TouchSlop, x, y);
    upperOn_ = grows(upper, TouchSlop, x, y);
    if (lowerOn_)
        lowerTouchOffset_ = x - (lower.minX() + HandleWidth / 2 + HandleOutset);
    if (upperOn_)
        upperTouchOffset_ = x - (upper.minX() + HandleWidth / 2 - HandleOutset);
    // Without continuous stepping the values follow the pointer freely until endTracking snaps
    // them.
    stepInternal_ = stepValueContinuously ? stepValue : 0;
    needsLayout();
    return lowerOn_ || upperOn_;
}

void WRRangeSliderState::continueTracking(double x)
{
    if (!lowerOn_ && !upperOn_)
        return;
    // With both handles held, a move that lowers the lower value keeps that handle; otherwise the
    // upper one takes over. If both sit at the minimum, the clamped value cannot fall, so the
    // upper handle is the one that moves.
    if (lowerOn_) {
        double value = lowerValueForCenterX(x - lowerTouchOffset_);
        if (!upperOn_ || value < lower_) {
            upperOn_ = false;
            setLowerValue(value);
        } else {
            lowerOn_ = false;
        }
    }
    if (upperOn_) {
        double value = upperValueForCenterX(x - upperTouchOffset_);
        if (!lowerOn_ || value > upper_) {
            lowerOn_ = false;
            setUpperValue(value);
        } else {
            upperOn_ = false;
        }
    }
    // Sent for each move while a handle is held, even if clamping or snapping left the value where
    // it was.
    if (continuous)
        changed();
    needsLayout();
}

// The end snaps both values to the step (down for the lower, up for the upper) and sends one
// event for the drag.
void WRRangeSliderState::endTracking()
{
    // Cleared before the callbacks run, so a value-changed handler already sees no handle held.
    lowerOn_ = upperOn_ = false;
    if (stepValue > 0) {
        // The step stays in force after the drag, so later setter calls snap too, until the next
        // beginTracking chooses again. With a step of 1, values 3.4 and 6.2 end as 3 and 7.
        stepInternal_ = stepValue;
        setLowerValue(lower_);
        setUpperValue(upper_);
    }
    needsLayout();
    changed();
}

// ---- The control ------------------------------------------------------------------------------

namespace {

void fill(cairo_t* cr, const CGRect& r, double radius, double red, double green, double blue, double alpha)
{
    if (r.size.width <= 0 || r.size.height <= 0)
        return;
    // A radius beyond half the shorter side would make the corner arcs overlap.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    // Starts a fresh path, so no line is drawn from an earlier current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, red, green, blue, alpha);
    cairo_fill(cr);
}

// Our own artwork: a grey groove, the chosen span in blue, and two rounded handles with a grip
// line that turn blue while held.
void drawHandle(cairo_t* cr, const CGRect& r, bool held)
{
    fill(cr, r, 5, 0.35, 0.35, 0.38, 0.35);
    // The face is one point smaller on each side, which leaves the translucent shape beneath
    // visible as a rim.
    CGRect face{{r.minX() + 1, r.minY() + 1}, {r.size.width - 2, r.size.height - 2}};
    if (held)
        fill(cr, face, 4, 0.21, 0.52, 0.89, 1);
    else
        fill(cr, face, 4, 0.98, 0.98, 0.98, 1);
    CGRect grip{{r.minX() + r.size.width / 2 - 1, r.minY() + 8}, {2, r.size.height - 16}};
    fill(cr, grip, 1, held ? 1 : 0.55, held ? 1 : 0.55, held ? 1 : 0.58, 1);
}

void draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data)
{
    auto* self = static_cast<WRRangeSlider*>(data);
    auto& state = self->state();
    state.width = width;
    state.height = height;
    fill(cr, state.trackBackgroundRect(), 2, 0.55, 0.55, 0.58, 0.45);
    auto track = state.trackRect();
    // Equal values give a track of zero width but full height, so the handles are still drawn;
    // only the empty rectangle from trackRect stops here.
    if (track.size.width <= 0 && track.size.height <= 0)
        return; // no numbers: no track and no handles
    fill(cr, track, 2, 0.21, 0.52, 0.89, 0.9);
    drawHandle(cr, state.lowerHandleRect(), state.lowerHighlighted());
    drawHandle(cr, state.upperHandleRect(), state.upperHighlighted());
}

} // namespace

WRRangeSlider::WRRangeSlider(CGRect frame) : UIControl(frame), state_(std::make_shared<WRRangeSliderState>())
{
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw, this, nullptr);
    gtk_widget_set_size_request(area, 40, static_cast<int>(WRRangeSliderState::HandleHeight));
    setContentWidget(area);

    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", detail::signalHandler(+[](GtkGestureDrag* gesture, double x, double y, WRRangeSlider* self) {
                         auto& state = self->state();
                         // The state may have been swapped since the last draw, so the size is
                         // written again before the hit test.
                         state.width = gtk_widget_get_width(self->contentWidget());
                         state.height = gtk_widget_get_height(self->contentWidget());
                         // Denying a press that misses both handles leaves it to other gestures.
                         if (!state.beginTracking(x, y))
                             gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
                         else
                             gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     this);
    g_signal_connect(drag, "drag-update", detail::signalHandler(+[](GtkGestureDrag* gesture, double dx, double, WRRangeSlider* self) {
                         double x0 = 0, y0 = 0;
                         gtk_gesture_drag_get_start_point(gesture, &x0, &y0);
                         // GTK reports the distance from the start of the drag, while the state
                         // expects a position in the widget.
                         self->state().continueTracking(x0 + dx);
                     }),
                     this);
    g_signal_connect(drag, "drag-end", detail::signalHandler(+[](GtkGestureDrag* gesture, double dx, double, WRRangeSlider* self) {
                         auto& state = self->state();
                         // A drag that holds no handle must not snap values or send an event.
                         if (!state.lowerHighlighted() && !state.upperHighlighted())
                             return;
                         double x0 = 0, y0 = 0;
                         gtk_gesture_drag_get_start_point(gesture, &x0, &y0);
                         state.continueTracking(x0 + dx);
                         state.endTracking();
                     }),
                     this);
    // The widget takes ownership of the gesture, so it is not released here.
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(drag));
    bind();
}

WRRangeSlider::~WRRangeSlider()
{
    // Others may still hold the state, and its callback captures the widget pointer.
    if (state_)
        state_->onNeedsLayout = nullptr;
}

void WRRangeSlider::setState(std::shared_ptr<WRRangeSliderState> state)
{
    // Ignoring null keeps state_ usable everywhere without a check.
    if (!state || state == state_)
        return;
    state_->onNeedsLayout = nullptr;
    state_ = std::move(state);
    bind();
}

void WRRangeSlider::bind()
{
    GtkWidget* area = contentWidget();
    // Replaces any redraw callback the state had; the owner's onValueChanged is left alone.
    state_->onNeedsLayout = [area] { gtk_widget_queue_draw(area); };
    gtk_widget_queue_draw(area);
}

} // namespace quill::platform::ui
