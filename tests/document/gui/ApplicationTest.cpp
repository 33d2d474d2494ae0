/*
 * Follows events and window changes through the running application: which window counts as the
 * one in use, which notifications are posted, and when the progress HUD appears and goes. Events
 * are first fed straight to sendEvent, then made by real pointer clicks, so that both the rules
 * and the route from the window system are covered. Window state is reported by hand through
 * noteWindowState and judged after the main loop has settled. The window in use is shared by the
 * application, the HUD and the controller, and the tests expect all three to agree.
 */
#include "AppTestSupport.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KUITouchDisplayWindow.h"
#include "platform/kestrin/KestrinGlobals.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UITextEffectsWindow.h"
#include "platform/ui/UITextView.h"

#include <gdk/x11/gdkx.h>

namespace quill::testing {
namespace {

using ui::UIEventType, ui::UITouchType, ui::UITouchPhase;

TEST_F(AppTest, EventsKeepTheWindowInUseAndNoticeThePencilOnce)
{
    auto window = std::make_shared<ui::UIWindow>();
    auto keyboard = std::make_shared<ui::UITextEffectsWindow>();
    auto touchDisplay = std::make_shared<kestrin::KUITouchDisplayWindow>();
    auto inWindow = std::make_shared<ui::UITextView>();
    window->addSubview(inWindow);
    auto inKeyboard = std::make_shared<ui::UIView>();
    keyboard->addSubview(inKeyboard);
    auto inTouchDisplay = std::make_shared<ui::UIView>();
    touchDisplay->addSubview(inTouchDisplay);

    int pencil = 0, textView = 0;
    auto& center = fd::NotificationCenter::defaultCenter();
    // No object is given, so a pencil notification from any sender counts. The observer below is
    // tied to inWindow and ignores notifications about other objects.
    auto t1 = center.addObserverForName(kestrin::ApplePencilDetectionChangedNotification, nullptr, [&](const fd::Notification&) { ++pencil; });
    auto t2 = center.addObserverForName(kestrin::UITextViewPDFNoteAnnotationChangedNotification, inWindow.get(),
                                        [&](const fd::Notification&) { ++textView; });

    // The two counts are running totals after the row, not what the row adds, so the rows depend
    // on their order. The third row, for example, takes the pencil count from 0 to 1 and the text
    // view count from 1 to 2; the fourth, a pencil that merely moves, adds one to the text view
    // count and none to the pencil's.
    struct Row {
        ui::UIEvent event;
        std::shared_ptr<ui::UIWindow> current;
        int pencil, textView;
    } rows[] = {
        {{UIEventType::Touches, {{inWindow, UITouchType::Direct, UITouchPhase::Began, {}}}}, window, 0, 1},
        // The keyboard's window is not taken, but the HUD and the controller are still told.
        {{UIEventType::Touches, {{inKeyboard, UITouchType::Direct, UITouchPhase::Began, {}}}}, window, 0, 1},
        // Two pencils begin in one event: one notification.
        {{UIEventType::Touches,
          {{inTouchDisplay, UITouchType::Pencil, UITouchPhase::Began, {}}, {inWindow, UITouchType::Pencil, UITouchPhase::Began, {}}}},
         touchDisplay, 1, 2},
        {{UIEventType::Touches, {{inWindow, UITouchType::Pencil, UITouchPhase::Moved, {}}}}, window, 1, 3},
        // Not a touch event: the window is taken, nothing is posted.
        {{UIEventType::Motion, {{inWindow, UITouchType::Pencil, UITouchPhase::Began, {}}}}, window, 1, 3},
        {{UIEventType::Touches, {}}, window, 1, 3},
    };
    // Taken as a base, since events may have passed before. Each sendEvent must then add exactly
    // one, even for an event with no touches.
    int dispatched = application->dispatchedEvents();
    for (const auto& row : rows) {
        application->sendEvent(row.event);
        EXPECT_EQ(application->dispatchedEvents(), ++dispatched);
        EXPECT_EQ(kestrin::currentWorkingWindow(), row.current);
        EXPECT_EQ(kestrin::KUIProgressHUD::currentWindow(), row.current);
        EXPECT_EQ(controller->currentWindow(), row.current);
        EXPECT_EQ(pencil, row.pencil);
        EXPECT_EQ(textView, row.textView);
    }
    EXPECT_TRUE(kestrin::isApplePencilDetected());
    center.removeObserver(t1);
    center.removeObserver(t2);
    // A window that has gone is not kept as the window in use.
    for (auto& row : rows)
        row.current.reset();
    // The rows held owning pointers to the window, which would have kept it alive and made the
    // check below meaningless.
    window->close();
    window.reset();
    EXPECT_EQ(kestrin::currentWorkingWindow(), nullptr);
}

// Clicks with the X server's test extension (xdotool), as a person's.
class RealClickTest : public AppTest {
protected:
    static bool click(ui::UIWindow& window, ui::UIView& view)
    {
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.gtkWindow()));
        if (!surface || !GDK_IS_X11_SURFACE(surface))
            return false;
        // Finds the middle of the view in three steps: view to window content, content to the GTK
        // window, then the surface offset, which covers what GTK draws outside the window such as
        // shadows. A button at 20, 20 sized 160 by 40 in a view at the origin starts from 100, 40.
        // Leaving out a step would make the pointer land beside the view.
        ui::CGRect frame = view.convertRect(view.bounds(), nullptr);
        graphene_point_t inContent = GRAPHENE_POINT_INIT(static_cast<float>(frame.minX() + frame.size.width / 2), static_cast<float>(frame.minY() + frame.size.height / 2));
        graphene_point_t inWindow;
        if (!gtk_widget_compute_point(window.widget(), GTK_WIDGET(window.gtkWindow()), &inContent, &inWindow))
            return false;
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window.gtkWindow()), &dx, &dy);
        std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
        std::string x = std::to_string(static_cast<int>(inWindow.x + dx)), y = std::to_string(static_cast<int>(inWindow.y + dy));
        const char* argv[] = {"xdotool", "mousemove", "--window", xid.c_str(), x.c_str(), y.c_str(), "click", "1", nullptr};
        int status = -1;
        // The call blocks until xdotool has ended, so this process handles the click later, when
        // the test waits. A true result means merely that the program ran; the status says whether
        // it succeeded.
        return g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr, &status,
                            nullptr) &&
               status == 0;
    }
};

TEST_F(RealClickTest, AClickPassesTheApplicationBeforeTheViewAndThenTheTextViewIsNamed)
{
    // Checked before the launch, so that a machine without the tool skips the test early.
    if (!g_find_program_in_path("xdotool"))
        GTEST_SKIP() << "xdotool is not installed (scripts/setup installs it)";
    launch();
    // A window with a button and a text view, shown by the application.
    auto root = std::make_shared<ui::UIViewController>();
    auto button = std::make_shared<ui::UIButton>(ui::CGRectMake(20, 20, 160, 40));
    button->setTitle("Press");
    auto text = std::make_shared<ui::UITextView>(ui::CGRectMake(20, 80, 300, 120));
    text->setText("notes");
    root->view()->addSubview(button);
    root->view()->addSubview(text);
    auto window = showWindow(root, {400, 260});
    settle(0.2);

    std::vector<std::string> order;
    button->addTarget([&](ui::UIControl&) { order.push_back("button"); }, ui::UIControlEventTouchUpInside);
    auto& center = fd::NotificationCenter::defaultCenter();
    auto observer = center.addObserverForName(kestrin::UITextViewPDFNoteAnnotationChangedNotification, nullptr, [&](const fd::Notification& n) {
        // The sender is compared by address, so the list tells this text view from any other
        // object that might post.
        order.push_back(n.object == text.get() ? "text view" : "other");
        // By then the window of the touch is the window in use.
        EXPECT_EQ(kestrin::currentWorkingWindow(), window);
    });
    // Cleared so that the window found later must have been set by the click.
    kestrin::setCurrentWorkingWindow(nullptr);
    int before = application->dispatchedEvents();

    ASSERT_TRUE(click(*window, *button));
    ASSERT_TRUE(waitUntil([&] { return !order.empty(); }));
    // Clicking the button runs its action and posts no text view notification, or the list would
    // hold more than one entry.
    EXPECT_EQ(order, std::vector<std::string>{"button"});
    // At least two, because pointer movement can add events of its own.
    EXPECT_GE(application->dispatchedEvents(), before + 2); // press and release
    EXPECT_EQ(kestrin::currentWorkingWindow(), window);
    EXPECT_EQ(controller->currentWindow(), window);

    ASSERT_TRUE(click(*window, *text));
    // The text view is named twice, once for the press and once for the release, which brings the
    // list from one entry to three.
    ASSERT_TRUE(waitUntil([&] { return order.size() >= 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"button", "text view", "text view"}));
    center.removeObserver(observer);
}

TEST_F(AppTest, StateFollowsTheWindowsAndMemoryWarningsReachTheController)
{
    launch();
    ui::UIWindow* browser = controller->documentBrowserWindow().get();
    std::vector<std::string> posted;
    auto& center = fd::NotificationCenter::defaultCenter();
    std::vector<fd::ObserverToken> tokens;
    // The observers are tied to this application object, and the names are collected in the order
    // they arrive.
    for (const char* name : {ui::UIApplicationDidBecomeActiveNotification, ui::UIApplicationWillResignActiveNotification,
                             ui::UIApplicationDidEnterBackgroundNotification, ui::UIApplicationWillEnterForegroundNotification,
                             ui::UIApplicationDidReceiveMemoryWarningNotification})
        tokens.push_back(center.addObserverForName(name, application.get(), [&](const fd::Notification& n) { posted.push_back(n.name); }));

    // Focus, losing it, minimising and coming back; focus moving between two windows of the
    // application in one turn is no change.
    auto other = std::make_shared<ui::UIWindow>();
    other->makeKeyAndVisible();
    waitUntil([&] { return isShown(other.get()); });
    settle(0.2);
    // The flags say whether the window has the focus and whether it is minimised. Both windows are
    // set to a known state here, and what that posted is thrown away before the real checks.
    application->noteWindowState(*browser, true, false);
    application->noteWindowState(*other, false, false);
    settle();
    posted.clear();
    // For a moment neither window has the focus. As the loop does not run between the two calls,
    // the state is judged once after both, and the application stays active.
    application->noteWindowState(*browser, false, false);
    application->noteWindowState(*other, true, false);
    settle();
    EXPECT_EQ(application->applicationState(), ui::UIApplicationState::Active);
    EXPECT_TRUE(posted.empty());
    // With no focused window left the application resigns. Minimising both windows sends it to the
    // background, and one window coming back with the focus is enough to post the foreground and
    // active notifications, in that order, though the browser is still minimised.
    application->noteWindowState(*other, false, false);
    settle();
    application->noteWindowState(*browser, false, true);
    application->noteWindowState(*other, false, true);
    settle();
    application->noteWindowState(*other, true, false);
    settle();
    EXPECT_EQ(posted, (std::vector<std::string>{ui::UIApplicationWillResignActiveNotification, ui::UIApplicationDidEnterBackgroundNotification,
                                                ui::UIApplicationWillEnterForegroundNotification, ui::UIApplicationDidBecomeActiveNotification}));

    posted.clear();
    // Something for the controller to drop: finding it gone below shows that the warning reached
    // it. The posting is checked without running the loop, so it has to happen inside the call.
    controller->setLaunchAction("open");
    application->didReceiveMemoryWarning();
    EXPECT_EQ(posted, std::vector<std::string>{ui::UIApplicationDidReceiveMemoryWarningNotification});
    EXPECT_EQ(controller->launchAction(), std::nullopt);

    application->setIdleTimerDisabled(true);
    EXPECT_TRUE(application->isIdleTimerDisabled());
    application->setIdleTimerDisabled(false);
    // Windows by level: the higher one last.
    other->setWindowLevel(ui::UIWindowLevelAlert);
    EXPECT_EQ(application->windows().back(), other.get());
    for (auto token : tokens)
        center.removeObserver(token);
}

TEST_F(AppTest, TheProgressHUDShowsOverTheWindowInUseAndTheUpdateHookDismissesIt)
{
    write("n.md", "n");
    launch();
    auto browser = controller->documentBrowserWindow();
    kestrin::KUIProgressHUD::setCurrentWindow(browser);
    // The text looks like markup on purpose. It must appear letter for letter, because a status
    // can contain a file name or other text with such signs.
    kestrin::KUIProgressHUD::showWithStatus("<b>Saving</b> & more");
    EXPECT_EQ(kestrin::KUIProgressHUD::shownInWindow(), browser.get());
    settle(0.1);
    std::vector<GtkLabel*> labels;
    // A std::function, since the lambda has to call itself to go down through the child widgets.
    std::function<void(GtkWidget*)> walk = [&](GtkWidget* w) {
        if (GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))) == "<b>Saving</b> & more")
            labels.push_back(GTK_LABEL(w));
        for (GtkWidget* c = gtk_widget_get_first_child(w); c; c = gtk_widget_get_next_sibling(c))
            walk(c);
    };
    walk(browser->widget());
    ASSERT_EQ(labels.size(), 1u);
    EXPECT_FALSE(gtk_label_get_use_markup(labels.front()));

    // A success message goes by itself.
    kestrin::KUIProgressHUD::showSuccessWithStatus("Saved");
    // The wait is two seconds longer than the message stays, so a slow machine does not fail the
    // test.
    EXPECT_TRUE(waitUntil([] { return !kestrin::KUIProgressHUD::isVisible(); }, kestrin::KUIProgressHUD::MessageDuration + 2));
    EXPECT_EQ(kestrin::KUIProgressHUD::shownInWindow(), nullptr);

    // The hook shows it while the open document saves and dismisses it after.
    activate("open", name("n.md"));
    ASSERT_TRUE(waitUntil([&] { return openedDocument("n.md") != nullptr; }));
    auto document = openedDocument("n.md");
    // Marks the document as changed, so the update below has something to save.
    document->updateChangeCount(kestrin::UIDocumentChangeKind::Done);
    int done = 0;
    controller->updateHTMLContentCurrentDocument([&] { ++done; });
    // Checked before the loop runs again: the HUD has to be up when the call returns, while the
    // callback comes later. By the time the callback has run, the HUD must be gone and the change
    // saved.
    EXPECT_TRUE(kestrin::KUIProgressHUD::isVisible());
    ASSERT_TRUE(waitUntil([&] { return done == 1; }));
    EXPECT_FALSE(kestrin::KUIProgressHUD::isVisible());
    EXPECT_FALSE(document->hasUnsavedChanges());
}

} // namespace
} // namespace quill::testing
