#pragma once

#include "platform/ui/UIView.h"

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace quill::platform::ui {
class UIPanGestureRecognizer;
}
namespace quill::platform::graphics {
class UIImage;
}

namespace quill::editor {

class ImageOverlayView;

// What the overlay tells its editor while a person moves or resizes the picture.
class ImageOverlayDelegate {
public:
    virtual ~ImageOverlayDelegate() = default;
    virtual void userResizableViewDidBeginEditing(ImageOverlayView& overlay) = 0;
    virtual void userResizableViewDidTranslate(ImageOverlayView& overlay) = 0;
    virtual void userResizableViewDidMoveEditing(ImageOverlayView& overlay) = 0;
    virtual void userResizableViewDidEndEditing(ImageOverlayView& overlay) = 0;
};

// The frame laid over a picture of the page while it is edited: the picture (when given), a
// border and a resize handle at the lower right corner. A drag on the handle resizes the frame,
// a drag elsewhere moves it; the delegate hears of each step and of the end. Main thread only.
class ImageOverlayView : public platform::ui::UIView {
public:
    // The margin between the frame and the picture it holds, on each side.
    static constexpr double Inset = 23;
    // The side of the corner square that resizes the frame.
    static constexpr double HandleSize = 30;
    static constexpr double MinimumSide = 60;

    ImageOverlayView(platform::ui::CGRect frame, std::string alignment);
    ~ImageOverlayView() override;

    const std::string& alignment() const { return alignment_; }
    void setDelegate(ImageOverlayDelegate* delegate) { delegate_ = delegate; }
    // The picture shown inside the frame (a file the editor chose, read through the picture
    // decoder and its limits; nothing shown when unreadable).
    void setPictureFile(const std::string& path);
    bool hasPicture() const { return image_ != nullptr; }
    // The picture as read (the crop frame crops it).
    const std::shared_ptr<const platform::graphics::UIImage>& image() const { return image_; }
    // Whether a drag moves or resizes the frame (not while the crop frame is over it).
    void setDragEnabled(bool enabled);
    void showEditingHandles();
    bool showsEditingHandles() const { return handles_; }
    void setEditingHandlesHidden(bool hidden);
    // The picture's visibility (the crop frame hides it while it is up).
    void setContentVisible(bool visible);
    bool contentVisible() const { return contentVisible_; }

    // A drag from `start` (the overlay's coordinates) by the given steps, as a person's pointer
    // makes it: for the scripted tests; real drags come through the gesture.
    void simulateDrag(platform::ui::CGPoint start, platform::ui::CGPoint by);

private:
    void began(platform::ui::CGPoint at);
    void changed(platform::ui::CGPoint translation);
    void ended();
    static void draw(GtkWidget* area, void* cairo, int width, int height, void* self);

    std::string alignment_;
    ImageOverlayDelegate* delegate_ = nullptr;
    std::shared_ptr<platform::ui::UIPanGestureRecognizer> pan_;
    GtkWidget* stack_ = nullptr;
    GtkWidget* picture_ = nullptr;
    GtkWidget* frameArea_ = nullptr;
    std::shared_ptr<const platform::graphics::UIImage> image_;
    bool handles_ = false;
    bool contentVisible_ = true;
    bool resizing_ = false;
    platform::ui::CGRect startFrame_{};
};

} // namespace quill::editor
