/*
 * Runs a text view for editing Markdown or TeX on top of a syntax storage that both the view and
 * its observer use. Character edits go from the storage through CounterObserver to the word
 * counter, whose notifications come back and update a label on the main thread. Keyboard
 * notifications and the key row feed one bottom margin, recomputed by applyContentInset. The
 * editing keys work on the current selection in UTF-16 units, while caret moves go by whole
 * composed characters. Up and down moves also share remembered caret rectangles, which keep a run
 * of presses in one column.
 */
#include "markdown/editor/ZMMarkdownTextView.h"

#include "markdown/editor/MDSpecialCharsPopover.h"

#include "platform/foundation/ComposedCharacters.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIKeyboard.h"

#include <unicode/numfmt.h>

#include <cmath>

namespace quill {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
namespace ui = platform::ui;
using fd::Range;

namespace {

constexpr double TopInset = 22;
// In force until the first keyboard notification; the handlers then set the bottom inset to 0.
constexpr double BottomInsetBeforeKeyboard = 8;
constexpr double PhoneSideInset = 22;

// A count as the current locale writes numbers.
std::string localizedNumber(std::int64_t value)
{
    const auto number = static_cast<std::int32_t>(value);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(icu::Locale::getDefault(), status));
    // If ICU has no formatter for the locale, the count is still shown, as plain digits without
    // grouping.
    if (U_FAILURE(status) || !format)
        return std::to_string(number);
    icu::UnicodeString text;
    format->format(number, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

double midX(const ui::CGRect& rect) { return rect.origin.x + rect.size.width / 2; }

// Two caret rectangles are on one line when they share most of their height: a caret next to a
// taller character (an emoji) is taller, but on the same line.
bool onOneLine(const ui::CGRect& a, const ui::CGRect& b)
{
    // Carets spanning 100 to 120 and 96 to 124 overlap by 20, more than half of the smaller
    // height, so they share a line. One spanning 120 to 140 overlaps the first by 0 and is on
    // another line. Rectangles that are apart give a negative overlap, and two of zero height
    // never match.
    const double overlap = std::min(a.maxY(), b.maxY()) - std::max(a.minY(), b.minY());
    return overlap > std::min(a.size.height, b.size.height) / 2;
}

} // namespace

// Edits reach the word counter through the storage's report.
class ZMMarkdownTextView::CounterObserver : public fd::NSTextStorageObserver {
public:
    explicit CounterObserver(ZMMarkdownTextView& view) : view_(view) {}
    void textStorageDidProcessEditing(fd::NSTextStorage& storage, unsigned mask, Range range, std::ptrdiff_t change) override
    {
        // Changes of attributes alone, such as recolouring, leave the counts as they are and are
        // not passed on.
        if (!view_.textCounter_ || !(mask & fd::NSTextStorage::EditedCharacters))
            return;
        fd::NSTextStorage* source = &storage;
        // The counter receives a function that fetches the text, not the text itself, and may call
        // it after the storage is gone. The weak pointer turns that case into an empty string; the
        // temporary made by lock() lives until the string has been copied, so the storage cannot
        // vanish midway.
        std::weak_ptr<fd::NSTextStorage> alive = view_.syntax_;
        view_.textCounter_->textStorage([source, alive] { return alive.lock() ? source->string() : std::u16string(); }, mask, range,
                                        change);
    }

private:
    ZMMarkdownTextView& view_;
};

ZMMarkdownTextView::ZMMarkdownTextView(ui::CGRect frame) : ZMMarkdownTextView(frame, std::make_shared<ZMMarkdownSyntaxStorage>()) {}

// The base class is initialised before syntax_, so it receives `storage` before the move empties
// it.
ZMMarkdownTextView::ZMMarkdownTextView(ui::CGRect frame, std::shared_ptr<ZMMarkdownSyntaxStorage> storage)
    : UITextView(frame, storage), syntax_(std::move(storage))
{
    syntax_->setIsTeXSyntax(isTeXFormat_);
    counterObserver_ = std::make_unique<CounterObserver>(*this);
    // The storage is given a plain pointer, so the destructor has to unregister the observer
    // before the unique_ptr frees it.
    syntax_->addObserver(counterObserver_.get());

    // The background: the archived colour of the settings, white when there is none.
    gr::UIColor background = gr::UIColor::whiteColor();
    if (auto archived = fd::UserDefaults::standardUserDefaults()->objectForKey("markdownDefaultBackgroundColor")) {
        if (auto color = gr::UIColor::fromArchive(*archived))
            background = *color;
        else
            fd::NSLog("Failed to unarchive color: %@", "the setting holds no colour");
    }
    setTextBackgroundColor(background);
    setDefaultAttributes(syntax_->bodyAttributes());
    setEditable(true);

    auto& center = fd::NotificationCenter::defaultCenter();
    // Serves both the keyboard's appearance and its change of size. If the view reaches below the
    // keyboard's top edge, the margin is the keyboard's height plus 44: a view 800 high over a
    // keyboard at 500 with height 300 gets 344. A view that ends above the keyboard gets 88.
    auto keyboardShown = [this](const fd::Notification& notification) {
        ui::CGRect end = ui::rectForUserInfoKey(notification.userInfo, ui::UIKeyboardFrameEndUserInfoKey);
        ui::UIEdgeInsets insets = textContainerInset();
        insets.top = TopInset;
        insets.bottom = 0;
        setTextContainerInset(insets);
        // The text scrolls clear of the keyboard.
        contentInsetBottom_ = this->frame().size.height > end.origin.y ? end.size.height + 44 : 88;
        applyContentInset();
    };
    center.addObserver(this, ui::UIKeyboardDidShowNotification, nullptr, keyboardShown);
    center.addObserver(this, ui::UIKeyboardDidChangeFrameNotification, nullptr, keyboardShown);
    center.addObserver(this, ui::UIKeyboardWillHideNotification, nullptr, [this](const fd::Notification&) {
        ui::UIEdgeInsets insets = textContainerInset();
        insets.top = TopInset;
        insets.bottom = 0;
        setTextContainerInset(insets);
        contentInsetBottom_ = 0;
        applyContentInset();
    });
}

std::shared_ptr<ZMMarkdownTextView> ZMMarkdownTextView::initWithFrame_usesTeXFormat(ui::CGRect frame, bool tex)
{
    auto view = std::make_shared<ZMMarkdownTextView>(frame);
    // The constructor starts with the default format, so it is set here, before the view can get a
    // superview and build its key row.
    view->setIsTeXFormat(tex);
    return view;
}

ZMMarkdownTextView::~ZMMarkdownTextView()
{
    // Notifications go first, since their handlers capture this view. The menu and the picker are
    // dismissed for the same reason: their callbacks would otherwise run on a destroyed view.
    fd::NotificationCenter::defaultCenter().removeObserver(this);
    hideWordCounter();
    syntax_->removeObserver(counterObserver_.get());
    if (currentMenu_)
        currentMenu_->dismiss();
    if (specialCharPicker_)
        specialCharPicker_->dismiss();
}

void ZMMarkdownTextView::setIsTeXFormat(bool tex)
{
    isTeXFormat_ = tex;
    // The flag chooses the key row and the storage chooses the highlighting, so the two have to
    // change together.
    syntax_->setIsTeXSyntax(tex);
}

MDSpecialCharsPickerFactory& ZMMarkdownTextView::specialCharsPickerFactory()
{
    // The symbols key opens the insertion picker's Markdown form unless another is installed.
    static MDSpecialCharsPickerFactory factory = [] { return std::make_unique<MDSpecialCharsPopover>(); };
    // Returned by reference because the setter assigns through it; the one factory is shared by
    // all text views.
    return factory;
}

void ZMMarkdownTextView::setSpecialCharsPickerFactory(MDSpecialCharsPickerFactory factory)
{
    specialCharsPickerFactory() = std::move(factory);
}

// ---- Document life -------------------------------------------------------------------------

void ZMMarkdownTextView::willCloseDocument()
{
    // From here on becomeFirstResponder refuses, so a late request for focus cannot bring the
    // keyboard back over a closing document.
    isClosingDocument_ = true;
    hideWordCounter();
}

bool ZMMarkdownTextView::becomeFirstResponder()
{
    if (isClosingDocument_)
        return false;
    return UITextView::becomeFirstResponder();
}

// ---- Layout --------------------------------------------------------------------------------

ui::UIEdgeInsets ZMMarkdownTextView::sideInsets() const
{
    if (ui::UIDevice::currentDevice().userInterfaceIdiomForWindow(window()) != ui::UIUserInterfaceIdiom::Pad)
        return ui::UIEdgeInsets{0, PhoneSideInset, 0, PhoneSideInset};
    // Centimetres as points, in single precision as the settings were read.
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // 72 points to the inch and 2.54 centimetres to the inch give about 28.35 points per
    // centimetre, so a margin of 2 becomes about 56.7.
    const float perCentimetre = 72.0f / 2.54f;
    const float left = static_cast<float>(defaults->doubleForKey("markdownPageMarginLeft")) * perCentimetre;
    const float right = static_cast<float>(defaults->doubleForKey("markdownPageMarginRight")) * perCentimetre;
    return ui::UIEdgeInsets{0, left, 0, right};
}

void ZMMarkdownTextView::applyContentInset()
{
    // The key row stands over the bottom of the window: the text can scroll out from under it.
    const double row = keyRow_ ? ZMKeyRow::KeyHeight + 8 : 0;
    // GTK has one whole-number bottom margin, so the inset, the keyboard's share and the key row's
    // height are added and rounded together. Whoever changes one of them has to call this again.
    gtk_text_view_set_bottom_margin(textView(), static_cast<int>(std::lround(textContainerInset().bottom + contentInsetBottom_ + row)));
}

void ZMMarkdownTextView::didMoveToSuperview()
{
    // The row is built once and only when no other accessory view is installed; without keyRow_
    // the menus have nowhere to open. It has to exist before applyContentInset below, which leaves
    // room for it.
    if (!inputAccessoryView()) {
        keyRow_ = std::make_shared<ZMKeyRow>(isTeXFormat_ ? texButtons() : buttons());
        setInputAccessoryView(keyRow_);
    }
    ui::UIEdgeInsets sides = sideInsets();
    setTextContainerInset(ui::UIEdgeInsets{TopInset, sides.left, BottomInsetBeforeKeyboard, sides.right});
    contentInsetBottom_ = 0;
    applyContentInset();
    if (fd::UserDefaults::standardUserDefaults()->boolForKey("wordCounterVisible"))
        showWordCounter();
}

// ---- Word counter --------------------------------------------------------------------------

void ZMMarkdownTextView::showWordCounter()
{
    // A second call keeps the counter and its label and only restarts the count with the current
    // text.
    if (!textCounter_) {
        textCounter_ = JOTTextCounter::init();
        const double width = frame().size.width;
        // The label is 200 wide and centred: in a view 600 wide it starts at 200.
        counterLabel_ = std::make_shared<ui::UILabel>(ui::CGRectMake(width * 0.5 - 100, 2, 200, 22));
        counterLabel_->setTextAlignment(ui::NSTextAlignment::Center);
        counterLabel_->setBackgroundColor(gr::UIColor::whiteColor());
        counterLabel_->setTextColor(gr::UIColor::blackColor());
        GtkCssProvider* font = gtk_css_provider_new();
        gtk_css_provider_load_from_data(font, "label { font-size: 14px; }", -1);
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(counterLabel_->label())), GTK_STYLE_PROVIDER(font),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The style context holds its own reference to the provider, so ours can be released.
        G_GNUC_END_IGNORE_DEPRECATIONS
        g_object_unref(font);
        if (superview())
            superview()->addSubview(counterLabel_);
        std::weak_ptr<ui::UILabel> label = counterLabel_;
        // Filtering by this counter keeps the counts of other text views out of this label.
        auto token = fd::NotificationCenter::defaultCenter().addObserverForName(
            JOTTextCounterDidUpdateCountNotification, textCounter_.get(), [this](const fd::Notification& notification) {
                textCounterDidUpdateCountWithUserInfo(notification.userInfo);
            });
        // A shared pointer runs its deleter even when it holds null, so this one serves as a
        // guard: resetting or destroying it removes the observation.
        counterObservation_ = std::shared_ptr<void>(nullptr, [token](void*) { fd::NotificationCenter::defaultCenter().removeObserver(token); });
    }
    textCounter_->startCountingWithText(string());
}

void ZMMarkdownTextView::hideWordCounter()
{
    if (!textCounter_)
        return;
    // Counting stops and the observation ends before the counter is released. A null textCounter_
    // then marks the counter as hidden, which showWordCounter and CounterObserver both test.
    textCounter_->endCounting();
    counterObservation_.reset();
    if (counterLabel_)
        counterLabel_->removeFromSuperview();
    textCounter_.reset();
}

void ZMMarkdownTextView::textCounterDidUpdateCountWithUserInfo(const fd::Dictionary& userInfo)
{
    // A missing key counts as 0, so an incomplete notification still gives a full label.
    auto count = [&](const char* key) -> std::int64_t {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? 0 : it->second.integerValue();
    };
    std::string text = fd::format(ui::NSLocalizedString("Chars %@ Words %@", ""),
                                  localizedNumber(count(JOTTextCounterComposedCharacterSequencesCountKey)),
                                  localizedNumber(count(JOTTextCounterWordCountKey)));
    std::weak_ptr<ui::UILabel> label = counterLabel_;
    // The update may run after the view is gone, so it holds the label weakly and carries its own
    // copy of the text.
    fd::dispatchAsyncMain([label, text] {
        if (auto shown = label.lock())
            shown->setText(text);
    });
}

// ---- Editing -------------------------------------------------------------------------------

void ZMMarkdownTextView::wrapSelectedRangeWithStartString(std::u16string_view start, std::u16string_view end)
{
    // With {5, 4} selected and "**" on both sides, the first insertion goes in at 5 and leaves the
    // caret at 7; adding the old length gives 11, where the end string goes. The selection finally
    // becomes {7, 4}, the original text without its marks. The user action groups both insertions
    // as one edit.
    const Range selection = selectedRange();
    gtk_text_buffer_begin_user_action(textBuffer());
    // The selection is collapsed first so that the insertion goes in front of the selected text
    // and does not replace it.
    setSelectionRange(Range{selection.location, 0});
    insertText(start);
    setSelectionRange(Range{selectedRange().location + selection.length, 0});
    insertText(end);
    gtk_text_buffer_end_user_action(textBuffer());
    setSelectedRange(Range{selection.location + start.size(), selection.length});
}

void ZMMarkdownTextView::replaceRangeWithItself(Range range)
{
    // The location is clamped first because the length depends on it: in a text of 10 units, {8,
    // 5} becomes {8, 2}, and a location past the end becomes an empty range at the end.
    range.location = std::min(range.location, string().size());
    range.length = std::min(range.length, string().size() - range.location);
    const std::u16string same = string().substr(range.location, range.length);
    replaceRange(range, same);
}

void ZMMarkdownTextView::characterKey(std::u16string_view character)
{
    if (selectedRange().length > 0)
        wrapSelectedRangeWithString(character);
    else
        insertText(character);
}

void ZMMarkdownTextView::pairKey(std::u16string_view start, std::u16string_view end)
{
    // The same steps as a Wrap entry of the menus. Without a selection, a pair at 5 such as the
    // curly quotes inserts 2 units and leaves the caret at 6, between them.
    const Range selection = selectedRange();
    if (selection.length > 0) {
        wrapSelectedRangeWithStartString(start, end);
        replaceRangeWithItself(selectedRange());
        return;
    }
    std::u16string both(start);
    both += end;
    replaceRange(Range{selection.location, 0}, both);
    setSelectionRange(Range{selection.location + start.size(), 0});
}

void ZMMarkdownTextView::insertTab() { insertText(u"    "); }

void ZMMarkdownTextView::deleteForward()
{
    const Range selection = selectedRange();
    if (selection.length > 0) {
        replaceRange(selection, u"");
        return;
    }
    // At the end of the text there is no character to look up, so the key does nothing.
    if (selection.location >= string().size())
        return;
    // The whole character after the caret goes, however many units it has.
    replaceRange(fd::rangeOfComposedCharacterSequenceAtIndex(string(), selection.location), u"");
}

void ZMMarkdownTextView::dismissKeyboard() { resignFirstResponder(); }

// ---- Caret moves ---------------------------------------------------------------------------

void ZMMarkdownTextView::moveBackward()
{
    const Range selection = selectedRange();
    if (string().empty() || selection.location == 0)
        return;
    // Steps by composed characters, so the caret never stops inside one: behind an emoji of two
    // units it goes from 3 to 1.
    Range moved{fd::previousComposedCharacterBoundary(string(), selection.location), selection.length};
    // A selection keeps its length, widened to whole characters.
    setSelectedRange(moved.length ? fd::rangeOfComposedCharacterSequencesForRange(string(), moved) : moved);
}

void ZMMarkdownTextView::moveForward()
{
    const Range selection = selectedRange();
    // The end is tested, not the location, because the whole selection moves forward and must stay
    // inside the text.
    if (selection.end() >= string().size())
        return;
    Range moved{fd::nextComposedCharacterBoundary(string(), selection.location), selection.length};
    setSelectedRange(moved.length ? fd::rangeOfComposedCharacterSequencesForRange(string(), moved) : moved);
}

// A run of presses goes on only while the direction is the same and the caret still sits where the
// last vertical move left it. Typing, a tap or a sideways move normally changes the caret's
// rectangle and so starts a new run. An empty start rectangle means there has been no run yet.
bool ZMMarkdownTextView::isNewVerticalMovementForPosition(std::size_t position, Direction direction) const
{
    return verticalMoveStartCaretRect_ == ui::CGRect{} || verticalMoveDirection_ != direction ||
           caretRectForPosition(position) != verticalMoveLastCaretRect_;
}

// Walks from `position` one character at a time until it finds the best place on the neighbouring
// line. Going down with the column at 100, carets at 20, 60 and 105 give 105, the first at or past
// the column. Going up, the line is met from its right end, so 180, 140 and 95 give 95. If there
// is no other line, `position` itself comes back.
std::size_t ZMMarkdownTextView::closestPositionToPosition(std::size_t position, Direction direction)
{
    const std::u16string& text = string();
    const bool up = direction == Direction::Up;
    auto step = [&](std::size_t from) -> std::optional<std::size_t> {
        if (up)
            return from == 0 ? std::nullopt : std::optional<std::size_t>(fd::previousComposedCharacterBoundary(text, from));
        return from >= text.size() ? std::nullopt : std::optional<std::size_t>(fd::nextComposedCharacterBoundary(text, from));
    };
    const ui::CGRect start = caretRectForPosition(position);
    // The column comes from the start of the run, not from `position`, so moveVertically has to
    // store that rectangle before calling this.
    const double column = midX(verticalMoveStartCaretRect_);
    std::size_t result = position;
    bool found = false;
    ui::CGRect last;
    std::size_t from = position;
    std::optional<std::size_t> current = step(position);
    while (current) {
        // Ends the walk if a step makes no progress, which would otherwise loop forever.
        if (*current == from)
            break;
        const ui::CGRect rect = caretRectForPosition(*current);
        if (!onOneLine(rect, start)) {
            const double x = midX(rect);
            if (up ? x <= column : x >= column) {
                result = *current;
                break;
            }
            // The walk has left the neighbouring line without reaching the column, so that line is
            // too short and its last place seen is the answer: going down with the column at 100,
            // a line with carets at 20 and 60 gives 60.
            if (found && !onOneLine(rect, last))
                break;
            result = *current;
            found = true;
            last = rect;
        }
        from = *current;
        current = step(*current);
    }
    return result;
}

void ZMMarkdownTextView::moveVertically(std::size_t position, Direction direction)
{
    // Only a new run takes over the caret's present column. Passing through a short line therefore
    // does not lose it: from column 200 to a line ending at 60, the next press aims at 200 again.
    if (isNewVerticalMovementForPosition(position, direction)) {
        verticalMoveDirection_ = direction;
        verticalMoveStartCaretRect_ = caretRectForPosition(position);
    }
    const std::size_t target = closestPositionToPosition(position, direction);
    // Remembered so that the next press can tell whether the caret has been moved in between.
    verticalMoveLastCaretRect_ = caretRectForPosition(target);
    setSelectedRange(Range{target, 0});
}

// Up from the selection's start, down from its end.
void ZMMarkdownTextView::moveUp() { moveVertically(selectedRange().location, Direction::Up); }
// With {5, 4} selected the walk down starts at 9, and the selection collapses to a caret at the
// target.
void ZMMarkdownTextView::moveDown() { moveVertically(selectedRange().end(), Direction::Down); }

} // namespace quill
