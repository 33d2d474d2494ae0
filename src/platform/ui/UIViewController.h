#pragma once

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIGeometry.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/ui/UIResponder.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class KeyCommandBinding;
class UINavigationController;
class UIPopoverPresentationController;
class UIView;
class UIWindow;

enum class UIModalPresentationStyle {
    FullScreen,         // covers the presenter's window
    PageSheet,          // a modal dialog window
    FormSheet,          // a smaller modal dialog window
    CurrentContext,     // covers the presenter's view; the presenter disappears
    OverFullScreen,     // covers the window; what is under it stays
    OverCurrentContext, // covers the presenter's view; the presenter stays
    Popover,            // a popover pointing at a bar item or a rectangle of a view
    Automatic,          // a page sheet
};

enum class UIModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve, PartialCurl };
enum class UIUserInterfaceStyle { Unspecified, Light, Dark };

// Passed along with size changes; carries nothing here.
struct UIViewControllerTransitionCoordinator {};

// A screen's controller: loads its view on first use and is told when it appears and
// disappears and when its window's size changes; presents other controllers (modal windows,
// views over its own, popovers) and dismisses them. Create with std::make_shared.
class UIViewController : public UIResponder {
public:
    using Completion = std::function<void()>;

    UIViewController();
    ~UIViewController() override;

    // ---- The view
    // Loads the view on first use (`loadView`, then `viewDidLoad`).
    std::shared_ptr<UIView> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<UIView> view);
    void loadViewIfNeeded() { view(); }
    // Makes the view; the default is an empty view.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Asks `keyCommands` again and makes those commands live in the view's window.
    void reloadKeyCommands();

    // ---- Appearance and size
    virtual void viewWillAppear(bool animated) { (void)animated; }
    virtual void viewDidAppear(bool animated) { (void)animated; }
    virtual void viewWillDisappear(bool animated) { (void)animated; }
    virtual void viewDidDisappear(bool animated) { (void)animated; }
    // The window's size changes; the default passes it on to the children and the presented
    // controller.
    virtual void viewWillTransitionToSize(CGSize size, const UIViewControllerTransitionCoordinator* coordinator);
    // Whether the view is on screen (between did appear and will disappear).
    bool isVisible() const { return appearance_ == Appearance::Appeared; }
    // For containers and windows: starts and ends an appearance change of this controller and
    // the children it shows.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();

    // ---- Titles and bars
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // The item shown in a navigation bar while this controller is on top (made on first use,
    // with the controller's title).
    virtual std::shared_ptr<UINavigationItem> navigationItem();
    const std::vector<std::shared_ptr<UIBarButtonItem>>& toolbarItems() const { return toolbarItems_; }
    void setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

    // ---- Containment
    UIViewController* parentViewController() const { return parent_; }
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(UIViewController* parent) { (void)parent; }
    virtual void didMoveToParentViewController(UIViewController* parent) { (void)parent; }
    // The nearest navigation controller among this controller and its parents.
    UINavigationController* navigationController() const;

    // ---- Presentation
    // Presents `controller` as its `modalPresentationStyle` says; the completion runs at the
    // run loop's next turn once it is shown. A controller already presenting refuses (the
    // completion does not run), as does a controller that is already presented elsewhere.
    void presentViewController(std::shared_ptr<UIViewController> controller, bool animated, Completion completion);
    // Dismisses what this controller presents, or, when it presents nothing, this controller
    // from its presenter. The completion runs at the next turn once it is gone (at once, at
    // that turn, when there was nothing to dismiss).
    void dismissViewControllerAnimated(bool animated, Completion completion);
    const std::shared_ptr<UIViewController>& presentedViewController() const { return presented_; }
    UIViewController* presentingViewController() const { return presenting_; }

    UIModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(UIModalPresentationStyle style) { presentationStyle_ = style; }
    UIModalTransitionStyle modalTransitionStyle() const { return transitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle style) { transitionStyle_ = style; }
    // The size the controller asks for in a popover or a form sheet; zero for the default.
    CGSize preferredContentSize() const { return preferredContentSize_; }
    void setPreferredContentSize(CGSize size) { preferredContentSize_ = size; }
    UIUserInterfaceStyle overrideUserInterfaceStyle() const { return interfaceStyle_; }
    void setOverrideUserInterfaceStyle(UIUserInterfaceStyle style) { interfaceStyle_ = style; }
    // The popover's settings, while the style is `Popover` (made on first use); else nullptr.
    UIPopoverPresentationController* popoverPresentationController();

    UIResponder* nextResponder() const override;
    // The window the controller's view is in, or that of its presenter.
    UIWindow* presentationWindow() const;

protected:
    // How a presented controller shows itself and goes away; alerts show a dialog of their
    // own. `hidePresentation` is also called when the window goes away under it.
    virtual void showPresentation(UIViewController& presenter, bool animated);
    virtual void hidePresentation(bool animated);
    // The children that appear and disappear with this controller (all, by default).
    virtual std::vector<UIViewController*> childrenForAppearance() const;
    // For presentations that a person closes (a dialog's close button, a click outside a
    // popover): the presenter forgets this controller, as a dismissal would.
    void presentationClosedByUser();

private:
    friend class UIPopoverPresentationController;
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    struct Presentation;

    void finishDismissal(bool animated, Completion completion);
    bool presenterDisappearsUnder() const;

    std::shared_ptr<UIView> view_;
    bool loadingView_ = false;
    Appearance appearance_ = Appearance::Disappeared;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::vector<std::shared_ptr<UIBarButtonItem>> toolbarItems_;
    UIViewController* parent_ = nullptr;
    std::vector<std::shared_ptr<UIViewController>> children_;
    std::shared_ptr<UIViewController> presented_;
    UIViewController* presenting_ = nullptr;
    UIModalPresentationStyle presentationStyle_ = UIModalPresentationStyle::Automatic;
    UIModalTransitionStyle transitionStyle_ = UIModalTransitionStyle::CoverVertical;
    CGSize preferredContentSize_;
    UIUserInterfaceStyle interfaceStyle_ = UIUserInterfaceStyle::Unspecified;
    std::unique_ptr<UIPopoverPresentationController> popover_;
    std::unique_ptr<Presentation> presentation_;
    std::unique_ptr<KeyCommandBinding> keyCommandBinding_; // after view_: goes before the view
};

} // namespace quill::platform::ui
