#pragma once

#include "RecordingEditor.h"

#include "editor/EditorPaste.h"
#include "platform/foundation/Base64.h"

#include <string>

// A recording editor that pastes: the operations paste asks of an editor are recorded too. A
// picture is recorded with its size in points; with `picturesIntoPage` it also goes into the
// page at the caret, as an image of that size (the insertion commands are another part's).
class PastingEditor : public RecordingEditor, public quill::editor::PasteEditor {
public:
    using RecordingEditor::RecordingEditor;
    quill::editor::EditorPaste pasting{*this, *this};
    bool picturesIntoPage = false;

    int getBiggestRealFontSizeInPointsFromSelection() override { return 18; }
    void insertImage(const std::shared_ptr<const quill::platform::graphics::UIImage>& image, bool autoResize) override
    {
        const int width = int(image->size().width), height = int(image->size().height);
        record("insertImage " + std::to_string(width) + "x" + std::to_string(height) + (autoResize ? " resized" : ""));
        if (!picturesIntoPage)
            return;
        const std::string png = quill::platform::foundation::base64Encode(*image->dataForPNGRepresentation());
        evaluate("document.execCommand('insertHTML', false, '<img src=\"data:image/png;base64," + png + "\" width=\"" +
                 std::to_string(width) + "\" height=\"" + std::to_string(height) + "\">');");
    }
    void updateContextualMenu() override { record("updateContextualMenu"); }
    void documentIsDirty() override { RecordingEditor::documentIsDirty(); }
    void updateWordCounter() override { RecordingEditor::updateWordCounter(); }
    void updatePageUpDownControl() override { RecordingEditor::updatePageUpDownControl(); }
    void dismissProgressHUD() override { RecordingEditor::dismissProgressHUD(); }
    void paste() override
    {
        record("paste");
        pasting.paste();
    }
};
