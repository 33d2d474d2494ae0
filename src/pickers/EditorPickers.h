#pragma once

#include "editor/WebEditorController.h"
#include "pickers/OptionPickers.h"

#include <functional>
#include <memory>

// The option pickers an editor answers itself: a font-size row sets the size, an other-style row
// runs its style command once the picker is gone, an alignment row aligns. The other pickers'
// rows go to `otherRows` until their commands exist.
namespace quill {

using OtherPickerRows = std::function<void(editor::WebEditorController& editor, OptionPickerKind kind, std::size_t row)>;
void setOtherPickerRows(OtherPickerRows handler);

// What a tap on `row` of `kind` does in `editor`.
void answerPickerRow(editor::WebEditorController& editor, OptionPickerKind kind, std::size_t row, const std::string& label);

// Shows the picker from the editor's navigation controller, pointing down at `sourceView`.
std::shared_ptr<OptionPickerController> showEditorPicker(editor::WebEditorController& editor, OptionPickerKind kind,
                                                         const std::shared_ptr<platform::ui::UIView>& sourceView = nullptr);

// Shows the text-style popover (in a navigation controller, for its lists) from the editor,
// pointing at `item`, filled from the caret's style and the document's page; its changes go to
// the editor's formatting commands while the editor is open.
class CMTextStylePickerViewController;
std::shared_ptr<CMTextStylePickerViewController> showEditorTextStylePicker(editor::WebEditorController& editor,
                                                                          const std::shared_ptr<platform::ui::UIBarButtonItem>& item);

// The editors' text-style item opens the popover.
void installEditorPickers();

} // namespace quill
