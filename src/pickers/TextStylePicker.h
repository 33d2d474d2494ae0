#pragma once

#include "pickers/StyleControls.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/UIViewController.h"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The text-style popover: the one screen for the character, paragraph and page style of a
// rich-text document, with its lists (fonts, faces, text and paper colours, paper sizes, print
// margins) pushed inside. It never changes the document: every change goes to its delegate.
// Of the settings it writes only the style records and `defaultPageSize`. Main thread only.
namespace quill {

class CMTextStylePickerViewController;

// Every callback is optional: the defaults do nothing.
class CMTextStylePickerViewControllerDelegate {
public:
    virtual ~CMTextStylePickerViewControllerDelegate() = default;
    virtual void userSelectedFont(CMTextStylePickerViewController&, const platform::graphics::UIFont&) {}
    virtual void userSelectedTextColor(CMTextStylePickerViewController&, const std::string&) {}
    virtual void userSelectedBackgroundColor(CMTextStylePickerViewController&, const std::string&) {}
    virtual void fontSizeChanged(CMTextStylePickerViewController&, const platform::graphics::UIFont&) {}
    virtual void lineSpacingChanged(CMTextStylePickerViewController&, double) {}
    virtual void paragraphSpacingChanged(CMTextStylePickerViewController&, double) {}
    virtual void paragraphSpacingBeforeChanged(CMTextStylePickerViewController&, double) {}
    virtual void paperSizeChanged(CMTextStylePickerViewController&) {}
    virtual void firstLineIndentChanged(CMTextStylePickerViewController&, double) {}
    virtual void selectedCustomStyle(CMTextStylePickerViewController&) {}
    virtual void selectedDefaultStyle(CMTextStylePickerViewController&) {}
    virtual void isDone(CMTextStylePickerViewController&) {}
    // index 0 left, 1 right, 2 top, 3 bottom; inches.
    virtual void paperMarginChanged(long index, double inches) { (void)index, (void)inches; }
};

// The popover's rows.
enum class TextStyleRow {
    DefaultSwitch, Font, FontSize, TextColour, PaperColour, PaperSize, PrintMargins, LineSpacing, ParagraphSpacing,
    ParagraphSpacingBefore, FirstLineIndent, SetAsDefault, SetAsUser1, SetAsUser2, SetAsUser3, Reset
};

// The names the lists offer, in their order.
const std::vector<std::string>& textColourNames();  // 125
const std::vector<std::string>& paperColourNames(); // 127
const std::vector<std::string>& paperSizeNames();   // 65

class CMTextStylePickerViewController : public platform::ui::UIViewController {
public:
    CMTextStylePickerViewController();
    static std::shared_ptr<CMTextStylePickerViewController> textStylePickerViewController();

    // Set before the view loads.
    bool defaultSettingsSwitchValue = false;
    bool isVellumixNote = false;
    CMTextStylePickerViewControllerDelegate* delegate = nullptr; // not owned
    std::string selectedTextColour = "black";
    std::string selectedBackgroundColour = "white";
    std::string selectedPageSize = "Letter";
    platform::graphics::UIFont selectedFont;
    double selectedLineSpacing = 1;
    double selectedParagraphSpacing = 0;
    double selectedParagraphSpacingBefore = 0;
    double selectedFirstLineIndent = 0;
    double selectedPageMarginBottom = 1, selectedPageMarginLeft = 1, selectedPageMarginTop = 1, selectedPageMarginRight = 7.5;
    // The editors hand the applied colour back.
    void setSelectedTextColour(const std::string& colour);

    const std::vector<std::vector<TextStyleRow>>& tableLayout() const { return tableLayout_; }
    // A person's tap on a row; false when the row takes no touches (refused or dimmed).
    bool selectRow(TextStyleRow row);
    bool rowTakesTouches(TextStyleRow row) const;
    double rowAlpha(TextStyleRow row) const;
    GtkWidget* rowWidget(TextStyleRow row) const;
    std::string rowTitle(TextStyleRow row) const;

    // Controls and labels, made with the view.
    CMUpDownControl& fontSizeControl() { return *fontSizeControl_; }
    CMUpDownControl& paragraphSpacingControl() { return *paragraphSpacingControl_; }
    CMUpDownControl& paragraphSpacingBeforeControl() { return *paragraphSpacingBeforeControl_; }
    CMUpDownControlFloat& lineSpacingControl() { return *lineSpacingControl_; }
    CMUpDownControlFloat& firstLineIndentControl() { return *firstLineIndentControl_; }
    CMColourBlockView& colourView() { return *colourView_; }
    CMColourBlockView& bgcolourView() { return *bgcolourView_; }
    std::string fontNameLabelText() const;
    std::string pageSizeLabelText() const;
    // The "Set as" row's label: its text and the font and colour it previews.
    GtkLabel* setAsLabel(int style) const { return setAsLabels_[static_cast<std::size_t>(style)]; }

    // Actions.
    void defaultTextSettingsAction(bool on);
    void doneAction();
    void setDefaultTextStyles();

    // Answers of the lists.
    void didSelectFont(const platform::graphics::UIFont& font);
    void didSelectColour(const std::string& colour);
    void didSelectBackgroundColour(const std::string& colour);
    void didSelectSize(const std::string& size);
    void paperMarginChanged(long index, double inches);
    void showiTunesFileBrowser() {}

    void loadView() override;
    void viewDidLoad() override;

private:
    void updateFontColourSelections();
    void setRowEnabled(TextStyleRow row, bool enabled);
    void enableTextOptionCells();
    void disableTextOptionCells();
    void replaceDefaultSettings();
    void replaceUserStyle(int number);
    void relabel(int style, double size);
    void reset();
    void push(std::shared_ptr<platform::ui::UIViewController> list);

    std::vector<std::vector<TextStyleRow>> tableLayout_;
    std::shared_ptr<CMUpDownControl> fontSizeControl_, paragraphSpacingControl_, paragraphSpacingBeforeControl_;
    std::shared_ptr<CMUpDownControlFloat> lineSpacingControl_, firstLineIndentControl_;
    std::shared_ptr<CMColourBlockView> colourView_, bgcolourView_;
    std::shared_ptr<platform::ui::UISwitch> defaultSettingsSwitch_;
    std::vector<std::pair<TextStyleRow, GtkWidget*>> rows_;
    GtkLabel* fontNameLabel_ = nullptr;
    GtkLabel* pageSizeLabel_ = nullptr;
    std::array<GtkLabel*, 4> setAsLabels_{};
    std::vector<TextStyleRow> dimmed_;
};

// ---- The lists ------------------------------------------------------------------------------

// One-column list of the popover: a check "✔" on the chosen row; a tap reports at once and
// moves the check; the list stays on screen.
class StyleListController : public platform::ui::UIViewController {
public:
    // A person's tap on row `index`; false when there is no such row.
    virtual bool tapRow(std::size_t index) = 0;
    virtual std::size_t numberOfRows() const = 0;
    virtual std::string rowName(std::size_t index) const = 0;
    virtual bool rowIsChecked(std::size_t index) const = 0;
    std::optional<std::size_t> checkedRow() const;
    void loadView() override;

protected:
    StyleListController(std::string title);
    // The row's widgets: check label, name label (and whatever the list adds).
    virtual GtkWidget* makeRow(std::size_t index);
    void reloadData();
    GtkWidget* list_ = nullptr;
};

class CMFontSelectTableViewController;

class CMFontStyleSelectTableViewController : public StyleListController {
public:
    CMFontStyleSelectTableViewController(std::string family, platform::graphics::UIFont font);
    CMFontSelectTableViewController* delegate = nullptr; // not owned
    std::string fontFamilyName;
    std::vector<std::string> fontNames;
    platform::graphics::UIFont selectedFont;
    bool tapRow(std::size_t index) override;
    std::size_t numberOfRows() const override { return fontNames.size(); }
    std::string rowName(std::size_t index) const override { return fontNames.at(index); }
    bool rowIsChecked(std::size_t index) const override;
    void viewDidAppear(bool animated) override;

protected:
    GtkWidget* makeRow(std::size_t index) override;
};

class CMFontSelectTableViewController : public StyleListController {
public:
    explicit CMFontSelectTableViewController(platform::graphics::UIFont font);
    CMTextStylePickerViewController* delegate = nullptr; // not owned
    std::vector<std::string> fontFamilyNames;
    platform::graphics::UIFont selectedFont;
    bool tapRow(std::size_t index) override;
    std::size_t numberOfRows() const override { return fontFamilyNames.size(); }
    std::string rowName(std::size_t index) const override { return fontFamilyNames.at(index); }
    bool rowIsChecked(std::size_t index) const override;
    // Families with two faces or more open their faces' list (false for the others).
    bool hasFaces(std::size_t index) const;
    std::shared_ptr<CMFontStyleSelectTableViewController> showFaces(std::size_t index);
    void fontStyleSelectTableViewController(const platform::graphics::UIFont& font);

protected:
    GtkWidget* makeRow(std::size_t index) override;
};

class CMColourSelectTableViewController : public StyleListController {
public:
    // `paper`: the paper-colour list (its names, title and callback).
    CMColourSelectTableViewController(bool paper, std::string selected);
    CMTextStylePickerViewController* delegate = nullptr; // not owned
    std::vector<std::string> availableColours;
    std::string selectedColour;
    bool tapRow(std::size_t index) override;
    std::size_t numberOfRows() const override { return availableColours.size(); }
    std::string rowName(std::size_t index) const override { return availableColours.at(index); }
    bool rowIsChecked(std::size_t index) const override;

protected:
    GtkWidget* makeRow(std::size_t index) override;

private:
    bool paper_;
};

class PageSizeSelectTableViewController : public StyleListController {
public:
    explicit PageSizeSelectTableViewController(std::string selected);
    CMTextStylePickerViewController* delegate = nullptr; // not owned
    std::vector<std::string> availableSizes;
    std::string selectedSize;
    bool tapRow(std::size_t index) override;
    std::size_t numberOfRows() const override { return availableSizes.size(); }
    std::string rowName(std::size_t index) const override { return availableSizes.at(index); }
    bool rowIsChecked(std::size_t index) const override { return selectedSize == availableSizes.at(index); }
};

class PaperMarginsPickerViewController : public platform::ui::UIViewController {
public:
    PaperMarginsPickerViewController(double left, double right, double top, double bottom);
    CMTextStylePickerViewController* delegate = nullptr; // not owned
    // left, right, top, bottom (the list's order).
    CMUpDownControlFloat& control(int index) { return *controls_[static_cast<std::size_t>(index)]; }
    void loadView() override;

private:
    std::array<std::shared_ptr<CMUpDownControlFloat>, 4> controls_;
};

} // namespace quill
