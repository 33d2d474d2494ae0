#pragma once

#include "markdown/viewer/TextView.h"
#include "platform/kestrin/KUIDocumentViewController.h"
#include "platform/ui/UINavigationItem.h"

#include <functional>
#include <memory>

namespace quill {

class TextDocument;

// The native view of a rich-text document's `RTFtext`. Made with plain initialisation; its
// document must be set before its view loads, which shows a copy of that text at scale 1.
//
// The view is read-only: `RTFtext` is the stand-in text of a document with tables, and such a
// document saves its original bytes, so an edit made here would be lost without a word.
// Main thread only; create with std::make_shared.
class RTFTextViewController : public platform::kestrin::KUIDocumentViewController, private platform::ui::UITextViewDelegate {
public:
    RTFTextViewController();
    ~RTFTextViewController() override;

    void loadView() override;
    void viewDidLoad() override;

    // The text view (the controller's view), once loaded.
    std::shared_ptr<platform::ui::UIView> textView() const override;
    std::shared_ptr<TextView> rtfTextView() const;

    double scale() const { return scale_; }
    // Keeps the scale and, once the view is loaded, shows the text at it.
    void setScale(double scale) override;
    // The zoom slice's percent: becomes the document's scale (which comes back through
    // `setScale`).
    void documentViewZoomModified(double percent);

    // The document's navigation item, made on first use; none once the document has closed.
    std::shared_ptr<platform::ui::UINavigationItem> navigationItem() override;
    void documentDidClose() override;
    bool receivedDocumentDidClose() const { return receivedDocumentDidClose_; }

    bool forPreviewGeneration() const { return forPreviewGeneration_; }
    void setForPreviewGeneration(bool value) { forPreviewGeneration_ = value; }

    // Brings the selection into view (the 66-pt rule of `scrollOffsetForSelection`); nothing
    // without a selection or a window.
    void scrollTextSelectionToVisibleWithAnimation(bool animated);

    // The editor interface's operations that have nothing to do here.
    void savePendingAnnotationsWithCompletion(const std::function<void()>& completion);
    void removeCustomKeyboard() {}
    void hidePageUpDownButtons() {}
    void dismissAllPopover() {}
    bool shouldForceDirtyDocument() const { return false; }

private:
    void textViewDidChangeSelection(platform::ui::UITextView& textView) override;

    double scale_ = 1.0;
    std::shared_ptr<TextView> textView_;
    std::shared_ptr<platform::ui::UINavigationItem> documentNavigationItem_;
    bool receivedDocumentDidClose_ = false;
    bool forPreviewGeneration_ = false;
};

// Makes the document's native-view factory (`makeRTFViewController`) answer this controller,
// its document set.
void installRTFTextViewController();

} // namespace quill
