#pragma once

#include "platform/kestrin/KUIDocumentViewController.h"
#include "platform/ui/UITextView.h"

#include <memory>

namespace quill {

// What a document's window shows until the editor for its kind exists: its text, read-only
// (rich kinds as the plain text of their HTML), under a line that says this is not the editor.
// Nothing in it changes the document.
class DocumentStandInViewController : public platform::kestrin::KUIDocumentViewController {
public:
    void loadView() override;
    void viewDidAppear(bool animated) override;
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem() override;
    std::shared_ptr<platform::ui::UIView> textView() const override { return textView_; }

    // The text shown for a document: the plain text of the rich kinds' HTML, the others' text.
    static std::string displayedText(const class TextDocument& document);

private:
    std::shared_ptr<platform::ui::UITextView> textView_;
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem_;
};

} // namespace quill
