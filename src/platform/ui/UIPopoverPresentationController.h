#pragma once

#include "platform/ui/UIGeometry.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace quill::platform::ui {

class UIBarButtonItem;
class UIPopoverPresentationController;
class UIView;
class UIViewController;

enum UIPopoverArrowDirection : unsigned {
    UIPopoverArrowDirectionUp = 1 << 0,
    UIPopoverArrowDirectionDown = 1 << 1,
    UIPopoverArrowDirectionLeft = 1 << 2,
    UIPopoverArrowDirectionRight = 1 << 3,
    UIPopoverArrowDirectionAny = 0xf,
    UIPopoverArrowDirectionUnknown = ~0u,
};

class UIPopoverPresentationControllerDelegate {
public:
    virtual ~UIPopoverPresentationControllerDelegate() = default;
    virtual void prepareForPopoverPresentation(UIPopoverPresentationController&) {}
    // Asked when a person closes the popover (a click outside it, Escape).
    virtual bool popoverPresentationControllerShouldDismissPopover(UIPopoverPresentationController&) { return true; }
    // Told after a person has closed it (not after a dismissal in code).
    virtual void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) {}
};

// How a controller presented as a popover is shown: a GtkPopover with the controller's view,
// pointing at a bar item or at a rectangle of a view, its arrow in one of the permitted
// directions. A click outside closes it, unless it lands in one of the pass-through views
// (which then get the click). Made by the presented controller; main thread only.
class UIPopoverPresentationController {
public:
    explicit UIPopoverPresentationController(UIViewController& presented);
    ~UIPopoverPresentationController();
    UIPopoverPresentationController(const UIPopoverPresentationController&) = delete;
    UIPopoverPresentationController& operator=(const UIPopoverPresentationController&) = delete;

    UIViewController& presentedViewController() const { return presented_; }
    const std::shared_ptr<UIBarButtonItem>& barButtonItem() const { return barButtonItem_; }
    void setBarButtonItem(std::shared_ptr<UIBarButtonItem> item) { barButtonItem_ = std::move(item); }
    std::shared_ptr<UIView> sourceView() const { return sourceView_.lock(); }
    void setSourceView(const std::shared_ptr<UIView>& view) { sourceView_ = view; }
    CGRect sourceRect() const { return sourceRect_; }
    void setSourceRect(CGRect rect) { sourceRect_ = rect; }
    unsigned permittedArrowDirections() const { return permitted_; }
    void setPermittedArrowDirections(unsigned directions) { permitted_ = directions ? directions : UIPopoverArrowDirectionAny; }
    // The direction the arrow points in while shown; Unknown otherwise.
    unsigned arrowDirection() const { return arrowDirection_; }
    std::vector<std::shared_ptr<UIView>> passthroughViews() const;
    void setPassthroughViews(const std::vector<std::shared_ptr<UIView>>& views);
    // Not owned: the delegate outlives the presentation.
    UIPopoverPresentationControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(UIPopoverPresentationControllerDelegate* delegate) { delegate_ = delegate; }

    GtkPopover* popover() const { return popover_; }
    bool isShown() const { return popover_ != nullptr; }
    // A click at `point` of the presenter's window, as a person's click outside the popover
    // would come: it closes the popover unless a pass-through view is there (tests).
    void simulateClickInWindow(CGPoint point);

private:
    friend class UIViewController;
    void show(UIViewController& presenter);
    void hide();
    void closedByPerson();
    bool isPassthrough(GtkWidget* target) const;
    void clickOutside(double x, double y);

    UIViewController& presented_;
    std::shared_ptr<UIBarButtonItem> barButtonItem_;
    std::weak_ptr<UIView> sourceView_;
    CGRect sourceRect_;
    unsigned permitted_ = UIPopoverArrowDirectionAny;
    unsigned arrowDirection_ = UIPopoverArrowDirectionUnknown;
    std::vector<std::weak_ptr<UIView>> passthrough_;
    UIPopoverPresentationControllerDelegate* delegate_ = nullptr;

    GtkPopover* popover_ = nullptr;
    GtkWidget* window_ = nullptr;          // the GTK window it shows in
    GtkEventController* outside_ = nullptr; // the window's click watcher, with pass-through views
    bool hiding_ = false;
};

} // namespace quill::platform::ui
