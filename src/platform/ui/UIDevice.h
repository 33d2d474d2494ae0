#pragma once

#include "platform/ui/UIGeometry.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UIViewController.h"

#include <optional>

// What the interface asks of the device, answered from the desktop: a window of a phone's width
// is a phone, a wider one a pad (or what the setting says); a window wider than tall is in
// landscape; the screen is the monitor; the keyboard is the display seat's. Tests set each
// answer. Main thread only.

namespace quill::platform::ui {

class UIView;
class UIWindow;

enum class UIUserInterfaceIdiom { Unspecified = -1, Phone = 0, Pad = 1 };
enum class UIDeviceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeLeft = 3, LandscapeRight = 4, FaceUp = 5, FaceDown = 6 };
enum class UIUserInterfaceSizeClass { Unspecified = 0, Compact = 1, Regular = 2 };

// The settings key that fixes the idiom for a person who wants one layout: "phone" or "pad".
inline constexpr const char* UIInterfaceIdiomDefaultsKey = "QuillariaInterfaceIdiom";

class UIDevice {
public:
    static UIDevice& currentDevice();

    // Phone or pad: the setting when it names one, else the width class of the key window (of
    // the first window on screen, or of the screen, when there is none): compact is a phone.
    UIUserInterfaceIdiom userInterfaceIdiom() const { return userInterfaceIdiomForWindow(nullptr); }
    // The same for a given window (nullptr: as above).
    UIUserInterfaceIdiom userInterfaceIdiomForWindow(const UIWindow* window) const;
    // Landscape (left) while that window, or the screen, is wider than tall; else portrait.
    UIDeviceOrientation orientation() const;
    bool isLandscape() const;
    // A hardware keyboard is attached (the display's seat has one; true without a display).
    bool isHardwareKeyboardAttached() const;
    // The horizontal size class of a window (as for the idiom when nullptr): compact below
    // `CompactWidth` points.
    UIUserInterfaceSizeClass horizontalSizeClass(const UIWindow* window = nullptr) const;
    static constexpr double CompactWidth = 700;

    // Tests fix the answers; nullopt answers from the desktop again.
    void setUserInterfaceIdiom(std::optional<UIUserInterfaceIdiom> idiom) { idiom_ = idiom; }
    void setOrientation(std::optional<UIDeviceOrientation> orientation) { orientation_ = orientation; }
    void setHardwareKeyboardAttached(std::optional<bool> attached) { keyboard_ = attached; }
    void setHorizontalSizeClass(std::optional<UIUserInterfaceSizeClass> sizeClass) { sizeClass_ = sizeClass; }

private:
    std::optional<UIUserInterfaceIdiom> idiom_;
    std::optional<UIDeviceOrientation> orientation_;
    std::optional<bool> keyboard_;
    std::optional<UIUserInterfaceSizeClass> sizeClass_;
};

// The screen: the monitor of the key window (else the display's first), in points, and its
// scale (1280 x 1024 at scale 1 without a display). Tests set both.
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

// Whether the interface is dark (the application's style from libadwaita's style manager: the
// desktop's preference unless the theme forces one); tests set the answer.
bool isDarkInterfaceStyle();
void setDarkInterfaceStyle(std::optional<bool> dark);

// The traits a view is shown with: its window's idiom and horizontal size class, the light or
// dark style, the screen's scale.
struct UITraitCollection {
    UIUserInterfaceIdiom userInterfaceIdiom = UIUserInterfaceIdiom::Unspecified;
    UIUserInterfaceSizeClass horizontalSizeClass = UIUserInterfaceSizeClass::Unspecified;
    UIUserInterfaceStyle userInterfaceStyle = UIUserInterfaceStyle::Unspecified;
    double displayScale = 1;

    // The traits of the window the view is in (nullptr, or a view in no window: as the device's).
    static UITraitCollection traitCollectionForView(const UIView* view);
};

} // namespace quill::platform::ui
