#pragma once

#include "platform/graphics/UIColor.h"

#include <optional>
#include <string>
#include <string_view>

// Colours from and to the texts of HTML and CSS (the HTML category of the platform's colour).
namespace quill::platform::graphics {

// Three or six hexadecimal digits without "#" give an opaque colour (a digit that is not
// hexadecimal reads as 0); any other length gives nullopt.
std::optional<UIColor> colorWithHexString(std::string_view hex);

// A CSS colour text: "#" and hexadecimal digits, "rgb(r, g, b)", "rgba(r, g, b, a)" or one of
// the 147 CSS colour names in any case. The prefixes are case-sensitive. Components are
// clamped to 0-255 and alpha to 0-1; a component written with "%" is that share of 255 (of 1
// for alpha). nullopt for an unknown name or a malformed text.
std::optional<UIColor> colorWithHTMLName(std::string_view text);

} // namespace quill::platform::graphics

// The same rules for the rich-text conversion classes.
namespace quill {

using RVColor = platform::graphics::UIColor;

inline std::optional<RVColor> RVColorCreateWithHexString(std::string_view hex)
{
    return platform::graphics::colorWithHexString(hex);
}

inline std::optional<RVColor> RVColorCreateWithHTMLName(std::string_view text)
{
    return platform::graphics::colorWithHTMLName(text);
}

// As `htmlHexString`, except that a colour with neither four nor two components gives nullopt.
std::optional<std::string> RVHexStringFromRVColor(const RVColor& color);

} // namespace quill
