// The markup menus of the key rows, the rows themselves, and what their keys do.

#include "markdown/editor/ZMMarkdownTextView.h"

#include "platform/ui/Localization.h"
#include "platform/ui/UIDevice.h"

namespace quill {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using fd::Range;

// An entry: a label and one action of four kinds.
// - Wrap: with a selection, start and end around it (the selection then replaced with itself);
//   without, `inserted` at the caret and the caret `offset` into it.
// - Insert: `start` replaces the selection, the caret after it.
// - InsertAndPlace: `start` replaces the selection, a caret `offset` from where it began.
// - Character: `start` (one character) replaces the selection.
// Blockquote's text depends on whether the text is empty.
struct ZMMarkdownTextView::Entry {
    // A null `inserted` and an `offset` of 0 both mean "not given", so a Wrap entry cannot ask for
    // the caret in front of its inserted text: 0 falls back to the length of `start`. Offsets
    // count UTF-16 units from where the insertion begins. Character runs through the same branch
    // as Insert in runEntry, and Blockquote ignores `start`.
    enum class Kind { Wrap, Insert, InsertAndPlace, Character, Blockquote };
    const char* label;
    Kind kind;
    const char16_t* start;
    const char16_t* end = u"";
    const char16_t* inserted = nullptr; // Wrap: the start then the end when not given
    std::size_t offset = 0;             // Wrap: the start's length when not given
};

namespace {

using Entry = ZMMarkdownTextView::Entry;
using Kind = Entry::Kind;

// `inserted` and `offset` matter only when nothing is selected. With both left out, the TeX Bold
// entry puts in "\textbf{}", 9 units, and the caret lands at 8, between the braces.
Entry wrap(const char* label, const char16_t* start, const char16_t* end, const char16_t* inserted = nullptr, std::size_t offset = 0)
{
    return Entry{label, Kind::Wrap, start, end, inserted, offset};
}
Entry insert(const char* label, const char16_t* text) { return Entry{label, Kind::Insert, text}; }
// runEntry adds `offset` to the start of the insertion without clamping it, so it must not exceed
// the length of `text`.
Entry place(const char* label, const char16_t* text, std::size_t offset) { return Entry{label, Kind::InsertAndPlace, text, u"", nullptr, offset}; }
Entry character(const char* label, const char16_t* text) { return Entry{label, Kind::Character, text}; }

// An open menu keeps pointers to single entries of these tables, so a table must stay unchanged
// and in place while the program runs. The order here is the order in the menu.
const std::vector<Entry> extraTeXCommands = {
    wrap("\\documentclass", u"\\documentclass[10pt]{", u"}"),
    wrap("\\usepackage", u"\\usepackage{", u"}"),
    insert("AMS packages", u"\\usepackage{amsmath}\n\\usepackage{amsfonts}\n\\usepackage{amssymb}\n"),
    wrap("\\begin{document}", u"\\begin{document}\n", u"\n\\end{document}"),
    wrap("\\author{}", u"\\author{", u"}"),
    wrap("\\title{}", u"\\title{", u"}"),
    insert("\\maketitle", u"\\maketitle"),
    insert("\\tableofcontents", u"\\tableofcontents"),
    wrap("\\includegraphics{file}", u"\\includegraphics[scale=1]{", u"}"),
    wrap("\\include{file}", u"\\include{", u"}"),
    wrap("\\input{file}", u"\\input{", u"}"),
    wrap("\\label{}", u"\\label{", u"}"),
    wrap("\\cite{}", u"\\cite{", u"}"),
    wrap("\\footnote{}", u"\\footnote{", u"}"),
    wrap("\\bibliographystyle{}", u"\\bibliographystyle{", u"}"),
    insert("\\bibliography{commands}", u"\\bibliography{commands}\n"),
    insert("\\addbibresource{commands}", u"\\addbibresource{commands}\n"),
};

// The two lists give their own `inserted` text so that an empty selection gets the marker without
// the closing blank lines: Ordered List puts in "\n\n1. ", 5 units, with the caret after it, while
// a selected word is also followed by "\n\n". For placed entries the offset picks the gap to fill:
// 4 in "![]()" is between the parentheses, 1 in "[]()" between the brackets, and 23 in MathML is
// the empty line, after the 22 units of the opening tag and one line break.
const std::vector<Entry> extraMarkups = {
    wrap("Ordered List", u"\n\n1. ", u"\n\n", u"\n\n1. "),
    wrap("Unordered List", u"\n\n* ", u"\n\n", u"\n\n* "),
    place("Image", u"![]()", 4),
    place("Link", u"[]()", 1),
    insert("Table", u"First Header | Second Header\n-------------| -------------\nContent Cell | Content Cell\nContent Cell | Content Cell\n\n"),
    insert("Page Break", u"<div style=\"page-break-before:always;\"></div>"),
    insert("Horizontal Rule", u"***\n"),
    place("Comment", u"<!-- -->", 4),
    place("Footnote", u"[^]", 2),
    place("MathML", u"<math display=\"block\">\n\n</math>", 23),
};

const std::vector<Entry> texStyles = {
    wrap("Bold", u"\\textbf{", u"}"),       wrap("Italic", u"\\textit{", u"}"),      wrap("Emphasize", u"\\emph{", u"}"),
    wrap("Slanted", u"\\textsl{", u"}"),    wrap("Typewriter", u"\\texttt{", u"}"),  wrap("Small caps", u"\\textsc{", u"}"),
    wrap("Sans Serif", u"\\textsf{", u"}"),
};

// Blockquote carries an empty `start` because runEntry chooses its text when the entry is run.
const std::vector<Entry> markdownStyles = {
    wrap("Bold", u"**", u"**"),
    wrap("Italic", u"*", u"*"),
    wrap("Underline", u"_", u"_"),
    wrap("Striketrough", u"~~", u"~~"),
    wrap("Superscript", u"^(", u")"),
    wrap("Highlight", u"==", u"=="),
    Entry{"Blockquote", Kind::Blockquote, u""},
    wrap("Inline Code", u"``", u"``", u"``", 2),
};

// The fraction's end string is "}{}", so a selection becomes the numerator and the denominator is
// left empty. The array gives its own offset: "\begin{array}{}" is 15 units long, and 14 puts the
// caret inside the last pair of braces, where the column layout goes.
const std::vector<Entry> texMath = {
    wrap("Inline Math Mode $..$", u"$", u"$"),
    wrap("Display Math Mode \\[..\\]", u"\\[", u"\\]"),
    wrap("Numbered Equations \\begin{equation}", u"\\begin{equation}\n", u"\\end{equation}"),
    wrap("\\begin{eqnarray}", u"\\begin{eqnarray}\n", u"\\end{eqnarray}"),
    wrap("_{} - Subscript", u"_{", u"}"),
    wrap("^{} - Superscript", u"^{", u"}"),
    wrap("\\frac{}{}", u"\\frac{", u"}{}"),
    wrap("\\sqrt{}", u"\\sqrt{", u"}"),
    wrap("\\left", u"\\left ", u""),
    wrap("\\right", u"\\right ", u""),
    wrap("\\begin{array}", u"\\begin{array}{}", u"\\end{array}", u"\\begin{array}{}\n\\end{array}", 14),
};

const std::vector<Entry> headers = {
    insert("Header 1", u"# "),    insert("Header 2", u"## "),    insert("Header 3", u"### "),
    insert("Header 4", u"#### "), insert("Header 5", u"##### "), insert("Header 6", u"###### "),
};

const std::vector<Entry> texPairs = {
    wrap("$…$", u"$", u"$"),   wrap("[…]", u"[", u"]"),       wrap("(…)", u"(", u")"), wrap("'…'", u"'", u"'"),
    wrap("\"…\"", u"\"", u"\""), wrap("“…”", u"“", u"”"), wrap("<…>", u"<", u">"), wrap("{…}", u"{", u"}"),
};

const std::vector<Entry> markdownPairs = {
    wrap("[…]", u"[", u"]"),   wrap("(…)", u"(", u")"),       wrap("`…`", u"`", u"`"), wrap("'…'", u"'", u"'"),
    wrap("\"…\"", u"\"", u"\""), wrap("“…”", u"“", u"”"), wrap("<…>", u"<", u">"), wrap("{…}", u"{", u"}"),
};

// These replace a selection, unlike the row's plain keys for the same characters, which go through
// characterKey and hand a selection to wrapSelectedRangeWithString.
const std::vector<Entry> characters = {
    character("`", u"`"), character("'", u"'"), character("\"", u"\""), character("=", u"="),  character("+", u"+"), character("|", u"|"),
    character("-", u"-"), character("^", u"^"), character("\\", u"\\"), character(">", u">"), character("<", u"<"),
};

// The text for an empty selection. A given `inserted` wins even where it differs from start plus
// end, as it does for the lists.
std::u16string both(const Entry& entry)
{
    if (entry.inserted)
        return entry.inserted;
    return std::u16string(entry.start) + entry.end;
}

// Measured in char16_t units, the same units that the text view's ranges use, so the result can be
// added directly to a range's location.
std::size_t offsetOf(const Entry& entry)
{
    return entry.offset ? entry.offset : std::char_traits<char16_t>::length(entry.start);
}

// Titles of the menus the framework's own table holds.
std::string frameworkTitle(const std::string& key) { return ui::localizedStringForKey(key, "", "KestrinUIDocument"); }

} // namespace

// Runs one menu entry on the current selection. Each replacement begins at the old selection's
// location, so the caret's new place can be worked out from the range read before the edit.
void ZMMarkdownTextView::runEntry(const Entry& entry)
{
    const Range selection = selectedRange();
    switch (entry.kind) {
    case Kind::Wrap:
        // wrapSelectedRangeWithStartString moves the selection past the start string, so it has to
        // be read again for the second step: Bold on {10, 4} leaves {12, 4}, and that range is
        // then replaced with its own text.
        if (selection.length > 0) {
            wrapSelectedRangeWithStartString(entry.start, entry.end);
            replaceRangeWithItself(selectedRange());
        } else {
            // With the caret at 10, Bold inserts "****" there and puts the caret at 12, between
            // the two pairs of asterisks.
            replaceRange(Range{selection.location, 0}, both(entry));
            setSelectionRange(Range{selection.location + offsetOf(entry), 0});
        }
        break;
    // No caret is set here: it stays where replaceRange leaves it.
    case Kind::Insert:
    case Kind::Character:
        replaceRange(selection, entry.start);
        break;
    case Kind::InsertAndPlace:
        // A selection is lost here, not wrapped: Link on a selected word puts "[]()" in its place,
        // with the caret 1 unit in.
        replaceRange(selection, entry.start);
        setSelectionRange(Range{selection.location + entry.offset, 0});
        break;
    case Kind::Blockquote: {
        // A quote mark has to begin a line, so text that already holds something gets a line break
        // first. At location 5 this inserts 3 units and the caret goes to 8; in an empty text it
        // inserts 2 and the caret goes to 2. The test looks at the whole text, so the break is
        // also added when the caret already stands at the start of a line.
        const std::u16string quote = string().empty() ? u"> " : u"\n> ";
        replaceRange(selection, quote);
        setSelectionRange(Range{selection.location + quote.size(), 0});
        break;
    }
    }
}

// Where a menu or the symbol picker points, relative to the visible part of the key row. Without a
// row the rectangle is empty; the callers test keyRow_ before they present anything.
ui::CGRect ZMMarkdownTextView::anchorForKey(const ZMToolbarButton& key) const
{
    if (!keyRow_)
        return {};
    ui::CGRect frame = keyRow_->frameOfKey(key);
    // The row scrolls sideways, so its offset is taken off: a key at x 600 in a row scrolled by
    // 250 is seen at 350.
    frame.origin.x -= keyRow_->contentOffsetX();
    return frame;
}

// Builds a menu from a table and opens it at the key. One popup is open at a time, so the symbol
// picker and the previous menu are dismissed first. `entries` must outlive the menu, because the
// options point into it; passing a temporary vector would leave them dangling.
void ZMMarkdownTextView::showMenu(ZMToolbarButton& key, const std::vector<Entry>& entries, const std::string& title, bool titleFromFramework,
                                  bool centred, bool emptyFinish)
{
    if (specialCharPicker_ && specialCharPicker_->isShowing())
        specialCharPicker_->dismiss();
    if (currentMenu_)
        currentMenu_->dismiss();
    std::vector<std::shared_ptr<platform::kestrin::KUIMenuOption>> options;
    for (const Entry& entry : entries) {
        const Entry* chosen = &entry; // the tables live as long as the program
        // The label doubles as the lookup key for its translation, so rewording one in a table
        // also changes which translation is found. The action captures this view, which is why the
        // destructor dismisses the menu.
        options.push_back(platform::kestrin::KUIMenuOption::optionWithTitle(ui::localizedStringForKey(entry.label, "", ""), "",
                                                                           [this, chosen] { runEntry(*chosen); }));
    }
    auto menu = std::make_shared<platform::kestrin::KUIMenuController>();
    menu->setTopOptions(std::move(options));
    menu->setSizesToOptionWidth(true);
    // The title comes either from the framework's table or from the application's own, and the
    // same key can read differently in the two.
    menu->setTitle(titleFromFramework ? frameworkTitle(title) : ui::NSLocalizedString(title, ""));
    if (centred)
        menu->setTextAlignment(ui::NSTextAlignment::Center);
    // Only the extra TeX commands menu asks for this handler, which does nothing itself.
    if (emptyFinish)
        menu->setDidFinish([] {});
    // Held as a member so that the next key press, the symbols key or the destructor can dismiss
    // it. It is set even when there is no key row and the menu is never presented.
    currentMenu_ = menu;
    if (keyRow_)
        menu->presentFromView(*keyRow_, anchorForKey(key));
}

// The three flags are, in order: title from the framework's table, centred text, and the empty
// finish handler.
void ZMMarkdownTextView::showExtraTeXMarkupsInsertMenu(ZMToolbarButton& key) { showMenu(key, extraTeXCommands, "Extra Commands", false, false, true); }
void ZMMarkdownTextView::showExtraMarkupsInsertMenu(ZMToolbarButton& key) { showMenu(key, extraMarkups, "Extra Markups", false, false, false); }
void ZMMarkdownTextView::showtexStyleKeyMenu(ZMToolbarButton& key) { showMenu(key, texStyles, "Style", false, false, false); }
void ZMMarkdownTextView::showStyleKeyMenu(ZMToolbarButton& key) { showMenu(key, markdownStyles, "Style", false, false, false); }
void ZMMarkdownTextView::showtexMathKeyMenu(ZMToolbarButton& key) { showMenu(key, texMath, "Math", true, true, false); }
void ZMMarkdownTextView::showHeaderKeyMenu(ZMToolbarButton& key) { showMenu(key, headers, "Headers", true, true, false); }
// The pair and character menus are titled as the header menu is.
void ZMMarkdownTextView::showtexPairsKeyMenu(ZMToolbarButton& key) { showMenu(key, texPairs, "Headers", true, true, false); }
void ZMMarkdownTextView::showPairsKeyMenu(ZMToolbarButton& key) { showMenu(key, markdownPairs, "Headers", true, true, false); }
void ZMMarkdownTextView::showCharsKeyMenu(ZMToolbarButton& key) { showMenu(key, characters, "Headers", true, true, false); }

// The symbols key is a toggle: a second press while the picker is showing closes it and does
// nothing more.
void ZMMarkdownTextView::showSymbolsKeyMenu(ZMToolbarButton& key)
{
    if (specialCharPicker_ && specialCharPicker_->isShowing()) {
        specialCharPicker_->dismiss();
        return;
    }
    // The picker is made on first use and kept for later presses, so a factory installed
    // afterwards has no effect on a view that already has one. An empty factory, or one that
    // returns null, ends the press with any open menu left alone, and the next press tries again.
    if (!specialCharPicker_) {
        if (!specialCharsPickerFactory())
            return;
        specialCharPicker_ = specialCharsPickerFactory()();
        if (!specialCharPicker_)
            return;
    }
    if (currentMenu_)
        currentMenu_->dismiss();
    if (keyRow_)
        specialCharPicker_->presentFromView(*keyRow_, anchorForKey(key),
                                            [this](const std::string& text, bool isEmoji) { specialCharsOptionSelected(text, isEmoji); });
}

// The picker delivers UTF-8 while the text is held as UTF-16, hence the conversion; many emoji
// become two units. The emoji flag is unused, so emoji and plain symbols take the same path.
void ZMMarkdownTextView::specialCharsOptionSelected(const std::string& text, bool) { insertText(fd::utf16(text)); }

// ---- The rows ------------------------------------------------------------------------------

namespace {

// One key of a row: its look, and what it does on the text view.
struct Key {
    enum class Look { Plain, Image, Menu };
    Look look;
    const char* title; // the image's name for image keys
    // The view and the button come in as arguments and are not captured, which is what lets one
    // static row description serve every text view.
    std::function<void(ZMMarkdownTextView&, ZMToolbarButton&)> action;
};

// Only the pointer is captured, so `character` must have static storage, as the string literals in
// the rows do. The same holds for both strings of pair().
Key plain(const char* title, const char16_t* character)
{
    return Key{Key::Look::Plain, title, [character](ZMMarkdownTextView& view, ZMToolbarButton&) { view.characterKey(character); }};
}

Key pair(const char* title, const char16_t* start, const char16_t* end)
{
    return Key{Key::Look::Plain, title, [start, end](ZMMarkdownTextView& view, ZMToolbarButton&) { view.pairKey(start, end); }};
}

// Takes a member function without arguments; menu() below takes one that receives the pressed key,
// because a menu needs that key to find its anchor.
Key image(const char* name, void (ZMMarkdownTextView::*action)())
{
    return Key{Key::Look::Image, name, [action](ZMMarkdownTextView& view, ZMToolbarButton&) { (view.*action)(); }};
}

Key menu(const char* title, void (ZMMarkdownTextView::*action)(ZMToolbarButton&))
{
    return Key{Key::Look::Menu, title, [action](ZMMarkdownTextView& view, ZMToolbarButton& key) { (view.*action)(key); }};
}

// These are shared by several rows, so they have to be defined before the row functions that copy
// them.
const Key Tab = image("tabKey.png", &ZMMarkdownTextView::insertTab);
const Key Left = image("leftCursorKey.png", &ZMMarkdownTextView::moveBackward);
const Key Down = image("downCursorKey.png", &ZMMarkdownTextView::moveDown);
const Key Up = image("upCursorKey.png", &ZMMarkdownTextView::moveUp);
const Key Right = image("rightCursorKey.png", &ZMMarkdownTextView::moveForward);
const Key DeleteForward = image("deleteForward.png", &ZMMarkdownTextView::deleteForward);
const Key DismissKeyboard = image("keyboardDown.png", &ZMMarkdownTextView::dismissKeyboard);

const std::vector<Key>& texPadRow()
{
    // Built at the first call and shared from then on; only the buttons are made anew for each
    // view. The order is the order on screen.
    static const std::vector<Key> row = {
        Tab,
        menu("BIU", &ZMMarkdownTextView::showtexStyleKeyMenu),
        menu("√", &ZMMarkdownTextView::showtexMathKeyMenu),
        menu("^", &ZMMarkdownTextView::showCharsKeyMenu),
        menu("$…$", &ZMMarkdownTextView::showtexPairsKeyMenu),
        plain("%", u"%"),
        plain("\\", u"\\"),
        Left, Down, Up, Right,
        plain("$", u"$"),
        plain("|", u"|"),
        pair("{..}", u"{", u"}"),
        pair("“..”", u"“", u"”"),
        menu("✪", &ZMMarkdownTextView::showSymbolsKeyMenu),
        menu("⌘", &ZMMarkdownTextView::showExtraTeXMarkupsInsertMenu),
        DeleteForward,
        plain("=", u"="),
        plain("-", u"-"),
        plain("^", u"^"),
        plain("+", u"+"),
    };
    return row;
}

const std::vector<Key>& texPhoneRow()
{
    // The phone rows hold no menu keys, so the markup menus and the symbol picker are reached from
    // the pad rows alone. In exchange they begin with a key that puts the keyboard away, which the
    // pad rows lack.
    static const std::vector<Key> row = {
        DismissKeyboard, Tab, plain("%", u"%"), plain("\\", u"\\"), Left, Down, Up, Right, plain("$", u"$"),
        pair("{..}", u"{", u"}"), plain("|", u"|"), pair("“..”", u"“", u"”"), DeleteForward, plain("=", u"="),
        plain("-", u"-"), plain("^", u"^"), plain("+", u"+"),
    };
    return row;
}

const std::vector<Key>& markdownPadRow()
{
    static const std::vector<Key> row = {
        Tab,
        menu("BIU", &ZMMarkdownTextView::showStyleKeyMenu),
        menu("H1", &ZMMarkdownTextView::showHeaderKeyMenu),
        menu("^", &ZMMarkdownTextView::showCharsKeyMenu),
        menu("[…]", &ZMMarkdownTextView::showPairsKeyMenu),
        plain("*", u"*"),
        plain("-", u"-"),
        Left, Down, Up, Right,
        plain("#", u"#"),
        plain("'", u"'"),
        pair("(..)", u"(", u")"),
        pair("“..”", u"“", u"”"),
        menu("✪", &ZMMarkdownTextView::showSymbolsKeyMenu),
        menu("⌘", &ZMMarkdownTextView::showExtraMarkupsInsertMenu),
        DeleteForward,
        plain("=", u"="),
        plain("\\", u"\\"),
        plain("|", u"|"),
        plain("^", u"^"),
        plain("`", u"`"),
        plain("+", u"+"),
    };
    return row;
}

const std::vector<Key>& markdownPhoneRow()
{
    static const std::vector<Key> row = {
        DismissKeyboard, Tab, plain("*", u"*"), plain("-", u"-"), plain("#", u"#"), plain("'", u"'"), pair("(..)", u"(", u")"),
        pair("“..”", u"“", u"”"), Left, Down, Up, Right, DeleteForward, plain("=", u"="), plain("\\", u"\\"), plain("|", u"|"),
        plain("^", u"^"), plain("`", u"`"), plain("+", u"+"),
    };
    return row;
}

// Turns the shared descriptions into buttons that belong to one view. Each call makes new buttons,
// so two views never share one.
std::vector<std::shared_ptr<ZMToolbarButton>> makeRow(ZMMarkdownTextView& view, const std::vector<Key>& keys)
{
    std::vector<std::shared_ptr<ZMToolbarButton>> row;
    for (const Key& key : keys) {
        std::shared_ptr<ZMToolbarButton> button;
        switch (key.look) {
        case Key::Look::Plain: button = ZMToolbarButton::buttonWithTitle(key.title); break;
        // For an image key `title` holds the image's name, so it goes in as the second argument
        // and the visible title stays empty.
        case Key::Look::Image: button = ZMToolbarButton::buttonWithTitle("", key.title); break;
        case Key::Look::Menu: button = ZMToolbarButton::buttonWithTitle_andBackgroundImage(key.title, "grayEmptyButton"); break;
        }
        // The key acts on the view that built it; the view outlives its row.
        ZMToolbarButton* self = button.get();
        // The handler gets its own copy of the action and a plain pointer to its button. Capturing
        // the shared pointer instead would make the button own itself through its handler, and it
        // would never be freed. Moving `button` into the row afterwards does not change the
        // address that `self` holds.
        auto action = key.action;
        button->addEventHandler([&view, self, action] { action(view, *self); }, ui::UIControlEventTouchUpInside);
        row.push_back(std::move(button));
    }
    return row;
}

// The idiom is asked for the view's own window, so the answer belongs to the moment of the call; a
// row already built is not exchanged later.
bool isPad(const ZMMarkdownTextView& view)
{
    return ui::UIDevice::currentDevice().userInterfaceIdiomForWindow(view.window()) == ui::UIUserInterfaceIdiom::Pad;
}

} // namespace

// didMoveToSuperview picks between this and buttons() when it builds the key row, so the TeX
// format has to be set before the view gets its superview for the row to match.
std::vector<std::shared_ptr<ZMToolbarButton>> ZMMarkdownTextView::texButtons()
{
    return makeRow(*this, isPad(*this) ? texPadRow() : texPhoneRow());
}

std::vector<std::shared_ptr<ZMToolbarButton>> ZMMarkdownTextView::buttons()
{
    return makeRow(*this, isPad(*this) ? markdownPadRow() : markdownPhoneRow());
}

} // namespace quill
