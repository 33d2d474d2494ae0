#include "platform/kestrin/KUIAppController.h"

namespace quill::platform::kestrin {

namespace {
KUIAppController* running = nullptr;
}

KUIAppController* KUIAppController::controller() { return running; }

KUIAppController::KUIAppController() { running = this; }

KUIAppController::~KUIAppController()
{
    if (running == this)
        running = nullptr;
}

} // namespace quill::platform::kestrin
