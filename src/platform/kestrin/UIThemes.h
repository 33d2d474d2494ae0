#pragma once

#include "platform/graphics/UIColor.h"

#include <gtk/gtk.h>

namespace quill::platform::kestrin {

// The framework's colour theme. It is dark when chosen with `setDarkTheme`, else as the
// desktop prefers once the window system runs (light before).
class UIThemes {
public:
    static bool isDarkTheme();
    static void setDarkTheme(bool dark);
    static graphics::UIColor KUIDocumentViewTopToolBarBackgroundColor();
    static graphics::UIColor KUIPickerNavigationBarTintColor();

    // Gives a navigation bar (a header bar) the theme's bar colour and tints its buttons; the
    // bar follows later changes of the theme.
    static void applyToNavigationBar(GtkWidget* header);
};

} // namespace quill::platform::kestrin
