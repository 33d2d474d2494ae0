/*
 * Builds the rows for each kind of command or value list, shows them in a GTK list box and passes
 * a tapped row's index and label to a callback. The kind selects the size and the labels; the
 * controller keeps the labels in options_, loadView makes the widgets and fill turns options_ into
 * rows. The row index ties the parts together: toolsCodeForRow and previewRow count on the order
 * in which optionPickerLabels lists its rows, so moving or inserting a label there means changing
 * them too. Settings are read when labels or previews are built, so a shown list is a snapshot
 * until it is refilled.
 */
#include "pickers/OptionPickers.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIFont.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/UIView.h"

namespace quill {

namespace fd = platform::foundation;
namespace ui = platform::ui;

// The table is static, so the returned reference stays valid for the life of the program.
const OptionPickerSpec& optionPickerSpec(OptionPickerKind kind)
{
    // The entries stand in the order of OptionPickerKind, because the enum's value is the index:
    // Align is 6 and gets the 230 by 264 entry. A new kind needs its entry at the same position,
    // or the lookup picks the wrong one or runs past the end.
    static const OptionPickerSpec specs[] = {
        {"ToolsPickerController", 290, 524, true},       {"MagicCursorPickerController", 260, 830, false},
        {"MiscToolsPickerController", 260, 396, false},  {"FontSizePickerController", 70, 506, true},
        {"OtherPickerController", 280, 554, false},      {"ImagePickerController", 250, 132, false},
        {"AlignPickerController", 230, 264, false},      {"ReplacePickerController", 190, 44, false},
    };
    return specs[static_cast<int>(kind)];
}

namespace {

// The label names what a tap would do, not the present state: a setting that is on yields the
// `disable` text.
std::string toggle(const char* key, const char* enable, const char* disable)
{
    return ui::NSLocalizedString(fd::UserDefaults::standardUserDefaults()->boolForKey(key) ? disable : enable, "");
}

// The English text is the lookup key, so rewording a label also changes which translation is
// looked up.
std::vector<std::string> localised(std::initializer_list<const char*> labels)
{
    std::vector<std::string> out;
    for (const char* label : labels)
        out.push_back(ui::NSLocalizedString(label, ""));
    return out;
}

} // namespace

std::vector<std::string> optionPickerLabels(OptionPickerKind kind, const std::function<bool()>& speaking)
{
    switch (kind) {
    case OptionPickerKind::Tools: {
        auto labels = localised({"Take Snapshot", "Show Statistics", "Find & Replace"});
        // The callback is tested first because calling an empty std::function throws; without one
        // the row reads "Read Aloud".
        labels.push_back(ui::NSLocalizedString(speaking && speaking() ? "Cancel Read Aloud" : "Read Aloud", ""));
        labels.push_back(ui::NSLocalizedString("Typewriter Mode", ""));
        labels.push_back(ui::NSLocalizedString("Full Screen View", ""));
        labels.push_back(toggle("zoomEnabled", "Enable Zoom Text", "Disable Zoom Text"));
        labels.push_back(toggle("nightMode", "Enable Sepia Mode", "Disable Sepia Mode"));
        labels.push_back(toggle("wordCounterVisible", "Enable Word Counter", "Disable Word Counter"));
        labels.push_back(toggle("autocorrectEnabled", "Enable Check Spelling", "Disable Check Spelling"));
        // The row follows the key that the smart-quotes toggle flips.
        labels.push_back(toggle("smartQuotesEnabled", "Enable Smart Quotes", "Disable Smart Quotes"));
        // This is row 11, the one for which toolsCodeForRow gives no code; the row after it has
        // code 16.
        labels.push_back(toggle("pageNumbersEnabled", "Enable Page Numbers", "Disable Page Numbers"));
        labels.push_back(ui::NSLocalizedString("Web Research", ""));
        return labels;
    }
    case OptionPickerKind::MagicCursor:
        return localised({"Check Spelling", "Select All", "Select Line", "Select Paragraph", "Select Sentence", "Select to End", "Select to Start",
                          "Go to End", "Go to Start", "Go to Page", "Paste As Plain Text", "Double Space", "Normal Space", "Clear Formatting",
                          "Sort Selection", "Uppercase Selection", "Lowercase Selection", "Capitalize Selection", "Decrease Indent",
                          "Increase Indent"});
    case OptionPickerKind::MiscTools:
        return localised({"Check Spelling", "Paste As Plain Text", "Double Space", "Normal Space", "Clear Formatting", "Sort Selection",
                          "Uppercase Selection", "Lowercase Selection", "Capitalize Selection", "Decrease Indent", "Increase Indent"});
    case OptionPickerKind::FontSize:
        // Left untranslated because the label itself is the callback's argument: "+10" has to
        // arrive as written. The first four are signed, the rest plain sizes.
        return {"+1", "-1", "+10", "-10", "10", "12", "14", "18", "20", "24", "30", "36", "48", "64", "72", "96", "144", "196", "244", "300", "380", "460"};
    case OptionPickerKind::Other:
        return localised({"Default Style", "User Style 1", "User Style 2", "User Style 3", "Numbered List", "Bulleted List", "Highlight Selection",
                          "Highlight Green", "Highlight Red", "Remove Highlight", "Title Style", "Subtitle Style", "Heading 1 Style",
                          "Heading 2 Style", "Subheading 1 Style", "Subheading 2 Style", "Footer Style", "Label Style", "Remove Style"});
    case OptionPickerKind::Image: return localised({"Insert Photo", "Take & Insert Photo"});
    case OptionPickerKind::Align: return localised({"Justify", "Center", "Right", "Left", "Right To Left", "Left To Right"});
    case OptionPickerKind::Replace: return {ui::localizedStringForKey("Replace All", "Replace All", "KestrinUI")};
    }
    // Each enumerator returns above; this gives an empty list for a value cast from outside the
    // enum.
    return {};
}

// Rows 0 to 10 are their own codes, so row 3 gives 3, while row 12 jumps to 16. A row past the
// list is not rejected (13 gives 13), so the caller must pass one that exists.
std::optional<long> toolsCodeForRow(std::size_t row)
{
    if (row == 11)
        return std::nullopt;
    if (row == 12)
        return 16;
    return static_cast<long>(row);
}

namespace {

// Wraps a ready-made GTK widget as a view, so that loadView can hand its scroller to setView.
class PickerListView : public ui::UIView {
public:
    explicit PickerListView(GtkWidget* content) { setContentWidget(content); }
};

// The other-style rows preview their style: font, size and colour through Pango attributes
// (the label's text is never markup).
void previewRow(GtkWidget* label, std::size_t row)
{
    // The row numbers below follow the labels of OptionPickerKind::Other. Rows without a preview
    // (4, 5, 9 and 18) leave the list empty and keep the plain look.
    PangoAttrList* attributes = pango_attr_list_new();
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // An attribute made without a range covers the whole text, and inserting it gives it to the
    // list, so none is freed singly. Pango counts sizes in 1/1024 of a point: 20 becomes 20480.
    auto addFont = [&](const std::string& family, double size, bool bold, bool italic) {
        pango_attr_list_insert(attributes, pango_attr_family_new(family.c_str()));
        pango_attr_list_insert(attributes, pango_attr_size_new(static_cast<int>(size * PANGO_SCALE)));
        if (bold)
            pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (italic)
            pango_attr_list_insert(attributes, pango_attr_style_new(PANGO_STYLE_OBLIQUE));
    };
    // Rows 0 to 3 are the default style and user styles 1 to 3. Row 0 reads the keys without a
    // suffix; row 2 reads "defaultFont2" and "defaultFontColor2".
    if (row <= 3) {
        std::string suffix = row == 0 ? "" : std::to_string(row);
        auto font = defaults->stringForKey("defaultFont" + suffix);
        if (font && !font->empty())
            addFont(*font, 20, false, false);
        GdkRGBA color;
        // A missing or unparsable colour adds no attribute. GdkRGBA channels run from 0 to 1 and
        // Pango's from 0 to 65535, so 0.5 becomes 32767.
        if (auto name = defaults->stringForKey("defaultFontColor" + suffix); name && gdk_rgba_parse(&color, name->c_str()))
            pango_attr_list_insert(attributes, pango_attr_foreground_new(static_cast<guint16>(color.red * 65535), static_cast<guint16>(color.green * 65535),
                                                                         static_cast<guint16>(color.blue * 65535)));
        // White text stays readable on a gainsboro row.
        if (defaults->stringForKey("defaultFontColor" + suffix) == "white")
            gtk_widget_add_css_class(label, "quill-gainsboro");
    } else if (row >= 6 && row <= 8) {
        // Yellow, green and red for rows 6, 7 and 8.
        static const guint16 backgrounds[3][3] = {{65535, 65535, 0}, {0, 65535, 0}, {65535, 0, 0}};
        pango_attr_list_insert(attributes, pango_attr_background_new(backgrounds[row - 6][0], backgrounds[row - 6][1], backgrounds[row - 6][2]));
    } else if (row >= 10 && row <= 17) {
        // One entry for each row from 10 to 17, indexed by row - 10: row 12, "Heading 1 Style",
        // takes the third, size 20 in bold. The range test above and the table must change
        // together, or the index runs past the end.
        static const struct {
            double size;
            bool bold, italic;
        } headings[] = {{32, true, false}, {26, false, false}, {20, true, false}, {18, true, false}, {16, false, false}, {12, false, false}, {9, false, false}, {22, false, true}};
        const auto& h = headings[row - 10];
        addFont("Helvetica", h.size, h.bold, h.italic);
        // This override lasts because fill sets the alignment common to the rows before it calls
        // previewRow.
        if (row == 17)
            gtk_label_set_xalign(GTK_LABEL(label), 0.5f);
    }
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    // The label holds its own reference to the list, so only the one made here is dropped.
    pango_attr_list_unref(attributes);
}

} // namespace

OptionPickerController::OptionPickerController(OptionPickerKind kind, Tapped tapped, std::function<bool()> speaking)
    : kind_(kind), tapped_(std::move(tapped)), speaking_(std::move(speaking))
{
    const auto& spec = optionPickerSpec(kind);
    setPreferredContentSize({spec.width, spec.height});
    setModalPresentationStyle(ui::UIModalPresentationStyle::Popover);
    // Uses the member, since the parameter `speaking` has been moved from by now. Filling options_
    // here lets options() and tapRow work before a view is loaded.
    options_ = optionPickerLabels(kind, speaking_);
}

void OptionPickerController::tapRow(std::size_t row)
{
    // Both tests are needed: clearDelegate leaves tapped_ empty, and a GTK row index of -1 turns
    // into the largest size_t, which the range test rejects.
    if (row < options_.size() && tapped_)
        tapped_(row, options_[row]);
}

void OptionPickerController::loadView()
{
    GtkWidget* scroller = gtk_scrolled_window_new();
    list_ = gtk_list_box_new();
    // Rows act like buttons: nothing stays selected, and one click activates.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_NONE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list_), TRUE);
    // The handler is a plain C function and cannot capture, so the controller travels as the user
    // data.
    g_signal_connect(list_, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
                         static_cast<OptionPickerController*>(self)->tapRow(static_cast<std::size_t>(gtk_list_box_row_get_index(row)));
                     }),
                     this);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list_);
    // Only the height scrolls. With the horizontal policy at never, a label wider than the
    // requested width widens the scroller instead of being cut off.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    const auto& spec = optionPickerSpec(kind_);
    gtk_widget_set_size_request(scroller, static_cast<int>(spec.width), static_cast<int>(spec.height));
    setView(std::make_shared<PickerListView>(scroller));
    // Has to follow the creation of list_, because fill returns at once while it is null.
    fill();
}

void OptionPickerController::viewWillAppear(bool animated)
{
    ui::UIViewController::viewWillAppear(animated);
    // These two kinds depend on settings that may have changed since the last fill: the tools
    // labels name toggles, and the other-style rows preview saved fonts and colours. The remaining
    // kinds have fixed labels and keep their rows.
    if (kind_ == OptionPickerKind::Tools || kind_ == OptionPickerKind::Other) {
        options_ = optionPickerLabels(kind_, speaking_);
        fill();
    }
}

void OptionPickerController::fill()
{
    if (!list_)
        return;
    // Removes the first child until none is left, so a refill replaces the rows instead of adding
    // to them.
    while (GtkWidget* child = gtk_widget_get_first_child(list_))
        gtk_list_box_remove(GTK_LIST_BOX(list_), child);
    bool centred = optionPickerSpec(kind_).centred;
    bool dark = platform::kestrin::UIThemes::isDarkTheme();
    for (std::size_t row = 0; row < options_.size(); ++row) {
        GtkWidget* label = gtk_label_new(options_[row].c_str());
        gtk_label_set_xalign(GTK_LABEL(label), centred ? 0.5f : 0.0f);
        gtk_widget_set_margin_start(label, 12);
        gtk_widget_set_margin_end(label, 12);
        gtk_widget_set_margin_top(label, 8);
        gtk_widget_set_margin_bottom(label, 8);
        if (kind_ == OptionPickerKind::Other)
            previewRow(label, row);
        if (dark)
            gtk_widget_add_css_class(label, "quill-dark-row");
        // The list box wraps each label in a row of its own. Appending in order keeps that row's
        // index equal to the index in options_, which tapRow relies on.
        gtk_list_box_append(GTK_LIST_BOX(list_), label);
    }
}

std::shared_ptr<OptionPickerController> presentOptionPicker(ui::UIViewController& presenter, OptionPickerKind kind,
                                                            OptionPickerController::Tapped tapped, const std::shared_ptr<ui::UIView>& sourceView,
                                                            std::function<bool()> speaking)
{
    auto picker = std::make_shared<OptionPickerController>(kind, std::move(tapped), std::move(speaking));
    // The arrow and anchor are set before presenting, so the popover opens with them in place. The
    // anchor rectangle is the whole source view in its own coordinates; without a source view none
    // is set here.
    if (auto* popover = picker->popoverPresentationController()) {
        popover->setPermittedArrowDirections(ui::UIPopoverArrowDirectionDown);
        if (sourceView) {
            popover->setSourceView(sourceView);
            popover->setSourceRect(sourceView->bounds());
        }
    }
    presenter.presentViewController(picker, true, nullptr);
    return picker;
}

} // namespace quill
