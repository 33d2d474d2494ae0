#pragma once

#include "editor/EditorMenus.h"
#include "export/pdf/PDFHeaderFooter.h"
#include "platform/ui/UIView.h"

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill {

namespace editor {
class WebEditorController;
struct TextStylePopoverValues;
} // namespace editor
namespace platform::kestrin {
class KUIInspector;
class KUIMenuController;
} // namespace platform::kestrin

class DocumentContentsZoomInspectorSlice;

// The panes of the web editors' inspectors. The text-format inspector holds the "Style",
// "Color" and "Layout" panes, the header inspector the "Header" and "Footer" panes; the others
// hold one pane each.
enum class InspectorPane { TextFormat, TextColor, TextLayout, TextFormatFromKeyboard, TextTools, HeaderFooter, Footer, InsertItem, InsertImage, NotEditing };

// One slice: a titled group of controls over one kind of value of the open document.
enum class InspectorSliceKind {
    Zoom, FontAttributes, ParagraphStyle, Font, Style, TextColor, BackgroundColor, PaperColor, LineSpacing, ParagraphSpacing, Indent,
    FirstLineIndent, PageSize, PageTopMargin, PageBottomMargin, PageLeftMargin, PageRightMargin, InsertImage, InsertPhoto,
    SpecialDataAndChars, InsertHeader, TextActions, NotEditing, HeaderFont, HeaderStyle, HeaderTopMargin, HeaderTextColor, FooterFont,
    FooterStyle, FooterBottomMargin, FooterTextColor
};

// The slices a pane shows, in order.
const std::vector<InspectorSliceKind>& slicesForPane(InspectorPane pane);
// The pane's title (localised); empty for the header pane, whose switcher names it.
std::string paneTitle(InspectorPane pane);
// The inspector's height in points (its tallest; a taller pane scrolls).
int inspectorHeight(InspectorPane pane);
// Whether the inspector draws its controls in the tint colour.
bool inspectorTinted(InspectorPane pane);

// One slice over one editor (held weakly: a slice of a closed editor does nothing). Its controls
// call the operations below, which tests call too; every change goes through the editor's
// formatting, insertion and menu commands, and text from the person enters the page only through
// the JavaScript-string escaper. Main thread only.
class InspectorSlice {
public:
    InspectorSlice(InspectorSliceKind kind, editor::WebEditorController& editor);
    ~InspectorSlice();
    InspectorSlice(const InspectorSlice&) = delete;
    InspectorSlice& operator=(const InspectorSlice&) = delete;

    InspectorSliceKind kind() const { return kind_; }
    std::string title() const;
    // The label the pane gives it (the colour slices'), before its widget is made.
    void setTitle(std::string title) { title_ = std::move(title); }
    // The row of buttons of a button slice (attributes, alignment, styles, insertions, text
    // actions, the header's alignment), or the list of a list slice (colours, fonts, sizes).
    std::vector<std::string> choices() const;
    // Reads the document's values into the slice (and its controls); `values`, when given, are
    // the caret's style and the page as read once for all the slices of a pane.
    void updateInterfaceFromInspectedObjects(const editor::TextStylePopoverValues* values = nullptr);

    // --- What the controls do (an index or value out of range does nothing).
    void choose(std::size_t index);
    void chooseName(const std::string& name);
    void setValue(double value);
    void setText(const std::string& text);
    void setSwitch(bool on);

    // --- What the slice shows.
    double value() const { return value_; }
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }
    bool switchOn() const { return switch_; }
    double minimum() const;
    double maximum() const;
    double step() const;

    GtkWidget* widget();

private:
    std::shared_ptr<editor::WebEditorController> editor() const;
    bool isHeaderSlice() const;
    bool isFooterSlice() const;
    // Sets one thing of the page's header or footer element (a script statement on `e`).
    void changeHeaderFooter(const std::string& statement);
    void syncControls();

    InspectorSliceKind kind_;
    std::string title_;
    std::weak_ptr<editor::WebEditorController> editor_;
    std::unique_ptr<DocumentContentsZoomInspectorSlice> zoom_;
    double value_ = 0;
    std::string name_;
    std::string text_;
    bool switch_ = false;
    GtkWidget* box_ = nullptr;
    GtkWidget* spin_ = nullptr;
    GtkWidget* dropDown_ = nullptr;
    GtkWidget* entry_ = nullptr;
    GtkWidget* switchWidget_ = nullptr;
    bool syncing_ = false;
};

// The inspectors of one editor: each made on first use and kept until the editor closes, the
// editor's flags (`isAnyInspectorOrMenuVisible`, `isFooterInspectorVisible`) kept as they open,
// switch and close. Main thread only.
class EditorInspectors {
public:
    // The editor's inspectors (made on first call); nullptr for a closed editor.
    static EditorInspectors* forEditor(editor::WebEditorController& editor);

    // Prepares the inspector of `pane`: with the find bar up it closes the find bar, and without
    // a document it answers false (nothing is shown).
    bool configure(InspectorPane pane);
    // The slices of a prepared pane (empty before).
    const std::vector<std::unique_ptr<InspectorSlice>>& slices(InspectorPane pane) const;
    InspectorSlice* slice(InspectorPane pane, InspectorSliceKind kind) const;

    // --- The presenters (each from `anchor`, or from `rect` of it).
    void showHeaderInspector(GtkWidget* anchor);
    void showFooterInspector(GtkWidget* anchor);
    void showNotEditingMessage(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    void showTextStyleInspectorFromKeyboard(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    void showTextStyleInspector(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    void showTextInspectorMenu(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    void showTextToolsInspectorMenu(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    // The insert-item and insert-image openers (a second use while shown closes it).
    void showTextInsertItemMenu(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    void showTextInsertImageMenu(GtkWidget* anchor, const GdkRectangle* rect = nullptr);
    // The segmented control of the style and header inspectors: the pane at `segment`.
    void textInspectorSegmentedControlChanged(std::size_t segment);
    // The alignment option list: "Justify" 0 to "Left To Right" 5, each to `alignSelected:`.
    std::shared_ptr<platform::kestrin::KUIMenuController> showAlignKeyMenu(platform::ui::UIView& view, platform::ui::CGRect rect);
    static std::vector<std::pair<std::string, long>> alignOptions();

    bool isVisible(InspectorPane pane) const;
    // Closes the pane when it shows (a second use of its opener); false when it did not show.
    bool dismissIfVisible(InspectorPane pane);
    bool isFooterInspectorVisible() const { return footerVisible_; }
    // The inspector that holds `pane` (nullptr before it is made).
    platform::kestrin::KUIInspector* inspector(InspectorPane pane) const;
    std::shared_ptr<platform::kestrin::KUIMenuController> alignPicker() const { return alignPicker_; }
    void dismissAll();

    explicit EditorInspectors(editor::WebEditorController& editor);
    ~EditorInspectors();

private:
    struct Holder;
    Holder* holderOf(InspectorPane pane) const;
    void present(InspectorPane pane, GtkWidget* anchor, const GdkRectangle* rect);
    void configureAndPresent(InspectorPane pane, GtkWidget* anchor, const GdkRectangle* rect);
    void inspectorDidDismiss();
    std::shared_ptr<editor::WebEditorController> editor() const;

    std::weak_ptr<editor::WebEditorController> editor_;
    std::vector<std::unique_ptr<Holder>> holders_;
    std::shared_ptr<platform::kestrin::KUIMenuController> alignPicker_;
    bool footerVisible_ = false;
};

// The header and footer as the page holds them now, with their texts filled for the first page
// (title, dates, "Page 1 of n"), and the paper they are drawn on.
struct HeaderFooterPreview {
    PDFHeaderFooter header, footer;
    std::string headerText, footerText;
    double pageWidth = 612, pageHeight = 792;
};
HeaderFooterPreview headerFooterPreview(editor::WebEditorController& editor);
// Draws the preview's page (scaled to `width` x `height`).
void drawHeaderFooterPreview(cairo_t* cr, const HeaderFooterPreview& preview, double width, double height);
// The header and footer preview: a modal window over the editor's window with the first page's
// header and footer as the PDF export draws them. Returns the window (nullptr without one).
GtkWidget* showHeaderFooterPreview(editor::WebEditorController& editor);

// Where an editor's inspectors point when no control is given: its tools bar item, else its view.
GtkWidget* inspectorAnchor(editor::WebEditorController& editor, bool insertItem);
// Installs the presenters behind the editors' inspector entries and the header item.
void installInspectorPanes();

} // namespace quill
