/*
 * Applies, stores and clears text styles by running scripts in the editor's page, and rewrites
 * selected text for changes of case and order. Styles travel as TextStyleRecord values from the
 * user defaults to the page, and the setAs methods send the caret's current look back to the
 * defaults. Menu codes enter at optionSelected, which shows a progress display and leaves the work
 * to otherStyleTextTask in a later turn. A script run through sync gives its answer to the caller;
 * the answer to an async one arrives in a callback, so the code after it must not count on the
 * result.
 */
#include "editor/EditorFormatting.h"

#include "editor/FormattingRules.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"

#include <algorithm>
#include <cmath>

// The default and user styles, the other-style commands, clearing, case, sort and highlight.
namespace quill::editor {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
namespace ui = platform::ui;

namespace {

// Escapes text for use inside a quoted script string; the quotes themselves stand in the script
// template, as in "'foreColor', false, '%@'".
std::string js(const std::string& text) { return fd::escapeJavaScriptString(text); }

std::shared_ptr<fd::UserDefaults> store() { return fd::UserDefaults::standardUserDefaults(); }

// A font name the machine knows, else "Helvetica".
std::string knownFontName(std::string name)
{
    // The name may be a font list: "Open Sans", Arial loses its double quotes and is cut at the
    // comma, leaving Open Sans. Without a comma, find gives npos and the whole name stays. The
    // size 12 further down serves the lookup only.
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    name = name.substr(0, name.find(','));
    if (auto font = name.empty() ? std::nullopt : gr::UIFont::fontWithName(name, 12))
        return font->fontName();
    return "Helvetica";
}

} // namespace

// ---- Applying styles ----------------------------------------------------------------------------

void EditorFormatting::applyStyleRecord(const TextStyleRecord& style, bool asynchronous, bool userStyle)
{
    // `asynchronous` governs only the scripts sent through this lambda; the font name, colour and
    // back colour below go through sync whatever it says. With `userStyle` false, as from
    // setDefaultStyle, only the paragraph spacings are applied and the caller sets the rest.
    auto runs = [&](const std::string& script) { run(script, asynchronous); };
    if (style.paragraphSpacing)
        runs(isLK() ? fd::format(scripts_.userStyleParagraphSpacing, *style.paragraphSpacing)
                    : fd::format(scripts_.userStyleParagraphSpacing, twoDecimals(*style.paragraphSpacing)));
    if (style.paragraphSpacingBefore && scripts_.userStyleSpacingBefore)
        runs(fd::format("modifyParagraphSpacingBefore(%@);scrollToView();", twoDecimals(*style.paragraphSpacingBefore)));
    if (userStyle) {
        // A line spacing of 0 sends nothing and leaves the page's spacing alone, whereas the
        // indent is sent even when it is 0, so a user style can take away an earlier indent.
        if (style.lineSpacing != 0)
            runs(isLK() ? fd::format(scripts_.userStyleLineSpacing, style.lineSpacing)
                        : fd::format(scripts_.userStyleLineSpacing, twoDecimals(style.lineSpacing)));
        runs(fd::format(scripts_.userStyleIndent, style.firstLineIndent));
        if (scripts_.userStylePlaceholder)
            runs(std::string(EmptySelectionPlaceholder));
        changeFontSizeByPoints(static_cast<int>(style.size), false);
        sync(fd::format(scripts_.fontNameCommand, js(style.font)) + ";" +
             fd::format(std::string(scripts_.insertHTMLPrefix) + "'foreColor', false, '%@');", js(style.color)));
        if (style.backColor)
            sync(fd::format(std::string(scripts_.insertHTMLPrefix) + "'backColor', false, '%@');", js(*style.backColor)));
    }
}

// Numbers 1 to 3 name the stored styles; one that is not defined ends in an alert, with the page
// untouched. Other numbers apply a built-in style: Helvetica 12, black on white, with a line
// spacing of 1.
void EditorFormatting::setUserStyle(int number)
{
    std::optional<TextStyleRecord> style;
    if (number >= 1 && number <= 3) {
        style = readTextStyle(number);
        if (!style) {
            editor_.presentAlert(ui::NSLocalizedString("Style Undefined", ""),
                                 ui::NSLocalizedString("Please, set this text style (font, size and color) using the Text Style menu located in the Font Name button.", ""),
                                 ui::NSLocalizedString("Dismiss", ""));
            return;
        }
    } else {
        style = TextStyleRecord{"Helvetica", 12, "black", std::string("white"), std::nullopt, 1, std::nullopt, std::nullopt, 0};
    }
    applyStyleRecord(*style, false, true);
    dirty();
}

// The LKOutline variant takes no default style: the call returns there before it runs a script or
// marks the document dirty. Elsewhere stored style 0 is applied, or Helvetica 12 in black on white
// paper when none is stored.
void EditorFormatting::setDefaultStyle()
{
    if (editor_.variant() == EditorVariant::LKOutline)
        return;
    TextStyleRecord style = readTextStyle(0).value_or(
        TextStyleRecord{"Helvetica", 12, "Black", std::nullopt, std::string("White"), 1, std::nullopt, std::nullopt, 0});
    if (!readTextStyle(0))
        style.paragraphSpacing.reset();
    applyStyleRecord(style, true, false);
    if (scripts_.userStylePlaceholder)
        async(std::string(EmptySelectionPlaceholder));
    std::string transparent = std::string(scripts_.insertHTMLPrefix) + "'backColor', false, 'transparent')";
    async(transparent);
    if (style.paperColor)
        setPaperColor(*style.paperColor);
    async(transparent);
    static const std::pair<const char*, void (EditorFormatting::*)()> states[] = {
        {"subscript", &EditorFormatting::subscriptExecCommand}, {"superscript", &EditorFormatting::superscriptExecCommand},
        {"bold", &EditorFormatting::boldExecCommand},           {"italic", &EditorFormatting::italicExecCommand},
        {"underline", &EditorFormatting::underlineExecCommand}, {"strikeThrough", &EditorFormatting::strikeExecCommand},
    };
    // The commands are toggles, so each is sent only when the page says its format is on: bold
    // text gets one bold command and loses its weight, plain text gets none. They run as the
    // answers come in, not in the loop itself.
    for (const auto& [name, command] : states)
        async(std::string(scripts_.queryStatePrefix) + name + "')", [command](EditorFormatting& self, const std::optional<std::string>& answer) {
            if (pageTruth(answer))
                (self.*command)();
        });
    changeFontSizeByPoints(static_cast<int>(style.size), false);
    async(fd::format(scripts_.fontNameCommand, js(style.font)));
    async(fd::format(std::string(scripts_.insertHTMLPrefix) + "'foreColor', false, '%@');", js(style.color)));
    // Zero spacing and zero indent send no script here, so the page keeps what it has; a user
    // style, by contrast, does send a zero indent.
    if (style.lineSpacing > 0)
        async(isLK() ? fd::format(scripts_.userStyleLineSpacing, style.lineSpacing)
                     : fd::format(scripts_.userStyleLineSpacing, twoDecimals(style.lineSpacing)));
    if (style.firstLineIndent > 0)
        async(fd::format(scripts_.userStyleIndent, style.firstLineIndent));
    dirty();
}

// ---- Storing styles -------------------------------------------------------------------------------

void EditorFormatting::setAsDefaultStyle()
{
    auto defaults = store();
    defaults->setString(knownFontName(editor_.currentStyleFontName()), "defaultFont");
    if (isLK()) {
        defaults->setDouble(static_cast<float>(pageNumber(sync(std::string(scripts_.pageFontSizeQuery)))), "defaultFontSize");
        // A missing answer is treated in two ways: a colour key keeps its earlier value, while a
        // number key is set to 0. `key` is captured as a bare pointer and used when the answer
        // arrives, so it must be a string that lives on, such as a literal.
        auto keepString = [](const char* key) {
            return [key](EditorFormatting&, const std::optional<std::string>& answer) {
                if (answer)
                    store()->setString(*answer, key);
            };
        };
        auto keepNumber = [](const char* key) {
            return [key](EditorFormatting&, const std::optional<std::string>& answer) {
                // atof reads the leading number and drops the unit, so "18px" is stored as 18;
                // text that does not begin with a number is stored as 0.
                store()->setDouble(static_cast<float>(std::atof(answer.value_or("0").c_str())), key);
            };
        };
        async(std::string(scripts_.foreColorQuery), keepString("defaultFontColor"));
        async(std::string(scripts_.backColorQuery), keepString("defaultBackgroundFontColor"));
        async("tinymce.activeEditor.getBody().style.backgroundColor", keepString("defaultPaperColor"));
        async("tinymce.activeEditor.queryCommandValue('lineHeight')", keepNumber("defaultLineSpacing"));
        async("tinymce.activeEditor.selection.getNode().style.marginBottom", keepNumber("defaultParagraphSpacing"));
        async("tinymce.activeEditor.getBody().style.textIndent", keepNumber("defaultFirstLineIndent"));
        defaults->setDouble(currentDocumentPageLeftMargin(), "LKdefaultPageMarginLeft");
        defaults->setDouble(currentDocumentPageRightMargin(), "LKdefaultPageMarginRight");
        defaults->setDouble(currentDocumentPageTopMargin(), "LKdefaultPageMarginTop");
        defaults->setDouble(currentDocumentPageBottomMargin(), "LKdefaultPageMarginBottom");
        return;
    }
    defaults->setDouble(static_cast<float>(std::atof(getTextValueCurrentFontSize().c_str())), "defaultFontSize");
    async(std::string(scripts_.foreColorQuery), [](EditorFormatting&, const std::optional<std::string>& answer) {
        if (answer)
            store()->setString(*answer, "defaultFontColor");
    });
    async(std::string(scripts_.backColorQuery), [](EditorFormatting&, const std::optional<std::string>& answer) {
        if (answer)
            store()->setString(*answer, "defaultPaperColor");
    });
    for (auto [script, key] : {std::pair{"getCurrentLineSpacing();", "defaultLineSpacing"}, std::pair{"getCurrentParagraphSpacing();", "defaultParagraphSpacing"},
                               std::pair{"getCurrentParagraphSpacingBefore();", "defaultParagraphSpacingBefore"},
                               std::pair{"getCurrentFirstLineIndent();", "defaultFirstLineIndent"}})
        async(script, [key](EditorFormatting&, const std::optional<std::string>& answer) {
            store()->setDouble(static_cast<float>(std::atof(answer.value_or("0").c_str())), key);
        });
    // These margins are stored multiplied by 2.54, so 1 becomes 2.54, while the LK branch above
    // stores them unscaled under keys of its own. Code that reads a margin back must match the
    // scale to the key.
    defaults->setDouble(static_cast<float>(currentDocumentPageLeftMargin() * 2.54), "defaultPageMarginLeft");
    defaults->setDouble(static_cast<float>(currentDocumentPageRightMargin() * 2.54), "defaultPageMarginRight");
    defaults->setDouble(static_cast<float>(currentDocumentPageTopMargin() * 2.54), "defaultPageMarginTop");
    defaults->setDouble(static_cast<float>(currentDocumentPageBottomMargin() * 2.54), "defaultPageMarginBottom");
    defaults->synchronize();
}

// The page is read through sync throughout, so the whole style is in the defaults when the method
// returns, unlike with setAsDefaultStyle. Numbers other than 1 to 3 are ignored, which keeps style
// 0, the default one, from being written by this path.
void EditorFormatting::setAsUserStyle(int number)
{
    if (number < 1 || number > 3)
        return;
    auto defaults = store();
    auto key = [number](const char* base) { return styleKey(base, number); };
    defaults->setString(knownFontName(sync(std::string(scripts_.fontNameQuery)).value_or("")), key("defaultFont"));
    auto number_of = [this](const char* script) { return static_cast<float>(std::atof(sync(script).value_or("0").c_str())); };
    if (isLK()) {
        defaults->setDouble(static_cast<float>(pageNumber(sync(std::string(scripts_.pageFontSizeQuery)))), key("defaultFontSize"));
        if (auto color = sync(std::string(scripts_.foreColorQuery)))
            defaults->setString(*color, key("defaultFontColor"));
        defaults->setDouble(number_of("tinymce.activeEditor.queryCommandValue('lineHeight')"), key("defaultLineSpacing"));
        defaults->setDouble(number_of("tinymce.activeEditor.selection.getNode().style.marginBottom"), key("defaultParagraphSpacing"));
        defaults->setDouble(number_of("tinymce.activeEditor.getBody().style.textIndent"), key("defaultFirstLineIndent"));
        return;
    }
    // The reading includes the font size offset, which is taken off before storing: with an offset
    // of 4, a reading of 16 is kept as 12. textStylePopoverValues makes the same subtraction.
    defaults->setDouble(static_cast<float>(getBiggestCurrentFontSizeInPointsFromSelection() - fontSizeOffset()), key("defaultFontSize"));
    if (auto color = sync(std::string(scripts_.foreColorQuery)))
        defaults->setString(*color, key("defaultFontColor"));
    if (auto color = sync(std::string(scripts_.backColorQuery)))
        defaults->setString(*color, key("defaultBackColor"));
    defaults->setDouble(number_of("getCurrentLineSpacing();"), key("defaultLineSpacing"));
    defaults->setDouble(number_of("getCurrentParagraphSpacing();"), key("defaultParagraphSpacing"));
    defaults->setDouble(number_of("getCurrentParagraphSpacingBefore();"), key("defaultParagraphSpacingBefore"));
    defaults->setDouble(number_of("getCurrentFirstLineIndent();"), key("defaultFirstLineIndent"));
    defaults->synchronize();
}

TextStylePopoverValues EditorFormatting::textStylePopoverValues()
{
    TextStylePopoverValues values;
    // std::clamp lets NaN through, so a value that is not finite gives way to the fallback first.
    // For the line spacing, with the range 0.5 to 5 and the fallback 1, an answer of 0.2 gives
    // 0.5, 7 gives 5, and "nan" or no answer gives 1.
    auto number = [this](const char* script, double fallback, double low, double high) {
        auto answer = sync(script);
        double value = answer ? std::atof(answer->c_str()) : fallback;
        return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
    };
    values.fontName = knownFontName(fontNameAtCaret());
    values.fontSize = std::clamp<double>(getBiggestCurrentFontSizeInPointsFromSelection() - fontSizeOffset(), 9, 460);
    // A colour that is absent or not usable leaves the value that the TextStylePopoverValues
    // started with. The paper colour below comes from the stored default, not from the page.
    if (auto color = sync(std::string(scripts_.foreColorQuery)); color && isUsableColor(*color))
        values.textColour = *color;
    if (auto paper = styleColor("defaultPaperColor"))
        values.paperColour = *paper;
    if (auto size = store()->stringForKey("defaultPageSize"); size && !size->empty())
        values.pageSize = *size;
    if (isLK()) {
        values.lineSpacing = number("tinymce.activeEditor.queryCommandValue('lineHeight')", 1, 0.5, 5);
        values.paragraphSpacing = number("tinymce.activeEditor.selection.getNode().style.marginBottom", 0, 0, 100);
        values.firstLineIndent = number("tinymce.activeEditor.getBody().style.textIndent", 0, 0, 18);
    } else {
        values.lineSpacing = number("getCurrentLineSpacing();", 1, 0.5, 5);
        values.paragraphSpacing = number("getCurrentParagraphSpacing();", 0, 0, 100);
        values.paragraphSpacingBefore = number("getCurrentParagraphSpacingBefore();", 0, 0, 100);
        values.firstLineIndent = number("getCurrentFirstLineIndent();", 0, 0, 18);
    }
    values.marginLeft = std::clamp(currentDocumentPageLeftMargin(), 0.0, 7.0);
    values.marginRight = std::clamp(currentDocumentPageRightMargin(), 2.0, 8.5);
    values.marginTop = std::clamp(currentDocumentPageTopMargin(), 0.25, 10.0);
    values.marginBottom = std::clamp(currentDocumentPageBottomMargin(), 0.25, 10.0);
    values.isNote = editor_.isVellumixNote;
    return values;
}

void EditorFormatting::setDefaultTextStyles() { writeFactoryTextStyles(editor_.variant()); }
void EditorFormatting::resetToDefaultStyle() { writeBuiltInDefaultStyle(editor_.variant()); }

void EditorFormatting::setBrevikDefaultSettings()
{
    // When the page gives no answer for a colour, Black stands in for the text and White for the
    // background.
    writeBrevikDefaultStyle(editor_.variant(), sync(std::string(scripts_.foreColorQuery)).value_or("Black"),
                            sync(std::string(scripts_.backColorQuery)).value_or("White"));
}

// ---- The other-style commands ---------------------------------------------------------------------

void EditorFormatting::optionSelected(long code)
{
    // The task works on the page's current selection, so that is put back before the task is
    // scheduled.
    if (!isLK())
        sync("restoreCaretSelection();");
    showProgressHUDifNeeded();
    std::weak_ptr<ui::UIResponder> weak = editor_.weak_from_this();
    // A delay of 0 still waits for a later turn of the run loop, which gives the progress display
    // a chance to appear before the synchronous scripts hold up the thread. The editor may go or
    // its document close in the meantime, hence the weak pointer and the check before the task
    // runs.
    fd::performAfterDelay(&editor_, "otherStyleTextTask:", fd::Value(static_cast<std::int64_t>(code)), 0, [weak, code] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()); self && !self->receivedDocumentDidClose())
            self->formatting().otherStyleTextTask(code);
    });
}

void EditorFormatting::otherStyleTextTask(long code)
{
    // Read before anything below changes the page, since removeStyle can alter the selection. On
    // LK pages it stays empty, and the highlight methods take no account of it there.
    std::string selected = isLK() ? std::string() : sync("var sel = window.getSelection();sel.toString();").value_or("");
    if (code >= 0 && code <= 18) {
        // Codes 0 to 3 apply the default and user styles, 6 to 8 toggle highlights 0 to 2 (code 7
        // is index 1), and 9 takes highlighting away. The remaining codes up to 18 run the script
        // of their table entry, if it has one.
        const StyleCodeScripts& command = scripts_.styleCodes[static_cast<std::size_t>(code)];
        if (command.removesStyleFirst)
            removeStyle();
        if (code == 0)
            setDefaultStyle();
        else if (code <= 3)
            setUserStyle(static_cast<int>(code));
        else if (code >= 6 && code <= 8)
            highlightToggle(static_cast<int>(code - 6), selected);
        else if (code == 9)
            highlightRemoval(selected);
        else if (!command.script.empty())
            sync(std::string(command.script));
    }
    // Reached for codes outside 0 to 18 too, so the progress display raised by optionSelected
    // comes down whatever the code was.
    platform::kestrin::KUIProgressHUD::dismiss();
    dirty();
}

// Compares the page's back colour with the exact text expected for this highlight. The same
// highlight is taken off; another colour, including another highlight's, is replaced by this one.
// `index` must be 0 to 2, as otherStyleTextTask passes it.
void EditorFormatting::highlightToggle(int index, const std::string& selected)
{
    auto answer = sync(std::string(scripts_.backColorQuery));
    if (answer && *answer == HighlightAnswers[static_cast<std::size_t>(index)]) {
        if (isLK() && index == 0)
            sync("tinymce.activeEditor.execCommand('backcolor', false, 'transparent');");
        else
            highlightRemoval(selected);
    } else {
        sync(std::string(scripts_.highlightSet[static_cast<std::size_t>(index)]));
    }
}

void EditorFormatting::highlightRemoval(const std::string& selected)
{
    // With nothing selected there is no text to uncolour, so after the background is made
    // transparent a span holding one invisible character (U+FEFF) is inserted. It gives the caret
    // an unhighlighted place to type in.
    if (!isLK() && selected.empty())
        sync("document.execCommand('backColor', false, 'transparent');document.execCommand('insertHTML','false','<span>\xEF\xBB\xBF</span>');");
    else
        sync(std::string(scripts_.highlightRemoval));
}

void EditorFormatting::removeStyle()
{
    if (isLK()) {
        sync(std::string(scripts_.removeFormat));
        dirty();
        return;
    }
    // A page with footnotes is left as it is: no format is removed and the document is not marked
    // dirty here.
    if (sync("hasFootnotes();").value_or("") == "YES")
        return;
    sync(std::string(EmptySelectionPlaceholder));
    // This command toggles as well: sent outside a list it would create one, so the state is asked
    // first. The same holds for the six formats that follow.
    if (pageTruth(sync("document.queryCommandState('insertUnorderedList')")))
        sync("document.execCommand('insertUnorderedList')");
    static const std::pair<const char*, void (EditorFormatting::*)()> states[] = {
        {"subscript", &EditorFormatting::subscriptExecCommand}, {"superscript", &EditorFormatting::superscriptExecCommand},
        {"bold", &EditorFormatting::boldExecCommand},           {"italic", &EditorFormatting::italicExecCommand},
        {"underline", &EditorFormatting::underlineExecCommand}, {"strikeThrough", &EditorFormatting::strikeExecCommand},
    };
    for (const auto& [name, command] : states)
        if (pageTruth(sync(std::string("document.queryCommandState('") + name + "')")))
            (this->*command)();
    sync(std::string(scripts_.removeFormat));
    changeFontSizeByPoints(12, false);
    sync(fd::format(scripts_.fontNameCommand, "Helvetica"));
    sync(fd::format(scripts_.foreColorCommand, "Black"));
    // The command is sent once for each counted indent, so a count of 3 sends it three times. The
    // loop only reads the count.
    for (std::int64_t i = 0; i < editor_.numberOfIndents; ++i)
        sync("document.execCommand('outdent')");
    sync("document.execCommand('backColor', false, 'transparent');");
    sync("modifyLineSpacing(1.00);scrollToView();");
    sync("modifyParagraphSpacing(0.0);scrollToView();");
    sync("modifyParagraphSpacingBefore(0.0);scrollToView();");
    dirty();
}

// ---- Case, sort and highlight ---------------------------------------------------------------------

// The style of the span that takes back changed text: the caret's weight, slant and underline
// as the style row shows them.
std::string EditorFormatting::spanStyle()
{
    std::string style;
    // Either sign is enough, the button's highlight or the editor's own flag. Bold with underline
    // gives "font-weight:bold; text-decoration:underline; ", and the closing space lets the
    // callers put their colour straight after it.
    if (row_.styleBold.isHighlighted() || editor_.styleBold)
        style += "font-weight:bold; ";
    if (row_.styleItalic.isHighlighted() || editor_.styleItalic)
        style += "font-style:italic; ";
    if (row_.styleUnderline.isHighlighted() || editor_.styleUnderline)
        style += "text-decoration:underline; ";
    return style;
}

// Reads the selection as text, converts it and puts it back as one span in the look found at the
// caret. Formats that differ within the selection are not carried over, since only its text is
// read. Font, size and colour must be read before the insertion, because it replaces the text they
// are read from.
void EditorFormatting::replaceSelectionText(const std::function<std::string(const std::string&)>& convert)
{
    std::string selected = sync("var sel = window.getSelection();sel.toString();").value_or("");
    // Pictures, notes and rules are not in the selection's text: such a selection stays as it is.
    if (sync("selectionHasObjects();").value_or("") == "YES")
        return;
    std::string text = textAsSpanHTML(convert(selected));
    int size = getBiggestRealFontSizeInPointsFromSelection();
    std::string font = fontNameAtCaret();
    std::string color = sync(std::string(scripts_.foreColorQuery)).value_or("");
    // The colour goes into the span's CSS, so an answer that is empty or not usable there is
    // replaced by black.
    if (!isUsableColor(color))
        color = "black";
    std::string css = fd::format("%@font-family:%@;font-size: %dpx; %@ color: %@;", isRTLLanguage ? "direction:rtl;" : "",
                                 fd::escapeCSSString(font), size, spanStyle(), fd::escapeCSSString(color));
    // Escaping goes from the inside out: the font and colour for CSS, the whole style for the
    // attribute, then the whole markup for the script string. The page undoes these layers in the
    // opposite order, so the steps cannot be swapped; a quote in a font name would otherwise end
    // the attribute or the string early.
    std::string html = "<span style=\"" + fd::escapeHTMLAttribute(css) + "\">" + text + "</span>";
    // The space after the selection stays a plain one (the engine makes it non-breaking).
    const bool spaceAfter = sync("spaceAfterSelection();").value_or("") == "YES";
    sync(std::string(scripts_.insertHTMLPrefix) + "'insertHTML','false','" + js(html) + "');");
    if (spaceAfter)
        sync("restoreSpaceAfterCaret();");
    dirty();
}

// `mode` is captured by reference, which holds because the converter is called before
// replaceSelectionText returns. A converter kept for later would need a copy.
void EditorFormatting::selectionToCase(const std::string& mode)
{
    replaceSelectionText([&mode](const std::string& text) { return changeCase(text, mode); });
}

// The sorted lines come back as one span, through the same steps as a change of case.
void EditorFormatting::selectionSortList()
{
    replaceSelectionText([](const std::string& text) { return sortLines(text); });
}

// Toggles yellow alone: a back colour equal to the first highlight's answer is cleared, and other
// answers, or none, lead to yellow being set. The document is marked dirty either way.
void EditorFormatting::highlightYellowTextSelection()
{
    std::string selected = sync("var sel = window.getSelection();sel.toString();").value_or("");
    std::string prefix(scripts_.insertHTMLPrefix);
    if (sync(std::string(scripts_.backColorQuery)).value_or("") == HighlightAnswers[0]) {
        // With only a caret, a span holding an invisible character is inserted in the caret's
        // font, size, style and colour, so that typing can go on in the same look without the
        // yellow. With a selection, clearing the back colour is enough.
        if (selected.empty()) {
            std::string color = sync(std::string(scripts_.foreColorQuery)).value_or("");
            if (!isUsableColor(color))
                color = "black";
            std::string css = fd::format("font-family:%@;font-size: %dpx; %@ color: %@;", fd::escapeCSSString(fontNameAtCaret()),
                                         getBiggestRealFontSizeInPointsFromSelection(), spanStyle(), fd::escapeCSSString(color));
            std::string html = "<span style=\"" + fd::escapeHTMLAttribute(css) + "\">\xEF\xBB\xBF</span>";
            sync(prefix + "'backColor', false, 'transparent');" + prefix + "'insertHTML','false','" + js(html) + "');");
        } else {
            sync(prefix + "'backColor', false, 'transparent');");
        }
    } else {
        sync(prefix + "'backColor', false, 'yellow')");
    }
    dirty();
}

} // namespace quill::editor
