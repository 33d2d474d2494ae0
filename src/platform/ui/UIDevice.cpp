#include "platform/ui/UIDevice.h"

#include "platform/ui/Toolkit.h"
#include "platform/ui/UIWindow.h"

#include <adwaita.h>

namespace quill::platform::ui {

namespace {

std::optional<bool> darkStyle;

// The monitor the key window is on, else the display's first; nullptr without a display.
GdkMonitor* currentMonitor()
{
    if (!isToolkitInitialized())
        return nullptr;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return nullptr;
    if (UIWindow* key = UIWindow::keyWindow())
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(key->gtkWindow())))
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_surface(display, surface))
                return monitor;
    GListModel* monitors = gdk_display_get_monitors(display);
    if (g_list_model_get_n_items(monitors) == 0)
        return nullptr;
    GdkMonitor* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
    g_object_unref(first); // the list keeps it
    return first;
}

} // namespace

UIDevice& UIDevice::currentDevice()
{
    static UIDevice device;
    return device;
}

UIDeviceOrientation UIDevice::orientation() const
{
    if (orientation_)
        return *orientation_;
    UIWindow* key = UIWindow::keyWindow();
    CGSize size = key ? key->bounds().size : UIScreen::mainScreen().bounds().size;
    if (size.width <= 0 || size.height <= 0)
        return UIDeviceOrientation::Unknown;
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
    if (!isToolkitInitialized())
        return true;
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    return !seat || (gdk_seat_get_capabilities(seat) & GDK_SEAT_CAPABILITY_KEYBOARD);
}

UIUserInterfaceSizeClass UIDevice::horizontalSizeClass(const UIWindow* window) const
{
    if (!window)
        window = UIWindow::keyWindow();
    double width = window ? window->bounds().size.width : UIScreen::mainScreen().bounds().size.width;
    if (width <= 0)
        return UIUserInterfaceSizeClass::Unspecified;
    return width < CompactWidth ? UIUserInterfaceSizeClass::Compact : UIUserInterfaceSizeClass::Regular;
}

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

bool isDarkInterfaceStyle()
{
    if (darkStyle)
        return *darkStyle;
    return isToolkitInitialized() && adw_style_manager_get_dark(adw_style_manager_get_default());
}

void setDarkInterfaceStyle(std::optional<bool> dark) { darkStyle = dark; }

} // namespace quill::platform::ui
