#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace quill {

// A colour of the syntax rules: red, green and blue, opaque.
struct SyntaxColor {
    double red = 0, green = 0, blue = 0;
};

// What a rule gives the first group of each match.
struct SyntaxStyle {
    enum class Font : std::uint8_t {
        Unchanged,
        Body,          // the body font
        Heading,       // the body font's face at the body size, bold when a bold face exists
        HeadingLevel2, // the same at the second heading size
        HeadingLevel1, // the same at the first heading size
        Bold,          // the bold face of the body font (no rule when there is none)
        Italic,
        BoldItalic,
    };
    Font font = Font::Unchanged;
    std::optional<SyntaxColor> color;
    std::optional<SyntaxColor> background;
    bool underline = false;
    std::optional<SyntaxColor> underlineColor;
    bool strikethrough = false;
};

// One rule: an ICU pattern (matched with ^ and $ at every line's start and end) and its style.
struct SyntaxRule {
    const char* pattern;
    SyntaxStyle style;
};

// The rules of Markdown (also plain text) and of TeX, in the order they are applied: where the
// matches of several rules overlap, the later rule's attributes win. ICU reads the two
// characters "\n" in a pattern as a line feed.
std::span<const SyntaxRule> markdownSyntaxRules();
std::span<const SyntaxRule> texSyntaxRules();

} // namespace quill
