/*
 * Supplies the parts of the document application controller that work without windows: a
 * document's bar items and spinner, lookup of open documents, and default editor hooks. Lookups go
 * through findOpen, which matches a document by address in open_; bar items fall back to a
 * detached set when nothing matches. A close starts from document_ and takes the windowed route
 * only if that document has an entry in open_.
 */
#include "platform/kestrin/KUIDocumentAppController.h"

#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/kestrin/KUIOpenDocument.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UINavigationController.h"

namespace quill::platform::kestrin {

void KUIActivityIndicator::startAnimating()
{
    animating_ = true;
    if (view_)
        view_->startAnimating();
}

void KUIActivityIndicator::stopAnimating()
{
    animating_ = false;
    if (view_)
        view_->stopAnimating();
}

// The state lives in animating_, so a start made before the view exists is not lost: it is applied
// here when the view is made.
const std::shared_ptr<ui::UIActivityIndicatorView>& KUIActivityIndicator::view()
{
    if (!view_) {
        view_ = std::make_shared<ui::UIActivityIndicatorView>();
        if (animating_)
            view_->startAnimating();
    }
    return view_;
}

// Each call makes a fresh set with its own indicator, so a save shown in one document's bar does
// not spin in another's.
KUIDocumentBarItems makeDocumentBarItems()
{
    using ui::UIBarButtonItem, ui::UIBarButtonItemStyle, ui::NSLocalizedString;
    KUIDocumentBarItems items;
    items.close = UIBarButtonItem::initWithImage("chevron.backward", UIBarButtonItemStyle::Plain, nullptr);
    items.close->setTitle(NSLocalizedString("Close", ""));
    items.compactClose = UIBarButtonItem::initWithImage("xmark", UIBarButtonItemStyle::Plain, nullptr);
    items.compactClose->setTitle(NSLocalizedString("Close", ""));
    items.share = UIBarButtonItem::initWithImage("square.and.arrow.up", UIBarButtonItemStyle::Plain, nullptr);
    items.share->setTitle(NSLocalizedString("Share", ""));
    items.tools = UIBarButtonItem::initWithImage("doc.badge.gearshape", UIBarButtonItemStyle::Plain, nullptr);
    items.tools->setTitle(NSLocalizedString("Tools", ""));
    items.savingIndicator = std::make_shared<KUIActivityIndicator>();
    return items;
}

KUIDocumentAppController::KUIDocumentAppController() : detachedItems_(makeDocumentBarItems()) {}

KUIDocumentAppController::~KUIDocumentAppController()
{
    *alive_ = false;
    // The flag falls first, so code holding a copy of alive_ that runs while the entries are
    // destroyed already reads false.
    open_.clear();
}

KUIDocumentBarItems& KUIDocumentAppController::barItems()
{
    // With no current document findOpen gets null and the detached set is used. The reference is
    // good only while the entry stays in open_.
    if (OpenDocument* open = findOpen(document_.get()))
        return open->items;
    return detachedItems_;
}

const KUIDocumentBarItems& KUIDocumentAppController::barItemsForDocument(const KUIDocument* document)
{
    if (OpenDocument* open = findOpen(document))
        return open->items;
    return detachedItems_;
}

// Entries are held by unique_ptr, so the returned pointer survives growth of open_ but not removal
// of its entry.
KUIDocumentAppController::OpenDocument* KUIDocumentAppController::findOpen(const KUIDocument* document) const
{
    if (!document)
        return nullptr;
    for (const auto& open : open_)
        if (open->document.get() == document)
            return open.get();
    return nullptr;
}

std::vector<std::shared_ptr<KUIDocument>> KUIDocumentAppController::openDocuments() const
{
    // A copy that shares ownership, so a caller can close documents while walking it.
    std::vector<std::shared_ptr<KUIDocument>> documents;
    for (const auto& open : open_)
        documents.push_back(open->document);
    return documents;
}

std::shared_ptr<ui::UIWindow> KUIDocumentAppController::windowForDocument(const KUIDocument* document) const
{
    OpenDocument* open = findOpen(document);
    return open ? open->window : nullptr;
}

std::shared_ptr<KUIDocumentViewController> KUIDocumentAppController::makeDocumentViewController(KUIDocument&) { return nullptr; }

std::shared_ptr<ui::UIViewController> KUIDocumentAppController::viewControllerToPresent(KUIDocument& document)
{
    return std::make_shared<ui::UINavigationController>(document.documentViewController());
}

KUIDocumentAppController* KUIDocumentAppController::controller()
{
    // The cast gives nullptr both when no controller is running and when the running one is of
    // another kind.
    return dynamic_cast<KUIDocumentAppController*>(KUIAppController::controller());
}

void KUIDocumentAppController::closeDocument(std::function<void(bool)> completion)
{
    // The local copy keeps the document alive even if document_ is reset during the close.
    auto document = document_;
    if (document && findOpen(document.get())) {
        closeDocument(document, std::move(completion));
        return;
    }
    KUIDocumentController::closeDocument(std::move(completion));
}

} // namespace quill::platform::kestrin
