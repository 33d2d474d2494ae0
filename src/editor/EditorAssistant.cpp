// The writing assistant's hooks. Its screen needs an online service that does not exist here,
// so nothing opens it; what it hands back (text over or after the selection) is answered.
#include "editor/EditorMenus.h"

#include "editor/WebEditorController.h"
#include "editor/html/HTMLSanitizer.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Log.h"

namespace quill::editor {

namespace fd = platform::foundation;

// Puts the assistant's text into the page by the route its variant needs. The first argument is
// not used. On the content-editable page insertionType 1 adds the text after the selection, and
// other values replace the selection.
void EditorMenus::AI_LarkspurViewController_insertText(const std::string&, const std::string& htmlText, std::int64_t insertionType)
{
    // This test comes before the editor is touched, because an answer can arrive late.
    if (!alive())
        return;
    WebEditorController& e = editor_;
    // The assistant's HTML is outside input: sanitised, then escaped for the single-quoted string.
    const std::string html = WebEditor::escapeString(sanitizedPastedHTML(htmlText));
    const char* collapse = "tinymce.activeEditor.selection.moveToBookmark(textSelectionBookmark);tinymce.activeEditor.selection.collapse();";
    switch (e.variant()) {
    case EditorVariant::Text: {
        // execCommand acts on the current selection, so the focus and the saved caret have to be
        // back before the insertion.
        e.evaluate("document.getElementById('content').focus();restoreCaretSelection ();");
        if (insertionType == 1)
            e.evaluateSynchronously("var sel = window.getSelection();sel.collapseToEnd();", WebEditorController::PageQueryTimeout);
        // execCommand reports success as a boolean, so a refused command or a missing answer
        // leaves the document unmarked.
        auto answer = e.evaluateSynchronously(fd::format("document.execCommand('insertHTML',false,'%@')", html), WebEditorController::PageQueryTimeout);
        if (answer && *answer == "true")
            e.documentIsDirty();
        break;
    }
    case EditorVariant::LKText:
        if (insertionType == 1)
            e.evaluateSynchronously(collapse, WebEditorController::PageQueryTimeout);
        // The closing "true" gives the script a result once every step has run; only the presence
        // of an answer is tested. The undo level makes the insertion undoable by itself, and the
        // bookmark is cleared after use.
        if (e.evaluateSynchronously(fd::format("tinymce.activeEditor.selection.moveToBookmark(textSelectionBookmark);tinymce.activeEditor.selection."
                                               "setContent('%@');tinymce.activeEditor.undoManager.add();textSelectionBookmark = null;true",
                                               html),
                                    WebEditorController::PageQueryTimeout))
            e.documentIsDirty();
        break;
    case EditorVariant::LKOutline: {
        // The page's own dirty message marks the document.
        auto focused = e.evaluateSynchronously("wasWebEditorFocusedBeforePrompt", WebEditorController::PageQueryTimeout);
        // A missing answer counts as not focused, so the text then takes the new-branch route.
        if (focused && *focused == "true") {
            if (insertionType != 2)
                e.evaluateSynchronously(collapse, WebEditorController::PageQueryTimeout);
            // No answer is awaited, since the script ends by navigating to the dirty-event
            // address.
            e.evaluate(fd::format("tinymce.activeEditor.selection.moveToBookmark(textSelectionBookmark);tinymce.activeEditor.selection.setContent('%@');"
                                  "tinymce.activeEditor.undoManager.add();window.location='rte://dirtyEvent';",
                                  html));
        } else {
            // Without a focused editor there is no selection to fill, so the text becomes a branch
            // of its own.
            e.evaluate(fd::format("leftSortable.addNewBranchWithContent('%@');window.location='rte://dirtyEvent';", html));
        }
        break;
    }
    }
}

// The failure is only logged; neither the page nor the document's dirty state changes.
void EditorMenus::OpenAI_API_didFailWithError(const std::string& error) { fd::NSLog("OpenAI_API_didFailWithError: %@", error); }

} // namespace quill::editor
