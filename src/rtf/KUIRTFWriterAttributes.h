#pragma once

#include "platform/foundation/AttributedString.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads of run and document attributes as the RTF writer takes them, with its defaults.
namespace quill::rtf::detail {

using platform::foundation::AttributeDictionary;
using platform::foundation::AttributeValue;

inline const AttributeValue* find(const AttributeDictionary& attributes, std::string_view name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

// A number, or the leading integer of a string ("-1", " 12px" give -1 and 12); `fallback` for
// anything else and for a missing value. Saturates.
std::int64_t integerValue(const AttributeValue* value, std::int64_t fallback);

// The leading decimal number of a string, 0 when it has none ("2.54", " 3cm", "abc").
double doubleValueOfString(std::string_view text);

// The leading hexadecimal number of a string ("FF", "0x1a"), 0 when it has none; saturates at
// 0xFFFFFFFF.
std::uint32_t hexValueOfString(std::string_view text);

// The text of a string attribute; nullopt when absent or not a string.
std::optional<std::string> stringValue(const AttributeDictionary& attributes, std::string_view name);

// The font of a run: its PostScript name, size in points and bold and italic traits; Helvetica
// 12 without traits for a run without a font.
struct RunFont {
    std::string name;
    double size = 12;
    bool bold = false;
    bool italic = false;
};
RunFont runFont(const AttributeDictionary& attributes);

// The address of a run's link (a URL object or a string), or nullopt.
std::optional<std::string> linkAddress(const AttributeDictionary& attributes);

// The run is list marker text: "RVField" holds the string "RVField".
bool isFieldMarker(const AttributeDictionary& attributes);

} // namespace quill::rtf::detail
