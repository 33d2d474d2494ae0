#pragma once

#include "platform/ui/UIWindow.h"

#include <memory>
#include <optional>

namespace quill::platform::kestrin {

// The framework's application controller: the running one presents on the window in use.
// Main thread only.
class KUIAppController {
public:
    // The running controller: the one made last, while it exists; nullptr when none.
    static KUIAppController* controller();

    KUIAppController();
    virtual ~KUIAppController();
    KUIAppController(const KUIAppController&) = delete;
    KUIAppController& operator=(const KUIAppController&) = delete;

    // The window in use, where the controller presents; nullptr once it has gone.
    void setCurrentWindow(const std::shared_ptr<ui::UIWindow>& window) { currentWindow_ = window; }
    std::shared_ptr<ui::UIWindow> currentWindow() const { return currentWindow_.lock(); }

    // Whether the system reports a network that reaches beyond this machine. It asks the
    // system's network monitor, which reads the machine's own routes: nothing is sent anywhere.
    static bool internetConnected();
    // Set in tests (and by a user who wants the offline behaviour): the answer in place of the
    // monitor's; reset to ask the monitor again.
    static std::optional<bool>& internetConnectedOverride();
    // The title and message of the no-connection alert.
    static const char* NoConnectionTitle;
    static const char* NoConnectionMessage;

private:
    std::weak_ptr<ui::UIWindow> currentWindow_;
};

} // namespace quill::platform::kestrin
