// Find and replace in a text view: the bar above the text and the search it runs.

#include "platform/foundation/RegularExpression.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/UITextView.h"

#include <algorithm>

namespace quill::platform::ui {

namespace fd = quill::platform::foundation;
using fd::Range;

namespace {

// The highlights: the current match, and up to this many others.
constexpr std::size_t HighlightedMatches = 100;
// Both colours go by address to gtk_text_buffer_create_tag, since the background-rgba property
// takes a pointer to a GdkRGBA.
const GdkRGBA CurrentMatchColor{1.0f, 0.478f, 0.0f, 1.0f};
const GdkRGBA OtherMatchColor{0.973f, 0.835f, 0.408f, 1.0f};

// Focus on click is off so that pressing a button leaves the keyboard in the field being typed in.
GtkWidget* iconButton(const char* icon, const std::string& tooltip)
{
    GtkWidget* button = gtk_button_new_from_icon_name(icon);
    gtk_widget_set_tooltip_text(button, tooltip.c_str());
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

GtkWidget* textButton(const std::string& title)
{
    GtkWidget* button = gtk_button_new_with_label(title.c_str());
    // An underscore in a translated title is shown as it is, not taken as a mnemonic.
    gtk_button_set_use_underline(GTK_BUTTON(button), FALSE);
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

} // namespace

// The bar keeps no search state of its own: its handlers call the view's find methods, then
// update() reads the matches back from the view. It lives as long as the view holds it in
// findBar_, and dismissing only hides it.
class UITextView::FindBar {
public:
    explicit FindBar(UITextView& view) : view_(view)
    {
        bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        gtk_widget_add_css_class(bar_, "toolbar");
        find_ = gtk_search_entry_new();
        gtk_widget_set_hexpand(find_, TRUE);
        g_object_set(find_, "placeholder-text", NSLocalizedString("Find", "").c_str(), nullptr);
        count_ = gtk_label_new("0/0");
        previous_ = iconButton("go-up-symbolic", NSLocalizedString("Previous", ""));
        next_ = iconButton("go-down-symbolic", NSLocalizedString("Next", ""));
        replace_ = gtk_entry_new();
        gtk_widget_set_hexpand(replace_, TRUE);
        gtk_entry_set_placeholder_text(GTK_ENTRY(replace_), NSLocalizedString("Replace", "").c_str());
        replaceOne_ = textButton(NSLocalizedString("Replace", ""));
        replaceAll_ = textButton(NSLocalizedString("Replace All", ""));
        done_ = iconButton("window-close-symbolic", NSLocalizedString("Done", ""));
        for (GtkWidget* widget : {find_, count_, previous_, next_, replace_, replaceOne_, replaceAll_, done_})
            gtk_box_append(GTK_BOX(bar_), widget);

        // GtkSearchEntry holds this signal back for a moment while someone types, so a quickly
        // typed word is searched for once, not letter by letter.
        g_signal_connect(find_, "search-changed", detail::signalHandler(+[](GtkSearchEntry* entry, FindBar* self) {
            self->view_.findText(fd::utf16(gtk_editable_get_text(GTK_EDITABLE(entry))));
            self->update();
        }), this);
        // Return searches on, and inserts nothing.
        g_signal_connect(find_, "activate", detail::signalHandler(+[](GtkSearchEntry*, FindBar* self) {
            self->view_.findNext();
            self->update();
        }), this);
        // GTK emits stop-search when Escape is pressed in the field.
        g_signal_connect(find_, "stop-search", detail::signalHandler(+[](GtkSearchEntry*, FindBar* self) {
            self->view_.dismissFindNavigator();
        }), this);
        // No search is needed here; the replacement text only decides whether the replace buttons
        // can act.
        g_signal_connect(replace_, "changed", detail::signalHandler(+[](GtkEditable*, FindBar* self) { self->update(); }), this);
        // The handler's one data pointer is already the bar, so each button carries its own action
        // as object data and a single handler serves them all. The actions must stay free of
        // captures to convert to plain function pointers.
        auto clicked = [this](GtkWidget* button, void (*action)(FindBar*)) {
            g_object_set_data(G_OBJECT(button), "quill-find-action", reinterpret_cast<gpointer>(action));
            g_signal_connect(button, "clicked", detail::signalHandler(+[](GtkButton* button, FindBar* self) {
                auto* run = reinterpret_cast<void (*)(FindBar*)>(g_object_get_data(G_OBJECT(button), "quill-find-action"));
                run(self);
                // This also runs after Done, which is fine because dismissing hides the bar
                // without destroying it.
                self->update();
            }), this);
        };
        clicked(previous_, [](FindBar* self) { self->view_.findNext(true); });
        clicked(next_, [](FindBar* self) { self->view_.findNext(false); });
        clicked(replaceOne_, [](FindBar* self) { self->view_.replaceCurrentMatch(self->replacement()); });
        clicked(replaceAll_, [](FindBar* self) { self->view_.replaceAllMatches(self->replacement()); });
        clicked(done_, [](FindBar* self) { self->view_.dismissFindNavigator(); });
    }

    GtkWidget* widget() const { return bar_; }

    void show(bool showingReplace)
    {
        for (GtkWidget* widget : {replace_, replaceOne_, replaceAll_})
            gtk_widget_set_visible(widget, showingReplace);
        gtk_widget_set_visible(bar_, TRUE);
        // A selection (of one line) is what to look for.
        Range selection = view_.selectedRange();
        if (selection.length > 0 && selection.length < 200) {
            // Setting the field leads to search-changed and so to findText, which starts from the
            // selection's location. With "cat" selected at 10, the match at 10 becomes the current
            // one.
            std::u16string selected = view_.string().substr(selection.location, selection.length);
            if (selected.find(u'\n') == std::u16string::npos)
                gtk_editable_set_text(GTK_EDITABLE(find_), fd::utf8(selected).c_str());
        }
        gtk_widget_grab_focus(find_);
        update();
    }

    void hide() { gtk_widget_set_visible(bar_, FALSE); }
    bool isVisible() const { return gtk_widget_get_visible(bar_); }

    std::u16string replacement() const { return fd::utf16(gtk_editable_get_text(GTK_EDITABLE(replace_))); }

    // The count and which buttons can act, for the matches as they are now.
    void update()
    {
        const std::size_t count = view_.findMatches().size();
        const auto current = view_.currentMatchIndex();
        // The index counts from 0 and the label from 1: index 2 of 7 matches reads "3/7", and with
        // no current match it reads "0/7".
        std::string text = std::to_string(current && count ? *current + 1 : 0) + "/" + std::to_string(count);
        gtk_label_set_text(GTK_LABEL(count_), text.c_str());
        gtk_widget_set_sensitive(previous_, count > 0);
        gtk_widget_set_sensitive(next_, count > 0);
        const bool canReplace = count > 0 && view_.isEditable() && !replacement().empty();
        gtk_widget_set_sensitive(replaceOne_, canReplace);
        gtk_widget_set_sensitive(replaceAll_, canReplace);
    }

private:
    UITextView& view_;
    // Plain pointers without references of their own: the bar's box holds its children, and the
    // view's box_ holds the bar once presentFindNavigator has prepended it.
    GtkWidget* bar_;
    GtkWidget* find_;
    GtkWidget* count_;
    GtkWidget* previous_;
    GtkWidget* next_;
    GtkWidget* replace_;
    GtkWidget* replaceOne_;
    GtkWidget* replaceAll_;
    GtkWidget* done_;
};

// Defined here because FindBar is an incomplete type wherever only the header is seen, and
// deleting it needs the full class.
void UITextView::FindBarDeleter::operator()(FindBar* bar) const { delete bar; }

void UITextView::installFindShortcuts()
{
    GtkEventController* controller = gtk_shortcut_controller_new();
    struct Key {
        guint key;
        GdkModifierType modifiers;
        void (*run)(UITextView*);
    };
    // Static because the shortcuts keep pointers to these entries long after this function has
    // returned.
    static const Key keys[] = {
        {GDK_KEY_f, GDK_CONTROL_MASK, [](UITextView* view) { view->presentFindNavigator(false); }},
        {GDK_KEY_h, GDK_CONTROL_MASK, [](UITextView* view) { view->presentFindNavigator(true); }},
        {GDK_KEY_g, GDK_CONTROL_MASK, [](UITextView* view) { view->findNext(false); }},
        {GDK_KEY_g, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), [](UITextView* view) { view->findNext(true); }},
    };
    for (const Key& key : keys) {
        GtkShortcutAction* action = gtk_callback_action_new(
            +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                // The pair carries both the view and the entry through the single data pointer;
                // GTK frees it with the last callback when the action goes.
                auto* pair = static_cast<std::pair<UITextView*, const Key*>*>(data);
                pair->second->run(pair->first);
                return TRUE;
            },
            new std::pair<UITextView*, const Key*>(this, &key),
            +[](gpointer data) { delete static_cast<std::pair<UITextView*, const Key*>*>(data); });
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
                                             gtk_shortcut_new(gtk_keyval_trigger_new(key.key, key.modifiers), action));
    }
    // The text view takes over the controller. With the default local scope, the keys act while
    // the text view has the focus.
    gtk_widget_add_controller(GTK_WIDGET(textView_), controller);
}

void UITextView::presentFindNavigator(bool showingReplace)
{
    // Built on first use and then kept, so its fields hold their text between showings.
    if (!findBar_) {
        findBar_.reset(new FindBar(*this));
        gtk_box_prepend(GTK_BOX(box_), findBar_->widget());
    }
    findBar_->show(showingReplace);
}

void UITextView::dismissFindNavigator()
{
    // Without a visible bar nothing happens, so a stray call does not move the focus.
    if (!findBar_ || !findBar_->isVisible())
        return;
    findBar_->hide();
    // With the search text empty, refreshFind drops the matches and the current index and takes
    // the highlights away.
    findText_.clear();
    refreshFind();
    becomeFirstResponder();
}

bool UITextView::isFindNavigatorVisible() const { return findBar_ && findBar_->isVisible(); }

std::size_t UITextView::findText(std::u16string_view text)
{
    findText_ = text;
    // Reset first, or refreshFind would carry the index of the previous search over to the new
    // matches.
    currentMatch_.reset();
    refreshFind();
    if (matches_.empty())
        return 0;
    // The first match from the caret on, wrapping round to the first of the text.
    const std::size_t caret = selectedRange().location;
    // The binary search needs matches_ in ascending order. With matches at 5, 20 and 40, a caret
    // at 12 gives index 1 and one at 50 wraps to index 0. As a selected match's start counts as
    // the caret, lengthening "ca" to "cat" can stay on the same match.
    auto from = std::lower_bound(matches_.begin(), matches_.end(), caret, [](const Range& r, std::size_t i) { return r.location < i; });
    currentMatch_ = from == matches_.end() ? 0 : static_cast<std::size_t>(from - matches_.begin());
    setSelectedRange(matches_[*currentMatch_]);
    // Aligned at 0.5, the match is brought to the middle of the view rather than just inside its
    // edge.
    gtk_text_view_scroll_to_mark(textView_, gtk_text_buffer_get_insert(textBuffer()), 0.0, TRUE, 0.5, 0.5);
    // refreshFind drew the highlights before the current match was known, so they are drawn again.
    highlightMatches();
    return matches_.size();
}

bool UITextView::findNext(bool backwards)
{
    if (matches_.empty())
        return false;
    const std::size_t count = matches_.size();
    if (!currentMatch_)
        currentMatch_ = backwards ? count - 1 : 0;
    else
        currentMatch_ = backwards ? (*currentMatch_ + count - 1) % count : (*currentMatch_ + 1) % count;
    setSelectedRange(matches_[*currentMatch_]);
    gtk_text_view_scroll_to_mark(textView_, gtk_text_buffer_get_insert(textBuffer()), 0.0, TRUE, 0.5, 0.5);
    highlightMatches();
    return true;
}

std::size_t UITextView::replaceCurrentMatch(std::u16string_view replacement)
{
    if (!currentMatch_ || *currentMatch_ >= matches_.size() || !isEditable())
        return 0;
    // A copy, because refreshFind empties matches_ while the location is still needed below.
    const Range match = matches_[*currentMatch_];
    replaceRange(match, replacement);
    // The delegate hears of the edit before the new search, so the search sees the text as it
    // stands after that call.
    flushPendingDisplay();
    refreshFind();
    // On from just after the replacement.
    const std::size_t after = match.location + replacement.size();
    auto next = std::lower_bound(matches_.begin(), matches_.end(), after, [](const Range& r, std::size_t i) { return r.location < i; });
    if (matches_.empty()) {
        currentMatch_.reset();
    } else {
        currentMatch_ = next == matches_.end() ? 0 : static_cast<std::size_t>(next - matches_.begin());
        setSelectedRange(matches_[*currentMatch_]);
    }
    highlightMatches();
    return 1;
}

std::size_t UITextView::replaceAllMatches(std::u16string_view replacement)
{
    if (matches_.empty() || !isEditable())
        return 0;
    // A copy, since refreshFind rebuilds matches_ and the number replaced is still to be returned.
    const std::vector<Range> all = matches_;
    GtkTextBuffer* buffer = textBuffer();
    // The user action joins all the replacements into one undo step.
    gtk_text_buffer_begin_user_action(buffer);
    // From last to first, so that ranges still to be replaced do not move. With matches at 5 and
    // 20, lengthening the one at 5 first would leave the other range pointing at the wrong text.
    for (auto match = all.rbegin(); match != all.rend(); ++match)
        replaceRange(*match, replacement);
    gtk_text_buffer_end_user_action(buffer);
    flushPendingDisplay();
    refreshFind();
    // Matches can remain, as when only the case was changed, but none is current; findNext then
    // starts from the first, or from the last going backwards.
    currentMatch_.reset();
    highlightMatches();
    return all.size();
}

// Searches the whole storage again for findText_ and leaves the selection alone. The callers that
// move to a match choose it afterwards.
void UITextView::refreshFind()
{
    matches_.clear();
    if (!findText_.empty()) {
        auto expression = fd::RegularExpression::create(std::u16string_view(findText_),
                                                        fd::RegularExpression::Options::IgnoreMetacharacters |
                                                            fd::RegularExpression::Options::CaseInsensitive);
        if (expression) {
            const std::u16string& text = storage_->string();
            expression->enumerateMatches(text, Range{0, text.size()}, [&](const fd::TextCheckingResult& match, bool&) {
                if (match.range().length > 0)
                    matches_.push_back(match.range());
            });
        }
    }
    // The index is kept while it still fits and otherwise moves to the last match: index 4 becomes
    // 2 when 3 matches are left, and nothing when there are none.
    if (currentMatch_ && *currentMatch_ >= matches_.size())
        currentMatch_ = matches_.empty() ? std::nullopt : std::optional<std::size_t>(matches_.size() - 1);
    highlightMatches();
}

void UITextView::highlightMatches()
{
    GtkTextBuffer* buffer = textBuffer();
    GtkTextTagTable* table = gtk_text_buffer_get_tag_table(buffer);
    // The two tags are made together when there is first something to highlight, so testing one
    // covers both.
    if (!currentMatchTag_) {
        if (matches_.empty())
            return;
        currentMatchTag_ = gtk_text_buffer_create_tag(buffer, nullptr, "background-rgba", &CurrentMatchColor, nullptr);
        otherMatchTag_ = gtk_text_buffer_create_tag(buffer, nullptr, "background-rgba", &OtherMatchColor, nullptr);
    }
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    // Cleared over the whole buffer, since the earlier highlights may lie anywhere; with no
    // matches this is all that is done.
    gtk_text_buffer_remove_tag(buffer, currentMatchTag_, &start, &end);
    gtk_text_buffer_remove_tag(buffer, otherMatchTag_, &start, &end);
    if (matches_.empty())
        return;
    // Over the text's own tags, whenever those were made.
    const int top = gtk_text_tag_table_get_size(table) - 1;
    // The order matters: giving the current match's tag the top priority pushes the other down by
    // one. With 12 tags, the other goes to 11, then to 10 as the current takes 11.
    gtk_text_tag_set_priority(otherMatchTag_, top);
    gtk_text_tag_set_priority(currentMatchTag_, top);
    const std::size_t current = currentMatch_.value_or(0);
    // The window holds up to 50 matches before the current one and 50 after: index 120 gives 70 to
    // 170. Near the start it is not centred, so index 10 gives 0 to 100. The test keeps the
    // unsigned subtraction from wrapping.
    const std::size_t first = current > HighlightedMatches / 2 ? current - HighlightedMatches / 2 : 0;
    const std::size_t last = std::min(matches_.size(), first + HighlightedMatches + 1);
    for (std::size_t i = first; i < last; ++i) {
        GtkTextIter from, to;
        iterAt(&from, matches_[i].location);
        iterAt(&to, matches_[i].end());
        // With no current match, index 0 only places the window, and every match in it gets the
        // other colour.
        gtk_text_buffer_apply_tag(buffer, currentMatch_ && i == *currentMatch_ ? currentMatchTag_ : otherMatchTag_, &from, &to);
    }
}

} // namespace quill::platform::ui
