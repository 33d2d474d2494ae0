#include "platform/kestrin/KestrinGlobals.h"

namespace quill::platform::kestrin {

namespace {
struct Globals {
    std::shared_ptr<UIWindow> window;
    bool pencil = false;
    std::string fontName;
};
Globals& globals()
{
    static Globals g;
    return g;
}
} // namespace

std::shared_ptr<UIWindow> currentWorkingWindow() { return globals().window; }
void setCurrentWorkingWindow(std::shared_ptr<UIWindow> window) { globals().window = std::move(window); }
bool isApplePencilDetected() { return globals().pencil; }
void setIsApplePencilDetected(bool detected) { globals().pencil = detected; }
const std::string& selectedFontNameInPanel() { return globals().fontName; }
void setSelectedFontNameInPanel(std::string name) { globals().fontName = std::move(name); }

} // namespace quill::platform::kestrin
