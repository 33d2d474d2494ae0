#include "RealKeys.h"

#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace realkeys {

namespace {

Display* xDisplay()
{
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

// One key down and up, with Shift and Control as asked.
bool pressKeysym(KeySym keysym, bool control)
{
    Display* display = xDisplay();
    if (!display)
        return false;
    KeyCode code = XKeysymToKeycode(display, keysym);
    if (!code)
        return false;
    bool shift = XkbKeycodeToKeysym(display, code, 0, 0) != keysym && XkbKeycodeToKeysym(display, code, 0, 1) == keysym;
    KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    KeyCode controlCode = XKeysymToKeycode(display, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(display, controlCode, True, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
    if (control)
        XTestFakeKeyEvent(display, controlCode, False, CurrentTime);
    XSync(display, False);
    return true;
}

} // namespace

bool available()
{
    Display* display = xDisplay();
    int event = 0, error = 0, major = 0, minor = 0;
    return display && XTestQueryExtension(display, &event, &error, &major, &minor);
}

bool focus(void* gtkWindow)
{
    Display* display = xDisplay();
    GdkSurface* surface = gtkWindow ? gtk_native_get_surface(GTK_NATIVE(gtkWindow)) : nullptr;
    if (!display || !surface || !GDK_IS_X11_SURFACE(surface))
        return false;
    Window window = gdk_x11_surface_get_xid(surface);
    XRaiseWindow(display, window);
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return true;
}

bool type(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c > 0x7E)
            return false;
        if (!pressKeysym(c == ' ' ? XK_space : static_cast<KeySym>(c), false))
            return false;
    }
    return true;
}

bool press(const std::string& keyName, bool control)
{
    KeySym keysym = XStringToKeysym(keyName.c_str());
    return keysym != NoSymbol && pressKeysym(keysym, control);
}

} // namespace realkeys
