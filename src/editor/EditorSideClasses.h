#pragma once

#include "platform/web/DMWebView.h"

#include <memory>
#include <string>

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
