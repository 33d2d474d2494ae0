#pragma once

#include "platform/graphics/Geometry.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::graphics {

// A named paper size, in points.
struct PaperSize {
    const char* name;
    Size size;
};

// The 65 paper sizes the page-size setting (`defaultPageSize`) names, in the order a picker
// lists them: the upright sizes, then the twelve landscape forms. The values are the table's own
// (an inch figure with two decimals times 72): "A4" is 595.44 x 841.68.
const std::vector<PaperSize>& paperSizes();

// The size of the paper named `name` (matched exactly, case included); "Letter" (612 x 792)
// for any other name and for none.
Size sizeFromPageSize(std::string_view name);
Size sizeFromPageSize(const std::optional<std::string>& name);

} // namespace quill::platform::graphics
