/*
 * Runs a script in the editor's web view and passes back its answer, nullopt without a view.
 */
#include "document/WebEditorViewController.h"

namespace quill {

std::optional<std::string> WebEditorViewController::evaluatePageScript(const std::string& script, double timeout) const
{
    auto view = webViewEditor();
    if (!view)
        return std::nullopt;
    return view->stringByEvaluatingJavaScript(script, timeout);
}

} // namespace quill
