/*
 * Wraps the converter's markup in a small styled page and shows it in a web view that has this
 * controller as its delegate. The constructor only stores the text; loadView makes the web view,
 * viewDidLoad hands it the page, and the delegate calls then record the outcome in loaded_ or
 * failure_. When no web view can be made, webView_ stays null, failure_ holds the reason and
 * viewDidLoad does nothing.
 */
#include "markdown/editor/MarkdownPreviewController.h"

#include "editor/html/HTMLSanitizer.h"
#include "platform/kestrin/KUIPreviewView.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KDSLocalDirectoryScope.h"
#include "platform/ui/DesktopLaunch.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIControls.h"
#include "platform/web/WebKitPageEngine.h"

namespace quill {

namespace fd = platform::foundation;
namespace ui = platform::ui;
namespace web = platform::web;

namespace {

// The view whose content is the web view widget.
} // namespace

MarkdownPreviewController::MarkdownPreviewController(std::string html, std::string documentFolder)
    : html_(std::move(html)), documentFolder_(std::move(documentFolder))
{
    setTitle(ui::NSLocalizedString("Preview", ""));
    setModalPresentationStyle(ui::UIModalPresentationStyle::PageSheet);
    setPreferredContentSize(ui::CGSize{760, 820});
}

MarkdownPreviewController::~MarkdownPreviewController()
{
    // webView() hands out shared ownership, so the web view can outlive this controller; without
    // this it would keep calling a destroyed delegate.
    if (webView_)
        webView_->setDelegate(nullptr);
}

std::string MarkdownPreviewController::previewPage(const std::string& html)
{
    // Only the converter's markup goes through the sanitiser; the style block is added around the
    // result and so is not subject to its rules.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
           "<style>body { font-family: sans-serif; margin: 2em; line-height: 1.4; } img { max-width: 100%; }"
           " pre { overflow-x: auto; }</style></head><body><div id=\"content\">" +
           editor::sanitizedMarkup(html) + "</div></body></html>";
}

void MarkdownPreviewController::loadView()
{
    web::WebKitPageOptions options;
    options.scriptsInMarkup = false;
    options.remoteLoads = false;
    options.pageFolders.push_back(platform::kestrin::bundleResourcesPath());
    std::string failure;
    webView_ = platform::kestrin::loadPreviewView(*this, options, this, &failure);
    if (!webView_)
        failure_ = failure;
}

void MarkdownPreviewController::viewDidLoad()
{
    if (!webView_)
        return;
    // The document's folder is the base: its pictures load, nothing else of the disk does.
    std::string base = documentFolder_.empty() ? std::string() : fd::URL::fileURLWithPath(documentFolder_, true).absoluteString();
    webView_->loadHTMLString(previewPage(html_), base);
}

bool MarkdownPreviewController::webView(web::DMWebView&, const web::URLRequest& request, web::NavigationType type)
{
    // A followed link leaves the preview for the desktop's browser; the page itself stays.
    if (type == web::NavigationType::LinkClicked)
        ui::openURL(request.url, {"http", "https", "mailto"}, nullptr);
    // Every navigation put to this method is refused, a followed link included, even when openURL
    // rejects its scheme.
    return false;
}

void MarkdownPreviewController::webViewDidFinishLoad(web::DMWebView&) { loaded_ = true; }

void MarkdownPreviewController::webView(web::DMWebView&, const fd::Error& error) { failure_ = error.message; }

} // namespace quill
