/*
 * Runs the application's life cycle on a GTK application: launch, touches, window states, idle
 * inhibition and quitting, reported to a delegate and as notifications. Either launch or run
 * creates the GTK application and leads to finishLaunching, which adopts windows made earlier.
 * From then on, signals of the watched windows fill a map of window states, and one deferred
 * update derives the application state from it. Clicks and touches go through sendEvent before
 * widgets see them. Deferred work holds a weak pointer to alive_, so it does nothing once the
 * object is gone.
 */
#include "platform/ui/UIApplication.h"
#include "platform/ui/Signals.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/DesktopLaunch.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIWindow.h"

#include <adwaita.h>
#include <glib-unix.h>

#include <algorithm>
#include <csignal>

namespace quill::platform::ui {

namespace fd = quill::platform::foundation;

namespace {

// The application constructed last; the destructor clears it only if it still points to the object
// being destroyed.
UIApplication* shared = nullptr;

// Null for a GTK window that no UIWindow owns; callers then leave the event or state change alone.
UIWindow* windowForGtkWindow(GtkWidget* widget)
{
    for (UIWindow* window : UIWindow::windows())
        if (GTK_WIDGET(window->gtkWindow()) == widget)
            return window;
    return nullptr;
}

constexpr GdkModifierType AnyButton =
    static_cast<GdkModifierType>(GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK);

// The touch an event of the pointer or of a touch screen is, if it is one.
bool touchPhase(GdkEvent* event, UITouchPhase* phase)
{
    // The phase may be written even when the result is false (a hover writes Moved), so callers
    // must use it on true alone.
    switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
        *phase = UITouchPhase::Began;
        return true;
    case GDK_TOUCH_UPDATE:
        *phase = UITouchPhase::Moved;
        return true;
    case GDK_MOTION_NOTIFY: // a drag, not a hover
        *phase = UITouchPhase::Moved;
        return (gdk_event_get_modifier_state(event) & AnyButton) != 0;
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_END:
        *phase = UITouchPhase::Ended;
        return true;
    case GDK_TOUCH_CANCEL:
        *phase = UITouchPhase::Cancelled;
        return true;
    default:
        return false;
    }
}

UITouchType touchType(GdkEvent* event)
{
    // The tool is asked first because it tells a pen or eraser apart whatever the source of the
    // device is.
    if (GdkDeviceTool* tool = gdk_event_get_device_tool(event)) {
        GdkDeviceToolType kind = gdk_device_tool_get_tool_type(tool);
        if (kind == GDK_DEVICE_TOOL_TYPE_PEN || kind == GDK_DEVICE_TOOL_TYPE_ERASER)
            return UITouchType::Pencil;
    }
    GdkDevice* device = gdk_event_get_device(event);
    // An event without a device is treated as coming from a mouse, hence Indirect.
    switch (device ? gdk_device_get_source(device) : GDK_SOURCE_MOUSE) {
    case GDK_SOURCE_TOUCHSCREEN:
        return UITouchType::Direct;
    case GDK_SOURCE_PEN:
        return UITouchType::Pencil;
    default:
        return UITouchType::Indirect;
    }
}

void post(const char* name, const UIApplication* application)
{
    fd::NotificationCenter::defaultCenter().postNotification(name, application);
}

} // namespace

UIApplication::UIApplication(std::string applicationID) : applicationID_(std::move(applicationID)) { shared = this; }

UIApplication::~UIApplication()
{
    *alive_ = false;
    // A newer application may have taken the place already, and it must stay.
    if (shared == this)
        shared = nullptr;
    // Other holders may keep this object alive after our reference is dropped, so handlers that
    // carry this object's pointer are removed first.
    if (memoryMonitor_) {
        g_signal_handlers_disconnect_by_data(memoryMonitor_, this);
        g_object_unref(memoryMonitor_);
    }
    if (gtkApplication_) {
        g_signal_handlers_disconnect_by_data(gtkApplication_, this);
        g_object_unref(gtkApplication_);
    }
}

UIApplication* UIApplication::sharedApplication() { return shared; }

// ---- Running -------------------------------------------------------------------------------

void UIApplication::makeGtkApplication()
{
    // A failed launch keeps the object, and a later attempt reuses it.
    if (gtkApplication_)
        return;
    // Not unique: each start is a process of its own, and starting needs no session bus.
    gtkApplication_ = GTK_APPLICATION(adw_application_new(applicationID_.c_str(), G_APPLICATION_NON_UNIQUE));
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect_swapped(quit, "activate", detail::signalHandler(+[](UIApplication* self) { self->terminate(); }), this);
    g_action_map_add_action(G_ACTION_MAP(gtkApplication_), G_ACTION(quit));
    // The action map holds its own reference, so ours can go.
    g_object_unref(quit);
    // The list ends with a null pointer, as GTK expects. The "app." prefix below addresses actions
    // in the application's own map.
    const char* quitAccels[] = {"<Control>q", nullptr};
    gtk_application_set_accels_for_action(gtkApplication_, "app.quit", quitAccels);
    // Picks up actions registered before the GTK application existed; later ones are added
    // directly by addApplicationAction.
    for (const auto& [name, run] : applicationActions())
        addActionTo(gtkApplication_, name, run);
}

std::vector<std::pair<std::string, std::function<void()>>>& UIApplication::applicationActions()
{
    // Created on first use and independent of an instance, so actions can be registered before an
    // application is constructed.
    static std::vector<std::pair<std::string, std::function<void()>>> actions;
    return actions;
}

void UIApplication::addActionTo(GtkApplication* application, const std::string& name, const std::function<void()>& run)
{
    GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
    // The connection owns a heap copy of the function, and the closure's destroy callback deletes
    // it when the action or the connection goes away.
    g_signal_connect_data(action, "activate", detail::signalHandler(+[](GSimpleAction*, GVariant*, gpointer data) {
                              (*static_cast<std::function<void()>*>(data))();
                          }),
                          new std::function<void()>(run), +[](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
                          GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(action));
    g_object_unref(action);
}

void UIApplication::addApplicationAction(const std::string& name, std::function<void()> run)
{
    auto& actions = applicationActions();
    // A known name gets its function replaced instead of a second entry. Adding to the GTK map
    // likewise replaces the action of the same name.
    auto entry = std::find_if(actions.begin(), actions.end(), [&](const auto& a) { return a.first == name; });
    if (entry == actions.end())
        entry = actions.insert(actions.end(), {name, nullptr});
    entry->second = std::move(run);
    if (shared && shared->gtkApplication_)
        addActionTo(shared->gtkApplication_, name, entry->second);
}

bool UIApplication::launch(const std::vector<fd::URL>& urls)
{
    // An application starts once, by launch or by run, and the toolkit must be initialized before
    // either.
    if (running_ || launched_ || !isToolkitInitialized())
        return false;
    makeGtkApplication();
    if (!g_application_register(G_APPLICATION(gtkApplication_), nullptr, nullptr))
        return false;
    // No loop is started here and running_ stays false; the caller has to keep the main loop
    // turning.
    finishLaunching(urls);
    return true;
}

int UIApplication::run(const std::vector<fd::URL>& urls)
{
    if (running_ || launched_ || !isToolkitInitialized())
        return 1;
    makeGtkApplication();
    // Lives on the stack, which works because g_application_run blocks here and the handler is
    // disconnected before the method returns.
    struct Launch {
        UIApplication* self;
        std::vector<fd::URL> urls;
    } launch{this, urls};
    gulong activate = g_signal_connect_swapped(gtkApplication_, "activate", detail::signalHandler(+[](Launch* launch) {
                                                   launch->self->finishLaunching(launch->urls);
                                               }),
                                               &launch);
    // An interrupt or a termination request quits as the quit command does: documents close
    // in order and nothing is lost.
    auto onSignal = +[](gpointer data) -> gboolean {
        static_cast<UIApplication*>(data)->terminate();
        // Keeps the signal source installed, so a later signal can ask again after the delegate
        // has refused to quit.
        return G_SOURCE_CONTINUE;
    };
    // GLib calls the function from the main loop, not from within the signal handler, so it may
    // run ordinary code such as delegate calls.
    guint interrupt = g_unix_signal_add(SIGINT, onSignal, this);
    guint termination = g_unix_signal_add(SIGTERM, onSignal, this);

    running_ = true;
    // No command line is passed on, so GApplication parses nothing and emits "activate"; the URLs
    // travel in the struct above.
    int status = g_application_run(G_APPLICATION(gtkApplication_), 0, nullptr);
    running_ = false;
    g_source_remove(interrupt);
    g_source_remove(termination);
    g_signal_handler_disconnect(gtkApplication_, activate);
    // An idle inhibition still held is given back when the loop ends.
    if (idleCookie_) {
        gtk_application_uninhibit(gtkApplication_, idleCookie_);
        idleCookie_ = 0;
    }
    return status;
}

void UIApplication::finishLaunching(const std::vector<fd::URL>& urls)
{
    // "activate" can be emitted more than once, and the launch steps must run once.
    if (launched_)
        return;
    launched_ = true;
    // windowCreated ignores windows while launched_ is false, so those made earlier are adopted
    // here, after the flag is set.
    for (UIWindow* window : UIWindow::windows())
        windowCreated(*window);
    // Applies a wish stored before launch, when there was no application to inhibit with.
    setIdleTimerDisabled(idleTimerDisabled_);
    if (delegate_)
        delegate_->applicationDidFinishLaunching(*this);
    // URLs follow the finished launch, so the delegate has set itself up before it is asked to
    // open them.
    if (delegate_ && !urls.empty())
        delegate_->applicationOpenURLs(*this, urls);
    // The low-memory warnings of the system, once the windows are up (asking for the monitor
    // may reach for the system bus).
    std::weak_ptr<bool> alive = alive_;
    fd::dispatchAsyncMain([this, alive] {
        if (alive.expired() || memoryMonitor_)
            return;
        // The call returns a reference we own; the destructor releases it.
        memoryMonitor_ = G_OBJECT(g_memory_monitor_dup_default());
        if (memoryMonitor_)
            g_signal_connect_swapped(memoryMonitor_, "low-memory-warning",
                                     detail::signalHandler(+[](UIApplication* self) { self->didReceiveMemoryWarning(); }), this);
    });
}

void UIApplication::terminate()
{
    // A second request is ignored while the delegate is still deciding about the first.
    if (terminating_)
        return;
    terminating_ = true;
    std::weak_ptr<bool> alive = alive_;
    // The delegate may call this later, even after the application is gone, hence the weak
    // pointer. A refusal also resets terminating_, so quitting can be requested again.
    auto finish = [this, alive](bool quit) {
        if (alive.expired())
            return;
        terminating_ = false;
        if (!quit)
            return;
        // The delegate and observers hear of the end while the windows are still open.
        if (delegate_)
            delegate_->applicationWillTerminate(*this);
        post(UIApplicationWillTerminateNotification, this);
        for (UIWindow* window : UIWindow::windows())
            window->close();
        // After launch there is no g_application_run to leave, so the quit is skipped.
        if (gtkApplication_ && running_)
            g_application_quit(G_APPLICATION(gtkApplication_));
    };
    if (delegate_)
        delegate_->applicationShouldTerminate(*this, finish);
    else
        finish(true);
}

// ---- Events --------------------------------------------------------------------------------

void UIApplication::sendEvent(const UIEvent&)
{
    // Reaching this method is what lets an event continue: if sendEvent returns without setting
    // handOn_, dispatch reports false and the event stops before the widgets.
    ++dispatchedEvents_;
    handOn_ = true;
}

gboolean UIApplication::handleWindowEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer data)
{
    auto* self = static_cast<UIApplication*>(data);
    UIWindow* window = windowForGtkWindow(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
    if (!window)
        return GDK_EVENT_PROPAGATE;
    return self->dispatch(*window, event) ? GDK_EVENT_PROPAGATE : GDK_EVENT_STOP;
}

// Makes the touch of a click or touch event and hands it to `sendEvent`; false when the event
// is not to go on to the views.
bool UIApplication::dispatch(UIWindow& window, GdkEvent* event)
{
    UITouch touch;
    // Keys, scrolling and hovering are no touches; they go on without passing through sendEvent.
    if (!touchPhase(event, &touch.phase))
        return true;
    touch.type = touchType(event);

    // The widget under the event, in the surface it came in (the window, or a popover of it).
    double x = 0, y = 0;
    gdk_event_get_position(event, &x, &y);
    GtkNative* native = nullptr;
    if (GdkSurface* surface = gdk_event_get_surface(event))
        native = gtk_native_get_for_surface(surface);
    if (!native)
        native = GTK_NATIVE(window.gtkWindow());
    double dx = 0, dy = 0;
    // The surface can be larger than the widget, for example by a shadow, so the offset is
    // subtracted. With a transform of (14, 12), surface point (40, 60) becomes (26, 48) in the
    // widget.
    gtk_native_get_surface_transform(native, &dx, &dy);
    {
        graphene_point_t inNative = GRAPHENE_POINT_INIT(static_cast<float>(x - dx), static_cast<float>(y - dy));
        graphene_point_t inWindow;
        // If the two widgets share no common ancestor this fails, and the location keeps its
        // initial value.
        if (gtk_widget_compute_point(GTK_WIDGET(native), window.widget(), &inNative, &inWindow))
            touch.locationInWindow = {inWindow.x, inWindow.y};
        // Insensitive widgets are included, so a touch on a disabled control still finds its view.
        GtkWidget* picked = gtk_widget_pick(GTK_WIDGET(native), inNative.x, inNative.y, GTK_PICK_INSENSITIVE);
        // Climbs from the innermost widget, since parts inside a control may have no view of their
        // own; the nearest view is taken.
        for (GtkWidget* widget = picked; widget; widget = gtk_widget_get_parent(widget))
            if (UIView* view = viewForWidget(widget)) {
                touch.view = std::dynamic_pointer_cast<UIView>(view->weak_from_this().lock());
                break;
            }
    }

    UIEvent uiEvent{UIEventType::Touches, {std::move(touch)}};
    // A nested run of the loop inside `sendEvent` may handle other events meanwhile.
    bool outer = handOn_;
    // Cleared before the call, so the value read afterwards is this event's answer; the outer
    // event's value is put back once it has been read.
    handOn_ = false;
    sendEvent(uiEvent);
    bool handOn = handOn_;
    handOn_ = outer;
    return handOn;
}

// ---- Windows -------------------------------------------------------------------------------

std::vector<UIWindow*> UIApplication::windows() const
{
    std::vector<UIWindow*> windows = UIWindow::windows();
    // The sort is stable, so windows of equal level keep their order from UIWindow.
    std::stable_sort(windows.begin(), windows.end(), [](UIWindow* a, UIWindow* b) { return a->windowLevel() < b->windowLevel(); });
    return windows;
}

UIWindow* UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

void UIApplication::windowCreated(UIWindow& window)
{
    // The last test keeps a window from being watched twice, which would send its events through
    // sendEvent twice.
    if (!gtkApplication_ || !launched_ || windowStates_.count(&window))
        return;
    GtkWindow* gtkWindow = window.gtkWindow();
    // GApplication keeps running while it has windows, and the "app." actions and shortcuts become
    // available in this one.
    gtk_window_set_application(gtkWindow, gtkApplication_);
    windowStates_[&window] = WindowState{gtk_window_is_active(gtkWindow) != FALSE, false};
    watchWindow(window);
}

void UIApplication::windowClosed(UIWindow& window)
{
    // updateState dereferences the map's keys, so a window must leave the map before it is
    // destroyed.
    if (windowStates_.erase(&window))
        scheduleStateUpdate();
}

// Clicks and touches pass the application first (a legacy controller in the capture phase
// sees every event before any widget); focus and minimising change the application's state.
void UIApplication::watchWindow(UIWindow& window)
{
    GtkWidget* widget = GTK_WIDGET(window.gtkWindow());
    GtkEventController* events = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(events, GTK_PHASE_CAPTURE);
    g_signal_connect(events, "event", G_CALLBACK(&UIApplication::handleWindowEvent), this);
    gtk_widget_add_controller(widget, events);

    // No application pointer is passed here; windowStateChanged looks up the shared one and does
    // nothing if there is none.
    g_signal_connect(widget, "notify::is-active", G_CALLBACK(&UIApplication::windowStateChanged), nullptr);
    g_signal_connect(widget, "notify::visible", G_CALLBACK(&UIApplication::windowStateChanged), nullptr);
    // Connected after the default handler, so that the surface exists when watchSurface asks for
    // it.
    g_signal_connect_after(widget, "realize", G_CALLBACK(&UIApplication::watchSurface), nullptr);
    // A window already realized has sent its signal, so its surface is watched right away.
    if (gtk_widget_get_realized(widget))
        watchSurface(widget);
}

// Minimising shows in the state of the window's surface, which is made when the window is
// realized.
void UIApplication::watchSurface(GtkWidget* widget)
{
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    // The connection ends with the widget, and the swap hands the widget over as first argument,
    // as windowStateChanged expects.
    if (surface && GDK_IS_TOPLEVEL(surface))
        g_signal_connect_object(surface, "notify::state", G_CALLBACK(&UIApplication::windowStateChanged), widget, G_CONNECT_SWAPPED);
}

void UIApplication::windowStateChanged(GtkWidget* widget)
{
    UIApplication* application = sharedApplication();
    UIWindow* window = windowForGtkWindow(widget);
    if (!application || !window)
        return;
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    // A window without a surface counts as not minimized; whether it is shown is tested in
    // updateState.
    bool minimized = surface && GDK_IS_TOPLEVEL(surface) &&
                     (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
    application->noteWindowState(*window, gtk_window_is_active(GTK_WINDOW(widget)), minimized);
}

void UIApplication::noteWindowState(UIWindow& window, bool active, bool minimized)
{
    auto it = windowStates_.find(&window);
    if (it == windowStates_.end())
        it = windowStates_.emplace(&window, WindowState{}).first;
    it->second = WindowState{active, minimized};
    scheduleStateUpdate();
}

void UIApplication::scheduleStateUpdate()
{
    // Changes within one turn are merged. When focus moves between two windows, one turns inactive
    // and the other active, and a single update afterwards sees no change of the application.
    if (stateUpdateScheduled_)
        return;
    stateUpdateScheduled_ = true;
    std::weak_ptr<bool> alive = alive_;
    fd::dispatchAsyncMain([this, alive] {
        if (alive.expired())
            return;
        // Cleared before the update, so changes caused by the delegate's reactions schedule
        // another one.
        stateUpdateScheduled_ = false;
        updateState();
    });
}

void UIApplication::updateState()
{
    bool active = false, shown = false;
    for (const auto& [window, state] : windowStates_) {
        // Hidden or minimized windows count neither as shown nor as active; with no others left
        // the application is in the background.
        if (!window->isVisible() || state.minimized)
            continue;
        shown = true;
        active = active || state.active;
    }
    UIApplicationState next = active ? UIApplicationState::Active : shown ? UIApplicationState::Inactive : UIApplicationState::Background;
    UIApplicationState previous = state_;
    if (next == previous)
        return;
    // Stored before the calls below, so a delegate or observer that asks already sees the new
    // state.
    state_ = next;
    UIApplicationDelegate* delegate = delegate_;
    // Steps for leaving a state come before those for entering one. Active to Background gives
    // resign, then enter background; Background to Active gives enter foreground, then become
    // active.
    if (previous == UIApplicationState::Active) {
        if (delegate)
            delegate->applicationWillResignActive(*this);
        post(UIApplicationWillResignActiveNotification, this);
    }
    if (next == UIApplicationState::Background) {
        if (delegate)
            delegate->applicationDidEnterBackground(*this);
        post(UIApplicationDidEnterBackgroundNotification, this);
    }
    if (previous == UIApplicationState::Background) {
        if (delegate)
            delegate->applicationWillEnterForeground(*this);
        post(UIApplicationWillEnterForegroundNotification, this);
    }
    if (next == UIApplicationState::Active) {
        if (delegate)
            delegate->applicationDidBecomeActive(*this);
        post(UIApplicationDidBecomeActiveNotification, this);
    }
}

// ---- Idle timer, memory, URLs --------------------------------------------------------------

void UIApplication::setIdleTimerDisabled(bool disabled)
{
    // Remembered even before launch, when finishLaunching has yet to apply it.
    idleTimerDisabled_ = disabled;
    if (!gtkApplication_ || !launched_)
        return;
    // A nonzero cookie means an inhibition is held, so repeated calls do not stack. If GTK returns
    // 0, the next call tries again.
    if (disabled && !idleCookie_) {
        UIWindow* key = keyWindow();
        idleCookie_ = gtk_application_inhibit(gtkApplication_, key ? key->gtkWindow() : nullptr, GTK_APPLICATION_INHIBIT_IDLE,
                                              "A document is being worked on");
    } else if (!disabled && idleCookie_) {
        gtk_application_uninhibit(gtkApplication_, idleCookie_);
        idleCookie_ = 0;
    }
}

void UIApplication::didReceiveMemoryWarning()
{
    post(UIApplicationDidReceiveMemoryWarningNotification, this);
    if (delegate_)
        delegate_->applicationDidReceiveMemoryWarning(this);
}

bool UIApplication::canOpenURL(const fd::URL& url)
{
    // A file URL needs just a path; whether the file exists is not checked.
    if (url.isFileURL())
        return !url.path().empty();
    if (url.scheme().empty())
        return false;
    // For other schemes the answer is whether the desktop has a default handler. The returned
    // reference is ours to release.
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(url.scheme().c_str());
    if (!handler)
        return false;
    g_object_unref(handler);
    return true;
}

void UIApplication::openURL(const fd::URL& url, std::function<void(bool)> completion)
{
    // Whatever the application itself chose to open: its own scheme is allowed. The URL goes to
    // the handler as one argument; no shell reads it.
    auto done = [completion = std::move(completion)](bool launched, const std::string& error) {
        if (!launched)
            g_printerr("Cannot open the link: %s\n", error.c_str());
        // An empty completion is allowed, and calling an empty std::function would throw.
        if (completion)
            completion(launched);
    };
    // The qualification selects the namespace's function; unqualified, the name would find this
    // method.
    ui::openURL(url.absoluteString(), {url.scheme()}, std::move(done));
}

} // namespace quill::platform::ui
