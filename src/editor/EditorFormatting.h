#pragma once

#include "editor/FormattingDialect.h"
#include "editor/StyleRecords.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::ui {
class UIButton;
}

namespace quill::editor {

class WebEditorController;

// One control of the style row: its state, and the toolkit's button when the row is shown.
class StyleControl {
public:
    bool isHighlighted() const { return highlighted_; }
    bool isEnabled() const { return enabled_; }
    bool isHidden() const { return hidden_; }
    const std::string& title() const { return title_; }
    void setHighlighted(bool v);
    void setEnabled(bool v);
    void setHidden(bool v);
    void setTitle(std::string title);
    // The toolkit's button that shows this state from now on (nullptr: none).
    void attach(std::shared_ptr<platform::ui::UIButton> button);
    const std::shared_ptr<platform::ui::UIButton>& button() const { return button_; }

private:
    void refresh();
    bool highlighted_ = false;
    bool enabled_ = true;
    bool hidden_ = false;
    std::string title_;
    std::shared_ptr<platform::ui::UIButton> button_;
};

// The style row's controls that the formatting code drives (the Parts' names).
struct StyleRow {
    StyleControl styleFontName, styleFontSize, styleFontSizeIncrease, styleFontSizeDecrease;
    StyleControl styleBold, styleItalic, styleUnderline, styleStrike, styleSuperscript, styleSubscrit;
    StyleControl styleAlignLeft, styleAlignRight, styleAlignCenter, styleAlignFull;
    StyleControl magicCursorButton;
    StyleControl topAlertBar; // the counter label (its title is the text)
};

enum class StyleButton {
    FontName, FontSize, FontSizeIncrease, FontSizeDecrease, Bold, Italic, Underline, Strike, Superscript, Subscript, Other
};

// What the text-style popover starts from: the caret's style and the document's page, in the
// popover's units (points, multiples, centimetres of indent, inches of margin).
struct TextStylePopoverValues {
    std::string fontName;
    double fontSize = 12;
    std::string textColour = "black";
    std::string paperColour = "white";
    std::string pageSize = "Letter";
    double lineSpacing = 1, paragraphSpacing = 0, paragraphSpacingBefore = 0, firstLineIndent = 0;
    double marginLeft = 1, marginRight = 7.5, marginTop = 1, marginBottom = 1;
    bool isNote = false;
};

// The character, paragraph and style commands of the three rich-text editors, written once;
// each editor's page commands come from its formatting dialect (FormattingDialect.h). Every
// outside value (settings, fonts, colours, popover values, page answers) enters a page command
// only through the escaper of its context. Completions of the page hold the editor weakly, and
// an answer that arrives after the editor's close touches nothing. Main thread only; owned by
// its editor.
class EditorFormatting {
public:
    explicit EditorFormatting(WebEditorController& editor);

    const FormattingScripts& scripts() const { return scripts_; }
    StyleRow& styleRow() { return row_; }
    int fontSizeOffset() const;

    // --- Characters.
    // YES when nothing is selected (a caret); YES too when the page does not answer in time.
    bool hasSelection();
    static bool canBeBold(const platform::graphics::UIFont& font);
    static bool canBeItalic(const platform::graphics::UIFont& font);
    static bool canBeItalicAndBold(const std::string& fontName);
    void updateCurrentFont();
    void textStyleMonitor();
    void boldExecCommand();
    void italicExecCommand();
    void underlineExecCommand();
    void strikeExecCommand();
    void superscriptExecCommand();
    void subscriptExecCommand();
    void styleToolbarButtonPressed(StyleButton button);
    void styleTextTask(StyleButton button);
    void changeFontSizeByPoints(int points, bool isStep);
    void sizeSelected(const std::string& size);
    void increaseFontSizeKcommand() { changeFontSizeByPoints(1, true); }
    void decreaseFontSizeKcommand() { changeFontSizeByPoints(-1, true); }
    std::string getTextValueCurrentFontSize();
    int getBiggestRealFontSizeInPointsFromSelection();
    int getBiggestCurrentFontSizeInPointsFromSelection();
    void showProgressHUDifNeeded();
    void updateWordCounter();
    std::string currentFontSizeTextValue;
    bool pendingColorChangeExists = false;
    std::string pendingFontColor;
    std::int64_t totalCharsWithSpaces = 0;
    std::int64_t globalTotalWords = 0;

    // --- Paragraphs, colours and spacing.
    void alignSelected(long code) { alignTextTask(code); }
    void alignTextTask(long code);
    // The keyboard's language decides the writing direction (the locale's, in the keyboard's form).
    void setTextDirection();
    static void setKeyboardLanguage(std::optional<std::string> language);
    static std::string keyboardLanguage();
    void setCurrentTextSelectionColor(const std::string& color);
    void setCurrentTextSelectionBackgroundColor(const std::string& color);
    void setCurrentBackgroundDocumentColor(const std::string& color);
    void setPaperColor(const std::string& color);
    std::optional<platform::graphics::UIColor> currentTextSelectionColor();
    std::optional<platform::graphics::UIColor> currentTextSelectionBackgroundColor();
    double currentDocumentPageLeftMargin();
    double currentDocumentPageRightMargin();
    double currentDocumentPageTopMargin();
    double currentDocumentPageBottomMargin();
    void setCurrenLineSpacing(double spacing);
    void setCurrenParagraphSpacing(double spacing);
    void setCurrentParagraphIndent(long indent);
    void setCurrentFirstLineIndent(double indent);
    void setCurrentDocumentPageSize();
    void setNightDarkMode();
    void setDayWhiteMode();
    bool isRTLLanguage = false;

    // --- Answers to the text-style popover.
    TextStylePopoverValues textStylePopoverValues();
    void userSelectedFont(const platform::graphics::UIFont& font);
    void fontSizeChanged(const platform::graphics::UIFont& font);
    void userSelectedTextColor(const std::string& color);
    void userSelectedBackgroundColor(const std::string& color);
    void paragraphSpacingBeforeChanged(double spacing);
    void firstLineIndentChanged(double indent);
    void paperSizeChanged();
    void paperMarginChanged(long index, double inches);
    void selectedDefaultStyle();

    // --- Styles.
    void setUserStyle(int number);
    void setDefaultStyle();
    void setAsDefaultStyle();
    void setAsUserStyle(int number);
    void setAsDefaultStyle1() { setAsUserStyle(1); }
    void setAsDefaultStyle2() { setAsUserStyle(2); }
    void setAsDefaultStyle3() { setAsUserStyle(3); }
    void setDefaultTextStyles();
    void resetToDefaultStyle();
    void setBrevikDefaultSettings();

    // --- Case, sort, highlight and the other styles.
    void optionSelected(long code);
    void otherStyleTextTask(long code);
    void removeStyle();
    void selectionToCase(const std::string& mode);
    void selectionSortList();
    void highlightYellowTextSelection();

private:
    std::optional<std::string> sync(const std::string& script);
    // Runs a script; the answer reaches `done` only while the editor is open.
    void async(const std::string& script, std::function<void(EditorFormatting&, const std::optional<std::string>&)> done = nullptr);
    void run(const std::string& script, bool asynchronous);
    std::string fontNameAtCaret();
    void toggle(const char* editingCommand, const char* pageCommand, bool resetFace, bool bold);
    void highlightToggle(int index, const std::string& selected);
    void highlightRemoval(const std::string& selected);
    // Replaces the selection with `text` in a span of the caret's font, size, colour and style.
    void replaceSelectionText(const std::function<std::string(const std::string&)>& convert);
    std::string spanStyle();
    void applyStyleRecord(const TextStyleRecord& style, bool asynchronous, bool userStyle);
    void dirty();
    bool isLK() const;

    WebEditorController& editor_;
    const FormattingScripts& scripts_;
    StyleRow row_;
};

} // namespace quill::editor
