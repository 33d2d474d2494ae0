#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/UIEvent.h"

#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIApplication;
class UIWindow;

// Posted on the main thread (object: the application) as the application's state changes and
// when memory runs low.
inline constexpr const char* UIApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* UIApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* UIApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* UIApplicationWillEnterForegroundNotification = "UIApplicationWillEnterForegroundNotification";
inline constexpr const char* UIApplicationDidReceiveMemoryWarningNotification = "UIApplicationDidReceiveMemoryWarningNotification";
inline constexpr const char* UIApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";

// Active: a window of the application has the focus. Inactive: windows are shown but none has
// the focus. Background: no window is shown (all minimised or hidden).
enum class UIApplicationState { Active, Inactive, Background };

// What the application tells its delegate. Main thread.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(UIApplication& application) { (void)application; }
    // Files handed to the application at launch (after it finished launching).
    virtual void applicationOpenURLs(UIApplication& application, const std::vector<foundation::URL>& urls)
    {
        (void)application;
        (void)urls;
    }
    virtual void applicationDidBecomeActive(UIApplication& application) { (void)application; }
    virtual void applicationWillResignActive(UIApplication& application) { (void)application; }
    virtual void applicationDidEnterBackground(UIApplication& application) { (void)application; }
    virtual void applicationWillEnterForeground(UIApplication& application) { (void)application; }
    virtual void applicationDidReceiveMemoryWarning(UIApplication* application) { (void)application; }
    // Quitting was asked: answer `reply(true)` to quit (at once or later), `reply(false)` to stay.
    virtual void applicationShouldTerminate(UIApplication& application, std::function<void(bool)> reply)
    {
        (void)application;
        reply(true);
    }
    virtual void applicationWillTerminate(UIApplication& application) { (void)application; }
};

// The application object over a GtkApplication (an AdwApplication): it runs the main loop while
// it has windows, sees every click and touch in its windows before they are dispatched
// (`sendEvent`), keeps its windows in order of their levels, inhibits the desktop's idle
// actions while asked, follows its windows' focus and minimised states into the application
// state, and hears the system's low-memory warnings. One at a time; create it on the main
// thread. Nothing of GTK is made before `run` (the headless commands make none).
class UIApplication {
public:
    explicit UIApplication(std::string applicationID = "org.quillaria.Quillaria");
    virtual ~UIApplication();
    UIApplication(const UIApplication&) = delete;
    UIApplication& operator=(const UIApplication&) = delete;

    // The application made last, while it exists; nullptr when none.
    static UIApplication* sharedApplication();

    // Not owned: the delegate outlives the application's run.
    UIApplicationDelegate* delegate() const { return delegate_; }
    void setDelegate(UIApplicationDelegate* delegate) { delegate_ = delegate; }

    // Runs the application (the toolkit must be started, Toolkit.h): tells the delegate that
    // it finished launching, hands it `urls` if any, and returns when the application quits or
    // its last window has closed. Returns the exit status.
    int run(const std::vector<foundation::URL>& urls = {});
    // Launches as `run` does but returns at once, leaving the run loop to the caller (tests
    // turn it themselves). False when the application cannot be registered.
    bool launch(const std::vector<foundation::URL>& urls = {});
    bool isRunning() const { return running_ || launched_; }
    // Asks the delegate, then quits (the windows the delegate left open are closed).
    void terminate();
    // The GtkApplication while the application runs; nullptr before.
    GtkApplication* gtkApplication() const { return gtkApplication_; }
    // Adds an action of the application ("app.NAME") to every application made from now on and
    // to the running one.
    static void addApplicationAction(const std::string& name, std::function<void()> run);

    // Every click and touch in a window of the application comes here before its views get it.
    // The base hands it on to the views (GTK delivers it when the hook returns); an override
    // that does not call the base swallows it.
    virtual void sendEvent(const UIEvent& event);
    int dispatchedEvents() const { return dispatchedEvents_; }

    // The application's windows, lowest level first (windows of one level in the order they
    // were made), and the key window.
    std::vector<UIWindow*> windows() const;
    UIWindow* keyWindow() const;

    // While set, the desktop's idle actions (screen saver, dimming, suspend) are held off.
    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled);

    UIApplicationState applicationState() const { return state_; }
    // A window's focus or minimised state changed (from GTK; tests call it too). The state of
    // the application follows at the next turn of the run loop, so that focus moving from one
    // window to another is no change.
    void noteWindowState(UIWindow& window, bool active, bool minimized);

    // Memory is low (the system's memory monitor, or a test): posts the notification and tells
    // the delegate.
    void didReceiveMemoryWarning();

    // Hands a URL (a web address, "mailto:", a file) to the desktop's default application for
    // it, with no shell in between. The completion (optional) gets whether it launched.
    void openURL(const foundation::URL& url, std::function<void(bool success)> completion);
    static bool canOpenURL(const foundation::URL& url);

    // Called by every window as it is made and closed.
    void windowCreated(UIWindow& window);
    void windowClosed(UIWindow& window);

private:
    static std::vector<std::pair<std::string, std::function<void()>>>& applicationActions();
    static void addActionTo(GtkApplication* application, const std::string& name, const std::function<void()>& run);
    struct WindowState {
        bool active = false;
        bool minimized = false;
    };
    static gboolean handleWindowEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data);
    bool dispatch(UIWindow& window, GdkEvent* event);
    void watchWindow(UIWindow& window);
    static void watchSurface(GtkWidget* widget);
    static void windowStateChanged(GtkWidget* widget);
    void scheduleStateUpdate();
    void updateState();
    void finishLaunching(const std::vector<foundation::URL>& urls);
    void makeGtkApplication();

    std::string applicationID_;
    UIApplicationDelegate* delegate_ = nullptr;
    GtkApplication* gtkApplication_ = nullptr;
    GObject* memoryMonitor_ = nullptr;
    bool running_ = false;
    bool launched_ = false;
    bool terminating_ = false;
    int dispatchedEvents_ = 0;
    bool handOn_ = false; // the base sendEvent ran for the event being handled
    bool idleTimerDisabled_ = false;
    unsigned idleCookie_ = 0;
    UIApplicationState state_ = UIApplicationState::Inactive;
    bool stateUpdateScheduled_ = false;
    std::map<UIWindow*, WindowState> windowStates_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quill::platform::ui
