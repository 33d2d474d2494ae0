/*
 * Draws two kinds of control with Cairo on GTK drawing areas: an up/down stepper and a block of
 * colour. In the stepper, gesture handlers call touchBegan and then touchEnded or touchCancelled,
 * which share flags for the pressed half; a release inside steps the value and sends the
 * value-changed event. The base class handles input and painting, while the whole-number and
 * decimal controls supply the step and the value's text. Changes of state only queue a redraw, and
 * draw later paints whatever state it finds.
 */
#include "pickers/StyleControls.h"

#include "platform/foundation/Format.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <pango/pangocairo.h>

namespace quill {

namespace ui = platform::ui;
namespace gr = platform::graphics;

namespace {

// `level` runs from 0 for black to 255 for white.
void grey(cairo_t* cr, double level) { cairo_set_source_rgb(cr, level / 255, level / 255, level / 255); }

// A rectangle with rounded corners at the top (`top`), the bottom (`bottom`) or both.
void roundedPath(cairo_t* cr, double x, double y, double w, double h, double r, bool top, bool bottom)
{
    // Starts afresh so that no line joins the first arc to an earlier point; this also lets draw
    // put two outlines into one path. The corners go clockwise from the top right, and Cairo adds
    // the straight edge from the current point to the start of each arc.
    cairo_new_sub_path(cr);
    if (top) {
        cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    } else {
        cairo_move_to(cr, x + w, y);
    }
    if (bottom) {
        cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
        cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    } else {
        cairo_line_to(cr, x + w, y + h);
        cairo_line_to(cr, x, y + h);
    }
    if (top)
        cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    else
        cairo_line_to(cr, x, y);
    cairo_close_path(cr);
}

void verticalGradient(cairo_t* cr, double x, double y0, double w, double y1, double from, double to)
{
    // `y1` is the bottom edge, not a height, and the gradient spans just the filled strip: 25 and
    // 50 fill the lower half of a control 50 high.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(gradient, 0, from / 255, from / 255, from / 255);
    cairo_pattern_add_color_stop_rgb(gradient, 1, to / 255, to / 255, to / 255);
    cairo_rectangle(cr, x, y0, w, y1 - y0);
    cairo_set_source(cr, gradient);
    cairo_fill(cr);
    // The context keeps its own reference to its source pattern, so this one can be dropped.
    cairo_pattern_destroy(gradient);
}

void line(cairo_t* cr, double x0, double y0, double x1, double y1, double level)
{
    // The half offset centres the 1-wide stroke within a row of pixels: y0 = 1 covers 1 to 2
    // instead of blurring over two rows.
    cairo_move_to(cr, x0, y0 + 0.5);
    cairo_line_to(cr, x1, y1 + 0.5);
    cairo_set_line_width(cr, 1);
    grey(cr, level);
    cairo_stroke(cr);
}

// A triangle 10 wide with its base at `baseY` and its apex at `apexY`, with a white shadow.
void arrow(cairo_t* cr, double left, double baseY, double apexY, bool possible)
{
    // The shadow goes first, one unit lower, so the arrow then covers all but its edge. The arrow
    // is dark when a step that way is possible and pale when it is not.
    for (int pass = 0; pass < 2; ++pass) {
        double dy = pass == 0 ? 1 : 0;
        cairo_move_to(cr, left, baseY + dy);
        cairo_line_to(cr, left + 10, baseY + dy);
        cairo_line_to(cr, left + 5, apexY + dy);
        cairo_close_path(cr);
        if (pass == 0)
            cairo_set_source_rgba(cr, 1, 1, 1, 0.8);
        else if (possible)
            cairo_set_source_rgb(cr, 105.0 / 255, 109.0 / 255, 114.0 / 255);
        else
            cairo_set_source_rgb(cr, 195.0 / 255, 199.0 / 255, 204.0 / 255);
        cairo_fill(cr);
    }
}

void drawingFunction(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer view)
{
    // The pointer is the one the constructor gave to gtk_drawing_area_set_draw_func, so it must be
    // cast back to that same type.
    static_cast<UpDownControlBase*>(view)->draw(cr, width, height);
}

} // namespace

UpDownControlBase::UpDownControlBase() : UIControl({0, 0, 130, 50})
{
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 130, 50);
    gtk_widget_set_halign(area, GTK_ALIGN_END);
    gtk_widget_set_valign(area, GTK_ALIGN_CENTER);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), drawingFunction, this, nullptr);
    setContentWidget(area);

    // A press, then its release inside or outside; a press that turns into a drag is cancelled.
    GtkGesture* click = gtk_gesture_click_new();
    // Denying a refused press leaves the event sequence to other gestures, such as those of a
    // parent widget.
    g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* gesture, int, double, double y, gpointer self) {
                         if (!static_cast<UpDownControlBase*>(self)->touchBegan(y))
                             gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
                     }),
                     this);
    // A release can come from beyond the widget, so its position is tested here; the edges count
    // as inside.
    g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* gesture, int, double x, double y, gpointer self) {
                         GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
                         bool inside = x >= 0 && y >= 0 && x <= gtk_widget_get_width(widget) && y <= gtk_widget_get_height(widget);
                         static_cast<UpDownControlBase*>(self)->touchEnded(inside);
                     }),
                     this);
    g_signal_connect(click, "cancel", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer self) {
                         static_cast<UpDownControlBase*>(self)->touchCancelled();
                     }),
                     this);
    // The widget takes ownership of the gesture, so it is not unreferenced here.
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(click));
}

bool UpDownControlBase::touchBegan(double y)
{
    // Until the widget has been given a size, the nominal height of 50 is used.
    double height = contentWidget() && gtk_widget_get_height(contentWidget()) > 0 ? gtk_widget_get_height(contentWidget()) : 50;
    // The middle itself belongs to the lower half: at height 50, a y of 24.9 is up and 25 is down.
    bool up = y < height / 2;
    // A half already at its limit refuses the press and leaves the flags as they were.
    if ((up && current() >= maximum()) || (!up && current() <= minimum()))
        return false;
    topHalfSelected_ = up;
    selected_ = true;
    // Marks the press as not yet painted; draw clears the flag.
    touchNeedsDisplay_ = true;
    setNeedsDisplay();
    return true;
}

void UpDownControlBase::touchMoved(bool inside)
{
    if (selected_ != inside) {
        selected_ = inside;
        setNeedsDisplay();
    }
}

void UpDownControlBase::touchEnded(bool inside)
{
    if (inside) {
        // The limits are asked again, since the value may have changed between press and release.
        bool stepped = topHalfSelected_ ? canStepUp() : canStepDown();
        if (stepped) {
            // The value changes before the event goes out, so a handler reads the new one.
            step(topHalfSelected_);
            setNeedsDisplay();
            sendActionsForControlEvents(ui::UIControlEventValueChanged);
        }
    }
    selected_ = false;
    setNeedsDisplay();
    // A quick tap still shows its pressed half once.
    if (touchNeedsDisplay_) {
        // The flag still being set means that no draw has run since the press. The next draw shows
        // the pressed half and clears it, and the redraw 100 ms later shows the half released. The
        // timer holds a weak pointer on the heap, so a control destroyed meanwhile is skipped; the
        // destroy function frees that pointer.
        auto weak = new std::weak_ptr<UpDownControlBase>(sharedAs<UpDownControlBase>());
        g_timeout_add_full(G_PRIORITY_DEFAULT, 100, +[](gpointer data) -> gboolean {
            if (auto self = static_cast<std::weak_ptr<UpDownControlBase>*>(data)->lock())
                self->setNeedsDisplay();
            return G_SOURCE_REMOVE;
        }, weak, +[](gpointer data) { delete static_cast<std::weak_ptr<UpDownControlBase>*>(data); });
    }
}

void UpDownControlBase::touchCancelled()
{
    // No step and no event follow, so the value stays as it was before the press.
    selected_ = false;
    setNeedsDisplay();
}

bool UpDownControlBase::tapUpperHalf()
{
    // A y of 0 lies in the upper half, and the call takes the same path as a click, with its limit
    // check and event. At the maximum it returns false.
    if (!touchBegan(0))
        return false;
    touchEnded(true);
    return true;
}

bool UpDownControlBase::tapLowerHalf()
{
    double height = contentWidget() && gtk_widget_get_height(contentWidget()) > 0 ? gtk_widget_get_height(contentWidget()) : 50;
    // The last row, such as 49 of 50, lies in the lower half.
    if (!touchBegan(height - 1))
        return false;
    touchEnded(true);
    return true;
}

void UpDownControlBase::setNeedsDisplay()
{
    if (GtkWidget* area = contentWidget())
        gtk_widget_queue_draw(area);
}

void UpDownControlBase::draw(cairo_t* cr, double width, double height)
{
    double mid = height / 2;
    cairo_save(cr);
    roundedPath(cr, 0, 0, width, height, 4, true, true);
    // Confines the gradients, which are plain rectangles, to the rounded shape until the final
    // cairo_restore.
    cairo_clip(cr);
    verticalGradient(cr, 0, 0, width, height, 214, 252);
    // selected_ shows a press that is still held, touchNeedsDisplay_ one that ended before it was
    // painted. Clearing the latter here makes it last for one draw.
    bool pressed = touchNeedsDisplay_ || selected_;
    if (pressed) {
        touchNeedsDisplay_ = false;
        if (topHalfSelected_)
            verticalGradient(cr, 0, 0, width, mid, 200, 233);
        else
            verticalGradient(cr, 0, mid, width, height, 225, 252);
    }
    if (!(pressed && topHalfSelected_))
        line(cr, 2, 1, width - 2, 1, 234);
    line(cr, 1, mid + 1, width - 1, mid + 1, 244);
    // Both outlines share one path and one stroke. At height 50 the upper runs from 0.5 to 25 and
    // the lower from 25 to 49.5, so they meet in the dividing line.
    roundedPath(cr, 0.5, 0.5, width - 1, mid - 0.5, 4, true, false);
    roundedPath(cr, 0.5, mid, width - 1, mid - 0.5, 4, false, true);
    cairo_set_line_width(cr, 1);
    grey(cr, 184);
    cairo_stroke(cr);

    double left = width - 22;
    // At height 50 the up arrow has its base at 17.5 and its apex at 7.5; the down arrow has them
    // at 32.5 and 42.5.
    arrow(cr, left, height / 4 + 5, height / 4 - 5, canStepUp());
    arrow(cr, left, 3 * height / 4 - 5, 3 * height / 4 + 5, canStepDown());

    PangoLayout* layout = pango_cairo_create_layout(cr);
    // Each call refills the one shared layout, so a text must be painted before the next is
    // measured.
    auto textLayout = [&](const std::string& text, double size) {
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, "Sans");
        pango_font_description_set_weight(font, PANGO_WEIGHT_BOLD);
        pango_font_description_set_absolute_size(font, size * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(layout, text.c_str(), -1);
        int w = 0, h = 0;
        pango_layout_get_pixel_size(layout, &w, &h);
        return std::pair<double, double>(w, h);
    };
    auto [valueWidth, valueHeight] = textLayout(valueText(), valueFontSize());
    double valueTop = (height - valueHeight) / 2;
    // Set before the inner cairo_save, so the colour survives the restore and serves the unit as
    // well.
    grey(cr, 66);
    cairo_save(cr);
    cairo_rectangle(cr, 10, 0, valueWidth, height);
    cairo_clip(cr);
    cairo_move_to(cr, 10, valueTop);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    // An empty unit is skipped. Otherwise it starts 3 to the right of the value, and its box ends
    // 5 above the bottom of the value's box.
    if (*unit()) {
        auto [unitWidth, unitHeight] = textLayout(unit(), 14);
        (void)unitWidth;
        cairo_move_to(cr, 10 + valueWidth + 3, valueTop + valueHeight - 5 - unitHeight);
        pango_cairo_show_layout(cr, layout);
    }
    g_object_unref(layout);
    cairo_restore(cr);
}

// There is no clamp here: touchEnded calls this after canStepUp or canStepDown has agreed.
void CMUpDownControl::step(bool up) { value += up ? 1 : -1; }

std::string CMUpDownControl::valueText() const { return platform::foundation::format("%ld", static_cast<long>(value)); }

void CMUpDownControlFloat::step(bool up)
{
    // A step of 0.1 can overshoot a limit: 1.95 with a maximum of 2 would become 2.05 and is held
    // at 2. std::clamp requires that the minimum is not above the maximum.
    valueLS = std::clamp(valueLS + (up ? 0.1 : -0.1), minimumAllowedValue, maximumAllowedValue);
}

std::string CMUpDownControlFloat::valueText() const { return platform::foundation::format("%.2f", valueLS); }

CMColourBlockView::CMColourBlockView() : UIView({0, 0, 60, 30})
{
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_set_size_request(area, 60, 30);
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area), +[](GtkDrawingArea*, cairo_t* cr, int w, int h, gpointer self) { static_cast<CMColourBlockView*>(self)->draw(cr, w, h); },
        this, nullptr);
    setContentWidget(area);
}

void CMColourBlockView::setColour(std::optional<gr::UIColor> colour)
{
    colour_ = std::move(colour);
    if (contentWidget())
        gtk_widget_queue_draw(contentWidget());
}

void CMColourBlockView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    if (contentWidget())
        gtk_widget_queue_draw(contentWidget());
}

void CMColourBlockView::draw(cairo_t* cr, double width, double height) const
{
    double r = 0, g = 0, b = 0, a = 1;
    // Without a colour, or when getRed fails, the block is opaque black. All four components are
    // set again in case the failed call wrote some of them.
    if (!colour_ || !colour_->getRed(&r, &g, &b, &a))
        r = g = b = 0, a = 1;
    // A larger radius would make the corner arcs overlap; a block of 60 by 30 holds it to 15.
    double radius = std::min({cornerRadius_, width / 2, height / 2});
    if (radius > 0)
        roundedPath(cr, 0, 0, width, height, radius, true, true);
    else
        cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source_rgba(cr, r, g, b, a);
    cairo_fill(cr);
    // The border is drawn in a group of its own and then painted over the fill. Its stroke is
    // centred on the edge, so 1 of its 2 units falls inside the block.
    cairo_push_group(cr);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_line_width(cr, 2);
    cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
    cairo_stroke(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
}

} // namespace quill
