#pragma once

#include "editor/SpecialChars.h"
#include "markdown/editor/ZMMarkdownTextView.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _GtkPopover GtkPopover;

namespace quill {

// The symbols key's picker: the insertion picker's Markdown form (dates, location and the
// character sets) in a popover pointing at the key. A chosen cell goes to the text view at once
// and the picker stays open, as in the web editors. Main thread only.
class MDSpecialCharsPopover : public MDSpecialCharsPicker, private editor::SpecialCharsPickerDelegate {
public:
    MDSpecialCharsPopover();
    ~MDSpecialCharsPopover() override;

    void presentFromView(platform::ui::UIView& row, platform::ui::CGRect anchor,
                         std::function<void(const std::string& text, bool isEmoji)> insert) override;
    void dismiss() override;
    bool isShowing() const override;

    editor::MDSpecialCharsPickerController& controller() { return *controller_; }

private:
    void specialCharsOptionSelected(const std::string& value, bool isEmoji) override;
    void dismissPopoverAnimated(bool) override { dismiss(); }
    void removePopover();

    std::shared_ptr<editor::MDSpecialCharsPickerController> controller_;
    std::function<void(const std::string&, bool)> insert_;
    GtkPopover* popover_ = nullptr;
};

} // namespace quill
