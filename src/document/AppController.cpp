#include "document/AppController.h"

#include "document/TextDocument.h"
#include "document/WebEditorViewController.h"
#include "platform/kestrin/KUIProgressHUD.h"

namespace quill {

namespace kestrin = quill::platform::kestrin;

kestrin::DocumentClass AppController::documentClassForURL(const platform::foundation::URL&)
{
    return {"TextDocument", [](const platform::foundation::URL& url) { return std::make_shared<TextDocument>(url); }};
}

std::shared_ptr<kestrin::KUIDocumentViewController> AppController::openViewController() const
{
    auto running = kestrin::KUIDocumentAppController::controller();
    auto doc = running ? running->document() : nullptr;
    return doc ? doc->documentViewController() : nullptr;
}

std::shared_ptr<platform::web::DMWebView> AppController::documentUIWebView() const
{
    auto editor = std::dynamic_pointer_cast<WebEditorViewController>(openViewController());
    return editor ? editor->webViewEditor() : nullptr;
}

void AppController::updateHTMLContentCurrentDocument(std::function<void()> completion)
{
    kestrin::KUIProgressHUD::show();
    auto done = [completion] {
        kestrin::KUIProgressHUD::dismiss();
        if (completion)
            completion();
    };
    if (auto controller = openViewController())
        controller->saveCurrentDocument(done);
    else
        done();
}

std::shared_ptr<kestrin::UIView> AppController::pickerAnimationViewForTarget(const kestrin::KUIDocument* document) const
{
    auto controller = document ? document->documentViewController() : nullptr;
    return controller ? controller->textView() : nullptr;
}

void AppController::showAutoSavingIndicator()
{
    for (auto* item : {&closeDocumentBarButtonItem(), &compactCloseDocumentBarButtonItem(), &shareDocumentBarButtonItem(), &toolsBarButtonItem()})
        item->enabled = false;
    savingIndicator().startAnimating();
}

void AppController::hideAutoSavingIndicator()
{
    for (auto* item : {&closeDocumentBarButtonItem(), &compactCloseDocumentBarButtonItem(), &shareDocumentBarButtonItem(), &toolsBarButtonItem()})
        item->enabled = true;
    savingIndicator().stopAnimating();
}

void AppController::applicationDidReceiveMemoryWarning(kestrin::UIApplication* application)
{
    if (auto running = kestrin::KUIDocumentAppController::controller())
        running->setLaunchAction(std::nullopt);
    KUIDocumentAppController::applicationDidReceiveMemoryWarning(application);
}

void AppController::viewWillTransitionToSize(kestrin::CGSize size, const kestrin::UIViewControllerTransitionCoordinator* coordinator)
{
    if (auto controller = openViewController())
        controller->viewWillTransitionToSize(size, coordinator);
}

} // namespace quill
