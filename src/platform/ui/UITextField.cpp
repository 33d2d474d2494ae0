/*
 * Turns the signals of a GtkEntry into delegate questions and control events. Insertions and
 * deletions are caught on the entry's inner editable before they take effect, so a refusal can
 * stop them; what gets through comes back as "changed" and goes out as EditingChanged. setText
 * raises programmatic_ around its change, and the handlers stay silent while it is up. Focus
 * signals and the two responder methods meet in beginEditing and endEditing, where editing_ keeps
 * a start or an end from being reported twice. The handlers hold a bare pointer to the field, so
 * the destructor has to cut them off.
 */
#include "platform/ui/UITextField.h"
#include "platform/ui/Signals.h"

#include <cstring>

namespace quill::platform::ui {

namespace {

// The UTF-16 offset of the character (code point) offset `chars` of `text`.
std::size_t utf16Offset(const char* text, int chars)
{
    // GTK uses a negative position for the end of the text.
    if (chars < 0)
        return foundation::utf16Length(text);
    // GTK counts characters, the delegate UTF-16 units: with an a, U+1F600 and a b, character 2
    // starts at byte 5, and the bytes before it make 3 units.
    const char* end = g_utf8_offset_to_pointer(text, chars);
    return foundation::utf16Length(std::string_view(text, static_cast<std::size_t>(end - text)));
}

} // namespace

UITextField::UITextField(CGRect frame) : UIControl(frame)
{
    GtkWidget* entry = gtk_entry_new();
    setContentWidget(entry);
    // The entry leaves its editing to an inner GtkText. The two signals are emitted there, so that
    // is where they have to be stopped.
    GtkEditable* text = gtk_editable_get_delegate(GTK_EDITABLE(entry));

    // Changes a person makes are offered to the delegate first.
    g_signal_connect(text, "insert-text", detail::signalHandler(+[](GtkEditable* editable, const char* inserted, int length,
                                                          int* position, UITextField* self) {
                         if (self->programmatic_ || !self->delegate_)
                             return;
                         // The default handler has not run yet: the text still lacks the
                         // insertion, and *position is where it will go.
                         const char* current = gtk_editable_get_text(editable);
                         std::size_t at = utf16Offset(current, *position);
                         // A negative length means that the text ends at its NUL; otherwise the
                         // length counts bytes.
                         std::string replacement = length < 0 ? std::string(inserted) : std::string(inserted, length);
                         if (!self->delegate_->textFieldShouldChangeCharactersInRange(*self, {at, 0}, replacement))
                             g_signal_stop_emission_by_name(editable, "insert-text");
                     }),
                     this);
    g_signal_connect(text, "delete-text", detail::signalHandler(+[](GtkEditable* editable, int start, int end, UITextField* self) {
                         if (self->programmatic_ || !self->delegate_)
                             return;
                         const char* current = gtk_editable_get_text(editable);
                         std::size_t from = utf16Offset(current, start);
                         std::size_t to = utf16Offset(current, end);
                         if (!self->delegate_->textFieldShouldChangeCharactersInRange(*self, {from, to - from}, ""))
                             g_signal_stop_emission_by_name(editable, "delete-text");
                     }),
                     this);
    g_signal_connect_swapped(entry, "changed", detail::signalHandler(+[](UITextField* self) {
                                 if (!self->programmatic_)
                                     self->sendActionsForControlEvents(UIControlEventEditingChanged);
                             }),
                             this);
    g_signal_connect_swapped(entry, "activate", detail::signalHandler(+[](UITextField* self) { self->pressReturn(); }), this);

    // The focus goes to the GtkText inside; a controller on the entry reports that too, since
    // enter and leave cover its children.
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect_swapped(focus, "enter", detail::signalHandler(+[](UITextField* self) { self->beginEditing(); }), this);
    g_signal_connect_swapped(focus, "leave", detail::signalHandler(+[](UITextField* self) { self->endEditing(); }), this);
    gtk_widget_add_controller(entry, focus);
}

UITextField::~UITextField()
{
    // Another reference may keep the widget alive, and a signal would then reach a dead field.
    // Inner editable, entry and controllers are separate emitters, cleared one by one.
    GtkWidget* entry = contentWidget();
    g_signal_handlers_disconnect_by_data(gtk_editable_get_delegate(GTK_EDITABLE(entry)), this);
    g_signal_handlers_disconnect_by_data(entry, this);
    GListModel* controllers = gtk_widget_observe_controllers(entry);
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
        GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
        g_signal_handlers_disconnect_by_data(controller, this);
        g_object_unref(controller);
    }
    g_object_unref(controllers);
}

std::string UITextField::text() const { return gtk_editable_get_text(GTK_EDITABLE(contentWidget())); }

void UITextField::setText(const std::string& text)
{
    // GTK sets the text by a deletion and an insertion; without the flag the delegate would be
    // asked about both.
    programmatic_ = true;
    gtk_editable_set_text(GTK_EDITABLE(contentWidget()), text.c_str());
    gtk_editable_set_position(GTK_EDITABLE(contentWidget()), -1); // the caret after the text
    programmatic_ = false;
}

std::string UITextField::placeholder() const
{
    const char* text = gtk_entry_get_placeholder_text(entry());
    return text ? text : "";
}

void UITextField::setPlaceholder(const std::string& placeholder)
{
    gtk_entry_set_placeholder_text(entry(), placeholder.c_str());
}

bool UITextField::isSecureTextEntry() const { return !gtk_entry_get_visibility(entry()); }

void UITextField::setSecureTextEntry(bool secure)
{
    gtk_entry_set_visibility(entry(), !secure);
    gtk_entry_set_input_purpose(entry(), secure ? GTK_INPUT_PURPOSE_PASSWORD : GTK_INPUT_PURPOSE_FREE_FORM);
}

void UITextField::setKeyboardType(UIKeyboardType type)
{
    keyboardType_ = type;
    GtkInputPurpose purpose = GTK_INPUT_PURPOSE_FREE_FORM;
    switch (type) {
    case UIKeyboardType::NumberPad: purpose = GTK_INPUT_PURPOSE_DIGITS; break;
    case UIKeyboardType::DecimalPad: purpose = GTK_INPUT_PURPOSE_NUMBER; break;
    case UIKeyboardType::EmailAddress: purpose = GTK_INPUT_PURPOSE_EMAIL; break;
    case UIKeyboardType::URL: purpose = GTK_INPUT_PURPOSE_URL; break;
    case UIKeyboardType::PhonePad: purpose = GTK_INPUT_PURPOSE_PHONE; break;
    case UIKeyboardType::Default: break;
    }
    // A secure entry keeps its password purpose; the type is still remembered for keyboardType().
    if (!isSecureTextEntry())
        gtk_entry_set_input_purpose(entry(), purpose);
}

void UITextField::beginEditing()
{
    if (editing_)
        return;
    // Set before the callbacks, so that a delegate asking isEditing() gets the new state and a
    // nested call does nothing.
    editing_ = true;
    if (delegate_)
        delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
}

void UITextField::endEditing()
{
    if (!editing_)
        return;
    editing_ = false;
    if (delegate_)
        delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
}

bool UITextField::becomeFirstResponder()
{
    if (editing_)
        return true;
    if (!isEnabled() || (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)))
        return false;
    // Taking the focus normally fires "enter", which has begun the editing by the time the call
    // below is reached.
    gtk_widget_grab_focus(contentWidget());
    // Without a focused window (no window manager) GTK keeps the focus request for later;
    // the field counts as editing from now on.
    beginEditing();
    return true;
}

bool UITextField::resignFirstResponder()
{
    if (!editing_)
        return true;
    if (delegate_ && !delegate_->textFieldShouldEndEditing(*this))
        return false;
    // The focus sits on the GtkText inside the entry, hence the ancestor test. Focus elsewhere in
    // the window is left alone.
    if (GtkRoot* root = gtk_widget_get_root(contentWidget()))
        if (GtkWidget* focus = gtk_root_get_focus(root); focus && gtk_widget_is_ancestor(focus, contentWidget()))
            gtk_root_set_focus(root, nullptr);
    // Does nothing if "leave" has ended the editing already; needed for a field that is editing
    // without the focus.
    endEditing();
    return true;
}

void UITextField::typeText(const std::string& text)
{
    GtkEditable* editable = GTK_EDITABLE(contentWidget());
    int start = 0, end = 0;
    if (gtk_editable_get_selection_bounds(editable, &start, &end))
        gtk_editable_delete_text(editable, start, end);
    int position = gtk_editable_get_position(editable);
    // GTK moves `position` past what went in; a refused insertion leaves it, and so the caret, in
    // place.
    gtk_editable_insert_text(editable, text.c_str(), static_cast<int>(text.size()), &position);
    gtk_editable_set_position(editable, position);
}

void UITextField::pressReturn()
{
    // No delegate counts as a yes. A refusal sends neither event, and editing_ is not touched in
    // either case.
    if (!delegate_ || delegate_->textFieldShouldReturn(*this))
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit | UIControlEventPrimaryActionTriggered);
}

} // namespace quill::platform::ui
