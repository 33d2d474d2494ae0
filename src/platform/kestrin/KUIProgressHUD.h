#pragma once

#include "platform/ui/UIWindow.h"

#include <memory>
#include <string>

namespace quill::platform::kestrin {

// The progress indicator shown over the window in use while work is under way: a spinner, or a
// tick or a cross for a success or a failure (those go by themselves after `MessageDuration`
// seconds), with a line of plain text. It shows over the window last set (else the key window)
// and lets clicks through. Without windows it only keeps its state. One for the process; main
// thread only.
class KUIProgressHUD {
public:
    enum class Style { Progress, Success, Error };
    static constexpr double MessageDuration = 1.5;

    static void show();
    static void showWithStatus(const std::string& status);
    static void showSuccessWithStatus(const std::string& status);
    static void showErrorWithStatus(const std::string& status);
    static void dismiss();
    // The window it presents on (kept weakly); a HUD on screen moves there.
    static void setCurrentWindow(const std::shared_ptr<ui::UIWindow>& window);

    static bool isVisible();
    static Style style();
    static std::string status();
    static std::shared_ptr<ui::UIWindow> currentWindow();
    // The window it is drawn over now; nullptr when it is not on screen.
    static ui::UIWindow* shownInWindow();
};

} // namespace quill::platform::kestrin
