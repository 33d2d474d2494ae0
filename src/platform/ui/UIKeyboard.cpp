/*
 * Remembers the on-screen keyboard's frame and posts keyboard notifications whose user info
 * carries rectangles as dictionaries. One pair of functions converts a rectangle to such a value
 * and back, and postNotification is what changes the remembered frame.
 */
#include "platform/ui/UIKeyboard.h"

#include "platform/foundation/NotificationCenter.h"

namespace quill::platform::ui {

namespace {

CGRect keyboardFrame;

} // namespace

foundation::Value valueWithCGRect(CGRect rect)
{
    return foundation::Dictionary{{"X", rect.origin.x}, {"Y", rect.origin.y}, {"Width", rect.size.width},
                                  {"Height", rect.size.height}};
}

std::optional<CGRect> CGRectFromValue(const foundation::Value* value)
{
    const foundation::Dictionary* d = value ? value->dictionary() : nullptr;
    if (!d)
        return std::nullopt;
    double parts[4];
    const char* keys[4] = {"X", "Y", "Width", "Height"};
    // All four entries must be present and numeric; one bad entry rejects the whole rectangle
    // rather than leaving a part at zero.
    for (int i = 0; i < 4; ++i) {
        auto it = d->find(keys[i]);
        if (it == d->end() || !it->second.isNumber())
            return std::nullopt;
        parts[i] = it->second.doubleValue();
    }
    return CGRectMake(parts[0], parts[1], parts[2], parts[3]);
}

CGRect rectForUserInfoKey(const foundation::Dictionary& userInfo, const std::string& key)
{
    auto it = userInfo.find(key);
    return CGRectFromValue(it == userInfo.end() ? nullptr : &it->second).value_or(CGRect{});
}

CGRect UIKeyboard::frame() { return keyboardFrame; }

// The frame is stored before posting, so an observer of a did-show that asks for frame() already
// gets the end frame. The will-notifications leave it as it was.
void UIKeyboard::postNotification(const std::string& name, CGRect beginFrame, CGRect endFrame, double duration)
{
    if (name == UIKeyboardDidShowNotification || name == UIKeyboardDidChangeFrameNotification)
        keyboardFrame = endFrame;
    else if (name == UIKeyboardDidHideNotification)
        keyboardFrame = CGRect{};
    foundation::NotificationCenter::defaultCenter().postNotification(
        name, nullptr,
        {{UIKeyboardFrameBeginUserInfoKey, valueWithCGRect(beginFrame)},
         {UIKeyboardFrameEndUserInfoKey, valueWithCGRect(endFrame)},
         {UIKeyboardAnimationDurationUserInfoKey, duration}});
}

} // namespace quill::platform::ui
