#pragma once

#include "platform/kestrin/UIEvent.h"

#include <memory>
#include <string>

namespace quill::platform::kestrin {

// The progress indicator shown over the window in use while work is under way. One for the
// process; main thread only.
class KUIProgressHUD {
public:
    enum class Style { Progress, Success, Error };

    static void show();
    static void showWithStatus(const std::string& status);
    static void showSuccessWithStatus(const std::string& status);
    static void showErrorWithStatus(const std::string& status);
    static void dismiss();
    // The window it presents on.
    static void setCurrentWindow(std::shared_ptr<UIWindow> window);

    static bool isVisible();
    static Style style();
    static std::string status();
    static std::shared_ptr<UIWindow> currentWindow();
};

} // namespace quill::platform::kestrin
