/*
 * Defines a GTK widget that lays out its children by rectangles instead of by a layout manager.
 * One optional content child fills the widget and alone decides its measured size; the other
 * children are placed by a ChildPlacement attached to them as object data. During allocation each
 * placement is asked for its rectangle, which is rounded and raised to GTK's minimum, and is then
 * told the result. Painting goes over the background first and then the children in sibling order.
 */
#include "platform/ui/ViewWidget.h"

#include <algorithm>
#include <cmath>

namespace quill::platform::ui::detail {

namespace {

struct QuillViewWidget {
    // Must stay the first member: GObject casts the same pointer between this struct and its
    // parent type.
    GtkWidget parent;
    // Also one of the widget's children; being parented keeps it alive, not this pointer.
    GtkWidget* content;
    GdkRGBA background;
    SizeObserver sizeObserver;
    void* sizeObserverData;
    int lastWidth;
    int lastHeight;
};

struct QuillViewWidgetClass {
    GtkWidgetClass parent_class;
};

GType quill_view_widget_get_type();
// Declares the init and class_init functions written below and defines the parent class pointer
// that dispose chains to.
G_DEFINE_TYPE(QuillViewWidget, quill_view_widget, GTK_TYPE_WIDGET)

#define QUILL_VIEW_WIDGET(obj) (G_TYPE_CHECK_INSTANCE_CAST((obj), quill_view_widget_get_type(), QuillViewWidget))

const char* const kPlacementKey = "quill-placement";

// Gives null for a child that has no placement attached.
ChildPlacement* placementOf(GtkWidget* child)
{
    return static_cast<ChildPlacement*>(g_object_get_data(G_OBJECT(child), kPlacementKey));
}

void quill_view_widget_measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum,
                               int* natural, int* minimumBaseline, int* naturalBaseline)
{
    // Only the content sizes the view: subviews are placed by their frames, as on the page.
    QuillViewWidget* self = QUILL_VIEW_WIDGET(widget);
    *minimum = *natural = 0;
    *minimumBaseline = *naturalBaseline = -1;
    // Without content, or with hidden content, both sizes stay 0. The content's baselines are not
    // passed on.
    if (self->content && gtk_widget_should_layout(self->content))
        gtk_widget_measure(self->content, orientation, forSize, minimum, natural, nullptr, nullptr);
}

void quill_view_widget_size_allocate(GtkWidget* widget, int width, int height, int baseline)
{
    QuillViewWidget* self = QUILL_VIEW_WIDGET(widget);
    // The observer hears only of real changes, before the children are placed. It runs inside
    // GTK's layout, so it must put off any change to widgets.
    if (width != self->lastWidth || height != self->lastHeight) {
        self->lastWidth = width;
        self->lastHeight = height;
        if (self->sizeObserver)
            self->sizeObserver(self->sizeObserverData, width, height);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        // A popover has a surface of its own, and GTK expects its parent to present it from
        // size_allocate so that it follows the layout.
        if (GTK_IS_POPOVER(child)) {
            gtk_popover_present(GTK_POPOVER(child));
            continue;
        }
        if (!gtk_widget_should_layout(child))
            continue;
        if (child == self->content) {
            // The result is not needed, but GTK warns when a widget is allocated without having
            // been measured.
            gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, nullptr, nullptr, nullptr);
            gtk_widget_allocate(child, width, height, baseline, nullptr);
            continue;
        }
        // A child without a placement gets an empty rectangle, and so its natural size at the
        // origin.
        ChildPlacement* placement = placementOf(child);
        graphics::Rect rect = placement ? placement->placementInParent(width, height) : graphics::Rect{};
        // A side of zero takes the child's natural size; no side goes below GTK's minimum.
        int minWidth = 0, natWidth = 0, minHeight = 0, natHeight = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, &natWidth, nullptr, nullptr);
        // With a width of 120.4 and a minimum of 150, w is first 120 and then 150. The height is
        // measured for that final w, since wrapped text grows taller as it gets narrower.
        int w = rect.size.width > 0 ? static_cast<int>(std::lround(rect.size.width)) : natWidth;
        w = std::max(w, minWidth);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, w, &minHeight, &natHeight, nullptr, nullptr);
        int h = rect.size.height > 0 ? static_cast<int>(std::lround(rect.size.height)) : natHeight;
        h = std::max(h, minHeight);
        // Whole coordinates keep children on pixel edges: an x of 10.6 becomes 11.
        graphics::Point origin{std::round(rect.origin.x), std::round(rect.origin.y)};
        graphene_point_t offset = GRAPHENE_POINT_INIT(static_cast<float>(origin.x), static_cast<float>(origin.y));
        GskTransform* transform = gsk_transform_translate(nullptr, &offset);
        // The allocation takes over the transform, so it is not released here.
        gtk_widget_allocate(child, w, h, -1, transform);
        // Reports the rectangle really given, which can be larger than the one asked for.
        if (placement)
            placement->placed({origin, {static_cast<double>(w), static_cast<double>(h)}});
    }
}

void quill_view_widget_snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
{
    QuillViewWidget* self = QUILL_VIEW_WIDGET(widget);
    // A fully transparent background adds no drawing node.
    if (self->background.alpha > 0) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                                                    static_cast<float>(gtk_widget_get_height(widget)));
        gtk_snapshot_append_color(snapshot, &self->background, &bounds);
    }
    // Later siblings are painted over earlier ones; popovers draw on their own surfaces and are
    // left out.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (!GTK_IS_POPOVER(child))
            gtk_widget_snapshot_child(widget, child, snapshot);
}

void quill_view_widget_dispose(GObject* object)
{
    GtkWidget* widget = GTK_WIDGET(object);
    // Cleared first, because the loop unparents the content along with the rest. GTK may dispose
    // an object more than once; a second run finds no children.
    QUILL_VIEW_WIDGET(widget)->content = nullptr;
    while (GtkWidget* child = gtk_widget_get_first_child(widget))
        gtk_widget_unparent(child);
    G_OBJECT_CLASS(quill_view_widget_parent_class)->dispose(object);
}

void quill_view_widget_class_init(QuillViewWidgetClass* klass)
{
    GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = quill_view_widget_measure;
    widgetClass->size_allocate = quill_view_widget_size_allocate;
    widgetClass->snapshot = quill_view_widget_snapshot;
    G_OBJECT_CLASS(klass)->dispose = quill_view_widget_dispose;
    // Style sheets select these widgets by this name.
    gtk_widget_class_set_css_name(widgetClass, "quillview");
}

void quill_view_widget_init(QuillViewWidget* self)
{
    self->content = nullptr;
    self->background = GdkRGBA{0, 0, 0, 0};
    self->sizeObserver = nullptr;
    self->sizeObserverData = nullptr;
    // Starting from 0 by 0 makes the first allocation with a real size count as a change.
    self->lastWidth = self->lastHeight = 0;
}

} // namespace

// The new widget carries a floating reference, which its first owner takes over.
GtkWidget* viewWidgetNew() { return GTK_WIDGET(g_object_new(quill_view_widget_get_type(), nullptr)); }

bool isViewWidget(GtkWidget* widget) { return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, quill_view_widget_get_type()); }

void viewWidgetSetContent(GtkWidget* view, GtkWidget* content)
{
    QuillViewWidget* self = QUILL_VIEW_WIDGET(view);
    if (self->content == content)
        return;
    // Unparenting drops the parent's reference, so the old content is freed unless someone else
    // holds one. The new content must not have another parent.
    if (self->content)
        gtk_widget_unparent(self->content);
    self->content = content;
    if (content) {
        // Under every subview: the first child is painted first.
        gtk_widget_insert_after(content, view, nullptr);
    }
    // The measured size comes from the content, so a redraw alone would not be enough.
    gtk_widget_queue_resize(view);
}

GtkWidget* viewWidgetContent(GtkWidget* view) { return QUILL_VIEW_WIDGET(view)->content; }

void viewWidgetSetBackground(GtkWidget* view, const GdkRGBA& color)
{
    QUILL_VIEW_WIDGET(view)->background = color;
    gtk_widget_queue_draw(view);
}

// There is one observer at a time and a null one turns reports off. The data is not owned, so its
// owner must clear the observer before going away.
void viewWidgetSetSizeObserver(GtkWidget* view, SizeObserver observer, void* data)
{
    QUILL_VIEW_WIDGET(view)->sizeObserver = observer;
    QUILL_VIEW_WIDGET(view)->sizeObserverData = data;
}

void widgetSetPlacement(GtkWidget* child, ChildPlacement* placement)
{
    // No destroy function is attached: the placement stays the caller's and must be cleared with
    // null before it dies. Nothing is queued here, so a new placement counts from the next
    // allocation.
    g_object_set_data(G_OBJECT(child), kPlacementKey, placement);
}

} // namespace quill::platform::ui::detail
