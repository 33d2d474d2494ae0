/*
 * Brings up GTK, then libadwaita, then the run loop bridge, and remembers success so that later
 * calls return at once.
 */
#include "platform/ui/Toolkit.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopGLib.h"

#include <adwaita.h>
#include <gtk/gtk.h>

#include <cstdlib>

namespace quill::platform::ui {

namespace {

// Set after the last step, so a failed start can be tried again.
bool initialized = false;

} // namespace

bool initializeToolkit(std::string* error)
{
    if (initialized)
        return true;
    if (!foundation::isMainThread()) {
        if (error)
            *error = "the window system can only be started on the main thread";
        return false;
    }
    // Unlike gtk_init, this reports a missing display instead of ending the process.
    if (!gtk_init_check()) {
        if (error) {
            const char* x11 = std::getenv("DISPLAY");
            const char* wayland = std::getenv("WAYLAND_DISPLAY");
            // A variable set to an empty string counts as unset.
            if ((!x11 || !*x11) && (!wayland || !*wayland))
                *error = "no display: neither DISPLAY nor WAYLAND_DISPLAY is set";
            else
                *error = std::string("cannot open the display ") + (wayland && *wayland ? wayland : x11);
        }
        return false;
    }
    adw_init();
    foundation::attachMainRunLoopToGLib();
    initialized = true;
    return true;
}

bool isToolkitInitialized() { return initialized; }

} // namespace quill::platform::ui
