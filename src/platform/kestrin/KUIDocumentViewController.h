#pragma once

#include "platform/ui/UIViewController.h"

#include <functional>
#include <memory>

namespace quill::platform::kestrin {

class KUIDocument;

// The view controller a document presents, as the framework sees it: a screen that is told of
// saves and of the close. Every operation but the document reference is optional. Main thread
// only; create with std::make_shared.
class KUIDocumentViewController : public ui::UIViewController {
public:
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

    // Whether the screen edits its document in a web page (the document then asks the page for
    // its content when saving); answered without a type check, so that the document's saving
    // path needs no knowledge of the screens.
    virtual bool hostsEditingPage() const { return false; }

    // The native text view of a text editor; nothing for the others.
    virtual std::shared_ptr<ui::UIView> textView() const { return nullptr; }
    virtual void setScale(double scale) { (void)scale; }

private:
    std::weak_ptr<KUIDocument> document_;
};

} // namespace quill::platform::kestrin
