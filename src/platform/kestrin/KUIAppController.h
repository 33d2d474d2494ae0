#pragma once

#include "platform/kestrin/UIEvent.h"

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

    void setCurrentWindow(std::shared_ptr<UIWindow> window) { currentWindow_ = std::move(window); }
    std::shared_ptr<UIWindow> currentWindow() const { return currentWindow_; }

private:
    std::shared_ptr<UIWindow> currentWindow_;
};

} // namespace quill::platform::kestrin
