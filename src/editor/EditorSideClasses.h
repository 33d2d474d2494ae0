#pragma once

#include "platform/ui/UIView.h"
#include "platform/web/DMWebView.h"

#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {
class UITextView;
}

// The small classes declared with the editors.
namespace quill::editor {

// A web view that draws no caret: the caret's rectangle is empty. An editor may be given one as
// its web view (copies of the class for the LK editors: `LKText_CustomTextField`,
// `LKOutline_CustomTextField`).
class CustomTextField : public platform::web::DMWebView {
public:
    using DMWebView::DMWebView;
    platform::web::Rect caretRectForPosition(std::int64_t position) const
    {
        (void)position;
        return {};
    }
};
using LKText_CustomTextField = CustomTextField;
using LKOutline_CustomTextField = CustomTextField;

// A see-through band over the selection of the text view it lies in (the nearest enclosing
// UITextView): each line of the selected range filled in the view's tint at alpha 0.25. It
// takes no clicks: they reach the views below. Nothing in the editors makes one yet (copies of
// the class for the LK editors: `LKText_...`, `LKOutline_...`).
class KUITextViewSelectedTextHighlightView2 : public platform::ui::UIView {
public:
    explicit KUITextViewSelectedTextHighlightView2(platform::ui::CGRect frame = {});
    // Never a target of touches or clicks.
    platform::ui::UIView* hitTest(platform::ui::CGPoint point) const
    {
        (void)point;
        return nullptr;
    }
    // The rectangles filled, in this view's coordinates, rounded out to whole points.
    std::vector<platform::ui::CGRect> selectionRects() const;
    // Draws the band again (after the selection moved).
    void setNeedsDisplay();

private:
    const platform::ui::UITextView* enclosingTextView() const;
};
using LKText_KUITextViewSelectedTextHighlightView2 = KUITextViewSelectedTextHighlightView2;
using LKOutline_KUITextViewSelectedTextHighlightView2 = KUITextViewSelectedTextHighlightView2;

// Answers, for any edit-menu action, that it cannot be performed. Nothing installs it.
class _SH {
public:
    static bool ALTcanPerformAction(const std::string& action, const void* sender)
    {
        (void)action;
        (void)sender;
        return false;
    }
};

} // namespace quill::editor
