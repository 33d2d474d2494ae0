/*
 * Builds the editors' inspectors: popovers of one or more panes, each a column of slices that show
 * and change text style, page layout, header, footer or insertions. Each editor has one
 * EditorInspectors, found by address through forEditor and erased when the editor closes. A show
 * method closes what is open, configure creates the slices and refreshes them from the page, and
 * present builds the widgets once and shows them. Controls call the slice's setters, which run
 * formatting commands or scripts in the page, while syncing_ keeps a refresh from counting as an
 * edit.
 */
#include "pickers/InspectorPanes.h"

#include "document/TextDocument.h"
#include "editor/WebEditorController.h"
#include "pickers/TextStylePicker.h"
#include "pickers/ZoomInspectorSlices.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIFont.h"
#include "platform/kestrin/KUIInspector.h"
#include "platform/kestrin/KUIMenuController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "rivlet/entities/UIColorHTML.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

namespace quill {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using editor::EditorMenus;
using editor::EditorVariant;
using editor::WebEditorController;
using Kind = InspectorSliceKind;

// ---- The panes' tables ---------------------------------------------------------------------------

const std::vector<InspectorSliceKind>& slicesForPane(InspectorPane pane)
{
    // The order in a row is the order of the slices in the pane, from top to bottom. A pane
    // without a row makes at() throw, so a new pane needs its entry here as well as in
    // inspectorLayout.
    static const std::map<InspectorPane, std::vector<Kind>> table = {
        {InspectorPane::TextFormat, {Kind::FontAttributes, Kind::ParagraphStyle, Kind::Font, Kind::Style}},
        {InspectorPane::TextFormatFromKeyboard,
         {Kind::Zoom, Kind::TextColor, Kind::BackgroundColor, Kind::LineSpacing, Kind::FirstLineIndent, Kind::Font}},
        {InspectorPane::HeaderFooter, {Kind::HeaderFont, Kind::HeaderStyle, Kind::HeaderTopMargin, Kind::HeaderTextColor}},
        {InspectorPane::Footer, {Kind::FooterFont, Kind::FooterStyle, Kind::FooterBottomMargin, Kind::FooterTextColor}},
        {InspectorPane::TextColor, {Kind::TextColor, Kind::BackgroundColor, Kind::PaperColor}},
        {InspectorPane::TextLayout,
         {Kind::Zoom, Kind::LineSpacing, Kind::ParagraphSpacing, Kind::Indent, Kind::FirstLineIndent, Kind::PageSize, Kind::PageTopMargin,
          Kind::PageBottomMargin, Kind::PageLeftMargin, Kind::PageRightMargin}},
        {InspectorPane::InsertItem, {Kind::InsertImage, Kind::InsertPhoto, Kind::SpecialDataAndChars, Kind::InsertHeader}},
        {InspectorPane::InsertImage, {Kind::InsertImage, Kind::InsertPhoto}},
        {InspectorPane::TextTools,
         {Kind::Zoom, Kind::ParagraphStyle, Kind::Font, Kind::TextColor, Kind::BackgroundColor, Kind::LineSpacing, Kind::FirstLineIndent,
          Kind::PageSize, Kind::PageTopMargin, Kind::PageBottomMargin, Kind::PageLeftMargin, Kind::PageRightMargin, Kind::InsertImage,
          Kind::InsertPhoto, Kind::SpecialDataAndChars, Kind::TextActions, Kind::Style}},
        {InspectorPane::NotEditing, {Kind::NotEditing}},
    };
    return table.at(pane);
}

std::string paneTitle(InspectorPane pane)
{
    // There is no default case, so a compiler that checks enum switches can point out a new pane
    // without a title.
    switch (pane) {
    case InspectorPane::TextFormat:
    case InspectorPane::TextFormatFromKeyboard: return ui::NSLocalizedString("Style", "");
    case InspectorPane::TextColor: return ui::NSLocalizedString("Color", "");
    case InspectorPane::TextLayout: return ui::NSLocalizedString("Layout", "");
    case InspectorPane::TextTools: return ui::NSLocalizedString("Text Tools", "");
    case InspectorPane::HeaderFooter: return ui::NSLocalizedString("Header", "");
    case InspectorPane::Footer: return ui::NSLocalizedString("Footer", "");
    case InspectorPane::InsertItem:
    case InspectorPane::InsertImage: return ui::NSLocalizedString("Insert Item", "");
    case InspectorPane::NotEditing: return ui::NSLocalizedString("Not Editing", "");
    }
    return {};
}

namespace {
// The framework's height for an inspector made without one.
constexpr int DefaultInspectorHeight = 420;
} // namespace

int inspectorHeight(InspectorPane pane)
{
    // Panes that share an inspector can differ in height: TextFormat opens at 470, while TextColor
    // and TextLayout open at the default 420. The header and footer inspector takes the header's
    // height whichever of its panes is asked for.
    switch (pane) {
    case InspectorPane::TextFormat: return 470;
    case InspectorPane::TextFormatFromKeyboard: return 400;
    case InspectorPane::HeaderFooter: return 520;
    case InspectorPane::Footer: return 520; // shown inside the header inspector, or alone at its own 520
    case InspectorPane::InsertItem: return 280;
    case InspectorPane::InsertImage: return 184;
    default: return DefaultInspectorHeight;
    }
}

bool inspectorTinted(InspectorPane pane)
{
    // The tint is set once, from the pane that is presented first. Panes sharing an inspector must
    // therefore agree, as HeaderFooter and Footer do here.
    switch (pane) {
    case InspectorPane::TextTools:
    case InspectorPane::HeaderFooter:
    case InspectorPane::Footer:
    case InspectorPane::InsertItem:
    case InspectorPane::InsertImage: return true;
    default: return false;
    }
}

namespace {

// The colour slices' labels: "Text Color" in the keyboard-style and text-tools panes.
std::string sliceTitle(Kind kind, InspectorPane pane)
{
    const bool capital = pane == InspectorPane::TextFormatFromKeyboard || pane == InspectorPane::TextTools;
    switch (kind) {
    case Kind::TextColor: return ui::NSLocalizedString(capital ? "Text Color" : "Text color", "");
    case Kind::HeaderTextColor:
    case Kind::FooterTextColor: return ui::NSLocalizedString("Text color", "");
    // An empty title makes InspectorSlice::title fall back to defaultSliceTitle.
    default: return {};
    }
}

std::string defaultSliceTitle(Kind kind)
{
    // The labels carry the units of the spin buttons: the page's margins are in inches, the
    // header's and footer's own margins in centimetres.
    switch (kind) {
    case Kind::Zoom: return DocumentContentsZoomInspectorSlice::title();
    case Kind::FontAttributes: return ui::NSLocalizedString("Font Style", "");
    case Kind::ParagraphStyle: return ui::NSLocalizedString("Alignment", "");
    case Kind::Font:
    case Kind::HeaderFont:
    case Kind::FooterFont: return ui::NSLocalizedString("Font", "");
    case Kind::Style: return ui::NSLocalizedString("Styles", "");
    case Kind::TextColor:
    case Kind::HeaderTextColor:
    case Kind::FooterTextColor: return ui::NSLocalizedString("Text color", "");
    case Kind::BackgroundColor: return ui::NSLocalizedString("Text background color", "");
    case Kind::PaperColor: return ui::NSLocalizedString("Paper color", "");
    case Kind::LineSpacing: return ui::NSLocalizedString("Line Spacing", "");
    case Kind::ParagraphSpacing: return ui::NSLocalizedString("Paragraph Spacing", "");
    case Kind::Indent: return ui::NSLocalizedString("Indent", "");
    case Kind::FirstLineIndent: return ui::NSLocalizedString("First Line Indent", "");
    case Kind::PageSize: return ui::NSLocalizedString("Page Size", "");
    case Kind::PageTopMargin: return ui::NSLocalizedString("Top Margin (in)", "");
    case Kind::PageBottomMargin: return ui::NSLocalizedString("Bottom Margin (in)", "");
    case Kind::PageLeftMargin: return ui::NSLocalizedString("Left Margin (in)", "");
    case Kind::PageRightMargin: return ui::NSLocalizedString("Right Margin (in)", "");
    case Kind::InsertImage: return ui::NSLocalizedString("Image", "");
    case Kind::InsertPhoto: return ui::NSLocalizedString("Photo", "");
    case Kind::SpecialDataAndChars: return ui::NSLocalizedString("Special Data and Characters", "");
    case Kind::InsertHeader: return ui::NSLocalizedString("Header & Footer", "");
    case Kind::TextActions: return ui::NSLocalizedString("Text Actions", "");
    case Kind::NotEditing: return ui::NSLocalizedString("Not Editing", "");
    case Kind::HeaderStyle: return ui::NSLocalizedString("Header", "");
    case Kind::FooterStyle: return ui::NSLocalizedString("Footer", "");
    case Kind::HeaderTopMargin: return ui::NSLocalizedString("Top Margin (cm)", "");
    case Kind::FooterBottomMargin: return ui::NSLocalizedString("Bottom Margin (cm)", "");
    }
    return {};
}

// The text actions: the miscellaneous tools' commands they run.
const std::vector<std::pair<const char*, EditorMenus::Command>>& textActions()
{
    // choices() takes the button titles from this table and choose() takes the command at the same
    // index, so a row can be added or moved here alone. Sort, for example, is index 3 in both.
    static const std::vector<std::pair<const char*, EditorMenus::Command>> actions = {
        {"Uppercase", EditorMenus::Command::Uppercase},         {"Lowercase", EditorMenus::Command::Lowercase},
        {"Capitalize", EditorMenus::Command::Capitalize},       {"Sort", EditorMenus::Command::SortSelection},
        {"Clear Formatting", EditorMenus::Command::ClearFormatting}, {"Select All", EditorMenus::Command::SelectAll},
    };
    return actions;
}

// The page's header or footer element, as a script expression.
std::string headerElement(EditorVariant variant, bool footer)
{
    // The quotes belong to the id, so the text variant gives
    // document.getElementById('pageHeader'). The other variants ask the document inside the
    // tinymce editor, because the element isn't in the outer page.
    const char* id = footer ? "'pageFooter'" : "'pageHeader'";
    return variant == EditorVariant::Text ? std::string("document.getElementById(") + id + ")"
                                          : std::string("tinymce.activeEditor.getDoc().getElementById(") + id + ")";
}

// The header's text, names and markup are joined into scripts through this, with the single quote
// as the delimiter that the scripts here use.
std::string literal(const std::string& text) { return fd::javaScriptStringLiteral(text, '\''); }

// The list's name for a colour the page answers ("rgb(255, 0, 0)" is "red"); the text itself
// when no name of the list has that colour.
std::string listedColourName(const std::string& text, const std::vector<std::string>& names)
{
    // A listed name is returned as it stands, which also keeps the chosen one of two names for the
    // same colour.
    if (std::find(names.begin(), names.end(), text) != names.end())
        return text;
    auto colour = platform::graphics::colorWithHTMLName(text);
    double r, g, b, a;
    // Text that can't be read as a colour is passed back, and the drop-down then shows no
    // selection.
    if (!colour || !colour->getRed(&r, &g, &b, &a))
        return text;
    for (const auto& name : names) {
        auto listed = platform::graphics::colorWithHTMLName(name);
        double lr, lg, lb, la;
        // The tolerance is half a step of an 8-bit channel, about 0.00196. Rounding differences
        // pass, while a neighbouring value such as 254 against 255, about 0.0039 apart, doesn't.
        // Alpha is not compared, and the first matching name in the list wins.
        if (listed && listed->getRed(&lr, &lg, &lb, &la) && std::abs(lr - r) < 0.5 / 255 && std::abs(lg - g) < 0.5 / 255 && std::abs(lb - b) < 0.5 / 255)
            return name;
    }
    return text;
}

} // namespace

// ---- One slice -----------------------------------------------------------------------------------

namespace {
// Leaves every signal of the widgets under `root` that calls `data`.
void disconnectTree(GtkWidget* root, gpointer data)
{
    // Handlers are matched by their user data, so those that GTK or other code put on the same
    // widgets stay connected.
    g_signal_handlers_disconnect_by_data(root, data);
    for (GtkWidget* c = gtk_widget_get_first_child(root); c; c = gtk_widget_get_next_sibling(c))
        disconnectTree(c, data);
}
} // namespace

InspectorSlice::InspectorSlice(InspectorSliceKind kind, WebEditorController& editor)
    : kind_(kind), editor_(std::static_pointer_cast<WebEditorController>(editor.shared_from_this()))
{
    // The zoom slice is a wrapper: its widget and its refresh come from this object, and the
    // controls made in widget() are never built for it.
    if (kind == Kind::Zoom)
        zoom_ = std::make_unique<DocumentContentsZoomInspectorSlice>(editor);
}

InspectorSlice::~InspectorSlice()
{
    // Without a box widget() never ran, so there are no signal handlers to leave and no reference
    // to give back.
    if (box_) {
        // The popover may still hold the widgets after the slice has gone. Their handlers carry
        // this slice, or the zoom object, as a raw pointer, so they have to go first.
        disconnectTree(box_, this);
        if (zoom_)
            disconnectTree(box_, zoom_.get());
        zoom_.reset(); // it reads its entry as it goes: before the widgets
        // Gives back the reference that widget() took with g_object_ref_sink.
        g_object_unref(box_);
    }
}

std::shared_ptr<WebEditorController> InspectorSlice::editor() const
{
    // An editor can outlive its document, so a closed one counts as gone too. The slice's commands
    // begin with this call and stop on null.
    auto editor = editor_.lock();
    return editor && !editor->receivedDocumentDidClose() ? editor : nullptr;
}

std::string InspectorSlice::title() const
{
    return title_.empty() ? defaultSliceTitle(kind_) : title_;
}

bool InspectorSlice::isHeaderSlice() const
{
    return kind_ == Kind::HeaderFont || kind_ == Kind::HeaderStyle || kind_ == Kind::HeaderTopMargin || kind_ == Kind::HeaderTextColor;
}

bool InspectorSlice::isFooterSlice() const
{
    // The answer also picks the element for changeHeaderFooter: a slice that isn't listed here
    // writes to the header.
    return kind_ == Kind::FooterFont || kind_ == Kind::FooterStyle || kind_ == Kind::FooterBottomMargin || kind_ == Kind::FooterTextColor;
}

// The strings shown on the slice's buttons or in its list. choose() works by position, so a change
// of order here needs the same change there. Kinds that have only a number, and those with nothing
// to pick, give an empty list.
std::vector<std::string> InspectorSlice::choices() const
{
    auto localised = [](std::initializer_list<const char*> titles) {
        std::vector<std::string> out;
        for (const char* t : titles)
            out.push_back(ui::NSLocalizedString(t, ""));
        return out;
    };
    switch (kind_) {
    case Kind::FontAttributes: return localised({"Bold", "Italic", "Underline", "Strikethrough", "Superscript", "Subscript"});
    case Kind::ParagraphStyle: return localised({"Left", "Center", "Right", "Justify"});
    case Kind::Style: return localised({"Default Style", "Style 1", "Style 2", "Style 3"});
    case Kind::Indent: return localised({"Decrease Indent", "Increase Indent"});
    case Kind::InsertImage: return localised({"Insert Image"});
    case Kind::InsertPhoto: return localised({"Take Photo"});
    case Kind::SpecialDataAndChars:
        return localised({"Symbols", "Date & Time", "Date & Time Short", "Page Break", "Horizontal Line", "Footnote", "Comment"});
    case Kind::InsertHeader: return localised({"Header & Footer"});
    case Kind::TextActions: {
        std::vector<std::string> out;
        for (const auto& [title, command] : textActions())
            out.push_back(ui::NSLocalizedString(title, ""));
        return out;
    }
    case Kind::HeaderStyle:
    case Kind::FooterStyle: return localised({"Left", "Center", "Right", "Preview"});
    case Kind::TextColor:
    case Kind::BackgroundColor:
    case Kind::HeaderTextColor:
    case Kind::FooterTextColor: return textColourNames();
    case Kind::PaperColor: return paperColourNames();
    case Kind::PageSize: return paperSizeNames();
    case Kind::Font:
    case Kind::HeaderFont:
    case Kind::FooterFont: return platform::graphics::UIFont::familyNames();
    default: return {};
    }
}

double InspectorSlice::minimum() const
{
    // Together with maximum() this bounds both the spin button and setValue. A kind in neither
    // switch has the range 0 to 0, which setValue takes to mean that the slice has no number.
    switch (kind_) {
    case Kind::Font: return 9;
    case Kind::HeaderFont:
    case Kind::FooterFont: return 6;
    case Kind::LineSpacing: return 0.5;
    case Kind::PageRightMargin: return 2;
    case Kind::PageTopMargin:
    case Kind::PageBottomMargin: return 0.25;
    default: return 0;
    }
}

double InspectorSlice::maximum() const
{
    // Each upper bound has to stay above the matching minimum(), or setValue ignores the kind.
    switch (kind_) {
    case Kind::Font: return 460;
    case Kind::HeaderFont:
    case Kind::FooterFont: return 72;
    case Kind::LineSpacing: return 5;
    case Kind::ParagraphSpacing: return 100;
    case Kind::FirstLineIndent: return 18;
    case Kind::PageLeftMargin: return 7;
    case Kind::PageRightMargin: return 8.5;
    case Kind::PageTopMargin:
    case Kind::PageBottomMargin: return 10;
    case Kind::HeaderTopMargin:
    case Kind::FooterBottomMargin: return 5;
    default: return 0;
    }
}

double InspectorSlice::step() const
{
    // addSpin derives the number of decimals from this: 0.05 shows two, 0.1 shows one and 1 shows
    // none.
    switch (kind_) {
    case Kind::LineSpacing:
    case Kind::FirstLineIndent:
    case Kind::HeaderTopMargin:
    case Kind::FooterBottomMargin: return 0.1;
    case Kind::PageTopMargin:
    case Kind::PageBottomMargin:
    case Kind::PageLeftMargin:
    case Kind::PageRightMargin: return 0.05;
    default: return 1;
    }
}

namespace {
// The slices that show the caret's style or the page's values.
bool readsStyleValues(Kind kind)
{
    // A kind that takes its value from the caret's style has to be listed here and in the
    // refresh's switch, or it is never refreshed. BackgroundColor is in neither, so it keeps
    // showing the name last chosen in it.
    switch (kind) {
    case Kind::Font:
    case Kind::TextColor:
    case Kind::PaperColor:
    case Kind::PageSize:
    case Kind::LineSpacing:
    case Kind::ParagraphSpacing:
    case Kind::FirstLineIndent:
    case Kind::PageTopMargin:
    case Kind::PageBottomMargin:
    case Kind::PageLeftMargin:
    case Kind::PageRightMargin: return true;
    default: return false;
    }
}
} // namespace

// Reads the page into name_, value_, text_ and switch_, then into the controls if they exist. A
// caller that refreshes many slices passes the caret's style as known; with null the slice asks
// for it itself. Without an open editor everything stays as it was.
void InspectorSlice::updateInterfaceFromInspectedObjects(const editor::TextStylePopoverValues* known)
{
    auto e = editor();
    if (!e)
        return;
    if (zoom_) {
        zoom_->updateInterfaceFromInspectedObjects(1);
        return;
    }
    if (isHeaderSlice() || isFooterSlice()) {
        const bool footer = isFooterSlice();
        // One question for the whole element: its fields, one a line, the text last.
        auto answer = e->evaluateSynchronously("(function(){var e=" + headerElement(e->variant(), footer)
                                                   + ";if(!e)return '';return [e.getAttribute('data-enabled'),e.style.fontFamily,e.style.fontSize,"
                                                     "e.style.textAlign,e.style.color,e.getAttribute('"
                                                   + (footer ? "data-bottomMargin" : "data-topMargin") + "'),e.textContent].join('\\n');})()",
                                               WebEditorController::PageQueryTimeout)
                          .value_or("");
        std::vector<std::string> fields;
        std::size_t start = 0;
        // Only the first six line breaks split the answer, so the text may hold breaks of its own.
        // From YES, Arial, 12px, center, red, 0.50 and "Page [pagenumber]", one a line, the first
        // six become the fields and the last is the rest.
        while (fields.size() < 6) {
            auto end = answer.find('\n', start);
            if (end == std::string::npos)
                break;
            fields.push_back(answer.substr(start, end - start));
            start = end + 1;
        }
        // A missing element or a question that timed out gives an empty text with no line breaks.
        // The fields then stay short of six and the slice keeps its earlier values.
        if (fields.size() == 6) {
            std::string rest = answer.substr(start);
            switch (kind_) {
            case Kind::HeaderStyle:
            case Kind::FooterStyle:
                // Only the exact text YES turns the switch on. An element without the attribute
                // joins as an empty field and counts as off.
                switch_ = fields[0] == "YES";
                text_ = rest;
                name_ = fields[3];
                break;
            case Kind::HeaderFont:
            case Kind::FooterFont: {
                // The style may hold a whole list of families: "Times New Roman", serif becomes
                // Times New Roman, the form in which the drop-down lists it.
                name_ = fields[1];
                // The first family of the list, without quotes.
                name_ = name_.substr(0, name_.find(','));
                name_.erase(std::remove(name_.begin(), name_.end(), '"'), name_.end());
                double size = std::atof(fields[2].c_str());
                // atof reads the leading number, so 14px gives 14. An empty size gives 0 and falls
                // back to 12, and 200px is held to the maximum of 72.
                value_ = std::isfinite(size) && size > 0 ? std::clamp(size, minimum(), maximum()) : 12;
                break;
            }
            case Kind::HeaderTopMargin:
            case Kind::FooterBottomMargin: {
                double margin = std::atof(fields[5].c_str());
                // A missing attribute reads as 0 and stays 0, since the fallback of 0.5 serves
                // only a value that isn't finite. A margin of 7 is held to 5.
                value_ = std::isfinite(margin) ? std::clamp(margin, minimum(), maximum()) : 0.5;
                break;
            }
            // The two text colour kinds are what remains here. The page may answer in rgb form,
            // which syncControls turns into a listed name.
            default: name_ = fields[4]; break;
            }
        }
        syncControls();
        return;
    }
    if (readsStyleValues(kind_)) {
        const auto values = known ? *known : e->formatting().textStylePopoverValues();
        switch (kind_) {
        case Kind::Font:
            // The list holds family names, so the caret's font is looked up first and its family
            // shown instead of the name the page gave.
            name_ = platform::graphics::UIFont::createWithName(values.fontName, values.fontSize).familyName();
            value_ = values.fontSize;
            break;
        case Kind::TextColor: name_ = values.textColour; break;
        case Kind::PaperColor: name_ = values.paperColour; break;
        case Kind::PageSize: name_ = values.pageSize; break;
        case Kind::LineSpacing: value_ = values.lineSpacing; break;
        case Kind::ParagraphSpacing: value_ = values.paragraphSpacing; break;
        case Kind::FirstLineIndent: value_ = values.firstLineIndent; break;
        case Kind::PageTopMargin: value_ = values.marginTop; break;
        case Kind::PageBottomMargin: value_ = values.marginBottom; break;
        case Kind::PageLeftMargin: value_ = values.marginLeft; break;
        case Kind::PageRightMargin: value_ = values.marginRight; break;
        default: break;
        }
    }
    syncControls();
}

// Wraps a statement about e, as in var
// e=document.getElementById('pageHeader');if(e){e.style.color='red';}. The test on e keeps a page
// without the element from raising an error. The document is marked as changed in either case.
void InspectorSlice::changeHeaderFooter(const std::string& statement)
{
    auto e = editor();
    if (!e)
        return;
    e->evaluate("var e=" + headerElement(e->variant(), isFooterSlice()) + ";if(e){" + statement + "}");
    e->documentIsDirty();
}

// Runs the button at this position in choices(). An index past the end is ignored, so the tables
// below can be indexed without further checks.
void InspectorSlice::choose(std::size_t index)
{
    auto e = editor();
    if (!e || index >= choices().size())
        return;
    auto& f = e->formatting();
    auto& insertions = e->insertions();
    switch (kind_) {
    case Kind::FontAttributes: {
        // The commands stand in the order of the titles in choices(), from Bold at 0 to Subscript
        // at 5.
        void (editor::EditorFormatting::*commands[])() = {&editor::EditorFormatting::boldExecCommand,        &editor::EditorFormatting::italicExecCommand,
                                                          &editor::EditorFormatting::underlineExecCommand,   &editor::EditorFormatting::strikeExecCommand,
                                                          &editor::EditorFormatting::superscriptExecCommand, &editor::EditorFormatting::subscriptExecCommand};
        (f.*commands[index])();
        break;
    }
    case Kind::ParagraphStyle: {
        // Translates the order of the buttons, Left, Center, Right and Justify, into the codes of
        // alignSelected. The first button, Left, gives 3, the same code that alignOptions has for
        // it.
        static const long codes[] = {3, 1, 2, 0};
        f.alignSelected(codes[index]);
        break;
    }
    case Kind::Style:
        if (index == 0)
            f.selectedDefaultStyle();
        else {
            // Index 1 to 3 is also the style's number. Unlike the default style above, a user
            // style is followed by marking the document here.
            f.setUserStyle(static_cast<int>(index));
            e->documentIsDirty();
        }
        break;
    case Kind::Indent:
        e->menus().runCommand(index == 0 ? EditorMenus::Command::DecreaseIndent : EditorMenus::Command::IncreaseIndent);
        e->documentIsDirty();
        break;
    case Kind::TextActions: {
        auto command = textActions()[index].second;
        e->menus().runCommand(command);
        // Whether a command changes the document is read from the menu's own entry for it, so the
        // two ways to run it agree.
        for (const auto& entry : EditorMenus::miscToolsEntries())
            if (entry.command == command && entry.markDirty)
                e->documentIsDirty();
        break;
    }
    // The insertions open screens or popovers of their own: the inspector goes first.
    case Kind::InsertImage:
    case Kind::InsertPhoto:
        e->dismissAllPopover();
        insertions.imageOptionSelected(kind_ == Kind::InsertImage ? 0 : 1);
        break;
    case Kind::SpecialDataAndChars:
        e->dismissAllPopover();
        // The cases follow the titles in choices(): 2 is the short date and 6 the comment.
        switch (index) {
        case 0: insertions.showSpecialCharsMenu(e->insertItemBarButtonItem()); break;
        case 1: insertions.insertDate(); break;
        case 2: insertions.insertDateShort(); break;
        case 3: insertions.insertPageBreak(); break;
        case 4: insertions.insertHorizontalLine(); break;
        case 5: insertions.insertNewFootnote(); break;
        case 6: insertions.insertNewAnnotation(); break;
        default: break;
        }
        break;
    case Kind::InsertHeader:
        e->dismissAllPopover();
        e->menus().showHeaderInspector();
        break;
    case Kind::HeaderStyle:
    case Kind::FooterStyle: {
        // The Preview button shares the row with the three alignments. It has to leave here,
        // before the table of three is read at index 3.
        if (index == 3) {
            showHeaderFooterPreview(*e);
            break;
        }
        static const char* alignments[] = {"left", "center", "right"};
        name_ = alignments[index];
        changeHeaderFooter("e.style.textAlign=" + literal(name_) + ";");
        break;
    }
    // The remaining kinds with choices are picked by name and share their checks with the
    // drop-down's handler.
    default: chooseName(choices()[index]); break;
    }
}

void InspectorSlice::chooseName(const std::string& name)
{
    auto e = editor();
    if (!e)
        return;
    auto names = choices();
    // Only the list's own names (a colour or size the list does not offer does nothing).
    if (std::find(names.begin(), names.end(), name) == names.end())
        return;
    // The name is stored before the command runs, because setValue combines it with the size when
    // only the size changes.
    name_ = name;
    auto& f = e->formatting();
    switch (kind_) {
    case Kind::TextColor: f.setCurrentTextSelectionColor(name); break;
    case Kind::BackgroundColor: f.setCurrentTextSelectionBackgroundColor(name); break;
    case Kind::PaperColor: f.setCurrentBackgroundDocumentColor(name); break;
    case Kind::PageSize: {
        // paperSizeChanged takes no size, so the choice has to be in the defaults before the call.
        // headerFooterPreview reads the page size from the same key.
        auto defaults = fd::UserDefaults::standardUserDefaults();
        defaults->setString(name, "defaultPageSize");
        defaults->synchronize();
        f.paperSizeChanged();
        break;
    }
    // The size comes from the slice's spin value, or is 12 while no size has been read.
    case Kind::Font: f.userSelectedFont(platform::graphics::UIFont::createWithName(name, value_ > 0 ? value_ : 12)); break;
    case Kind::HeaderFont:
    case Kind::FooterFont: changeHeaderFooter("e.style.fontFamily=" + literal(name) + ";"); break;
    case Kind::HeaderTextColor:
    case Kind::FooterTextColor: changeHeaderFooter("e.style.color=" + literal(name) + ";"); break;
    default: break;
    }
}

void InspectorSlice::setValue(double value)
{
    auto e = editor();
    // The range test turns away kinds without a number and keeps std::clamp from getting bounds in
    // the wrong order.
    if (!e || !std::isfinite(value) || maximum() <= minimum())
        return;
    // Values from code are held to the same range as the spin button's: 500 for the body font
    // becomes 460.
    value_ = std::clamp(value, minimum(), maximum());
    auto& f = e->formatting();
    switch (kind_) {
    case Kind::Font: {
        // name_ is empty until a refresh or a choice has filled it, and Helvetica stands in so
        // that a size can still be applied.
        auto font = platform::graphics::UIFont::createWithName(name_.empty() ? "Helvetica" : name_, value_);
        f.fontSizeChanged(font);
        break;
    }
    case Kind::LineSpacing: f.setCurrenLineSpacing(value_); break;
    case Kind::ParagraphSpacing: f.setCurrenParagraphSpacing(value_); break;
    case Kind::FirstLineIndent: f.setCurrentFirstLineIndent(value_); break;
    // The first argument names the side: 0 left, 1 right, 2 top and 3 bottom.
    case Kind::PageLeftMargin: f.paperMarginChanged(0, value_); break;
    case Kind::PageRightMargin: f.paperMarginChanged(1, value_); break;
    case Kind::PageTopMargin: f.paperMarginChanged(2, value_); break;
    case Kind::PageBottomMargin: f.paperMarginChanged(3, value_); break;
    case Kind::HeaderFont:
    // Header and footer sizes are written in whole pixels, so 11.6 becomes 12px. The refresh reads
    // the number back from the element's style.
    case Kind::FooterFont: changeHeaderFooter(fd::format("e.style.fontSize='%ldpx';", static_cast<long>(std::lround(value_)))); break;
    // Written with two decimals, so 0.5 is stored as 0.50, in the attribute that the refresh asks
    // for by the same name.
    case Kind::HeaderTopMargin: changeHeaderFooter(fd::format("e.setAttribute('data-topMargin','%.2f');", value_)); break;
    case Kind::FooterBottomMargin: changeHeaderFooter(fd::format("e.setAttribute('data-bottomMargin','%.2f');", value_)); break;
    default: break;
    }
}

void InspectorSlice::setText(const std::string& text)
{
    if (kind_ != Kind::HeaderStyle && kind_ != Kind::FooterStyle)
        return;
    text_ = text;
    // textContent puts the text in as plain characters, so a typed angle bracket appears as itself
    // and isn't read as markup.
    changeHeaderFooter("e.textContent=" + literal(text) + ";");
}

void InspectorSlice::setSwitch(bool on)
{
    if (kind_ != Kind::HeaderStyle && kind_ != Kind::FooterStyle)
        return;
    switch_ = on;
    // The refresh compares this attribute with YES, so the two spellings have to stay in step.
    changeHeaderFooter(std::string("e.setAttribute('data-enabled','") + (on ? "YES" : "NO") + "');");
}

// ---- The slice's controls --------------------------------------------------------------------------

void InspectorSlice::syncControls()
{
    // The drop-down is matched by exact name, so a colour in another notation has to become a
    // listed name first. The result is kept in name_ for later calls.
    if (kind_ == Kind::TextColor || kind_ == Kind::BackgroundColor || kind_ == Kind::PaperColor || kind_ == Kind::HeaderTextColor
        || kind_ == Kind::FooterTextColor)
        name_ = listedColourName(name_, choices());
    // GTK emits the change signals while these setters run. Without the flag the handlers would
    // take a refresh for an edit, send the values back to the page and mark the document as
    // changed.
    syncing_ = true;
    if (spin_)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin_), value_);
    if (dropDown_) {
        auto names = choices();
        auto found = std::find(names.begin(), names.end(), name_);
        // A name outside the list clears the selection, so that the list doesn't show a choice the
        // page doesn't have.
        gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown_), found == names.end() ? GTK_INVALID_LIST_POSITION : static_cast<guint>(found - names.begin()));
    }
    if (entry_)
        gtk_editable_set_text(GTK_EDITABLE(entry_), text_.c_str());
    if (switchWidget_)
        gtk_switch_set_active(GTK_SWITCH(switchWidget_), switch_);
    syncing_ = false;
}

// Builds the controls on the first call and returns the same box after that. The slice keeps a
// reference of its own until its destructor, so the box survives being taken out of a popover.
GtkWidget* InspectorSlice::widget()
{
    if (box_)
        return box_;
    if (zoom_) {
        // New GTK widgets start with a floating reference, and sinking it makes this slice an
        // owner. The zoom object's widget gets the same treatment, so the destructor can release
        // either kind alike.
        box_ = GTK_WIDGET(g_object_ref_sink(zoom_->widget()));
        return box_;
    }
    box_ = GTK_WIDGET(g_object_ref_sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)));
    gtk_widget_set_name(box_, "inspector-slice");
    GtkWidget* heading = gtk_label_new(title().c_str());
    gtk_widget_add_css_class(heading, "heading");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    gtk_box_append(GTK_BOX(box_), heading);

    auto addButtons = [this](const std::vector<std::string>& titles) {
        GtkWidget* row = gtk_flow_box_new();
        gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(row), GTK_SELECTION_NONE);
        // A lone button gets a line to itself, while longer rows flow in two to four columns.
        gtk_flow_box_set_min_children_per_line(GTK_FLOW_BOX(row), titles.size() > 1 ? 2 : 1);
        gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(row), 4);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            GtkWidget* button = gtk_button_new_with_label(titles[i].c_str());
            // The index is kept in the pointer itself, with no allocation. Index 0 is stored as
            // null, and missing data reads back as 0 too, so the first button works.
            g_object_set_data(G_OBJECT(button), "choice", GSIZE_TO_POINTER(i));
            g_signal_connect(button, "clicked", ui::detail::signalHandler(+[](GtkButton* b, InspectorSlice* self) {
                                 self->choose(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "choice")));
                             }),
                             this);
            gtk_flow_box_append(GTK_FLOW_BOX(row), button);
        }
        gtk_box_append(GTK_BOX(box_), row);
    };
    auto addList = [this]() {
        auto names = choices();
        std::vector<const char*> strings;
        for (const auto& n : names)
            strings.push_back(n.c_str());
        // GTK expects the array to end in null. It copies the strings, so names only has to live
        // until the call returns.
        strings.push_back(nullptr);
        dropDown_ = gtk_drop_down_new_from_strings(strings.data());
        // Connected after the list is made, so the selection that GTK makes at creation isn't
        // taken for the user's choice.
        g_signal_connect(dropDown_, "notify::selected", ui::detail::signalHandler(+[](GtkDropDown* d, GParamSpec*, InspectorSlice* self) {
                             if (self->syncing_)
                                 return;
                             auto chosen = gtk_drop_down_get_selected(d);
                             auto names = self->choices();
                             // The test also drops the invalid position that GTK reports when
                             // nothing is selected, as that is the largest possible index.
                             if (chosen < names.size())
                                 self->chooseName(names[chosen]);
                         }),
                         this);
        gtk_box_append(GTK_BOX(box_), dropDown_);
    };
    auto addSpin = [this]() {
        spin_ = gtk_spin_button_new_with_range(minimum(), maximum(), step());
        // For 0.05 the first test holds and gives two decimals. For 0.1 only the second holds and
        // gives one, and for 1 neither does.
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin_), step() < 0.1 ? 2 : step() < 1 ? 1 : 0);
        g_signal_connect(spin_, "value-changed", ui::detail::signalHandler(+[](GtkSpinButton* s, InspectorSlice* self) {
                             if (!self->syncing_)
                                 self->setValue(gtk_spin_button_get_value(s));
                         }),
                         this);
        gtk_box_append(GTK_BOX(box_), spin_);
    };

    // The kind decides the set of controls. Those a kind doesn't need stay null, and syncControls
    // passes over them.
    switch (kind_) {
    case Kind::Font:
    case Kind::HeaderFont:
    case Kind::FooterFont:
        addList();
        addSpin();
        break;
    case Kind::TextColor:
    case Kind::BackgroundColor:
    case Kind::PaperColor:
    case Kind::PageSize:
    case Kind::HeaderTextColor:
    case Kind::FooterTextColor: addList(); break;
    case Kind::LineSpacing:
    case Kind::ParagraphSpacing:
    case Kind::FirstLineIndent:
    case Kind::PageTopMargin:
    case Kind::PageBottomMargin:
    case Kind::PageLeftMargin:
    case Kind::PageRightMargin:
    case Kind::HeaderTopMargin:
    case Kind::FooterBottomMargin: addSpin(); break;
    case Kind::HeaderStyle:
    case Kind::FooterStyle: {
        GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
        GtkWidget* label = gtk_label_new(ui::NSLocalizedString(kind_ == Kind::HeaderStyle ? "Show Header" : "Show Footer", "").c_str());
        gtk_widget_set_hexpand(label, TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        switchWidget_ = gtk_switch_new();
        g_signal_connect(switchWidget_, "notify::active", ui::detail::signalHandler(+[](GtkSwitch* s, GParamSpec*, InspectorSlice* self) {
                             if (!self->syncing_)
                                 self->setSwitch(gtk_switch_get_active(s));
                         }),
                         this);
        gtk_box_append(GTK_BOX(row), label);
        gtk_box_append(GTK_BOX(row), switchWidget_);
        gtk_box_append(GTK_BOX(box_), row);
        entry_ = gtk_entry_new();
        gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "[title] [date] [pagenumber] [totalpages]");
        // This fires on each edit and not only at the end, so the element in the page follows the
        // typing.
        g_signal_connect(entry_, "changed", ui::detail::signalHandler(+[](GtkEditable* entry, InspectorSlice* self) {
                             if (!self->syncing_)
                                 self->setText(gtk_editable_get_text(entry));
                         }),
                         this);
        gtk_box_append(GTK_BOX(box_), entry_);
        addButtons(choices());
        break;
    }
    case Kind::NotEditing: {
        GtkWidget* message = gtk_label_new(ui::NSLocalizedString("Click the page to start editing; these commands work on the text being edited.", "").c_str());
        gtk_label_set_wrap(GTK_LABEL(message), TRUE);
        gtk_label_set_xalign(GTK_LABEL(message), 0);
        gtk_box_append(GTK_BOX(box_), message);
        break;
    }
    default: addButtons(choices()); break;
    }
    // configure refreshes the slices before present asks for their widgets, so the values are
    // already there and only have to be put into the new controls.
    syncControls();
    return box_;
}

// ---- The editor's inspectors -------------------------------------------------------------------------

struct EditorInspectors::Holder {
    // In switcher order: a pane's position here is the index that showPane and visiblePane use.
    std::vector<InspectorPane> panes;
    // The slices outlive the popover that shows their widgets.
    std::map<InspectorPane, std::vector<std::unique_ptr<InspectorSlice>>> slices;
    std::shared_ptr<platform::kestrin::KUIInspector> view;
    // Set by the first present. The panes' widgets are added to the view once and only refreshed
    // after that.
    bool built = false;
};

namespace {
std::map<const void*, std::unique_ptr<EditorInspectors>>& allInspectors()
{
    // The key is the editor's address, used for lookup alone and never followed. The map owns the
    // inspectors, so erasing an entry closes and destroys them.
    static std::map<const void*, std::unique_ptr<EditorInspectors>> inspectors;
    return inspectors;
}

// The inspectors and the panes each holds, in switcher order.
const std::vector<std::vector<InspectorPane>>& inspectorLayout()
{
    // Each pane stands in exactly one row, and holderOf relies on that. The positions count as
    // well: Footer is 1 in its row and TextLayout 2 in its own, as
    // textInspectorSegmentedControlChanged expects.
    static const std::vector<std::vector<InspectorPane>> layout = {
        {InspectorPane::TextFormat, InspectorPane::TextColor, InspectorPane::TextLayout},
        {InspectorPane::TextFormatFromKeyboard},
        {InspectorPane::TextTools},
        {InspectorPane::HeaderFooter, InspectorPane::Footer},
        {InspectorPane::InsertItem},
        {InspectorPane::InsertImage},
        {InspectorPane::NotEditing},
    };
    return layout;
}
} // namespace

EditorInspectors::EditorInspectors(WebEditorController& editor) : editor_(std::static_pointer_cast<WebEditorController>(editor.shared_from_this())) {}

EditorInspectors::~EditorInspectors()
{
    for (auto& holder : holders_)
        if (holder && holder->view) {
            // The callbacks are cleared before dismiss, so that closing the view doesn't call back
            // into inspectors that are being destroyed.
            holder->view->onDismiss = nullptr;
            holder->view->onPaneChanged = nullptr;
            holder->view->dismiss();
            holder->view->detach();
        }
    if (alignPicker_)
        alignPicker_->dismiss();
}

// Returns the editor's inspectors, making them on first use, or null once the document has closed.
// The pointer stays good until the close handler erases the entry, so callers fetch it each time
// and don't keep it.
EditorInspectors* EditorInspectors::forEditor(WebEditorController& editor)
{
    if (editor.receivedDocumentDidClose())
        return nullptr;
    // The index operator adds an empty entry for a new editor, which is filled below.
    auto& entry = allInspectors()[&editor];
    // An entry left by an editor that went without closing, whose address this one now has, goes.
    if (entry && entry->editor_.lock().get() != &editor)
        entry.reset();
    if (!entry) {
        entry = std::make_unique<EditorInspectors>(editor);
        // The handlers hold only the address and look the entry up when they run. They keep
        // neither the editor nor the inspectors alive, and they do nothing when the entry has
        // gone.
        const void* key = &editor;
        // Every inspector goes with its editor; `dismissAllPopover` closes them.
        editor.menus().addCloseHandler([key] { allInspectors().erase(key); });
        editor.menus().addDismissHandler([key] {
            if (auto found = allInspectors().find(key); found != allInspectors().end())
                found->second->dismissAll();
        });
    }
    return entry.get();
}

std::shared_ptr<WebEditorController> EditorInspectors::editor() const
{
    auto editor = editor_.lock();
    return editor && !editor->receivedDocumentDidClose() ? editor : nullptr;
}

EditorInspectors::Holder* EditorInspectors::holderOf(InspectorPane pane) const
{
    // An inspector has no holder until configure has made one, so null here means that its panes
    // have not been asked for yet.
    for (const auto& holder : holders_)
        if (std::find(holder->panes.begin(), holder->panes.end(), pane) != holder->panes.end())
            return holder.get();
    return nullptr;
}

platform::kestrin::KUIInspector* EditorInspectors::inspector(InspectorPane pane) const
{
    auto* holder = holderOf(pane);
    return holder ? holder->view.get() : nullptr;
}

const std::vector<std::unique_ptr<InspectorSlice>>& EditorInspectors::slices(InspectorPane pane) const
{
    // The function returns a reference, so the answer for an unknown pane has to be an object that
    // outlives the call.
    static const std::vector<std::unique_ptr<InspectorSlice>> none;
    auto* holder = holderOf(pane);
    if (!holder)
        return none;
    auto found = holder->slices.find(pane);
    return found == holder->slices.end() ? none : found->second;
}

InspectorSlice* EditorInspectors::slice(InspectorPane pane, InspectorSliceKind kind) const
{
    // Gives null when the pane has no such slice or hasn't been configured yet.
    for (const auto& s : slices(pane))
        if (s->kind() == kind)
            return s.get();
    return nullptr;
}

// True means that the pane was up and has been told to close. The show methods return on that,
// which makes their button a toggle.
bool EditorInspectors::dismissIfVisible(InspectorPane pane)
{
    if (!isVisible(pane))
        return false;
    inspector(pane)->dismiss();
    return true;
}

void EditorInspectors::configureAndPresent(InspectorPane pane, GtkWidget* anchor, const GdkRectangle* rect)
{
    if (configure(pane))
        present(pane, anchor, rect);
}

// The first pane of a shared inspector counts as visible whichever pane is showing, so its button
// can close the whole inspector. With the colour pane in front, TextFormat and TextColor are
// visible and TextLayout isn't.
bool EditorInspectors::isVisible(InspectorPane pane) const
{
    auto* holder = holderOf(pane);
    if (!holder || !holder->view || !holder->view->isVisible())
        return false;
    // A pane of a shared inspector is visible while it is the one shown.
    if (holder->panes.size() == 1)
        return true;
    auto at = std::find(holder->panes.begin(), holder->panes.end(), pane) - holder->panes.begin();
    return holder->view->visiblePane() == static_cast<std::size_t>(at) || pane == holder->panes.front();
}

// Makes the pane's inspector if needed and refreshes all its slices, but shows nothing. False
// means that present must not follow: the editor is closed, the find bar was up, or there is no
// document.
bool EditorInspectors::configure(InspectorPane pane)
{
    auto e = editor();
    if (!e)
        return false;
    // With the find bar up, the bar goes and nothing is shown.
    if (e->isFindOnPageVisible()) {
        e->hideFindOnPage();
        return false;
    }
    if (!e->textDocument())
        return false;
    e->isAnyInspectorOrMenuVisible = true;
    auto* holder = holderOf(pane);
    if (!holder) {
        for (const auto& panes : inspectorLayout())
            if (std::find(panes.begin(), panes.end(), pane) != panes.end()) {
                // The holders are kept by pointer, so the raw pointer taken here stays good when
                // the vector grows.
                holders_.push_back(std::make_unique<Holder>());
                holder = holders_.back().get();
                holder->panes = panes;
                holder->view = std::make_shared<platform::kestrin::KUIInspector>();
                // Slices are made for all panes of the inspector at once, since the switcher can
                // bring up any of them without another configure.
                for (InspectorPane p : panes)
                    for (Kind kind : slicesForPane(p)) {
                        holder->slices[p].push_back(std::make_unique<InspectorSlice>(kind, *e));
                        holder->slices[p].back()->setTitle(sliceTitle(kind, p));
                    }
                std::weak_ptr<WebEditorController> weak = e;
                const void* key = e.get();
                // The callback looks the inspectors up by key, so a dismissal reported after they
                // were erased is ignored.
                holder->view->onDismiss = [key] {
                    if (auto found = allInspectors().find(key); found != allInspectors().end())
                        found->second->inspectorDidDismiss();
                };
                // Only the header inspector tracks its switcher: index 1 is the footer, and
                // showFooterInspector uses the flag to tell a second tap from a first.
                if (panes.front() == InspectorPane::HeaderFooter)
                    holder->view->onPaneChanged = [key](std::size_t index) {
                        if (auto found = allInspectors().find(key); found != allInspectors().end())
                            found->second->footerVisible_ = index == 1;
                    };
                break;
            }
    }
    if (!holder)
        return false;
    // The slices show the document as it is now (the caret's style read once for all).
    std::optional<editor::TextStylePopoverValues> values;
    // The style is read at most once, and only if some slice wants it. The header inspector has no
    // such slice, so values stays empty and its slices get null.
    for (auto& [p, list] : holder->slices)
        for (auto& s : list)
            if (readsStyleValues(s->kind()) && !values)
                values = e->formatting().textStylePopoverValues();
    for (auto& [p, list] : holder->slices)
        for (auto& s : list)
            s->updateInterfaceFromInspectedObjects(values ? &*values : nullptr);
    return true;
}

void EditorInspectors::present(InspectorPane pane, GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    auto* holder = holderOf(pane);
    // A popover needs a parent that is in a window, so an anchor outside one shows nothing.
    if (!e || !holder || !anchor || !gtk_widget_get_root(anchor))
        return;
    // Widgets are made on the first showing only. They then stay with the view, and configure
    // renews just their values.
    if (!holder->built) {
        holder->built = true;
        for (InspectorPane p : holder->panes) {
            std::vector<GtkWidget*> widgets;
            for (auto& s : holder->slices[p])
                widgets.push_back(s->widget());
            holder->view->addPane(p == InspectorPane::HeaderFooter && holder->panes.size() == 1 ? std::string() : paneTitle(p), std::move(widgets));
        }
        holder->view->setTinted(inspectorTinted(pane));
    }
    auto at = std::find(holder->panes.begin(), holder->panes.end(), pane) - holder->panes.begin();
    // Height and anchor are passed on each showing, as they depend on the pane and the caller. The
    // pane is picked right after, so opening the footer brings up index 1 and not the pane that
    // was left in front.
    holder->view->presentFromWidget(anchor, inspectorHeight(holder->panes.front() == InspectorPane::HeaderFooter ? InspectorPane::HeaderFooter : pane), rect);
    holder->view->showPane(static_cast<std::size_t>(at));
    e->isAnyInspectorOrMenuVisible = true;
    // inspectorDidDismiss clears both flags again, so they have to be set for each showing.
    e->isHeaderFooterInspectorVisible = holder->panes.front() == InspectorPane::HeaderFooter;
}

// The inspector went (a click outside, Escape, or in code): the keyboard row comes back and the
// document counts as changed.
void EditorInspectors::inspectorDidDismiss()
{
    auto e = editor();
    // For a closed editor this returns before the document could be marked as changed.
    if (!e)
        return;
    e->addCustomKeyboard();
    e->isAnyInspectorOrMenuVisible = false;
    e->isHeaderFooterInspectorVisible = false;
    footerVisible_ = false;
    e->documentIsDirty();
}

// Closes the views but keeps the holders, so the next showing reuses their slices and widgets. The
// alignment menu is dropped, since showAlignKeyMenu makes a new one each time.
void EditorInspectors::dismissAll()
{
    for (auto& holder : holders_)
        if (holder->view && holder->view->isVisible())
            holder->view->dismiss();
    if (alignPicker_) {
        alignPicker_->dismiss();
        alignPicker_.reset();
    }
}

namespace {
// Tells whether saveCaretSelection is called in the page before a popover opens. The outline
// variant is the one left out.
bool savesCaret(const WebEditorController& editor) { return editor.variant() != EditorVariant::LKOutline; }
} // namespace

void EditorInspectors::showHeaderInspector(GtkWidget* anchor)
{
    auto e = editor();
    if (!e)
        return;
    if (auto* view = inspector(InspectorPane::HeaderFooter); view && view->isVisible()) {
        view->dismiss(); // a second tap closes it
        return;
    }
    footerVisible_ = false;
    // The LK pages get their header and footer elements first.
    if (e->variant() != EditorVariant::Text) {
        // The script adds an element only if the page lacks it, so opening the inspector again
        // adds no second one. It runs synchronously because configure reads these elements next.
        for (bool footer : {false, true}) {
            // Without markup there is nothing to insert, and that element is left as the page has
            // it.
            const std::string markup = footer ? e->getCurrentPageFooterControl() : e->getCurrentPageHeaderControl();
            if (markup.empty())
                continue;
            e->evaluateSynchronously(std::string("var elem = tinymce.activeEditor.getDoc().getElementById('") + (footer ? "pageFooter" : "pageHeader")
                                         + "');if (!elem) tinymce.activeEditor.getBody().insertAdjacentHTML('beforeend', " + literal(markup) + ");",
                                     WebEditorController::PageQueryTimeout);
        }
    }
    if (!configure(InspectorPane::HeaderFooter))
        return;
    // configure has set this flag, and present sets it again once the inspector is up. Clearing it
    // in between keeps it false when present returns early, for example for an anchor outside a
    // window.
    e->isAnyInspectorOrMenuVisible = false;
    present(InspectorPane::HeaderFooter, anchor, nullptr);
}

void EditorInspectors::showFooterInspector(GtkWidget* anchor)
{
    auto e = editor();
    if (!e)
        return;
    // Both have to hold: the footer is the pane in front, and it was opened or switched to as the
    // footer. Any other state opens it anew.
    if (isVisible(InspectorPane::Footer) && footerVisible_) {
        inspector(InspectorPane::Footer)->dismiss();
        return;
    }
    e->dismissAllPopover();
    e->removeCustomKeyboardAndClose();
    if (!configure(InspectorPane::Footer))
        return;
    present(InspectorPane::Footer, anchor, nullptr);
    // Set last, because the dismissal of an earlier inspector clears it in inspectorDidDismiss.
    footerVisible_ = true;
}

void EditorInspectors::showNotEditingMessage(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e || isVisible(InspectorPane::NotEditing)) // the notice stays up
        return;
    // The caret is saved before the notice is presented. The outline variant skips this step.
    if (savesCaret(*e))
        e->evaluateSynchronously("saveCaretSelection ();", WebEditorController::PageQueryTimeout);
    if (!configure(InspectorPane::NotEditing))
        return;
    present(InspectorPane::NotEditing, anchor, rect);
}

void EditorInspectors::showTextStyleInspectorFromKeyboard(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e)
        return;
    // The toggle is tested before dismissAllPopover, which would close the inspector and make a
    // second tap look like a first.
    if (dismissIfVisible(InspectorPane::TextFormatFromKeyboard))
        return;
    e->dismissAllPopover();
    // The style commands work on the text being edited, so without the keyboard the notice takes
    // the inspector's place.
    if (!e->isKeyboardVisible()) {
        showNotEditingMessage(anchor, rect);
        return;
    }
    configureAndPresent(InspectorPane::TextFormatFromKeyboard, anchor, rect);
}

void EditorInspectors::showTextStyleInspector(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e)
        return;
    if (dismissIfVisible(InspectorPane::TextFormat))
        return;
    e->dismissAllPopover();
    // A dialog of the tinymce editor that is still open gets closed first. The text variant has no
    // such editor to ask.
    if (e->variant() != EditorVariant::Text)
        e->evaluateSynchronously("tinymce.activeEditor.windowManager.close();", WebEditorController::PageQueryTimeout);
    // Unlike the keyboard's version, this one opens without looking at whether the keyboard is up.
    configureAndPresent(InspectorPane::TextFormat, anchor, rect);
}

void EditorInspectors::showTextInspectorMenu(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e)
        return;
    // Read before everything is closed, since afterwards the answer would no longer tell whether
    // the style inspector had been up.
    const bool styleShown = isVisible(InspectorPane::TextFormat);
    e->dismissAllPopover(); // closes the style inspector too when it is up
    if (!e->isKeyboardVisible()) {
        showNotEditingMessage(anchor, rect);
        return;
    }
    // Never shows the style inspector: only closes it.
    if (!styleShown && e->variant() == EditorVariant::Text)
        e->evaluateSynchronously("saveCaretSelection ();", WebEditorController::PageQueryTimeout);
}

void EditorInspectors::showTextToolsInspectorMenu(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e)
        return;
    if (dismissIfVisible(InspectorPane::TextTools))
        return;
    e->dismissAllPopover();
    // This test comes after the toggle, so an open tools inspector can be closed even when the
    // keyboard has gone.
    if (!e->isKeyboardVisible()) {
        showNotEditingMessage(anchor, rect);
        return;
    }
    if (savesCaret(*e))
        e->evaluateSynchronously("saveCaretSelection ();", WebEditorController::PageQueryTimeout);
    configureAndPresent(InspectorPane::TextTools, anchor, rect);
}

void EditorInspectors::showTextInsertItemMenu(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e)
        return;
    // Remembered before dismissAllPopover, which has already closed the inspector by the time a
    // second tap is recognised below.
    const bool shown = isVisible(InspectorPane::InsertItem);
    e->dismissAllPopover(); // the style inspector goes too
    if (!e->isKeyboardVisible()) {
        showNotEditingMessage(anchor, rect);
        return;
    }
    if (shown) // a second tap closes it
        return;
    if (e->variant() == EditorVariant::Text)
        e->evaluateSynchronously("saveCaretSelection ();", WebEditorController::PageQueryTimeout);
    configureAndPresent(InspectorPane::InsertItem, anchor, rect);
}

void EditorInspectors::showTextInsertImageMenu(GtkWidget* anchor, const GdkRectangle* rect)
{
    auto e = editor();
    if (!e)
        return;
    const bool shown = isVisible(InspectorPane::InsertImage);
    e->dismissAllPopover();
    // From a bar item (no rectangle) without the keyboard: the notice.
    if (!rect && !e->isKeyboardVisible()) {
        showNotEditingMessage(anchor, rect);
        return;
    }
    if (shown)
        return;
    if (e->variant() == EditorVariant::Text)
        e->evaluateSynchronously("saveCaretSelection ();", WebEditorController::PageQueryTimeout);
    if (!configure(InspectorPane::InsertImage))
        return;
    // From a bar item it points at the insert item.
    GtkWidget* at = anchor;
    // The item is used only if its widget is in a window; otherwise the given anchor stays. With a
    // rectangle the anchor stays as well, because the rectangle is measured in it.
    if (!rect)
        if (auto item = e->insertItemBarButtonItem(); item && item->widget() && gtk_widget_get_root(item->widget()))
            at = item->widget();
    present(InspectorPane::InsertImage, at, rect);
}

void EditorInspectors::textInspectorSegmentedControlChanged(std::size_t segment)
{
    footerVisible_ = false;
    // A header inspector that is up takes the segment first. There 1 means the footer and any
    // other value the header.
    if (auto* header = inspector(InspectorPane::HeaderFooter); header && header->isVisible()) {
        if (segment == 1)
            footerVisible_ = true;
        header->showPane(segment == 1 ? 1 : 0);
        return;
    }
    // The style inspector has three panes, so segments above 2 are ignored. It only has to exist
    // here and needn't be visible.
    if (auto* style = inspector(InspectorPane::TextFormat); style && segment <= 2)
        style->showPane(segment);
}

std::vector<std::pair<std::string, long>> EditorInspectors::alignOptions()
{
    // The numbers are the codes alignSelected takes. The first four match the table in
    // InspectorSlice::choose, where Left is 3 and Justify is 0.
    return {{ui::NSLocalizedString("Justify", ""), 0},      {ui::NSLocalizedString("Center", ""), 1},        {ui::NSLocalizedString("Right", ""), 2},
            {ui::NSLocalizedString("Left", ""), 3},         {ui::NSLocalizedString("Right To Left", ""), 4}, {ui::NSLocalizedString("Left To Right", ""), 5}};
}

// Returns null for a closed editor and otherwise the menu, which alignPicker_ also holds so that
// it outlives this call.
std::shared_ptr<platform::kestrin::KUIMenuController> EditorInspectors::showAlignKeyMenu(ui::UIView& view, ui::CGRect rect)
{
    auto e = editor();
    if (!e)
        return nullptr;
    e->dismissAllPopover();
    e->isAnyInspectorOrMenuVisible = true;
    if (alignPicker_) {
        alignPicker_->dismiss();
        alignPicker_.reset();
    }
    std::vector<std::shared_ptr<platform::kestrin::KUIMenuOption>> options;
    std::weak_ptr<WebEditorController> weak = e;
    // Each option keeps its own copy of the code and a weak pointer to the editor, so a choice
    // made after closing does nothing.
    for (const auto& [title, code] : alignOptions())
        options.push_back(platform::kestrin::KUIMenuOption::optionWithTitle(title, "", [weak, code = code] {
            if (auto self = weak.lock(); self && !self->receivedDocumentDidClose())
                self->formatting().alignSelected(code);
        }));
    // Only devices other than a pad save the caret here, and the outline variant is left out as
    // elsewhere.
    if (ui::UIDevice::currentDevice().userInterfaceIdiom() != ui::UIUserInterfaceIdiom::Pad && savesCaret(*e))
        e->evaluateSynchronously("saveCaretSelection ();", WebEditorController::PageQueryTimeout);
    alignPicker_ = std::make_shared<platform::kestrin::KUIMenuController>();
    alignPicker_->setTopOptions(std::move(options));
    alignPicker_->setSizesToOptionWidth(true);
    alignPicker_->presentFromView(view, rect);
    return alignPicker_;
}

// ---- The header and footer preview ------------------------------------------------------------

HeaderFooterPreview headerFooterPreview(WebEditorController& editor)
{
    HeaderFooterPreview preview;
    // The LK pages hold the elements in the editing component's document.
    const bool lk = editor.variant() != EditorVariant::Text;
    auto evaluate = [&](const std::string& script) -> std::optional<std::string> {
        std::string s = script;
        // Only a script that starts with "document." is redirected. Its nine characters are cut
        // off, so document.getElementById('pageHeader') becomes
        // tinymce.activeEditor.getDoc().getElementById('pageHeader').
        if (lk && s.starts_with("document."))
            s = "tinymce.activeEditor.getDoc()." + s.substr(9);
        return editor.evaluateSynchronously(s, WebEditorController::PageQueryTimeout);
    };
    preview.header = headerFooterFromPage(evaluate, false);
    preview.footer = headerFooterFromPage(evaluate, true);
    std::string title;
    if (auto document = editor.textDocument()) {
        title = document->fileURL().lastPathComponent();
        // Only the last extension goes: Letter.final.txt becomes Letter.final. A name whose only
        // dot comes first, such as .notes, stays whole.
        if (auto dot = title.rfind('.'); dot != std::string::npos && dot > 0)
            title.erase(dot);
    }
    // While the page count isn't known or is zero, the preview counts one page.
    const std::size_t pages = editor.totalPagesNumber > 0 ? static_cast<std::size_t>(editor.totalPagesNumber) : 1;
    auto fill = [&](const std::string& text) { return fillPageNumbers(fillTitleAndDate(text, title, currentShortDate(), currentLongDate()), 0, pages); };
    preview.headerText = fill(preview.header.text);
    preview.footerText = fill(preview.footer.text);
    auto size = WebEditorController::sizeFromPageSize(fd::UserDefaults::standardUserDefaults()->stringForKey("defaultPageSize"));
    // An unusable size leaves the preview's own default page, so that the drawing doesn't divide
    // by zero or by something that isn't a number.
    if (size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height)) {
        preview.pageWidth = size.width;
        preview.pageHeight = size.height;
    }
    return preview;
}

void drawHeaderFooterPreview(cairo_t* cr, const HeaderFooterPreview& preview, double width, double height)
{
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0.85, 0.85, 0.87);
    cairo_paint(cr);
    // Fits the whole page with at least 8 units free on each side. For a page of 612 by 792 in an
    // area of 420 by 560, the scale is the smaller of 404/612 and 544/792, about 0.66, and the
    // page starts at about 8 and 18.6.
    const double scale = std::min((width - 16) / preview.pageWidth, (height - 16) / preview.pageHeight);
    // An area of 16 units or less leaves no room for the page. Written this way, the test also
    // catches a scale that isn't a number.
    if (!(scale > 0)) {
        cairo_restore(cr);
        return;
    }
    cairo_translate(cr, (width - preview.pageWidth * scale) / 2, (height - preview.pageHeight * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, 0, 0, preview.pageWidth, preview.pageHeight);
    cairo_fill(cr);
    // Grey lines where the body's text goes.
    cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
    // From here on, coordinates are in page units. A height of 792 gives 26 lines, at 110, 132 and
    // so on up to 660, each 8 high; a page 612 wide makes them 468 long.
    for (double y = 110; y < preview.pageHeight - 110; y += 22) {
        cairo_rectangle(cr, 72, y, preview.pageWidth - 144, 8);
        cairo_fill(cr);
    }
    // A header or footer that is switched off isn't drawn. Both run from 30 units inside the left
    // edge to 30 inside the right.
    if (preview.header.enabled)
        drawHeaderFooter(cr, preview.header, preview.headerText, false, 30, preview.pageWidth - 30, preview.pageHeight);
    if (preview.footer.enabled)
        drawHeaderFooter(cr, preview.footer, preview.footerText, true, 30, preview.pageWidth - 30, preview.pageHeight);
    cairo_restore(cr);
}

namespace {
// Runs when the window goes by itself, for instance when the user closes it. Clearing the shared
// pointer keeps the close handler from destroying it a second time.
void forgetWindow(gpointer holder, GObject*) { *static_cast<GtkWidget**>(holder) = nullptr; }
} // namespace

GtkWidget* showHeaderFooterPreview(WebEditorController& editor)
{
    // These checks come before the progress notice goes up, so an early return can't leave it on
    // the screen.
    if (editor.receivedDocumentDidClose() || !editor.isViewLoaded() || !editor.view()->widget())
        return nullptr;
    auto* root = gtk_widget_get_root(editor.view()->widget());
    if (!root || !GTK_IS_WINDOW(root))
        return nullptr;
    platform::kestrin::KUIProgressHUD::showWithStatus(ui::NSLocalizedString("Preparing Preview", ""));
    // The page is read before the popovers close. The values live on the heap because drawing goes
    // on after this function returns, and the drawing area deletes them when it is destroyed.
    auto* preview = new HeaderFooterPreview(headerFooterPreview(editor));
    editor.dismissAllPopover();
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), ui::NSLocalizedString("Header & Footer", "").c_str());
    gtk_window_set_transient_for(GTK_WINDOW(window), GTK_WINDOW(root));
    gtk_window_set_modal(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), 420, 560);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_draw_func(
        GTK_DRAWING_AREA(area),
        +[](GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
            drawHeaderFooterPreview(cr, *static_cast<HeaderFooterPreview*>(data), width, height);
        },
        preview, +[](gpointer data) { delete static_cast<HeaderFooterPreview*>(data); });
    gtk_window_set_child(GTK_WINDOW(window), area);
    // The preview goes with its editor.
    auto holder = std::make_shared<GtkWidget*>(window);
    // The weak reference stores only the raw address of the cell. The close handler's copy of the
    // shared pointer keeps that cell alive.
    g_object_weak_ref(G_OBJECT(window), &forgetWindow, holder.get());
    editor.menus().addCloseHandler([holder] {
        if (GtkWidget* w = *holder) {
            // The weak reference is removed before the window is destroyed, so forgetWindow
            // doesn't run for a window that is closed from here.
            g_object_weak_unref(G_OBJECT(w), &forgetWindow, holder.get());
            *holder = nullptr;
            gtk_window_destroy(GTK_WINDOW(w));
        }
    });
    gtk_window_present(GTK_WINDOW(window));
    platform::kestrin::KUIProgressHUD::dismiss();
    return window;
}

// ---- Installation --------------------------------------------------------------------------------

GtkWidget* inspectorAnchor(WebEditorController& editor, bool insertItem)
{
    // Prefers the bar item the command belongs to and falls back to the editor's view. The result
    // can be null, and present then shows nothing.
    auto item = insertItem ? editor.insertItemBarButtonItem() : editor.toolsBarButtonItem();
    GtkWidget* anchor = item ? item->widget() : nullptr;
    if (!anchor || !gtk_widget_get_root(anchor))
        anchor = editor.isViewLoaded() ? editor.view()->widget() : nullptr;
    return anchor;
}

void installInspectorPanes()
{
    // The hooks are static and serve all editors. Each call looks the inspectors up afresh, and a
    // closed editor has none, so nothing opens for it.
    EditorMenus::setHeaderInspectorHook([](WebEditorController& editor) {
        if (auto* inspectors = EditorInspectors::forEditor(editor))
            inspectors->showHeaderInspector(inspectorAnchor(editor, true));
    });
    EditorMenus::setInspectorHook([](WebEditorController& editor, EditorMenus::Inspector which) {
        auto* inspectors = EditorInspectors::forEditor(editor);
        if (!inspectors)
            return;
        using I = EditorMenus::Inspector;
        // These three point at the insert item; the others, the footer included, at the tools
        // item.
        const bool insert = which == I::HeaderFooter || which == I::InsertItem || which == I::InsertImage;
        GtkWidget* anchor = inspectorAnchor(editor, insert);
        switch (which) {
        case I::TextStyle: inspectors->showTextStyleInspector(anchor); break;
        case I::TextStyleFromKeyboard: inspectors->showTextStyleInspectorFromKeyboard(anchor); break;
        case I::TextStyleToggle: inspectors->showTextInspectorMenu(anchor); break;
        case I::TextTools: inspectors->showTextToolsInspectorMenu(anchor); break;
        case I::HeaderFooter: inspectors->showHeaderInspector(anchor); break;
        case I::Footer: inspectors->showFooterInspector(anchor); break;
        case I::NotEditing: inspectors->showNotEditingMessage(anchor); break;
        case I::InsertItem: inspectors->showTextInsertItemMenu(anchor); break;
        case I::InsertImage: inspectors->showTextInsertImageMenu(anchor); break;
        case I::AlignmentList:
            // The alignment menu opens from the view's top left corner and not from a bar item, so
            // it needs a loaded view.
            if (editor.isViewLoaded())
                inspectors->showAlignKeyMenu(*editor.view(), ui::CGRect{0, 0, 1, 1});
            break;
        }
    });
}

} // namespace quill
