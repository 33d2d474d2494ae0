#pragma once

#include "platform/kestrin/KDSFileItem.h"
#include "platform/kestrin/KUIDocumentExports.h"
#include "platform/ui/UIViewController.h"
#include "platform/web/DMWebView.h"

#include <memory>
#include <optional>
#include <string>

namespace quill {

// The exports the document browser and the documents' windows offer, over the export makers:
// preview as PDF, Markdown preview, print, a PDF copy beside the file, export to a file the user
// picks (PDF, HTML, text, PNG, RTFD, ePub) and the hand-overs to mail, another application or
// the Pictures folder. Installs the makers with the desktop's deliveries (the PDF viewer, the
// print dialog, the mail and file hand-overs), with the window system up; they stay until the
// answer goes (before the window system does).
class BrowserExportsInstallation {
public:
    BrowserExportsInstallation() = default;
    ~BrowserExportsInstallation();
    BrowserExportsInstallation(const BrowserExportsInstallation&) = delete;
    BrowserExportsInstallation& operator=(const BrowserExportsInstallation&) = delete;
};
std::unique_ptr<BrowserExportsInstallation> installBrowserExports();

// The exports as the browser asks for them (installed by installBrowserExports).
class BrowserExports final : public platform::kestrin::KUIDocumentExports {
public:
    std::vector<platform::kestrin::KUIExportEntry> entriesForFileItem(const platform::kestrin::KDSFileItem& item) override;
    void performEntry(const std::string& identifier, const platform::kestrin::KDSFileItem& item, const std::optional<std::string>& outputPath,
                      platform::ui::UIWindow* window, Completion completion) override;
};

// The values of the Markdown preview page, from the settings (markdownDefault*, and the
// markdownPageMargin* ones, 1, 1, 0.5 and 0.5 cm when unset).
struct MarkdownPreviewValues {
    std::string font = "Helvetica";
    double fontSize = 16;
    double top = 1, bottom = 1, left = 0.5, right = 0.5; // cm
    int alignment = 0;          // 1 centre, 2 right, 3 justified, else left
    double lineSpacing = 0;     // x 1.15; 0 gives 1.61
    double firstLineIndent = 0; // cm
    static MarkdownPreviewValues fromSettings();
};
// The Markdown preview page of a file's text: the text converted to HTML and made safe, in the
// content division with the values' style.
std::string markdownPreviewPage(const std::string& markdown, const MarkdownPreviewValues& values);
// The page of the Markdown file `item` (`createHTMLWithFileItem:shouldOpen:`); nothing, with
// the reason, when the file cannot be read as UTF-8.
std::optional<std::string> createHTMLWithFileItem(const platform::kestrin::KDSFileItem& item, platform::foundation::Error* error);

// The browser's Markdown preview: the page in a web view that runs no script of the markup,
// fetches nothing from the network and reads files only from the document's folder. Done closes
// it; then a picture of it becomes the file's browser preview and the browser is told.
class MarkdownPagePreviewController : public platform::ui::UIViewController, private platform::web::DMWebViewDelegate {
public:
    MarkdownPagePreviewController(std::string page, platform::kestrin::KDSFileItem item);
    ~MarkdownPagePreviewController() override;

    void loadView() override;
    void viewDidLoad() override;
    const std::shared_ptr<platform::web::DMWebView>& webView() const { return webView_; }
    bool isLoaded() const { return loaded_; }
    const platform::kestrin::KDSFileItem& fileItem() const { return item_; }
    // Done: `webViewControllerDidClose:`.
    void close();

    // The preview shown last (tests look at it).
    static std::weak_ptr<MarkdownPagePreviewController>& current();

private:
    bool webView(platform::web::DMWebView& view, const platform::web::URLRequest& request, platform::web::NavigationType type) override;
    void webViewDidFinishLoad(platform::web::DMWebView& view) override;

    std::string page_;
    platform::kestrin::KDSFileItem item_;
    std::shared_ptr<platform::web::DMWebView> webView_;
    bool loaded_ = false;
};

// Shows `page` in the browser's Markdown preview over `window` (`previewMarkdownInWebView:title:`);
// nothing for an empty page.
void previewMarkdownInWebView(const std::string& page, const platform::kestrin::KDSFileItem& item, platform::ui::UIWindow* window);

} // namespace quill
