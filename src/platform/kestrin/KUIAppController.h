#pragma once

#include "platform/ui/UIWindow.h"

#include <memory>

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

private:
    std::weak_ptr<ui::UIWindow> currentWindow_;
};

} // namespace quill::platform::kestrin
