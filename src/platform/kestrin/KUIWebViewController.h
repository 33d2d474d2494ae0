#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/UIViewController.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitPolicyDecision WebKitPolicyDecision;

namespace quill::platform::kestrin {

class KUIWebViewController;

class KUIWebViewControllerDelegate {
public:
    virtual ~KUIWebViewControllerDelegate() = default;
    // The person is done with the browser (its Done item).
    virtual void webViewControllerDidClose(KUIWebViewController& browser) = 0;
};

// The framework's web browser screen: a web view with back and forward, reload and an address
// field, for looking things up on the web while writing. It browses the web only: web addresses
// (http, https) load in it, from the address field or a page's links; "mailto:" and "tel:" links
// go to the desktop's application for them; a page may open no other address, no file of the
// disk and no window of its own. Only an address given in code (`loadURL`) may be another kind,
// such as a local page. It runs in web processes of its own, apart from the editing pages, with a
// network session that keeps nothing. Each page loaded from the web is remembered under
// `webClipLastUsedURL`. Main thread only.
class KUIWebViewController : public ui::UIViewController {
public:
    static std::shared_ptr<KUIWebViewController> initWithURL(const foundation::URL& url);
    KUIWebViewController();
    ~KUIWebViewController() override;

    // Not owned: the delegate outlives the browser. Without one, Done dismisses the browser.
    void setDelegate(KUIWebViewControllerDelegate* delegate) { delegate_ = delegate; }
    bool showsNavigationButtons() const { return showsNavigationButtons_; }
    void setShowsNavigationButtons(bool shows) { showsNavigationButtons_ = shows; }
    bool showsPrintMenu() const { return showsPrintMenu_; }
    void setShowsPrintMenu(bool shows) { showsPrintMenu_ = shows; }

    // Where a navigation by a page to `address` goes: the page (web addresses), the desktop
    // ("mailto:", "tel:"), or nowhere.
    enum class Route { Page, Desktop, Refused };
    static Route routeFor(const std::string& address);

    // Loads `url` (also a local file's URL, given in code); an address without a scheme is made
    // an https one.
    void loadURL(const std::string& url);
    // The address the page shows now (before it loads, the one asked for).
    std::string currentURL() const;
    std::string pageTitle() const;
    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void reload();
    // The Done item's action.
    void done();

    void loadView() override;
    std::shared_ptr<ui::UINavigationItem> navigationItem() override;
    WebKitWebView* webView() const { return webView_; }
    GtkWidget* backButton() const { return back_; }
    GtkWidget* forwardButton() const { return forward_; }

    // The page a new browser starts with when nothing was remembered: a search engine's.
    static constexpr const char* DefaultHomePage = "https://duckduckgo.com/";

private:
    void updateButtons();
    static gboolean decidePolicy(WebKitWebView* view, WebKitPolicyDecision* decision, int type, KUIWebViewController* self);

    KUIWebViewControllerDelegate* delegate_ = nullptr;
    bool showsNavigationButtons_ = true;
    bool showsPrintMenu_ = true;
    WebKitWebView* webView_ = nullptr;
    GtkWidget* back_ = nullptr;
    GtkWidget* forward_ = nullptr;
    GtkWidget* address_ = nullptr;
    std::string pending_;
    // The last address given in code: a navigation to it is the caller's, not a page's.
    std::string requested_;
    std::shared_ptr<ui::UINavigationItem> item_;
};

} // namespace quill::platform::kestrin
