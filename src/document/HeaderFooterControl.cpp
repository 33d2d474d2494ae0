/*
 * Joins the header or footer fields into one string and splits it again, with the text last
 * because only there does a separator survive the split.
 */
#include "document/HeaderFooterControl.h"

#include "platform/foundation/Format.h"

#include <array>

namespace quill {

std::string HeaderFooterControl::controlString() const
{
    return platform::foundation::format("%@::%@::%@::%@::%@::%@::%@", fontFamily, fontSize, alignment, color, margin, enabled, text);
}

std::optional<HeaderFooterControl> HeaderFooterControl::parse(std::string_view control)
{
    std::array<std::string_view, 6> fields;
    for (auto& field : fields) {
        auto separator = control.find("::");
        // Each of the six fields needs a "::" after it, so "a::b::c::d::e::NO::" is accepted with
        // an empty text.
        if (separator == std::string_view::npos)
            return std::nullopt;
        field = control.substr(0, separator);
        control.remove_prefix(separator + 2);
    }
    return HeaderFooterControl{std::string(fields[0]), std::string(fields[1]), std::string(fields[2]), std::string(fields[3]),
                               std::string(fields[4]), std::string(fields[5]), std::string(control)};
}

} // namespace quill
