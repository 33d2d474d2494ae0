#pragma once

#include "platform/foundation/URL.h"
#include "platform/ui/UIViewController.h"

#include <memory>
#include <string>

namespace quill::platform::kestrin {

class KUIWebViewController;

class KUIWebViewControllerDelegate {
public:
    virtual ~KUIWebViewControllerDelegate() = default;
    // The person closed the browser (its Done item).
    virtual void webViewControllerDidClose(KUIWebViewController& browser) = 0;
};

// The in-app web browser: a web page with back, forward and reload, and Done. It browses the web
// only: web addresses (http, https) load in it; "mailto:" and "tel:" links go to the desktop's
// application for them; every other address is refused. It runs in web processes of its own,
// apart from the editing pages, with no access to files and a network session that keeps
// nothing. Main thread only; create with `initWithURL`.
class KUIWebViewController : public ui::UIViewController {
public:
    static std::shared_ptr<KUIWebViewController> initWithURL(const foundation::URL& url);
    explicit KUIWebViewController(foundation::URL url);
    ~KUIWebViewController() override;

    // Not owned: the delegate outlives the browser.
    void setDelegate(KUIWebViewControllerDelegate* delegate) { delegate_ = delegate; }
    bool showsNavigationButtons() const { return showsNavigationButtons_; }
    void setShowsNavigationButtons(bool shows) { showsNavigationButtons_ = shows; }
    bool showsPrintMenu() const { return showsPrintMenu_; }
    void setShowsPrintMenu(bool shows) { showsPrintMenu_ = shows; }

    const foundation::URL& url() const { return url_; }
    // The address the page shows now (empty before it loads).
    std::string currentAddress() const;
    // Where a navigation to `address` goes: the page (web addresses), the desktop ("mailto:",
    // "tel:"), or nowhere.
    enum class Route { Page, Desktop, Refused };
    static Route routeFor(const std::string& address);

    void loadView() override;
    void viewDidLoad() override;
    // The Done item's action.
    void done();

    struct Browser;

private:
    foundation::URL url_;
    KUIWebViewControllerDelegate* delegate_ = nullptr;
    bool showsNavigationButtons_ = true;
    bool showsPrintMenu_ = true;
    std::unique_ptr<Browser> browser_;
};

} // namespace quill::platform::kestrin
