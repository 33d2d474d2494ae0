/*
 * Checks what the device, screen and trait queries answer as windows change size, and which source
 * wins when several apply. Normally the answers come from a window or the display, a user default
 * can fix the idiom, and setters override the answer until they are given nullopt. The device,
 * screen and style manager are shared by the whole process, so the fixture clears every override
 * after each test. Window sizes change asynchronously, so the tests wait for the layout before
 * they ask.
 */
#include "GuiTest.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/UIDevice.h"

#include <adwaita.h>

#include <cmath>

using namespace quill::platform::ui;
using quill::platform::foundation::UserDefaults;

namespace {

// Fixture that puts in-memory defaults in place of the user's own and undoes overrides even when a
// test stops halfway at an ASSERT.
class DeviceTest : public GuiTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        UserDefaults::setStandardUserDefaults(UserDefaults::inMemory());
    }

    void TearDown() override
    {
        UIDevice& device = UIDevice::currentDevice();
        // An empty optional drops the override, so the answer is worked out again from the window
        // or display.
        device.setUserInterfaceIdiom(std::nullopt);
        device.setOrientation(std::nullopt);
        device.setHorizontalSizeClass(std::nullopt);
        device.setHardwareKeyboardAttached(std::nullopt);
        UIScreen::mainScreen().setBounds(std::nullopt);
        UIScreen::mainScreen().setScale(std::nullopt);
        setDarkInterfaceStyle(std::nullopt);
        adw_style_manager_set_color_scheme(adw_style_manager_get_default(), ADW_COLOR_SCHEME_DEFAULT);
        UserDefaults::setStandardUserDefaults(nullptr);
        GuiTest::TearDown();
    }

    // Resizes the window (its content comes out a few points smaller than the size asked for:
    // the window's frame) and waits until that size is laid out.
    static bool resize(UIWindow& window, int width, int height)
    {
        gtk_window_set_default_size(window.gtkWindow(), width, height);
        // The tolerance of 20 absorbs the frame. Sizes in the test's table lie at least 100 apart
        // from one row to the next, so a size not yet updated cannot pass for the new one.
        return waitUntil([&] {
            CGSize size = window.bounds().size;
            return std::abs(size.width - width) < 20 && std::abs(size.height - height) < 20;
        });
    }
};

} // namespace

TEST_F(DeviceTest, IdiomSizeClassAndOrientationFollowTheWindow)
{
    UIDevice& device = UIDevice::currentDevice();
    auto controller = std::make_shared<UIViewController>();
    auto window = showWindow(controller, {500, 700});
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    controller->view()->addSubview(view);

    // Width alone decides idiom and size class, with the change somewhere between 660 and 760: the
    // 660 x 400 window is wider than tall and still a phone. Orientation compares the two sides,
    // so 760 x 900 is portrait.
    struct Case {
        int width, height;
        UIUserInterfaceIdiom idiom;
        UIUserInterfaceSizeClass sizeClass;
        UIDeviceOrientation orientation;
    };
    const Case cases[] = {
        {500, 700, UIUserInterfaceIdiom::Phone, UIUserInterfaceSizeClass::Compact, UIDeviceOrientation::Portrait},
        {660, 400, UIUserInterfaceIdiom::Phone, UIUserInterfaceSizeClass::Compact, UIDeviceOrientation::LandscapeLeft},
        {760, 900, UIUserInterfaceIdiom::Pad, UIUserInterfaceSizeClass::Regular, UIDeviceOrientation::Portrait},
        {900, 600, UIUserInterfaceIdiom::Pad, UIUserInterfaceSizeClass::Regular, UIDeviceOrientation::LandscapeLeft},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(resize(*window, c.width, c.height)) << c.width;
        EXPECT_EQ(device.userInterfaceIdiom(), c.idiom) << c.width;
        EXPECT_EQ(device.orientation(), c.orientation) << c.width;
        EXPECT_EQ(device.horizontalSizeClass(window.get()), c.sizeClass) << c.width;
        UITraitCollection traits = UITraitCollection::traitCollectionForView(view.get());
        EXPECT_EQ(traits.userInterfaceIdiom, c.idiom) << c.width;
        EXPECT_EQ(traits.horizontalSizeClass, c.sizeClass) << c.width;
    }

    // A view answers for its own window, not the key one.
    auto narrow = std::make_shared<UIViewController>();
    auto narrowWindow = showWindow(narrow, {400, 500});
    // From here on the key window is the narrow one, while `view` remains in the window last sized
    // to 900 x 600. The device's idiom follows the former and the view's traits the latter.
    narrowWindow->makeKeyAndVisible();
    EXPECT_EQ(device.userInterfaceIdiom(), UIUserInterfaceIdiom::Phone);
    EXPECT_EQ(UITraitCollection::traitCollectionForView(view.get()).userInterfaceIdiom, UIUserInterfaceIdiom::Pad);
    // With no view to ask, the key window answers.
    EXPECT_EQ(UITraitCollection::traitCollectionForView(nullptr).horizontalSizeClass, UIUserInterfaceSizeClass::Compact);

    // The setting fixes the idiom for every window; anything else in it is ignored.
    UserDefaults::standardUserDefaults()->setObject("pad", UIInterfaceIdiomDefaultsKey);
    EXPECT_EQ(device.userInterfaceIdiom(), UIUserInterfaceIdiom::Pad);
    UserDefaults::standardUserDefaults()->setObject("phone", UIInterfaceIdiomDefaultsKey);
    EXPECT_EQ(UITraitCollection::traitCollectionForView(view.get()).userInterfaceIdiom, UIUserInterfaceIdiom::Phone);
    // An unknown word does not keep the previous setting; the idiom is worked out from the window
    // again.
    UserDefaults::standardUserDefaults()->setObject("tablet", UIInterfaceIdiomDefaultsKey);
    EXPECT_EQ(device.userInterfaceIdiom(), UIUserInterfaceIdiom::Phone) << "the narrow key window";

    // Tests fix every answer, and let go of it again.
    device.setUserInterfaceIdiom(UIUserInterfaceIdiom::Pad);
    device.setOrientation(UIDeviceOrientation::PortraitUpsideDown);
    device.setHorizontalSizeClass(UIUserInterfaceSizeClass::Regular);
    EXPECT_EQ(device.userInterfaceIdiom(), UIUserInterfaceIdiom::Pad);
    EXPECT_EQ(device.orientation(), UIDeviceOrientation::PortraitUpsideDown);
    EXPECT_EQ(UITraitCollection::traitCollectionForView(nullptr).horizontalSizeClass, UIUserInterfaceSizeClass::Regular);
    device.setUserInterfaceIdiom(std::nullopt);
    device.setOrientation(std::nullopt);
    // Portrait again because the key window measures about 400 x 500.
    EXPECT_EQ(device.orientation(), UIDeviceOrientation::Portrait);

    // The seat of the display has a keyboard (Xvfb's), unless a test says there is none.
    EXPECT_TRUE(device.isHardwareKeyboardAttached());
    device.setHardwareKeyboardAttached(false);
    EXPECT_FALSE(device.isHardwareKeyboardAttached());
}

TEST_F(DeviceTest, ScreenAndStyleComeFromTheDisplay)
{
    auto window = showWindow(std::make_shared<UIViewController>());
    UIScreen& screen = UIScreen::mainScreen();
    // scripts/test runs Xvfb with one 1280 x 1024 screen at scale 1.
    EXPECT_EQ(screen.bounds(), CGRectMake(0, 0, 1280, 1024));
    EXPECT_EQ(screen.scale(), 1);
    // Overrides replace the display's values, and the trait collection must report the overridden
    // scale too.
    screen.setBounds(CGRectMake(0, 0, 1024, 1366));
    screen.setScale(2);
    EXPECT_EQ(screen.bounds(), CGRectMake(0, 0, 1024, 1366));
    EXPECT_EQ(UITraitCollection::traitCollectionForView(window.get()).displayScale, 2);

    // The style is the style manager's (the desktop's here, light, unless forced), or a test's.
    AdwStyleManager* style = adw_style_manager_get_default();
    EXPECT_FALSE(isDarkInterfaceStyle());
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_FORCE_DARK);
    EXPECT_TRUE(isDarkInterfaceStyle());
    EXPECT_EQ(UITraitCollection::traitCollectionForView(window.get()).userInterfaceStyle, UIUserInterfaceStyle::Dark);
    // The style manager is still forced to dark here, so a light answer proves that the override
    // ranks above it.
    setDarkInterfaceStyle(false);
    EXPECT_EQ(UITraitCollection::traitCollectionForView(window.get()).userInterfaceStyle, UIUserInterfaceStyle::Light);
    // Both layers have to be undone before the last check: with either left in place, the answer
    // would not come from the desktop.
    setDarkInterfaceStyle(std::nullopt);
    adw_style_manager_set_color_scheme(style, ADW_COLOR_SCHEME_DEFAULT);
    EXPECT_FALSE(isDarkInterfaceStyle());
}
