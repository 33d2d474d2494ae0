/*
 * Paints a see-through band over the selected lines of the UITextView that encloses the view. The
 * constructor gives the view a GTK drawing area as its content, and that area's draw callback asks
 * selectionRects for the band whenever it paints, so no rectangles are stored between draws. A
 * moved selection therefore shows only after a repaint, which setNeedsDisplay requests.
 */
#include "editor/EditorSideClasses.h"

#include "platform/ui/UITextView.h"

#include <cmath>

namespace quill::editor {

namespace ui = quill::platform::ui;

KUITextViewSelectedTextHighlightView2::KUITextViewSelectedTextHighlightView2(ui::CGRect frame) : UIView(frame)
{
    setAlpha(0.25);
    setUserInteractionEnabled(false);
    // GTK chooses the widget under the pointer itself, without calling hitTest, so the widget is
    // taken out of that choice here as well.
    gtk_widget_set_can_target(widget(), FALSE);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area),
        +[](GtkDrawingArea*, cairo_t* cr, int, int, gpointer data) {
            auto* self = static_cast<KUITextViewSelectedTextHighlightView2*>(data);
            GdkRGBA tint = ui::gdkColor(self->tintColor());
            gdk_cairo_set_source_rgba(cr, &tint);
            // The lines join one path that is filled once, so bands that overlap by a rounded-out
            // edge are not painted twice over each other.
            for (const auto& rect : self->selectionRects())
                cairo_rectangle(cr, rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
            cairo_fill(cr);
        },
        this, nullptr);
    setContentWidget(area);
}

const ui::UITextView* KUITextViewSelectedTextHighlightView2::enclosingTextView() const
{
    for (const ui::UIView* view = superview(); view; view = view->superview())
        if (auto* textView = dynamic_cast<const ui::UITextView*>(view))
            return textView;
    return nullptr;
}

// Each line of the selection as a rectangle, from the text view's layout, moved into this view
// and rounded out to whole points.
std::vector<ui::CGRect> KUITextViewSelectedTextHighlightView2::selectionRects() const
{
    std::vector<ui::CGRect> rects;
    const ui::UITextView* textView = enclosingTextView();
    GtkWidget* content = contentWidget();
    if (!textView || !content || !textView->textView())
        return rects;
    GtkTextView* gtkView = textView->textView();
    GtkTextIter start, end;
    if (!gtk_text_buffer_get_selection_bounds(textView->textBuffer(), &start, &end))
        return rects;
    GtkTextIter lineStart = start;
    while (gtk_text_iter_compare(&lineStart, &end) < 0) {
        GtkTextIter lineEnd = lineStart;
        // The last line is cut at the selection's end, and the same end serves when GTK finds no
        // further line end.
        if (!gtk_text_view_forward_display_line_end(gtkView, &lineEnd) || gtk_text_iter_compare(&lineEnd, &end) > 0)
            lineEnd = end;
        GdkRectangle from, to;
        gtk_text_view_get_iter_location(gtkView, &lineStart, &from);
        gtk_text_view_get_iter_location(gtkView, &lineEnd, &to);
        int lineTop = 0, lineHeight = 0;
        gtk_text_view_get_line_yrange(gtkView, &lineStart, &lineTop, &lineHeight);
        int x = 0, y = 0;
        gtk_text_view_buffer_to_window_coords(gtkView, GTK_TEXT_WINDOW_WIDGET, from.x, lineTop, &x, &y);
        graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), moved;
        if (!gtk_widget_compute_point(GTK_WIDGET(gtkView), content, &origin, &moved))
            break;
        const double left = std::floor(moved.x), top = std::floor(moved.y);
        // An empty line still gets a width: with both ends at x = 10 and moved.x = 10, left is 10
        // and right is ceil(10 + 1) = 11, a strip one point wide.
        const double right = std::ceil(moved.x + std::max(to.x - from.x, 1)), bottom = std::ceil(moved.y + lineHeight);
        rects.push_back({left, top, right - left, bottom - top});
        // The next display line starts where this one ended (past the paragraph's end).
        GtkTextIter next = lineEnd;
        if (gtk_text_iter_equal(&next, &end) || !gtk_text_view_forward_display_line(gtkView, &next))
            break;
        if (!gtk_text_view_starts_display_line(gtkView, &next))
            gtk_text_view_backward_display_line_start(gtkView, &next);
        // The walk must move forward on each pass; without this check a line that does not advance
        // would be measured for ever.
        if (gtk_text_iter_compare(&next, &lineStart) <= 0)
            break;
        lineStart = next;
    }
    return rects;
}

void KUITextViewSelectedTextHighlightView2::setNeedsDisplay()
{
    if (GtkWidget* content = contentWidget())
        gtk_widget_queue_draw(content);
}

} // namespace quill::editor
