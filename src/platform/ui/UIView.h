#pragma once

#include "platform/foundation/Data.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIImage.h"
#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIResponder.h"
#include "platform/ui/ViewWidget.h"

#include <gtk/gtk.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIGestureRecognizer;
class UIView;
class UIViewController;
class UIWindow;

// Something attached to a view that watches its events (a drop target); the view holds it.
class UIInteraction {
public:
    virtual ~UIInteraction() = default;
    UIView* view() const { return view_; }

protected:
    // Called when the interaction joins a view (nullptr: it leaves its view).
    virtual void didMoveToView(UIView* view) = 0;

private:
    friend class UIView;
    UIView* view_ = nullptr;
};

// How a view follows its superview's size: flexible sides keep the margins they had to the
// superview's edges when the frame was set; a flexible top margin keeps the bottom margin (the
// view stays on the superview's bottom edge).
enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
};

// A rectangle on screen over a GTK widget (a view widget, ViewWidget.h): a frame in its
// superview's coordinates, bounds, ordered subviews (the last drawn on top), tag, colours,
// alpha, hidden, gesture recognizers. Controls are views whose content is a GTK control.
// Create views with std::make_shared. Main thread only.
class UIView : public UIResponder {
public:
    explicit UIView(CGRect frame = {});
    ~UIView() override;

    // The view's outer GTK widget (a view widget) and the control inside it, if any.
    GtkWidget* widget() const { return widget_; }
    GtkWidget* contentWidget() const { return detail::viewWidgetContent(widget_); }

    // The frame in the superview's coordinates. For a flexible view, or a side of zero (which
    // takes the content's natural size), the size is what the last layout gave it; for a view
    // without superview, the size GTK allocated once it is on screen.
    CGRect frame() const;
    void setFrame(CGRect frame);
    // (0, 0) and the frame's size, unless an origin was set (it shifts the subviews).
    CGRect bounds() const;
    void setBounds(CGRect bounds);
    CGPoint center() const;
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask);

    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    const std::optional<graphics::UIColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<graphics::UIColor> color);
    // The tint: the view's own, else its superview's, else the system blue.
    graphics::UIColor tintColor() const;
    void setTintColor(std::optional<graphics::UIColor> color);
    std::int64_t tag() const { return tag_; }
    void setTag(std::int64_t tag) { tag_ = tag; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);

    // The view hierarchy.
    UIView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, std::size_t index);
    void insertSubviewAboveSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void insertSubviewBelowSubview(const std::shared_ptr<UIView>& view, const UIView* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    // This view or the first descendant (depth first, in subview order) with the tag.
    UIView* viewWithTag(std::int64_t tag);
    bool isDescendantOfView(const UIView* view) const;
    // The window the view is in: the root of its superview chain, when that is a window.
    UIWindow* window() const;

    // Rectangle and point conversion between views (nullptr: the window's coordinates).
    CGPoint convertPoint(CGPoint point, const UIView* toView) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* fromView) const;
    CGRect convertRect(CGRect rect, const UIView* toView) const;
    CGRect convertRectFromView(CGRect rect, const UIView* fromView) const;

    // For a view that GTK places inside another widget (a container's content area): the
    // responder the chain goes on to, as a superview would be (not owned).
    void setHostResponder(UIResponder* responder) { hostResponder_ = responder; }

    // The view controller whose root view this is, if any.
    UIViewController* viewController() const { return viewController_; }
    UIResponder* nextResponder() const override;

    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const UIGestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }
    void addInteraction(const std::shared_ptr<UIInteraction>& interaction);
    void removeInteraction(const UIInteraction* interaction);
    const std::vector<std::shared_ptr<UIInteraction>>& interactions() const { return interactions_; }

    // The keyboard accessory row: a view shown along the bottom of this view's window, at its own
    // height and the window's width, while the key focus is inside this view, where an on-screen
    // keyboard's row would be. The row takes no key focus (a click on its buttons leaves the focus
    // where it is). nullptr removes it.
    const std::shared_ptr<UIView>& inputAccessoryView() const;
    void setInputAccessoryView(std::shared_ptr<UIView> view);
    // Shows or hides the accessory row again for where the focus is now.
    void reloadInputViews();

    // Tells the layout that the view's size or content changed.
    void setNeedsLayout();
    // Runs one layout of the window the view is in, so frames are current (tests).
    void layoutIfNeeded();

    // What the view shows now, drawn at its current size: RGBA pixels at the screen's scale.
    // Nullptr when the view is not on screen or has no size.
    std::shared_ptr<const graphics::UIImage> snapshotImage() const;
    // The same as PNG bytes; nothing when there was nothing to draw.
    std::optional<foundation::Data> snapshotPNGData() const;
    // The same, written as a PNG file; false when there was nothing to write.
    bool writeSnapshotToPNG(const std::string& path) const;

protected:
    // For controls: the GTK control shown inside the view, filling it.
    void setContentWidget(GtkWidget* content);

private:
    friend class UIViewController;
    friend class UIWindow;
    class Placement;
    class InputAccessory;
    struct InputAccessoryDeleter {
        void operator()(InputAccessory* accessory) const; // in UIInputAccessory.cpp, with the class
    };

    void attachChild(const std::shared_ptr<UIView>& view, std::size_t index);
    void placeWidget(UIView* view, std::size_t index);
    CGPoint originInWindow() const;
    void recordMargins();

    GtkWidget* widget_;
    std::unique_ptr<Placement> placement_;
    CGRect frame_;
    CGPoint boundsOrigin_;
    std::optional<CGRect> laidOut_;
    double rightMargin_ = 0;
    double bottomMargin_ = 0;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    bool hidden_ = false;
    double alpha_ = 1;
    std::optional<graphics::UIColor> backgroundColor_;
    std::optional<graphics::UIColor> tintColor_;
    std::int64_t tag_ = 0;
    bool userInteractionEnabled_ = true;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> gestureRecognizers_;
    std::vector<std::shared_ptr<UIInteraction>> interactions_;
    std::unique_ptr<InputAccessory, InputAccessoryDeleter> inputAccessory_;
    UIViewController* viewController_ = nullptr;
    UIResponder* hostResponder_ = nullptr;
};

// GdkRGBA of a colour, the same as a CSS colour ("rgb(...)"/"rgba(...)"), and the widget's
// UIView, if it is a view widget made by one.
GdkRGBA gdkColor(const graphics::UIColor& color);
std::string cssColor(const graphics::UIColor& color);
UIView* viewForWidget(GtkWidget* widget);

} // namespace quill::platform::ui
