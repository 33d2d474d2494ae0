/*
 * Takes a controller through view loading, appearance callbacks, containment and modal
 * presentation. The view is made on first use, and an appearing controller asks for it before
 * viewWillAppear. Appearance changes come as a begin and an end, each passed on to
 * childrenForAppearance(). A presenter owns the controller it presents through presented_, which
 * points back through a raw presenting_; presentViewController() and finishDismissal() set and
 * clear the two together, and show or hide the view between the two halves of the transition.
 * Completions are queued for the main thread instead of being run inside the call.
 */
#include "platform/ui/UIViewController.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/UIKeyCommand.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

#include <algorithm>
#include <cstdio>

namespace quill::platform::ui {

namespace {

// By the time the completion runs, the transition that queued it has finished, so it can present
// or dismiss again. An empty completion is dropped.
void runAtNextTurn(UIViewController::Completion completion)
{
    if (completion)
        foundation::dispatchAsyncMain(std::move(completion));
}

} // namespace

// How a presented controller is on screen: a modal window of its own, or its view over the
// presenter's view or window.
struct UIViewController::Presentation {
    // Set for the sheet styles, while overlay is set for the styles that add the view to a host. A
    // popover uses neither; popover_ looks after it.
    std::shared_ptr<UIWindow> sheet;
    bool overlay = false;
};

UIViewController::UIViewController() = default;

UIViewController::~UIViewController()
{
    // Others may still own the presented controller, so it is taken off screen and its raw pointer
    // back to this one is cleared. The children and the view get the same treatment below.
    if (presented_) {
        presented_->hidePresentation(false);
        presented_->presenting_ = nullptr;
    }
    for (auto& child : children_)
        child->parent_ = nullptr;
    if (view_)
        view_->viewController_ = nullptr;
}

// ---- View ----------------------------------------------------------------------------------

std::shared_ptr<UIView> UIViewController::view()
{
    // The flag stops a recursion: if loadView calls view(), it gets the still empty pointer
    // instead of starting another load.
    if (!view_ && !loadingView_) {
        loadingView_ = true;
        loadView();
        // Covers an override of loadView that sets no view.
        if (!view_)
            setView(std::make_shared<UIView>());
        // The view is in place by now, so a call to view() from viewDidLoad just returns it.
        loadingView_ = false;
        viewDidLoad();
        reloadKeyCommands();
    }
    return view_;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    // The binding was built on the old view, so it is dropped before that view is let go, and
    // built again only if there was one. During the first load there is none, and view() sets it
    // up after viewDidLoad.
    bool commands = keyCommandBinding_ != nullptr;
    keyCommandBinding_.reset();
    if (view_)
        view_->viewController_ = nullptr;
    view_ = std::move(view);
    if (view_)
        view_->viewController_ = this;
    if (commands)
        reloadKeyCommands();
}

// Without a view the commands are not even asked for. An empty list removes the binding; otherwise
// the existing one is kept and gets the new list.
void UIViewController::reloadKeyCommands()
{
    std::vector<std::shared_ptr<UIKeyCommand>> commands = view_ ? keyCommands() : std::vector<std::shared_ptr<UIKeyCommand>>{};
    if (commands.empty()) {
        keyCommandBinding_.reset();
        return;
    }
    if (!keyCommandBinding_)
        keyCommandBinding_ = std::make_unique<KeyCommandBinding>(*view_, *this);
    keyCommandBinding_->setKeyCommands(std::move(commands));
}

void UIViewController::loadView() { setView(std::make_shared<UIView>()); }

// Continues from UIView::nextResponder, which goes from a root view to its controller: next is the
// view's superview, then the parent, then the presenter. The later two serve when the view has no
// superview.
UIResponder* UIViewController::nextResponder() const
{
    if (view_ && view_->superview())
        return view_->superview();
    if (parent_)
        return parent_;
    return presenting_;
}

// ---- Appearance ----------------------------------------------------------------------------

std::vector<UIViewController*> UIViewController::childrenForAppearance() const
{
    // Callers loop over this separate list, so a callback that adds a child does not disturb the
    // loop. The pointers do not own the children.
    std::vector<UIViewController*> children;
    for (const auto& child : children_)
        children.push_back(child.get());
    return children;
}

void UIViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // A transition can be turned round halfway, from Disappearing to Appearing or back. A request
    // for the direction already under way or completed returns without callbacks and without going
    // to the children. The state changes before the callback, so a nested repeat also ends there.
    if (isAppearing && (appearance_ == Appearance::Disappeared || appearance_ == Appearance::Disappearing)) {
        view(); // a controller appears with its view loaded
        appearance_ = Appearance::Appearing;
        viewWillAppear(animated);
    } else if (!isAppearing && (appearance_ == Appearance::Appeared || appearance_ == Appearance::Appearing)) {
        appearance_ = Appearance::Disappearing;
        viewWillDisappear(animated);
    } else {
        return;
    }
    for (UIViewController* child : childrenForAppearance())
        child->beginAppearanceTransition(isAppearing, animated);
}

// Completes whatever the last begin started, this controller before its children. Without a begin
// there is nothing to complete, and the children are not visited.
void UIViewController::endAppearanceTransition()
{
    if (appearance_ == Appearance::Appearing) {
        appearance_ = Appearance::Appeared;
        viewDidAppear(false);
    } else if (appearance_ == Appearance::Disappearing) {
        appearance_ = Appearance::Disappeared;
        viewDidDisappear(false);
    } else {
        return;
    }
    for (UIViewController* child : childrenForAppearance())
        child->endAppearanceTransition();
}

void UIViewController::viewWillTransitionToSize(CGSize size, const UIViewControllerTransitionCoordinator* coordinator)
{
    for (UIViewController* child : childrenForAppearance())
        child->viewWillTransitionToSize(size, coordinator);
    if (presented_)
        presented_->viewWillTransitionToSize(size, coordinator);
}

// ---- Titles and bars -----------------------------------------------------------------------

void UIViewController::setTitle(std::string title)
{
    title_ = std::move(title);
    // An item that does not exist yet needs no update, since navigationItem() creates it with the
    // current title.
    if (navigationItem_)
        navigationItem_->setTitle(title_);
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItem()
{
    if (!navigationItem_)
        navigationItem_ = std::make_shared<UINavigationItem>(title_);
    return navigationItem_;
}

void UIViewController::setToolbarItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool)
{
    toolbarItems_ = std::move(items);
    if (UINavigationController* navigation = navigationController())
        navigation->toolbarItemsChanged(*this);
}

// ---- Containment ---------------------------------------------------------------------------

void UIViewController::addChildViewController(const std::shared_ptr<UIViewController>& child)
{
    if (!child || child.get() == this || child->parent_ == this)
        return;
    std::shared_ptr<UIViewController> keep = child;
    // A controller has one parent, so it leaves the old one first and gets
    // didMoveToParentViewController(nullptr) before the call below. During that call parent_ is
    // still null. The didMove call for the new parent is not made here.
    child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    children_.push_back(child);
    child->parent_ = this;
}

void UIViewController::removeFromParentViewController()
{
    UIViewController* parent = parent_;
    if (!parent)
        return;
    auto it = std::find_if(parent->children_.begin(), parent->children_.end(), [&](auto& c) { return c.get() == this; });
    // Keeps this controller alive until its callback has returned, as the parent's list may have
    // been the last owner. A set parent_ means that the list holds it, so the search result is
    // used directly.
    std::shared_ptr<UIViewController> keep = *it;
    parent->children_.erase(it);
    parent_ = nullptr;
    didMoveToParentViewController(nullptr);
}

// Gives the nearest enclosing one, so a navigation controller does not find itself. The walk
// follows parents only; a presented controller does not find its presenter's.
UINavigationController* UIViewController::navigationController() const
{
    for (const UIViewController* c = this; c; c = c->parent_)
        if (auto* navigation = dynamic_cast<const UINavigationController*>(c); navigation && navigation != this)
            return const_cast<UINavigationController*>(navigation);
    return nullptr;
}

// ---- Presentation --------------------------------------------------------------------------

UIWindow* UIViewController::presentationWindow() const
{
    // Prefers the presenter to the parent at each step. It reads view_ and does not call view(),
    // so asking for the window loads no views.
    for (const UIViewController* c = this; c; c = c->presenting_ ? c->presenting_ : c->parent_)
        if (c->view_)
            if (UIWindow* window = c->view_->window())
                return window;
    return nullptr;
}

UIPopoverPresentationController* UIViewController::popoverPresentationController()
{
    if (presentationStyle_ != UIModalPresentationStyle::Popover)
        return nullptr;
    // Created on first request and then kept, so what a caller sets on it before presenting is on
    // the object that showPresentation shows.
    if (!popover_)
        popover_ = std::make_unique<UIPopoverPresentationController>(*this);
    return popover_.get();
}

// Under these two styles the presenter gets disappearance callbacks, and appears again on
// dismissal. Under the other styles it stays in its current state.
bool UIViewController::presenterDisappearsUnder() const
{
    return presentationStyle_ == UIModalPresentationStyle::FullScreen ||
           presentationStyle_ == UIModalPresentationStyle::CurrentContext;
}

void UIViewController::presentViewController(std::shared_ptr<UIViewController> controller, bool animated,
                                             Completion completion)
{
    if (!controller || controller.get() == this)
        return;
    // A controller presents one other at a time and has one presenter. A refused call does not run
    // its completion.
    if (presented_ || controller->presenting_) {
        std::fprintf(stderr, "Attempt to present a view controller while a presentation is in progress\n");
        return;
    }
    presented_ = controller;
    controller->presenting_ = this;
    // Read once, so both halves of the presenter's transition agree even if a callback changes the
    // style. The order is: the new controller will appear, the presenter will disappear, the view
    // is shown, then the two matching ends.
    bool covers = controller->presenterDisappearsUnder();
    controller->beginAppearanceTransition(true, animated);
    if (covers)
        beginAppearanceTransition(false, animated);
    controller->showPresentation(*this, animated);
    controller->endAppearanceTransition();
    if (covers)
        endAppearanceTransition();
    runAtNextTurn(std::move(completion));
}

void UIViewController::showPresentation(UIViewController& presenter, bool)
{
    presentation_ = std::make_unique<Presentation>();
    auto view = this->view();
    switch (presentationStyle_) {
    case UIModalPresentationStyle::Popover:
        popoverPresentationController()->show(presenter);
        return;
    case UIModalPresentationStyle::FullScreen:
    case UIModalPresentationStyle::OverFullScreen:
    case UIModalPresentationStyle::CurrentContext:
    case UIModalPresentationStyle::OverCurrentContext: {
        // The first two styles cover the whole window, the context styles just the presenter's
        // view. That view is also the host when no window is found.
        bool whole = presentationStyle_ == UIModalPresentationStyle::FullScreen ||
                     presentationStyle_ == UIModalPresentationStyle::OverFullScreen;
        UIWindow* window = presenter.presentationWindow();
        UIView* host = whole && window ? static_cast<UIView*>(window) : presenter.view().get();
        // The view has the host's size before the mask is set, so the recorded margins are 0 and
        // it goes on filling the host when that is resized.
        view->setFrame({{0, 0}, host->bounds().size});
        host->addSubview(view);
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        presentation_->overlay = true;
        return;
    }
    case UIModalPresentationStyle::PageSheet:
    case UIModalPresentationStyle::FormSheet:
    case UIModalPresentationStyle::Automatic: {
        auto sheet = std::make_shared<UIWindow>();
        CGSize size = preferredContentSize_;
        // One side that is not positive discards the whole preferred size: 400 by 0 becomes 540 by
        // 620 for a form sheet and 704 by 760 otherwise.
        if (size.width <= 0 || size.height <= 0)
            size = presentationStyle_ == UIModalPresentationStyle::FormSheet ? CGSize{540, 620} : CGSize{704, 760};
        sheet->setContentSize(size);
        sheet->setTitle(title_);
        sheet->setTransientFor(presenter.presentationWindow(), true);
        view->setFrame({{0, 0}, size});
        sheet->addSubview(view);
        view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        // The sheet keeps this handler and the controller keeps the sheet, so a strong pointer
        // would make a cycle and neither would be freed.
        std::weak_ptr<UIResponder> weak = weak_from_this();
        sheet->setCloseRequestHandler([weak] {
            // Closing the window is a dismissal by the person.
            if (auto self = std::dynamic_pointer_cast<UIViewController>(weak.lock()))
                self->presentationClosedByUser();
            return false;
        });
        gtk_window_present(sheet->gtkWindow());
        presentation_->sheet = std::move(sheet);
        return;
    }
    }
}

void UIViewController::hidePresentation(bool)
{
    if (popover_)
        popover_->hide();
    if (!presentation_)
        return;
    // Taken out of the member first, so a nested call finds nothing left to hide.
    std::unique_ptr<Presentation> presentation = std::move(presentation_);
    if (presentation->overlay && view_)
        view_->removeFromSuperview();
    if (presentation->sheet) {
        // The view belongs to the controller and may be shown again, so it leaves the sheet before
        // that closes.
        if (view_)
            view_->removeFromSuperview();
        // Cleared before closing, so that this close is not reported as a dismissal by the person.
        presentation->sheet->setCloseRequestHandler(nullptr);
        presentation->sheet->close();
    }
}

void UIViewController::dismissViewControllerAnimated(bool animated, Completion completion)
{
    // Dismisses what this controller presents, or else this controller itself through its
    // presenter. If A presents B and B presents C, a call on B removes C, and a second call
    // removes B.
    if (presented_)
        finishDismissal(animated, std::move(completion));
    else if (presenting_)
        presenting_->finishDismissal(animated, std::move(completion));
    else
        runAtNextTurn(std::move(completion));
}

void UIViewController::finishDismissal(bool animated, Completion completion)
{
    // Holds the controller until the end, since the reset below may drop its last owner before its
    // final callbacks.
    std::shared_ptr<UIViewController> controller = presented_;
    if (!controller) {
        runAtNextTurn(std::move(completion));
        return;
    }
    // What the presented controller presents goes with it.
    if (controller->presented_)
        controller->finishDismissal(false, nullptr);
    bool covers = controller->presenterDisappearsUnder();
    controller->beginAppearanceTransition(false, animated);
    if (covers)
        beginAppearanceTransition(true, animated);
    controller->hidePresentation(animated);
    // Both links are cleared before the end callbacks, so a viewDidAppear that runs there can
    // already present another controller.
    controller->presenting_ = nullptr;
    presented_.reset();
    controller->endAppearanceTransition();
    if (covers)
        endAppearanceTransition();
    runAtNextTurn(std::move(completion));
}

// Goes through the presenter like a dismissal from code, so the same callbacks run. Once
// presenting_ is cleared it does nothing.
void UIViewController::presentationClosedByUser()
{
    if (presenting_)
        presenting_->finishDismissal(true, nullptr);
}

} // namespace quill::platform::ui
