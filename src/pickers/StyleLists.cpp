/*
 * Builds GTK lists from name tables and font names, marks the current choice with a check, and
 * reports each accepted choice to a delegate. The shared list controller makes its rows once in
 * loadView and afterwards only rewrites their check labels, so a row's position in the list box
 * must stay equal to its index in the name vector. A tap runs from the row-activated signal to
 * tapRow, which stores the choice, tells the delegate and then refreshes the checks. The face list
 * reports to the family list, which passes the font on to its own delegate. The margins screen
 * works differently: it holds four stepper controls and forwards each value change with the
 * control's index.
 */
#include "pickers/TextStylePicker.h"

#include "platform/graphics/UIFontFontTraits.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UINavigationController.h"
#include "rivlet/entities/UIColorHTML.h"

#include <algorithm>
#include <cassert>

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

// The lists the text-style popover pushes: font families and faces, text and paper colours,
// paper sizes and print margins.
namespace quill {

namespace gr = platform::graphics;
namespace ui = platform::ui;

// The order here is the order on screen, since the colour list does not sort: fourteen common
// colours come first, then the rest alphabetically. The table is built on the first call and lives
// until the program ends, so the returned reference stays valid.
const std::vector<std::string>& textColourNames()
{
    static const std::vector<std::string> names = {
        "black", "darkgray", "gray", "lightgray", "white", "blue", "red", "green", "cyan", "orange", "purple", "brown", "yellow", "magenta",
        "antiquewhite", "aqua", "aquamarine", "beige", "bisque", "blanchedalmond", "blueviolet", "burlywood", "cadetblue", "chartreuse",
        "chocolate", "coral", "cornflowerblue", "cornsilk", "crimson", "darkblue", "darkcyan", "darkgoldenrod", "darkgreen", "darkkhaki",
        "darkmagenta", "darkolivegreen", "darkorange", "darkorchid", "darkred", "darksalmon", "darkseagreen", "darkslateblue", "darkslategray",
        "darkturquoise", "darkviolet", "deeppink", "deepskyblue", "dimgray", "dodgerblue", "firebrick", "forestgreen", "fuchsia", "gainsboro",
        "gold", "goldenrod", "greenyellow", "hotpink", "indianred", "indigo", "khaki", "lavender", "lawngreen", "lemonchiffon", "lightblue",
        "lightcoral", "lightcyan", "lightgreen", "lightpink", "lightsalmon", "lightseagreen", "lightskyblue", "lightslategray", "lightsteelblue",
        "lime", "limegreen", "maroon", "mediumaquamarine", "mediumblue", "mediumorchid", "mediumpurple", "mediumseagreen", "mediumslateblue",
        "mediumspringgreen", "mediumturquoise", "mediumvioletred", "midnightblue", "mistyrose", "moccasin", "navajowhite", "navy", "olive",
        "olivedrab", "orangered", "orchid", "palegoldenrod", "palegreen", "paleturquoise", "palevioletred", "papayawhip", "peachpuff", "peru",
        "pink", "plum", "powderblue", "rosybrown", "royalblue", "saddlebrown", "salmon", "sandybrown", "seagreen", "sienna", "silver", "skyblue",
        "slateblue", "slategray", "springgreen", "steelblue", "tan", "teal", "thistle", "tomato", "turquoise", "violet", "wheat", "yellowgreen"};
    return names;
}

// Derived from the text colours, so a name added there appears here too. Each extra "grey"
// spelling follows its "gray" twin, which moves later rows down by one and then by two; a row
// index from one list therefore does not fit the other.
const std::vector<std::string>& paperColourNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const auto& name : textColourNames()) {
            out.push_back(name);
            if (name == "darkslategray")
                out.push_back("darkslategrey");
            else if (name == "dimgray")
                out.push_back("dimgrey");
        }
        return out;
    }();
    return names;
}

// These strings are both the row order and the exact values handed to the delegate's
// didSelectSize, so changing a spelling changes what the delegate receives.
const std::vector<std::string>& paperSizeNames()
{
    static const std::vector<std::string> names = {
        "Letter", "Letter Landscape", "Government Letter", "Legal", "Legal Landscape", "Junior Legal", "Junior Legal Landscape", "Ledger",
        "Ledger Landscape", "Tabloid", "Tabloid Landscape", "A0", "A1", "A2", "A3", "A3 Landscape", "A4", "A4 Landscape", "A5", "A5 Landscape",
        "A6", "A7", "A8", "A9", "A10", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9", "B10", "C0", "C1", "C2", "C3", "C4", "C5", "C6",
        "C7", "C8", "C9", "C10", "Japanese B0", "Japanese B1", "Japanese B2", "Japanese B3", "Japanese B3 Landscape", "Japanese B4",
        "Japanese B4 Landscape", "Japanese B5", "Japanese B5 Landscape", "Japanese B6", "Japanese B7", "Japanese B8", "Japanese B9",
        "Japanese B10", "Japanese B11", "Japanese B12", "DL Envelope", "DL Envelope Landscape"};
    return names;
}

namespace {

const char* const checkMark = "\u2714";

// Wraps a finished GTK widget as a view, because setView is given a view object and not a bare
// widget.
class ContentView : public ui::UIView {
public:
    explicit ContentView(GtkWidget* content) { setContentWidget(content); }
};

// Localised comparison without regard to case (secondary strength: accents count, case not).
void sortLocalised(std::vector<std::string>& names)
{
    // ICU calls do nothing when the status they receive already holds a failure, so it has to
    // start at zero.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !collator) {
        // Without a collator the names are sorted by byte value, which puts "Zebra" before "apple"
        // but still gives a fixed order.
        std::sort(names.begin(), names.end());
        return;
    }
    collator->setStrength(icu::Collator::SECONDARY);
    // Names that differ only in case compare as equal at this strength; the stable sort keeps them
    // in the order in which they came.
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        // Each comparison gets a fresh code, so that one failure cannot disable the comparisons
        // after it.
        UErrorCode error = U_ZERO_ERROR;
        return collator->compareUTF8(a, b, error) == UCOL_LESS;
    });
}

// Makes the empty check column of a row. The fixed width of 25 keeps the names aligned whether or
// not a check is shown, and the widget name "check" is what reloadData searches for, so the two
// must change together.
GtkWidget* checkLabel()
{
    GtkWidget* check = gtk_label_new("");
    gtk_widget_set_size_request(check, 25, -1);
    gtk_widget_set_name(check, "check");
    PangoAttrList* attributes = pango_attr_list_new();
    // Absolute sizes are given in Pango units, 1024 to a device unit: 24 becomes 24576.
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(24 * PANGO_SCALE));
    gtk_label_set_attributes(GTK_LABEL(check), attributes);
    // The label holds its own reference to the list, so the one made here is given up.
    pango_attr_list_unref(attributes);
    return check;
}

// A row's horizontal box with its margins.
GtkWidget* rowBox(int start, int end)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    gtk_widget_set_margin_start(box, start);
    gtk_widget_set_margin_end(box, end);
    gtk_widget_set_margin_top(box, 5);
    gtk_widget_set_margin_bottom(box, 5);
    return box;
}

// A null family keeps the theme's font. The label takes all spare width, which pushes a widget
// appended after it to the row's far edge, and a name too long for the row ends in an ellipsis
// instead of widening it.
GtkWidget* nameLabel(const std::string& name, const char* family, double size)
{
    GtkWidget* label = gtk_label_new(name.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    PangoAttrList* attributes = pango_attr_list_new();
    if (family)
        pango_attr_list_insert(attributes, pango_attr_family_new(family));
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
    gtk_label_set_attributes(GTK_LABEL(label), attributes);
    pango_attr_list_unref(attributes);
    return label;
}

// Depth-first search that tests the root itself before its children and returns the first match,
// or null. It has to go deep because in a colour row the check sits inside an overlay inside the
// box.
GtkWidget* findNamed(GtkWidget* root, const char* name)
{
    if (g_strcmp0(gtk_widget_get_name(root), name) == 0)
        return root;
    for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
        if (GtkWidget* found = findNamed(child, name))
            return found;
    return nullptr;
}

} // namespace

// ---- The common list ------------------------------------------------------------------------

StyleListController::StyleListController(std::string title)
{
    setTitle(ui::NSLocalizedString(title.c_str(), ""));
    setPreferredContentSize({320, 575});
}

// Returns the lowest checked row. Several rows can be checked in a colour list: with "aqua"
// selected, the result is row 8, "cyan", and not row 15, "aqua".
std::optional<std::size_t> StyleListController::checkedRow() const
{
    for (std::size_t i = 0; i < numberOfRows(); ++i)
        if (rowIsChecked(i))
            return i;
    return std::nullopt;
}

void StyleListController::loadView()
{
    list_ = gtk_list_box_new();
    // The check label shows the choice, so GTK's own selection highlight is turned off; rows still
    // send row-activated.
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_NONE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list_), TRUE);
    // The plus sign turns the captureless lambda into the plain function pointer that the C
    // callback needs. The controller is passed as a raw pointer, so it must outlive the list's
    // signals. The result of tapRow is not used here.
    g_signal_connect(list_, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
                         static_cast<StyleListController*>(self)->tapRow(static_cast<std::size_t>(gtk_list_box_row_get_index(row)));
                     }),
                     this);
    bool dark = platform::kestrin::UIThemes::isDarkTheme();
    for (std::size_t i = 0; i < numberOfRows(); ++i) {
        GtkWidget* row = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), makeRow(i));
        if (dark)
            gtk_widget_add_css_class(row, "quill-dark-row");
        gtk_list_box_append(GTK_LIST_BOX(list_), row);
    }
    // The rows are made with blank checks, so this first refresh must come after all of them are
    // in the list.
    reloadData();
    GtkWidget* scroller = gtk_scrolled_window_new();
    // With no horizontal scrolling the rows must fit the width, which the ellipsis in nameLabel
    // makes possible.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list_);
    gtk_widget_set_size_request(scroller, 320, 520);
    setView(std::make_shared<ContentView>(scroller));
}

GtkWidget* StyleListController::makeRow(std::size_t index)
{
    GtkWidget* box = rowBox(15, 0);
    gtk_box_append(GTK_BOX(box), checkLabel());
    gtk_box_append(GTK_BOX(box), nameLabel(rowName(index), nullptr, 18));
    return box;
}

// The check follows the choice.
void StyleListController::reloadData()
{
    // The list does not exist before loadView. A choice made earlier is only stored, and
    // loadView's own refresh shows it later.
    if (!list_)
        return;
    std::size_t i = 0;
    // The counter advances with the sibling walk, so it equals the row index. The range test comes
    // before rowIsChecked because the font and colour versions use at(), which throws past the
    // end.
    for (GtkWidget* row = gtk_widget_get_first_child(list_); row; row = gtk_widget_get_next_sibling(row), ++i)
        if (GtkWidget* check = findNamed(row, "check"))
            gtk_label_set_text(GTK_LABEL(check), i < numberOfRows() && rowIsChecked(i) ? checkMark : "");
}

// ---- Font families and faces ----------------------------------------------------------------

CMFontSelectTableViewController::CMFontSelectTableViewController(gr::UIFont font) : StyleListController("Fonts"), selectedFont(std::move(font))
{
    fontFamilyNames = gr::UIFont::familyNames();
    sortLocalised(fontFamilyNames);
}

// The family is compared and not the face, so choosing another face of the same family leaves the
// check where it is.
bool CMFontSelectTableViewController::rowIsChecked(std::size_t index) const { return selectedFont.familyName() == fontFamilyNames.at(index); }

// A family with a single face offers nothing further to choose, so at least two are required. An
// index past the end gives false, which lets showFaces rely on this one test for its range check.
bool CMFontSelectTableViewController::hasFaces(std::size_t index) const
{
    return index < fontFamilyNames.size() && gr::UIFont::fontNamesForFamilyName(fontFamilyNames[index]).size() >= 2;
}

GtkWidget* CMFontSelectTableViewController::makeRow(std::size_t index)
{
    GtkWidget* box = rowBox(10, 6);
    gtk_box_append(GTK_BOX(box), checkLabel());
    // Each family name is drawn in its own family, so the list doubles as a preview.
    gtk_box_append(GTK_BOX(box), nameLabel(fontFamilyNames[index], fontFamilyNames[index].c_str(), 18));
    if (hasFaces(index)) {
        GtkWidget* detail = gtk_button_new_from_icon_name("view-more-symbolic");
        gtk_widget_add_css_class(detail, "flat");
        gtk_widget_set_name(detail, "faces");
        // The index is stored in the pointer value itself, so there is nothing to allocate or
        // free. Index 0 is stored as a null pointer and reads back as 0, which is still the right
        // row.
        g_object_set_data(G_OBJECT(detail), "quill-index", GSIZE_TO_POINTER(index));
        g_signal_connect(detail, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer self) {
                             static_cast<CMFontSelectTableViewController*>(self)->showFaces(
                                 GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(button), "quill-index")));
                         }),
                         this);
        gtk_box_append(GTK_BOX(box), detail);
    }
    return box;
}

// Chooses a family at the current point size, so a 14-point selection stays at 14 points. The
// result tells whether the choice was accepted; on false the selection, the delegate and the
// checks are untouched.
bool CMFontSelectTableViewController::tapRow(std::size_t index)
{
    if (index >= fontFamilyNames.size())
        return false;
    // A family that names no font passes nothing on.
    auto font = gr::UIFont::fontWithName(fontFamilyNames[index], selectedFont.pointSize());
    if (!font)
        return false;
    // Stored before the delegate is told and before the refresh, because rowIsChecked reads this
    // field.
    selectedFont = *font;
    if (delegate)
        delegate->didSelectFont(selectedFont);
    reloadData();
    return true;
}

// Opens the faces of one family, or returns null when there are fewer than two. The new list is
// returned even without a navigation controller, in which case nothing is pushed.
std::shared_ptr<CMFontStyleSelectTableViewController> CMFontSelectTableViewController::showFaces(std::size_t index)
{
    if (!hasFaces(index))
        return nullptr;
    auto faces = std::make_shared<CMFontStyleSelectTableViewController>(fontFamilyNames[index], selectedFont);
    // The face list reports back through this pointer, so the family list has to outlive it.
    faces->delegate = this;
    if (auto* navigation = navigationController())
        navigation->pushViewController(faces, true);
    return faces;
}

// Called by the face list when a face is tapped. The font already has its size and is passed on
// unchanged; the refresh then moves the check to that face's family.
void CMFontSelectTableViewController::fontStyleSelectTableViewController(const gr::UIFont& font)
{
    selectedFont = font;
    if (delegate)
        delegate->didSelectFont(font);
    reloadData();
}

// The base class is initialised before the members, so it copies the family name for the title
// before the name is moved into the field. From then on only fontFamilyName may be read, as the
// parameter has been emptied.
CMFontStyleSelectTableViewController::CMFontStyleSelectTableViewController(std::string family, gr::UIFont font)
    : StyleListController(family), fontFamilyName(std::move(family)), selectedFont(std::move(font))
{
    assert(!fontFamilyName.empty());
    fontNames = gr::UIFont::fontNamesForFamilyName(fontFamilyName);
    sortLocalised(fontNames);
}

// Here the exact face name counts, so no row is checked while the selected font belongs to another
// family.
bool CMFontStyleSelectTableViewController::rowIsChecked(std::size_t index) const { return selectedFont.fontName() == fontNames.at(index); }

GtkWidget* CMFontStyleSelectTableViewController::makeRow(std::size_t index)
{
    GtkWidget* box = rowBox(10, 0);
    gtk_box_append(GTK_BOX(box), checkLabel());
    GtkWidget* name = nameLabel(fontNames[index], fontFamilyName.c_str(), 18);
    // The face's own weight and slope.
    if (auto face = gr::UIFont::fontWithName(fontNames[index], 18)) {
        PangoAttrList* attributes = gtk_label_get_attributes(GTK_LABEL(name));
        // The label only lends its attribute list, so a copy is extended and set again, which
        // keeps the family and size. Copy or new, one reference is owned here and released once
        // below.
        attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
        if (gr::isBold(*face))
            pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (gr::isItalic(*face))
            pango_attr_list_insert(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC));
        gtk_label_set_attributes(GTK_LABEL(name), attributes);
        pango_attr_list_unref(attributes);
    }
    gtk_box_append(GTK_BOX(box), name);
    return box;
}

// Like the family list's tap, it keeps the point size and changes nothing when the index is out of
// range or the face names no font. The family list is updated through the delegate before the
// checks here are redrawn.
bool CMFontStyleSelectTableViewController::tapRow(std::size_t index)
{
    if (index >= fontNames.size())
        return false;
    auto font = gr::UIFont::fontWithName(fontNames[index], selectedFont.pointSize());
    if (!font)
        return false;
    selectedFont = *font;
    if (delegate)
        delegate->fontStyleSelectTableViewController(selectedFont);
    reloadData();
    return true;
}

// The checked face is scrolled into the middle.
void CMFontStyleSelectTableViewController::viewDidAppear(bool animated)
{
    StyleListController::viewDidAppear(animated);
    auto checked = checkedRow();
    // There is nothing to scroll to when the selected font is not among these faces or the view
    // has not been built.
    if (!checked || !list_)
        return;
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), static_cast<int>(*checked));
    GtkWidget* scroller = gtk_widget_get_ancestor(list_, GTK_TYPE_SCROLLED_WINDOW);
    graphene_rect_t bounds;
    // The bounds are measured against the list, which is the scrolled content, so they do not
    // depend on the current scroll position.
    if (row && scroller && gtk_widget_compute_bounds(GTK_WIDGET(row), list_, &bounds)) {
        GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scroller));
        // Puts the row's centre at the centre of the visible page. A row at 900 with height 40 and
        // a page of 520 gives 900 + 20 - 260 = 660.
        double middle = bounds.origin.y + bounds.size.height / 2 - gtk_adjustment_get_page_size(adjustment) / 2;
        // The adjustment clamps the value to its range, so a row near the top, whose result would
        // be negative, just leaves the list at its start.
        gtk_adjustment_set_value(adjustment, middle);
    }
}

// ---- Colours --------------------------------------------------------------------------------

CMColourSelectTableViewController::CMColourSelectTableViewController(bool paper, std::string selected)
    : StyleListController(paper ? "Paper Color" : "Text Color"), availableColours(paper ? paperColourNames() : textColourNames()),
      selectedColour(std::move(selected)), paper_(paper)
{
}

// Compared as colours: "aqua" and "cyan" are the same row; a name without a colour matches nothing.
bool CMColourSelectTableViewController::rowIsChecked(std::size_t index) const
{
    auto chosen = gr::colorWithHTMLName(selectedColour);
    auto row = gr::colorWithHTMLName(availableColours.at(index));
    // Both colours must be present before either is read, since reading an empty optional is
    // undefined.
    return chosen && row && *chosen == *row;
}

GtkWidget* CMColourSelectTableViewController::makeRow(std::size_t index)
{
    GtkWidget* box = rowBox(10, 10);
    auto swatch = std::make_shared<CMColourBlockView>();
    // A name without a colour still gets a row; its swatch is drawn black.
    swatch->setColour(gr::colorWithHTMLName(availableColours[index]));
    gtk_widget_set_size_request(swatch->contentWidget(), 130, 30);
    GtkWidget* overlay = gtk_overlay_new();
    gtk_overlay_set_child(GTK_OVERLAY(overlay), swatch->widget());
    // The view lives as long as its row.
    g_object_set_data_full(G_OBJECT(overlay), "quill-swatch", new std::shared_ptr<CMColourBlockView>(swatch),
                           +[](gpointer data) { delete static_cast<std::shared_ptr<CMColourBlockView>*>(data); });
    GtkWidget* check = checkLabel();
    gtk_widget_set_halign(check, GTK_ALIGN_START);
    gtk_widget_set_margin_start(check, 5);
    // Setting attributes replaces the whole list, so the check's own list is copied first to keep
    // its size of 24 while the white is added.
    PangoAttrList* white = pango_attr_list_copy(gtk_label_get_attributes(GTK_LABEL(check)));
    // Pango colour channels have 16 bits, so 65535 is full intensity.
    pango_attr_list_insert(white, pango_attr_foreground_new(65535, 65535, 65535));
    gtk_label_set_attributes(GTK_LABEL(check), white);
    pango_attr_list_unref(white);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), check);
    gtk_box_append(GTK_BOX(box), overlay);
    gtk_box_append(GTK_BOX(box), nameLabel(availableColours[index], nullptr, 14));
    return box;
}

// Stores the name that was tapped and not its colour, so the delegate gets "aqua" when that row is
// tapped, although "cyan" becomes checked as well. The paper flag given to the constructor decides
// which of the two delegate methods hears of it.
bool CMColourSelectTableViewController::tapRow(std::size_t index)
{
    if (index >= availableColours.size())
        return false;
    selectedColour = availableColours[index];
    if (delegate) {
        if (paper_)
            delegate->didSelectBackgroundColour(selectedColour);
        else
            delegate->didSelectColour(selectedColour);
    }
    reloadData();
    return true;
}

// ---- Paper sizes ----------------------------------------------------------------------------

PageSizeSelectTableViewController::PageSizeSelectTableViewController(std::string selected)
    : StyleListController("Paper Sizes"), availableSizes(paperSizeNames()), selectedSize(std::move(selected))
{
}

// No lookup can fail here, so an index past the end is the only reason to refuse a tap.
bool PageSizeSelectTableViewController::tapRow(std::size_t index)
{
    if (index >= availableSizes.size())
        return false;
    selectedSize = availableSizes[index];
    if (delegate)
        delegate->didSelectSize(selectedSize);
    reloadData();
    return true;
}

// ---- Print margins --------------------------------------------------------------------------

PaperMarginsPickerViewController::PaperMarginsPickerViewController(double left, double right, double top, double bottom)
{
    setTitle(ui::NSLocalizedString("Print Margins", ""));
    setPreferredContentSize({320, 585});
    // The three arrays run in parallel as left, right, top, bottom. The same order is used for the
    // titles in loadView and for the index sent to the delegate, 0 for left up to 3 for bottom, so
    // it has to change everywhere at once.
    const double values[] = {left, right, top, bottom};
    const double low[] = {0, 2, 0.25, 0.25};
    const double high[] = {7, 8.5, 10, 10};
    for (std::size_t i = 0; i < 4; ++i) {
        controls_[i] = std::make_shared<CMUpDownControlFloat>();
        controls_[i]->minimumAllowedValue = low[i];
        controls_[i]->maximumAllowedValue = high[i];
        // A plain field assignment sends no value-changed event, so the delegate hears only of
        // later steps.
        controls_[i]->valueLS = values[i];
        // The index is captured by value because the loop variable is gone when the event arrives.
        // The delegate is looked up at that moment, so it can be set after construction, and the
        // value read is the one after the step.
        controls_[i]->addTarget(
            [this, i](ui::UIControl&) {
                if (delegate)
                    delegate->paperMarginChanged(static_cast<long>(i), controls_[i]->valueLS);
            },
            ui::UIControlEventValueChanged);
    }
}

// Only places the controls that the constructor made; their values exist before the view does, and
// the controller keeps owning them through controls_.
void PaperMarginsPickerViewController::loadView()
{
    static const char* const titles[] = {"Left", "Right", "Top", "Bottom"};
    GtkWidget* list = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
    gtk_widget_add_css_class(list, "boxed-list");
    bool dark = platform::kestrin::UIThemes::isDarkTheme();
    for (std::size_t i = 0; i < 4; ++i) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        gtk_widget_set_margin_start(box, 12);
        gtk_widget_set_margin_end(box, 12);
        gtk_widget_set_margin_top(box, 6);
        gtk_widget_set_margin_bottom(box, 6);
        GtkWidget* label = gtk_label_new(ui::NSLocalizedString(titles[i], "").c_str());
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_hexpand(label, TRUE);
        gtk_box_append(GTK_BOX(box), label);
        gtk_box_append(GTK_BOX(box), controls_[i]->widget());
        GtkWidget* row = gtk_list_box_row_new();
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
        // The row itself does nothing when pressed; only the stepper inside it reacts.
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), FALSE);
        if (dark)
            gtk_widget_add_css_class(row, "quill-dark-row");
        gtk_list_box_append(GTK_LIST_BOX(list), row);
    }
    gtk_widget_set_margin_start(list, 8);
    gtk_widget_set_margin_end(list, 8);
    gtk_widget_set_margin_top(list, 8);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
    gtk_widget_set_size_request(scroller, 320, 500);
    setView(std::make_shared<ContentView>(scroller));
}

} // namespace quill
