#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string_view>

namespace quill::platform::foundation {

inline constexpr const char* PropertyListErrorDomain = "PropertyList";

// Containers nested deeper than this are refused rather than followed.
inline constexpr int PropertyListMaxDepth = 512;

// Reads an XML property list: <plist> around one of dict, array, string, integer, real, true,
// false, data (base64, white space allowed) or date ("2024-01-31T12:00:00Z", UTC). A DOCTYPE
// line is accepted and never loaded; entity declarations are refused, so nothing is fetched or
// expanded beyond the five predefined entities. Malformed numbers, dates and base64, a key
// without a value, a value without a key, unknown elements and stray text are failures whose
// message gives the line. A key given twice keeps its last value.
std::optional<Value> readPropertyList(std::string_view xml, Error* error);

// Writes an XML property list in UTF-8 with tab indentation and dictionary keys in order.
// Text that XML cannot carry (control characters other than tab, line feed and carriage
// return, ill-formed UTF-8) is written as U+FFFD so that the file always reads back; a
// carriage return is written as "&#13;" so that it survives. Dates are written to the whole
// second and kept within the years 0000-9999.
Data writePropertyList(const Value& value);

} // namespace quill::platform::foundation
