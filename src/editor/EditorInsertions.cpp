/*
 * Carries out the editor's insert commands by sending scripts to the page: notes, text, dates,
 * special characters, rules, breaks, tables, links and location text. The constructor picks one
 * set of scripts by the editor's variant, and the methods take their commands and flags from it.
 * Plain text is escaped, given the font, size and colour found at the caret, and sent
 * synchronously; then the document is marked changed. Popover delegates and delayed calls can
 * outlast this object, so they test the shared flag alive_, which the destructor sets to false.
 */
#include "editor/EditorInsertions.h"

#include "editor/NotePopovers.h"
#include "editor/SpecialChars.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UUID.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/Signals.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIDevice.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/UIView.h"
#include "rivlet/entities/NSStringHTML.h"
#include "rivlet/entities/UIColorHTML.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace quill::editor {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using ui::NSLocalizedString;

namespace {

// The values are given by position, so they must keep the order of the fields in InsertionScripts,
// just as LKScripts() does below. The empty fourth value is the table command: this variant has
// none, and insertTable() returns when it finds it empty.
constexpr InsertionScripts TextScripts{
    "document.execCommand('insertHTML',false,'<div id=\"divfootnotetable\">%@</div>');",
    "document.execCommand('insertHTML',false,'<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\">');",
    "document.execCommand('insertHTML',false,'<hr class=\"vellumix-pagebreak\" style=\"page-break-before:always;\">');",
    "",
    "document.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\">%@</span>');",
    "document.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\">%@</span>');",
    "document.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\"><a href=\"%@\">%@</a></span>');",
    "document.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\"><a href=\"http://%@\">%@</a></span>');",
    "document.queryCommandValue('fontName').replace(/'/g,'')",
    "document.queryCommandValue('foreColor')",
    "document.execCommand('unlink');if(document.queryCommandState('underline')) document.execCommand('underline'); document.execCommand('foreColor', false, 'black');",
    "restoreCaretSelection();",
    true,
    true,
    true,
    false,
    false,
};

// Three rows of three cells, each holding an empty line. The single percent sign can stand as it
// is because insertTable() sends this text without passing it through fd::format().
constexpr const char* LKTable =
    "tinymce.activeEditor.execCommand('insertHTML','false','<table width = 100% border = 1><tbody><tr><td><div><br></div></td><td><div><br></div></td><td><div><br></div></td></tr><tr><td><div><br></div></td><td><div><br></div></td><td><div><br></div></td></tr><tr><td><div><br></div></td><td><div><br></div></td><td><div><br></div></td></tr> </tbody></table>');";

// The two LK variants share everything except the script that puts the selection back before a
// link is inserted, so that script is the one argument.
constexpr InsertionScripts LKScripts(std::string_view restore)
{
    return InsertionScripts{
        "tinymce.activeEditor.execCommand('insertHTML',false,'<div id=\"divfootnotetable\">%@</div>');",
        "tinymce.activeEditor.execCommand('insertHTML',false,'<hr id=\"horizontalLine\" noshade color=\"#000000\" size=\"0.5\">');",
        "tinymce.activeEditor.execCommand('insertHTML',false,'<hr class=\"vellumix-pagebreak\" style=\"page-break-before:always;border-color: #005;height: 3px;border-style: dotted none;border-width: 1px\">');",
        LKTable,
        "tinymce.activeEditor.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpt; color: %@;\">%@</span>');",
        "tinymce.activeEditor.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpx; color: %@;\">%@</span>');",
        "tinymce.activeEditor.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpt; color: %@;\"><a href=\"%@\">%@</a></span>');",
        "tinymce.activeEditor.execCommand('insertHTML','false','<span style=\"font-family:%@;font-size: %dpt; color: %@;\"><a href=\"http://%@\">%@</a></span>');",
        "tinymce.activeEditor.queryCommandValue('fontName').replace(/'/g,'')",
        "tinymce.activeEditor.getDoc().queryCommandValue('foreColor')",
        "tinymce.activeEditor.execCommand('unlink');if(tinymce.activeEditor.queryCommandState('underline')) tinymce.activeEditor.execCommand('underline'); tinymce.activeEditor.execCommand('foreColor', false, 'black');",
        restore,
        false,
        false,
        false,
        true,
        true,
    };
}

// This set clears the bookmark once it has been used. The outline's set below leaves it in place.
constexpr InsertionScripts LKTextScripts = LKScripts("tinymce.activeEditor.selection.moveToBookmark(selectionBookmark);selectionBookmark = null;");
constexpr InsertionScripts LKOutlineScripts = LKScripts("tinymce.activeEditor.selection.moveToBookmark(selectionBookmark);");

// The markers as they stand inside the single-quoted string of the insertion command.
constexpr const char* FootnoteMarker =
    " <span contenteditable=false  ><sup><object  id=\"%@\"  class=\"footnote\"  data-content=\"%@\">\\uFEFF[%d]</object></sup></span>\\uFEFF ";
constexpr const char* CommentMarker =
    " <span contenteditable=false><object  id=\"%@\"  class=\"annotation\"  data-author=\"%@ User\" data-content=\"\\u000a\\u000a[%@]\">\\uFEFF[💬]</object></span>\\uFEFF ";

// A value inside a double-quoted attribute of markup that is itself in a single-quoted script string.
std::string attributeForScript(std::string_view text) { return fd::escapeJavaScriptString(fd::escapeHTMLAttribute(text)); }

// Strips spaces and control characters, that is, bytes up to 0x20, from both ends. The unsigned
// cast matters: as signed values, the bytes of non-ASCII UTF-8 letters would be negative and would
// be stripped too. A text of nothing but blanks gives an empty string.
std::string trimmed(std::string_view text)
{
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20)
        --end;
    return std::string(text.substr(begin, end - begin));
}

} // namespace

// The last return answers a value outside the enumerators. The sets live as long as the program,
// so the reference stays valid.
const InsertionScripts& insertionScriptsFor(EditorVariant variant)
{
    switch (variant) {
    case EditorVariant::Text: return TextScripts;
    case EditorVariant::LKText: return LKTextScripts;
    case EditorVariant::LKOutline: return LKOutlineScripts;
    }
    return TextScripts;
}

std::optional<LinkAddress> linkAddressFor(std::string_view typed)
{
    std::string address;
    // Tabs and line breaks inside the address go as well. Browsers drop them when they read a URL,
    // so the scheme is judged here on the same text that the page would see.
    for (char c : trimmed(typed))
        if (c != '\t' && c != '\n' && c != '\r')
            address += c;
    if (address.empty())
        return std::nullopt;
    // An address within the page, such as "#top", needs no scheme.
    if (address[0] == '#')
        return LinkAddress{address, false};
    // A scheme: a letter, then letters, digits, "+", "-", "." up to a colon.
    std::size_t colon = 0;
    // A scheme has to start with a letter, so with any other first character the loop below does
    // not run. Otherwise it stops at the colon, at the first character a scheme cannot hold, or at
    // the end of the text.
    bool scheme = std::isalpha(static_cast<unsigned char>(address[0])) != 0;
    for (colon = 0; scheme && colon < address.size() && address[colon] != ':'; ++colon) {
        unsigned char c = static_cast<unsigned char>(address[colon]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            scheme = false;
    }
    // There is no scheme in "notes/a:b", where the slash comes before the colon, nor in "notes",
    // where the loop reaches the end. Both are taken as web addresses that still need the prefix.
    if (!scheme || colon >= address.size())
        return LinkAddress{address, true};
    // "host:8080/path" is a host with a port, not a scheme.
    if (colon + 1 < address.size() && std::isdigit(static_cast<unsigned char>(address[colon + 1])))
        return LinkAddress{address, true};
    // Scheme names ignore case, so "HTTPS" is compared as "https". The address itself keeps the
    // case it was typed in.
    std::string name;
    for (std::size_t i = 0; i < colon; ++i)
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(address[i])));
    if (name == "http" || name == "https" || name == "mailto" || name == "tel")
        return LinkAddress{address, false};
    return std::nullopt;
}

// Keeps just the characters a list of font names needs, because the result goes into a style
// attribute inside a script string. Quotes, semicolons and angle brackets are dropped: "'Open
// Sans', serif; x" becomes "Open Sans, serif x".
std::string fontFamilyFromPage(std::string_view answer)
{
    std::string family;
    for (char c : answer) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == ' ' || c == '-' || c == ',' || c == '.')
            family += c;
    }
    return trimmed(family);
}

// The answer has to pass two tests: it must be a known colour, and it must consist of characters
// that cannot end the style attribute. Anything else, including an empty answer, becomes
// "inherit", which takes the colour of the surrounding text.
std::string colourFromPage(std::string_view answer)
{
    std::string colour = trimmed(answer);
    if (colour.empty() || !platform::graphics::colorWithHTMLName(colour))
        return "inherit";
    for (char c : colour) {
        unsigned char u = static_cast<unsigned char>(c);
        if (!std::isalnum(u) && c != '#' && c != '(' && c != ')' && c != ',' && c != '.' && c != ' ' && c != '%')
            return "inherit";
    }
    return colour;
}

// The order of the three steps matters. Entities come first, so that the br tags added afterwards
// stay tags, and the script escaping comes last because it covers the whole string. A carriage
// return before a line feed is skipped, so the pair makes one break: "a\r\nb\rc" becomes
// "a<br>b<br>c".
std::string htmlTextForScript(std::string_view text)
{
    std::string html = stringByAddingHTMLEntities(text);
    std::string withBreaks;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '\r' && i + 1 < html.size() && html[i + 1] == '\n')
            continue;
        if (html[i] == '\n' || html[i] == '\r')
            withBreaks += "<br>";
        else
            withBreaks += html[i];
    }
    return fd::escapeJavaScriptString(withBreaks);
}

// The set of scripts is chosen once, from the variant the editor has at this moment.
EditorInsertions::EditorInsertions(WebEditorController& editor) : editor_(editor), scripts_(insertionScriptsFor(editor.variant()))
{
    registerImageActions();
}

// The flag is cleared first, since the delegates hold the same flag and may be called after this
// object has gone. Delayed calls are cancelled next, and then the views that point back here are
// detached.
EditorInsertions::~EditorInsertions()
{
    *alive_ = false;
    fd::cancelPreviousPerformRequests(this);
    if (overlay_) {
        overlay_->setDelegate(nullptr);
        overlay_->removeFromSuperview();
    }
    // The screen may still hold a popover after this object lets go of it, so its pointer to the
    // delegate is cleared here.
    for (auto* popover : {&footnotePopover_, &annotationPopover_})
        if (*popover)
            (*popover)->setDelegate(nullptr);
}

std::string EditorInsertions::bundleName() { return "Quillaria"; }

// Gives an empty string when there is no web view and when the script yields no value. Callers
// cannot tell these from a page that really answered with nothing, so they treat an empty answer
// as no information.
std::string EditorInsertions::pageAnswer(const std::string& script)
{
    auto view = editor_.webViewEditor();
    if (!view)
        return {};
    return view->stringByEvaluatingJavaScript(script, WebEditorController::PageQueryTimeout).value_or("");
}

// The short style wins over the full one, and with neither flag the date is long. The time is
// short in all three cases.
std::string EditorInsertions::formattedDate(bool shortDate, bool fullDate)
{
    fd::DateFormatter formatter;
    formatter.setDateStyle(shortDate ? fd::DateFormatterStyle::Short : fullDate ? fd::DateFormatterStyle::Full : fd::DateFormatterStyle::Long);
    formatter.setTimeStyle(fd::DateFormatterStyle::Short);
    return formatter.stringFromDate(fd::Date::now());
}

// "{x, y}" from the page; (0, 0) when it gives nothing readable.
std::optional<std::pair<double, double>> EditorInsertions::caretPosition()
{
    std::string answer = pageAnswer("getCaretEditorPosition()");
    double x = 0, y = 0;
    // Both numbers must be read; a half-read answer such as "{12" counts as (0, 0). A value is
    // returned on both paths, which is why callers can dereference the result without a test.
    if (std::sscanf(answer.c_str(), "{%lf, %lf}", &x, &y) != 2)
        return std::make_pair(0.0, 0.0);
    return std::make_pair(x, y);
}

// ---- Footnotes and comments ---------------------------------------------------------------

void EditorInsertions::insertNewFootnote()
{
    // The id ties the marker in the page to the popover, which later finds its element by it. The
    // caret is first moved to the end of the word, so that the marker does not split it.
    std::string id = "footnote_" + fd::uuidString();
    editor_.evaluateSynchronously("moveCursorEndWord ();", WebEditorController::PageQueryTimeout);
    // The marker starts with the number 0 and a single space as its content. The page's
    // updateFootnoteIndex() runs straight after the insertion.
    std::string marker = fd::format(FootnoteMarker, attributeForScript(id), attributeForScript(" "), 0);
    editor_.evaluateSynchronously(fd::format("pasteHtmlAtCaret('%@',false)", marker), WebEditorController::PageQueryTimeout);
    editor_.evaluateSynchronously("updateFootnoteIndex();", WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
    auto [x, y] = *caretPosition();
    bool landscape = ui::UIDevice::currentDevice().isLandscape();
    // A caret beyond the limit opens the note at a fixed point instead of at the caret. With x at
    // 800, it opens in portrait, where the limit is 712, but not in landscape, where it is 974,
    // unless y is negative.
    if (x > (landscape ? 974 : 712))
        showFootnoteWithId(id, 60, 8);
    else if (y < 0)
        showFootnoteWithId(id, 18, 58);
}

void EditorInsertions::insertNewAnnotation()
{
    std::string id = "note_" + fd::uuidString();
    // The date is written into the comment's content, in the long style with a short time. Unlike
    // a footnote, a comment carries no number, so no index is updated here.
    std::string date = formattedDate(false);
    editor_.evaluateSynchronously("moveCursorEndWord();", WebEditorController::PageQueryTimeout);
    std::string marker = fd::format(CommentMarker, attributeForScript(id), attributeForScript(bundleName()), attributeForScript(date));
    editor_.evaluateSynchronously(fd::format("pasteHtmlAtCaret('%@',false);", marker), WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
    auto [x, y] = *caretPosition();
    bool landscape = ui::UIDevice::currentDevice().isLandscape();
    if (x > (landscape ? 974 : 712))
        showAnnotationWithId(id, 60, 58);
    else if (y < 0)
        showAnnotationWithId(id, 18, 58);
    editor_.documentIsDirty();
}

void EditorInsertions::insertFootnoteTable()
{
    std::string answer = pageAnswer("insertFootnoteTable ();");
    // The page uses this word in place of HTML to say that it found no notes. It is tested before
    // the insertion, so that the word itself never lands in the document.
    if (answer == "NoFootnotes") {
        editor_.presentEditorAlert("Insert Footnotes Table",
                             "There are no footnotes in this document. Please add some footnotes before inserting the footnotes table.", "OK");
        return;
    }
    // The page built the table's HTML from the notes' text; it goes into the command escaped.
    editor_.evaluateSynchronously(fd::format(scripts_.footnoteTable, fd::escapeJavaScriptString(answer)), WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

void EditorInsertions::showFootnoteWithId(const std::string& elementId, double x, double y) { openNote(true, elementId, x, y); }

void EditorInsertions::showAnnotationWithId(const std::string& elementId, double x, double y) { openNote(false, elementId, x, y); }

namespace {

// The popovers' delegate: the editor, while it is there.
class NoteDelegate : public NoteViewControllerDelegate {
public:
    // Holds the same flag as EditorInsertions, not a copy of its value, so the false set by the
    // destructor is seen here.
    NoteDelegate(WebEditorController& editor, std::shared_ptr<bool> alive) : editor_(editor), alive_(std::move(alive)) {}
    // Once the flag is false the popover gets no web view, and editor_ is not touched.
    std::shared_ptr<platform::web::DMWebView> noteWebView() override { return *alive_ ? editor_.webViewEditor() : nullptr; }
    void noteIsDirty() override
    {
        if (*alive_)
            editor_.documentIsDirty();
    }
    void noteDismissed(bool footnote) override
    {
        if (!*alive_)
            return;
        if (footnote)
            editor_.insertions().dismissFootnote();
        else
            editor_.insertions().dismissAnnotation();
    }

private:
    WebEditorController& editor_;
    std::shared_ptr<bool> alive_;
};

} // namespace

// Opens the popover for one note, with x and y as the point in the web view it should point at.
// The flag set here stays true until dismissFootnote() or dismissAnnotation() clears it.
void EditorInsertions::openNote(bool footnote, const std::string& elementId, double x, double y)
{
    isHTMLObjectPopoverVisible = true;
    editor_.removeCustomKeyboard();
    editor_.removedFormBar = false;
    std::shared_ptr<NoteViewController> popover;
    if (footnote)
        popover = std::make_shared<FootnoteViewController>();
    else
        popover = std::make_shared<AnnotationViewController>();
    // The popover receives a bare pointer, so something else has to own the delegate. This list
    // keeps each one until the thread ends, which means that a popover still on screen never
    // points at a destroyed delegate.
    static thread_local std::vector<std::unique_ptr<NoteDelegate>> delegates;
    delegates.push_back(std::make_unique<NoteDelegate>(editor_, alive_));
    popover->setDelegate(delegates.back().get());
    std::string content = pageAnswer(fd::format("var element  =document.getElementById('%@');element.getAttribute('data-content');",
                                                fd::escapeJavaScriptString(elementId)));
    popover->setContent(content);
    popover->setElementId(elementId);
    (footnote ? footnotePopover_ : annotationPopover_) = popover;
    // Without a toolkit or a window, the popover has its content and id and is kept in its member,
    // but nothing is shown.
    if (!ui::isToolkitInitialized() || !editor_.presentationWindow())
        return;
    // The view is loaded before the content is given a second time, so that this call finds the
    // view in place.
    popover->loadViewIfNeeded();
    popover->setContent(content);
    bool phone = ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Phone;
    if (!phone) {
        popover->setModalPresentationStyle(ui::UIModalPresentationStyle::Popover);
        auto* presentation = popover->popoverPresentationController();
        presentation->setPermittedArrowDirections(ui::UIPopoverArrowDirectionDown);
        presentation->setSourceView(editor_.webViewHost());
        // The arrow points at a square of 10 by 10 just below the given point: (60, 8) gives a
        // square that starts at (54, 28).
        presentation->setSourceRect(ui::CGRect{x - 6, y + 20, 10, 10});
    }
    editor_.presentViewController(popover, true, nullptr);
}

// Lets go of the popover without dismissing it from the screen. The delegate is cleared first
// because the presenter may hold the popover a little longer, and it must not call back by then.
void EditorInsertions::closeNotePopover(bool footnote)
{
    auto& popover = footnote ? footnotePopover_ : annotationPopover_;
    if (popover)
        popover->setDelegate(nullptr);
    popover.reset();
}

// Reached through NoteDelegate when the footnote's popover closes. The page updates its index
// before the caret is put back, so the restored caret is the last change to the page.
void EditorInsertions::dismissFootnote()
{
    isHTMLObjectPopoverVisible = false;
    editor_.evaluateSynchronously("updateFootnoteIndex();", WebEditorController::PageQueryTimeout);
    if (scripts_.restoresCaretAfterFootnote)
        editor_.evaluateSynchronously("restoreCaretSelection();", WebEditorController::PageQueryTimeout);
    closeNotePopover(true);
}

// Comments have no index to update, so this restores the caret where the script set asks for it
// and lets the popover go.
void EditorInsertions::dismissAnnotation()
{
    isHTMLObjectPopoverVisible = false;
    if (scripts_.restoresCaretAfterAnnotation)
        editor_.evaluateSynchronously("restoreCaretSelection();", WebEditorController::PageQueryTimeout);
    closeNotePopover(false);
}

// ---- Text, characters, rules, breaks, tables, dates ----------------------------------------

EditorInsertions::CaretStyle EditorInsertions::caretStyle(bool)
{
    // The page's answers are text that will be put back into markup, so font and colour go through
    // the two filters above before they are used.
    CaretStyle style;
    style.size = editor_.formatting().getBiggestRealFontSizeInPointsFromSelection();
    // The script is handed over as a plain pointer. That works because the value covers a whole
    // string literal, which ends in a zero.
    std::string font = pageAnswer(scripts_.fontName.data());
    font.erase(std::remove(font.begin(), font.end(), '"'), font.end());
    style.font = fontFamilyFromPage(font);
    style.colour = colourFromPage(pageAnswer(scripts_.foreColor.data()));
    return style;
}

// The command's placeholders are filled in the order font, size, colour, html. Font and colour are
// escaped here, but html goes in as it is, so the caller must pass text that has been through
// htmlTextForScript().
void EditorInsertions::runAtCaret(std::string_view command, const std::string& html, bool)
{
    auto style = caretStyle();
    editor_.evaluateSynchronously(fd::format(command, fd::escapeJavaScriptString(style.font), style.size,
                                             fd::escapeJavaScriptString(style.colour), html),
                                  WebEditorController::PageQueryTimeout);
}

// Counting waits until 0.3 seconds after the last insertion. Each call cancels the one still
// waiting, so ten characters picked quickly lead to one refresh.
void EditorInsertions::refreshWordCounterSoon()
{
    if (!editor_.wordCounterVisible)
        return;
    fd::cancelPreviousPerformRequests(this, "updateWordCounter", fd::Value());
    std::weak_ptr<bool> alive = alive_;
    auto* editor = &editor_;
    fd::performAfterDelay(this, "updateWordCounter", fd::Value(), 0.3, [alive, editor] {
        // Both tests are needed. The delegates share the flag and can keep it in memory after this
        // object is destroyed, so a successful lock alone does not show that the object is still
        // there.
        if (auto live = alive.lock(); live && *live)
            editor->wordCounterRefresh();
    });
}

// Takes plain text and does the escaping itself. Dates and locations come through here, and their
// line breaks become br tags.
void EditorInsertions::insertTextInDocument(const std::string& text)
{
    runAtCaret(scripts_.textAtCaret, htmlTextForScript(text), false);
    editor_.documentIsDirty();
    refreshWordCounterSoon();
}

// The value is either the name of a command or the text to insert. Dates are tried first, then the
// table of names, and whatever matches neither goes into the page as typed.
void EditorInsertions::specialCharsOptionSelected(const std::string& value, bool)
{
    editor_.dismissAllPopover();
    if (value == "InsertDate" || value == "InsertDateShort") {
        insertTextInDocument(formattedDate(value == "InsertDateShort"));
        return;
    }
    struct Keyword {
        const char* name;
        void (EditorInsertions::*operation)();
    };
    // The names must match the picker's values letter for letter, the space in "Horizontal Line"
    // included. A name missing from this table would be inserted into the document as text.
    static constexpr Keyword Keywords[] = {
        {"InsertPageBreak", &EditorInsertions::insertPageBreak},         {"Horizontal Line", &EditorInsertions::insertHorizontalLine},
        {"InsertAnnotation", &EditorInsertions::insertNewAnnotation},     {"InsertFootnote", &EditorInsertions::insertNewFootnote},
        {"InsertFootnoteTable", &EditorInsertions::insertFootnoteTable}, {"InsertLink", &EditorInsertions::showInsertLink},
    };
    for (const auto& keyword : Keywords) {
        if (value != keyword.name)
            continue;
        // The picker is sent away before the operation runs, since a note command may present a
        // popover of its own.
        if (specialCharPicker_ && specialCharPicker_->presentingViewController())
            specialCharPicker_->dismissViewControllerAnimated(true, nullptr);
        if (value == "InsertLink")
            editor_.removeCustomKeyboard();
        (this->*keyword.operation)();
        editor_.documentIsDirty();
        return;
    }
    // No command matched, so the value is the character itself. It is escaped like any other text,
    // so a "<" arrives in the page as a visible sign and not as the start of a tag.
    runAtCaret(scripts_.specialTextAtCaret, htmlTextForScript(value), true);
    refreshWordCounterSoon();
    editor_.documentIsDirty();
}

namespace {

// Stands between the picker and the editor in the same way as NoteDelegate: each call that reaches
// the editor tests the shared flag first.
class PickerDelegate : public SpecialCharsPickerDelegate {
public:
    PickerDelegate(WebEditorController& editor, std::shared_ptr<bool> alive) : editor_(editor), alive_(std::move(alive)) {}
    void specialCharsOptionSelected(const std::string& value, bool isEmoji) override
    {
        if (*alive_)
            editor_.insertions().specialCharsOptionSelected(value, isEmoji);
    }
    void dismissPopoverAnimated(bool) override {}
    void currentLocationAsked() override
    {
        if (*alive_)
            editor_.insertions().locationServicesDisabled();
    }

private:
    WebEditorController& editor_;
    std::shared_ptr<bool> alive_;
};

} // namespace

void EditorInsertions::showSpecialCharsMenu(const std::shared_ptr<platform::ui::UIBarButtonItem>& sender)
{
    editor_.dismissAllPopover();
    editor_.isAnyInspectorOrMenuVisible = true;
    // The Text variant gets the picker with commands, the others the one without. The picker is
    // stored before the window check below, so it exists even when nothing can be shown.
    specialCharPicker_ = std::make_shared<SpecialCharsPickerController>(editor_.variant() == EditorVariant::Text
                                                                            ? SpecialCharsPickerController::Kind::RichText
                                                                            : SpecialCharsPickerController::Kind::RichTextWithoutCommands);
    // As in openNote(), this list owns the delegates because the picker receives a bare pointer.
    static thread_local std::vector<std::unique_ptr<PickerDelegate>> delegates;
    delegates.push_back(std::make_unique<PickerDelegate>(editor_, alive_));
    specialCharPicker_->setDelegate(delegates.back().get());
    if (!ui::isToolkitInitialized() || !editor_.presentationWindow())
        return;
    specialCharPicker_->setModalPresentationStyle(ui::UIModalPresentationStyle::Popover);
    auto* presentation = specialCharPicker_->popoverPresentationController();
    // A popover needs an anchor: the button that opened it or, when there is none, the web view's
    // host.
    if (sender)
        presentation->setBarButtonItem(sender);
    else
        presentation->setSourceView(editor_.webViewHost());
    editor_.presentViewController(specialCharPicker_, true, nullptr);
}

void EditorInsertions::insertHorizontalLine()
{
    editor_.evaluateSynchronously(std::string(scripts_.horizontalLine), WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

void EditorInsertions::insertPageBreak()
{
    editor_.evaluateSynchronously(std::string(scripts_.pageBreak), WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

// A script set without a table command makes this do nothing, and the document is not marked
// changed.
void EditorInsertions::insertTable()
{
    if (scripts_.table.empty())
        return;
    editor_.evaluateSynchronously(std::string(scripts_.table), WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

void EditorInsertions::insertDate()
{
    insertTextInDocument(formattedDate(false));
    editor_.documentIsDirty();
}

void EditorInsertions::insertDateShort()
{
    insertTextInDocument(formattedDate(true));
    editor_.documentIsDirty();
}

// ---- Links ---------------------------------------------------------------------------------

void EditorInsertions::buildLinkBar()
{
    // Builds the bar once, and not before there is a toolkit and a host view. When it returns
    // early the widgets stay null, so the other link methods test them before use, and a later
    // call can still build the bar.
    if (linkBar_ || !ui::isToolkitInitialized() || !editor_.webViewHost())
        return;
    linkBar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(linkBar_, "toolbar");
    // Opaque, so that the page's text does not show through the field.
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "box { background-color: @headerbar_bg_color; border-bottom: 1px solid @borders; }", -1);
    gtk_style_context_add_provider(gtk_widget_get_style_context(linkBar_), GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The style context holds its own reference to the provider, so the one from its creation is
    // given up here.
    g_object_unref(css);
    gtk_widget_set_valign(linkBar_, GTK_ALIGN_START);
    linkEntry_ = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(linkEntry_), NSLocalizedString("Link address", "").c_str());
    gtk_widget_set_hexpand(linkEntry_, TRUE);
    unlinkButton_ = gtk_button_new_with_label(NSLocalizedString("Unlink", "").c_str());
    gtk_box_append(GTK_BOX(linkBar_), linkEntry_);
    gtk_box_append(GTK_BOX(linkBar_), unlinkButton_);
    // Pressing Enter in the field does the work of an insert button. The plus sign turns each
    // lambda into a plain function pointer, and "this" travels as the signal's user data.
    g_signal_connect(linkEntry_, "activate", ui::detail::signalHandler(+[](GtkEntry*, EditorInsertions* self) { self->insertLinkInText(); }), this);
    g_signal_connect(unlinkButton_, "clicked", ui::detail::signalHandler(+[](GtkButton*, EditorInsertions* self) { self->unLinkText(); }), this);
    // Over the page, at its top, where the find bar goes.
    class LinkBarView : public ui::UIView {
    public:
        explicit LinkBarView(GtkWidget* bar) { setContentWidget(bar); }
    };
    linkBarView_ = std::make_shared<LinkBarView>(linkBar_);
    // The bar spans the host's width at a fixed height of 46, and the resizing mask keeps it that
    // wide when the host changes. It starts hidden; setLinkBarShown() reveals it.
    linkBarView_->setFrame({{0, 0}, {editor_.webViewHost()->bounds().size.width, 46}});
    linkBarView_->setAutoresizingMask(ui::UIViewAutoresizingFlexibleWidth);
    linkBarView_->setHidden(true);
    editor_.webViewHost()->addSubview(linkBarView_);
}

// The flag is kept even when no bar has been built, so the state can be read without a display.
void EditorInsertions::setLinkBarShown(bool shown)
{
    linkBarVisible_ = shown;
    if (linkBarView_)
        linkBarView_->setHidden(!shown);
}

// Once the entry exists it is the source, because typing changes the entry and not linkField_. The
// member serves when there is no toolkit.
std::string EditorInsertions::linkFieldText() const
{
    if (linkEntry_)
        return gtk_editable_get_text(GTK_EDITABLE(linkEntry_));
    return linkField_;
}

void EditorInsertions::setLinkFieldText(const std::string& text)
{
    linkField_ = text;
    if (linkEntry_)
        gtk_editable_set_text(GTK_EDITABLE(linkEntry_), text.c_str());
}

// There are two ways to a link. Script sets without the flag open the page editor's own dialog and
// are done; the others save the selection, ask the page for a link at the caret and show the link
// bar after a short delay.
void EditorInsertions::showInsertLink()
{
    linkBarVisible_ = true;
    if (!scripts_.linkBarAsksThePage) {
        editor_.evaluateSynchronously("tinymce.activeEditor.execCommand('mceLink');", WebEditorController::PageQueryTimeout);
        return;
    }
    // The selection is saved before the bar appears, since the entry takes the focus away from the
    // page. insertLinkInText() and unLinkText() put it back.
    editor_.evaluateSynchronously("saveCaretSelection();", WebEditorController::PageQueryTimeout);
    std::string address = pageAnswer("isALink();");
    std::weak_ptr<bool> alive = alive_;
    fd::cancelPreviousPerformRequests(this, "showInsertLinkToolbar:", fd::Value());
    // The address is copied into the call, so the bar shows the link that was at the caret when
    // the command was given. A second command within 0.3 seconds replaces the first.
    fd::performAfterDelay(this, "showInsertLinkToolbar:", fd::Value(), 0.3, [alive, this, address] {
        if (auto live = alive.lock(); live && *live)
            showInsertLinkToolbar(address);
    });
}

// The find bar uses the same place, so it is hidden before the link bar is built and shown. The
// text is set after the build, because the entry may not have existed earlier.
void EditorInsertions::showInsertLinkToolbar(const std::string& address)
{
    editor_.removeCustomKeyboard();
    editor_.hideFindOnPage();
    buildLinkBar();
    setLinkBarShown(true);
    setLinkFieldText(address);
    // Unlinking makes sense just when the caret was in a link, which a non-empty address shows.
    unlinkEnabled_ = !address.empty();
    if (unlinkButton_)
        gtk_widget_set_sensitive(unlinkButton_, unlinkEnabled_);
    if (linkEntry_)
        gtk_widget_grab_focus(linkEntry_);
    // The link bar shares the find bar's visible state; insertLinkInText() and unLinkText() set it
    // back to false.
    editor_.setFindOnPageVisible(true);
}

void EditorInsertions::insertLinkInText()
{
    std::string typed = linkFieldText();
    setLinkBarShown(false);
    editor_.setFindOnPageVisible(false);
    editor_.hideFindOnPage();
    // The selection returns before the address is judged, so even a refused address leaves the
    // caret where the user had it. The link command and the query for the selected text both
    // depend on it.
    editor_.evaluateSynchronously(std::string(scripts_.linkSelectionRestore), WebEditorController::PageQueryTimeout);
    auto link = linkAddressFor(typed);
    if (!link) {
        // Script, data and file addresses (and anything not a web, mail or telephone address) make no link.
        showHUDError(NSLocalizedString("Only web, mail and telephone addresses can be links.", ""));
        return;
    }
    std::string text = link->addsScheme ? "http://" + link->address : link->address;
    // The linked text starts as the address itself, with the prefix if one is added. Where the
    // script set allows it, selected text takes its place, so linking a word keeps the word.
    if (!scripts_.linkTextIsAddress) {
        std::string selected = pageAnswer("var selection = window.getSelection(); selection.toString()");
        if (!selected.empty())
            text = selected;
    }
    // Escaped for the href attribute first and for the script string second. The prefix is left
    // out because the linkWithScheme command already contains it; adding it here would double it.
    std::string address = fd::escapeJavaScriptString(stringByAddingHTMLEntities(link->address));
    auto style = caretStyle();
    editor_.evaluateSynchronously(fd::format(link->addsScheme ? scripts_.linkWithScheme : scripts_.linkPlain,
                                             fd::escapeJavaScriptString(style.font), style.size,
                                             fd::escapeJavaScriptString(style.colour), address, htmlTextForScript(text)),
                                  WebEditorController::PageQueryTimeout);
    unlinkEnabled_ = false;
    if (unlinkButton_)
        gtk_widget_set_sensitive(unlinkButton_, FALSE);
    editor_.documentIsDirty();
}

// The bar is closed first, and the saved selection is put back before the unlink command, which
// acts on the selection. That command also switches off underlining if it is on and sets the text
// colour to black.
void EditorInsertions::unLinkText()
{
    editor_.hideFindOnPage();
    setLinkBarShown(false);
    editor_.setFindOnPageVisible(false);
    updateTopAlertBar("");
    if (scripts_.linkBarAsksThePage)
        editor_.evaluateSynchronously("restoreCaretSelection();", WebEditorController::PageQueryTimeout);
    editor_.evaluateSynchronously(std::string(scripts_.unlink), WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

void EditorInsertions::insertLink()
{
    editor_.evaluateSynchronously("tinymce.activeEditor.execCommand('mceLink');", WebEditorController::PageQueryTimeout);
    editor_.documentIsDirty();
}

// An empty answer means that there is no link at the caret, and the bar is left as it is.
void EditorInsertions::updateIsLinkAlert()
{
    std::string address = pageAnswer("isALink();");
    if (address.empty())
        return;
    updateTopAlertBar(fd::format("Link: %@", address));
    editor_.updateContextualMenu();
}

// Shows the text for five seconds. Each call starts the time again: texts set at 0 and at 3
// seconds lead to one hiding, at 8 seconds.
void EditorInsertions::updateTopAlertBar(const std::string& text)
{
    topAlertBar_ = text;
    topAlertBarHidden_ = false;
    fd::cancelPreviousPerformRequests(this, "hideIsLinkAlert", fd::Value());
    std::weak_ptr<bool> alive = alive_;
    fd::performAfterDelay(this, "hideIsLinkAlert", fd::Value(), 5.0, [alive, this] {
        if (auto live = alive.lock(); live && *live)
            hideIsLinkAlert();
    });
}

// The word counter takes over when it is visible, so the bar is refreshed and not hidden.
// Otherwise the script set decides whether the empty bar disappears.
void EditorInsertions::hideIsLinkAlert()
{
    topAlertBar_.clear();
    if (editor_.wordCounterVisible)
        editor_.wordCounterRefresh();
    else if (scripts_.hidesAlertBarWithoutCounter)
        topAlertBarHidden_ = true;
}

// ---- The current location ------------------------------------------------------------------

std::string EditorInsertions::locationText(const Location& l, bool placemarks)
{
    // The coordinates are narrowed to float and widened again for %f. Between 64 and 128,
    // neighbouring float values lie about 0.0000076 apart, so the last of the six printed decimals
    // may differ from the input.
    auto latitude = static_cast<double>(static_cast<float>(l.latitude));
    auto longitude = static_cast<double>(static_cast<float>(l.longitude));
    // The two layouts order their fields differently, and the arguments must follow the format.
    // This one puts postcode and city on one line and adds the sub-administrative area; the
    // translated one below gives each field its own line. An empty field leaves an empty place.
    if (placemarks)
        return fd::format("Latitude: %f - Longitude: %f \n%@\n%@  %@\n%@\n%@\n%@", latitude, longitude, l.address, l.zipcode, l.city,
                          l.state, l.subAdministrativeArea, l.country);
    return fd::format(NSLocalizedString("Latitude: %f - Longitude: %f \n%@\n%@\n%@\n%@\n%@\n", ""), latitude, longitude, l.address, l.city,
                      l.state, l.zipcode, l.country);
}

void EditorInsertions::gotUserLocation(const Location& location) { insertTextInDocument(locationText(location, false)); }

// The progress message is cleared and closed before the text is inserted.
void EditorInsertions::gotUserPlacemarks(const Location& location)
{
    hud_.clear();
    platform::kestrin::KUIProgressHUD::showSuccessWithStatus("");
    insertTextInDocument(locationText(location, true));
}

void EditorInsertions::gotUserLocationError() { showHUDError(NSLocalizedString("Failed to find user's location.", "")); }

void EditorInsertions::gotUserPlacemarksError() { showHUDError(""); }

void EditorInsertions::locationServicesDisabled() { showHUDError(NSLocalizedString("Location Services disabled.", "")); }

// The message is kept in hud_ in every case and shown just when the toolkit is running, so a
// failure can be read without a display.
void EditorInsertions::showHUDError(const std::string& message)
{
    hud_ = message;
    if (ui::isToolkitInitialized())
        platform::kestrin::KUIProgressHUD::showErrorWithStatus(message);
}

} // namespace quill::editor
