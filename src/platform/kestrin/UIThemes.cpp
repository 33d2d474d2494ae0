#include "platform/kestrin/UIThemes.h"

#include <atomic>

namespace quill::platform::kestrin {

namespace {
std::atomic<bool> darkTheme = false;
}

bool UIThemes::isDarkTheme() { return darkTheme; }
void UIThemes::setDarkTheme(bool dark) { darkTheme = dark; }

graphics::UIColor UIThemes::KUIDocumentViewTopToolBarBackgroundColor()
{
    return isDarkTheme() ? graphics::UIColor::colorWithRed(0.11, 0.11, 0.118) : graphics::UIColor::colorWithRed(0.97, 0.97, 0.97);
}

graphics::UIColor UIThemes::KUIPickerNavigationBarTintColor()
{
    return isDarkTheme() ? graphics::UIColor::whiteColor() : graphics::UIColor::colorWithRed(0.0, 0.478, 1.0);
}

} // namespace quill::platform::kestrin
