#pragma once

#include "platform/ui/UIView.h"

#include <string>

namespace quill::platform::ui {

// A scrolling view of plain text (a GtkTextView): editable or read-only, wrapped at word
// boundaries. The text is UTF-8 and shown exactly as given.
class UITextView : public UIView {
public:
    explicit UITextView(CGRect frame = {});

    std::string text() const;
    void setText(const std::string& text);
    bool isEditable() const;
    void setEditable(bool editable);
    // A fixed-width font (source text) rather than the proportional one.
    void setMonospace(bool monospace);

    GtkTextView* textView() const { return textView_; }

private:
    GtkTextView* textView_;
};

} // namespace quill::platform::ui
