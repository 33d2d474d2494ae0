#pragma once

#include "platform/foundation/NSTextStorage.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/TextOffsets.h"
#include "platform/ui/UIView.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quill::platform::ui {

class UITextView;

// What a text view tells its delegate, on the main thread once the edit is complete (never in
// the middle of one). Every operation is optional.
class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    // The text changed by a person (typing, pasting, undo, redo) or by `replaceRange` and its
    // kin; not by `setText`/`setString`.
    virtual void textViewDidChange(UITextView&) {}
    virtual void textViewDidChangeSelection(UITextView&) {}
};

// A scrolling, editable view of text over a GtkTextView, indexed as the system indexes text:
// in UTF-16 units. Its text and attributes live in a text storage (NSTextStorage); the view
// shows them, GTK's buffer holding the same characters:
// - every edit of the buffer (typing, pasting, undo) is made in the storage too, at once;
// - the storage's attributes become GtkTextTags once an edit is complete (at the next idle turn
//   before drawing, or `flushPendingDisplay`): one tag per distinct set of attributes, only where
//   they differ from what the buffer shows (equal neighbouring spans are one span), and none
//   where they equal the default attributes, which the view itself shows;
// - work the storage put off (`hasDeferredProcessing`) is done in idle turns after drawing.
// Characters GTK cannot hold are shown as stand-ins of the same length and kept as they are in
// the storage: U+0000 as U+2400; lone surrogates become U+FFFD in both. A very long paragraph
// is shown in pieces (a paragraph separator in place of a space every few thousand units), so
// that GTK lays it out in bounded time; copies take the text's own characters.
//
// Undo and redo are the buffer's own. `setScale` scales what is shown; the storage keeps its
// unscaled sizes. Main thread only.
class UITextView : public UIView, private foundation::NSTextStorageObserver {
public:
    // A view over `storage`, or over a storage of its own.
    explicit UITextView(CGRect frame = {}, std::shared_ptr<foundation::NSTextStorage> storage = nullptr);
    ~UITextView() override;

    foundation::NSTextStorage& textStorage() const { return *storage_; }

    // The text as UTF-8 (lone surrogates as U+FFFD) and as the storage holds it.
    std::string text() const;
    const std::u16string& string() const { return storage_->string(); }
    // Replaces the whole text; not an undoable change, and the delegate hears nothing. Invalid
    // UTF-8 is read with U+FFFD.
    void setText(const std::string& text);
    void setString(std::u16string_view text);

    bool isEditable() const;
    void setEditable(bool editable);
    // A fixed-width font (source text) rather than the proportional one.
    void setMonospace(bool monospace);

    // The selection in UTF-16 units; a caret has length 0.
    foundation::Range selectedRange() const;
    // Selects `range` (clipped to the text; ends inside a surrogate pair move to its start) and
    // scrolls the caret into view.
    void setSelectedRange(foundation::Range range);
    // Replaces `range` with `text` as one undoable edit, as typing does; the caret goes after
    // the new text.
    void replaceRange(foundation::Range range, std::u16string_view text);
    // Replaces the selection with `text`, the caret after it.
    void insertText(std::u16string_view text);

    bool canUndo() const;
    bool canRedo() const;
    void undo();
    void redo();

    // The caret's rectangle before the character at `index` (UTF-16), in the text's own
    // coordinates (not moved by scrolling): its left edge, the line's top, 1 wide, the line's
    // height.
    CGRect caretRectForPosition(std::size_t index) const;

    // The look of text without attributes of its own (its storage's body): font, colour,
    // paragraph style. Spans whose attributes equal these get no tag.
    void setDefaultAttributes(foundation::AttributeDictionary attributes);
    const foundation::AttributeDictionary& defaultAttributes() const { return defaultAttributes_; }
    void setTextBackgroundColor(const graphics::UIColor& color);
    double scale() const { return scale_; }
    void setScale(double scale);
    UIEdgeInsets textContainerInset() const { return textContainerInset_; }
    void setTextContainerInset(UIEdgeInsets insets);

    bool canBecomeFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    bool isFirstResponder() const override;

    UITextViewDelegate* delegate() const { return delegate_; }
    void setDelegate(UITextViewDelegate* delegate) { delegate_ = delegate; }

    // Applies what is waiting to be shown now: the tags of edited text and the delegate's calls.
    void flushPendingDisplay();
    // Does all of the storage's put-off work now, and shows it.
    void finishDeferredDisplay();

    // Find and replace: a bar above the text with a find field (and a replace field), the count
    // of matches, previous and next, replace and replace all. It searches literally, ignoring
    // case and wrapping around; the current match and up to 100 others are highlighted.
    void presentFindNavigator(bool showingReplace);
    void dismissFindNavigator();
    bool isFindNavigatorVisible() const;
    // What the bar does, for code and tests: searches `text` and selects the first match from
    // the caret on (wrapping); answers the number of matches.
    std::size_t findText(std::u16string_view text);
    // Moves to the next (or previous) match, wrapping; false when there is none.
    bool findNext(bool backwards = false);
    // Replaces the current match and finds the next; replaces every match. Each answers how many
    // it replaced.
    std::size_t replaceCurrentMatch(std::u16string_view replacement);
    std::size_t replaceAllMatches(std::u16string_view replacement);
    const std::vector<foundation::Range>& findMatches() const { return matches_; }
    std::optional<std::size_t> currentMatchIndex() const { return currentMatch_; }

    GtkTextView* textView() const { return textView_; }
    GtkTextBuffer* textBuffer() const;
    // The tag shown for the character at `index` (nullptr: the default look), for tests.
    GtkTextTag* displayTagAtIndex(std::size_t index) const;
    // The conversion between UTF-16 and the buffer's character offsets.
    const TextOffsets& offsets() const { return offsets_; }

protected:
    // An edit of the storage made from the buffer: `replaced` (in the text before) became `text`.
    virtual void willMirrorEdit(foundation::Range replaced, std::u16string_view text) { (void)replaced, (void)text; }

private:
    struct TagRun {
        std::size_t start;
        GtkTextTag* tag;
    };
    struct CachedTag {
        std::shared_ptr<const foundation::AttributeDictionary> attributes;
        GtkTextTag* tag;
    };
    class FindBar;
    struct FindBarDeleter {
        void operator()(FindBar* bar) const; // in UITextViewFind.cpp, with the class
    };

    void connectBuffer();
    void mirror(foundation::Range replaced, std::u16string_view text);
    // Puts the selection on the clipboard from the text itself when the buffer shows it with
    // stand-ins (NUL, the pieces of a long paragraph); false when GTK's own copy is right.
    bool copySelectionFromText();
    void textStorageDidProcessEditing(foundation::NSTextStorage& storage, unsigned editedMask, foundation::Range editedRange,
                                      std::ptrdiff_t changeInLength) override;
    void scheduleFlush();
    void scheduleDeferredWork();
    bool performDeferredSlice();
    void applyTags(foundation::Range range);
    GtkTextTag* tagFor(const std::shared_ptr<const foundation::AttributeDictionary>& attributes);
    void configureTag(GtkTextTag* tag, const foundation::AttributeDictionary& attributes) const;
    void applyDefaultLook();
    void iterAt(GtkTextIter* iter, std::size_t utf16Offset) const;
    std::size_t utf16At(const GtkTextIter* iter) const;
    // The spans after an edit or a retagging: `replaced` (in the text before) holds `newLength`
    // units shown with `tag`.
    void replaceTagRuns(foundation::Range replaced, std::size_t newLength, GtkTextTag* tag);
    // The same with the spans given (starts in the text after the change).
    void spliceTagRuns(foundation::Range replaced, std::size_t newLength, std::vector<TagRun> pieces);
    std::size_t tagRunIndex(std::size_t index) const;
    // Ctrl+F finds, Ctrl+H finds and replaces, Ctrl+G and Shift+Ctrl+G go to the next and previous match.
    void installFindShortcuts();
    // Paragraphs with a very long word wrap at any character (see LongWord in the .cpp).
    void wrapLongWords(foundation::Range range);
    void refreshFind();
    void highlightMatches();

    std::shared_ptr<foundation::NSTextStorage> storage_;
    GtkTextView* textView_ = nullptr;
    GtkWidget* box_ = nullptr;
    GtkCssProvider* css_ = nullptr;
    UITextViewDelegate* delegate_ = nullptr;
    TextOffsets offsets_;

    // What the buffer shows: the tag of each span of the text (nullptr: none; Unknown: text GTK
    // inserted, tagged as its neighbours may be).
    std::vector<TagRun> tagRuns_;
    std::size_t tagsLength_ = 0;
    std::unordered_map<const foundation::AttributeDictionary*, CachedTag> tags_;
    std::vector<CachedTag> distinctTags_;
    foundation::AttributeDictionary defaultAttributes_;
    double scale_ = 1.0;
    UIEdgeInsets textContainerInset_;
    std::optional<graphics::UIColor> textBackground_;

    bool mirroring_ = true;
    std::optional<foundation::Range> dirty_;
    std::optional<foundation::Range> wrapCheck_;
    GtkTextTag* wrapTag_ = nullptr;
    bool changedByEdit_ = false;
    bool selectionChanged_ = false;
    guint flushSource_ = 0;
    guint deferredSource_ = 0;

    std::unique_ptr<FindBar, FindBarDeleter> findBar_;
    std::u16string findText_;
    std::vector<foundation::Range> matches_;
    std::optional<std::size_t> currentMatch_;
    GtkTextTag* currentMatchTag_ = nullptr;
    GtkTextTag* otherMatchTag_ = nullptr;
};

} // namespace quill::platform::ui
