#include "markdown/viewer/TextView.h"

#include "platform/foundation/NSTextStorage.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIFont.h"

#include <algorithm>

namespace quill {

namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
namespace ui = quill::platform::ui;

namespace {

constexpr double DefaultFontSize = 12;

GtkAdjustment* verticalAdjustment(GtkTextView* view)
{
    return gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(view));
}

} // namespace

TextView::TextView()
{
    setEditable(false);
    // Text without a font of its own shows in the text system's default face, which the
    // scale then sizes as it sizes the rest.
    if (auto font = gr::UIFont::fontWithName("Helvetica", DefaultFontSize))
        setDefaultAttributes({{gr::kCTFontAttributeName, std::make_shared<gr::UIFont>(*font)}});
}

void TextView::setAttributedText(const fd::AttributedString& text)
{
    // The characters go through the view (the buffer and the storage), the attributes into
    // the storage, which the view then shows as tags.
    setString(text.string());
    fd::NSTextStorage& storage = textStorage();
    storage.beginEditing();
    for (std::size_t run = 0; run < text.runCount(); ++run)
        if (!text.runAttributesAt(run).empty())
            storage.setAttributes(text.runAttributesAt(run), text.runRangeAt(run));
    storage.endEditing();
}

ui::CGRect TextView::selectionBounds() const
{
    const fd::Range selection = selectedRange();
    ui::CGRect start = caretRectForPosition(selection.location);
    if (selection.length == 0)
        return start;
    ui::CGRect end = caretRectForPosition(selection.end());
    const double top = std::min(start.origin.y, end.origin.y);
    const double bottom = std::max(start.origin.y + start.size.height, end.origin.y + end.size.height);
    return ui::CGRectMake(start.origin.x, top, std::max(1.0, end.origin.x - start.origin.x), bottom - top);
}

ui::CGRect TextView::visibleBounds() const
{
    GdkRectangle visible{};
    gtk_text_view_get_visible_rect(textView(), &visible);
    return ui::CGRectMake(visible.x, visible.y, visible.width, visible.height);
}

double TextView::contentOffset() const
{
    return visibleBounds().origin.y;
}

void TextView::setContentOffset(double offset, bool)
{
    // GTK scrolls by its adjustment, whose value is the visible stretch's top plus a fixed
    // difference (the top margin): the same move in both.
    GtkAdjustment* adjustment = verticalAdjustment(textView());
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_value(adjustment) + (offset - contentOffset()));
}

} // namespace quill
