/*
 * Lets the user adjust a crop rectangle over a picture and cuts that part out as a new image.
 * CropGeometry holds the rectangle in overlay points and changes it from touch points. A GTK
 * widget draws the picture, shades and handles from that geometry and turns drag and zoom gestures
 * into touchesBegan, touchesMoved and touchesEnded, in that order, with a redraw after each; the
 * end of a gesture also brings up the menu. For the result, imageRect maps the rectangle to the
 * picture's points and croppedImage paints that area with cairo.
 */
#include "editor/CropOverlay.h"

#include "platform/foundation/RunLoop.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIMenuController.h"

#include <cairo.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>

namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;

// ---- Geometry --------------------------------------------------------------------------------

namespace quill::editor {

namespace {

// Half-open: the left and top edges belong to the rectangle, the right and bottom ones do not, so
// a rectangle without width or height contains no point.
bool contains(const gr::Rect& r, gr::Point p) { return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY(); }

// Negative amounts shrink the rectangle; a 20-point side shrunk by 10 at both ends has no inside
// left.
gr::Rect grown(const gr::Rect& r, double dx, double dy)
{
    return {{r.origin.x - dx, r.origin.y - dy}, {r.size.width + 2 * dx, r.size.height + 2 * dy}};
}

double distance(gr::Point a, gr::Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// One side of the crop held inside [0, limit] and at least the least side long.
void clampToSide(double& origin, double& length, double limit)
{
    // The order matters: the length is settled before the final shift. An origin below 0 slides
    // the side back without shortening it, and with limit 300 an origin of 290 and length of 5
    // become 280 and 20.
    if (length > limit)
        length = limit;
    if (origin < 0)
        origin = 0;
    if (length < CropGeometry::MinimumSide)
        length = CropGeometry::MinimumSide;
    if (origin + length > limit)
        origin = limit - length;
}

} // namespace

// An overlay of 400 by 200 starts with a crop of 300 by 150 at (50, 25).
CropGeometry::CropGeometry(gr::Size bounds) : bounds_(bounds)
{
    const double w = bounds.width * 0.75, h = bounds.height * 0.75;
    crop_ = {{(bounds.width - w) / 2, (bounds.height - h) / 2}, {w, h}};
}

void CropGeometry::setBounds(gr::Size bounds)
{
    // Each axis scales by its own ratio, so going from 400 to 800 wide turns x 50 and width 300
    // into 100 and 600. Old bounds without area give no ratio to divide by, and the rectangle is
    // then only constrained.
    if (bounds_.width > 0 && bounds_.height > 0) {
        const double sx = bounds.width / bounds_.width, sy = bounds.height / bounds_.height;
        crop_ = {{crop_.origin.x * sx, crop_.origin.y * sy}, {crop_.size.width * sx, crop_.size.height * sy}};
    }
    // Stored before the call below, which reads bounds_ as its limits.
    bounds_ = bounds;
    constrainCropToImage();
}

void CropGeometry::setCropRect(gr::Rect rect)
{
    crop_ = rect;
    constrainCropToImage();
}

// These areas are both what is painted dark and what a finger can grab. With a crop of 300 by 150
// at (50, 25) in 400 by 200, Right is 50 by 150 at (350, 25) and BottomRight is 50 by 25 at (350,
// 175). None and ShadeCount give an empty rectangle.
gr::Rect CropGeometry::shadeRect(Shade shade) const
{
    const double x = crop_.origin.x, y = crop_.origin.y, w = crop_.size.width, h = crop_.size.height;
    const double W = bounds_.width, H = bounds_.height;
    switch (shade) {
    case Top: return {{x, 0}, {w, y}};
    case Bottom: return {{x, y + h}, {w, H - y - h}};
    case Left: return {{0, y}, {x + 1, h}};
    case Right: return {{x + w, y}, {W - x - w, h}};
    case TopLeft: return {{0, 0}, {x, y}};
    case TopRight: return {{x + w, 0}, {W - x - w, y}};
    case BottomLeft: return {{0, y + h}, {x, H - y - h}};
    case BottomRight: return {{x + w, y + h}, {W - x - w, H - y - h}};
    default: return {};
    }
}

// The sides a shade stands for move to `to`; the opposite sides stay, at least the least side
// away (a side dragged onto its opposite stops there).
void CropGeometry::moveSides(Shade shade, gr::Point to)
{
    // All four sides are read first, so each limit is measured from where the opposite side stood.
    // With the left side at 50, dragging Right to x 30 stops it at 70. The overlay's edges are not
    // checked here; the callers constrain afterwards.
    const double left = crop_.minX(), right = crop_.maxX(), top = crop_.minY(), bottom = crop_.maxY();
    const bool movesTop = shade == Top || shade == TopLeft || shade == TopRight;
    const bool movesBottom = shade == Bottom || shade == BottomLeft || shade == BottomRight;
    const bool movesLeft = shade == Left || shade == TopLeft || shade == BottomLeft;
    const bool movesRight = shade == Right || shade == TopRight || shade == BottomRight;
    double x0 = left, x1 = right, y0 = top, y1 = bottom;
    if (movesTop)
        y0 = std::min(to.y, bottom - MinimumSide);
    if (movesBottom)
        y1 = std::max(to.y, top + MinimumSide);
    if (movesLeft)
        x0 = std::min(to.x, right - MinimumSide);
    if (movesRight)
        x1 = std::max(to.x, left + MinimumSide);
    crop_ = {{x0, y0}, {x1 - x0, y1 - y0}};
}

void CropGeometry::touchesBegan(const std::vector<gr::Point>& points)
{
    if (points.size() >= 2) {
        // Two fingers landing together inside the crop start a pinch. When a finger is already
        // counted, the mode that finger chose stays, so a second finger turns a pan into a pinch.
        if (touches_ == 0 && contains(crop_, points[0]) && contains(crop_, points[1]))
            panning_ = true;
        touches_ = static_cast<int>(points.size());
    } else if (points.size() == 1) {
        const gr::Point p = points[0];
        touches_ = 1;
        panning_ = false;
        dragging_ = None;
        // The outer 10 points inside the crop are left to the sides and corners. A crop of 300 by
        // 150 at (50, 25) pans from x 60 to 340 and y 35 to 165.
        if (contains(grown(crop_, -HandleMargin, -HandleMargin), p)) {
            panning_ = true;
            panTouch_ = p;
        } else {
            // Corners first (their area grown on every side), then the sides (grown across).
            struct Hit {
                Shade shade;
                double dx, dy;
            };
            // The first match wins. With the crop at (50, 25), a touch at (55, 30) lies in the
            // grown areas of TopLeft, Top and Left alike, and must come out as the corner.
            static constexpr Hit Hits[] = {{TopLeft, HandleMargin, HandleMargin},    {TopRight, HandleMargin, HandleMargin},
                                           {BottomLeft, HandleMargin, HandleMargin}, {BottomRight, HandleMargin, HandleMargin},
                                           {Top, 0, HandleMargin},                   {Bottom, 0, HandleMargin},
                                           {Left, HandleMargin, 0},                  {Right, HandleMargin, 0}};
            for (const Hit& hit : Hits) {
                const gr::Rect shade = shadeRect(hit.shade);
                if (!contains(grown(shade, hit.dx, hit.dy), p))
                    continue;
                dragging_ = hit.shade;
                // A touch out in the shade pulls the side to the finger at once. One that only
                // hits the margin selects the side without making it jump.
                if (contains(shade, p))
                    moveSides(hit.shade, p);
                break;
            }
        }
    }
    constrainCropToImage();
}

void CropGeometry::touchesMoved(const std::vector<gr::Point>& points)
{
    if (points.size() >= 2) {
        const gr::Point a = points[0], b = points[1];
        if (panning_) {
            const double d = distance(a, b);
            // The first move of a pinch only records the distance, as there is nothing to compare
            // with. After that the factor is the new distance over the last: from 100 to 110 it is
            // 1.1, and 300 by 150 becomes 330 by 165.
            if (scaleDistance_ > 0) {
                const double factor = (d - scaleDistance_) / scaleDistance_ + 1;
                const double w = crop_.size.width * factor, h = crop_.size.height * factor;
                // A step that would leave the allowed sizes is dropped whole, which keeps the
                // proportions; its distance is still recorded below, so the next step is measured
                // from there.
                if (w >= MinimumScaledSide && h >= MinimumScaledSide && w <= bounds_.width && h <= bounds_.height) {
                    const double cx = crop_.origin.x + crop_.size.width / 2, cy = crop_.origin.y + crop_.size.height / 2;
                    crop_ = {{cx - w / 2, cy - h / 2}, {w, h}};
                }
            }
            scaleDistance_ = d;
        } else if (dragging_ != None) {
            // With a side or corner held, the box between the two fingers sets the crop: all of it
            // for a corner, just its extent across the side for a side. Fingers 30 points apart or
            // less are ignored for a side unless the crop is already under 45 there.
            const gr::Rect spanned{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(a.x - b.x), std::abs(a.y - b.y)}};
            if (dragging_ == TopLeft || dragging_ == TopRight || dragging_ == BottomLeft || dragging_ == BottomRight)
                crop_ = spanned;
            else if ((dragging_ == Top || dragging_ == Bottom) && (spanned.size.height > 30 || crop_.size.height < 45))
                crop_ = {{crop_.origin.x, spanned.origin.y}, {crop_.size.width, spanned.size.height}};
            else if ((dragging_ == Left || dragging_ == Right) && (spanned.size.width > 30 || crop_.size.width < 45))
                crop_ = {{spanned.origin.x, crop_.origin.y}, {spanned.size.width, crop_.size.height}};
        }
    } else if (points.size() == 1) {
        const gr::Point p = points[0];
        if (panning_) {
            // Moves by the step since the last touch, not to the finger's position, so a crop held
            // at an edge comes away as soon as the finger turns back.
            crop_.origin.x += p.x - panTouch_.x;
            crop_.origin.y += p.y - panTouch_.y;
            panTouch_ = p;
        } else if (dragging_ != None && p.x >= 0 && p.y >= 0 && p.x <= bounds_.width && p.y <= bounds_.height) {
            moveSides(dragging_, {std::clamp(p.x, 0.0, bounds_.width), std::clamp(p.y, 0.0, bounds_.height)});
        }
    }
    constrainCropToImage();
}

void CropGeometry::touchesEnded(int remaining)
{
    // Forgetting the distance makes the next pinch start with its own; otherwise its first factor
    // would compare two unrelated gestures.
    scaleDistance_ = 0;
    touches_ = std::max(0, remaining);
}

// The rectangle kept inside the overlay with its least sides; repeated until it holds still.
void CropGeometry::constrainCropToImage()
{
    // A rectangle empty both ways stays empty instead of growing to the least side.
    if (crop_.size.width <= 0 && crop_.size.height <= 0)
        return;
    const double W = bounds_.width, H = bounds_.height;
    // Ends as soon as a round changes nothing; the cap of 8 ends it even if that never happens.
    for (int round = 0; round < 8; ++round) {
        const gr::Rect before = crop_;
        clampToSide(crop_.origin.x, crop_.size.width, W);
        clampToSide(crop_.origin.y, crop_.size.height, H);
        if (before == crop_)
            break;
    }
}

// The smaller ratio is the scale of the shown picture, and the bars beside it are taken off first.
// An 800 by 800 image in 400 by 200 has scale 0.25 and bars of 100 left and right, so a 100 by 100
// crop at (150, 50) gives 400 by 400 at (200, 200). A crop reaching over a bar gives coordinates
// outside the image, such as a negative x.
gr::Rect CropGeometry::imageRect(gr::Size imageSize) const
{
    const float W = static_cast<float>(bounds_.width), H = static_cast<float>(bounds_.height);
    const float iw = static_cast<float>(imageSize.width), ih = static_cast<float>(imageSize.height);
    if (iw <= 0 || ih <= 0 || W <= 0 || H <= 0)
        return {};
    const float sx = W / iw, sy = H / ih, s = std::min(sx, sy);
    const float x = static_cast<float>(crop_.origin.x), y = static_cast<float>(crop_.origin.y);
    float rx, ry;
    if (sx < sy) {
        rx = x / sx;
        ry = (y - (H - ih * sx) / 2) / sx;
    } else {
        rx = (x - (W - iw * sy) / 2) / sy;
        ry = y / sy;
    }
    return {{rx, ry}, {static_cast<float>(crop_.size.width) / s, static_cast<float>(crop_.size.height) / s}};
}

// ---- Cropping --------------------------------------------------------------------------------

namespace {

// The image's pixels as a cairo surface (premultiplied native-endian ARGB).
cairo_surface_t* surfaceOf(const gr::UIImage& image)
{
    const int w = static_cast<int>(image.pixelWidth()), h = static_cast<int>(image.pixelHeight());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    // The failed surface is handed back as it is; the caller checks the status and destroys it
    // either way.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;
    cairo_surface_flush(surface);
    unsigned char* rows = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* rgba = image.pixels().data();
    for (int y = 0; y < h; ++y) {
        // Rows are found by the stride, which may be wider than the pixels, while the source is
        // read as tightly packed.
        auto* row = reinterpret_cast<std::uint32_t*>(rows + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x, rgba += 4) {
            const std::uint32_t a = rgba[3];
            // Adding 127 rounds the division: 200 at alpha 128 becomes 25727 / 255, which is 100.
            const std::uint32_t r = (rgba[0] * a + 127) / 255, g = (rgba[1] * a + 127) / 255, b = (rgba[2] * a + 127) / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    // Cairo has to be told that its pixels were written directly, or it may use stale contents.
    cairo_surface_mark_dirty(surface);
    return surface;
}

// A surface's pixels as RGBA, not premultiplied.
std::vector<std::uint8_t> pixelsOf(cairo_surface_t* surface)
{
    // Finishes pending drawing before the memory is read directly.
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* rows = cairo_image_surface_get_data(surface);
    // Starting with a size_t keeps the product from overflowing int.
    std::vector<std::uint8_t> rgba(std::size_t{4} * w * h);
    std::uint8_t* out = rgba.data();
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(rows + static_cast<std::size_t>(y) * stride);
        for (int x = 0; x < w; ++x, out += 4) {
            const std::uint32_t p = row[x], a = p >> 24;
            // Undoes the premultiplying with rounding: 100 at alpha 128 gives 25564 / 128, which
            // is 199, so a translucent 200 can come back one lower. Alpha 0 gives 0 instead of
            // dividing by zero.
            auto channel = [&](std::uint32_t v) { return static_cast<std::uint8_t>(a ? std::min<std::uint32_t>(255, (v * 255 + a / 2) / a) : 0); };
            out[0] = channel((p >> 16) & 0xFF);
            out[1] = channel((p >> 8) & 0xFF);
            out[2] = channel(p & 0xFF);
            out[3] = static_cast<std::uint8_t>(a);
        }
    }
    return rgba;
}

} // namespace

std::shared_ptr<const gr::UIImage> croppedImage(const gr::UIImage& image, gr::Rect rect, double scale)
{
    // Written as !(scale > 0) so that NaN is refused too.
    if (!image.hasPixels() || image.pixelWidth() == 0 || image.pixelHeight() == 0 || !(scale > 0) || !std::isfinite(scale))
        return nullptr;
    const double pw = rect.size.width * scale, ph = rect.size.height * scale;
    if (!std::isfinite(pw) || !std::isfinite(ph) || !std::isfinite(rect.origin.x) || !std::isfinite(rect.origin.y))
        return nullptr;
    // The context's pixels: the rectangle's size, a hair's rounding error forgiven.
    const double width = std::ceil(pw - 1e-3), height = std::ceil(ph - 1e-3);
    // Checked while still doubles, since casting an out-of-range value to int is undefined. The
    // hair above means 100.0004 makes 100 pixels, but 100.2 makes 101.
    if (width < 1 || height < 1 || width > gr::UIImage::MaxPixelDimension || height > gr::UIImage::MaxPixelDimension)
        return nullptr;
    cairo_surface_t* source = surfaceOf(image);
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    std::shared_ptr<const gr::UIImage> result;
    // Cairo reports a failed creation through the status and not a null pointer, so both surfaces
    // can be destroyed below whatever happened.
    if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS && cairo_surface_status(target) == CAIRO_STATUS_SUCCESS) {
        cairo_t* cr = cairo_create(target);
        // Cairo applies the last transform to the source first: pixels to points, then the shift,
        // then the output scale. With an image scale of 2, a rectangle at x 10 and output scale 1,
        // pixel 40 becomes point 20 and lands at 10. Target pixels outside the picture stay
        // transparent.
        cairo_scale(cr, scale, scale);
        cairo_translate(cr, -rect.origin.x, -rect.origin.y);
        cairo_scale(cr, 1 / image.scale(), 1 / image.scale());
        cairo_set_source_surface(cr, source, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        result = gr::UIImage::imageWithPixels(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), pixelsOf(target), scale);
    }
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
    return result;
}

} // namespace quill::editor

// ---- The frame's widget ------------------------------------------------------------------------

// A widget that draws the crop frame of its owner and passes the pointer's and fingers' moves on.
struct QuillCropArea {
    // GObject needs the parent first so that pointers to the two types can be cast to each other.
    GtkWidget parent_instance;
    // Not owned, and null once the view is gone, so each callback tests it before use.
    quill::editor::YCCropInterface* owner;
    // A reference of the widget's own, released in dispose; null when the picture has no pixels.
    GdkTexture* texture;
};
struct QuillCropAreaClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(QuillCropArea, quill_crop_area, GTK_TYPE_WIDGET)

namespace quill::editor {

// Static functions in the form GTK calls them, nested here so that they can reach the view's
// private members.
struct YCCropInterface::Area {
    static GskRoundedRect rounded(const gr::Rect& r)
    {
        GskRoundedRect rect;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(r.origin.x), static_cast<float>(r.origin.y),
                                                    static_cast<float>(r.size.width), static_cast<float>(r.size.height));
        gsk_rounded_rect_init_from_rect(&rect, &bounds, 0);
        return rect;
    }

    static GdkRGBA rgba(const gr::UIColor& colour)
    {
        double r = 0, g = 0, b = 0, a = 1;
        colour.getRed(&r, &g, &b, &a);
        return {static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a)};
    }

    static void fill(GtkSnapshot* snapshot, const gr::Rect& r, const GdkRGBA& colour)
    {
        // A crop touching the overlay's edge leaves shades without area, which are skipped.
        if (r.size.width <= 0 || r.size.height <= 0)
            return;
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(static_cast<float>(r.origin.x), static_cast<float>(r.origin.y),
                                                    static_cast<float>(r.size.width), static_cast<float>(r.size.height));
        gtk_snapshot_append_color(snapshot, &colour, &bounds);
    }

    static void border(GtkSnapshot* snapshot, const gr::Rect& r, float width, const GdkRGBA& colour)
    {
        GskRoundedRect rect = rounded(r);
        const float widths[4] = {width, width, width, width};
        const GdkRGBA colours[4] = {colour, colour, colour, colour};
        gtk_snapshot_append_border(snapshot, &rect, widths, colours);
    }

    // Painted back to front: picture, shades, border, handles.
    static void snapshot(GtkWidget* widget, GtkSnapshot* snapshot)
    {
        auto* area = reinterpret_cast<QuillCropArea*>(widget);
        YCCropInterface* self = area->owner;
        if (!self)
            return;
        const CropGeometry& geometry = self->geometry_;
        const gr::Size bounds = geometry.bounds();
        // The picture, aspect-fit.
        if (area->texture && self->image_) {
            const double iw = self->image_->size().width, ih = self->image_->size().height;
            if (iw > 0 && ih > 0) {
                // The same fit as in imageRect, so what lies under the frame on screen is what
                // gets cropped.
                const double s = std::min(bounds.width / iw, bounds.height / ih);
                const double w = iw * s, h = ih * s;
                graphene_rect_t at = GRAPHENE_RECT_INIT(static_cast<float>((bounds.width - w) / 2), static_cast<float>((bounds.height - h) / 2),
                                                        static_cast<float>(w), static_cast<float>(h));
                gtk_snapshot_append_texture(snapshot, area->texture, &at);
            }
        }
        const GdkRGBA shade = rgba(self->shadowColor_);
        // Relies on the shades being numbered from 0 up to ShadeCount.
        for (int i = 0; i < CropGeometry::ShadeCount; ++i)
            fill(snapshot, geometry.shadeRect(static_cast<CropGeometry::Shade>(i)), shade);
        const gr::Rect crop = geometry.cropRect();
        border(snapshot, crop, 1, rgba(self->borderColor_));
        // A handle at each corner: a white square with a dark edge inside the 32-point area.
        const GdkRGBA white{1, 1, 1, 1}, edge{0.15f, 0.15f, 0.15f, 1};
        constexpr double Mark = 12;
        for (gr::Point corner : {gr::Point{crop.minX(), crop.minY()}, gr::Point{crop.maxX(), crop.minY()},
                                 gr::Point{crop.minX(), crop.maxY()}, gr::Point{crop.maxX(), crop.maxY()}}) {
            const gr::Rect mark{{corner.x - Mark / 2, corner.y - Mark / 2}, {Mark, Mark}};
            fill(snapshot, mark, white);
            border(snapshot, mark, 1, edge);
        }
    }

    static void dispose(GObject* object)
    {
        auto* area = reinterpret_cast<QuillCropArea*>(object);
        // Also sets the pointer to null, because GObject may run dispose more than once.
        g_clear_object(&area->texture);
        G_OBJECT_CLASS(quill_crop_area_parent_class)->dispose(object);
    }

    // The pointer (or one finger): a drag from where it went down.
    static void dragBegin(GtkGestureDrag* gesture, double x, double y, QuillCropArea* area)
    {
        // Claiming the sequence keeps gestures of enclosing widgets from acting on the same drag.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
        if (YCCropInterface* self = area->owner) {
            platform::ui::UIMenuController::sharedMenuController().hideMenu();
            self->geometry_.touchesBegan({{x, y}});
            self->changed();
        }
    }

    static void dragUpdate(GtkGestureDrag* gesture, double dx, double dy, QuillCropArea* area)
    {
        double x = 0, y = 0;
        if (!area->owner || !gtk_gesture_drag_get_start_point(gesture, &x, &y))
            return;
        // GTK reports offsets from the start while the geometry wants positions: a start of (100,
        // 50) with an offset of (5, -3) is (105, 47).
        area->owner->geometry_.touchesMoved({{x + dx, y + dy}});
        area->owner->changed();
    }

    static void dragEnd(GtkGestureDrag* gesture, double dx, double dy, QuillCropArea* area)
    {
        // The last offset is applied before the gesture is closed.
        dragUpdate(gesture, dx, dy, area);
        if (area->owner)
            area->owner->touchesEnded(0);
    }

    // Two fingers (or a touchpad pinch): their points, or two points around the pinch's centre
    // as far apart as its scale says.
    static std::vector<gr::Point> fingers(GtkGesture* gesture)
    {
        std::vector<gr::Point> points;
        GList* sequences = gtk_gesture_get_sequences(gesture);
        for (GList* s = sequences; s && points.size() < 2; s = s->next) {
            double x = 0, y = 0;
            // A touchpad pinch has no touch sequence, so its entry is null and the code below
            // makes up two points.
            if (s->data && gtk_gesture_get_point(gesture, static_cast<GdkEventSequence*>(s->data), &x, &y))
                points.push_back({x, y});
        }
        g_list_free(sequences);
        if (points.size() == 2)
            return points;
        double cx = 0, cy = 0;
        gtk_gesture_get_bounding_box_center(gesture, &cx, &cy);
        // Scale 1 puts the points 40 apart and scale 1.5 puts them 60 apart; the pinch uses only
        // the ratio of successive distances, here 1.5.
        const double half = 20 * gtk_gesture_zoom_get_scale_delta(GTK_GESTURE_ZOOM(gesture));
        return {{cx - half, cy}, {cx + half, cy}};
    }

    static void zoomBegin(GtkGesture* gesture, GdkEventSequence*, QuillCropArea* area)
    {
        if (!area->owner)
            return;
        area->owner->geometry_.touchesBegan(fingers(gesture));
        area->owner->changed();
    }

    static void zoomChanged(GtkGestureZoom* gesture, double, QuillCropArea* area)
    {
        if (!area->owner)
            return;
        area->owner->geometry_.touchesMoved(fingers(GTK_GESTURE(gesture)));
        area->owner->changed();
    }

    static void zoomEnd(GtkGesture*, GdkEventSequence*, QuillCropArea* area)
    {
        if (area->owner)
            area->owner->touchesEnded(0);
    }
};

} // namespace quill::editor

static void quill_crop_area_init(QuillCropArea* area)
{
    area->owner = nullptr;
    area->texture = nullptr;
}

static void quill_crop_area_class_init(QuillCropAreaClass* klass)
{
    GTK_WIDGET_CLASS(klass)->snapshot = quill::editor::YCCropInterface::Area::snapshot;
    G_OBJECT_CLASS(klass)->dispose = quill::editor::YCCropInterface::Area::dispose;
}

namespace quill::editor {

YCCropInterface::YCCropInterface(platform::ui::CGRect frame, std::shared_ptr<const gr::UIImage> image)
    : platform::ui::UIView(frame), image_(std::move(image)), geometry_(frame.size)
{
    setUserInteractionEnabled(true);
    // Without a toolkit area_ stays null, yet the geometry and getCroppedImage still work.
    if (!platform::ui::isToolkitInitialized())
        return;
    area_ = GTK_WIDGET(g_object_new(quill_crop_area_get_type(), nullptr));
    auto* area = reinterpret_cast<QuillCropArea*>(area_);
    area->owner = this;
    if (image_ && image_->hasPixels()) {
        // g_bytes_new copies the pixels and the texture holds its own reference, so this one is
        // dropped right away.
        GBytes* bytes = g_bytes_new(image_->pixels().data(), image_->pixels().size());
        area->texture = gdk_memory_texture_new(static_cast<int>(image_->pixelWidth()), static_cast<int>(image_->pixelHeight()),
                                               GDK_MEMORY_R8G8B8A8, bytes, std::size_t{4} * image_->pixelWidth());
        g_bytes_unref(bytes);
    }
    GtkGesture* drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(Area::dragBegin), area);
    g_signal_connect(drag, "drag-update", G_CALLBACK(Area::dragUpdate), area);
    g_signal_connect(drag, "drag-end", G_CALLBACK(Area::dragEnd), area);
    // The widget takes ownership of the gesture, so it is not released here.
    gtk_widget_add_controller(area_, GTK_EVENT_CONTROLLER(drag));
    GtkGesture* zoom = gtk_gesture_zoom_new();
    g_signal_connect(zoom, "begin", G_CALLBACK(Area::zoomBegin), area);
    g_signal_connect(zoom, "scale-changed", G_CALLBACK(Area::zoomChanged), area);
    g_signal_connect(zoom, "end", G_CALLBACK(Area::zoomEnd), area);
    gtk_widget_add_controller(area_, GTK_EVENT_CONTROLLER(zoom));
    setContentWidget(area_);
    // The delayed call captures a bare this; the weak pointer expires with the view and stops the
    // call from touching a destroyed object.
    std::weak_ptr<bool> alive = alive_;
    fd::performAfterDelay(this, "showCropMenu", fd::Value(), 0.3, [alive, this] {
        if (!alive.expired())
            showCropMenu();
    });
}

YCCropInterface::~YCCropInterface()
{
    fd::cancelPreviousPerformRequests(this);
    // The widget may outlive the view while the toolkit still holds it; with a null owner its
    // callbacks do nothing.
    if (area_)
        reinterpret_cast<QuillCropArea*>(area_)->owner = nullptr;
}

void YCCropInterface::setShadowColor(const gr::UIColor& colour)
{
    shadowColor_ = colour;
    changed();
}

void YCCropInterface::setBorderColor(const gr::UIColor& colour)
{
    borderColor_ = colour;
    changed();
}

std::shared_ptr<const gr::UIImage> YCCropInterface::getCroppedImage() const
{
    if (!image_)
        return nullptr;
    // The scale is left at 1, so the result has one pixel per point of the picture, even if the
    // picture itself is denser.
    return croppedImage(*image_, geometry_.imageRect(image_->size()));
}

void YCCropInterface::showCropMenu()
{
    // Drops a delayed showing still waiting, so the menu does not come up a second time.
    fd::cancelPreviousPerformRequests(this, "showCropMenu", fd::Value());
    UIView* parent = superview();
    if (!parent)
        return;
    // The superview must itself be held by a shared_ptr, or shared_from_this throws.
    auto host = std::static_pointer_cast<UIView>(parent->shared_from_this());
    auto& menu = platform::ui::UIMenuController::sharedMenuController();
    // A menu still shown closes first: whoever hears it close may set items of its own.
    menu.hideMenu();
    menu.setMenuItems({{platform::ui::NSLocalizedString("Crop", ""), "executeCropImage:"},
                       {platform::ui::NSLocalizedString("Cancel", ""), "removeCropEditing"}});
    menu.showMenuFromView(host, frame());
}

void YCCropInterface::changed()
{
    // Only asks for a redraw; several changes before the next frame are painted once.
    if (area_)
        gtk_widget_queue_draw(area_);
}

void YCCropInterface::touchesEnded(int remaining)
{
    geometry_.touchesEnded(remaining);
    changed();
    showCropMenu();
}

} // namespace quill::editor
