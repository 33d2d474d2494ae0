/*
 * Answers questions about device, screen and appearance from the desktop, unless a fixed answer
 * has been set. Width, orientation and size class come from a visible window's size, or else from
 * the screen's, which in turn comes from the monitor showing the current window. Each question has
 * a fallback, so it can be asked before the toolkit is initialized or without a display.
 * traitCollectionForView gathers the separate answers for one view. Nothing is cached: answers are
 * worked out on each call and may change as windows move or resize.
 */
#include "platform/ui/UIDevice.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

#include <adwaita.h>

namespace quill::platform::ui {

namespace {

// When set, this overrides the style manager for the whole program; nullopt means ask it.
std::optional<bool> darkStyle;

// The window the device questions are about: the key window, else the first one on screen.
const UIWindow* currentWindow()
{
    // A key window that is not visible is passed over, so its size and monitor do not decide the
    // answers.
    if (const UIWindow* key = UIWindow::keyWindow(); key && key->isVisible())
        return key;
    for (const UIWindow* window : UIWindow::windows())
        if (window->isVisible())
            return window;
    return nullptr;
}

// The size of a window on screen, else that of the screen.
CGSize areaSize(const UIWindow* window)
{
    // An unmapped window, or one without a positive width and height, has no useful size yet, so
    // the screen stands in for it.
    if (window && gtk_widget_get_mapped(window->widget())) {
        CGSize size = window->bounds().size;
        if (size.width > 0 && size.height > 0)
            return size;
    }
    return UIScreen::mainScreen().bounds().size;
}

// The monitor the key window is on, else the display's first; nullptr without a display.
GdkMonitor* currentMonitor()
{
    // GDK must not be asked for a display before the toolkit is up.
    if (!isToolkitInitialized())
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    // A window has no surface until it is realized, and the lookup may find no monitor; either way
    // the first monitor in the list is used.
    if (const UIWindow* window = currentWindow())
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window->gtkWindow())))
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface))
                return monitor;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return nullptr;
    // g_list_model_get_item returns a new reference. It is dropped so that the result is borrowed,
    // like the one from the surface lookup above, and callers must not unref it.
    GdkMonitor* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    g_object_unref(first); // the list keeps it
    return first;
}

} // namespace

// ---- Device --------------------------------------------------------------------------------

UIDevice& UIDevice::currentDevice()
{
    static UIDevice device;
    return device;
}

UIUserInterfaceIdiom UIDevice::userInterfaceIdiomForWindow(const UIWindow* window) const
{
    // The order is fixed answer, then the person's setting, then width.
    if (idiom_)
        return *idiom_;
    // Any text other than these two exact, lower-case words is treated as no setting and falls
    // through to the width.
    if (auto setting = foundation::UserDefaults::standardUserDefaults()->stringForKey(UIInterfaceIdiomDefaultsKey)) {
        if (*setting == "phone")
            return UIUserInterfaceIdiom::Phone;
        if (*setting == "pad")
            return UIUserInterfaceIdiom::Pad;
    }
    double width = areaSize(window ? window : currentWindow()).width;
    // With a limit of 700, a width of 699 is a phone and 700 a pad. An unknown width of 0 counts
    // as a pad, whereas horizontalSizeClass reports it as Unspecified.
    return width > 0 && width < CompactWidth ? UIUserInterfaceIdiom::Phone : UIUserInterfaceIdiom::Pad;
}

UIDeviceOrientation UIDevice::orientation() const
{
    if (orientation_)
        return *orientation_;
    CGSize size = areaSize(currentWindow());
    if (size.width <= 0 || size.height <= 0)
        return UIDeviceOrientation::Unknown;
    // A square area counts as portrait, since only a strictly greater width is landscape.
    return size.width > size.height ? UIDeviceOrientation::LandscapeLeft : UIDeviceOrientation::Portrait;
}

bool UIDevice::isLandscape() const
{
    UIDeviceOrientation o = orientation();
    return o == UIDeviceOrientation::LandscapeLeft || o == UIDeviceOrientation::LandscapeRight;
}

bool UIDevice::isHardwareKeyboardAttached() const
{
    if (keyboard_)
        return *keyboard_;
    // Without a toolkit, a display or a seat, a keyboard is assumed to be present.
    if (!isToolkitInitialized())
        return true;
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return !seat || (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_KEYBOARD);
}

UIUserInterfaceSizeClass UIDevice::horizontalSizeClass(const UIWindow* window) const
{
    if (sizeClass_)
        return *sizeClass_;
    // Does not consult the idiom setting: with "phone" set, a window 1200 wide has the Phone idiom
    // but a Regular size class.
    double width = areaSize(window ? window : currentWindow()).width;
    if (width <= 0)
        return UIUserInterfaceSizeClass::Unspecified;
    return width < CompactWidth ? UIUserInterfaceSizeClass::Compact : UIUserInterfaceSizeClass::Regular;
}

// ---- Screen --------------------------------------------------------------------------------

UIScreen& UIScreen::mainScreen()
{
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const
{
    if (bounds_)
        return *bounds_;
    if (GdkMonitor* monitor = currentMonitor()) {
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        // Only the monitor's size is kept. Its position on the desktop is dropped, so the origin
        // is 0, 0 even for a second monitor to the right of the first.
        return CGRectMake(0, 0, area.width, area.height);
    }
    return CGRectMake(0, 0, 1280, 1024);
}

double UIScreen::scale() const
{
    if (scale_)
        return *scale_;
    GdkMonitor* monitor = currentMonitor();
    return monitor ? gdk_monitor_get_scale_factor(monitor) : 1.0;
}

// ---- Style and traits ----------------------------------------------------------------------

bool isDarkInterfaceStyle()
{
    if (darkStyle)
        return *darkStyle;
    // The initialization test comes first so that libadwaita's style manager is not touched too
    // early; until then the style is light.
    return isToolkitInitialized() && adw_style_manager_get_dark(adw_style_manager_get_default());
}

void setDarkInterfaceStyle(std::optional<bool> dark) { darkStyle = dark; }

UITraitCollection UITraitCollection::traitCollectionForView(const UIView* view)
{
    // A null window is passed on as it is, and the device then falls back to the current window.
    const UIWindow* window = view ? view->window() : nullptr;
    const UIDevice& device = UIDevice::currentDevice();
    UITraitCollection traits;
    traits.userInterfaceIdiom = device.userInterfaceIdiomForWindow(window);
    traits.horizontalSizeClass = device.horizontalSizeClass(window);
    traits.userInterfaceStyle = isDarkInterfaceStyle() ? UIUserInterfaceStyle::Dark : UIUserInterfaceStyle::Light;
    // The scale belongs to the current window's monitor, even when the view's own window is on
    // another one.
    traits.displayScale = UIScreen::mainScreen().scale();
    return traits;
}

} // namespace quill::platform::ui
