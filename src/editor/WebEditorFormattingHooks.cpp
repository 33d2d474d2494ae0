#include "editor/WebEditorController.h"

// Where the editor's life cycle meets its formatting code.
namespace quill::editor {

namespace {
WebEditorController::TextStylePresenter& presenterSlot()
{
    static WebEditorController::TextStylePresenter presenter;
    return presenter;
}
} // namespace

void WebEditorController::setTextStylePresenter(TextStylePresenter presenter) { presenterSlot() = std::move(presenter); }
const WebEditorController::TextStylePresenter& WebEditorController::textStylePresenter() { return presenterSlot(); }

void WebEditorController::textStyleMonitor()
{
    if (dialect_.timer == EditorTimer::StyleMonitor)
        formatting_->textStyleMonitor();
}

void WebEditorController::updateWordCounter() { formatting_->updateWordCounter(); }

void WebEditorController::setTextDirection() { formatting_->setTextDirection(); }

// The keyboard's language changed: the direction follows once the page is there.
void WebEditorController::keyboardInputModeDidChange()
{
    if (webViewEditor() && isDOOMLoaded())
        setTextDirection();
}

} // namespace quill::editor
