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

// The values of a run's dictionary that the writer reads, found in one walk over it rather than
// one lookup per name; null where absent.
struct RunValues {
    const AttributeValue* font = nullptr;
    const AttributeValue* strike = nullptr;
    const AttributeValue* footnoteTable = nullptr;
    const AttributeValue* link = nullptr;
    const AttributeValue* lists = nullptr;
    const AttributeValue* itemLists = nullptr;
    const AttributeValue* field = nullptr;
    const AttributeValue* listEnd = nullptr;
    const AttributeValue* sublevelEnd = nullptr;
    const AttributeValue* pageBreak = nullptr;
    const AttributeValue* horizontalRule = nullptr;
    const AttributeValue* attachment = nullptr;
    const AttributeValue* underline = nullptr;
    const AttributeValue* superscript = nullptr;
    const AttributeValue* foreground = nullptr;
    const AttributeValue* background = nullptr;
    const AttributeValue* paragraphStyle = nullptr;
};
RunValues runValues(const AttributeDictionary& attributes);

// The font of a run: its PostScript name, size in points and bold and italic traits; Helvetica
// 12 without traits for a run without a font.
struct RunFont {
    std::string name;
    double size = 12;
    bool bold = false;
    bool italic = false;
};
RunFont runFont(const AttributeValue* font);

// The address of a run's link value (a URL object or a string), or nullopt.
std::optional<std::string> linkAddress(const AttributeValue* link);

// The run is list marker text: its "RVField" value is the string "RVField".
bool isFieldMarker(const AttributeValue* field);

} // namespace quill::rtf::detail
