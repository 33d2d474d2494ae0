/*
 * Turns the style row's buttons and the text-style popover's answers into scripts run in the
 * editor's page, and reads the page's state back into the row. The constructor picks the script
 * table for the editor's variant, and isLK() separates the plain text page from the TinyMCE ones
 * where they need different handling. sync() waits for the page's answer, while async() passes it
 * to a callback only if the document is still open by then. A chosen text colour stays pending
 * until the next size change applies it again; spacing and first-line changes cancel it. Setters
 * for alignment, colour and spacing also mark the document changed.
 */
#include "editor/EditorFormatting.h"

#include "editor/FormattingRules.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/graphics/UIFontFontTraits.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/ui/Localization.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIDevice.h"
#include "rivlet/entities/UIColorHTML.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace quill::editor {

namespace fd = platform::foundation;
namespace gr = platform::graphics;
namespace ui = platform::ui;

// ---- The style row's controls ----------------------------------------------------------------

void StyleControl::setHighlighted(bool v)
{
    // Each setter stores its value before refreshing, so a control can be set before it has a
    // button.
    highlighted_ = v;
    refresh();
}
void StyleControl::setEnabled(bool v)
{
    enabled_ = v;
    refresh();
}
void StyleControl::setHidden(bool v)
{
    hidden_ = v;
    refresh();
}
void StyleControl::setTitle(std::string title)
{
    title_ = std::move(title);
    refresh();
}
void StyleControl::attach(std::shared_ptr<ui::UIButton> button)
{
    // The new button at once takes over the state collected so far.
    button_ = std::move(button);
    refresh();
}
void StyleControl::refresh()
{
    if (!button_)
        return;
    // "Highlighted" is shown as the button's checked state.
    button_->setSelected(highlighted_);
    button_->setEnabled(enabled_);
    button_->setHidden(hidden_);
    // An empty title leaves the button's own title in place, so setTitle("") does not clear what
    // the button shows.
    if (!title_.empty())
        button_->setTitle(title_);
}

// ---- Helpers ---------------------------------------------------------------------------------

namespace {

// A value placed between single quotes of a page command.
std::string js(const std::string& text) { return fd::escapeJavaScriptString(text); }

// Page answers quote family names that contain spaces; fonts are looked up without the quotes.
std::string withoutDoubleQuotes(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), '"'), text.end());
    return text;
}

// Shared by all editors of the process; keyboardLanguage() looks here before it reads the
// environment.
std::optional<std::string> keyboardLanguageOverride;

} // namespace

EditorFormatting::EditorFormatting(WebEditorController& editor)
    : editor_(editor), scripts_(formattingScriptsFor(editor.variant()))
{
    // These values stand until the page first answers. The size title has to be a number from the
    // start, because in the text variant getTextValueCurrentFontSize() reads it back as the
    // current size.
    row_.styleFontName.setTitle("Helvetica");
    row_.styleFontSize.setTitle("12");
    currentFontSizeTextValue = "12";
}

// The difference between the size in the page's commands and the one shown: with an offset of 1, a
// shown 12 is sent as 13. It is added when sending and subtracted when reading.
int EditorFormatting::fontSizeOffset() const { return editor_.dialect().fontSizeOffset; }
bool EditorFormatting::isLK() const { return editor_.variant() != EditorVariant::Text; }

std::optional<std::string> EditorFormatting::sync(const std::string& script)
{
    // Without a web view there is no answer, so callers supply their own default. Otherwise the
    // caller is blocked while the page works.
    if (!editor_.webViewEditor())
        return std::nullopt;
    return editor_.evaluateSynchronously(script, WebEditorController::PageQueryTimeout);
}

void EditorFormatting::async(const std::string& script, std::function<void(EditorFormatting&, const std::optional<std::string>&)> done)
{
    auto view = editor_.webViewEditor();
    if (!view)
        return;
    // The page may answer after the editor is gone, so only a weak reference travels with the
    // callback.
    std::weak_ptr<ui::UIResponder> weak = editor_.weak_from_this();
    view->realWebView().evaluateJavaScript(script, [weak, done = std::move(done)](const platform::web::ScriptResult& result) {
        if (!done)
            return;
        auto self = std::static_pointer_cast<WebEditorController>(weak.lock());
        // The answer is dropped without notice once the editor is gone, its document has closed or
        // its web view is missing. Callbacks can therefore use self freely, but nothing may depend
        // on their being called.
        if (!self || self->receivedDocumentDidClose() || !self->webViewEditor())
            return;
        done(self->formatting(), result.value);
    });
}

void EditorFormatting::run(const std::string& script, bool asynchronous)
{
    if (asynchronous)
        async(script);
    else
        sync(script);
}

void EditorFormatting::dirty() { editor_.documentIsDirty(); }

std::string EditorFormatting::fontNameAtCaret()
{
    std::string name = withoutDoubleQuotes(sync(std::string(scripts_.fontNameQuery)).value_or(""));
    // Keeps the first family of the list: "Times New Roman", serif gives Times New Roman. Without
    // a comma find() returns npos and the whole name stays.
    return name.substr(0, name.find(','));
}

// ---- Characters ------------------------------------------------------------------------------

bool EditorFormatting::hasSelection()
{
    // The result is the page's answer to the collapsed query itself, not its opposite: true stands
    // for a bare caret, and updateWordCounter() then counts the whole document. No answer also
    // gives true.
    auto answer = sync(std::string(scripts_.collapsedQuery));
    if (!answer)
        return true;
    return pageTruth(answer);
}

bool EditorFormatting::canBeBold(const gr::UIFont& font)
{
    // The name is lowered first so that "Foo-Light" matches "-light". A face with one of these
    // words counts as unable to be bold, even if its family has a bold face.
    std::string name = font.fontName();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"-light", "-medium", "-thin", "-extra", "-semi", "-text", "-stencil", "-unicase", "-black", "-extrabold",
                             "-hairline", "-italic", "-ultra"})
        if (name.find(word) != std::string::npos)
            return false;
    // The size does not matter here. The font that comes back is tested for the trait, so one
    // returned without it counts as no.
    auto bold = gr::fontWithName(font.familyName(), 12, true, false);
    return bold && gr::isBold(*bold);
}

bool EditorFormatting::canBeItalic(const gr::UIFont& font)
{
    // No words are looked for in the name, so a light face can be allowed italic while canBeBold()
    // refuses it.
    auto italic = gr::fontWithName(font.familyName(), 12, false, true);
    return italic && gr::isItalic(*italic);
}

bool EditorFormatting::canBeItalicAndBold(const std::string& fontName)
{
    auto both = gr::fontWithName(fontName, 12, true, true);
    return both && gr::isItalic(*both);
}

void EditorFormatting::updateCurrentFont()
{
    if (!editor_.webViewEditor())
        return;
    async(std::string(scripts_.fontNameQuery), [](EditorFormatting& self, const std::optional<std::string>& answer) {
        std::string name = withoutDoubleQuotes(answer.value_or(""));
        name = name.substr(0, name.find(','));
        auto font = name.empty() ? std::nullopt : gr::UIFont::fontWithName(name, 12);
        // With no name or an unknown font the row falls back to the default title, and both
        // buttons go off because nothing is known about the face.
        if (!font) {
            self.row_.styleFontName.setTitle("Helvetica");
            self.row_.styleBold.setEnabled(false);
            self.row_.styleItalic.setEnabled(false);
            return;
        }
        // The family's name is shown when the face is the one the family name itself resolves to,
        // otherwise the face's name, so "Foo-Bold" stays visible as such. If the family name
        // resolves to nothing, the font is compared with itself and the family name is shown.
        self.row_.styleFontName.setTitle(font->fontName() == gr::UIFont::fontWithName(font->familyName(), 12).value_or(*font).fontName()
                                             ? font->familyName()
                                             : font->fontName());
        self.row_.styleBold.setEnabled(canBeBold(*font));
        self.row_.styleItalic.setEnabled(canBeItalic(*font));
        // The second question can only switch the buttons off, so it is skipped when both are off
        // already.
        if (self.isLK() || !(self.row_.styleBold.isEnabled() || self.row_.styleItalic.isEnabled()))
            return;
        self.async("getFontFamilies();", [](EditorFormatting& self, const std::optional<std::string>& families) {
            std::string lower = families.value_or("");
            std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
            // One matching family anywhere in the answer disables both buttons. Unlike the list in
            // canBeBold(), this one has no "-italic", so an italic face does not block them.
            for (const char* word : {"-light", "-medium", "-thin", "-extra", "-semi", "-text", "-stencil", "-unicase", "-black", "-extrabold", "-hairline"})
                if (!lower.empty() && lower.find(word) != std::string::npos) {
                    self.row_.styleBold.setEnabled(false);
                    self.row_.styleItalic.setEnabled(false);
                    return;
                }
        });
    });
}

void EditorFormatting::textStyleMonitor()
{
    // The page is left alone while the progress HUD is up, while the document closes and when
    // nobody is editing; a wireless keyboard counts as editing.
    if (!editor_.textDocument() || platform::kestrin::KUIProgressHUD::isVisible() || editor_.isClosingDocument() ||
        editor_.receivedDocumentDidClose() || !(editor_.isEditing() || editor_.isWirelessKeyboardConnected) || !editor_.webViewEditor())
        return;
    // Both start enabled, and updateCurrentFont() below switches them off again if the font at the
    // caret cannot take the style.
    row_.styleBold.setEnabled(true);
    row_.styleItalic.setEnabled(true);
    // Member pointers let one loop serve the six styles. The flag is null where the editor keeps
    // no copy of the state, so it must be tested before use.
    struct State {
        const char* name;
        StyleControl StyleRow::* control;
        bool WebEditorController::* flag;
    };
    static const State states[] = {
        {"underline", &StyleRow::styleUnderline, &WebEditorController::styleUnderline},
        {"bold", &StyleRow::styleBold, &WebEditorController::styleBold},
        {"italic", &StyleRow::styleItalic, &WebEditorController::styleItalic},
        {"strikeThrough", &StyleRow::styleStrike, &WebEditorController::styleStrike},
        {"superscript", &StyleRow::styleSuperscript, nullptr},
        {"subscript", &StyleRow::styleSubscrit, nullptr},
    };
    // The prefix ends inside an open quoted argument, which the name and the closing characters
    // complete.
    for (const State& state : states)
        async(std::string(scripts_.queryStatePrefix) + state.name + "')", [state](EditorFormatting& self, const std::optional<std::string>& answer) {
            bool on = pageTruth(answer);
            (self.row_.*state.control).setHighlighted(on);
            if (state.flag)
                self.editor_.*state.flag = on;
        });
    updateCurrentFont();
    if (ui::UIDevice::currentDevice().userInterfaceIdiom() == ui::UIUserInterfaceIdiom::Pad) {
        static const std::pair<const char*, StyleControl StyleRow::*> aligns[] = {
            {"justifyleft", &StyleRow::styleAlignLeft},
            {"justifyright", &StyleRow::styleAlignRight},
            {"justifycenter", &StyleRow::styleAlignCenter},
            {"justifyfull", &StyleRow::styleAlignFull},
        };
        for (const auto& [name, control] : aligns)
            async(std::string("document.queryCommandState('") + name + "')", [control](EditorFormatting& self, const std::optional<std::string>& answer) {
                (self.row_.*control).setHidden(!pageTruth(answer));
            });
        // When no alignment control is visible, the left one is shown so that the row is not left
        // without one.
        if (row_.styleAlignLeft.isHidden() && row_.styleAlignRight.isHidden() && row_.styleAlignCenter.isHidden() && row_.styleAlignFull.isHidden())
            row_.styleAlignLeft.setHidden(false);
    }
    for (int i = 0; i < 2; ++i)
        async(std::string(scripts_.collapsedQuery), [](EditorFormatting& self, const std::optional<std::string>& answer) {
            // Highlighted when the page reports a real selection, hence the negation of the
            // collapsed answer.
            self.row_.magicCursorButton.setHighlighted(!pageTruth(answer));
        });
    async("document.queryCommandEnabled('undo')", [](EditorFormatting& self, const std::optional<std::string>& answer) {
        self.editor_.undoBarButtonItem()->setEnabled(pageTruth(answer));
    });
    async("document.queryCommandEnabled('redo')", [](EditorFormatting& self, const std::optional<std::string>& answer) {
        self.editor_.redoBarButtonItem()->setEnabled(pageTruth(answer));
    });
    async(std::string(scripts_.pageFontSizeQuery), [](EditorFormatting& self, const std::optional<std::string>& answer) {
        long size = pageNumber(answer);
        // The shown size depends on both the page's size and whether the selection is collapsed,
        // so the second query starts from the first one's answer and carries the size along.
        self.async(std::string(self.scripts_.collapsedQuery), [size](EditorFormatting& self, const std::optional<std::string>& collapsed) {
            long shown = shownFontSize(size, self.editor_.currentDocumentTextZoomPercent(), pageTruth(collapsed), self.fontSizeOffset());
            self.currentFontSizeTextValue = fd::format("%ld", shown);
            self.row_.styleFontSize.setTitle(self.currentFontSizeTextValue);
        });
    });
}

// The browser's own toggle on the page's selection; a page engine without it runs the page's
// editing command instead.
void EditorFormatting::toggle(const char* editingCommand, const char* pageCommand, bool resetFace, bool bold)
{
    auto view = editor_.webViewEditor();
    if (!view)
        return;
    // A face such as "Foo-Bold" is bold by itself, and switching bold off would leave it so. The
    // text is therefore set to the family's name first, and the toggle then acts on a plain face.
    if (resetFace) {
        std::string name = fontNameAtCaret();
        if (auto font = name.empty() ? std::nullopt : gr::UIFont::fontWithName(name, 12); font && (bold ? gr::isBold(*font) : gr::isItalic(*font)))
            sync(fd::format(scripts_.fontNameCommand, js(font->familyName())));
    }
    if (!view->realWebView().executeEditingCommand(editingCommand))
        sync(isLK() ? fd::format("tinymce.activeEditor.execCommand('%@')", pageCommand) : fd::format("document.execCommand('%@')", pageCommand));
    // The page reports its own input, but a command run from outside it is marked here too: an
    // autosave that has just taken the page must not be the last word on the change.
    dirty();
}

// The first name is for the engine's editing command, the second for the page's fallback. Only
// bold and italic reset the face, as only these styles can be part of the font itself.
void EditorFormatting::boldExecCommand() { toggle("ToggleBold", "bold", true, true); }
void EditorFormatting::italicExecCommand() { toggle("ToggleItalic", "italic", true, false); }
void EditorFormatting::underlineExecCommand() { toggle("ToggleUnderline", "underline", false, false); }
void EditorFormatting::strikeExecCommand() { toggle("Strikethrough", "strikeThrough", false, false); }
void EditorFormatting::superscriptExecCommand() { toggle("Superscript", "superscript", false, false); }
void EditorFormatting::subscriptExecCommand() { toggle("Subscript", "subscript", false, false); }

void EditorFormatting::styleToolbarButtonPressed(StyleButton button)
{
    // Size steps run at once and need no HUD. The font name button changes nothing here.
    if (button == StyleButton::FontSizeIncrease) {
        changeFontSizeByPoints(1, true);
        return;
    }
    if (button == StyleButton::FontSizeDecrease) {
        changeFontSizeByPoints(-1, true);
        return;
    }
    if (button == StyleButton::FontName)
        return;
    showProgressHUDifNeeded();
    std::weak_ptr<ui::UIResponder> weak = editor_.weak_from_this();
    // Even a delay of 0 goes through the run loop, so the HUD can appear before the blocking page
    // calls begin. The editor may close in the meantime, which the callback checks.
    fd::performAfterDelay(&editor_, "styleTextTask:", fd::Value(static_cast<std::int64_t>(button)), 0, [weak, button] {
        if (auto self = std::static_pointer_cast<WebEditorController>(weak.lock()); self && !self->receivedDocumentDidClose())
            self->formatting().styleTextTask(button);
    });
}

void EditorFormatting::styleTextTask(StyleButton button)
{
    switch (button) {
    case StyleButton::Bold: boldExecCommand(); break;
    case StyleButton::Italic: italicExecCommand(); break;
    case StyleButton::Underline: underlineExecCommand(); break;
    case StyleButton::Strike: strikeExecCommand(); break;
    case StyleButton::Superscript: superscriptExecCommand(); break;
    case StyleButton::Subscript: subscriptExecCommand(); break;
    default: break;
    }
    // Dismissed for every button, also an unhandled one, since the HUD may have been shown before
    // the task was queued.
    platform::kestrin::KUIProgressHUD::dismiss();
    dirty();
}

void EditorFormatting::changeFontSizeByPoints(int points, bool isStep)
{
    int offset = fontSizeOffset();
    int v = points;
    if (isStep) {
        // A step starts from the current shown size, and the two stepper buttons are switched by
        // what stepFontSize() reports for the new one.
        auto stepped = stepFontSize(std::atol(getTextValueCurrentFontSize().c_str()), points, offset);
        v = stepped.value;
        row_.styleFontSizeIncrease.setEnabled(stepped.increaseEnabled);
        row_.styleFontSizeDecrease.setEnabled(stepped.decreaseEnabled);
    } else {
        // Sizes from settings, pickers and the popover stay within what the steppers allow.
        v = std::clamp(v, 1, 460);
    }
    // The title changes before the page has answered, so in the text variant a quick second press
    // steps on from the new size rather than the old one.
    currentFontSizeTextValue = fd::format("%d", v);
    row_.styleFontSize.setTitle(currentFontSizeTextValue);
    // The colour goes before the size command and is applied once; the flag is then cleared
    // whether or not the colour was usable.
    if (pendingColorChangeExists && isUsableColor(pendingFontColor))
        sync(fd::format(scripts_.foreColorCommand, js(pendingFontColor)));
    pendingColorChangeExists = false;
    // The page gets the shown size plus the offset: 13 with an offset of 1 is sent as 14.
    async(fd::format(scripts_.sizeCommand, v + offset));
    dirty();
}

void EditorFormatting::sizeSelected(const std::string& size)
{
    // Only these four strings are steps; the rest are absolute sizes. "24" sets 24, and text that
    // is not a number is read as 0 and raised to 1 by the clamp.
    if (size == "+10")
        changeFontSizeByPoints(10, true);
    else if (size == "+1")
        changeFontSizeByPoints(1, true);
    else if (size == "-10")
        changeFontSizeByPoints(-10, true);
    else if (size == "-1")
        changeFontSizeByPoints(-1, true);
    else
        changeFontSizeByPoints(std::atoi(size.c_str()), false);
    dirty();
}

std::string EditorFormatting::getTextValueCurrentFontSize()
{
    // The text variant trusts the row's title and saves a blocking query; the others ask the page
    // and take the offset off.
    if (!isLK())
        return row_.styleFontSize.title();
    long size = pageNumber(sync(std::string(scripts_.pageFontSizeQuery)));
    return fd::format("%ld", size - fontSizeOffset());
}

int EditorFormatting::getBiggestRealFontSizeInPointsFromSelection()
{
    long size = std::atol(getTextValueCurrentFontSize().c_str());
    // A size outside 1 to 499, including the 0 that atol gives for unreadable text, is replaced by
    // 12 before the offset is added.
    if (size < 1 || size > 499)
        size = 12;
    return static_cast<int>(size + fontSizeOffset());
}

int EditorFormatting::getBiggestCurrentFontSizeInPointsFromSelection()
{
    long size = pageNumber(sync(std::string(scripts_.pageFontSizeQuery)));
    if (size < 1 || size > 499)
        size = 12;
    long zoom = editor_.currentDocumentTextZoomPercent();
    // The correction runs only at a zoom other than 100 percent and when hasSelection() is true.
    // The offset stays in the result, since the size comes straight from the page.
    if (zoom != 100 && hasSelection())
        size = zoomCorrectedPageSize(size, zoom, true);
    return static_cast<int>(size);
}

void EditorFormatting::showProgressHUDifNeeded()
{
    // Only a selection of more than 4000 UTF-16 units brings up the HUD; exactly 4000 does not.
    if (pageNumber(sync("var sel = window.getSelection();sel.toString().length;")) > 4000)
        platform::kestrin::KUIProgressHUD::show();
}

void EditorFormatting::updateWordCounter()
{
    std::string text;
    if (isLK()) {
        // The preference is read only for this kind of page; the text variant counts regardless of
        // it.
        if (!fd::UserDefaults::standardUserDefaults()->boolForKey("wordCounterVisible"))
            return;
        bool collapsed = hasSelection();
        // With a bare caret the plugin counts the whole body, otherwise the selection alone.
        const char* part = collapsed ? "body" : "selection";
        totalCharsWithSpaces = pageNumber(sync(fd::format("tinymce.activeEditor.plugins.wordcount.%@.getCharacterCount()", part)));
        globalTotalWords = pageNumber(sync(fd::format("tinymce.activeEditor.plugins.wordcount.%@.getWordCount()", part)));
    } else {
        text = hasSelection() ? sync("document.getElementById('content').innerText").value_or("")
                              : sync("var sel = window.getSelection();sel.toString();").value_or("");
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
        // U+FEFF is invisible, so it is taken out before characters and words are counted.
        u.findAndReplace(icu::UnicodeString(static_cast<UChar>(0xFEFF)), icu::UnicodeString());
        std::int64_t separators = 0;
        // Walks by code point, so a character stored as a surrogate pair counts once and moves i
        // by 2. Spaces, line ends, letters, digits, punctuation and symbols count, while combining
        // marks and control characters that are not white space do not: "a b!" gives 4.
        for (int32_t i = 0; i < u.length();) {
            UChar32 c = u.char32At(i);
            int8_t type = u_charType(c);
            if (u_isUWhiteSpace(c) || u_isalnum(c) || u_ispunct(c) || type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL ||
                type == U_MODIFIER_SYMBOL || type == U_OTHER_SYMBOL)
                ++separators;
            i += U16_LENGTH(c);
        }
        totalCharsWithSpaces = separators;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getDefault(), status));
        std::int64_t count = 0;
        if (U_SUCCESS(status)) {
            words->setText(u);
            // The iterator also stops after spaces and punctuation, whose rule status is below
            // UBRK_WORD_NUMBER. "Hello, 42!" therefore gives 2 words. If the iterator could not be
            // made, the count stays 0.
            for (int32_t at = words->first(); at != icu::BreakIterator::DONE; at = words->next())
                if (words->getRuleStatus() >= UBRK_WORD_NUMBER)
                    ++count;
        }
        globalTotalWords = count;
    }
    editor_.totalCharsWithSpaces = totalCharsWithSpaces;
    row_.topAlertBar.setHidden(false);
    row_.topAlertBar.setTitle(fd::format(ui::NSLocalizedString("Chars %@ Words %@", ""), fd::format("%ld", static_cast<long>(totalCharsWithSpaces)),
                                         fd::format("%ld", static_cast<long>(globalTotalWords))));
}

// ---- Paragraphs ------------------------------------------------------------------------------

void EditorFormatting::alignTextTask(long code)
{
    // This call and its counterpart with 'false' enclose the alignment and must stay paired, or
    // the page's objects would be left editable.
    sync("makeObjectsEditable('true');");
    if (!scripts_.restoreBeforeAlignment.empty() && ui::UIDevice::currentDevice().userInterfaceIdiom() != ui::UIUserInterfaceIdiom::Pad)
        sync(std::string(scripts_.restoreBeforeAlignment));
    // The range test protects the index into the alignment table. Another code changes no
    // alignment but still restores the objects and dismisses the HUD.
    if (code >= 0 && code <= 5) {
        sync(std::string(scripts_.alignments[static_cast<std::size_t>(code)]));
        // Codes 4 and 5 also switch the language direction, and isRTLLanguage has to follow the
        // page.
        if (code == 4) {
            sync("modifyLanguageDirection('rtl')");
            isRTLLanguage = true;
        } else if (code == 5) {
            sync("modifyLanguageDirection('ltr')");
            isRTLLanguage = false;
        }
    }
    sync("makeObjectsEditable('false');");
    platform::kestrin::KUIProgressHUD::dismiss();
    dirty();
}

// An empty optional removes the override and returns to the locale.
void EditorFormatting::setKeyboardLanguage(std::optional<std::string> language) { keyboardLanguageOverride = std::move(language); }

std::string EditorFormatting::keyboardLanguage()
{
    // An override wins even if it is an empty string. Otherwise the first variable that is set and
    // not empty decides, LC_ALL before LC_MESSAGES before LANG, in the usual order of precedence
    // for locales.
    if (keyboardLanguageOverride)
        return *keyboardLanguageOverride;
    // With no on-screen keyboard the language is the locale's, in the keyboard's form.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(variable); value && *value)
            return keyboardLanguageFromLocale(value);
    return "en";
}

void EditorFormatting::setTextDirection()
{
    std::string language = keyboardLanguage();
    // Only a right-to-left language changes the page; for others just the flag is cleared and the
    // page's direction is left as it is.
    if (isRightToLeftLanguage(language)) {
        sync(std::string(scripts_.rtlWholeText));
        sync("document.getElementById('content').style.direction='rtl';document.getElementById('paragraph').style.direction='rtl';");
        sync("modifyLanguageDirection('rtl');");
        isRTLLanguage = true;
    } else {
        isRTLLanguage = false;
    }
    // Matches Chinese script tags such as "zh-Hans" and "zh-Hant"; for another language the
    // setting is switched off again.
    editor_.setShouldForceDirtyDocument(language.find("Hans") != std::string::npos || language.find("Hant") != std::string::npos);
}

void EditorFormatting::setCurrentTextSelectionColor(const std::string& color)
{
    // An unusable colour is ignored completely: the page, the pending colour and the changed mark
    // stay as they were.
    if (!isUsableColor(color))
        return;
    sync(fd::format(scripts_.foreColorCommand, js(color)));
    // Remembered so that the next size change can apply the colour again before its own command.
    pendingColorChangeExists = true;
    pendingFontColor = color;
    dirty();
}

void EditorFormatting::setCurrentTextSelectionBackgroundColor(const std::string& color)
{
    if (!isUsableColor(color))
        return;
    // A background colour is not made pending, so a later size change does not repeat it.
    sync(fd::format(scripts_.backColorCommand, js(color)));
    dirty();
}

// The sepia and dark modes go first, so that the page shows the chosen colour.
void EditorFormatting::setCurrentBackgroundDocumentColor(const std::string& color)
{
    if (!isUsableColor(color))
        return;
    auto defaults = fd::UserDefaults::standardUserDefaults();
    for (const char* mode : {"nightMode", "darknightMode"})
        if (defaults->boolForKey(mode)) {
            defaults->setBool(false, mode);
            defaults->synchronize();
        }
    setPaperColor(color);
    dirty();
}

void EditorFormatting::setPaperColor(const std::string& color)
{
    // Unlike the method above, this one leaves the display modes alone and does not mark the
    // document changed itself.
    if (!isUsableColor(color))
        return;
    editor_.setPaperColor(color);
}

std::optional<gr::UIColor> EditorFormatting::currentTextSelectionColor()
{
    return gr::colorWithHTMLName(sync(std::string(scripts_.foreColorQuery)).value_or(""));
}

std::optional<gr::UIColor> EditorFormatting::currentTextSelectionBackgroundColor()
{
    // Reads the inline style of the selected node, so a background inherited from a parent is not
    // reported.
    if (isLK())
        return gr::colorWithHTMLName(sync("tinymce.activeEditor.selection.getNode().style.backgroundColor").value_or(""));
    auto color = gr::colorWithHTMLName(sync(std::string(scripts_.backColorQuery)).value_or(""));
    auto paper = editor_.viewBackgroundColor();
    // Text without a highlight can report the paper's own colour, so a colour within 0.2 of the
    // paper counts as none.
    if (color && paper && colorIsEqual(*color, *paper, 0.2))
        return std::nullopt;
    return color;
}

double EditorFormatting::currentDocumentPageLeftMargin()
{
    if (isLK())
        return static_cast<double>(pageNumber(sync("tinymce.activeEditor.getBody().style.marginLeft")));
    // The slider holds centimetres and the result is in inches: 5.08 gives 2. The component page's
    // number is returned without conversion.
    return static_cast<float>(editor_.scaledSlider.lowerValue) / 2.54f;
}
double EditorFormatting::currentDocumentPageRightMargin()
{
    if (isLK())
        return static_cast<double>(pageNumber(sync("tinymce.activeEditor.getBody().style.marginRight")));
    return static_cast<float>(editor_.scaledSlider.upperValue) / 2.54f;
}
double EditorFormatting::currentDocumentPageTopMargin()
{
    // atof stops at the unit, so "1.5in" gives 1.5, and an empty style gives 0.
    if (isLK())
        return std::atof(sync("tinymce.activeEditor.getBody().style.marginTop").value_or("0").c_str());
    auto document = editor_.textDocument();
    // The document keeps its margin as text in centimetres. No document or no stored margin gives
    // 0.
    return static_cast<float>(std::atof(document ? document->docTopMargin().value_or("0").c_str() : "0")) / 2.54f;
}
double EditorFormatting::currentDocumentPageBottomMargin()
{
    if (isLK())
        return std::atof(sync("tinymce.activeEditor.getBody().style.marginBottom").value_or("0").c_str());
    auto document = editor_.textDocument();
    return static_cast<float>(std::atof(document ? document->docBottomMargin().value_or("0").c_str() : "0")) / 2.54f;
}

void EditorFormatting::setCurrenLineSpacing(double spacing)
{
    // Drops the pending colour, so the next size change will not bring it back.
    pendingColorChangeExists = false;
    // Spacing outside 0.5 to 5 is moved to the nearer limit: 0.2 is sent as 0.5.
    sync(fd::format(scripts_.lineSpacing, clampValue(spacing, 0.5, 5)));
    dirty();
}

void EditorFormatting::setCurrenParagraphSpacing(double spacing)
{
    pendingColorChangeExists = false;
    sync(fd::format(scripts_.paragraphSpacing, clampValue(spacing, 0, 100)));
    dirty();
}

void EditorFormatting::setCurrentParagraphIndent(long indent)
{
    // The component editor only knows one step in or out, so just the sign counts and 0 moves out.
    // The text page gets the value itself.
    if (isLK())
        sync(std::string(indent <= 0 ? scripts_.leftOutdent : scripts_.leftIndent));
    else
        sync(fd::format(scripts_.leftIndent, indent));
    dirty();
}

void EditorFormatting::setCurrentFirstLineIndent(double indent)
{
    pendingColorChangeExists = false;
    sync(fd::format(scripts_.firstLineIndent, clampValue(indent, 0, 18)));
    dirty();
}

void EditorFormatting::setCurrentDocumentPageSize()
{
    editor_.updateEditorPageSize();
    dirty();
}

void EditorFormatting::setNightDarkMode()
{
    // The filter below acts on the page alone, so the view around it is darkened separately.
    // Inverting turns white paper black, and the half turn of the hue brings colours back near
    // their original tone.
    editor_.setViewBackgroundColor(gr::UIColor::colorWithWhite(0.25));
    sync("addcss('html {-webkit-filter: invert(1) hue-rotate(180deg);}');");
}

// Zero inversion and a full turn of the hue leave colours unchanged, which cancels the night
// filter.
void EditorFormatting::setDayWhiteMode() { sync("addcss('html {-webkit-filter: invert(0) hue-rotate(360deg);}');"); }

// ---- Answers to the text-style popover --------------------------------------------------------

void EditorFormatting::userSelectedFont(const gr::UIFont& font)
{
    row_.styleFontName.setTitle(font.fontName());
    // The face's own name is sent, not the family's, so a chosen bold or light face is kept. It is
    // escaped because the command puts it between quotes.
    sync(fd::format(scripts_.fontNameCommand, js(font.fontName())));
    dirty();
}

void EditorFormatting::fontSizeChanged(const gr::UIFont& font)
{
    // The fraction is cut off, so 12.5 points become 12. This call also marks the document
    // changed.
    changeFontSizeByPoints(static_cast<int>(font.pointSize()), false);
    row_.styleFontName.setTitle(font.fontName());
    sync(fd::format(scripts_.fontNameCommand, js(font.fontName())));
}

// The popover's colour is the same command as the colour setter's.
void EditorFormatting::userSelectedTextColor(const std::string& color) { setCurrentTextSelectionColor(color); }

// The colour goes to the paper of the whole document, not behind the selected text.
void EditorFormatting::userSelectedBackgroundColor(const std::string& color) { setCurrentBackgroundDocumentColor(color); }

void EditorFormatting::paragraphSpacingBeforeChanged(double spacing)
{
    // Limited before use, so the page and the saved preference get the same spacing.
    spacing = clampValue(spacing, 0, 100);
    pendingColorChangeExists = false;
    sync(fd::format("modifyParagraphSpacingBefore(%@);scrollToView();", twoDecimals(spacing)));
    auto defaults = fd::UserDefaults::standardUserDefaults();
    defaults->setDouble(static_cast<float>(spacing), "vellumixParagraphSpacingBefore");
    defaults->synchronize();
    dirty();
}

void EditorFormatting::firstLineIndentChanged(double indent)
{
    pendingColorChangeExists = false;
    sync(fd::format("modifyFirstLineIndent(%.2f);scrollToView();", clampValue(indent, 0, 18)));
    dirty();
}

void EditorFormatting::paperSizeChanged()
{
    editor_.updateEditorPageSize();
    dirty();
}

void EditorFormatting::paperMarginChanged(long index, double inches)
{
    // Limits in inches by index: left, right, top, bottom. They apply before the conversion, so a
    // left margin of 8 becomes 7 inches and is stored as 17.78 cm.
    static const double low[] = {0, 2, 0.25, 0.25};
    static const double high[] = {7, 8.5, 10, 10};
    // Must come before the tables are read, as the index is used on them directly.
    if (index < 0 || index > 3)
        return;
    double cm = clampValue(inches, low[index], high[index]) * 2.54;
    auto document = editor_.textDocument();
    auto defaults = fd::UserDefaults::standardUserDefaults();
    // Left and right go only to the ruler's slider here. Top and bottom are written to the
    // document as text with two decimals, saved as preferences and followed by a new page layout;
    // without a document the preference is still saved.
    switch (index) {
    case 0: editor_.scaledSlider.lowerValue = cm; break;
    case 1: editor_.scaledSlider.upperValue = cm; break;
    case 2:
        if (document)
            document->setDocTopMargin(fd::format("%.2f", cm));
        defaults->setDouble(cm, "vellumixPageMarginTop");
        editor_.updateEditorPageSize();
        break;
    case 3:
        if (document)
            document->setDocBottomMargin(fd::format("%.2f", cm));
        defaults->setDouble(cm, "vellumixPageMarginBottom");
        editor_.updateEditorPageSize();
        break;
    }
    // The slider has its new value by now, so the ruler's handler works with the current margins.
    if (index < 2)
        editor_.rulerMarginValuesChanged();
    dirty();
}

void EditorFormatting::selectedDefaultStyle()
{
    setDefaultStyle();
    dirty();
}

} // namespace quill::editor
