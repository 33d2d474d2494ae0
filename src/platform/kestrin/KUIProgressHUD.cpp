#include "platform/kestrin/KUIProgressHUD.h"

namespace quill::platform::kestrin {

namespace {
struct HUD {
    bool visible = false;
    KUIProgressHUD::Style style = KUIProgressHUD::Style::Progress;
    std::string status;
    std::shared_ptr<UIWindow> window;
};
HUD& hud()
{
    static HUD h;
    return h;
}
void present(KUIProgressHUD::Style style, std::string status)
{
    hud().visible = true;
    hud().style = style;
    hud().status = std::move(status);
}
} // namespace

void KUIProgressHUD::show() { present(Style::Progress, ""); }
void KUIProgressHUD::showWithStatus(const std::string& status) { present(Style::Progress, status); }
void KUIProgressHUD::showSuccessWithStatus(const std::string& status) { present(Style::Success, status); }
void KUIProgressHUD::showErrorWithStatus(const std::string& status) { present(Style::Error, status); }
void KUIProgressHUD::dismiss()
{
    hud().visible = false;
    hud().status.clear();
}
void KUIProgressHUD::setCurrentWindow(std::shared_ptr<UIWindow> window) { hud().window = std::move(window); }
bool KUIProgressHUD::isVisible() { return hud().visible; }
KUIProgressHUD::Style KUIProgressHUD::style() { return hud().style; }
std::string KUIProgressHUD::status() { return hud().status; }
std::shared_ptr<UIWindow> KUIProgressHUD::currentWindow() { return hud().window; }

} // namespace quill::platform::kestrin
