#pragma once

#include "platform/ui/UIViewController.h"

#include <memory>
#include <string>

typedef struct _GtkWidget GtkWidget;

namespace quill::platform::web {
class DMWebView;
}

namespace quill::editor {

// What a note popover needs of its editor.
class NoteViewControllerDelegate {
public:
    virtual ~NoteViewControllerDelegate() = default;
    virtual std::shared_ptr<platform::web::DMWebView> noteWebView() = 0;
    virtual void noteIsDirty() = 0;
    // The popover has closed (it may say so twice for one closing).
    virtual void noteDismissed(bool footnote) = 0;
};

// The popover that edits the text of a footnote or a comment: a text view with Done and a
// delete button. Every change is written straight into the element's `data-content` on the
// page; the page keeps the only copy. Main thread only.
class NoteViewController : public platform::ui::UIViewController {
public:
    explicit NoteViewController(bool footnote);
    bool isFootnote() const { return footnote_; }

    void setDelegate(NoteViewControllerDelegate* delegate) { delegate_ = delegate; }
    // The text shown, with the caret at its start.
    void setContent(const std::string& text);
    std::string content() const;
    void setElementId(const std::string& elementId) { elementId_ = elementId; }
    const std::string& elementId() const { return elementId_; }

    // The text written back into the element (after each change and when editing ends).
    void textViewDidChange();
    void doneButton();
    // The delete button: asks first ("Delete Comment" / "Delete Footnote", or "Cancel").
    void deleteNote();
    // The confirmed deletion: the element goes from the page.
    void confirmDelete();
    // The command that writes `text` into the element.
    static std::string writeBackScript(const std::string& elementId, const std::string& text);
    static std::string removeScript(const std::string& elementId);

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    GtkWidget* textViewWidget() const { return textView_; }
    GtkWidget* deleteButtonWidget() const { return deleteButton_; }

private:
    void run(const std::string& script);
    bool footnote_;
    NoteViewControllerDelegate* delegate_ = nullptr;
    std::string elementId_;
    std::string text_;
    GtkWidget* textView_ = nullptr;
    GtkWidget* deleteButton_ = nullptr;
    bool settingText_ = false;
};

class AnnotationViewController : public NoteViewController {
public:
    AnnotationViewController() : NoteViewController(false) {}
};

class FootnoteViewController : public NoteViewController {
public:
    FootnoteViewController() : NoteViewController(true) {}
};

} // namespace quill::editor
