/*
 * Builds the GTK row for find and replace, keeps it in step with the editor's state, and binds the
 * editor's keyboard shortcuts. Signals from the entries and buttons are passed to the editor's
 * search and replace methods; those change findBar_ and call syncFindBar, which copies the state
 * back into the widgets. The syncing flag breaks the loop this would otherwise form, since setting
 * an entry's text emits the same signal as typing. Callbacks reach the editor through weak
 * pointers, so a widget that outlives it does nothing.
 */
#include "editor/WebEditorController.h"

#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"

#include <gtk/gtk.h>

// The find bar's widgets (built in code under the page, where the key rows are) and the
// editor's key commands.
namespace quill::editor {


using platform::ui::NSLocalizedString;

namespace {

using Editor = WebEditorController;

// A signal handler that holds the editor weakly.
template <typename Fn> void connect(gpointer widget, const char* signal, Editor& editor, GCallback callback)
{
    // Each connection owns a heap copy of the weak pointer, and the destroy notify frees it when
    // the handler is disconnected or the widget goes away. The editor must already be held by a
    // shared_ptr here, because otherwise weak_from_this is empty and the handler never finds it.
    g_signal_connect_data(widget, signal, callback, new std::weak_ptr<platform::ui::UIResponder>(editor.weak_from_this()),
                          [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<platform::ui::UIResponder>*>(data); },
                          GConnectFlags(0));
}

std::shared_ptr<Editor> editorOf(gpointer data)
{
    // Gives null once the editor is gone, so callers test the result. While they hold it, the
    // editor cannot be destroyed in the middle of a handler.
    return std::static_pointer_cast<Editor>(static_cast<std::weak_ptr<platform::ui::UIResponder>*>(data)->lock());
}

GtkWidget* button(const char* title, const char* icon)
{
    // With an icon the title moves to the tooltip, so an icon-only button still has a readable
    // name; without one it is the label.
    GtkWidget* b = icon ? gtk_button_new_from_icon_name(icon) : gtk_button_new_with_label(NSLocalizedString(title, "").c_str());
    if (icon)
        gtk_widget_set_tooltip_text(b, NSLocalizedString(title, "").c_str());
    return b;
}

} // namespace

void WebEditorController::buildFindBar()
{
    // Needs the slot the row goes into, and builds only once: a second call would add a second bar
    // and connect everything again.
    if (!rowSlot_ || findWidgets_)
        return;
    auto w = std::make_unique<FindBarWidgets>();
    w->bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(w->bar, "toolbar");
    w->find = gtk_search_entry_new();
    g_object_set(w->find, "placeholder-text", NSLocalizedString("Find", "").c_str(), nullptr);
    // Searches are debounced by the editor, not the entry.
    gtk_search_entry_set_search_delay(GTK_SEARCH_ENTRY(w->find), 0);
    w->replace = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(w->replace), NSLocalizedString("Replace", "").c_str());
    GtkWidget* linked = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(linked, "linked");
    w->previous = button("Previous", "go-up-symbolic");
    w->count = gtk_button_new_with_label("0/0");
    w->next = button("Next", "go-down-symbolic");
    gtk_box_append(GTK_BOX(linked), w->previous);
    gtk_box_append(GTK_BOX(linked), w->count);
    gtk_box_append(GTK_BOX(linked), w->next);
    const bool pad = !isPhone;
    w->replaceButton = button(pad ? "Replace" : "R", nullptr);
    w->replaceAllButton = button("Replace All", nullptr);
    w->spinner = gtk_spinner_new();
    gtk_widget_set_hexpand(w->find, TRUE);
    gtk_widget_set_hexpand(w->replace, TRUE);
    for (GtkWidget* child : {w->spinner, w->find, w->replace, linked, w->replaceButton, w->replaceAllButton})
        gtk_box_append(GTK_BOX(w->bar), child);
    gtk_widget_set_margin_start(w->bar, 6);
    gtk_widget_set_margin_end(w->bar, 6);
    gtk_widget_set_margin_top(w->bar, 4);
    gtk_widget_set_margin_bottom(w->bar, 4);

    auto* self = this;
    connect<void>(w->find, "changed", *self, G_CALLBACK(+[](GtkEditable* entry, gpointer data) {
                      auto editor = editorOf(data);
                      // Text set by syncFindBar also arrives here. Without the syncing test,
                      // hiding the bar, which empties the field, would schedule a new search.
                      if (editor && !editor->findWidgets_->syncing)
                          editor->findFieldTextChanged(gtk_editable_get_text(entry));
                  }));
    connect<void>(w->replace, "changed", *self, G_CALLBACK(+[](GtkEditable* entry, gpointer data) {
                      if (auto editor = editorOf(data); editor && !editor->findWidgets_->syncing)
                          editor->setReplaceText(gtk_editable_get_text(entry));
                  }));
    connect<void>(w->find, "activate", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data))
                          editor->fieldShouldReturn();
                  }));
    connect<void>(w->replace, "activate", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data))
                          editor->fieldShouldReturn();
                  }));
    // Escape in the bar lowers the keyboard: find closes.
    connect<void>(w->find, "stop-search", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data)) {
                          // The flag is set first, so that a field losing focus as the bar goes is
                          // also treated by fieldDidEndEditing as closing.
                          editor->lowerKeyboardButtonPressed = true;
                          editor->hideFindOnPage();
                      }
                  }));
    // Segment 0 steps back and 2 steps forward, and both wrap round: with five matches, back from
    // 1/5 shows 5/5 and forward from 5/5 shows 1/5.
    connect<void>(w->previous, "clicked", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data))
                          editor->nextprevResultsFindOnPage(0);
                  }));
    connect<void>(w->next, "clicked", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data))
                          editor->nextprevResultsFindOnPage(2);
                  }));
    connect<void>(w->replaceButton, "clicked", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data))
                          editor->replaceOnPage();
                  }));
    connect<void>(w->replaceAllButton, "clicked", *self, G_CALLBACK(+[](GtkWidget*, gpointer data) {
                      if (auto editor = editorOf(data))
                          editor->replaceAll();
                  }));
    gtk_box_append(GTK_BOX(rowSlot_), w->bar);
    // The handlers read findWidgets_ without a null test, so nothing between connecting them and
    // this line may change an entry's text.
    findWidgets_ = std::move(w);
}

// The widgets show the bar's state.
void WebEditorController::syncFindBar()
{
    // State may change before the bar is built; it stays in findBar_ and is shown by the first
    // sync afterwards.
    if (!findWidgets_)
        return;
    auto& w = *findWidgets_;
    // Must be reset at the end of this method. A return added in between would leave the flag set,
    // and typing would be ignored from then on.
    w.syncing = true;
    const bool visible = shared().isFindOnPageVisible;
    gtk_widget_set_visible(w.bar, visible);
    // Text is written only when it differs, since rewriting it on each sync would disturb the
    // caret while the user types.
    if (findBar_.findText != gtk_editable_get_text(GTK_EDITABLE(w.find)))
        gtk_editable_set_text(GTK_EDITABLE(w.find), findBar_.findText.c_str());
    if (findBar_.replaceText != gtk_editable_get_text(GTK_EDITABLE(w.replace)))
        gtk_editable_set_text(GTK_EDITABLE(w.replace), findBar_.replaceText.c_str());
    gtk_button_set_label(GTK_BUTTON(w.count), findBar_.countText.c_str());
    // controlEnabled says there are matches to step through, and acceptsInput drops while Replace
    // All runs. Both are needed here, so a click cannot move the current match under the running
    // loop.
    gtk_widget_set_sensitive(w.previous, findBar_.controlEnabled && findBar_.acceptsInput);
    gtk_widget_set_sensitive(w.next, findBar_.controlEnabled && findBar_.acceptsInput);
    gtk_widget_set_sensitive(w.count, findBar_.controlEnabled);
    gtk_widget_set_sensitive(w.replaceButton, findBar_.replaceEnabled && findBar_.acceptsInput);
    gtk_widget_set_sensitive(w.replaceAllButton, findBar_.replaceAllEnabled && findBar_.acceptsInput);
    gtk_widget_set_sensitive(w.find, findBar_.acceptsInput);
    gtk_widget_set_sensitive(w.replace, findBar_.acceptsInput);
    gtk_spinner_set_spinning(GTK_SPINNER(w.spinner), findBar_.spinning);
    syncKeyRows();
    // Focus is taken only for an empty bar. Once there is text or a count such as 1/12, a refresh
    // leaves the focus where it is.
    if (visible && !gtk_widget_has_focus(w.find) && !gtk_widget_is_focus(w.replace) && findBar_.countText == "0/0" &&
        findBar_.findText.empty())
        gtk_widget_grab_focus(w.find);
    w.syncing = false;
}

// The four plain arrows drive the caret steps (taken before the page sees them, so the browser
// does not move the caret as well); Ctrl+F finds, Ctrl+plus (or Ctrl+=) and Ctrl+minus change
// the size. Every other key is the page's.
void WebEditorController::installKeyCommands(GtkWidget* area, GtkWidget* page)
{
    struct Key {
        guint keyval;
        GdkModifierType modifiers;
        void (WebEditorController::*action)();
        // True binds the key to the page alone, so arrows pressed in a text field outside it still
        // move that field's caret. The others work wherever the focus is inside the area.
        bool pageOnly;
    };
    static const Key keys[] = {
        {GDK_KEY_Up, GdkModifierType(0), &WebEditorController::upArrow, true},
        {GDK_KEY_Down, GdkModifierType(0), &WebEditorController::downArrow, true},
        {GDK_KEY_Left, GdkModifierType(0), &WebEditorController::leftArrow, true},
        {GDK_KEY_Right, GdkModifierType(0), &WebEditorController::rightArrow, true},
        {GDK_KEY_f, GDK_CONTROL_MASK, &WebEditorController::findKcommand, false},
        {GDK_KEY_plus, GDK_CONTROL_MASK, &WebEditorController::increaseFontSizeKcommand, false},
        {GDK_KEY_equal, GDK_CONTROL_MASK, &WebEditorController::increaseFontSizeKcommand, false},
        {GDK_KEY_minus, GDK_CONTROL_MASK, &WebEditorController::decreaseFontSizeKcommand, false},
    };
    GtkEventController* onPage = gtk_shortcut_controller_new();
    GtkEventController* onArea = gtk_shortcut_controller_new();
    gtk_event_controller_set_propagation_phase(onPage, GTK_PHASE_CAPTURE);
    gtk_event_controller_set_propagation_phase(onArea, GTK_PHASE_CAPTURE);
    for (const auto& key : keys) {
        struct Target {
            std::weak_ptr<platform::ui::UIResponder> editor;
            void (WebEditorController::*action)();
        };
        // One target per shortcut, freed by the action's destroy notify.
        auto* target = new Target{weak_from_this(), key.action};
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                auto* t = static_cast<Target*>(data);
                auto editor = std::static_pointer_cast<WebEditorController>(t->editor.lock());
                // FALSE reports the key as unhandled, so it travels on to the focused widget.
                if (!editor)
                    return FALSE;
                (editor.get()->*(t->action))();
                return TRUE;
            },
            target, +[](gpointer data) { delete static_cast<Target*>(data); });
        // The shortcut takes over the trigger and the action, the controller takes the shortcut,
        // and the widget takes the controller, so nothing is unreferenced here.
        GtkShortcut* shortcut = gtk_shortcut_new(gtk_keyval_trigger_new(key.keyval, key.modifiers), action);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(key.pageOnly ? onPage : onArea), shortcut);
    }
    gtk_widget_add_controller(page, onPage);
    gtk_widget_add_controller(area, onArea);
}

} // namespace quill::editor

namespace quill::editor {

// No match: the bar shakes sideways (5 points each way, 4 times, 0.07 s a swing).
void WebEditorController::shakeView()
{
    // Counted even when no widgets exist to move.
    ++findBar_.shakes;
    if (!findWidgets_)
        return;
    struct Shake {
        GtkWidget* bar;
        int step = 0;
    };
    // The timer holds its own reference to the bar, so the widget stays valid if the editor goes
    // before the last tick.
    auto* shake = new Shake{GTK_WIDGET(g_object_ref(findWidgets_->bar))};
    g_timeout_add_full(G_PRIORITY_DEFAULT, 35,
                       +[](gpointer data) -> gboolean {
                           auto* s = static_cast<Shake*>(data);
                           const int offsets[] = {-5, 5};
                           // Ticks come every 35 ms. Step 1 gives margins 11 and 1, step 2 gives 1
                           // and 11, and so on to step 16; step 17 restores 6 and 6 and ends the
                           // timer. The two always add up to 12, so the bar moves without changing
                           // width. The 6 must match the side margins set in buildFindBar.
                           const bool done = ++s->step > 16;
                           const int dx = done ? 0 : offsets[s->step % 2];
                           gtk_widget_set_margin_start(s->bar, 6 + dx);
                           gtk_widget_set_margin_end(s->bar, 6 - dx);
                           return done ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
                       },
                       shake, +[](gpointer data) {
                           // Runs when the source is removed, whether by the last tick or from
                           // outside.
                           auto* s = static_cast<Shake*>(data);
                           g_object_unref(s->bar);
                           delete s;
                       });
}

} // namespace quill::editor
