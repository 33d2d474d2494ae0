/*
 * Builds and runs the text style popover, a table of rows for font, colours, paper and spacing,
 * and saves the chosen values as the default style or as one of three user styles. The selected...
 * fields hold the current choice: loadView makes the controls and rows, and viewDidLoad then fills
 * them from those fields. A stepper or a pushed list changes its field first and then tells the
 * delegate. The "Set as" rows write the fields to the user defaults, and relabel reads the saved
 * font and colour back by key to draw the row's title. While the default switch is on, the other
 * rows are dimmed and selectRow refuses them.
 */
#include "pickers/TextStylePicker.h"

#include "editor/StyleRecords.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UINavigationItem.h"
#include "rivlet/entities/UIColorHTML.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
namespace ui = platform::ui;

namespace {

std::shared_ptr<fd::UserDefaults> store() { return fd::UserDefaults::standardUserDefaults(); }

bool isPhone() { return ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Phone; }

// Indexed by style number, 0 for the default style and 1 to 3 for the user styles. setAsLabels_
// and relabel use the same numbers.
const char* const setAsTitles[] = {"Set as Default Style", "Set as User Style 1", "Set as User Style 2", "Set as User Style 3"};

// The text returned is the untranslated lookup key. Callers pass it through NSLocalizedString, so
// a changed string here also needs its translations changed.
std::string rowTitleText(TextStyleRow row)
{
    switch (row) {
    case TextStyleRow::DefaultSwitch: return "Default Style";
    case TextStyleRow::Font: return "Font";
    case TextStyleRow::FontSize: return "Size";
    case TextStyleRow::TextColour: return "Text Color";
    case TextStyleRow::PaperColour: return "Paper Color";
    case TextStyleRow::PaperSize: return "Paper Size";
    case TextStyleRow::PrintMargins: return "Print Margins";
    case TextStyleRow::LineSpacing: return "Line Spacing";
    case TextStyleRow::ParagraphSpacing: return "Spacing After";
    case TextStyleRow::ParagraphSpacingBefore: return "Spacing Before";
    case TextStyleRow::FirstLineIndent: return "First Line Indent";
    case TextStyleRow::SetAsDefault: return setAsTitles[0];
    case TextStyleRow::SetAsUser1: return setAsTitles[1];
    case TextStyleRow::SetAsUser2: return setAsTitles[2];
    case TextStyleRow::SetAsUser3: return setAsTitles[3];
    case TextStyleRow::Reset: return "Reset to Built-in Style";
    }
    return {};
}

// These rows carry their control in the row itself and open no further list, so loadView gives
// them no disclosure arrow.
bool isStepperRow(TextStyleRow row)
{
    return row == TextStyleRow::FontSize || row == TextStyleRow::LineSpacing || row == TextStyleRow::ParagraphSpacing ||
           row == TextStyleRow::ParagraphSpacingBefore || row == TextStyleRow::FirstLineIndent;
}

// A range test on the enumerators: the rows from Font to FirstLineIndent must stay next to each
// other in the enum, with no row of another section between them.
bool isSection1(TextStyleRow row) { return row >= TextStyleRow::Font && row <= TextStyleRow::FirstLineIndent; }

// Gives the style number of a "Set as" row, so SetAsUser2 becomes 2. This needs the four
// enumerators to be consecutive and in this order. Other rows give a number outside 0 to 3, which
// loadView uses to tell them apart.
int setAsStyle(TextStyleRow row) { return static_cast<int>(row) - static_cast<int>(TextStyleRow::SetAsDefault); }

// Wraps a finished GTK widget as a view, the form that setView takes.
class ContentView : public ui::UIView {
public:
    explicit ContentView(GtkWidget* content) { setContentWidget(content); }
};

// A label's text in a family, at a size and in a colour, through text attributes (never markup).
void styleLabel(GtkLabel* label, const std::optional<std::string>& family, double size, const std::optional<std::string>& colour)
{
    // The list takes ownership of each attribute inserted, so only the list itself has to be
    // released at the end.
    PangoAttrList* attributes = pango_attr_list_new();
    if (family)
        pango_attr_list_insert(attributes, pango_attr_family_new(family->c_str()));
    // An absolute size is not scaled by the screen's font resolution. Pango counts in 1024ths, so
    // 17 becomes 17408.
    pango_attr_list_insert(attributes, pango_attr_size_new_absolute(static_cast<int>(size * PANGO_SCALE)));
    double r, g, b, a;
    // Without a colour name, or with one that gives no RGB colour, the attribute is left out and
    // the label keeps the colour of its theme. Components from 0 to 1 are stretched to 16 bits, so
    // 0.5 becomes 32767.
    if (auto colour_ = colour ? gr::colorWithHTMLName(*colour) : std::nullopt; colour_ && colour_->getRed(&r, &g, &b, &a))
        pango_attr_list_insert(attributes, pango_attr_foreground_new(static_cast<guint16>(r * 65535), static_cast<guint16>(g * 65535),
                                                                     static_cast<guint16>(b * 65535)));
    // The label keeps its own reference to the list, so the local one is dropped on the next line.
    gtk_label_set_attributes(label, attributes);
    pango_attr_list_unref(attributes);
}

// Makes a row with its title at the start. `title` is translated here, so callers pass the
// untranslated text. The caller appends the row's controls to the box afterwards.
GtkWidget* rowBox(const std::string& title, GtkWidget** titleLabel = nullptr)
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_start(box, 12);
    gtk_widget_set_margin_end(box, 12);
    gtk_widget_set_margin_top(box, 6);
    gtk_widget_set_margin_bottom(box, 6);
    GtkWidget* label = gtk_label_new(ui::NSLocalizedString(title.c_str(), "").c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    // The title takes up the spare width, which pushes whatever is appended later to the far end
    // of the row.
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(box), label);
    if (titleLabel)
        *titleLabel = label;
    return box;
}

GtkWidget* disclosure()
{
    GtkWidget* image = gtk_image_new_from_icon_name("go-next-symbolic");
    gtk_widget_add_css_class(image, "dim-label");
    // setRowEnabled finds the arrow by this name when it hides or shows it, so both places must
    // use the same string.
    gtk_widget_set_name(image, "disclosure");
    return image;
}

} // namespace

// ---- The popover ----------------------------------------------------------------------------

CMTextStylePickerViewController::CMTextStylePickerViewController() : selectedFont("Helvetica", "Helvetica", 12)
{
    setModalPresentationStyle(ui::UIModalPresentationStyle::Popover);
}

// The picker has to be owned by a shared pointer, because loadView and viewDidLoad ask sharedAs
// for one to itself.
std::shared_ptr<CMTextStylePickerViewController> CMTextStylePickerViewController::textStylePickerViewController()
{
    return std::make_shared<CMTextStylePickerViewController>();
}

// May be called before the view is loaded: the field keeps the colour, and viewDidLoad paints the
// block from it. Unlike didSelectColour, this does not tell the delegate.
void CMTextStylePickerViewController::setSelectedTextColour(const std::string& colour)
{
    selectedTextColour = colour;
    if (colourView_)
        colourView_->setColour(gr::colorWithHTMLName(colour));
}

// The controls are made before the table, because the rows take in their widgets. The label
// pointers and rows_ are filled along the way, and the methods that refresh or dim rows depend on
// them.
void CMTextStylePickerViewController::loadView()
{
    fontSizeControl_ = std::make_shared<CMUpDownControl>();
    paragraphSpacingControl_ = std::make_shared<CMUpDownControl>();
    paragraphSpacingBeforeControl_ = std::make_shared<CMUpDownControl>();
    lineSpacingControl_ = std::make_shared<CMUpDownControlFloat>();
    firstLineIndentControl_ = std::make_shared<CMUpDownControlFloat>();
    colourView_ = std::make_shared<CMColourBlockView>();
    bgcolourView_ = std::make_shared<CMColourBlockView>();
    colourView_->setCornerRadius(4);
    bgcolourView_->setCornerRadius(4);
    defaultSettingsSwitch_ = std::make_shared<ui::UISwitch>();

    // The picker owns its controls and the controls own these handlers. A strong pointer in a
    // handler would close the circle, and the picker would never be freed.
    std::weak_ptr<CMTextStylePickerViewController> weak = sharedAs<CMTextStylePickerViewController>();
    // Turns an action on the picker into a control handler that does nothing once the picker is
    // gone.
    auto on = [weak](auto action) {
        return [weak, action](ui::UIControl&) {
            if (auto self = weak.lock())
                action(*self);
        };
    };
    // The handlers below share one order: copy the control's value into the field, then tell the
    // delegate, so that a delegate which looks at the picker finds the new value. Here the font is
    // remade at the new size and keeps its face.
    fontSizeControl_->addTarget(on([](CMTextStylePickerViewController& p) {
                                    p.selectedFont = p.selectedFont.fontWithSize(static_cast<double>(p.fontSizeControl_->value));
                                    if (p.delegate)
                                        p.delegate->fontSizeChanged(p, p.selectedFont);
                                }),
                                ui::UIControlEventValueChanged);
    // The float steppers hold their number in valueLS, the whole-number ones in value.
    lineSpacingControl_->addTarget(on([](CMTextStylePickerViewController& p) {
                                       p.selectedLineSpacing = p.lineSpacingControl_->valueLS;
                                       if (p.delegate)
                                           p.delegate->lineSpacingChanged(p, p.selectedLineSpacing);
                                   }),
                                   ui::UIControlEventValueChanged);
    firstLineIndentControl_->addTarget(on([](CMTextStylePickerViewController& p) {
                                           p.selectedFirstLineIndent = p.firstLineIndentControl_->valueLS;
                                           if (p.delegate)
                                               p.delegate->firstLineIndentChanged(p, p.selectedFirstLineIndent);
                                       }),
                                       ui::UIControlEventValueChanged);
    paragraphSpacingControl_->addTarget(on([](CMTextStylePickerViewController& p) {
                                            p.selectedParagraphSpacing = static_cast<double>(p.paragraphSpacingControl_->value);
                                            if (p.delegate)
                                                p.delegate->paragraphSpacingChanged(p, p.selectedParagraphSpacing);
                                        }),
                                        ui::UIControlEventValueChanged);
    paragraphSpacingBeforeControl_->addTarget(on([](CMTextStylePickerViewController& p) {
                                                  p.selectedParagraphSpacingBefore = static_cast<double>(p.paragraphSpacingBeforeControl_->value);
                                                  if (p.delegate)
                                                      p.delegate->paragraphSpacingBeforeChanged(p, p.selectedParagraphSpacingBefore);
                                              }),
                                              ui::UIControlEventValueChanged);
    // The switch already shows its new state at this point, so defaultTextSettingsAction finds it
    // equal and does not set it again.
    defaultSettingsSwitch_->addTarget(on([](CMTextStylePickerViewController& p) { p.defaultTextSettingsAction(p.defaultSettingsSwitch_->isOn()); }),
                                      ui::UIControlEventValueChanged);

    // Seven sections of fixed rows.
    tableLayout_ = {{TextStyleRow::DefaultSwitch}, {}, {TextStyleRow::SetAsDefault}, {TextStyleRow::SetAsUser1},
                    {TextStyleRow::SetAsUser2},    {TextStyleRow::SetAsUser3}, {TextStyleRow::Reset}};
    // The second section depends on isVellumixNote: ten rows normally, seven without the paper
    // colour, paper size and margin rows. The flag must therefore be set before the view is
    // loaded.
    for (auto row : {TextStyleRow::Font, TextStyleRow::FontSize, TextStyleRow::TextColour, TextStyleRow::PaperColour, TextStyleRow::PaperSize,
                     TextStyleRow::PrintMargins, TextStyleRow::LineSpacing, TextStyleRow::ParagraphSpacing, TextStyleRow::ParagraphSpacingBefore,
                     TextStyleRow::FirstLineIndent})
        if (!isVellumixNote || (row != TextStyleRow::PaperColour && row != TextStyleRow::PaperSize && row != TextStyleRow::PrintMargins))
            tableLayout_[1].push_back(row);

    GtkWidget* sections = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(sections, 8);
    gtk_widget_set_margin_end(sections, 8);
    gtk_widget_set_margin_top(sections, 8);
    gtk_widget_set_margin_bottom(sections, 8);
    // Read once while the rows are built; rows that already exist do not follow a later change of
    // theme.
    bool dark = platform::kestrin::UIThemes::isDarkTheme();
    for (const auto& section : tableLayout_) {
        GtkWidget* list = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_NONE);
        gtk_widget_add_css_class(list, "boxed-list");
        // One handler serves the whole list and learns which row was meant from the data attached
        // to it. It holds a plain pointer to the picker, so the lists must not outlive the picker.
        g_signal_connect(list, "row-activated", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer self) {
                             static_cast<CMTextStylePickerViewController*>(self)->selectRow(
                                 static_cast<TextStyleRow>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), "quill-row"))));
                         }),
                         this);
        for (TextStyleRow row : section) {
            GtkWidget* content = nullptr;
            GtkWidget* title = nullptr;
            // In range only for the four "Set as" rows, which hold a centred label in place of a
            // title and a control.
            int style = setAsStyle(row);
            if (style >= 0 && style <= 3) {
                content = gtk_label_new(ui::NSLocalizedString(setAsTitles[style], "").c_str());
                gtk_label_set_justify(GTK_LABEL(content), GTK_JUSTIFY_CENTER);
                gtk_widget_set_margin_top(content, 10);
                gtk_widget_set_margin_bottom(content, 10);
                // Kept so that relabel can later show the title in the font and colour of the
                // saved style.
                setAsLabels_[static_cast<std::size_t>(style)] = GTK_LABEL(content);
            } else if (row == TextStyleRow::Reset) {
                content = gtk_label_new(ui::NSLocalizedString(rowTitleText(row).c_str(), "").c_str());
                gtk_widget_set_margin_top(content, 10);
                gtk_widget_set_margin_bottom(content, 10);
            } else {
                content = rowBox(rowTitleText(row), &title);
                auto add = [&](GtkWidget* w) { gtk_box_append(GTK_BOX(content), w); };
                switch (row) {
                case TextStyleRow::DefaultSwitch: add(defaultSettingsSwitch_->widget()); break;
                case TextStyleRow::Font:
                    // Starts empty; viewDidLoad fills in the name through
                    // updateFontColourSelections.
                    fontNameLabel_ = GTK_LABEL(gtk_label_new(""));
                    gtk_label_set_ellipsize(fontNameLabel_, PANGO_ELLIPSIZE_END);
                    gtk_label_set_max_width_chars(fontNameLabel_, 18);
                    add(GTK_WIDGET(fontNameLabel_));
                    break;
                case TextStyleRow::PaperSize:
                    // Made only when the table has a paper size row, which is why other methods
                    // test the pointer before they use it.
                    pageSizeLabel_ = GTK_LABEL(gtk_label_new(""));
                    add(GTK_WIDGET(pageSizeLabel_));
                    break;
                case TextStyleRow::TextColour: add(colourView_->widget()); break;
                case TextStyleRow::PaperColour: add(bgcolourView_->widget()); break;
                case TextStyleRow::FontSize: add(fontSizeControl_->widget()); break;
                case TextStyleRow::LineSpacing: add(lineSpacingControl_->widget()); break;
                case TextStyleRow::ParagraphSpacing: add(paragraphSpacingControl_->widget()); break;
                case TextStyleRow::ParagraphSpacingBefore: add(paragraphSpacingBeforeControl_->widget()); break;
                case TextStyleRow::FirstLineIndent: add(firstLineIndentControl_->widget()); break;
                default: break;
                }
                // What remains are the five rows that open a list of their own: font, both
                // colours, paper size and margins. The arrow is appended last so that it stands at
                // the end of the row.
                if (isSection1(row) && !isStepperRow(row))
                    add(disclosure());
            }
            GtkWidget* listRow = gtk_list_box_row_new();
            gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(listRow), content);
            // The enumerator travels as an integer inside the pointer, so nothing is allocated and
            // nothing has to be freed. The "row-activated" handler reads it back under the same
            // key.
            g_object_set_data(G_OBJECT(listRow), "quill-row", GINT_TO_POINTER(static_cast<int>(row)));
            if (dark)
                gtk_widget_add_css_class(listRow, "quill-dark-row");
            gtk_list_box_append(GTK_LIST_BOX(list), listRow);
            // Remembers the widget for rowWidget, through which dimming and the opacity query
            // reach it. The list box keeps the row alive, not this entry.
            rows_.emplace_back(row, listRow);
        }
        gtk_box_append(GTK_BOX(sections), list);
    }
    GtkWidget* scroller = gtk_scrolled_window_new();
    // The table scrolls only up and down; its size request matches the preferred content size set
    // in viewDidLoad.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), sections);
    gtk_widget_set_size_request(scroller, 320, 520);
    setView(std::make_shared<ContentView>(scroller));
}

// Needs loadView to have run, since the controls are used here without a null check.
void CMTextStylePickerViewController::viewDidLoad()
{
    setTitle(ui::NSLocalizedString("Font, Paragraph & Page Styles", ""));
    // The limits go to the controls alone. Nothing here forces the selected... fields into them,
    // so a field keeps its value until its stepper changes it.
    fontSizeControl_->minimumAllowedValue = 9;
    fontSizeControl_->maximumAllowedValue = 460;
    lineSpacingControl_->minimumAllowedValue = 0.5;
    lineSpacingControl_->maximumAllowedValue = 5;
    paragraphSpacingControl_->minimumAllowedValue = 0;
    paragraphSpacingControl_->maximumAllowedValue = 100;
    paragraphSpacingBeforeControl_->minimumAllowedValue = 0;
    paragraphSpacingBeforeControl_->maximumAllowedValue = 100;
    firstLineIndentControl_->minimumAllowedValue = 0;
    firstLineIndentControl_->maximumAllowedValue = 18;
    updateFontColourSelections();
    colourView_->setColour(gr::colorWithHTMLName(selectedTextColour));
    bgcolourView_->setColour(gr::colorWithHTMLName(selectedBackgroundColour));
    // There is no such label when isVellumixNote has left out the paper size row.
    if (pageSizeLabel_)
        gtk_label_set_text(pageSizeLabel_, selectedPageSize.c_str());
    defaultSettingsSwitch_->setOn(defaultSettingsSwitchValue);
    // Each "Set as" title is drawn in the font and colour saved for its style. The size is 17
    // here, 18 right after a style has been saved and 12 after a reset.
    for (int style = 0; style < 4; ++style)
        relabel(style, 17);
    // Dims the rows directly, because defaultTextSettingsAction would also call the delegate.
    if (defaultSettingsSwitchValue)
        disableTextOptionCells();
    setPreferredContentSize({320, 520});
    if (isPhone()) {
        // Weak for the same reason as in loadView: the button belongs to the picker's own
        // navigation item.
        std::weak_ptr<CMTextStylePickerViewController> weak = sharedAs<CMTextStylePickerViewController>();
        navigationItem()->setRightBarButtonItem(ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Done, [weak](ui::UIBarButtonItem&) {
            if (auto self = weak.lock())
                self->doneAction();
        }));
    }
}

void CMTextStylePickerViewController::updateFontColourSelections()
{
    // The controls are all made together in loadView, so this one test stands for the five of
    // them. It lets reset and defaultTextSettingsAction run before the view is loaded.
    if (!fontSizeControl_)
        return;
    if (fontNameLabel_)
        gtk_label_set_text(fontNameLabel_, selectedFont.fontName().c_str());
    // The stepper holds whole numbers, so a font of 12.5 shows as 12. The field itself keeps 12.5
    // until the stepper is used.
    fontSizeControl_->value = static_cast<std::int64_t>(std::trunc(selectedFont.pointSize()));
    lineSpacingControl_->valueLS = selectedLineSpacing;
    firstLineIndentControl_->valueLS = selectedFirstLineIndent;
    paragraphSpacingControl_->value = static_cast<std::int64_t>(std::trunc(selectedParagraphSpacing));
    paragraphSpacingBeforeControl_->value = static_cast<std::int64_t>(std::trunc(selectedParagraphSpacingBefore));
    // The values above were written straight into the controls, so each is asked to redraw. The
    // pointers to the common base let whole-number and float steppers share the loop.
    for (UpDownControlBase* control : std::initializer_list<UpDownControlBase*>{fontSizeControl_.get(), lineSpacingControl_.get(), firstLineIndentControl_.get(),
                                                                                paragraphSpacingControl_.get(), paragraphSpacingBeforeControl_.get()})
        control->setNeedsDisplay();
}

// Returns null for a row that was not built, such as the paper rows when isVellumixNote is set,
// and for every row before the view is loaded.
GtkWidget* CMTextStylePickerViewController::rowWidget(TextStyleRow row) const
{
    for (const auto& [kind, widget] : rows_)
        if (kind == row)
            return widget;
    return nullptr;
}

std::string CMTextStylePickerViewController::rowTitle(TextStyleRow row) const { return ui::NSLocalizedString(rowTitleText(row).c_str(), ""); }

std::string CMTextStylePickerViewController::fontNameLabelText() const { return fontNameLabel_ ? gtk_label_get_text(fontNameLabel_) : ""; }
std::string CMTextStylePickerViewController::pageSizeLabelText() const { return pageSizeLabel_ ? gtk_label_get_text(pageSizeLabel_) : ""; }

// A row can be selected when it is not one of the four listed first, when it was built and when it
// is not dimmed. The two paragraph spacing rows are not in that list, so they pass.
bool CMTextStylePickerViewController::rowTakesTouches(TextStyleRow row) const
{
    if (row == TextStyleRow::DefaultSwitch || row == TextStyleRow::FontSize || row == TextStyleRow::LineSpacing || row == TextStyleRow::FirstLineIndent)
        return false;
    if (!rowWidget(row))
        return false;
    return std::find(dimmed_.begin(), dimmed_.end(), row) == dimmed_.end();
}

// 1 for an enabled row, 0.4 for a dimmed one and 0 for a row that does not exist.
double CMTextStylePickerViewController::rowAlpha(TextStyleRow row) const
{
    GtkWidget* widget = rowWidget(row);
    return widget ? gtk_widget_get_opacity(widget) : 0;
}

void CMTextStylePickerViewController::setRowEnabled(TextStyleRow row, bool enabled)
{
    GtkWidget* widget = rowWidget(row);
    if (!widget)
        return;
    // The opacity changes only the look. The two calls after it do the blocking: can-target keeps
    // the pointer away from the row and the control inside it, and activatable stops the row from
    // being activated.
    gtk_widget_set_opacity(widget, enabled ? 1.0 : 0.4);
    gtk_widget_set_can_target(widget, enabled);
    gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(widget), enabled);
    // Taken out first and added again only if needed, so a row that is disabled twice is still
    // listed once and a single enable clears it.
    dimmed_.erase(std::remove(dimmed_.begin(), dimmed_.end(), row), dimmed_.end());
    if (!enabled)
        dimmed_.push_back(row);
    // No accessory while dimmed; the disclosure again once the row takes touches.
    GtkWidget* box = gtk_list_box_row_get_child(GTK_LIST_BOX_ROW(widget));
    // The arrow is a direct child of the row's box, so one level is searched. The "Set as" and
    // reset rows hold just a label and have no arrow to find.
    for (GtkWidget* child = box ? gtk_widget_get_first_child(box) : nullptr; child; child = gtk_widget_get_next_sibling(child))
        if (g_strcmp0(gtk_widget_get_name(child), "disclosure") == 0)
            gtk_widget_set_visible(child, enabled);
}

// The switch row is left alone, since it is the way back to a custom style.
void CMTextStylePickerViewController::disableTextOptionCells()
{
    for (TextStyleRow row : tableLayout_[1])
        setRowEnabled(row, false);
    setRowEnabled(TextStyleRow::SetAsDefault, false);
    // Rows shown while the switch is on are dimmed too.
    for (auto row : {TextStyleRow::SetAsUser1, TextStyleRow::SetAsUser2, TextStyleRow::SetAsUser3, TextStyleRow::Reset})
        setRowEnabled(row, false);
}

// Must cover the same rows as disableTextOptionCells, or a row would stay dimmed after the switch
// is turned off.
void CMTextStylePickerViewController::enableTextOptionCells()
{
    for (TextStyleRow row : tableLayout_[1])
        setRowEnabled(row, true);
    for (auto row : {TextStyleRow::SetAsDefault, TextStyleRow::SetAsUser1, TextStyleRow::SetAsUser2, TextStyleRow::SetAsUser3, TextStyleRow::Reset})
        setRowEnabled(row, true);
}

// Runs when the user flips the switch and can also be called from code; in the second case it
// moves the switch to match. Works without a delegate and before the view is loaded.
void CMTextStylePickerViewController::defaultTextSettingsAction(bool on)
{
    defaultSettingsSwitchValue = on;
    // Skipped when the call came from the switch itself, which already has this state.
    if (defaultSettingsSwitch_ && defaultSettingsSwitch_->isOn() != on)
        defaultSettingsSwitch_->setOn(on);
    if (on) {
        if (delegate)
            delegate->selectedDefaultStyle(*this);
        disableTextOptionCells();
    } else {
        if (delegate)
            delegate->selectedCustomStyle(*this);
        enableTextOptionCells();
    }
    // Comes last so that a font or spacing which the delegate has put into the fields is shown. It
    // does not repaint the colour blocks; setSelectedTextColour does that for the text colour.
    updateFontColourSelections();
}

void CMTextStylePickerViewController::doneAction()
{
    if (delegate)
        delegate->isDone(*this);
}

// Returns false for a row that takes no touches, and true for any other row, even one with nothing
// to do.
bool CMTextStylePickerViewController::selectRow(TextStyleRow row)
{
    if (!rowTakesTouches(row))
        return false;
    switch (row) {
    case TextStyleRow::Font: {
        // The list starts from the current font, and the picker makes itself its delegate before
        // the list is shown. The other lists below are set up the same way.
        auto list = std::make_shared<CMFontSelectTableViewController>(selectedFont);
        list->delegate = this;
        push(list);
        break;
    }
    case TextStyleRow::TextColour:
    case TextStyleRow::PaperColour: {
        // Both colour rows use the same list class; the flag tells it which of the two colours is
        // being chosen.
        bool paper = row == TextStyleRow::PaperColour;
        auto list = std::make_shared<CMColourSelectTableViewController>(paper, paper ? selectedBackgroundColour : selectedTextColour);
        list->delegate = this;
        push(list);
        break;
    }
    case TextStyleRow::PaperSize: {
        auto list = std::make_shared<PageSizeSelectTableViewController>(selectedPageSize);
        list->delegate = this;
        push(list);
        break;
    }
    case TextStyleRow::PrintMargins: {
        // Left, right, top, bottom: the same order as the index that paperMarginChanged takes.
        auto list = std::make_shared<PaperMarginsPickerViewController>(selectedPageMarginLeft, selectedPageMarginRight, selectedPageMarginTop,
                                                                       selectedPageMarginBottom);
        list->delegate = this;
        push(list);
        break;
    }
    case TextStyleRow::SetAsDefault:
        // Saving has to come before relabel, which looks up the font and colour of the saved
        // style, not the current selection.
        replaceDefaultSettings();
        relabel(0, 18);
        break;
    case TextStyleRow::SetAsUser1:
    case TextStyleRow::SetAsUser2:
    case TextStyleRow::SetAsUser3:
        // The three rows share this code because the row itself gives the style number, 1 to 3.
        replaceUserStyle(setAsStyle(row));
        relabel(setAsStyle(row), 18);
        break;
    case TextStyleRow::Reset: reset(); break;
    default: break; // the spacing rows can be selected and do nothing
    }
    return true;
}

void CMTextStylePickerViewController::push(std::shared_ptr<ui::UIViewController> list)
{
    // Without a navigation controller nothing is shown, and the list is freed when this method
    // returns.
    if (auto* navigation = navigationController())
        navigation->pushViewController(std::move(list), true);
}

// `style` must be 0 to 3, as it indexes two arrays without a check. When the label has not been
// made yet nothing happens, so setDefaultTextStyles may run before the view is loaded.
void CMTextStylePickerViewController::relabel(int style, double size)
{
    if (GtkLabel* label = setAsLabels_[static_cast<std::size_t>(style)]) {
        gtk_label_set_text(label, ui::NSLocalizedString(setAsTitles[style], "").c_str());
        styleLabel(label, editor::styleFont(editor::styleKey("defaultFont", style)), size,
                   editor::styleColor(editor::styleKey("defaultFontColor", style)));
    }
}

// Saves the current selection under the keys of the default style. The paper size is not among
// them, because didSelectSize stores it as soon as it is chosen.
void CMTextStylePickerViewController::replaceDefaultSettings()
{
    auto defaults = store();
    defaults->setString(selectedFont.fontName(), "defaultFont");
    // The values are rounded to single precision before they are stored, so a line spacing of 1.1
    // is kept as about 1.10000002. Compare values read back with a tolerance.
    defaults->setDouble(static_cast<float>(selectedFont.pointSize()), "defaultFontSize");
    defaults->setString(selectedTextColour, "defaultFontColor");
    defaults->setString(selectedBackgroundColour, "defaultPaperColor");
    defaults->setDouble(static_cast<float>(selectedLineSpacing), "defaultLineSpacing");
    defaults->setDouble(static_cast<float>(selectedParagraphSpacing), "defaultParagraphSpacing");
    defaults->setDouble(static_cast<float>(selectedParagraphSpacingBefore), "defaultParagraphSpacingBefore");
    defaults->setDouble(static_cast<float>(selectedFirstLineIndent), "defaultFirstLineIndent");
    // The fields hold inches and the stored margins are centimetres, so a margin of 1 inch is
    // saved as 2.54.
    defaults->setDouble(static_cast<float>(selectedPageMarginLeft * 2.54), "defaultPageMarginLeft");
    defaults->setDouble(static_cast<float>(selectedPageMarginRight * 2.54), "defaultPageMarginRight");
    defaults->setDouble(static_cast<float>(selectedPageMarginTop * 2.54), "defaultPageMarginTop");
    defaults->setDouble(static_cast<float>(selectedPageMarginBottom * 2.54), "defaultPageMarginBottom");
    defaults->synchronize();
}

// Saves the font, colours and spacing of the current selection as user style 1, 2 or 3. Page
// margins and paper size are not part of a user style.
void CMTextStylePickerViewController::replaceUserStyle(int number)
{
    auto defaults = store();
    // Any other number writes no values, which keeps style 0 from being overwritten by this route.
    if (number >= 1 && number <= 3) {
        auto key = [number](const char* base) { return editor::styleKey(base, number); };
        defaults->setString(selectedFont.fontName(), key("defaultFont"));
        defaults->setDouble(static_cast<float>(selectedFont.pointSize()), key("defaultFontSize"));
        defaults->setString(selectedTextColour, key("defaultFontColor"));
        // The background of a user style is kept under "defaultBackColor", that of the default
        // style under "defaultPaperColor". Code that reads them has to make the same distinction.
        defaults->setString(selectedBackgroundColour, key("defaultBackColor"));
        defaults->setDouble(static_cast<float>(selectedLineSpacing), key("defaultLineSpacing"));
        defaults->setDouble(static_cast<float>(selectedParagraphSpacing), key("defaultParagraphSpacing"));
        defaults->setDouble(static_cast<float>(selectedParagraphSpacingBefore), key("defaultParagraphSpacingBefore"));
        defaults->setDouble(static_cast<float>(selectedFirstLineIndent), key("defaultFirstLineIndent"));
    }
    defaults->synchronize();
}

// Writes the built-in styles to the user defaults, replacing what was saved for the default style
// and the three user styles under these keys. The selected... fields are not touched; reset sets
// those itself.
void CMTextStylePickerViewController::setDefaultTextStyles()
{
    auto defaults = store();
    defaults->setString("Helvetica", "defaultFont");
    defaults->setDouble(12, "defaultFontSize");
    defaults->setString("black", "defaultFontColor");
    defaults->setString("Letter", "defaultPageSize");
    const char* fonts[] = {"Courier", "Verdana", "Georgia"};
    const char* colours[] = {"darkblue", "darkred", "teal"};
    // The arrays start at 0 and the user styles at 1, so style 2 gets Verdana in darkred.
    for (int n = 1; n <= 3; ++n) {
        defaults->setString(fonts[n - 1], editor::styleKey("defaultFont", n));
        defaults->setDouble(12, editor::styleKey("defaultFontSize", n));
        defaults->setString(colours[n - 1], editor::styleKey("defaultFontColor", n));
        defaults->setString("white", editor::styleKey("defaultBackColor", n));
    }
    defaults->setDouble(1, "vellumixPageMarginLeft");
    defaults->setDouble(0, "vellumixPageMarginRight");
    defaults->setDouble(1, "defaultPageMarginLeft");
    defaults->setDouble(14.09, "defaultPageMarginRight");
    defaults->setDouble(1, "defaultPageMarginTop");
    defaults->setDouble(1, "defaultPageMarginBottom");
    defaults->setString("white", "defaultPaperColor");
    // Starts at 0, unlike the loop above, because the default style gets the same indent and line
    // spacing as the user styles.
    for (int n = 0; n <= 3; ++n) {
        defaults->setDouble(0, editor::styleKey("defaultFirstLineIndent", n));
        defaults->setDouble(1, editor::styleKey("defaultLineSpacing", n));
    }
    defaults->synchronize();
    // Done after the writes, so that the titles take on the fonts and colours just stored.
    for (int style = 0; style < 4; ++style)
        relabel(style, 12);
}

// Puts the picker's font, spacing, colours and paper size back to the built-in values, then has
// setDefaultTextStyles do the same for the saved styles. The views are tested first, so it also
// works before the view is loaded.
void CMTextStylePickerViewController::reset()
{
    selectedFont = gr::UIFont::createWithName("Helvetica", 12);
    selectedLineSpacing = 1;
    selectedParagraphSpacing = 0;
    selectedParagraphSpacingBefore = 0;
    selectedFirstLineIndent = 0;
    selectedTextColour = "black";
    selectedBackgroundColour = "white";
    if (colourView_)
        colourView_->setColour(gr::colorWithHTMLName("black"));
    if (bgcolourView_)
        bgcolourView_->setColour(gr::colorWithHTMLName("white"));
    selectedPageSize = "Letter";
    // Stored at once, as in didSelectSize, so that the saved size and the field agree.
    store()->setString(selectedPageSize, "defaultPageSize");
    store()->synchronize();
    if (pageSizeLabel_)
        gtk_label_set_text(pageSizeLabel_, selectedPageSize.c_str());
    // Shows the new font name and stepper values; the colour blocks and the paper size label were
    // set separately above.
    updateFontColourSelections();
    setDefaultTextStyles();
}

// Takes the font chosen in the font list. The field and the label are updated before the delegate
// is called, so the picker is already consistent if the delegate reads it.
void CMTextStylePickerViewController::didSelectFont(const gr::UIFont& font)
{
    selectedFont = font;
    if (fontNameLabel_)
        gtk_label_set_text(fontNameLabel_, font.fontName().c_str());
    if (delegate)
        delegate->userSelectedFont(*this, font);
}

// The counterpart of setSelectedTextColour for a choice made by the user: it does the same and
// then tells the delegate.
void CMTextStylePickerViewController::didSelectColour(const std::string& colour)
{
    selectedTextColour = colour;
    if (colourView_)
        colourView_->setColour(gr::colorWithHTMLName(colour));
    if (delegate)
        delegate->userSelectedTextColor(*this, colour);
}

void CMTextStylePickerViewController::didSelectBackgroundColour(const std::string& colour)
{
    selectedBackgroundColour = colour;
    // The block exists once loadView has run, even when the table has no paper colour row to show
    // it in.
    if (bgcolourView_)
        bgcolourView_->setColour(gr::colorWithHTMLName(colour));
    if (delegate)
        delegate->userSelectedBackgroundColor(*this, colour);
}

// The size is saved immediately, without waiting for "Set as Default Style". The delegate call
// carries no size, so both the stored value and selectedPageSize must be up to date before it.
void CMTextStylePickerViewController::didSelectSize(const std::string& size)
{
    store()->setString(size, "defaultPageSize");
    store()->synchronize();
    selectedPageSize = size;
    if (pageSizeLabel_)
        gtk_label_set_text(pageSizeLabel_, size.c_str());
    if (delegate)
        delegate->paperSizeChanged(*this);
}

void CMTextStylePickerViewController::paperMarginChanged(long index, double inches)
{
    // The index counts left, right, top, bottom, so index 2 changes the top margin. The values
    // stay in inches here; replaceDefaultSettings converts them when they are saved.
    double* margins[] = {&selectedPageMarginLeft, &selectedPageMarginRight, &selectedPageMarginTop, &selectedPageMarginBottom};
    // An index outside the table is dropped before it is used, and the delegate does not hear of
    // it.
    if (index < 0 || index > 3)
        return;
    *margins[index] = inches;
    // The new margin is not written to the user defaults here; that happens when the user sets the
    // default style.
    if (delegate)
        delegate->paperMarginChanged(index, inches);
}

} // namespace quill
