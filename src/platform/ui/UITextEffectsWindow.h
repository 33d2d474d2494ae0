#pragma once

#include "platform/ui/UIWindow.h"

namespace quill::platform::ui {

// The system's window that holds the on-screen keyboard. There is none on this platform; the
// class is there for the code that tells it apart from the application's windows.
class UITextEffectsWindow : public UIWindow {};

} // namespace quill::platform::ui
