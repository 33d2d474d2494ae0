#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/ui/UITextView.h"

#include <memory>

namespace quill {

// The text view of the native rich-text views: attributed text shown read-only, its
// attributes as the text view's tags, at a scale (the text keeps its own sizes).
class TextView : public platform::ui::UITextView {
public:
    TextView();

    // Shows `text` in place of what the view showed.
    void setAttributedText(const platform::foundation::AttributedString& text);

    // Where the selection and the visible stretch lie in the content (points).
    platform::ui::CGRect selectionBounds() const;
    platform::ui::CGRect visibleBounds() const;
    double contentOffset() const;
    void setContentOffset(double offset, bool animated);
};

} // namespace quill
