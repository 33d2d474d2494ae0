#include "pickers/EditorPickers.h"

#include "platform/ui/UINavigationController.h"

namespace quill {

namespace ui = platform::ui;

namespace {
OtherPickerRows& otherRows()
{
    static OtherPickerRows handler;
    return handler;
}
} // namespace

void setOtherPickerRows(OtherPickerRows handler) { otherRows() = std::move(handler); }

void answerPickerRow(editor::WebEditorController& editor, OptionPickerKind kind, std::size_t row, const std::string& label)
{
    switch (kind) {
    case OptionPickerKind::FontSize: editor.formatting().sizeSelected(label); break;
    case OptionPickerKind::Other: editor.formatting().optionSelected(static_cast<long>(row)); break;
    case OptionPickerKind::Align: editor.formatting().alignSelected(static_cast<long>(row)); break;
    default:
        if (otherRows())
            otherRows()(editor, kind, row);
        break;
    }
}

std::shared_ptr<OptionPickerController> showEditorPicker(editor::WebEditorController& editor, OptionPickerKind kind,
                                                         const std::shared_ptr<ui::UIView>& sourceView)
{
    std::weak_ptr<ui::UIResponder> weak = editor.weak_from_this();
    auto tapped = [weak, kind](std::size_t row, const std::string& label) {
        auto self = std::static_pointer_cast<editor::WebEditorController>(weak.lock());
        if (!self || self->receivedDocumentDidClose())
            return;
        // The other-style picker goes before its command runs; the others stay until the editor closes them.
        if (kind == OptionPickerKind::Other && self->presentedViewController()) {
            self->dismissViewControllerAnimated(true, [weak, row, label] {
                if (auto again = std::static_pointer_cast<editor::WebEditorController>(weak.lock()); again && !again->receivedDocumentDidClose())
                    answerPickerRow(*again, OptionPickerKind::Other, row, label);
            });
            return;
        }
        answerPickerRow(*self, kind, row, label);
    };
    editor.isAnyInspectorOrMenuVisible = true;
    return presentOptionPicker(editor, kind, std::move(tapped), sourceView);
}

} // namespace quill
