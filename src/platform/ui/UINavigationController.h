#pragma once

#include "platform/ui/UIViewController.h"

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace quill::platform::ui {

class UIToolbar;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void willShowViewController(UINavigationController&, UIViewController&, bool animated) { (void)animated; }
    virtual void didShowViewController(UINavigationController&, UIViewController&, bool animated) { (void)animated; }
};

// A stack of view controllers under a navigation bar (a header bar): the top controller's view
// fills the space below the bar, and its navigation item fills the bar: the title (or title
// view) in the middle with the centre groups, the left items and leading groups at the start,
// the right items and trailing groups at the end, a back button while there is a controller to
// go back to. A toolbar with the top controller's toolbar items can be shown at the bottom.
class UINavigationController : public UIViewController {
public:
    UINavigationController();
    explicit UINavigationController(std::shared_ptr<UIViewController> root);
    ~UINavigationController() override;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return childViewControllers(); }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);
    UIViewController* topViewController() const;
    UIViewController* visibleViewController() const;
    void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
    std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    void popToRootViewControllerAnimated(bool animated);

    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);
    bool isToolbarHidden() const { return toolbarHidden_; }
    void setToolbarHidden(bool hidden, bool animated = false);
    // The header bar and the toolbar (made with the view).
    GtkWidget* navigationBar();
    UIToolbar* toolbar();
    // Not owned: the delegate outlives the controller.
    void setDelegate(UINavigationControllerDelegate* delegate) { delegate_ = delegate; }
    const std::vector<GtkWidget*>& backButtons() const { return shownBackButton_; }

    void loadView() override;

    // The top controller's toolbar items changed.
    void toolbarItemsChanged(UIViewController& controller);

protected:
    std::vector<UIViewController*> childrenForAppearance() const override;

private:
    void show(UIViewController* previous, bool animated);
    void updateNavigationBar();
    void clearBar();

    GtkWidget* box_ = nullptr;
    GtkWidget* header_ = nullptr;
    std::shared_ptr<UIView> container_;
    std::shared_ptr<UIToolbar> toolbar_;
    std::shared_ptr<UINavigationItem> observedItem_;
    std::vector<GtkWidget*> packed_;
    std::vector<GtkWidget*> shownBackButton_;
    GtkWidget* backButton_ = nullptr;
    bool barHidden_ = false;
    bool toolbarHidden_ = true;
    UINavigationControllerDelegate* delegate_ = nullptr;
};

} // namespace quill::platform::ui
