#pragma once

#include "platform/foundation/Value.h"
#include "platform/ui/UIGeometry.h"

#include <optional>
#include <string>

namespace quill::platform::ui {

// The keyboard notifications (object: none). Their user info holds the frames before and after
// the change in screen coordinates, and the animation's duration in seconds.
inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

// A rectangle as user info carries it: a dictionary with "X", "Y", "Width" and "Height".
foundation::Value valueWithCGRect(CGRect rect);
// The rectangle such a value holds; nullopt for anything else (or a missing value).
std::optional<CGRect> CGRectFromValue(const foundation::Value* value);
// The rectangle under `key` of a notification's user info; a zero rectangle when missing.
CGRect rectForUserInfoKey(const foundation::Dictionary& userInfo, const std::string& key);

// The on-screen keyboard as the editors see it. A desktop has none: there is no keyboard frame,
// and nothing posts the keyboard notifications, except tests (and whatever stands in for a
// keyboard) through `postNotification`. Whether a hardware keyboard is attached is the device's
// answer (UIDevice.h). Main thread only.
class UIKeyboard {
public:
    // The on-screen keyboard's frame in screen coordinates: zero, or the end frame of the last
    // posted did-show or did-change-frame notification until a did-hide.
    static CGRect frame();
    // Posts a keyboard notification with the frames and duration in its user info.
    static void postNotification(const std::string& name, CGRect beginFrame, CGRect endFrame, double duration = 0.25);
};

} // namespace quill::platform::ui
