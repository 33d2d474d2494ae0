/*
 * Hosts a WebKitGTK view and turns its signals and asynchronous answers into calls on the page
 * engine's client and on script completions. Signal handlers are free functions that find the
 * engine's `State` through the `engines()` map, while asynchronous callbacks hold it weakly, so
 * either can arrive after the engine has gone. A page load first obtains file access rules and
 * only then reaches WebKit, where `decidePolicy` lets that one load through and cancels other
 * navigations after reporting them, apart from frame-internal URLs. `startWebKit` must succeed
 * before a view is made, which `create` ensures.
 */
#include "platform/web/WebKitPageEngine.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/RunLoopGLib.h"
#include "platform/web/WebKitSupport.h"

#include <webkit/webkit.h>

#include <map>
#include <utility>

namespace quill::platform::web {

namespace fd = quill::platform::foundation;

// Owned by the engine through a shared pointer; the map and the asynchronous callbacks keep only
// weak ones. A callback that manages to lock it may use `view` and `client`; one that cannot must
// do nothing.
struct WebKitPageEngine::State {
    WebKitPageOptions options;
    WebKitWebView* view = nullptr;
    PageEngineClient* client = nullptr;
    // The page's own load: allowed through the navigation policy once.
    std::optional<std::string> ownLoadURI;
    // A load waits for its content rules; a newer load supersedes it.
    std::uint64_t loadGeneration = 0;
    // Covers the gap between `loadHTMLString` and the moment WebKit itself starts loading, so that
    // `isLoading` is true throughout.
    bool waitingForRules = false;
    // Scripts whose answers have not come; an answer that comes after its entry went (the web
    // process ended) touches nothing.
    std::uint64_t nextScript = 0;
    std::map<std::uint64_t, Completion> pendingScripts;
    GCancellable* cancellable = g_cancellable_new();

    // Cancelling ends the evaluations still running in WebKit. Their callbacks still come, free
    // their `Call`, and stop because the weak pointer no longer locks.
    ~State()
    {
        g_cancellable_cancel(cancellable);
        g_object_unref(cancellable);
    }

    void failPendingScripts(const std::string& cause)
    {
        // The map is emptied before any completion runs, because a completion may evaluate another
        // script and so insert into `pendingScripts`. Such a new entry is not failed in this
        // round.
        auto pending = std::move(pendingScripts);
        pendingScripts.clear();
        for (auto& [id, completion] : pending)
            if (completion)
                completion(ScriptResult{std::nullopt, fd::Error{"WebKitErrorDomain", 2, cause}});
    }
};

namespace {

// The engine state of a web view, for signal handlers that only get the view.
std::map<WebKitWebView*, std::weak_ptr<WebKitPageEngine::State>>& engines()
{
    static std::map<WebKitWebView*, std::weak_ptr<WebKitPageEngine::State>> map;
    return map;
}

std::shared_ptr<WebKitPageEngine::State> stateOf(WebKitWebView* view)
{
    auto it = engines().find(view);
    // Null both for a view that was never entered and for one whose state has already been
    // destroyed, so callers need a single check.
    return it == engines().end() ? nullptr : it->second.lock();
}

NavigationType navigationTypeOf(WebKitNavigationType type)
{
    switch (type) {
    case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationType::LinkClicked;
    case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationType::FormSubmitted;
    case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationType::BackForward;
    case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationType::Reload;
    case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationType::FormResubmitted;
    default: return NavigationType::Other;
    }
}

// Returning TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit's
// default handling.
gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // Must come before the cast below: a response decision is another type and carries no
    // navigation action.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE; // the default: show what can be shown
    auto state = stateOf(view);
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    auto navigation = newWindow ? NavigationType::LinkClicked : navigationTypeOf(webkit_navigation_action_get_navigation_type(action));

    // The permission is used up by its first match, so a later navigation to the same address goes
    // through the ordinary path and is cancelled.
    if (!newWindow && state && state->ownLoadURI && uri == *state->ownLoadURI) {
        state->ownLoadURI.reset();
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    if (!newWindow && isFrameInternalURL(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // The navigation is cancelled before the client hears of it, so the value `pageShouldNavigate`
    // returns changes nothing here. The client acts on the URL itself.
    webkit_policy_decision_ignore(decision);
    // A page message counts only when a script sent it; links and forms in a document are
    // not messages.
    bool message = isPageMessageURL(uri);
    if (message && navigation != NavigationType::Other)
        return TRUE;
    if (state && state->client)
        state->client->pageShouldNavigate(uri, navigation);
    return TRUE;
}

void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer)
{
    auto state = stateOf(view);
    if (!state)
        return;
    if (event == WEBKIT_LOAD_COMMITTED)
        state->ownLoadURI.reset(); // the page's own load is under way; nothing else is let through
    if (!state->client)
        return;
    // The redirected and committed stages are not passed on; the client only hears of the start
    // and the end.
    if (event == WEBKIT_LOAD_STARTED)
        state->client->pageDidStartLoad();
    else if (event == WEBKIT_LOAD_FINISHED)
        state->client->pageDidFinishLoad();
}

gboolean loadFailed(WebKitWebView* view, WebKitLoadEvent, gchar* uri, GError* error, gpointer)
{
    // A navigation the policy refused is no failure of the page.
    if (g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        || g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))
        return TRUE;
    // WebKit may give no URI, and building a string from a null pointer is not allowed, hence the
    // empty text in its place.
    if (auto state = stateOf(view); state && state->client)
        state->client->pageDidFailLoad(fd::Error{"WebKitErrorDomain", error->code, std::string(uri ? uri : "") + ": " + error->message});
    return TRUE; // never an error page
}

void processTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer)
{
    auto state = stateOf(view);
    if (!state)
        return;
    std::string cause = terminationCause(reason);
    // Scripts fail before the load does. The local shared pointer keeps the state alive if a
    // completion destroys the engine, and the destructor clears `client`, which is why it is
    // tested only afterwards.
    state->failPendingScripts(cause);
    // A page whose process could not start or ended is a failed load, so that no one waits.
    if (state->client && reason != WEBKIT_WEB_PROCESS_TERMINATED_BY_API)
        state->client->pageDidFailLoad(fd::Error{"WebKitErrorDomain", 2, cause});
}

// A script's request for a window: reported as a link; no page opens a window.
// A page message posted by a page script (`webkit.messageHandlers.quillPageMessage`): the same
// "rte:" URL text a navigation would carry, on a channel that keeps every message in order
// (a page keeps only the last of several navigations asked for at once).
void pageMessagePosted(WebKitUserContentManager*, JSCValue* value, gpointer view)
{
    // The signal comes from the content manager, not the view, so the view is handed over as user
    // data when the handler is connected.
    auto state = stateOf(static_cast<WebKitWebView*>(view));
    if (!state || !state->client || !jsc_value_is_string(value))
        return;
    gchar* text = jsc_value_to_string(value);
    std::string url = text ? text : "";
    g_free(text);
    // Other strings are dropped, so a script cannot use this channel to report an arbitrary URL as
    // a navigation.
    if (isPageMessageURL(url))
        state->client->pageShouldNavigate(url, NavigationType::Other);
}

// Returning nullptr tells WebKit that no new view was made. Page message URLs are left out because
// a window request is reported as a clicked link, and messages do not count when they come from
// links.
GtkWidget* createWebView(WebKitWebView* view, WebKitNavigationAction* action, gpointer)
{
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (auto state = stateOf(view); state && state->client && !isPageMessageURL(uri))
        state->client->pageShouldNavigate(uri, NavigationType::LinkClicked);
    return nullptr;
}

} // namespace

bool startWebKit(fd::Error* error)
{
    if (!fd::isMainThread())
        return fd::fail(error, "QuillWebErrorDomain", 3, "the web view must be made on the main thread");
    // A plain flag is enough because the check above admits only the main thread. It is set at the
    // very end, so a call that failed for want of a display can be repeated later.
    static bool started = false;
    if (started)
        return true;
    if (!gtk_is_initialized() && !gtk_init_check())
        return fd::fail(error, "QuillWebErrorDomain", 4,
                        "cannot start the web view: no display could be opened (DISPLAY or WAYLAND_DISPLAY is not set or not reachable)");
    fd::attachMainRunLoopToGLib();
    // Registered once for the process, so the folders are looked up per view when asked for. A
    // view without a live state gets no folders.
    registerFontScheme([](WebKitWebView* view) -> std::vector<std::string> {
        auto state = stateOf(view);
        return state ? state->options.fontFolders : std::vector<std::string>{};
    });
    started = true;
    return true;
}

std::shared_ptr<WebKitPageEngine> WebKitPageEngine::create(WebKitPageOptions options, fd::Error* error)
{
    if (!startWebKit(error))
        return nullptr;
    return std::make_shared<WebKitPageEngine>(PassKey{}, std::move(options));
}

WebKitPageEngine::WebKitPageEngine(PassKey, WebKitPageOptions options) : state_(std::make_shared<State>())
{
    state_->options = std::move(options);
    auto* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript_markup(settings, state_->options.scriptsInMarkup);
    // A window a script asks for reaches the client as a link (the "create" handler opens none).
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_enable_page_cache(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (g_getenv("QUILL_WEB_CONSOLE"))
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    // A view that shares its web process is made related to a live one that shares too.
    WebKitWebView* related = nullptr;
    // The search comes before the view is made because WebKit accepts "related-view" only at
    // construction. With no match `related` stays null and the view is not tied to another.
    if (state_->options.shareProcess)
        for (const auto& [view, weak] : engines())
            if (auto other = weak.lock(); other && other->options.shareProcess) {
                related = view;
                break;
            }
    state_->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, "related-view", related, nullptr));
    g_object_unref(settings);
    // A new widget has a floating reference. Sinking it makes the engine an owner whether or not
    // the widget is ever put in a window; the destructor gives this reference back.
    g_object_ref_sink(state_->view);
    auto* manager = webkit_web_view_get_user_content_manager(state_->view);
    // Connected before the handler name is registered, so that no message can arrive while nobody
    // is listening.
    g_signal_connect(manager, "script-message-received::quillPageMessage", G_CALLBACK(pageMessagePosted), state_->view);
    webkit_user_content_manager_register_script_message_handler(manager, "quillPageMessage", nullptr);
    for (const auto& source : state_->options.startScripts) {
        // The two null lists put no restriction on URLs, so each start script runs in every frame
        // before the document's own content is parsed.
        WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                          WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, script);
        webkit_user_script_unref(script);
    }
    // The signal handlers reach the state only through this entry; without it they would treat the
    // view as unknown.
    engines()[state_->view] = state_;
    g_signal_connect(state_->view, "decide-policy", G_CALLBACK(decidePolicy), nullptr);
    g_signal_connect(state_->view, "load-changed", G_CALLBACK(loadChanged), nullptr);
    g_signal_connect(state_->view, "load-failed", G_CALLBACK(loadFailed), nullptr);
    g_signal_connect(state_->view, "web-process-terminated", G_CALLBACK(processTerminated), nullptr);
    g_signal_connect(state_->view, "create", G_CALLBACK(createWebView), nullptr);
}

WebKitPageEngine::~WebKitPageEngine()
{
    // Once the entry is gone, a handler that still runs during the teardown finds no state and
    // leaves the client alone.
    engines().erase(state_->view);
    // Matches the view's handlers by the null user data they were connected with. The message
    // handler sits on the content manager with the view as its data, so it needs the separate call
    // below.
    g_signal_handlers_disconnect_by_data(state_->view, nullptr);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(state_->view), state_->view);
    // Detached before the pending completions run, while the view still exists. Each waiting
    // caller then gets an error instead of silence.
    state_->client = nullptr;
    state_->failPendingScripts("the web view was closed");
    // A process of its own ends with the view; a shared one serves the other views on.
    if (!state_->options.shareProcess)
        webkit_web_view_terminate_web_process(state_->view);
    // A parent holds its own reference, so the view has to leave it before the engine's reference
    // is dropped. A window must be told through its child property; other parents are simply
    // detached from.
    if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(state_->view))) {
        if (GTK_IS_WINDOW(parent))
            gtk_window_set_child(GTK_WINDOW(parent), nullptr);
        else
            gtk_widget_unparent(GTK_WIDGET(state_->view));
    }
    g_object_unref(state_->view);
}

GtkWidget* WebKitPageEngine::widget() const { return GTK_WIDGET(state_->view); }

void WebKitPageEngine::setClient(PageEngineClient* client) { state_->client = client; }

void WebKitPageEngine::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    // If two loads follow quickly they get generations 1 and 2. When the rules for 1 arrive, 1
    // differs from 2 and the callback returns, leaving `waitingForRules` set for the second load.
    auto generation = ++state_->loadGeneration;
    std::vector<std::string> folders = state_->options.pageFolders;
    folders.insert(folders.end(), state_->options.fontFolders.begin(), state_->options.fontFolders.end());
    if (auto base = baseFolderOfURL(baseURL))
        folders.push_back(*base);
    // Set before the request, so the flag ends up right even if the callback runs before
    // `withFileAccessRules` returns.
    state_->waitingForRules = true;
    std::weak_ptr<State> weak = state_;
    withFileAccessRules(folders, !state_->options.remoteLoads, [weak, generation, html, baseURL](WebKitUserContentFilter* rules, const std::string& failure) {
        auto state = weak.lock();
        if (!state || state->loadGeneration != generation)
            return;
        state->waitingForRules = false;
        if (!rules) {
            if (state->client)
                state->client->pageDidFailLoad(fd::Error{"WebKitErrorDomain", 5, baseURL + ": the page's file rules could not be made: " + failure});
            return;
        }
        auto* manager = webkit_web_view_get_user_content_manager(state->view);
        // Filters add up in the manager, so those of the previous load are removed first and only
        // this load's folders count.
        webkit_user_content_manager_remove_all_filters(manager);
        webkit_user_content_manager_add_filter(manager, rules);
        // Has to be in place before the load begins, since `decidePolicy` compares the requested
        // URI with it. An empty base URL makes WebKit load the text as "about:blank".
        state->ownLoadURI = baseURL.empty() ? "about:blank" : normalizedURL(baseURL);
        webkit_web_view_load_html(state->view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    });
}

bool WebKitPageEngine::isLoading() const { return state_->waitingForRules || webkit_web_view_is_loading(state_->view); }

void WebKitPageEngine::evaluateJavaScript(const std::string& script, Completion completion)
{
    auto id = state_->nextScript++;
    // Entered before WebKit is asked, so that a process that ends meanwhile finds the completion
    // and can fail it.
    state_->pendingScripts.emplace(id, std::move(completion));
    struct Call {
        std::weak_ptr<State> state;
        std::uint64_t id;
    };
    webkit_web_view_evaluate_javascript(
        state_->view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, state_->cancellable,
        [](GObject* object, GAsyncResult* result, gpointer data) {
            // Takes back the `Call` allocated for this request, so it is freed on every way out,
            // including the early returns.
            std::unique_ptr<Call> call(static_cast<Call*>(data));
            GError* error = nullptr;
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
            ScriptResult answer = scriptResultOf(value, error);
            if (value)
                g_object_unref(value);
            if (error)
                g_error_free(error);
            auto state = call->state.lock();
            if (!state)
                return;
            auto it = state->pendingScripts.find(call->id);
            // No entry means `failPendingScripts` has already answered, so a completion is not
            // called twice.
            if (it == state->pendingScripts.end())
                return;
            // Taken out of the map before it runs, because the completion may evaluate more
            // scripts or fail the pending ones, either of which changes the map.
            auto completion = std::move(it->second);
            state->pendingScripts.erase(it);
            if (completion)
                completion(answer);
        },
        new Call{state_, id});
}

// True means the command was handed to WebKit, which reports no outcome for it; it does not mean
// the page changed.
bool WebKitPageEngine::executeEditingCommand(const std::string& command, const std::string& argument)
{
    if (argument.empty())
        webkit_web_view_execute_editing_command(state_->view, command.c_str());
    else
        webkit_web_view_execute_editing_command_with_argument(state_->view, command.c_str(), argument.c_str());
    return true;
}

// Asks the browser and turns the main context until it answers or the time is up.
bool WebKitPageEngine::canExecuteEditingCommand(const std::string& command, double timeout)
{
    struct Answer {
        bool done = false;
        bool yes = false;
    };
    // Shared with the callback, which may come after the time is up and this function has
    // returned. The callback owns a heap copy of the pointer and deletes it.
    auto answer = std::make_shared<Answer>();
    webkit_web_view_can_execute_editing_command(
        state_->view, command.c_str(), nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::shared_ptr<Answer>> held(static_cast<std::shared_ptr<Answer>*>(data));
            (*held)->yes = webkit_web_view_can_execute_editing_command_finish(WEBKIT_WEB_VIEW(view), result, nullptr) != FALSE;
            (*held)->done = true;
        },
        new std::shared_ptr<Answer>(answer));
    // Seconds become microseconds: a timeout of 0.5 adds 500000 to the monotonic clock, which
    // changes of the system time do not disturb.
    const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(timeout * G_USEC_PER_SEC);
    // Iterates without blocking and sleeps a millisecond when idle, so the deadline is noticed
    // even if no event comes. Other main-context callbacks, the client's included, can run inside
    // this loop.
    while (!answer->done && g_get_monotonic_time() < deadline)
        if (!g_main_context_iteration(nullptr, FALSE))
            g_usleep(1000);
    return answer->done && answer->yes;
}

// The dictionaries WebKit takes are those enchant has: the locale's when there is one,
// otherwise American English.
bool WebKitPageEngine::setSpellChecking(bool enabled, const std::string& locale)
{
    // These settings belong to the web context, so they apply to every view that uses the same
    // one.
    WebKitWebContext* context = webkit_web_view_get_context(state_->view);
    if (enabled) {
        const char* wanted[] = {locale.c_str(), nullptr};
        webkit_web_context_set_spell_checking_languages(context, wanted);
        // Reads the list back to see whether the locale was accepted; an empty or null list means
        // it was not.
        const gchar* const* taken = webkit_web_context_get_spell_checking_languages(context);
        if (!taken || !taken[0]) {
            const char* fallback[] = {"en_US", nullptr};
            webkit_web_context_set_spell_checking_languages(context, fallback);
        }
    }
    webkit_web_context_set_spell_checking_enabled(context, enabled ? TRUE : FALSE);
    return true;
}

void WebKitPageEngine::takeSnapshot(const std::string& pngPath, Done done)
{
    snapshotToPNG(state_->view, pngPath, std::move(done));
}

void WebKitPageEngine::printToPDF(const std::string& pdfPath, PaperSize size, Done done)
{
    printViewToPDF(state_->view, pdfPath, size.width, size.height, std::move(done));
}

} // namespace quill::platform::web
