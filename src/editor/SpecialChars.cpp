/*
 * Offers special characters, dates and editor commands in a two-level picker and passes the choice
 * to a delegate. The controller lists its rows in options_; rowSelected either sends a command at
 * once or fills shown_ from specialCharSet and opens the grid, where cellSelected sends the chosen
 * cell. The tables, the row order and the set numbers 9 to 17 depend on one another, so a change
 * to one has to be carried through to the others. Picks are kept in the user defaults, oldest
 * first, and read back as set 17. Without a toolkit the selection logic still runs, only without
 * widgets.
 */
#include "editor/SpecialChars.h"

#include "editor/EditorInsertions.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <sstream>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

constexpr const char* RecentsKey = "TovanzaSpecialCharsUsed";
// The most picks the stored list holds after a new one is recorded.
constexpr std::size_t RecentsLimit = 101;

// One titled group of the grid. Several groups may share a set number, as the seven arrow groups
// do, and they appear in table order.
struct SectionSource {
    // From 9 to 16, in the order of SetRows. The number 17 stands for the recently used list,
    // which has no entry in this table because it is read from the defaults.
    std::int64_t charset;
    const char* title;
    // Code points in hexadecimal in display order: "a-b" is every code point from a to b,
    // "x+y" one cell holding both characters.
    const char* entries;
};

// The Greek letters of the mathematics set are listed after these as capital/small pairs.
constexpr SectionSource Sections[] = {
    {9, "Rightwards Arrows", "2192 21D2 21E8 27BE 21E2 261B 261E 2794 279C 2799 279B 279D-27A8 21C0 21C1 27A9-27AC 27AE 27AF 27B1-27B3 27B5 27B8 27BB 27BA 27BC 27BD 21C9+21DB 21CF 219B 219D 21A3 21A0 21A6+21E5 21DD 21AC"},
    {9, "Leftwards Arrows", "2190 21D0 21E6 21E0 261A 261C 2B05 21BC 21BD 219A 219C 21A2 219E 21A4 21C7 21E4 21DA 21CD 21DC"},
    {9, "Upwards Arrows", "2191 21D1 21E1 261D 2B06 21E7 21EA 219F 21BE 21BF 21A5 21C8 21DE"},
    {9, "Downwards Arrows", "2193 21D3 21E9 21E3 261F 2B07 21A1 21C2 21C3 21CA 21A7 21AF"},
    {9, "Leftwards Rightwards", "2194 21D4 21CB 21CC 21C4 21C6 21B9 21CE 21AD 21AE"},
    {9, "Upwards Downwards", "2195 21D5 21C5 21A8"},
    {9, "Miscellaneous Arrows", "2198 2798 21D8 27B7 27B4 2935 2197 279A 21D7 27B9 27B6 21D6 21B8 2199 21D9 21B5 21B2 21A9 21B3 21AA 21B0 21B1 21B4 21B6 21B7 21BA 21BB"},
    {10, "Parentheses", "2039 203A 00AB 00BB 003C 003E 3008-300B FF08 FF09 0028 0029 007B 007D 005B 005D 3014 3015 3010 3011 3016 3017"},
    {11, "Punctuation", "00A1 0021 00BF 003F 2192+2190 203D 201C 201D 2018 2019 201B 201F 002E 002C 201A 201E 0027 0022 2032 2033 00B4 02DD 005E 00B0 00B8 02DB 0060 0060 02D9 02DA 00AA 00BA 2026 003A 003B 0026 005F 00AF 00AD+00AD+2013+2011 2014 00A7 0023 204A 00B6 2020 2021 0040 0025 2030 2031 00A6 007C 002F 005C 02C9 02C6 02D8 02C7 002D 2012 007E 002A 203C 2047-2049 275B-275E 2762 2763 2761"},
    {12, "Currency Symbols", "0024 20AC 00A5 00A2 00A3 20A8 09F2 09F3 0AF1 0BF9 20B9 20A9 0E3F 20AE 20B1 004C 20AD 20A6 20B4 20B2 20AA 20A1 004B 20AB 0044 20B5 20A3 0192 20A4 20A7 2133 20A0 20A2 20B3 20A5"},
    {13, "Pictographs", "2600 263C-263E 2601 2602 2614 2603 2605-2608 2660 2663 2665 2666 2664 2667 2661 2662 265A-265F 2654-2659 2680-2685 263B 2639 263A 270C-2712 2701-2704 2707 2708 2693 2668 2648-2653 2609 263F-2647 2604 260A-260D 2726 2727 2719-2720 2626 2628 2629 2625 2670 2671 2613 269C 2624 269A 2695-2697 269B 2627 2692 262D 262A-262C 2691 2690 262E 262F 2638 2694 2688 2689 2686 2687"},
    {14, "Bullets/Stars", "2219 2022 30FB 25E6 25CF 25CB 25CE 25C9 29BF 204C 204D 2043 002D 25A0 25A1 2610-2612 25AA 25AB 25D8 25C6 25C7 2756 25B6 25B7 2023 25B8-25BB 25C0 25C1 25BC-25BF 25B4 25B5 25B2 25B3 261E 261B 27A2-27A4 2722-2727 2605 2606 272F 2721 2729-272E 2736 2737 2735 2738-273A 274A 273B 273D 273C 2749 2731 2732 273E 2743 274B 2733 2734 2747 2748 203B 2745 2746 2744 273F-2742 2713-2718 FE45 FE46 274D 274F-2752 2730 2764 2765 2767 2766 2761"},
    {15, "Math Symbols", "00BD 2153 2154 00BC 00BE 2155-215F 20A3 GREEK 03D0 03F5 03D1 03D2 03D5 002B 2212 002D 00D7 00F7 00B1 2213 2214 003D 00AC 2229 222A 221D 221E 2135 2107 2200-2207 2282-228B 2208-220D 2227 2228 003C 003E 2264-226B 226D-2274 2276-2281 220E-2211 2215-221C 221F-2221 222B-2233 2320 2321 2234-2263 226C 228C-2294 0026 214B 2295-22F1 207A-207F 208A-208E"},
    {16, "Letterlike & Notes", "0602 2669-266C 00AE 00A9 2117 2122 2120 2116 00AA 00BA 2114 2125 2128 212C 210A 00B5 2126 2139 210C 2111 211E 2133 2103 2109 2100 2101 2105 2106"},
};

// Encodes one code point in one to four bytes: the first byte carries the length mark and the top
// bits, each later byte six more bits. For U+20AC the third branch gives E2 from the top four
// bits, 82 from the middle six and AC from the last six. The value is not checked, so callers must
// pass valid code points.
std::string utf8(char32_t c)
{
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Text that is not hexadecimal gives 0 rather than an error, so the tables must be well formed.
char32_t hex(const std::string& text) { return static_cast<char32_t>(std::strtoul(text.c_str(), nullptr, 16)); }

// Turns a section's entry text into grid cells, one string per cell, keeping the order of the
// text. "263C-263E" gives three cells, while "21C9+21DB" gives a single cell with two characters.
// Tokens are separated by spaces, so a range or a joined pair must be written without any.
std::vector<std::string> cellsOf(const char* entries)
{
    std::vector<std::string> cells;
    std::istringstream in(entries);
    std::string token;
    while (in >> token) {
        if (token == "GREEK") {
            // Each capital followed by its small letter; the small sigma's cell holds both forms.
            for (char32_t capital = 0x391; capital <= 0x3A9; ++capital) {
                // Unicode assigns no character to U+03A2, the place beside the capital sigma, so
                // it would show as an empty box. Leaving it out makes 24 capitals and 48 cells.
                if (capital == 0x3A2)
                    continue;
                cells.push_back(utf8(capital));
                // A small Greek letter lies 0x20 above its capital: 0x391 + 0x20 = 0x3B1. For
                // sigma, 0x3C3 is the usual form and 0x3C2 the one written at the end of a word.
                cells.push_back(capital == 0x3A3 ? utf8(0x3C3) + utf8(0x3C2) : utf8(capital + 0x20));
            }
        } else if (auto dash = token.find('-'); dash != std::string::npos) {
            // The end of the range is included.
            for (char32_t c = hex(token.substr(0, dash)); c <= hex(token.substr(dash + 1)); ++c)
                cells.push_back(utf8(c));
        } else {
            std::string cell;
            std::istringstream parts(token);
            std::string part;
            while (std::getline(parts, part, '+'))
                cell += utf8(hex(part));
            cells.push_back(cell);
        }
    }
    return cells;
}

// The label of one character set, with a leading symbol for the kinds other than Markdown.
struct SetRow {
    const char* richLabel;
    const char* plainLabel;
};
// The order is fixed: the row at index i opens set i + 9, so "Arrows" at 0 is set 9 and "Recently
// Used" at 8 is set 17.
constexpr SetRow SetRows[] = {
    {"⇒  Arrows", "Arrows"},
    {"«  Parentheses", "Parentheses"},
    {"❝  Punctuation", "Punctuation"},
    {"$  Currency Symbols", "Currency Symbols"},
    {"✍  Pictographs", "Pictographs"},
    {"✽  Bullets/Stars", "Bullets/Stars"},
    {"∑  Math Symbols", "Math Symbols"},
    {"©  Letterlike & Notes", "Letterlike & Notes"},
    {"✭  Recently Used", "Recently Used"},
};

struct CommandRow {
    const char* label;
    const char* sends; // nullptr: a date or the location, made when chosen
};
// rowSelected goes by position here: rows 0 to 5 send their text, 6 and 7 make a date, and 8 asks
// for the location. A row added or moved needs the same change there.
constexpr CommandRow CommandRows[] = {
    {"::: Page Break", "InsertPageBreak"},   {"💬 Comment", "InsertAnnotation"},
    {"[1] Footnote", "InsertFootnote"},      {"[-] Footnote List", "InsertFootnoteTable"},
    {"— Horizontal Line", "Horizontal Line"}, {"🌍 Web Link", "InsertLink"},
    {"🕖 Date & Time", nullptr},              {"🕖 Date & Time Short", nullptr},
    {"📍 Current Location", nullptr},
};

// Gives loadView a public way to place the finished stack inside the view.
class PickerView : public ui::UIView {
public:
    void show(GtkWidget* content) { setContentWidget(content); }
};

} // namespace

// Section names and cell lists are added in pairs, so the same index fits both vectors; showGrid
// relies on that. A number that no section uses gives an empty set.
SpecialCharSet specialCharSet(std::int64_t charset)
{
    SpecialCharSet set;
    if (charset == 17) {
        auto recents = recentSpecialChars();
        set.sectionsNames.push_back(NSLocalizedString("Recently Used", ""));
        // Stored oldest first, shown newest first.
        set.specialChars.emplace_back(recents.rbegin(), recents.rend());
        return set;
    }
    for (const auto& section : Sections) {
        if (section.charset != charset)
            continue;
        set.sectionsNames.push_back(NSLocalizedString(section.title, ""));
        set.specialChars.push_back(cellsOf(section.entries));
    }
    return set;
}

// Returns the picks oldest first. When nothing is stored, or something other than an array, the
// list is empty.
std::vector<std::string> recentSpecialChars()
{
    std::vector<std::string> recents;
    auto stored = fd::UserDefaults::standardUserDefaults()->objectForKey(RecentsKey);
    if (!stored || !stored->isArray())
        return recents;
    for (const auto& value : *stored->array()) {
        // One value of the wrong type discards the whole list, not just that entry.
        if (!value.isString())
            return {};
        recents.push_back(*value.string());
    }
    return recents;
}

// Below the limit, a pick equal to the latest one is not added again; an earlier duplicate further
// back stays, so a character may occur more than once. The whole list is written back each time.
void recordSpecialCharPick(const std::string& pick)
{
    auto recents = recentSpecialChars();
    if (recents.size() < RecentsLimit) {
        if (recents.empty() || recents.back() != pick)
            recents.push_back(pick);
    } else {
        // Leaves the newest 100 so that the new pick makes 101. A list of 101 loses 101 - 101 + 1
        // = 1 entry, and a longer stored one, say 105, loses 5 and is back within the limit.
        recents.erase(recents.begin(), recents.begin() + static_cast<std::ptrdiff_t>(recents.size() - RecentsLimit + 1));
        recents.push_back(pick);
    }
    fd::Array stored;
    for (auto& recent : recents)
        stored.emplace_back(recent);
    fd::UserDefaults::standardUserDefaults()->setObject(fd::Value(std::move(stored)), RecentsKey);
}

// Fills options_ with the command rows first and the nine character sets after them. Markdown gets
// 3 + 9 = 12 rows, RichText 9 + 9 = 18, and any other kind just the 9 sets. rowSelected works back
// from these positions.
SpecialCharsPickerController::SpecialCharsPickerController(Kind kind) : kind_(kind)
{
    setTitle(NSLocalizedString("Insert", ""));
    if (kind == Kind::Markdown) {
        setPreferredContentSize(ui::CGSize{240, 540});
        for (const char* row : {"Date & Time", "Short Date & Time", "Current Location"})
            options_.push_back(NSLocalizedString(row, ""));
    } else if (kind == Kind::RichText) {
        setPreferredContentSize(ui::CGSize{240, 510});
        for (const auto& row : CommandRows)
            options_.push_back(NSLocalizedString(row.label, ""));
    } else {
        setPreferredContentSize(ui::CGSize{240, 400});
    }
    for (const auto& row : SetRows)
        options_.push_back(NSLocalizedString(kind == Kind::Markdown ? row.plainLabel : row.richLabel, ""));
}

// Does nothing when no delegate is set.
void SpecialCharsPickerController::send(const std::string& value)
{
    if (delegate_)
        delegate_->specialCharsOptionSelected(value, false);
}

void SpecialCharsPickerController::rowSelected(std::size_t row)
{
    // The number of command rows that the constructor put before the sets; the two must agree, or
    // each row would open the wrong set.
    std::size_t commands = kind_ == Kind::Markdown ? 3 : kind_ == Kind::RichText ? 9 : 0;
    if (row >= options_.size())
        return;
    if (row >= commands) {
        // The first set row is 9. In RichText row 9 gives 9 - 9 + 9 = 9, the arrows; in Markdown
        // the last row, 11, gives 11 - 3 + 9 = 17, the recently used.
        charset_ = static_cast<std::int64_t>(row - commands) + 9;
        shown_ = specialCharSet(charset_);
        showGrid();
        return;
    }
    // Markdown's three rows are the last three commands under other labels, so row 0 becomes
    // command 6, the date. From here on both kinds share the same numbers.
    std::size_t command = kind_ == Kind::Markdown ? row + 6 : row;
    if (command < 6) {
        // The first six rows of CommandRows have a text to send; the null ones begin at 6, which
        // is why the bound matters.
        send(CommandRows[command].sends);
    } else if (command < 8) {
        // Command 6 passes false and true, command 7 true and false, so exactly one of the two
        // flags is set.
        send(EditorInsertions::formattedDate(command == 7, command == 6));
    } else {
        // The location: there is no location service on this system.
        if (kind_ != Kind::Markdown && delegate_)
            delegate_->dismissPopoverAnimated(true);
        if (delegate_)
            delegate_->currentLocationAsked();
    }
}

// The indexes are checked against shown_, so a click that arrives after popGrid has emptied it is
// ignored. Without a delegate the pick is not recorded either.
void SpecialCharsPickerController::cellSelected(std::size_t section, std::size_t item)
{
    if (section >= shown_.specialChars.size() || item >= shown_.specialChars[section].size() || !delegate_)
        return;
    // A copy, so the text stays valid if shown_ is replaced while the delegate handles the pick.
    std::string pick = shown_.specialChars[section][item];
    // A pick from the recently used list itself leaves the list as it is.
    if (charset_ != 17)
        recordSpecialCharPick(pick);
    send(pick);
}

// Goes back to the rows and clears the chosen set. The grid's widgets stay in the stack, out of
// sight, until showGrid replaces them.
void SpecialCharsPickerController::popGrid()
{
    charset_ = 0;
    shown_ = {};
    if (stack_)
        gtk_stack_set_visible_child_name(GTK_STACK(stack_), "rows");
}

// Builds the list of rows as the stack's first page; the grid is added later, when a set is
// chosen. Without a toolkit the controller gets an empty view and no stack, which popGrid and
// showGrid test for.
void SpecialCharsPickerController::loadView()
{
    auto view = std::make_shared<PickerView>();
    setView(view);
    if (!ui::isToolkitInitialized())
        return;
    stack_ = gtk_stack_new();
    gtk_stack_set_transition_type(GTK_STACK(stack_), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list), TRUE);
    // One list row per option in the same order, so the row index GTK reports is also the index
    // into options_.
    for (const auto& option : options_) {
        GtkWidget* label = gtk_label_new(option.c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_margin_start(label, 8);
        gtk_widget_set_margin_top(label, 8);
        gtk_widget_set_margin_bottom(label, 8);
        gtk_list_box_append(GTK_LIST_BOX(list), label);
    }
    // The handler receives a plain pointer to this controller, so the controller must live as long
    // as the list can send signals.
    g_signal_connect(list, "row-activated", ui::detail::signalHandler(+[](GtkListBox*, GtkListBoxRow* row, SpecialCharsPickerController* self) {
                         self->rowSelected(static_cast<std::size_t>(gtk_list_box_row_get_index(row)));
                     }),
                     this);
    GtkWidget* rows = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(rows), list);
    // popGrid finds this page by the name "rows".
    gtk_stack_add_named(GTK_STACK(stack_), rows, "rows");
    gtk_widget_set_size_request(stack_, static_cast<int>(preferredContentSize().width), static_cast<int>(preferredContentSize().height));
    view->show(stack_);
}

// The grid: each section's title over a flow of 44 × 44 cells; the picker stays open after a click.
void SpecialCharsPickerController::showGrid()
{
    // shown_ is already filled at this point, so cellSelected works even when there is no grid to
    // draw.
    if (!stack_)
        return;
    // Names in a stack must be unique, so the previous grid has to go before a new one is added as
    // "grid".
    if (GtkWidget* old = gtk_stack_get_child_by_name(GTK_STACK(stack_), "grid"))
        gtk_stack_remove(GTK_STACK(stack_), old);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* back = gtk_button_new_with_label(NSLocalizedString("Insert", "").c_str());
    // The icon takes the place of the label in the button.
    gtk_button_set_icon_name(GTK_BUTTON(back), "go-previous-symbolic");
    gtk_widget_set_halign(back, GTK_ALIGN_START);
    g_signal_connect(back, "clicked", ui::detail::signalHandler(+[](GtkButton*, SpecialCharsPickerController* self) { self->popGrid(); }), this);
    gtk_box_append(GTK_BOX(box), back);
    // One style provider serves the cells of every section, so it is made once outside the loops.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, ".special-char { font-family: Helvetica, 'Liberation Sans', sans-serif; font-size: 24px; min-width: 44px; min-height: 44px; padding: 0; }", -1);
    for (std::size_t s = 0; s < shown_.specialChars.size(); ++s) {
        GtkWidget* title = gtk_label_new(shown_.sectionsNames[s].c_str());
        gtk_label_set_xalign(GTK_LABEL(title), 0);
        gtk_widget_add_css_class(title, "heading");
        gtk_box_append(GTK_BOX(box), title);
        GtkWidget* flow = gtk_flow_box_new();
        gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(flow), GTK_SELECTION_NONE);
        gtk_flow_box_set_homogeneous(GTK_FLOW_BOX(flow), TRUE);
        // Five cells of 44 make 220, which fits the preferred width of 240 and leaves 20 for
        // spacing.
        gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(flow), 5);
        for (std::size_t i = 0; i < shown_.specialChars[s].size(); ++i) {
            GtkWidget* cell = gtk_button_new_with_label(shown_.specialChars[s][i].c_str());
            gtk_widget_add_css_class(cell, "flat");
            gtk_widget_add_css_class(cell, "special-char");
            gtk_style_context_add_provider(gtk_widget_get_style_context(cell), GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            gtk_widget_set_size_request(cell, 44, 44);
            // The cell carries its own position, since the one handler serves every cell. The
            // indexes are stored as pointers; index 0 is stored as null and reads back as 0, so it
            // needs no special case.
            g_object_set_data(G_OBJECT(cell), "quill-section", GSIZE_TO_POINTER(s));
            g_object_set_data(G_OBJECT(cell), "quill-item", GSIZE_TO_POINTER(i));
            g_signal_connect(cell, "clicked", ui::detail::signalHandler(+[](GtkButton* button, SpecialCharsPickerController* self) {
                                 self->cellSelected(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "quill-section")),
                                                    GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "quill-item")));
                             }),
                             this);
            gtk_flow_box_append(GTK_FLOW_BOX(flow), cell);
        }
        gtk_box_append(GTK_BOX(box), flow);
    }
    // Drops only the reference made here; the cells' style contexts hold their own for as long as
    // they need the provider.
    g_object_unref(css);
    GtkWidget* scroller = gtk_scrolled_window_new();
    // No sideways scrolling: the flow boxes must wrap to the width, and only the height scrolls.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), box);
    gtk_stack_add_named(GTK_STACK(stack_), scroller, "grid");
    // The page has to be in the stack before it can be shown by name.
    gtk_stack_set_visible_child_name(GTK_STACK(stack_), "grid");
    grid_ = scroller;
}

} // namespace quill::editor
