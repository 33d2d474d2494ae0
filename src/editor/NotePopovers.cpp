/*
 * Edits the text of one footnote or comment and keeps the matching element on the web page in step
 * by sending it scripts. loadView builds the widgets and ties the buffer's change signal to
 * textViewDidChange, which refreshes text_, runs the write-back script and tells the delegate.
 * text_ holds the text last loaded or written back, so comparing it with content() shows whether
 * an edit is still unsent. setContent may be called before the view exists: the text then waits in
 * text_ until loadView shows it.
 */
#include "editor/NotePopovers.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIAlertController.h"
#include "platform/ui/UIView.h"
#include "platform/web/DMWebView.h"

#include <gtk/gtk.h>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

class NoteView : public ui::UIView {
public:
    void show(GtkWidget* content) { setContentWidget(content); }
};

} // namespace

NoteViewController::NoteViewController(bool footnote) : footnote_(footnote)
{
    setPreferredContentSize(ui::CGSize{250, 250});
}

// The element's id and the text go through the script escaper: quotes, backslashes, every
// line break (CR, LF, U+2028/9) and control character arrive as they were typed.
std::string NoteViewController::writeBackScript(const std::string& elementId, const std::string& text)
{
    // The id fills the first placeholder and the text the second. Both land inside single-quoted
    // script strings, so an unescaped apostrophe in a note would end the string early and break
    // the command.
    return fd::format("var element  =document.getElementById('%@');element.setAttribute('data-content','%@');",
                      fd::escapeJavaScriptString(elementId), fd::escapeJavaScriptString(text));
}

std::string NoteViewController::removeScript(const std::string& elementId)
{
    return fd::format("var element  =document.getElementById('%@');element.parentNode.removeChild(element);",
                      fd::escapeJavaScriptString(elementId));
}

void NoteViewController::run(const std::string& script)
{
    // With no delegate or no web view the script is dropped without a word; callers get no result
    // in either case.
    if (!delegate_)
        return;
    if (auto view = delegate_->noteWebView())
        view->realWebView().evaluateJavaScript(script, nullptr);
}

void NoteViewController::loadView()
{
    auto view = std::make_shared<NoteView>();
    setView(view);
    // Without a toolkit the view stays empty and textView_ stays null. The other methods test for
    // that, and content() then answers from text_.
    if (!ui::isToolkitInitialized())
        return;
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    GtkWidget* bar = gtk_center_box_new();
    deleteButton_ = gtk_button_new_from_icon_name("user-trash-symbolic");
    gtk_widget_set_tooltip_text(deleteButton_, NSLocalizedString(footnote_ ? "Delete Footnote" : "Delete Comment", "").c_str());
    GtkWidget* title = gtk_label_new(NSLocalizedString(footnote_ ? "Footnote" : "Comment", "").c_str());
    gtk_widget_add_css_class(title, "heading");
    GtkWidget* done = gtk_button_new_with_label(NSLocalizedString("Done", "").c_str());
    gtk_widget_add_css_class(done, "suggested-action");
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(bar), deleteButton_);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(bar), title);
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(bar), done);
    textView_ = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(textView_), GTK_WRAP_WORD_CHAR);
    gtk_widget_set_vexpand(textView_, TRUE);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), textView_);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_box_append(GTK_BOX(box), bar);
    gtk_box_append(GTK_BOX(box), scroller);
    view->show(box);

    g_signal_connect(done, "clicked", ui::detail::signalHandler(+[](GtkButton*, NoteViewController* self) { self->doneButton(); }), this);
    g_signal_connect(deleteButton_, "clicked", ui::detail::signalHandler(+[](GtkButton*, NoteViewController* self) { self->deleteNote(); }), this);
    // Replacing the buffer's text from code also emits "changed". The settingText_ test keeps such
    // a load from being written back to the page and marking the document dirty.
    g_signal_connect(gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView_)), "changed",
                     ui::detail::signalHandler(+[](GtkTextBuffer*, NoteViewController* self) {
                         if (!self->settingText_)
                             self->textViewDidChange();
                     }),
                     this);
    // Shows a text that was set before the widgets existed. The signal is already connected here,
    // so this relies on the guard inside setContent.
    setContent(text_);
}

void NoteViewController::setContent(const std::string& text)
{
    text_ = text;
    if (!textView_)
        return;
    settingText_ = true;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView_));
    // The length is in bytes, not characters, as GTK expects for UTF-8 text.
    gtk_text_buffer_set_text(buffer, text.c_str(), static_cast<int>(text.size()));
    GtkTextIter start;
    gtk_text_buffer_get_start_iter(buffer, &start);
    gtk_text_buffer_place_cursor(buffer, &start);
    settingText_ = false;
}

std::string NoteViewController::content() const
{
    if (!textView_)
        return text_;
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(textView_));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // GTK returns a newly allocated string that the caller owns, hence the copy and the g_free.
    char* chars = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string text = chars ? chars : "";
    g_free(chars);
    return text;
}

void NoteViewController::textViewDidChange()
{
    // text_ is brought up to date before the script runs, so the closing checks in doneButton and
    // viewDidDisappear find no difference and do not write the same text twice.
    text_ = content();
    run(writeBackScript(elementId_, text_));
    if (delegate_)
        delegate_->noteIsDirty();
}

void NoteViewController::viewWillAppear(bool)
{
    // Sent before viewDidAppear moves the keyboard focus from the page to the text view.
    run("saveCaretSelection();");
}

void NoteViewController::viewDidAppear(bool)
{
    if (textView_)
        gtk_widget_grab_focus(textView_);
}

void NoteViewController::viewDidDisappear(bool)
{
    // The text as it stands when the popover goes (a click outside closes it too).
    if (textView_ && content() != text_)
        textViewDidChange();
    if (delegate_)
        delegate_->noteDismissed(footnote_);
}

void NoteViewController::doneButton()
{
    if (textView_ && content() != text_)
        textViewDidChange();
    // The completion captures copies instead of this, so it can run after the controller has been
    // destroyed. The delegate is a plain pointer and must still be alive at that point.
    auto* delegate = delegate_;
    bool footnote = footnote_;
    dismissViewControllerAnimated(true, [delegate, footnote] {
        if (delegate)
            delegate->noteDismissed(footnote);
    });
}

void NoteViewController::deleteNote()
{
    // With no toolkit or no window to present on there is nowhere to ask, so the note is deleted
    // at once.
    if (!ui::isToolkitInitialized() || !presentationWindow()) {
        confirmDelete();
        return;
    }
    auto sheet = ui::UIAlertController::alertControllerWithTitle("", "", ui::UIAlertControllerStyle::ActionSheet);
    sheet->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString("Cancel", ""), ui::UIAlertActionStyle::Cancel, nullptr));
    // The action holds a weak reference: the sheet does not keep the controller alive, and a
    // choice made after it has gone does nothing.
    std::weak_ptr<NoteViewController> weak = sharedAs<NoteViewController>();
    sheet->addAction(ui::UIAlertAction::actionWithTitle(NSLocalizedString(footnote_ ? "Delete Footnote" : "Delete Comment", ""),
                                                        ui::UIAlertActionStyle::Destructive, [weak](ui::UIAlertAction&) {
                                                            if (auto self = weak.lock())
                                                                self->confirmDelete();
                                                        }));
    presentViewController(sheet, true, nullptr);
}

void NoteViewController::confirmDelete()
{
    run(removeScript(elementId_));
    // Copied before the dismissal, which may release the controller; the last call below then
    // needs no member.
    auto* delegate = delegate_;
    bool footnote = footnote_;
    if (delegate)
        delegate->noteIsDirty();
    // viewDidDisappear writes back when content() differs from text_. Making them equal before the
    // dismissal stops it from addressing an element that was just removed.
    text_ = content(); // nothing is written back after the element has gone
    dismissViewControllerAnimated(true, nullptr);
    if (delegate)
        delegate->noteDismissed(footnote);
}

} // namespace quill::editor
