#pragma once

#include "platform/ui/UIGeometry.h"

#include <optional>

namespace quill::platform::ui {

class UIWindow;

enum class UIUserInterfaceIdiom { Phone = 0, Pad = 1 };
enum class UIDeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4 };
enum class UIUserInterfaceSizeClass { Unspecified = 0, Compact = 1, Regular = 2 };

// Posted by the keyboard's appearance; there is no on-screen keyboard here, so only tests post
// them (with "UIKeyboardFrameEndUserInfoKey" and the like in the user info).
inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
inline constexpr const char* UIKeyboardDidChangeFrameNotification = "UIKeyboardDidChangeFrameNotification";

// What the interface asks of the device, answered from the desktop: a tablet-sized device (a
// window on a desktop is no phone), turned as the key window is (landscape when it is wider than
// tall), with the keyboard of the display's seat. Tests set each answer. Main thread only.
class UIDevice {
public:
    static UIDevice& currentDevice();

    UIUserInterfaceIdiom userInterfaceIdiom() const { return idiom_.value_or(UIUserInterfaceIdiom::Pad); }
    UIDeviceOrientation orientation() const;
    bool isLandscape() const;
    // A hardware keyboard is attached (the display's seat has one; true without a display).
    bool isHardwareKeyboardAttached() const;
    // The horizontal size class of a window (the key window when nullptr): compact below
    // `CompactWidth` points.
    UIUserInterfaceSizeClass horizontalSizeClass(const UIWindow* window = nullptr) const;
    static constexpr double CompactWidth = 700;

    void setUserInterfaceIdiom(std::optional<UIUserInterfaceIdiom> idiom) { idiom_ = idiom; }
    void setOrientation(std::optional<UIDeviceOrientation> orientation) { orientation_ = orientation; }
    void setHardwareKeyboardAttached(std::optional<bool> attached) { keyboard_ = attached; }

private:
    std::optional<UIUserInterfaceIdiom> idiom_;
    std::optional<UIDeviceOrientation> orientation_;
    std::optional<bool> keyboard_;
};

// The screen: the monitor of the key window (else the display's first), in points, and its
// scale. Tests set both.
class UIScreen {
public:
    static UIScreen& mainScreen();

    CGRect bounds() const;
    double scale() const;
    void setBounds(std::optional<CGRect> bounds) { bounds_ = bounds; }
    void setScale(std::optional<double> scale) { scale_ = scale; }

private:
    std::optional<CGRect> bounds_;
    std::optional<double> scale_;
};

// Whether the interface is dark (the desktop's style, or what was chosen); tests set it.
bool isDarkInterfaceStyle();
void setDarkInterfaceStyle(std::optional<bool> dark);

} // namespace quill::platform::ui
