/*
 * Runs a small browser screen over one WebKit view. An address enters through loadURL and waits in
 * pending_ until loadView has built the view, or goes straight to WebKit once it exists. WebKit
 * then asks decidePolicy about navigations, which lets through history moves, reloads and what
 * matches requested_, and sorts the rest with routeFor. Load events come back through the
 * load-changed handler, which refreshes the toolbar and the remembered address.
 */
#include "platform/kestrin/KUIWebViewController.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/UIApplication.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UINavigationItem.h"
#include "platform/web/WebKitPageEngine.h"

#include <webkit/webkit.h>

#include <algorithm>
#include <cctype>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

class BrowserView : public ui::UIView {
public:
    explicit BrowserView(GtkWidget* content) { setContentWidget(content); }
};

bool hasScheme(const std::string& url)
{
    std::size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    for (std::size_t i = 0; i < colon; ++i)
        if (!g_ascii_isalnum(url[i]) && url[i] != '+' && url[i] != '-' && url[i] != '.')
            return false;
    return true;
}

std::string schemeOf(const std::string& address)
{
    auto colon = address.find(':');
    if (colon == std::string::npos)
        return {};
    std::string scheme = address.substr(0, colon);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme;
}

void handToDesktop(const std::string& address)
{
    auto url = fd::URL::URLWithString(address);
    if (url && ui::UIApplication::sharedApplication())
        ui::UIApplication::sharedApplication()->openURL(*url, nullptr);
}

bool isWebURL(const char* uri)
{
    return uri && (g_str_has_prefix(uri, "https://") || g_str_has_prefix(uri, "http://"));
}

} // namespace

std::shared_ptr<KUIWebViewController> KUIWebViewController::initWithURL(const fd::URL& url)
{
    auto browser = std::make_shared<KUIWebViewController>();
    browser->loadURL(url.absoluteString());
    return browser;
}

// Goes by the lower-cased scheme, but "about" also needs the exact text "about:blank":
// "about:config" is refused, as are "file:", "javascript:" and an address without a scheme.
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

// Web pages only; a mail or telephone link goes to the desktop (when a person followed it);
// everything else stays. What the caller loaded, and moves through the history of what was
// allowed, go ahead.
gboolean KUIWebViewController::decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, KUIWebViewController* self)
{
    // FALSE leaves a response to WebKit's default handling. This must come before the cast below,
    // since a response decision is not a navigation decision object.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    WebKitNavigationType navigation = webkit_navigation_action_get_navigation_type(action);
    // The match with requested_ is on the exact text and only for type OTHER, which
    // webkit_web_view_load_uri produces; a clicked link to the same address still goes through
    // routeFor. This is how a "file:" address given to loadURL can load although routeFor refuses
    // that scheme.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION
        && (navigation == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD || navigation == WEBKIT_NAVIGATION_TYPE_RELOAD
            || (navigation == WEBKIT_NAVIGATION_TYPE_OTHER && !self->requested_.empty() && uri == self->requested_))) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    switch (routeFor(uri)) {
    case Route::Page:
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // A link for a new window opens here.
            webkit_policy_decision_ignore(decision);
            // requested_ is left as it was; the load comes back to decidePolicy as an ordinary
            // navigation, where the address routes to Page again.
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

KUIWebViewController::KUIWebViewController()
{
    setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    setPreferredContentSize(ui::CGSize{900, 760});
    setTitle(ui::NSLocalizedString("Web", ""));
}

KUIWebViewController::~KUIWebViewController()
{
    // webView_ is null if loadView never ran. The handlers that carry this controller are cut
    // first, because the widget tree may hold another reference and keep the view emitting after
    // the unref, which pairs with g_object_ref_sink in loadView.
    if (webView_) {
        g_signal_handlers_disconnect_by_data(webView_, this);
        webkit_web_view_terminate_web_process(webView_);
        g_object_unref(webView_);
    }
}

void KUIWebViewController::loadView()
{
    web::startWebKit(nullptr);
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Processes of its own (a context of its own), and a session that keeps nothing.
    WebKitWebContext* context = webkit_web_context_new();
    WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
    // The context and session can be given to a web view only as it is built, hence g_object_new
    // with properties. The view takes its own references, so the three from creation are dropped
    // right after.
    webView_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "network-session", session, "settings", settings, nullptr));
    g_object_unref(session);
    g_object_unref(context);
    g_object_unref(settings);
    // A new widget's reference is floating; sinking it makes the controller an owner, so webView_
    // stays valid until the destructor even if the box goes first.
    g_object_ref_sink(webView_);
    gtk_widget_set_vexpand(GTK_WIDGET(webView_), TRUE);
    gtk_widget_set_hexpand(GTK_WIDGET(webView_), TRUE);

    back_ = gtk_button_new_from_icon_name("go-previous-symbolic");
    forward_ = gtk_button_new_from_icon_name("go-next-symbolic");
    GtkWidget* reloadButton = gtk_button_new_from_icon_name("view-refresh-symbolic");
    gtk_widget_set_tooltip_text(back_, ui::NSLocalizedString("Back", "").c_str());
    gtk_widget_set_tooltip_text(forward_, ui::NSLocalizedString("Forward", "").c_str());
    gtk_widget_set_tooltip_text(reloadButton, ui::NSLocalizedString("Reload", "").c_str());
    address_ = gtk_entry_new();
    gtk_widget_set_hexpand(address_, TRUE);
    gtk_entry_set_input_purpose(GTK_ENTRY(address_), GTK_INPUT_PURPOSE_URL);
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(bar, "toolbar");
    // Read only here, so setShowsNavigationButtons has to be called before loadView to take
    // effect.
    if (showsNavigationButtons_) {
        gtk_box_append(GTK_BOX(bar), back_);
        gtk_box_append(GTK_BOX(bar), forward_);
    }
    gtk_box_append(GTK_BOX(bar), reloadButton);
    gtk_box_append(GTK_BOX(bar), address_);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), bar);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(webView_));
    setView(std::make_shared<BrowserView>(box));

    g_signal_connect_swapped(back_, "clicked", ui::detail::signalHandler(+[](KUIWebViewController* self) { self->goBack(); }), this);
    g_signal_connect_swapped(forward_, "clicked", ui::detail::signalHandler(+[](KUIWebViewController* self) { self->goForward(); }), this);
    g_signal_connect_swapped(reloadButton, "clicked", ui::detail::signalHandler(+[](KUIWebViewController* self) { self->reload(); }), this);
    g_signal_connect_swapped(address_, "activate", ui::detail::signalHandler(+[](KUIWebViewController* self) {
        self->loadURL(gtk_editable_get_text(GTK_EDITABLE(self->address_)));
    }), this);
    g_signal_connect(webView_, "load-changed", ui::detail::signalHandler(+[](WebKitWebView* view, WebKitLoadEvent event, KUIWebViewController* self) {
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && !gtk_widget_has_focus(self->address_))
            gtk_editable_set_text(GTK_EDITABLE(self->address_), uri);
        // At commit any redirects are behind, so the final address is stored, not the one asked
        // for. The prefix test keeps "about:blank" and local files out.
        if (event == WEBKIT_LOAD_COMMITTED && isWebURL(uri))
            fd::UserDefaults::standardUserDefaults()->setString(uri, "webClipLastUsedURL");
        self->updateButtons();
    }), this);
    g_signal_connect(webView_, "decide-policy", G_CALLBACK(&KUIWebViewController::decidePolicy), this);
    // A page's own window opens nowhere.
    g_signal_connect(webView_, "create", ui::detail::signalHandler(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
        // decidePolicy ignores new-window actions on each of its routes, so this is a second stop:
        // a null widget tells WebKit that no view was made.
        return nullptr;
    }), nullptr);
    updateButtons();
    // Replays the address given before the view existed, last of all so that decidePolicy is
    // already connected. pending_ is emptied because currentURL falls back on it; loadURL finds
    // the scheme already added and passes the address on unchanged.
    if (!pending_.empty()) {
        std::string url = std::move(pending_);
        pending_.clear();
        loadURL(url);
    }
}

std::shared_ptr<ui::UINavigationItem> KUIWebViewController::navigationItem()
{
    // Built on the first request and then shared, with the title of that moment. The Done closure
    // holds a bare pointer to the controller.
    if (!item_) {
        item_ = std::make_shared<ui::UINavigationItem>(title());
        item_->setRightBarButtonItem(ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Done, [this](ui::UIBarButtonItem&) { done(); }));
    }
    return item_;
}

void KUIWebViewController::loadURL(const std::string& url)
{
    std::string address = url;
    while (!address.empty() && g_ascii_isspace(address.front()))
        address.erase(address.begin());
    while (!address.empty() && g_ascii_isspace(address.back()))
        address.pop_back();
    if (address.empty())
        return;
    if (!hasScheme(address))
        address = "https://" + address;
    // Set before the load starts, because decidePolicy compares against it when WebKit asks.
    requested_ = address;
    if (!webView_) {
        pending_ = address;
        return;
    }
    webkit_web_view_load_uri(webView_, address.c_str());
}

std::string KUIWebViewController::currentURL() const
{
    // pending_ is empty once loadView has run, so a view without a page gives an empty string.
    const char* uri = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
    return uri ? uri : pending_;
}

std::string KUIWebViewController::pageTitle() const
{
    const char* title = webView_ ? webkit_web_view_get_title(webView_) : nullptr;
    return title ? title : "";
}

bool KUIWebViewController::isLoading() const { return webView_ && webkit_web_view_is_loading(webView_); }
bool KUIWebViewController::canGoBack() const { return webView_ && webkit_web_view_can_go_back(webView_); }
bool KUIWebViewController::canGoForward() const { return webView_ && webkit_web_view_can_go_forward(webView_); }

void KUIWebViewController::goBack()
{
    if (canGoBack())
        webkit_web_view_go_back(webView_);
}

void KUIWebViewController::goForward()
{
    if (canGoForward())
        webkit_web_view_go_forward(webView_);
}

void KUIWebViewController::reload()
{
    if (webView_)
        webkit_web_view_reload(webView_);
}

void KUIWebViewController::done()
{
    if (delegate_)
        delegate_->webViewControllerDidClose(*this);
    else
        dismissViewControllerAnimated(true, nullptr);
}

void KUIWebViewController::updateButtons()
{
    if (!webView_)
        return;
    gtk_widget_set_sensitive(back_, canGoBack());
    gtk_widget_set_sensitive(forward_, canGoForward());
}

} // namespace quill::platform::kestrin
