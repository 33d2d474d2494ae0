#pragma once

#include "platform/ui/UIApplication.h"

namespace quill {

// The application class: it watches every touch and click before it is dispatched, to keep the
// window in use current and to notice the pencil and touches in text views. Main thread only.
class PSCApplication : public platform::ui::UIApplication {
public:
    void sendEvent(const platform::ui::UIEvent& event) override;
};

} // namespace quill
