/*
 * Drives an AppController through its document, saving and launch hooks, and a TextDocument
 * through the screen size class it derives from the device. The first test takes the controller
 * from nothing open to holding a document whose editor is a TestEditor, so its later checks of the
 * web view and the second save depend on setDocument having run. The second test overrides
 * settings of the shared device and screen for each row and takes the overrides away at the end,
 * so that they do not reach other tests.
 */
#include "DocumentTestSupport.h"

#include "document/AppController.h"
#include "platform/ui/UIDevice.h"
#include "platform/kestrin/KUIProgressHUD.h"

namespace quill::testing {
namespace {

namespace kestrin = quill::platform::kestrin;

TEST_F(DocumentTest, AppControllerHooksAndForwarding)
{
    AppController app;
    // No file of these names is written, so the choice rests on the URL alone; the cast gives null
    // if make returns anything but a TextDocument.
    for (auto name : {"a.pdf", "b.scb", "c.rtf", "d.md"})
        EXPECT_NE(std::dynamic_pointer_cast<TextDocument>(app.documentClassForURL(fd::URL::fileURLWithPath(path(name))).make(fd::URL::fileURLWithPath(path(name)))), nullptr);
    EXPECT_EQ(app.typeIdentifierForNewDocument(kestrin::NewDocumentKind::RichText), "public.rtf");
    EXPECT_EQ(app.typeIdentifierForNewDocument(kestrin::NewDocumentKind::Sketch), "com.velmora.pencilnote");
    EXPECT_EQ(app.typeIdentifierForNewDocument(kestrin::NewDocumentKind::Pencil), "com.corvane.drawing");

    // Nothing open: the completion still runs and the HUD goes away.
    int completions = 0;
    app.updateHTMLContentCurrentDocument([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(kestrin::KUIProgressHUD::isVisible());
    // An empty completion has to be accepted too.
    app.updateHTMLContentCurrentDocument(nullptr);
    EXPECT_EQ(app.documentUIWebView(), nullptr);

    auto doc = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path("e.lktext")));
    auto editor = std::make_shared<TestEditor>(true);
    // The editor is attached before the document is handed over, because documentUIWebView is
    // expected to answer this editor's view.
    doc->setDocumentViewController(editor);
    app.setDocument(doc);
    EXPECT_EQ(app.documentUIWebView(), editor->view);
    EXPECT_EQ(app.pickerAnimationViewForTarget(doc.get()), nullptr);
    app.updateHTMLContentCurrentDocument([&] { ++completions; });
    EXPECT_EQ(completions, 2); // no unsaved changes: saved at once

    app.showAutoSavingIndicator();
    EXPECT_FALSE(app.toolsBarButtonItem().isEnabled());
    EXPECT_TRUE(app.savingIndicator().isAnimating());
    app.hideAutoSavingIndicator();
    EXPECT_TRUE(app.closeDocumentBarButtonItem().isEnabled());
    EXPECT_FALSE(app.savingIndicator().isAnimating());

    // Set first, so that the empty answer after the memory warning shows an action being dropped,
    // not one that was never there.
    app.setLaunchAction("open");
    app.applicationDidReceiveMemoryWarning(nullptr);
    EXPECT_EQ(app.launchAction(), std::nullopt);
}

TEST_F(DocumentTest, DeviceScreenSizeFollowsIdiomOrientationAndScreen)
{
    namespace ui = platform::ui;
    auto& device = ui::UIDevice::currentDevice();
    TextDocument doc(fd::URL::fileURLWithPath(path("a.rtf")));
    // The pad row gives 0 even with phone-sized bounds. A phone gives 1 when its longer side is
    // 480 and 2 when it is 568; in landscape the sides arrive swapped, so 568 x 320 must still
    // give 2.
    struct Row {
        ui::UIUserInterfaceIdiom idiom;
        ui::UIDeviceOrientation orientation;
        double width, height;
        int expected;
    } rows[] = {
        {ui::UIUserInterfaceIdiom::Pad, ui::UIDeviceOrientation::Portrait, 320, 480, 0},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::Portrait, 320, 480, 1},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::Portrait, 320, 568, 2},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::LandscapeLeft, 480, 320, 1},
        {ui::UIUserInterfaceIdiom::Phone, ui::UIDeviceOrientation::LandscapeRight, 568, 320, 2},
    };
    for (const auto& row : rows) {
        device.setUserInterfaceIdiom(row.idiom);
        device.setOrientation(row.orientation);
        ui::UIScreen::mainScreen().setBounds(ui::CGRectMake(0, 0, row.width, row.height));
        EXPECT_EQ(doc.getDeviceScreenSize(), row.expected) << row.width << "x" << row.height;
    }
    // The last row leaves the idiom at Phone, so the Pad expected below can only come from the
    // device's own answer once the override is gone.
    device.setUserInterfaceIdiom(std::nullopt);
    device.setOrientation(std::nullopt);
    ui::UIScreen::mainScreen().setBounds(std::nullopt);
    // A desktop is no phone.
    EXPECT_EQ(device.userInterfaceIdiom(), ui::UIUserInterfaceIdiom::Pad);
}

} // namespace
} // namespace quill::testing
