// Changes of the page reach the document, and the page's own history does undo and redo.

#include "editor/WebEditorController.h"

#include "document/TextDocument.h"
#include "platform/foundation/Dispatch.h"

#include <cstdlib>

namespace quill::editor {

namespace fd = quill::platform::foundation;

namespace {

// The page's answer as a truth value: "true" or a number other than 0; nothing is NO.
bool truthOf(const std::optional<std::string>& answer)
{
    if (!answer || answer->empty())
        return false;
    if (*answer == "true")
        return true;
    char* end = nullptr;
    double number = std::strtod(answer->c_str(), &end);
    return end && *end == '\0' && number != 0;
}

} // namespace

// Every change is recorded while the page still holds the document: in the background too, and
// while the document closes, until the final save has pulled the page.
void WebEditorController::documentIsDirty()
{
    auto document = textDocument();
    if (!document || receivedDocumentDidClose_ || document->isClosed())
        return;
    if (dialect_.refreshesItemsAfterChange)
        performLater("updateUndoRedoButtons", 3.0, &WebEditorController::updateUndoRedoButtons);
    document->updateChangeCount(platform::kestrin::UIDocumentChangeKind::Done);
    fd::cancelPreviousPerformRequests(this, "updatePageUpDownControl", fd::Value());
    performLater("updatePageUpDownControl", 0.5, &WebEditorController::updatePageUpDownControl);
}

bool WebEditorController::canUndo() { return truthOf(evaluateSynchronously(std::string(dialect_.scripts.canUndo), PageQueryTimeout)); }

bool WebEditorController::canRedo() { return truthOf(evaluateSynchronously(std::string(dialect_.scripts.canRedo), PageQueryTimeout)); }

void WebEditorController::refreshUndoRedoItems()
{
    // A refresh asks the page and waits; one that comes while another waits is not needed.
    static thread_local bool refreshing = false;
    if (refreshing)
        return;
    refreshing = true;
    bool undo = canUndo();
    bool redo = canRedo();
    refreshing = false;
    undoBarButtonItem()->setEnabled(undo);
    redoBarButtonItem()->setEnabled(redo);
}

void WebEditorController::undoAction()
{
    if (dialect_.removesResizableViewOnUndo)
        removeResizableView();
    evaluate(std::string(dialect_.scripts.undo));
    if (dialect_.refreshesItemsAfterUndo)
        refreshUndoRedoItems();
    documentIsDirty();
}

void WebEditorController::redoAction()
{
    evaluate(std::string(dialect_.scripts.redo));
    if (dialect_.refreshesItemsAfterUndo)
        refreshUndoRedoItems();
    documentIsDirty();
}

// The first refresh due runs once for the whole burst of changes before it.
void WebEditorController::updateUndoRedoButtons()
{
    fd::cancelPreviousPerformRequests(this, "updateUndoRedoButtons", fd::Value());
    std::weak_ptr<platform::ui::UIResponder> weak = weak_from_this();
    fd::dispatchAsyncMain([weak] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()); self && !self->receivedDocumentDidClose())
            self->refreshUndoRedoItems();
    });
}

bool WebEditorController::shouldForceDirtyDocument()
{
    bool pageHasChanges = !dialect_.scripts.pageIsDirty.empty() && isDOOMLoaded() &&
                          truthOf(evaluateSynchronously(std::string(dialect_.scripts.pageIsDirty), PageQueryTimeout));
    if (shouldForceDirtyDocument_ || pageHasChanges)
        documentIsDirty();
    return shouldForceDirtyDocument_;
}

} // namespace quill::editor
