#pragma once

#include "platform/ui/UIGeometry.h"

#include <memory>
#include <vector>

namespace quill::platform::ui {

class UIView;

enum class UITouchType { Direct = 0, Indirect = 1, Pencil = 2 };
enum class UITouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };
enum class UIEventType { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3 };

// A finger, a pen or a pointer button on a view: a click is a touch of the indirect kind (a
// mouse or a touchpad), a pen's contact a pencil touch.
struct UITouch {
    std::shared_ptr<UIView> view; // the view under the touch; nullptr outside every view
    UITouchType type = UITouchType::Direct;
    UITouchPhase phase = UITouchPhase::Began;
    CGPoint locationInWindow;
};

struct UIEvent {
    UIEventType type = UIEventType::Touches;
    std::vector<UITouch> touches; // in enumeration order
};

} // namespace quill::platform::ui
