/*
 * Keeps one record of what the progress indicator should show and brings the view on screen into
 * line with it. Each show call stores the style and text, cancels a pending dismissal and updates
 * the view; success and error messages then start a timer that dismisses them. The view is created
 * when first needed and reused, moving between windows as the target changes. The state is kept
 * even when there is no window to draw on.
 */
#include "platform/kestrin/KUIProgressHUD.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

// The HUD's view: it covers the window (so that it stays centred as the window changes size)
// and draws a small rounded panel in the middle; clicks go through to the window.
class HUDView : public ui::UIView {
public:
    HUDView()
    {
        box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
        gtk_widget_set_halign(box_, GTK_ALIGN_CENTER);
        gtk_widget_set_valign(box_, GTK_ALIGN_CENTER);
        gtk_widget_add_css_class(box_, "osd");
        gtk_widget_add_css_class(box_, "quill-hud");
        spinner_ = gtk_spinner_new();
        gtk_widget_set_size_request(spinner_, 32, 32);
        icon_ = gtk_image_new();
        gtk_image_set_pixel_size(GTK_IMAGE(icon_), 32);
        label_ = gtk_label_new(nullptr);
        gtk_label_set_wrap(GTK_LABEL(label_), TRUE);
        gtk_label_set_max_width_chars(GTK_LABEL(label_), 40);
        gtk_label_set_justify(GTK_LABEL(label_), GTK_JUSTIFY_CENTER);
        gtk_box_append(GTK_BOX(box_), spinner_);
        gtk_box_append(GTK_BOX(box_), icon_);
        gtk_box_append(GTK_BOX(box_), label_);
        setContentWidget(box_);
        // Takes the whole view out of pointer picking, which is what lets clicks reach the window
        // below.
        gtk_widget_set_can_target(widget(), FALSE);

        // The style sheet is added to the display once, with the first view. This needs an open
        // display, so update() checks the toolkit before it creates a view.
        static GtkCssProvider* provider = [] {
            GtkCssProvider* css = gtk_css_provider_new();
            gtk_css_provider_load_from_data(css, ".quill-hud { padding: 24px; border-radius: 14px; min-width: 96px; }", -1);
            gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            return css;
        }();
        (void)provider;
    }

    void show(KUIProgressHUD::Style style, const std::string& status)
    {
        bool progress = style == KUIProgressHUD::Style::Progress;
        gtk_widget_set_visible(spinner_, progress);
        // Stopped as well as hidden, so that it does not animate behind a message.
        gtk_spinner_set_spinning(GTK_SPINNER(spinner_), progress);
        gtk_widget_set_visible(icon_, !progress);
        if (!progress)
            gtk_image_set_from_icon_name(GTK_IMAGE(icon_),
                                         style == KUIProgressHUD::Style::Success ? "object-select-symbolic" : "dialog-error-symbolic");
        gtk_label_set_text(GTK_LABEL(label_), status.c_str()); // plain text
        // A hidden label takes no room; an empty visible one would still add the box's spacing of
        // 12 below the spinner.
        gtk_widget_set_visible(label_, !status.empty());
    }

private:
    GtkWidget* box_;
    GtkWidget* spinner_;
    GtkWidget* icon_;
    GtkWidget* label_;
};

struct HUD {
    // What was asked for, not what is on screen: it can be true while the view has no window.
    bool visible = false;
    KUIProgressHUD::Style style = KUIProgressHUD::Style::Progress;
    std::string status;
    // Weak, so the indicator does not keep a closed window alive.
    std::weak_ptr<ui::UIWindow> window;
    std::shared_ptr<HUDView> view;
    std::shared_ptr<fd::Timer> dismissTimer;
};

// Never destroyed: its view must not outlive the toolkit at exit.
HUD& hud()
{
    static HUD* h = new HUD;
    return *h;
}

ui::UIWindow* targetWindow()
{
    // A window that was set but is gone or hidden is passed over for the key window.
    if (auto window = hud().window.lock(); window && window->isVisible())
        return window.get();
    ui::UIWindow* key = ui::UIWindow::keyWindow();
    return key && key->isVisible() ? key : nullptr;
}

void removeView()
{
    // The view is detached but kept for the next time.
    if (hud().view)
        hud().view->removeFromSuperview();
}

// Puts the view over the target window as it is now, or takes it away.
void update()
{
    HUD& h = hud();
    ui::UIWindow* window = h.visible && ui::isToolkitInitialized() ? targetWindow() : nullptr;
    if (!window) {
        removeView();
        return;
    }
    if (!h.view)
        h.view = std::make_shared<HUDView>();
    h.view->show(h.style, h.status);
    // Attached again only when the target has changed. The frame is set to the window's size
    // first, and the flexible width and height then follow later size changes.
    if (h.view->superview() != window) {
        h.view->removeFromSuperview();
        h.view->setFrame({{0, 0}, window->bounds().size});
        window->addSubview(h.view);
        h.view->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth | ui::UIViewAutoresizingFlexibleHeight);
    } else {
        // Subviews added since the last update could otherwise cover the indicator.
        window->bringSubviewToFront(h.view.get());
    }
}

void present(KUIProgressHUD::Style style, std::string status)
{
    HUD& h = hud();
    // An old timer must not end a newer message: after a success at 0 s and a show() at 1 s, it
    // would remove the spinner at 1.5 s.
    if (h.dismissTimer) {
        h.dismissTimer->invalidate();
        h.dismissTimer.reset();
    }
    h.visible = true;
    h.style = style;
    h.status = std::move(status);
    update();
    if (style != KUIProgressHUD::Style::Progress)
        h.dismissTimer = fd::Timer::scheduledTimer(KUIProgressHUD::MessageDuration, false, [](fd::Timer&) {
            // Let go of first, so that dismiss() finds no timer and does not invalidate the one
            // whose callback is running.
            hud().dismissTimer.reset();
            KUIProgressHUD::dismiss();
        });
}

} // namespace

void KUIProgressHUD::show() { present(Style::Progress, ""); }
void KUIProgressHUD::showWithStatus(const std::string& status) { present(Style::Progress, status); }
void KUIProgressHUD::showSuccessWithStatus(const std::string& status) { present(Style::Success, status); }
void KUIProgressHUD::showErrorWithStatus(const std::string& status) { present(Style::Error, status); }

void KUIProgressHUD::dismiss()
{
    HUD& h = hud();
    if (h.dismissTimer) {
        h.dismissTimer->invalidate();
        h.dismissTimer.reset();
    }
    h.visible = false;
    // The style is left as it was, so style() still gives the last one after a dismissal.
    h.status.clear();
    removeView();
}

void KUIProgressHUD::setCurrentWindow(const std::shared_ptr<ui::UIWindow>& window)
{
    // Compares live windows, so setting null when the old window has already gone changes nothing.
    // Null otherwise returns the choice to the key window.
    if (hud().window.lock() == window)
        return;
    hud().window = window;
    if (hud().visible)
        update();
}

bool KUIProgressHUD::isVisible() { return hud().visible; }
KUIProgressHUD::Style KUIProgressHUD::style() { return hud().style; }
std::string KUIProgressHUD::status() { return hud().status; }
std::shared_ptr<ui::UIWindow> KUIProgressHUD::currentWindow() { return hud().window.lock(); }

ui::UIWindow* KUIProgressHUD::shownInWindow()
{
    // Read from the view's actual parent, so it can be null while isVisible() is true.
    auto& view = hud().view;
    return view && view->superview() ? dynamic_cast<ui::UIWindow*>(view->superview()) : nullptr;
}

} // namespace quill::platform::kestrin
