/*
 * Stands in for a real editor so that a test can see what the page asks of it. An override turns
 * its call into one string and appends it to a shared list, which tests then search or count.
 * Apart from marking the document changed and keeping the pasteboard's contents, the overrides do
 * no editing work. A subclass can override an operation again and still call the version here to
 * keep the log, as PastingEditor does.
 */
#pragma once

#include "editor/WebEditor.h"

#include <string>
#include <vector>

// An editor with the page side of the real ones and nothing else: each operation the page
// calls on it is recorded by name (with its arguments), and `documentIsDirty` counts a change
// on the document as the real editors do.
class RecordingEditor : public quill::editor::WebEditor {
public:
    using WebEditor::WebEditor;

    // In call order; nothing here empties it, so counts run over the editor's whole life unless a
    // test clears it.
    std::vector<std::string> calls;
    std::string pasteboardArchive;
    std::string pasteboardText;

    // Compares whole strings, arguments included: after "playTypewriterSound 2", counting
    // "playTypewriterSound" gives 0.
    int count(const std::string& call) const
    {
        int n = 0;
        for (const auto& c : calls)
            n += c == call;
        return n;
    }
    bool called(const std::string& call) const { return count(call) > 0; }

    using WebEditor::documentIsDirty;

protected:
    void record(std::string call) { calls.push_back(std::move(call)); }

    void documentIsDirty() override
    {
        record("documentIsDirty");
        // Recorded before this check, so the call shows up even when there is no document to mark.
        if (auto document = textDocument())
            document->updateChangeCount(quill::platform::kestrin::UIDocumentChangeKind::Done);
    }
    void removeFormBar() override { record("removeFormBar"); }
    void updateWordCounter() override { record("updateWordCounter"); }
    void setTextDirection() override { record("setTextDirection"); }
    void removeImageIfVisible() override { record("removeImageIfVisible"); }
    void delayedTapInImage() override { record("delayedTapInImage"); }
    void showAnnotationWithId(const std::string& id, double x, double y) override
    {
        // The casts drop the fraction: id "n1" at 12.9, 40.2 is logged as "showAnnotationWithId n1
        // 12 40".
        record("showAnnotationWithId " + id + " " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void showFootnoteWithId(const std::string& id, double x, double y) override
    {
        record("showFootnoteWithId " + id + " " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void insertDrawing() override { record("insertDrawing"); }
    void closeKeyboard() override { record("closeKeyboard"); }
    void checkifWasSpeakingMode() override { record("checkifWasSpeakingMode"); }
    void paste() override { record("paste"); }
    void updatePageUpDownControl() override { record("updatePageUpDownControl"); }
    void updateEditorPageSize() override { record("updateEditorPageSize"); }
    void updateRulerMarginValues() override { record("updateRulerMarginValues"); }
    void hideMenu() override { record("hideMenu"); }
    void showMenu() override { record("showMenu"); }
    void dismissProgressHUD() override { record("dismissProgressHUD"); }
    void playTypewriterSound(int player) override { record("playTypewriterSound " + std::to_string(player)); }
    void sendResignFirstResponderAction() override { record("sendResignFirstResponderAction"); }
    void accessoryNeedUpdateState() override { record("accessoryNeedUpdateState"); }
    void openInWebViewWithPath(const std::string& url) override { record("openInWebViewWithPath " + url); }
    void openLinkInViewer(const std::string& url) override { record("openLinkInViewer " + url); }
    void presentAlert(const std::string& title, const std::string&, const std::string& button) override
    {
        // The middle argument is left out of the log, so a test can't check it here.
        record("presentAlert " + title + " / " + button);
    }
    void setPasteboardItem(const std::string& archive, const std::string& text) override
    {
        // Only the name is logged; the two fields hold the latest contents, each call replacing
        // the last.
        record("setPasteboardItem");
        pasteboardArchive = archive;
        pasteboardText = text;
    }
};
