#pragma once

#include "platform/ui/UIViewController.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace quill::platform::kestrin {

class KUIWebViewController;

class KUIWebViewControllerDelegate {
public:
    virtual ~KUIWebViewControllerDelegate() = default;
    // The person is done with the browser (its Done item).
    virtual void webViewControllerDidClose(KUIWebViewController& controller) { (void)controller; }
};

// The framework's web browser screen: a web view with back and forward, reload and an address
// field, for looking things up on the web while writing. Pages come from the network (an
// address typed without a scheme is an https one); a page may open no file of the disk and no
// window of its own. Each page loaded from the web is remembered under `webClipLastUsedURL`.
class KUIWebViewController : public ui::UIViewController {
public:
    KUIWebViewController();
    ~KUIWebViewController() override;

    void setDelegate(KUIWebViewControllerDelegate* delegate) { delegate_ = delegate; }
    void setShowsNavigationButtons(bool shows) { showsNavigationButtons_ = shows; }
    void setPrintMenuHidden(bool hidden) { printMenuHidden_ = hidden; }

    // Loads `url` (also a local file's URL, given in code); an address without a scheme is made
    // an https one.
    void loadURL(const std::string& url);
    std::string currentURL() const;
    std::string pageTitle() const;
    bool isLoading() const;
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    void reload();

    void loadView() override;
    std::shared_ptr<ui::UINavigationItem> navigationItem() override;
    WebKitWebView* webView() const { return webView_; }
    GtkWidget* backButton() const { return back_; }
    GtkWidget* forwardButton() const { return forward_; }

    // The page a new browser starts with when nothing was remembered: a search engine's.
    static constexpr const char* DefaultHomePage = "https://duckduckgo.com/";

private:
    void updateButtons();

    KUIWebViewControllerDelegate* delegate_ = nullptr;
    bool showsNavigationButtons_ = true;
    bool printMenuHidden_ = true;
    WebKitWebView* webView_ = nullptr;
    GtkWidget* back_ = nullptr;
    GtkWidget* forward_ = nullptr;
    GtkWidget* address_ = nullptr;
    std::string pending_;
    std::shared_ptr<ui::UINavigationItem> item_;
};

} // namespace quill::platform::kestrin
