#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The page header or footer as one string: seven fields joined by "::" with no escaping --
// font family, font size, alignment, colour, margin in centimetres, enabled ("YES"/"NO") and
// the text (which may hold "[title]", "[date]", "[pagenumber]", "[totalpages]").
struct HeaderFooterControl {
    std::string fontFamily;
    std::string fontSize;
    std::string alignment;
    std::string color;
    std::string margin;
    std::string enabled;
    std::string text;

    std::string controlString() const;
    // Fields 1 to 6 are the first six; the text is everything after the sixth "::", so a text
    // that holds "::" comes back whole. Nothing for fewer than seven fields.
    static std::optional<HeaderFooterControl> parse(std::string_view control);
    friend bool operator==(const HeaderFooterControl&, const HeaderFooterControl&) = default;
};

} // namespace quill
