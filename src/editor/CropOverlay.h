#pragma once

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace quill::platform::graphics {
class UIImage;
}

namespace quill::editor {

// The crop rectangle over a picture and how touches move it, in the overlay's own coordinates
// (no toolkit: the crop frame below drives it, tests drive it directly). One finger inside the
// rectangle moves it; one finger on a side or a corner (or within 10 points of it) drags that
// side or those sides; two fingers inside it scale it around its centre. The rectangle always
// stays inside the overlay with sides of at least 20 points.
class CropGeometry {
public:
    // The shade areas around the rectangle, by the side or corner they stand for.
    enum Shade { None = -1, Top, Bottom, Left, Right, TopLeft, TopRight, BottomLeft, BottomRight, ShadeCount };

    static constexpr double MinimumSide = 20;
    static constexpr double MinimumScaledSide = 50;
    static constexpr double HandleMargin = 10;

    // A rectangle of three quarters of the overlay's width and height, centred.
    explicit CropGeometry(platform::graphics::Size bounds);

    platform::graphics::Size bounds() const { return bounds_; }
    // The overlay changed size: the rectangle keeps its place in proportion.
    void setBounds(platform::graphics::Size bounds);
    const platform::graphics::Rect& cropRect() const { return crop_; }
    void setCropRect(platform::graphics::Rect rect);
    // The area of one shade (`updateBounds`).
    platform::graphics::Rect shadeRect(Shade shade) const;

    // `points` are every touch down on the overlay after the change.
    void touchesBegan(const std::vector<platform::graphics::Point>& points);
    void touchesMoved(const std::vector<platform::graphics::Point>& points);
    // `remaining`: the touches still down.
    void touchesEnded(int remaining);

    Shade currentDragView() const { return dragging_; }
    bool isPanning() const { return panning_; }
    int currentTouches() const { return touches_; }

    // The rectangle in the coordinates of an image of `imageSize` shown aspect-fit in the
    // overlay (computed in single precision, as the frame was drawn).
    platform::graphics::Rect imageRect(platform::graphics::Size imageSize) const;

private:
    void constrainCropToImage();
    void moveSides(Shade shade, platform::graphics::Point to);

    platform::graphics::Size bounds_;
    platform::graphics::Rect crop_;
    Shade dragging_ = None;
    bool panning_ = false;
    platform::graphics::Point panTouch_;
    double scaleDistance_ = 0;
    int touches_ = 0;
};

// The part of `image` under `rect` (the image's points), drawn with cairo into a new
// transparent image of the rectangle's size at `scale`. Nullptr for an image or a rectangle
// with no pixels: a zero-sized picture is never cropped.
std::shared_ptr<const platform::graphics::UIImage> croppedImage(const platform::graphics::UIImage& image,
                                                                platform::graphics::Rect rect, double scale = 1);

// `YCCropInterface`: the crop frame laid over a picture being edited. The picture is shown
// aspect-fit; the area outside the crop rectangle is shaded, the rectangle has a 1-point border
// and a handle at each corner. A pointer drag (or a finger) moves and resizes the rectangle, a
// pinch scales it; after each, the crop menu ("Crop", "Cancel") is shown again, and 0.3 s after
// the frame appears. Drawn with GtkSnapshot. Main thread only.
class YCCropInterface : public platform::ui::UIView {
public:
    YCCropInterface(platform::ui::CGRect frame, std::shared_ptr<const platform::graphics::UIImage> image);
    ~YCCropInterface() override;

    void setShadowColor(const platform::graphics::UIColor& colour);
    void setBorderColor(const platform::graphics::UIColor& colour);
    // The part of the picture under the crop rectangle (nullptr: nothing to crop).
    std::shared_ptr<const platform::graphics::UIImage> getCroppedImage() const;
    const std::shared_ptr<const platform::graphics::UIImage>& image() const { return image_; }
    bool canBecomeFirstResponder() const override { return true; }
    // The shared edit menu with "Crop" (`executeCropImage:`) and "Cancel" (`removeCropEditing`),
    // shown from the superview at the frame.
    void showCropMenu();

    CropGeometry& geometry() { return geometry_; }
    const CropGeometry& geometry() const { return geometry_; }
    // Where the crop rectangle is, in the frame's coordinates.
    platform::ui::CGRect cropRect() const { return geometry_.cropRect(); }

    // The side of the square handles drawn at the rectangle's corners.
    static constexpr double HandleSize = 32;

    // The widget's drawing and input (the toolkit's class functions reach it).
    struct Area;

private:
    void changed();
    void touchesEnded(int remaining);

    std::shared_ptr<const platform::graphics::UIImage> image_;
    CropGeometry geometry_;
    platform::graphics::UIColor shadowColor_ = platform::graphics::UIColor::colorWithWhite(0, 0.6);
    platform::graphics::UIColor borderColor_ = platform::graphics::UIColor::whiteColor();
    GtkWidget* area_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    friend struct Area;
};

} // namespace quill::editor
