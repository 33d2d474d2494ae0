#pragma once

#include "platform/graphics/UIColor.h"

namespace quill::platform::kestrin {

// The framework's colour theme: light unless the dark theme is chosen.
class UIThemes {
public:
    static bool isDarkTheme();
    static void setDarkTheme(bool dark);
    static graphics::UIColor KUIDocumentViewTopToolBarBackgroundColor();
    static graphics::UIColor KUIPickerNavigationBarTintColor();
};

} // namespace quill::platform::kestrin
