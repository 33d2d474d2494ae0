#pragma once

#include "platform/ui/UIViewController.h"
#include "platform/web/DMWebView.h"

#include <memory>
#include <optional>
#include <string>

namespace quill {

// The preview of a Markdown document's HTML: the converter's HTML, made safe, in the content
// division of a page of its own, shown in a web view. The page runs no scripts of its own,
// fetches nothing from the network and reads no file outside the document's folder and the
// application's resources. A link a person follows opens in the desktop's browser.
class MarkdownPreviewController : public platform::ui::UIViewController, private platform::web::DMWebViewDelegate {
public:
    // `documentFolder`: where the document's pictures are (relative addresses resolve there).
    MarkdownPreviewController(std::string html, std::string documentFolder);
    ~MarkdownPreviewController() override;

    // The page shown: the sanitised HTML in the content division.
    static std::string previewPage(const std::string& html);

    void loadView() override;
    void viewDidLoad() override;
    // The web view, once the view is loaded and a display is there; the page may still load.
    const std::shared_ptr<platform::web::DMWebView>& webView() const { return webView_; }
    bool isLoaded() const { return loaded_; }
    // Why the page could not be shown, if it could not.
    const std::optional<std::string>& failure() const { return failure_; }

private:
    bool webView(platform::web::DMWebView& view, const platform::web::URLRequest& request, platform::web::NavigationType type) override;
    void webViewDidFinishLoad(platform::web::DMWebView& view) override;
    void webView(platform::web::DMWebView& view, const platform::foundation::Error& error) override;

    std::string html_;
    std::string documentFolder_;
    std::shared_ptr<platform::web::DMWebView> webView_;
    bool loaded_ = false;
    std::optional<std::string> failure_;
};

} // namespace quill
