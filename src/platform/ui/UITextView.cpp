#include "platform/ui/UITextView.h"

namespace quill::platform::ui {

UITextView::UITextView(CGRect frame) : UIView(frame), textView_(GTK_TEXT_VIEW(gtk_text_view_new()))
{
    gtk_text_view_set_wrap_mode(textView_, GTK_WRAP_WORD_CHAR);
    gtk_text_view_set_left_margin(textView_, 12);
    gtk_text_view_set_right_margin(textView_, 12);
    gtk_text_view_set_top_margin(textView_, 12);
    gtk_text_view_set_bottom_margin(textView_, 12);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(textView_));
    setContentWidget(scroller);
}

std::string UITextView::text() const
{
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(textView_);
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    char* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

void UITextView::setText(const std::string& text)
{
    // GTK takes only valid UTF-8; anything else is shown with replacement characters.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(textView_), text.data(), static_cast<int>(text.size()));
        return;
    }
    char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(textView_), valid, -1);
    g_free(valid);
}

bool UITextView::isEditable() const { return gtk_text_view_get_editable(textView_); }

void UITextView::setEditable(bool editable)
{
    gtk_text_view_set_editable(textView_, editable);
    gtk_text_view_set_cursor_visible(textView_, editable);
}

void UITextView::setMonospace(bool monospace) { gtk_text_view_set_monospace(textView_, monospace); }

} // namespace quill::platform::ui
