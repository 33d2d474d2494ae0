/*
 * Saves a changed document over its own file, or goes straight to the completion when there is
 * nothing to save.
 */
#include "platform/kestrin/KUIDocumentViewController.h"

#include "platform/kestrin/KUIDocument.h"

namespace quill::platform::kestrin {

void KUIDocumentViewController::saveCurrentDocument(std::function<void()> completion)
{
    auto doc = document();
    if (!doc || !doc->hasUnsavedChanges()) {
        if (completion)
            completion();
        return;
    }
    // The result is ignored, so the completion cannot tell a failed save.
    doc->saveToURL(doc->fileURL(), UIDocumentSaveOperation::ForOverwriting, [completion](bool, const foundation::Error&) {
        if (completion)
            completion();
    });
}

} // namespace quill::platform::kestrin
