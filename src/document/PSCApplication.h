#pragma once

#include "platform/kestrin/UIEvent.h"

namespace quill {

// The application class: it watches every touch before it is dispatched, to keep the window in
// use current and to notice the pencil and touches in text views. Main thread only.
class PSCApplication : public platform::kestrin::UIApplication {
public:
    void sendEvent(const platform::kestrin::UIEvent& event) override;
};

} // namespace quill
