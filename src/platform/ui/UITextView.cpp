/*
 * Keeps a GtkTextBuffer and an NSTextStorage in step: the buffer takes the edits and shows the
 * text, the storage holds the text with its attributes. An edit in the buffer passes through
 * mirror into the storage before GTK carries it out; the storage's notice marks a range dirty, and
 * an idle flush turns the attributes there into tags and then tells the delegate. tagRuns_ records
 * which tag each stretch shows, so that GTK is given just the differences. The storage counts
 * UTF-16 units and GTK characters; offsets_ converts, and has to follow each change of the text.
 */
#include "platform/ui/UITextView.h"

#include "platform/foundation/Escape.h"
#include "platform/graphics/NSParagraphStyle.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/Signals.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace quill::platform::ui {

namespace fd = quill::platform::foundation;
namespace gr = quill::platform::graphics;
using fd::Range;

namespace {

// Text that GTK inserted: tagged as its neighbours may be, so it is tagged anew.
GtkTextTag* const UnknownTag = reinterpret_cast<GtkTextTag*>(std::uintptr_t{1});

// The storage's put-off work runs after drawing and before GTK lays out lines it has not shown.
constexpr int DeferredPriority = G_PRIORITY_HIGH_IDLE + 21;
// 12 ms. The clock is read after a step, so a slice does at least one and overruns by no more than
// its last.
constexpr double DeferredSliceSeconds = 0.012;
// A word at least this long (no blank in it) has its paragraph wrapped at any character: GTK
// lays out longer words by the word in time that grows with the square of their length.
constexpr std::size_t LongWord = 1000;

// What ends a word for longWordsAround. Line and paragraph ends are among them, so a word lies
// within one paragraph; a no-break space (U+00A0) is not, and the word goes on through it.
constexpr bool isBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// The start of each word of `LongWord` or more units that lies in or reaches into `range`.
std::vector<std::size_t> longWordsAround(std::u16string_view text, Range range)
{
    std::vector<std::size_t> starts;
    // Looking LongWord units to either side is enough: a long word cut off at the window's edge
    // still shows that many units. For one unit at 5000 in a word from 3000 to 9000 the window is
    // 4000 to 6001, and 4000 is what gets listed: a place inside the word and in the right
    // paragraph, though not its first unit.
    const std::size_t from = range.location > LongWord ? range.location - LongWord : 0;
    const std::size_t to = std::min(text.size(), range.end() + LongWord);
    std::size_t run = from;
    for (std::size_t i = from; i <= to; ++i) {
        // The window's end closes the last word. Testing it first also keeps text[i] from being
        // read past the end.
        if (i == to || isBlank(text[i])) {
            if (i - run >= LongWord)
                starts.push_back(run);
            run = i + 1;
        }
    }
    return starts;
}

// The most dictionaries remembered by address before the memory is cleared.
constexpr std::size_t TagCacheLimit = 4096;

// GTK lays out a paragraph whole, again at each change of it: a megabyte on one line takes
// seconds a keystroke. In a paragraph longer than this the buffer holds a paragraph separator
// in place of a space about every `ParagraphPiece` units, so that GTK lays it out in pieces;
// the text keeps its spaces.
constexpr std::size_t LongParagraph = 16 * 1024;
constexpr std::size_t ParagraphPiece = 8 * 1024;
constexpr char16_t ShownParagraphBreak = 0x2029;

// What the buffer holds for a text, unit for unit: NUL, which GTK refuses, as U+2400 (SYMBOL
// FOR NULL), and the spaces that split long paragraphs as paragraph separators.
std::string displayForm(std::u16string_view text)
{
    std::u16string shown = withoutLoneSurrogates(text);
    std::replace(shown.begin(), shown.end(), u'\0', char16_t{0x2400});
    auto isParagraphEnd = [](char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2029; };
    for (std::size_t start = 0; start < shown.size();) {
        std::size_t end = start;
        while (end < shown.size() && !isParagraphEnd(shown[end]))
            ++end;
        // A paragraph of 20000 units with a space at 9, 19, 29 and so on gets separators at 8199
        // and 16399; one of 16383 units stays whole.
        if (end - start >= LongParagraph) {
            for (std::size_t i = start, piece = start; i < end; ++i) {
                // Breaks are made at spaces alone, so a stretch without one stays in one piece
                // however long it is.
                if (shown[i] == u' ' && i - piece >= ParagraphPiece) {
                    shown[i] = ShownParagraphBreak;
                    piece = i + 1;
                }
            }
        }
        start = end + 1;
    }
    return fd::utf8(shown);
}

// Null when the dictionary has no such name, so that callers can look up and test in one
// condition.
template <class T>
std::shared_ptr<const T> attribute(const fd::AttributeDictionary& attributes, std::string_view name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : it->second.as<T>();
}

GtkJustification justification(std::int8_t alignment)
{
    switch (alignment) {
    case gr::TextAlignmentRight: return GTK_JUSTIFY_RIGHT;
    case gr::TextAlignmentCenter: return GTK_JUSTIFY_CENTER;
    case gr::TextAlignmentJustified: return GTK_JUSTIFY_FILL;
    default: return GTK_JUSTIFY_LEFT;
    }
}

PangoFontDescription* fontDescription(const gr::UIFont& font, double scale)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.familyName().c_str());
    // Points here are the view's pixels, as the rest of the views count them.
    pango_font_description_set_absolute_size(description, std::max(1.0, font.pointSize() * scale) * PANGO_SCALE);
    pango_font_description_set_weight(description, (font.symbolicTraits() & gr::FontTrait::Bold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(description, (font.symbolicTraits() & gr::FontTrait::Italic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return description;
}

} // namespace

// A null storage is replaced by a new empty one, so the other methods use storage_ without a test.
UITextView::UITextView(CGRect frame, std::shared_ptr<fd::NSTextStorage> storage)
    : UIView(frame), storage_(storage ? std::move(storage) : std::make_shared<fd::NSTextStorage>())
{
    textView_ = GTK_TEXT_VIEW(gtk_text_view_new());
    gtk_text_view_set_wrap_mode(textView_, GTK_WRAP_WORD_CHAR);
    setTextContainerInset(UIEdgeInsets{12, 12, 12, 12});
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(textView_));
    gtk_widget_set_vexpand(scroller, TRUE);
    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box_), scroller);
    setContentWidget(box_);

    // Attached once and left empty; applyDefaultLook fills it and later rewrites it.
    css_ = gtk_css_provider_new();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(textView_)), GTK_STYLE_PROVIDER(css_),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    G_GNUC_END_IGNORE_DEPRECATIONS

    const std::u16string& existing = storage_->string();
    // Text that the storage brings along goes into the buffer before the handlers are connected,
    // or it would be mirrored back into the storage. It starts as a single untagged run, and the
    // first flush gives it its tags.
    if (!existing.empty()) {
        gtk_text_buffer_set_text(textBuffer(), displayForm(existing).c_str(), -1);
        offsets_.reset(existing);
        tagRuns_.push_back(TagRun{0, nullptr});
        tagsLength_ = existing.size();
        dirty_ = Range{0, existing.size()};
        wrapCheck_ = Range{0, existing.size()};
        scheduleFlush();
    }
    storage_->addObserver(this);
    connectBuffer();
    installFindShortcuts();
}

UITextView::~UITextView()
{
    // The idle sources and the signal handlers carry `this`, and the storage may be shared with
    // owners that outlive the view. All of them have to let go here.
    if (flushSource_)
        g_source_remove(flushSource_);
    if (deferredSource_)
        g_source_remove(deferredSource_);
    storage_->removeObserver(this);
    g_signal_handlers_disconnect_by_data(textBuffer(), this);
    g_signal_handlers_disconnect_by_data(textView_, this);
    g_object_unref(css_);
}

GtkTextBuffer* UITextView::textBuffer() const { return gtk_text_view_get_buffer(textView_); }

// ---- The buffer's edits, made in the storage too ------------------------------------------

void UITextView::connectBuffer()
{
    GtkTextBuffer* buffer = textBuffer();
    // Before GTK's own handlers: the iterators still point where the edit is.
    g_signal_connect(buffer, "insert-text", detail::signalHandler(+[](GtkTextBuffer*, GtkTextIter* at, char* text, int length, UITextView* self) {
        // setString lowers mirroring_ because it changes the storage itself.
        if (!self->mirroring_)
            return;
        // Has to be asked before mirror, which moves offsets_ on to the text after the edit.
        // `length` counts bytes of UTF-8.
        std::size_t location = self->utf16At(at);
        self->mirror(Range{location, 0}, fd::utf16(std::string_view(text, static_cast<std::size_t>(length))));
    }), this);
    g_signal_connect(buffer, "delete-range", detail::signalHandler(+[](GtkTextBuffer*, GtkTextIter* start, GtkTextIter* end, UITextView* self) {
        if (!self->mirroring_)
            return;
        std::size_t from = self->utf16At(start), to = self->utf16At(end);
        // With the ends the wrong way round, to - from would wrap to a huge length.
        if (from > to)
            std::swap(from, to);
        self->mirror(Range{from, to - from}, u"");
    }), this);
    // Pictures and widgets in the text are one object character each.
    auto object = detail::signalHandler(+[](GtkTextBuffer*, GtkTextIter* at, gpointer, UITextView* self) {
        if (self->mirroring_)
            self->mirror(Range{self->utf16At(at), 0}, u"\uFFFC");
    });
    g_signal_connect(buffer, "insert-paintable", object, this);
    g_signal_connect(buffer, "insert-child-anchor", object, this);
    // Copies take the text's own characters where the buffer shows stand-ins.
    auto copy = detail::signalHandler(+[](GtkTextView* view, UITextView* self) {
        if (self->copySelectionFromText())
            g_signal_stop_emission_by_name(view, "copy-clipboard");
    });
    auto cut = detail::signalHandler(+[](GtkTextView* view, UITextView* self) {
        // Returning without stopping the signal leaves the cut to GTK's own handler.
        if (!self->isEditable() || !self->copySelectionFromText())
            return;
        g_signal_stop_emission_by_name(view, "cut-clipboard");
        // Deletes through the buffer, so that the cut is mirrored and can be undone like any other
        // edit.
        self->replaceRange(self->selectedRange(), u"");
    });
    g_signal_connect(textView_, "copy-clipboard", copy, this);
    g_signal_connect(textView_, "cut-clipboard", cut, this);
    g_signal_connect(buffer, "mark-set", detail::signalHandler(+[](GtkTextBuffer* buffer, GtkTextIter*, GtkTextMark* mark, UITextView* self) {
        // Other marks do not affect the selection. A change may set both of these; the flag folds
        // them into one call of the delegate at the next flush.
        if (mark == gtk_text_buffer_get_insert(buffer) || mark == gtk_text_buffer_get_selection_bound(buffer)) {
            self->selectionChanged_ = true;
            self->scheduleFlush();
        }
    }), this);
}

// Copies the selection out of the storage when the buffer shows something else for it. False means
// that nothing was put on the clipboard and GTK's own copy should run.
bool UITextView::copySelectionFromText()
{
    const Range selection = selectedRange();
    if (selection.length == 0)
        return false;
    GtkTextIter from, to;
    iterAt(&from, selection.location);
    iterAt(&to, selection.end());
    char* shown = gtk_text_buffer_get_text(textBuffer(), &from, &to, TRUE);
    std::u16string text = storage_->string().substr(selection.location, selection.length);
    const bool differs = fd::utf16(shown ? shown : "") != text;
    g_free(shown);
    if (!differs)
        return false;
    // The clipboard call takes a NUL-terminated string: a NUL inside would cut off the rest.
    text.erase(std::remove(text.begin(), text.end(), u'\0'), text.end());
    gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(textView_)), fd::utf8(text).c_str());
    return true;
}

// Enters an edit in the storage that GTK is about to make. While this runs the buffer still has
// the old text and offsets_ soon the new, so positions cannot be carried between them, and
// changing the buffer would spoil the iterators GTK is working with. Tags and wrapping therefore
// wait for the flush.
void UITextView::mirror(Range replaced, std::u16string_view text)
{
    willMirrorEdit(replaced, text);
    // Moved before the storage is edited: the storage's notice joins its own range to dirty_, and
    // that one is counted in the new text.
    if (dirty_)
        dirty_ = fd::NSTextStorage::adjustedRange(*dirty_, replaced, text.size());
    offsets_.replace(replaced, text);
    replaceTagRuns(replaced, text.size(), UnknownTag);
    if (wrapCheck_)
        wrapCheck_ = fd::NSTextStorage::adjustedRange(*wrapCheck_, replaced, text.size());
    // A deletion is checked too, as an empty range: taking out the space between two words of 600
    // units leaves one of 1200.
    const Range inserted{replaced.location, text.size()};
    wrapCheck_ = wrapCheck_ ? fd::unionRange(*wrapCheck_, inserted) : inserted;
    // Raised for edits that come through the buffer. setString does not raise it, so the delegate
    // is not told of text set from code.
    changedByEdit_ = true;
    storage_->replaceCharactersInRange(replaced, text);
    scheduleFlush();
}

// Comes in the middle of an edit of the storage, so it just notes the range and leaves the buffer
// alone. The later flush brings over attributes, not characters: attributes may be changed in the
// storage directly, but characters have to be changed through the view.
void UITextView::textStorageDidProcessEditing(fd::NSTextStorage&, unsigned, Range editedRange, std::ptrdiff_t)
{
    dirty_ = dirty_ ? fd::unionRange(*dirty_, editedRange) : editedRange;
    scheduleFlush();
    if (storage_->hasDeferredProcessing())
        scheduleDeferredWork();
}

void UITextView::scheduleFlush()
{
    // One pending source serves all edits made before it runs; their ranges gather in dirty_ and
    // wrapCheck_.
    if (flushSource_)
        return;
    // Before the next drawing: what is shown never lags the text by a frame.
    flushSource_ = g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
        auto* self = static_cast<UITextView*>(data);
        // Cleared first: flushPendingDisplay would otherwise remove the source that is running,
        // and an edit made by the delegate could not schedule the next flush.
        self->flushSource_ = 0;
        self->flushPendingDisplay();
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

void UITextView::scheduleDeferredWork()
{
    if (deferredSource_)
        return;
    deferredSource_ = g_idle_add_full(DeferredPriority, +[](gpointer data) -> gboolean {
        auto* self = static_cast<UITextView*>(data);
        // The same source stays for the next slice, so events and drawing get their turn in
        // between. deferredSource_ stays set meanwhile, and notices from the storage during a
        // slice add no second source.
        if (self->performDeferredSlice())
            return G_SOURCE_CONTINUE;
        self->deferredSource_ = 0;
        return G_SOURCE_REMOVE;
    }, this, nullptr);
}

bool UITextView::performDeferredSlice()
{
    auto start = std::chrono::steady_clock::now();
    while (storage_->hasDeferredProcessing()) {
        storage_->performDeferredProcessing();
        // The step's notices have put its ranges into dirty_; flushing here shows them now and
        // withdraws the idle flush they asked for.
        flushPendingDisplay();
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > DeferredSliceSeconds)
            break;
    }
    return storage_->hasDeferredProcessing();
}

// Brings the display up to date and then reports. It can be called at any point between edits, not
// just by the idle source; a pending source is withdrawn because its work is done here. Tags,
// wrapping and find come before the delegate, which thus sees the finished state.
void UITextView::flushPendingDisplay()
{
    if (flushSource_) {
        g_source_remove(flushSource_);
        flushSource_ = 0;
    }
    if (dirty_) {
        // Taken out and cleared before the work, so that a range noted in the meantime is kept for
        // the next flush.
        Range range = *dirty_;
        dirty_.reset();
        applyTags(range);
    }
    if (wrapCheck_) {
        Range range = *wrapCheck_;
        wrapCheck_.reset();
        wrapLongWords(range);
    }
    // Lowered before the delegate is called: an edit it makes raises them again and is reported by
    // a flush of its own.
    const bool changed = std::exchange(changedByEdit_, false);
    const bool selection = std::exchange(selectionChanged_, false);
    if (changed && (!findText_.empty() || isFindNavigatorVisible()))
        refreshFind();
    if (changed && delegate_)
        delegate_->textViewDidChange(*this);
    // delegate_ is tested again because the call above may have changed it.
    if (selection && delegate_)
        delegate_->textViewDidChangeSelection(*this);
}

void UITextView::finishDeferredDisplay()
{
    // The same steps as a slice without the time limit, so this blocks until the storage has
    // nothing left to do. The flush after the loop serves the case where nothing was put off.
    while (storage_->hasDeferredProcessing()) {
        storage_->performDeferredProcessing();
        flushPendingDisplay();
    }
    flushPendingDisplay();
}

// ---- Tags ----------------------------------------------------------------------------------

std::size_t UITextView::tagRunIndex(std::size_t index) const
{
    // The run that holds an index is the last one starting at or before it: with starts 0, 5 and
    // 8, index 6 gives run 1. An empty list gives 0 as well, so callers have to know that there is
    // a run.
    auto after = std::upper_bound(tagRuns_.begin(), tagRuns_.end(), index,
                                  [](std::size_t i, const TagRun& run) { return i < run.start; });
    return after == tagRuns_.begin() ? 0 : static_cast<std::size_t>(after - tagRuns_.begin()) - 1;
}

void UITextView::replaceTagRuns(Range replaced, std::size_t newLength, GtkTextTag* tag)
{
    std::vector<TagRun> pieces;
    // A plain deletion adds no run, since a run of no length would share its start with the next.
    if (newLength > 0)
        pieces.push_back(TagRun{replaced.location, tag});
    spliceTagRuns(replaced, newLength, std::move(pieces));
}

// Puts `pieces`, whose starts count in the new text, in place of the runs over `replaced`. Runs
// are kept in order; each reaches to the next one's start and the last to tagsLength_. With A from
// 0 and B from 10 in 20 units, inserting 3 units of X at 5 gives A 0, X 5, A 8, B 13 and a length
// of 23.
void UITextView::spliceTagRuns(Range replaced, std::size_t newLength, std::vector<TagRun> pieces)
{
    auto first = static_cast<std::size_t>(std::lower_bound(tagRuns_.begin(), tagRuns_.end(), replaced.location,
                                                           [](const TagRun& run, std::size_t i) { return run.start < i; }) -
                                          tagRuns_.begin());
    // A run that starts right at the end of the replaced text is taken out as well and comes back
    // as the last piece: inserting 3 units at 10 in front of B removes B and puts it back at 13.
    auto last = static_cast<std::size_t>(std::upper_bound(tagRuns_.begin(), tagRuns_.end(), replaced.end(),
                                                          [](std::size_t i, const TagRun& run) { return i < run.start; }) -
                                         tagRuns_.begin());
    // The run that held the end of the replaced text goes on after the new text.
    if (replaced.end() < tagsLength_ && last > 0)
        pieces.push_back(TagRun{replaced.location + newLength, tagRuns_[last - 1].tag});
    // Signed, as a deletion makes it negative.
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(newLength) - static_cast<std::ptrdiff_t>(replaced.length);
    for (std::size_t i = last; i < tagRuns_.size(); ++i)
        tagRuns_[i].start = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tagRuns_[i].start) + delta);
    const std::size_t count = pieces.size();
    tagRuns_.erase(tagRuns_.begin() + static_cast<std::ptrdiff_t>(first), tagRuns_.begin() + static_cast<std::ptrdiff_t>(last));
    tagRuns_.insert(tagRuns_.begin() + static_cast<std::ptrdiff_t>(first), std::make_move_iterator(pieces.begin()),
                    std::make_move_iterator(pieces.end()));
    tagsLength_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(tagsLength_) + delta);
    // Neighbours of one tag are one span.
    const std::size_t from = first > 0 ? first - 1 : 0;
    // Just the new pieces and one run on either side can have got an equal neighbour. Deleting X
    // from A 0, X 5, A 8, B 13 leaves A 0, A 5, B 10, which this joins to A 0, B 10.
    const std::size_t to = std::min(first + count + 1, tagRuns_.size());
    std::size_t kept = from;
    for (std::size_t i = from; i < to; ++i)
        if (i == from || tagRuns_[i].tag != tagRuns_[kept].tag)
            tagRuns_[i == from ? kept : ++kept] = tagRuns_[i];
    if (to > from)
        tagRuns_.erase(tagRuns_.begin() + static_cast<std::ptrdiff_t>(kept + 1), tagRuns_.begin() + static_cast<std::ptrdiff_t>(to));
}

// Makes the tags in `range` match the storage's attributes: works out the wanted runs, compares
// them with tagRuns_, and changes the buffer where they differ. Buffer, storage, offsets_ and
// tagRuns_ have to describe the same text by now, which is why this waits for the flush.
void UITextView::applyTags(Range range)
{
    const fd::MutableAttributedString& attributed = storage_->attributedString();
    const std::size_t length = attributed.length();
    // The range may reach past the end of the text; an empty one leaves nothing to do, and the
    // loops below count on at least one unit.
    const std::size_t start = std::min(range.location, length);
    const std::size_t end = std::min(range.end(), length);
    if (start >= end)
        return;

    // What the range should show: the storage's runs as tags, equal neighbours joined.
    std::vector<TagRun> wanted;
    for (std::size_t at = start, run = attributed.runIndexAt(start); at < end; ++run) {
        Range span = attributed.runRangeAt(run);
        const fd::AttributeDictionary* attributes = &attributed.runAttributesAt(run);
        // The address is enough for a dictionary met before; the shared pointer is fetched for a
        // new one, as tagFor has to hold on to it.
        auto known = tags_.find(attributes);
        GtkTextTag* tag = known != tags_.end() ? known->second.tag : tagFor(attributed.sharedAttributesAtIndex(at));
        if (wanted.empty() || wanted.back().tag != tag)
            wanted.push_back(TagRun{at, tag});
        at = std::min(span.end(), end);
    }

    // Where that differs from what the buffer shows: tags to take away and tags to put on. A tag
    // taken away from several spans goes in one call over all of them, when it is wanted nowhere
    // between (a window going back to the body takes a call per tag, not per span).
    struct Span {
        GtkTextTag* tag;
        std::size_t start, end;
    };
    std::vector<Span> removals, applications;
    std::vector<Span> open; // removals still growing, one per tag
    auto closeRemoval = [&](GtkTextTag* tag) {
        auto it = std::find_if(open.begin(), open.end(), [&](const Span& span) { return span.tag == tag; });
        if (it != open.end()) {
            removals.push_back(*it);
            open.erase(it);
        }
    };
    auto remove = [&](GtkTextTag* tag, std::size_t from, std::size_t to) {
        auto it = std::find_if(open.begin(), open.end(), [&](const Span& span) { return span.tag == tag; });
        if (it != open.end())
            it->end = to;
        else
            open.push_back(Span{tag, from, to});
    };
    std::size_t shownRun = tagRunIndex(start);
    std::size_t wantedRun = 0;
    // Walks both lists together and stops wherever one of them changes. With A shown from 0 to 10
    // and wanted A to 4, then B to 10, the stops are 4 and 10: nothing is done for the first
    // piece, and the second loses A and gains B.
    for (std::size_t at = start; at < end;) {
        while (shownRun + 1 < tagRuns_.size() && tagRuns_[shownRun + 1].start <= at)
            ++shownRun;
        while (wantedRun + 1 < wanted.size() && wanted[wantedRun + 1].start <= at)
            ++wantedRun;
        const std::size_t shownEnd = shownRun + 1 < tagRuns_.size() ? tagRuns_[shownRun + 1].start : length;
        const std::size_t wantedEnd = wantedRun + 1 < wanted.size() ? wanted[wantedRun + 1].start : end;
        const std::size_t stop = std::min({shownEnd, wantedEnd, end});
        GtkTextTag* shown = tagRuns_[shownRun].tag;
        GtkTextTag* tag = wanted[wantedRun].tag;
        // The tag is wanted here, so a removal of it must not grow across this stretch. A shown at
        // 0 to 4 and 6 to 10 and wanted nowhere goes in one call over 0 to 10; wanted at 4 to 6,
        // it takes two.
        if (tag)
            closeRemoval(tag);
        if (tag != shown) {
            // UnknownTag is a marker and not an object: it must not be handed to GTK, so the
            // neighbours stand in for it.
            if (shown == UnknownTag) {
                // Text GTK inserted has the tag of its neighbours when both had it.
                GtkTextTag* before = tagRuns_[shownRun].start == at && shownRun > 0 ? tagRuns_[shownRun - 1].tag : nullptr;
                GtkTextTag* after = shownRun + 1 < tagRuns_.size() ? tagRuns_[shownRun + 1].tag : nullptr;
                for (GtkTextTag* neighbour : {before, after})
                    if (neighbour && neighbour != UnknownTag && neighbour != tag)
                        remove(neighbour, at, stop);
            } else if (shown) {
                remove(shown, at, stop);
            }
            if (tag) {
                // The shown runs can cut a wanted run into parts; they are joined again to save
                // calls.
                if (!applications.empty() && applications.back().tag == tag && applications.back().end == at)
                    applications.back().end = stop;
                else
                    applications.push_back(Span{tag, at, stop});
            }
        }
        at = stop;
    }
    removals.insert(removals.end(), open.begin(), open.end());

    GtkTextBuffer* buffer = textBuffer();
    for (const Span& removal : removals) {
        GtkTextIter from, to;
        iterAt(&from, removal.start);
        iterAt(&to, removal.end);
        gtk_text_buffer_remove_tag(buffer, removal.tag, &from, &to);
    }
    // Back to front: GTK finds a line's toggles from its start, so each tag is cheapest put on
    // where nothing after it has been tagged yet.
    for (auto application = applications.rbegin(); application != applications.rend(); ++application) {
        GtkTextIter from, to;
        iterAt(&from, application->start);
        iterAt(&to, application->end);
        gtk_text_buffer_apply_tag(buffer, application->tag, &from, &to);
    }
    // Records what the buffer shows now. The length stays the same, and the markers for unknown
    // tags within the range are gone.
    spliceTagRuns(Range{start, end - start}, end - start, std::move(wanted));
}

// Looks for a tag by the dictionary's address, then by equal contents among the tags made so far,
// and makes one if both fail. Null stands for the default look, which the view itself provides.
GtkTextTag* UITextView::tagFor(const std::shared_ptr<const fd::AttributeDictionary>& attributes)
{
    if (!attributes)
        return nullptr;
    auto known = tags_.find(attributes.get());
    if (known != tags_.end())
        return known->second.tag;
    GtkTextTag* tag = nullptr;
    if (*attributes != defaultAttributes_) {
        auto same = std::find_if(distinctTags_.begin(), distinctTags_.end(),
                                 [&](const CachedTag& cached) { return *cached.attributes == *attributes; });
        if (same != distinctTags_.end()) {
            tag = same->tag;
        } else {
            tag = gtk_text_buffer_create_tag(textBuffer(), nullptr, nullptr);
            configureTag(tag, *attributes);
            distinctTags_.push_back(CachedTag{attributes, tag});
        }
    }
    // This forgets addresses, not tags: distinctTags_ still finds a tag by its contents, so no
    // second one is made for the same look.
    if (tags_.size() >= TagCacheLimit)
        tags_.clear();
    // The entry shares ownership of the dictionary, so its address cannot pass to another one
    // while it serves as a key.
    tags_.emplace(attributes.get(), CachedTag{attributes, tag});
    return tag;
}

// Sets the properties that the attributes name; the others stay unset and follow the view.
// setScale calls it again with the same attributes, which overwrites the values set before.
void UITextView::configureTag(GtkTextTag* tag, const fd::AttributeDictionary& attributes) const
{
    if (auto font = attribute<gr::UIFont>(attributes, gr::kCTFontAttributeName)) {
        PangoFontDescription* description = fontDescription(*font, scale_);
        g_object_set(tag, "font-desc", description, nullptr);
        // The tag has its own copy by now.
        pango_font_description_free(description);
    }
    auto rgba = [&](std::string_view name, const char* property) {
        if (auto color = attribute<gr::UIColor>(attributes, name)) {
            GdkRGBA value = gdkColor(*color);
            g_object_set(tag, property, &value, nullptr);
        }
    };
    rgba(gr::kCTForegroundColorAttributeName, "foreground-rgba");
    rgba(gr::NSBackgroundColorAttributeName, "background-rgba");
    rgba(gr::NSUnderlineColorAttributeName, "underline-rgba");
    auto underline = attributes.find(gr::kCTUnderlineStyleAttributeName);
    if (underline != attributes.end())
        g_object_set(tag, "underline", underline->second.integerValue() ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE, nullptr);
    auto strike = attributes.find(gr::NSStrikethroughStyleAttributeName);
    if (strike != attributes.end())
        g_object_set(tag, "strikethrough", strike->second.integerValue() != 0, nullptr);
    if (auto paragraph = attribute<gr::NSParagraphStyle>(attributes, gr::kCTParagraphStyleAttributeName)) {
        // A spacing of 4 at scale 1.5 becomes 6 pixels, used both between the wrapped lines of a
        // paragraph and below it.
        const int spacing = static_cast<int>(std::lround(paragraph->minimumLineSpacing() * scale_));
        g_object_set(tag, "justification", justification(paragraph->alignment()), "pixels-inside-wrap", spacing,
                     "pixels-below-lines", spacing, "indent", static_cast<int>(std::lround(paragraph->firstLineHeadIndent() * scale_)),
                     nullptr);
    }
}

void UITextView::setDefaultAttributes(fd::AttributeDictionary attributes)
{
    defaultAttributes_ = std::move(attributes);
    // The remembered tags were chosen against the old default: a dictionary equal to it has null,
    // and one equal to the new default may have a tag. distinctTags_ can stay, as those tags
    // depend on their own attributes and the scale.
    tags_.clear();
    applyDefaultLook();
    // Any stretch may change between tagged and untagged, so the whole text is compared again.
    dirty_ = Range{0, storage_->length()};
    scheduleFlush();
}

// Loading replaces the provider's whole style sheet, so font, colour and background are written
// out at each call, whichever of them changed.
void UITextView::applyDefaultLook()
{
    std::string css = "textview {";
    if (auto font = attribute<gr::UIFont>(defaultAttributes_, gr::kCTFontAttributeName)) {
        // Escaped because the name stands in a quoted string, which a quotation mark in it would
        // end.
        css += " font-family: \"" + fd::escapeCSSString(font->familyName()) + "\";";
        css += " font-size: " + std::to_string(std::max(1.0, font->pointSize() * scale_)) + "px;";
        css += (font->symbolicTraits() & gr::FontTrait::Bold) ? " font-weight: bold;" : " font-weight: normal;";
        css += (font->symbolicTraits() & gr::FontTrait::Italic) ? " font-style: italic;" : " font-style: normal;";
    }
    if (auto color = attribute<gr::UIColor>(defaultAttributes_, gr::kCTForegroundColorAttributeName))
        css += " color: " + cssColor(*color) + ";";
    css += " }";
    if (textBackground_)
        css += " textview text { background-color: " + cssColor(*textBackground_) + "; }";
    gtk_css_provider_load_from_data(css_, css.c_str(), -1);
    // Alignment, spacing and indent are set on the view rather than in the style sheet; a tag that
    // has its own values overrides them.
    if (auto paragraph = attribute<gr::NSParagraphStyle>(defaultAttributes_, gr::kCTParagraphStyleAttributeName)) {
        const int spacing = static_cast<int>(std::lround(paragraph->minimumLineSpacing() * scale_));
        gtk_text_view_set_justification(textView_, justification(paragraph->alignment()));
        gtk_text_view_set_pixels_inside_wrap(textView_, spacing);
        gtk_text_view_set_pixels_below_lines(textView_, spacing);
        gtk_text_view_set_indent(textView_, static_cast<int>(std::lround(paragraph->firstLineHeadIndent() * scale_)));
    }
}

void UITextView::setTextBackgroundColor(const gr::UIColor& color)
{
    textBackground_ = color;
    applyDefaultLook();
}

void UITextView::setScale(double scale)
{
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0) || scale == scale_)
        return;
    scale_ = scale;
    applyDefaultLook();
    // A tag's new values show wherever the tag is, so no text has to be tagged again.
    for (const CachedTag& cached : distinctTags_)
        configureTag(cached.tag, *cached.attributes);
}

// Puts the wrap tag on the whole paragraph of each long word in or next to `range`. The tag is not
// entered in tagRuns_, so applyTags leaves it alone.
void UITextView::wrapLongWords(Range range)
{
    const std::u16string& text = storage_->string();
    range.location = std::min(range.location, text.size());
    // Relies on the location being clamped already; otherwise the subtraction could go below zero.
    range.length = std::min(range.length, text.size() - range.location);
    GtkTextBuffer* buffer = textBuffer();
    std::vector<std::size_t> starts = longWordsAround(text, range);
    // A paragraph wrapped so stays so while it is edited.
    if (wrapTag_) {
        // New text at the edge of a tagged stretch may come without the tag. Finding it just
        // before the range, at its start or at its end is enough to tag the paragraph again.
        for (std::size_t at : {range.location > 0 ? range.location - 1 : 0, range.location, range.end()}) {
            GtkTextIter iter;
            iterAt(&iter, at);
            if (gtk_text_iter_has_tag(&iter, wrapTag_)) {
                starts.push_back(at);
                break;
            }
        }
    }
    if (starts.empty())
        return;
    if (!wrapTag_)
        wrapTag_ = gtk_text_buffer_create_tag(buffer, nullptr, "wrap-mode", GTK_WRAP_CHAR, nullptr);
    int done = -1; // the last paragraph wrapped, by line number
    for (std::size_t at : starts) {
        GtkTextIter start, end;
        iterAt(&start, at);
        // Several long words in a row may share a paragraph, which needs the tag once.
        if (gtk_text_iter_get_line(&start) == done)
            continue;
        done = gtk_text_iter_get_line(&start);
        gtk_text_iter_set_line_offset(&start, 0);
        end = start;
        // From a place already at the line's end, GTK would go on to the end of the next line.
        if (!gtk_text_iter_ends_line(&end))
            gtk_text_iter_forward_to_line_end(&end);
        gtk_text_buffer_apply_tag(buffer, wrapTag_, &start, &end);
    }
}

// Tells which tag gives the look at `index`, leaving out those of the find matches and of the
// wrapping. Null means the default look, or an index with no character.
GtkTextTag* UITextView::displayTagAtIndex(std::size_t index) const
{
    if (index >= storage_->length())
        return nullptr;
    GtkTextIter at;
    iterAt(&at, index);
    GSList* tags = gtk_text_iter_get_tags(&at);
    GtkTextTag* found = nullptr;
    for (GSList* item = tags; item; item = item->next) {
        auto* tag = static_cast<GtkTextTag*>(item->data);
        // GTK lists the tags by rising priority, so the last one kept is the one that prevails.
        if (tag != currentMatchTag_ && tag != otherMatchTag_ && tag != wrapTag_)
            found = tag;
    }
    g_slist_free(tags);
    return found;
}

// ---- Text, selection and edits -------------------------------------------------------------

void UITextView::iterAt(GtkTextIter* iter, std::size_t utf16Offset) const
{
    // Offsets past the end become the end. With an a, U+1F600 and a b, offset 3 in UTF-16 units is
    // character 2 for GTK.
    gtk_text_buffer_get_iter_at_offset(textBuffer(), iter, static_cast<int>(offsets_.characterOffset(std::min(utf16Offset, storage_->length()))));
}

std::size_t UITextView::utf16At(const GtkTextIter* iter) const
{
    return offsets_.utf16Offset(static_cast<std::size_t>(gtk_text_iter_get_offset(iter)));
}

std::string UITextView::text() const { return fd::utf8(storage_->string()); }

void UITextView::setText(const std::string& text) { setString(fd::utf16(text)); }

// Replaces the whole text from code, changing the buffer and the storage separately. The undo
// history is dropped, as its steps belong to the old text.
void UITextView::setString(std::u16string_view text)
{
    // A copy, so `text` may even be a view of the storage's own string.
    std::u16string clean = withoutLoneSurrogates(text);
    mirroring_ = false;
    gtk_text_buffer_begin_irreversible_action(textBuffer());
    gtk_text_buffer_set_text(textBuffer(), displayForm(clean).c_str(), -1);
    gtk_text_buffer_end_irreversible_action(textBuffer());
    mirroring_ = true;
    offsets_.reset(clean);
    tagRuns_.clear();
    if (!clean.empty())
        tagRuns_.push_back(TagRun{0, nullptr});
    tagsLength_ = clean.size();
    // Ranges pending for the old text mean nothing in the new. This has to come before the storage
    // is changed, whose notice marks the new text dirty.
    dirty_.reset();
    wrapCheck_.reset();
    storage_->replaceCharactersInRange(Range{0, storage_->length()}, clean);
    wrapLongWords(Range{0, clean.size()});
    if (isFindNavigatorVisible() || !findText_.empty())
        refreshFind();
}

bool UITextView::isEditable() const { return gtk_text_view_get_editable(textView_); }

void UITextView::setEditable(bool editable)
{
    gtk_text_view_set_editable(textView_, editable);
    gtk_text_view_set_cursor_visible(textView_, editable);
}

void UITextView::setMonospace(bool monospace) { gtk_text_view_set_monospace(textView_, monospace); }

Range UITextView::selectedRange() const
{
    GtkTextIter insert, bound;
    gtk_text_buffer_get_iter_at_mark(textBuffer(), &insert, gtk_text_buffer_get_insert(textBuffer()));
    gtk_text_buffer_get_iter_at_mark(textBuffer(), &bound, gtk_text_buffer_get_selection_bound(textBuffer()));
    // The caret can be at either end of the selection, so the smaller offset is its start.
    std::size_t a = utf16At(&insert), b = utf16At(&bound);
    return Range{std::min(a, b), a > b ? a - b : b - a};
}

void UITextView::setSelectedRange(Range range)
{
    const std::size_t length = storage_->length();
    std::size_t start = std::min(range.location, length);
    std::size_t end = std::min(range.location + std::min(range.length, length), length);
    // Catches a sum that wrapped round: with 10 units of text, a location at the largest
    // std::size_t and a length of 3, start is 10 and the sum is 2, which gives an empty selection
    // at 10.
    end = std::max(start, end);
    GtkTextIter from, to;
    iterAt(&from, start);
    iterAt(&to, end);
    // The first iterator is for the insert mark: the caret stands at the selection's end, and that
    // is the place scrolled into view.
    gtk_text_buffer_select_range(textBuffer(), &to, &from);
    gtk_text_view_scroll_mark_onscreen(textView_, gtk_text_buffer_get_insert(textBuffer()));
}

// Edits the buffer and leaves the storage to the signal handlers, which mirror the deletion and
// the insertion. A range beyond the text is clamped to it.
void UITextView::replaceRange(Range range, std::u16string_view text)
{
    const std::size_t length = storage_->length();
    range.location = std::min(range.location, length);
    range.length = std::min(range.length, length - range.location);
    GtkTextBuffer* buffer = textBuffer();
    GtkTextIter from, to;
    iterAt(&from, range.location);
    iterAt(&to, range.end());
    // One user action makes both edits a single step for undo.
    gtk_text_buffer_begin_user_action(buffer);
    gtk_text_buffer_delete(buffer, &from, &to);
    const std::string shown = displayForm(text);
    // GTK keeps `from` valid: after the deletion it is at the gap, after the insertion at the end
    // of the new text, where the caret goes.
    gtk_text_buffer_insert(buffer, &from, shown.data(), static_cast<int>(shown.size()));
    gtk_text_buffer_end_user_action(buffer);
    gtk_text_buffer_place_cursor(buffer, &from);
    gtk_text_view_scroll_mark_onscreen(textView_, gtk_text_buffer_get_insert(buffer));
}

void UITextView::insertText(std::u16string_view text) { replaceRange(selectedRange(), text); }

bool UITextView::canUndo() const { return gtk_text_buffer_get_can_undo(textBuffer()); }
bool UITextView::canRedo() const { return gtk_text_buffer_get_can_redo(textBuffer()); }
// Undo and redo edit the buffer by ordinary insertions and deletions, so the handlers carry them
// into the storage.
void UITextView::undo() { gtk_text_buffer_undo(textBuffer()); }
void UITextView::redo() { gtk_text_buffer_redo(textBuffer()); }

CGRect UITextView::caretRectForPosition(std::size_t index) const
{
    GtkTextIter at;
    iterAt(&at, index);
    // Where the caret is drawn: the line's top and height, whatever the character's font.
    GdkRectangle strong{};
    gtk_text_view_get_cursor_locations(textView_, &at, &strong, nullptr);
    // In buffer coordinates, which do not change as the view scrolls. The width is fixed at one.
    return CGRectMake(strong.x, strong.y, 1, strong.height);
}

void UITextView::setTextContainerInset(UIEdgeInsets insets)
{
    // Kept as given, while GTK's margins are whole pixels: 12.6 is shown as 13. setScale does not
    // affect it.
    textContainerInset_ = insets;
    gtk_text_view_set_top_margin(textView_, static_cast<int>(std::lround(insets.top)));
    gtk_text_view_set_left_margin(textView_, static_cast<int>(std::lround(insets.left)));
    gtk_text_view_set_bottom_margin(textView_, static_cast<int>(std::lround(insets.bottom)));
    gtk_text_view_set_right_margin(textView_, static_cast<int>(std::lround(insets.right)));
}

bool UITextView::becomeFirstResponder()
{
    return gtk_widget_grab_focus(GTK_WIDGET(textView_));
}

bool UITextView::resignFirstResponder()
{
    // Dropped just when this view has the focus, or it would be taken from another widget of the
    // window.
    if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(textView_)); root && isFirstResponder())
        gtk_root_set_focus(root, nullptr);
    return true;
}

// True for the focus widget of its window, even while that window is not the active one.
bool UITextView::isFirstResponder() const { return gtk_widget_is_focus(GTK_WIDGET(textView_)); }

} // namespace quill::platform::ui
