#pragma once

#include "platform/kestrin/KUIDocumentViewController.h"
#include "platform/web/DMWebView.h"

#include <memory>
#include <optional>
#include <string>

namespace quill {

// What the document and the application controller call on whichever rich-text editor is
// open. The editors implement it; the document holds its editor only through it. Main thread
// only.
class WebEditorViewController : public platform::kestrin::KUIDocumentViewController {
public:
    // The web view that hosts the editing page, ready for scripts; nullptr before the view
    // has loaded.
    virtual std::shared_ptr<platform::web::DMWebView> webViewEditor() const = 0;
    std::shared_ptr<platform::web::DMWebView> currentWebEditor() const { return webViewEditor(); }
    // The answer of one script run in the editing page (see DMWebView::stringByEvaluatingJavaScript);
    // nothing before the view has loaded or when the page did not answer in `timeout` seconds.
    virtual std::optional<std::string> evaluatePageScript(const std::string& script, double timeout) const;
    bool hostsEditingPage() const final { return true; }
    // The background colour of the editor's view (the paper as the user sees it), as six
    // upper-case hexadecimal digits.
    virtual std::string viewBackgroundColorHex() const = 0;
    virtual bool isLKTextViewController() const = 0;
    virtual bool isLKOutlineViewController() const = 0;
};

} // namespace quill
