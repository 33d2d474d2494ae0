#include "platform/kestrin/KUIWebViewController.h"

#include "platform/ui/Localization.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIView.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;
using ui::NSLocalizedString;

namespace {

std::string schemeOf(const std::string& address)
{
    auto colon = address.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = address.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

// The browser's view: the web view filling it.
class BrowserView : public ui::UIView {
public:
    explicit BrowserView(GtkWidget* content) { setContentWidget(content); }
};

void handToDesktop(const std::string& address)
{
    auto url = fd::URL::URLWithString(address);
    if (url && ui::UIApplication::sharedApplication())
        ui::UIApplication::sharedApplication()->openURL(*url, nullptr);
}

} // namespace

struct KUIWebViewController::Browser {
    WebKitWebView* view = nullptr;

    Browser()
    {
        // Processes of its own (a context of its own), and a session that keeps nothing.
        WebKitWebContext* context = webkit_web_context_new();
        WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
        WebKitSettings* settings = webkit_settings_new();
        webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
        webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
        webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session, "settings", settings, nullptr));
        g_object_ref_sink(view);
        g_object_unref(settings);
        g_object_unref(session);
        g_object_unref(context);
        g_signal_connect(view, "decide-policy", G_CALLBACK(&Browser::decidePolicy), nullptr);
        gtk_widget_set_hexpand(GTK_WIDGET(view), TRUE);
        gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
    }

    ~Browser()
    {
        g_signal_handlers_disconnect_by_data(view, nullptr);
        webkit_web_view_terminate_web_process(view);
        g_object_unref(view);
    }

    // Web pages only; a mail or telephone link goes to the desktop; everything else stays.
    static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
    {
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        switch (routeFor(uri)) {
        case Route::Page:
            if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                // A link for a new window opens here.
                webkit_policy_decision_ignore(decision);
                webkit_web_view_load_uri(view, uri.c_str());
                return TRUE;
            }
            webkit_policy_decision_use(decision);
            return TRUE;
        case Route::Desktop:
            webkit_policy_decision_ignore(decision);
            if (webkit_navigation_action_is_user_gesture(action))
                handToDesktop(uri);
            return TRUE;
        case Route::Refused:
            break;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
};

std::shared_ptr<KUIWebViewController> KUIWebViewController::initWithURL(const fd::URL& url)
{
    return std::make_shared<KUIWebViewController>(url);
}

KUIWebViewController::KUIWebViewController(fd::URL url) : url_(std::move(url)) {}

KUIWebViewController::~KUIWebViewController() = default;

KUIWebViewController::Route KUIWebViewController::routeFor(const std::string& address)
{
    std::string scheme = schemeOf(address);
    if (scheme == "http" || scheme == "https")
        return Route::Page;
    if (scheme == "mailto" || scheme == "tel")
        return Route::Desktop;
    // The page's own blank start is no navigation anywhere.
    return scheme == "about" && address == "about:blank" ? Route::Page : Route::Refused;
}

std::string KUIWebViewController::currentAddress() const
{
    const char* uri = browser_ ? webkit_web_view_get_uri(browser_->view) : nullptr;
    return uri ? uri : "";
}

void KUIWebViewController::loadView()
{
    browser_ = std::make_unique<Browser>();
    setView(std::make_shared<BrowserView>(GTK_WIDGET(browser_->view)));
}

void KUIWebViewController::viewDidLoad()
{
    std::weak_ptr<UIResponder> weak = weak_from_this();
    auto item = navigationItem();
    auto doneItem = ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Done, [weak](ui::UIBarButtonItem&) {
        if (auto self = std::static_pointer_cast<KUIWebViewController>(weak.lock()))
            self->done();
    });
    item->setRightBarButtonItem(doneItem);
    if (showsNavigationButtons_) {
        auto step = [weak](void (*move)(WebKitWebView*)) {
            return [weak, move](ui::UIBarButtonItem&) {
                auto self = std::static_pointer_cast<KUIWebViewController>(weak.lock());
                if (self && self->browser_)
                    move(self->browser_->view);
            };
        };
        auto back = ui::UIBarButtonItem::initWithImage("chevron.backward", ui::UIBarButtonItemStyle::Plain, step(&webkit_web_view_go_back));
        back->setTitle(NSLocalizedString("Back", ""));
        auto forward = ui::UIBarButtonItem::initWithImage("chevron.forward", ui::UIBarButtonItemStyle::Plain, step(&webkit_web_view_go_forward));
        forward->setTitle(NSLocalizedString("Forward", ""));
        auto reload = ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Refresh, step(&webkit_web_view_reload));
        item->setLeftBarButtonItems({back, forward, reload});
    }
    if (routeFor(url_.absoluteString()) == Route::Page)
        webkit_web_view_load_uri(browser_->view, url_.absoluteString().c_str());
}

void KUIWebViewController::done()
{
    if (delegate_)
        delegate_->webViewControllerDidClose(*this);
}

} // namespace quill::platform::kestrin
