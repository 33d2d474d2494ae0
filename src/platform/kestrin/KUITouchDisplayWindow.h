#pragma once

#include "platform/ui/UIWindow.h"

namespace quill::platform::kestrin {

// The framework's window that draws the user's touches (for presentations).
class KUITouchDisplayWindow : public ui::UIWindow {};

} // namespace quill::platform::kestrin
