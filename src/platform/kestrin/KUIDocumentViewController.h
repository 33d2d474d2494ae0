#pragma once

#include "platform/kestrin/UIEvent.h"

#include <functional>
#include <memory>

namespace quill::platform::kestrin {

class KUIDocument;

// The view controller a document presents, as the framework sees it: it is told of saves and
// of the close. Every operation but the document reference is optional. Main thread only.
class KUIDocumentViewController {
public:
    virtual ~KUIDocumentViewController() = default;

    // The document edited, referred to weakly (the document keeps its view controller).
    std::shared_ptr<KUIDocument> document() const { return document_.lock(); }
    virtual void setDocument(const std::shared_ptr<KUIDocument>& document) { document_ = document; }

    virtual void documentWillSave() {}
    virtual void documentDidSave() {}
    virtual void documentWillClose() {}
    virtual void documentDidClose() {}

    // Saves the document when it has unsaved changes and then calls `completion`; calls it at
    // once otherwise, also when there is no document.
    virtual void saveCurrentDocument(std::function<void()> completion);

    virtual void viewWillTransitionToSize(CGSize size, const UIViewControllerTransitionCoordinator* coordinator)
    {
        (void)size;
        (void)coordinator;
    }
    // The native text view of a text editor; nothing for the others.
    virtual std::shared_ptr<UIView> textView() const { return nullptr; }
    virtual void setScale(double scale) { (void)scale; }

private:
    std::weak_ptr<KUIDocument> document_;
};

} // namespace quill::platform::kestrin
