#include "DocumentTestSupport.h"

#include "document/AppController.h"
#include "document/PSCApplication.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KestrinGlobals.h"

namespace quill::testing {
namespace {

namespace kestrin = quill::platform::kestrin;

TEST(PSCApplication, TouchesKeepTheWindowInUseAndNoticeThePencilOnce)
{
    AppController app;
    PSCApplication application;
    auto window = std::make_shared<kestrin::UIWindow>();
    auto keyboard = std::make_shared<kestrin::UITextEffectsWindow>();
    auto touchDisplay = std::make_shared<kestrin::KUITouchDisplayWindow>();
    auto inWindow = std::make_shared<kestrin::UITextView>();
    inWindow->setWindow(window);
    auto inKeyboard = std::make_shared<kestrin::UIView>();
    inKeyboard->setWindow(keyboard);
    auto inTouchDisplay = std::make_shared<kestrin::UIView>();
    inTouchDisplay->setWindow(touchDisplay);

    int pencil = 0, textView = 0;
    auto& center = fd::NotificationCenter::defaultCenter();
    auto t1 = center.addObserverForName(kestrin::ApplePencilDetectionChangedNotification, nullptr, [&](const fd::Notification&) { ++pencil; });
    auto t2 = center.addObserverForName(kestrin::UITextViewPDFNoteAnnotationChangedNotification, inWindow.get(), [&](const fd::Notification&) { ++textView; });
    kestrin::setCurrentWorkingWindow(nullptr);
    kestrin::setIsApplePencilDetected(false);

    using kestrin::UIEventType, kestrin::UITouchType, kestrin::UITouchPhase;
    struct Row {
        kestrin::UIEvent event;
        std::shared_ptr<kestrin::UIWindow> current;
        int pencil, textView;
    } rows[] = {
        {{UIEventType::Touches, {{inWindow, UITouchType::Direct, UITouchPhase::Began}}}, window, 0, 1},
        {{UIEventType::Touches, {{inKeyboard, UITouchType::Direct, UITouchPhase::Began}}}, window, 0, 1},
        {{UIEventType::Touches, {{inTouchDisplay, UITouchType::Pencil, UITouchPhase::Began}, {inWindow, UITouchType::Pencil, UITouchPhase::Began}}}, touchDisplay, 1, 2},
        {{UIEventType::Touches, {{inWindow, UITouchType::Pencil, UITouchPhase::Moved}}}, window, 1, 3},
        {{UIEventType::Motion, {{inWindow, UITouchType::Pencil, UITouchPhase::Began}}}, window, 1, 3},
        {{UIEventType::Touches, {}}, window, 1, 3},
    };
    int dispatched = 0;
    for (const auto& row : rows) {
        application.sendEvent(row.event);
        EXPECT_EQ(application.dispatchedEvents(), ++dispatched);
        EXPECT_EQ(kestrin::currentWorkingWindow(), row.current);
        EXPECT_EQ(kestrin::KUIProgressHUD::currentWindow(), row.current);
        EXPECT_EQ(app.currentWindow(), row.current);
        EXPECT_EQ(pencil, row.pencil);
        EXPECT_EQ(textView, row.textView);
    }
    EXPECT_TRUE(kestrin::isApplePencilDetected());
    center.removeObserver(t1);
    center.removeObserver(t2);
    kestrin::setCurrentWorkingWindow(nullptr);
    kestrin::KUIProgressHUD::setCurrentWindow(nullptr);
}

TEST_F(DocumentTest, AppControllerHooksAndForwarding)
{
    AppController app;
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
    app.updateHTMLContentCurrentDocument(nullptr);
    EXPECT_EQ(app.documentUIWebView(), nullptr);

    auto doc = std::make_shared<TextDocument>(fd::URL::fileURLWithPath(path("e.lktext")));
    auto editor = std::make_shared<TestEditor>(true);
    doc->setDocumentViewController(editor);
    app.setDocument(doc);
    EXPECT_EQ(app.documentUIWebView(), editor->view);
    EXPECT_EQ(app.pickerAnimationViewForTarget(doc.get()), nullptr);
    app.updateHTMLContentCurrentDocument([&] { ++completions; });
    EXPECT_EQ(completions, 2); // no unsaved changes: saved at once

    app.showAutoSavingIndicator();
    EXPECT_FALSE(app.toolsBarButtonItem().enabled);
    EXPECT_TRUE(app.savingIndicator().animating);
    app.hideAutoSavingIndicator();
    EXPECT_TRUE(app.closeDocumentBarButtonItem().enabled);
    EXPECT_FALSE(app.savingIndicator().animating);

    app.setLaunchAction("open");
    app.applicationDidReceiveMemoryWarning(nullptr);
    EXPECT_EQ(app.launchAction(), std::nullopt);
}

} // namespace
} // namespace quill::testing
