#pragma once

#include "editor/EditorVariant.h"

#include <optional>
#include <string>

// The default style and the three user styles in the settings store (`DefaultTextStyle`,
// `UserTextStyle`): read back safely and written with the factory values. A value of the
// wrong type, NaN, an empty font name or a colour that names no colour reads as missing, so
// each reader takes its own fallback.
namespace quill::editor {

// The key of style `number` (0: the default style, 1..3: the user styles): "defaultFont",
// "defaultFont2".
std::string styleKey(const char* base, int number);

// A font name; missing when absent, not a string or empty.
std::optional<std::string> styleFont(const std::string& key);
// A number; missing when absent, not a number (or a numeric text), or not finite.
std::optional<double> styleNumber(const std::string& key);
// A colour the page may take ("transparent" included); missing otherwise.
std::optional<std::string> styleColor(const std::string& key);

// One style as an editor applies it.
struct TextStyleRecord {
    std::string font = "Helvetica";
    double size = 12;
    std::string color = "black";
    std::optional<std::string> backColor;
    std::optional<std::string> paperColor;
    double lineSpacing = 1;
    std::optional<double> paragraphSpacing;
    std::optional<double> paragraphSpacingBefore;
    double firstLineIndent = 0;
};
// The stored style `number`, or nothing when its font is not stored (the style is undefined).
// Sizes are kept within 1..460, spacings within the popover's ranges.
std::optional<TextStyleRecord> readTextStyle(int number);

// `setDefaultTextStyles` of the editors: both records' factory values, then the built-in
// default style (`resetToDefaultStyle`) of the variant.
void writeFactoryTextStyles(EditorVariant variant);
void writeBuiltInDefaultStyle(EditorVariant variant);
// The Brevik preset, with the page's text and paper colours (written as the page gave them).
void writeBrevikDefaultStyle(EditorVariant variant, const std::string& fontColor, const std::string& paperColor);

} // namespace quill::editor
