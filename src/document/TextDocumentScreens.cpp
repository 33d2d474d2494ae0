// The parts of TextDocument that belong to its window: the navigation controller that
// presents its editor and the device's size class.

#include "document/TextDocument.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/UIDevice.h"

namespace quill {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;

// The first call builds the controller and keeps it in navigationController_; later calls return
// that same object, so the bar style and dark background picked then are not worked out again.
std::shared_ptr<DocumentNavigationController> TextDocument::viewControllerToPresent()
{
    if (navigationController_)
        return navigationController_;
    auto root = documentViewController();
    auto navigation = std::make_shared<DocumentNavigationController>(root);
    // The test of root matters because two null pointers compare equal, which would style the bar
    // with no editor present.
    if (root && root == markdownEditor()) {
        navigation->barStyle = 1;
        navigation->translucent = false;
        navigation->barBackgroundColor = kestrin::UIThemes::KUIDocumentViewTopToolBarBackgroundColor();
        navigation->barTintColor = kestrin::UIThemes::KUIDocumentViewTopToolBarBackgroundColor();
        navigation->tintColor = kestrin::UIThemes::KUIPickerNavigationBarTintColor();
    }
    if (fd::UserDefaults::standardUserDefaults()->boolForKey("darknightMode")) {
        navigation->viewBackgroundColor = platform::graphics::UIColor::colorWithRed(47 / 255.0, 47 / 255.0, 47 / 255.0);
        navigation->viewOpaque = true;
    }
    navigationController_ = navigation;
    return navigation;
}

void TextDocument::updateViewControllerToPresent()
{
    // Fetching through viewControllerToPresent creates the controller if needed. With no document
    // controller the stack is set to an empty list.
    auto navigation = viewControllerToPresent();
    std::vector<std::shared_ptr<platform::ui::UIViewController>> controllers;
    if (auto controller = documentViewController())
        controllers.push_back(controller);
    navigation->setViewControllers(std::move(controllers), false);
}

// Gives 0 for anything but a phone, else 1 or 2 by the longer side: a landscape width of 480 gives
// 1, a portrait height of 568 gives 2.
int TextDocument::getDeviceScreenSize() const
{
    const auto& device = platform::ui::UIDevice::currentDevice();
    if (device.userInterfaceIdiom() != platform::ui::UIUserInterfaceIdiom::Phone)
        return 0;
    platform::ui::CGSize screen = platform::ui::UIScreen::mainScreen().bounds().size;
    if (device.isLandscape())
        return screen.width > 480 ? 2 : 1;
    return screen.height >= 568 ? 2 : 1;
}

} // namespace quill
