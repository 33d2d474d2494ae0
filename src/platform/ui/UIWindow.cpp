/*
 * Puts a view inside an AdwWindow of its own and turns what happens to that window into appearance
 * and size calls on the root controller. Showing, closing and swapping the root each wrap the
 * change in a begin/end appearance pair, but only when visibility really changes. The window list
 * and the key window are shared by all windows as plain pointers, so close() and the destructor
 * both take the window out of them. Sizes arrive from the view widget's layout through sizeChanged
 * and reach the root one main-loop turn later.
 */
#include "platform/ui/UIWindow.h"
#include "platform/ui/Signals.h"

#include "platform/foundation/Dispatch.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIViewController.h"

#include <adwaita.h>

#include <algorithm>

namespace quill::platform::ui {

namespace {

// Holds pointers without owning them. Appending and order-keeping removal leave the windows in the
// order they were made.
std::vector<UIWindow*>& registry()
{
    static std::vector<UIWindow*> windows;
    return windows;
}

UIWindow* keyWindowValue = nullptr;

} // namespace

// GTK keeps its own reference to a toplevel until gtk_window_destroy; the one taken here keeps
// window_ valid after close() and is given back in the destructor.
UIWindow::UIWindow() : window_(GTK_WINDOW(g_object_ref_sink(adw_window_new())))
{
    adw_window_set_content(ADW_WINDOW(window_), widget());
    gtk_window_set_default_size(window_, 900, 700);
    registry().push_back(this);
    detail::viewWidgetSetSizeObserver(widget(), &UIWindow::sizeChanged, this);

    // Returning TRUE stops GTK's default handler, which would destroy the window itself. With no
    // handler set, the answer counts as yes.
    g_signal_connect_swapped(window_, "close-request", detail::signalHandler(+[](UIWindow* self) -> gboolean {
                                 if (self->closeRequest_ && !self->closeRequest_())
                                     return TRUE; // kept open
                                 self->close();
                                 return TRUE; // close() has destroyed it
                             }),
                             this);
    // Only activation is recorded, so the last active window stays the key window while no window
    // of the program is active.
    g_signal_connect_swapped(window_, "notify::is-active", detail::signalHandler(+[](UIWindow* self) {
                                 if (gtk_window_is_active(self->window_))
                                     keyWindowValue = self;
                             }),
                             this);
    // A window of the running application belongs to it (it runs while it has windows) and
    // its clicks and touches pass the application first.
    if (UIApplication* application = UIApplication::sharedApplication())
        application->windowCreated(*this);
}

UIWindow::~UIWindow()
{
    if (UIApplication* application = UIApplication::sharedApplication())
        application->windowClosed(*this);
    // The observer and the signal handlers hold a plain pointer to this object, so they go before
    // the window is torn down.
    detail::viewWidgetSetSizeObserver(widget(), nullptr, nullptr);
    g_signal_handlers_disconnect_by_data(window_, this);
    auto& windows = registry();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (keyWindowValue == this)
        keyWindowValue = nullptr;
    // Others may share the root controller and outlive the window, so its view must not stay
    // attached here.
    if (root_ && root_->isViewLoaded())
        root_->view()->removeFromSuperview();
    adw_window_set_content(ADW_WINDOW(window_), nullptr);
    // After close() the GTK window is already destroyed and only the reference remains to be
    // dropped.
    if (!closed_)
        gtk_window_destroy(window_);
    g_object_unref(window_);
}

void UIWindow::setApplication(GtkApplication* application) { gtk_window_set_application(window_, application); }

void UIWindow::setRootViewController(std::shared_ptr<UIViewController> controller)
{
    if (controller == root_)
        return;
    bool visible = isVisible();
    // The local pointer keeps the old controller alive until its disappearance has ended, even if
    // the window was its last owner.
    std::shared_ptr<UIViewController> old = std::move(root_);
    if (old) {
        if (visible)
            old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        if (visible)
            old->endAppearanceTransition();
    }
    root_ = std::move(controller);
    if (!root_)
        return;
    // In a window not yet shown the new root gets no appearance calls here; makeKeyAndVisible
    // makes them later.
    if (visible)
        root_->beginAppearanceTransition(true, false);
    auto view = root_->view();
    CGRect bounds = this->bounds();
    view->setFrame({{0, 0}, bounds.size});
    view->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Index 0 puts the root's view beneath any other subviews of the window.
    insertSubview(view, 0);
    if (visible)
        root_->endAppearanceTransition();
}

void UIWindow::makeKeyAndVisible()
{
    if (closed_)
        return;
    // Read before presenting, which makes the window visible; a second call then only raises the
    // window and does not repeat the appearance calls.
    bool wasVisible = isVisible();
    if (!wasVisible && root_)
        root_->beginAppearanceTransition(true, false);
    gtk_window_present(window_);
    keyWindowValue = this;
    if (!wasVisible && root_)
        root_->endAppearanceTransition();
}

bool UIWindow::isKeyWindow() const { return keyWindowValue == this; }

bool UIWindow::isVisible() const { return !closed_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }

void UIWindow::close()
{
    if (closed_)
        return;
    // Keeps the root alive through the callbacks below, whatever they do to root_.
    std::shared_ptr<UIViewController> root = root_;
    bool visible = isVisible();
    if (root && visible) {
        // What the root presents goes first.
        if (root->presentedViewController())
            root->dismissViewControllerAnimated(false, nullptr);
        root->beginAppearanceTransition(false, false);
    }
    // Set before the teardown, so a nested close() returns at once and isVisible() is already
    // false.
    closed_ = true;
    // Taking the content out first keeps the view's widget from being torn down along with the
    // window.
    adw_window_set_content(ADW_WINDOW(window_), nullptr);
    gtk_window_destroy(window_);
    if (keyWindowValue == this)
        keyWindowValue = nullptr;
    auto& windows = registry();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    if (UIApplication* application = UIApplication::sharedApplication())
        application->windowClosed(*this);
    if (root && visible)
        root->endAppearanceTransition();
}

std::string UIWindow::title() const
{
    // GTK gives null for a window without a title, and a std::string must not be built from null.
    const char* title = gtk_window_get_title(window_);
    return title ? title : "";
}

void UIWindow::setTitle(const std::string& title) { gtk_window_set_title(window_, title.c_str()); }

void UIWindow::setContentSize(CGSize size)
{
    // Fractions are cut off, not rounded: 640.9 becomes 640.
    gtk_window_set_default_size(window_, static_cast<int>(size.width), static_cast<int>(size.height));
}

void UIWindow::setTransientFor(UIWindow* parent, bool modal)
{
    gtk_window_set_transient_for(window_, parent ? parent->window_ : nullptr);
    gtk_window_set_modal(window_, modal);
}

std::vector<UIWindow*> UIWindow::windows() { return registry(); }

UIWindow* UIWindow::keyWindow() { return keyWindowValue; }

// After a layout that changed the window's size, the root controller hears of it on the next
// turn (not inside GTK's layout, where changing widgets is not allowed).
void UIWindow::sizeChanged(void* data, int width, int height)
{
    auto* self = static_cast<UIWindow*>(data);
    CGSize size{static_cast<double>(width), static_cast<double>(height)};
    // A stored size of 0 by 0 means no size has come yet. The first layout, say 900 by 700, is
    // only stored; a later 1000 by 700 is reported.
    bool first = self->lastSize_.width == 0 && self->lastSize_.height == 0;
    self->lastSize_ = size;
    if (first)
        return;
    // The window may be gone by the next turn, so the block must not keep a plain pointer to it.
    std::weak_ptr<UIResponder> weak = self->weak_from_this();
    foundation::dispatchAsyncMain([weak, size] {
        auto window = std::dynamic_pointer_cast<UIWindow>(weak.lock());
        // Drops sizes already overtaken: if 1000 by 700 and then 1100 by 700 arrive before the
        // turn, the first block finds 1100 stored and returns.
        if (!window || window->lastSize_ != size || !window->root_)
            return;
        // Lives on the stack, so the pointer is good only during the call.
        UIViewControllerTransitionCoordinator coordinator;
        window->root_->viewWillTransitionToSize(size, &coordinator);
    });
}

} // namespace quill::platform::ui
