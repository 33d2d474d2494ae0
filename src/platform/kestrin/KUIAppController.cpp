/*
 * Keeps track of the running application controller and answers whether a network is available,
 * taking the override's answer before the system monitor's.
 */
#include "platform/kestrin/KUIAppController.h"

#include <gio/gio.h>

namespace quill::platform::kestrin {

namespace {
KUIAppController* running = nullptr;
}

KUIAppController* KUIAppController::controller() { return running; }

KUIAppController::KUIAppController() { running = this; }

KUIAppController::~KUIAppController()
{
    // A newer controller may have taken the place; destroying an older one must not clear it.
    if (running == this)
        running = nullptr;
}

const char* KUIAppController::NoConnectionTitle = "No Internet Connection";
const char* KUIAppController::NoConnectionMessage =
    "The document shows pictures or formulas from the web, which need an internet connection. Connect to the internet and try again.";

// Returned by reference, so callers set or reset the stored answer directly.
std::optional<bool>& KUIAppController::internetConnectedOverride()
{
    static std::optional<bool> answer;
    return answer;
}

bool KUIAppController::internetConnected()
{
    if (internetConnectedOverride())
        return *internetConnectedOverride();
    return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

} // namespace quill::platform::kestrin
