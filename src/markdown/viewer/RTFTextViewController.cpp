/*
 * Shows a text document's rich text in a text view and keeps the selection in sight. loadView
 * fills the view from the document and makes the controller its delegate, so each selection change
 * reported to it ends in the scrolling step. A zoom goes out to the document, while setScale
 * applies a scale to the view. Closing the document drops the navigation item for good.
 */
#include "markdown/viewer/RTFTextViewController.h"

#include "document/TextDocument.h"
#include "markdown/viewer/SelectionScrolling.h"
#include "platform/kestrin/KUIDocumentNavigationItem.h"
#include "platform/kestrin/KUIProgressHUD.h"

namespace quill {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
namespace kestrin = quill::platform::kestrin;

RTFTextViewController::RTFTextViewController() = default;

RTFTextViewController::~RTFTextViewController()
{
    // The view is shared and can outlive the controller, while its delegate is a plain pointer, so
    // it is cleared here.
    if (textView_)
        textView_->setDelegate(nullptr);
}

void RTFTextViewController::loadView()
{
    auto document = std::dynamic_pointer_cast<TextDocument>(this->document());
    textView_ = std::make_shared<TextView>();
    // With no document, or one of another type, the view shows an empty text.
    textView_->setAttributedText(fd::AttributedString(document ? document->RTFtext() : std::string()));
    textView_->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth | ui::UIViewAutoresizingFlexibleHeight);
    textView_->setDelegate(this);
    // A scale set before the view existed was only kept in scale_, so it is applied now.
    if (scale_ != 1.0)
        textView_->setScale(scale_);
    setView(textView_);
}

void RTFTextViewController::viewDidLoad()
{
    scrollTextSelectionToVisibleWithAnimation(false);
    kestrin::KUIProgressHUD::dismiss();
}

std::shared_ptr<ui::UIView> RTFTextViewController::textView() const
{
    return textView_;
}

std::shared_ptr<TextView> RTFTextViewController::rtfTextView() const
{
    return textView_;
}

void RTFTextViewController::setScale(double scale)
{
    scale_ = scale;
    if (textView_)
        textView_->setScale(scale);
}

void RTFTextViewController::documentViewZoomModified(double percent)
{
    // Written as a negated test so that NaN is turned away along with zero and negative values.
    if (!(percent > 0))
        return;
    // 150 percent becomes a scale of 1.5. Without a text document to carry it, the scale goes
    // straight to the view.
    if (auto document = std::dynamic_pointer_cast<TextDocument>(this->document()))
        document->setScale(percent / 100.0);
    else
        setScale(percent / 100.0);
}

std::shared_ptr<ui::UINavigationItem> RTFTextViewController::navigationItem()
{
    // Tested before the cached item, so a closed document never gets a new one.
    if (receivedDocumentDidClose_)
        return nullptr;
    if (!documentNavigationItem_)
        documentNavigationItem_ = kestrin::KUIDocumentNavigationItem::initWithDocument(document());
    return documentNavigationItem_;
}

void RTFTextViewController::documentDidClose()
{
    receivedDocumentDidClose_ = true;
    documentNavigationItem_.reset();
}

void RTFTextViewController::savePendingAnnotationsWithCompletion(const std::function<void()>& completion)
{
    if (completion)
        completion();
}

void RTFTextViewController::textViewDidChangeSelection(ui::UITextView&)
{
    scrollTextSelectionToVisibleWithAnimation(true);
}

void RTFTextViewController::scrollTextSelectionToVisibleWithAnimation(bool animated)
{
    if (!textView_ || !textView_->window())
        return;
    const ui::CGRect selection = textView_->selectionBounds();
    const ui::CGRect visible = textView_->visibleBounds();
    const double offset = textView_->contentOffset();
    // For a selection at 1000, 20 high, in a 600-high view at offset 0, the band ends at 1000 + 20
    // + 66 = 1086, so the new offset is 1086 - 600 = 486.
    if (auto target = scrollOffsetForSelection({selection.origin.y, selection.size.height},
                                               {visible.origin.y, visible.size.height}, offset))
        textView_->setContentOffset(*target, animated);
}

void installRTFTextViewController()
{
    setEditorMaker(EditorClass::RTFTextViewController, [](TextDocument& document) {
        auto controller = std::make_shared<RTFTextViewController>();
        // The maker gets a reference but the controller needs a shared pointer; this one is null
        // if no shared pointer owns the document.
        controller->setDocument(document.weak_from_this().lock());
        return controller;
    });
}

} // namespace quill
