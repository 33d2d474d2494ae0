#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/graphics/UIColor.h"
#include "rivlet/text/RivletFontDescriptor.h"
#include "rivlet/text/RivletParagraphStyle.h"

#include <cstdint>
#include <optional>

// Typed reads of one run's attribute dictionary.
namespace quill {

using platform::foundation::AttributeDictionary;
using platform::graphics::UIColor;

// The descriptor of the run's font, or nullopt without a font.
std::optional<RivletFontDescriptor> fontDescriptor(const AttributeDictionary& attributes);
// The bold and italic traits of that descriptor (false without a font).
bool isBold(const AttributeDictionary& attributes);
bool isItalic(const AttributeDictionary& attributes);
// An underline style is present and not 0.
bool isUnderline(const AttributeDictionary& attributes);
// "RVStrikethrough" is present and true.
bool isStrikethrough(const AttributeDictionary& attributes);
// The heading level, 0 when absent.
std::int64_t headerLevel(const AttributeDictionary& attributes);
// The run is an attachment.
bool hasAttachment(const AttributeDictionary& attributes);
// The paragraph settings, or nullopt without a paragraph style.
std::optional<RivletParagraphStyle> paragraphStyle(const AttributeDictionary& attributes);
// The text colour when it has one to four components; black otherwise, also when absent.
UIColor foregroundColor(const AttributeDictionary& attributes);
// The text background colour, or nullopt.
std::optional<UIColor> backgroundColor(const AttributeDictionary& attributes);
// Letter spacing in points, 0 when absent.
double kerning(const AttributeDictionary& attributes);
// The border of the run's background box: colour (or nullopt), width and corner radius (0 when absent).
std::optional<UIColor> backgroundStrokeColor(const AttributeDictionary& attributes);
double backgroundStrokeWidth(const AttributeDictionary& attributes);
double backgroundCornerRadius(const AttributeDictionary& attributes);

} // namespace quill
