/*
 * Shows a picture above the page that the user can drag to move or resize. The picture and a
 * drawing area for the handles lie in one GTK overlay, and a pan recognizer feeds the drag steps.
 * The start of a drag fixes the starting frame and the mode, each change computes a new frame from
 * them, and the end reports to the delegate. Without a toolkit no widgets exist, but frame changes
 * and delegate calls still work.
 */
#include "editor/ImageOverlay.h"

#include "platform/graphics/UIImage.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIGestureRecognizer.h"

#include <gtk/gtk.h>

#include <algorithm>

namespace quill::editor {

namespace ui = platform::ui;

ImageOverlayView::ImageOverlayView(ui::CGRect frame, std::string alignment) : ui::UIView(frame), alignment_(std::move(alignment))
{
    // The widget and recognizer members stay unset here, which is why later methods test them
    // before use.
    if (!ui::isToolkitInitialized())
        return;
    stack_ = gtk_overlay_new();
    picture_ = gtk_picture_new();
    // The margin leaves a border around the picture in which the dashed frame is drawn.
    gtk_widget_set_margin_start(picture_, static_cast<int>(Inset));
    gtk_widget_set_margin_end(picture_, static_cast<int>(Inset));
    gtk_widget_set_margin_top(picture_, static_cast<int>(Inset));
    gtk_widget_set_margin_bottom(picture_, static_cast<int>(Inset));
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_picture_set_keep_aspect_ratio(GTK_PICTURE(picture_), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    gtk_overlay_set_child(GTK_OVERLAY(stack_), picture_);
    frameArea_ = gtk_drawing_area_new();
    // The drawing area covers the whole picture, so it must not take pointer events meant for what
    // lies below it.
    gtk_widget_set_can_target(frameArea_, FALSE);
    // GTK needs a plain function pointer, so the lambda captures nothing and the view travels as
    // user data.
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(frameArea_),
                                   +[](GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self) {
                                       draw(GTK_WIDGET(area), cr, width, height, self);
                                   },
                                   this, nullptr);
    gtk_overlay_add_overlay(GTK_OVERLAY(stack_), frameArea_);
    setContentWidget(stack_);
    pan_ = std::make_shared<ui::UIPanGestureRecognizer>([this](ui::UIGestureRecognizer& gesture) {
        auto& pan = static_cast<ui::UIPanGestureRecognizer&>(gesture);
        switch (pan.state()) {
        case ui::UIGestureRecognizerState::Began:
            began(pan.locationInView(this));
            break;
        case ui::UIGestureRecognizerState::Changed:
            changed(pan.translationInView(this));
            break;
        case ui::UIGestureRecognizerState::Ended:
        // A cancelled drag is not rolled back: its last translation is applied and the delegate
        // hears the end.
        case ui::UIGestureRecognizerState::Cancelled:
            changed(pan.translationInView(this));
            ended();
            break;
        default:
            break;
        }
    });
    addGestureRecognizer(pan_);
}

ImageOverlayView::~ImageOverlayView() = default;

void ImageOverlayView::setPictureFile(const std::string& path)
{
    image_ = platform::graphics::UIImage::imageWithContentsOfFile(path);
    // An image without pixels counts as none, so the old picture is cleared below.
    if (image_ && !image_->hasPixels())
        image_.reset();
    if (!picture_)
        return;
    GdkTexture* texture = nullptr;
    if (image_) {
        // g_bytes_new copies the pixels, so the texture does not depend on image_ staying alive.
        GBytes* bytes = g_bytes_new(image_->pixels().data(), image_->pixels().size());
        texture = gdk_memory_texture_new(static_cast<int>(image_->pixelWidth()), static_cast<int>(image_->pixelHeight()), GDK_MEMORY_R8G8B8A8,
                                         bytes, std::size_t{4} * image_->pixelWidth());
        g_bytes_unref(bytes);
    }
    gtk_picture_set_paintable(GTK_PICTURE(picture_), texture ? GDK_PAINTABLE(texture) : nullptr);
    // The picture widget holds its own reference; this one has to be released.
    if (texture)
        g_object_unref(texture);
}

void ImageOverlayView::setDragEnabled(bool enabled)
{
    if (pan_)
        pan_->setEnabled(enabled);
}

void ImageOverlayView::showEditingHandles() { setEditingHandlesHidden(false); }

void ImageOverlayView::setEditingHandlesHidden(bool hidden)
{
    handles_ = !hidden;
    if (frameArea_)
        gtk_widget_queue_draw(frameArea_);
}

void ImageOverlayView::setContentVisible(bool visible)
{
    contentVisible_ = visible;
    // Opacity keeps the widget's place in the layout, and the handles, a separate widget, stay
    // visible.
    if (picture_)
        gtk_widget_set_opacity(picture_, visible ? 1 : 0);
}

void ImageOverlayView::draw(GtkWidget*, void* cairo, int width, int height, void* self)
{
    auto* overlay = static_cast<ImageOverlayView*>(self);
    if (!overlay->handles_)
        return;
    auto* cr = static_cast<cairo_t*>(cairo);
    // A dashed frame around the picture and the resize square at its lower right corner.
    cairo_set_source_rgba(cr, 0.1, 0.45, 0.9, 1);
    cairo_set_line_width(cr, 2);
    const double dash[] = {6, 4};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_rectangle(cr, Inset / 2, Inset / 2, width - Inset, height - Inset);
    cairo_stroke(cr);
    // The dash is switched off so that the square's white outline is solid.
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_rectangle(cr, width - HandleSize + 4, height - HandleSize + 4, HandleSize - 8, HandleSize - 8);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
    cairo_stroke(cr);
}

void ImageOverlayView::began(ui::CGPoint at)
{
    startFrame_ = frame();
    // The mode is decided once, at the press, so a drag cannot switch between moving and resizing
    // midway.
    resizing_ = at.x >= startFrame_.size.width - HandleSize && at.y >= startFrame_.size.height - HandleSize;
    if (delegate_)
        delegate_->userResizableViewDidBeginEditing(*this);
}

void ImageOverlayView::changed(ui::CGPoint translation)
{
    // The translation counts from the start of the drag, so it is added to startFrame_. From x =
    // 50, steps reporting 10 and then 15 end at 65, not 75.
    ui::CGRect next = startFrame_;
    if (resizing_) {
        next.size.width = std::max(MinimumSide, startFrame_.size.width + translation.x);
        next.size.height = std::max(MinimumSide, startFrame_.size.height + translation.y);
        setFrame(next);
        // Resizing returns before the delegate call, so only moves are reported as translations.
        return;
    }
    next.origin.x += translation.x;
    next.origin.y += translation.y;
    setFrame(next);
    if (delegate_)
        delegate_->userResizableViewDidTranslate(*this);
}

void ImageOverlayView::ended()
{
    if (!delegate_)
        return;
    // The delegate gets the move report first and the end of editing last, after a resize too.
    delegate_->userResizableViewDidMoveEditing(*this);
    delegate_->userResizableViewDidEndEditing(*this);
}

// Runs the same three steps as the recognizer, without asking whether dragging is enabled.
void ImageOverlayView::simulateDrag(ui::CGPoint start, ui::CGPoint by)
{
    began(start);
    changed(by);
    ended();
}

} // namespace quill::editor
