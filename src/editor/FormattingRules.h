#pragma once

#include "platform/graphics/UIColor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The rules of the formatting code that need no page: sizes shown and stepped, line spacing,
// colour texts, the keyboard's writing direction, the spacing numbers' text, and the case and
// sort of selected text. Pure functions; tested as tables.
namespace quill::editor {

// A page size answer as text: its leading integer, 0 when it is not a number.
long pageNumber(const std::optional<std::string>& answer);
// The page's answer to a state question, as a truth value ("true", "1").
bool pageTruth(const std::optional<std::string>& answer);

// The size the style row shows for a page size: a size outside 1..499 counts as 12; with a
// caret and a text zoom other than 100 % the zoom is taken off; 460 at most; the offset is
// taken off. A zoom of 0 % or less corrects nothing.
long shownFontSize(long pageSize, long zoomPercent, bool collapsed, int offset);
// The page size of text at the caret corrected for the zoom (no offset).
long zoomCorrectedPageSize(long pageSize, long zoomPercent, bool collapsed);

struct SteppedSize {
    int value;
    bool increaseEnabled;
    bool decreaseEnabled;
};
// One step from the size shown: kept within offset + 4 .. offset + 460, each stepper disabled
// at its end.
SteppedSize stepFontSize(long shown, int points, int offset);

// A line height as a multiple of the font size: 0, 1 and 500 are 1; up to 5 already a
// multiple; otherwise height / size rounded to one decimal.
double convertLineSpacing(double lineHeight, double fontSize);

// An "rgb(r, g, b)" or "rgba(r, g, b, a)" text as an opaque colour; nothing without "rgb" or
// with fewer than three parts.
std::optional<platform::graphics::UIColor> colorFromRGBValue(std::string_view text);
bool colorIsEqual(const platform::graphics::UIColor& a, const platform::graphics::UIColor& b, double tolerance);
// A colour text the page may be given: one `colorWithHTMLName` reads, or "transparent".
bool isUsableColor(std::string_view text);

// A number with exactly two decimals and a decimal point, whatever the locale ("1.50").
std::string twoDecimals(double value);

// The right-to-left keyboard languages ("ar", "iw", "fa", "ur", "ps", "he-IL").
bool isRightToLeftLanguage(std::string_view language);
// The keyboard's language as the platform named it, from a locale name ("ar_EG.UTF-8" -> "ar",
// "he_IL" -> "he-IL", "zh_CN" -> "zh-Hans", "zh_TW" -> "zh-Hant", "en_US" -> "en").
std::string keyboardLanguageFromLocale(std::string_view locale);

// Case of a text by the root locale's full mapping: "uppercase", "lowercase", "capitalize"
// (title case by word breaks); any other mode leaves it unchanged.
std::string changeCase(const std::string& text, std::string_view mode);
// The lines of a text (split at "\n") sorted by the current locale's collator at secondary
// strength, stably; every line is kept.
std::string sortLines(const std::string& text);
// Text made into the HTML of a span's content: every character with an entity becomes it,
// "\n" becomes "<br>".
std::string textAsSpanHTML(const std::string& text);

// Clamps for values read back from settings or the popover (NaN reads as the low end).
double clampValue(double value, double low, double high);

} // namespace quill::editor
