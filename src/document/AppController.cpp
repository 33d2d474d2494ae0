#include "document/AppController.h"

#include "document/DocumentStandInViewController.h"
#include "document/TextDocument.h"
#include "document/WebEditorViewController.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KUIProgressHUD.h"

#include <initializer_list>

namespace quill {

namespace kestrin = quill::platform::kestrin;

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

std::shared_ptr<platform::ui::UIView> AppController::pickerAnimationViewForTarget(const kestrin::KUIDocument* document) const
{
    auto controller = document ? document->documentViewController() : nullptr;
    return controller ? controller->textView() : nullptr;
}

void AppController::showAutoSavingIndicator()
{
    for (auto* item : {&closeDocumentBarButtonItem(), &compactCloseDocumentBarButtonItem(), &shareDocumentBarButtonItem(), &toolsBarButtonItem()})
        item->setEnabled(false);
    savingIndicator().startAnimating();
}

void AppController::hideAutoSavingIndicator()
{
    for (auto* item : {&closeDocumentBarButtonItem(), &compactCloseDocumentBarButtonItem(), &shareDocumentBarButtonItem(), &toolsBarButtonItem()})
        item->setEnabled(true);
    savingIndicator().stopAnimating();
}

void AppController::applicationDidReceiveMemoryWarning(platform::ui::UIApplication* application)
{
    if (auto running = kestrin::KUIDocumentAppController::controller())
        running->setLaunchAction(std::nullopt);
    KUIDocumentAppController::applicationDidReceiveMemoryWarning(application);
}

void AppController::viewWillTransitionToSize(platform::ui::CGSize size, const platform::ui::UIViewControllerTransitionCoordinator* coordinator)
{
    if (auto controller = openViewController())
        controller->viewWillTransitionToSize(size, coordinator);
}

std::shared_ptr<kestrin::KUIDocumentViewController> AppController::makeDocumentViewController(kestrin::KUIDocument& document)
{
    auto* text = dynamic_cast<TextDocument*>(&document);
    if (!text)
        return nullptr;
    // The editor that saving needs for the kind that reading found; a new document, which was
    // not read, is of the kind its file name says (as reading would find).
    const std::string extension = platform::foundation::lowercasePathExtension(text->fileURL().path());
    auto is = [&](bool flag, std::initializer_list<const char*> extensions) {
        if (flag)
            return true;
        for (const char* e : extensions)
            if (extension == e)
                return true;
        return false;
    };
    std::shared_ptr<kestrin::KUIDocumentViewController> editor;
    if (is(text->isMDDocument() || text->isTeXDocument() || text->isTXTDocument(), {"md", "markdown", "txt", "tex"}))
        editor = text->makeMDViewController();
    else if (is(text->isLKOutlineDocument(), {"lkoutline"}))
        editor = text->makeLKOutlineViewController();
    else if (is(text->isLKTextDocument(), {"lktext"}))
        editor = text->makeLKTextViewController();
    else if (is(text->isHTMLDocument(), {"html"}))
        editor = text->makeHTMLViewController();
    else
        editor = text->makeViewController();
    if (editor)
        return editor;
    return std::make_shared<DocumentStandInViewController>();
}

std::shared_ptr<platform::ui::UIViewController> AppController::viewControllerToPresent(kestrin::KUIDocument& document)
{
    if (auto* text = dynamic_cast<TextDocument*>(&document))
        return text->viewControllerToPresent();
    return KUIDocumentAppController::viewControllerToPresent(document);
}

} // namespace quill
