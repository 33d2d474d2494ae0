/*
 * Keeps the shared values in one object, built on first use, that the free functions read and
 * write without a lock.
 */
#include "platform/kestrin/KestrinGlobals.h"

namespace quill::platform::kestrin {

namespace {
struct Globals {
    std::weak_ptr<ui::UIWindow> window; // a closed window is not kept alive by this
    bool pencil = false;
    std::string fontName;
};
Globals& globals()
{
    static Globals g;
    return g;
}
} // namespace

std::shared_ptr<ui::UIWindow> currentWorkingWindow() { return globals().window.lock(); }
void setCurrentWorkingWindow(const std::shared_ptr<ui::UIWindow>& window) { globals().window = window; }
bool isApplePencilDetected() { return globals().pencil; }
void setIsApplePencilDetected(bool detected) { globals().pencil = detected; }
// The reference points into the shared object, so a later setSelectedFontNameInPanel changes the
// text seen through it.
const std::string& selectedFontNameInPanel() { return globals().fontName; }
void setSelectedFontNameInPanel(std::string name) { globals().fontName = std::move(name); }

} // namespace quill::platform::kestrin
