#pragma once

#include "platform/graphics/Geometry.h"

#include <gtk/gtk.h>

// The GTK widget behind every UIView: an optional content widget (a GTK control) that fills it,
// and the subviews' widgets on top of it, each placed at the rectangle its view gives, painted
// in child order (the last on top), with an optional background colour under everything.
// Popovers parented to it are presented when it is laid out.

namespace quill::platform::ui::detail {

// Where a child goes in its parent view widget, asked at every layout.
class ChildPlacement {
public:
    virtual ~ChildPlacement() = default;
    // The child's rectangle in the parent's coordinates, for a parent of the given size.
    virtual graphics::Rect placementInParent(double parentWidth, double parentHeight) = 0;
    // The rectangle the child was given, after the GTK minimum sizes were respected.
    virtual void placed(const graphics::Rect& rect) = 0;
};

GtkWidget* viewWidgetNew();
bool isViewWidget(GtkWidget* widget);
// The content widget, which fills the view widget and sizes it; nullptr removes the old one.
void viewWidgetSetContent(GtkWidget* view, GtkWidget* content);
GtkWidget* viewWidgetContent(GtkWidget* view);
// A background colour painted under the content and children; alpha 0 paints nothing.
void viewWidgetSetBackground(GtkWidget* view, const GdkRGBA& color);
// Called after a layout that changed the view widget's size (not owned).
using SizeObserver = void (*)(void* data, int width, int height);
void viewWidgetSetSizeObserver(GtkWidget* view, SizeObserver observer, void* data);
// The placement of a child widget of a view widget (not owned; cleared by passing nullptr).
void widgetSetPlacement(GtkWidget* child, ChildPlacement* placement);

} // namespace quill::platform::ui::detail
