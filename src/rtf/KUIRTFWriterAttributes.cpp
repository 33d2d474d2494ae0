/*
 * Turns loosely typed attribute values into the plain numbers, strings and fonts the RTF writer
 * works with, giving a default instead of failing. runValues walks a run's dictionary once and
 * sorts pointers to the values it knows into a RunValues; integerValue, runFont, linkAddress and
 * isFieldMarker accept such a pointer, null included. The text parsers skip leading white space,
 * read as far as the number goes and ignore the rest. No state is kept between calls, as the name
 * table is constant.
 */
#include "rtf/KUIRTFWriterAttributes.h"

#include "platform/foundation/URL.h"
#include "platform/graphics/UIFont.h"
#include "rivlet/text/RVAttributeNames.h"
#include "rivlet/text/RVLinkAddress.h"

#include <charconv>
#include <cmath>
#include <array>
#include <utility>
#include <limits>

namespace quill::rtf::detail {

namespace {

// The result is a view into the caller's text, not a copy. Text of nothing but white space gives
// an empty view, which the parsers read as 0.
std::string_view trimLeadingSpace(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    return text.substr(i);
}

std::int64_t integerValueOfString(std::string_view text)
{
    text = trimLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Tests before multiplying, since signed overflow is undefined. "-9223372036854775808"
        // also leaves here at its last digit, because the digits are gathered as a positive
        // number, and the minimum returned is its exact value.
        if (value > (std::numeric_limits<std::int64_t>::max() - (c - '0')) / 10)
            return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

} // namespace

// The fallback stands only for a null value or one that is neither number nor string: a string
// without leading digits, such as "abc", gives 0.
std::int64_t integerValue(const AttributeValue* value, std::int64_t fallback)
{
    if (!value)
        return fallback;
    if (value->isNumber())
        return value->integerValue();
    if (const std::string* text = value->string())
        return integerValueOfString(*text);
    return fallback;
}

double doubleValueOfString(std::string_view text)
{
    text = trimLeadingSpace(text);
    // std::from_chars takes a minus sign but no plus sign, so "+2.5" would otherwise read as 0.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    // Only decimal forms: no "inf", "nan" or hexadecimal.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-' || text[0] == '.'))
        return 0;
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
        return text[0] == '-' ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    // "-inf" passes the first-character test above because of its minus sign, and from_chars
    // accepts it; the isfinite test turns it into 0.
    return result.ec == std::errc() && std::isfinite(value) ? value : 0;
}

std::uint32_t hexValueOfString(std::string_view text)
{
    text = trimLeadingSpace(text);
    // A bare "0x" keeps its prefix and reads as 0, the parse ending at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.remove_prefix(2);
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0)
            break;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after each digit, so the 64-bit value never grows past 36 bits before the
        // function returns.
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return static_cast<std::uint32_t>(value);
}

// Returns a copy that may outlive the dictionary. An empty string counts as present, so an empty
// page header still gets its group in the file.
std::optional<std::string> stringValue(const AttributeDictionary& attributes, std::string_view name)
{
    const AttributeValue* value = find(attributes, name);
    const std::string* text = value ? value->string() : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

namespace {

using Member = const AttributeValue* RunValues::*;

// A new run attribute needs both a field in RunValues and a row here; without the row its field
// stays null.
constexpr std::pair<std::string_view, Member> RunValueNames[] = {
    {kCTFontAttributeName, &RunValues::font},
    {RVStrikeOutAttribute, &RunValues::strike},
    {RVTextIsFootnoteTableAttribute, &RunValues::footnoteTable},
    {RVLinkAttribute, &RunValues::link},
    {RVTextListsAttribute, &RunValues::lists},
    {RVTextIsListAttribute, &RunValues::itemLists},
    {RVFieldAttribute, &RunValues::field},
    {RVListEndAttribute, &RunValues::listEnd},
    {RVListSublevelEndAttribute, &RunValues::sublevelEnd},
    {RVPageBreakAttribute, &RunValues::pageBreak},
    {RVHorizontalRuleStyleAttribute, &RunValues::horizontalRule},
    {NSAttachmentAttributeName, &RunValues::attachment},
    {kCTUnderlineStyleAttributeName, &RunValues::underline},
    {kCTSuperscriptAttributeName, &RunValues::superscript},
    {kCTForegroundColorAttributeName, &RunValues::foreground},
    {NSBackgroundColorAttributeName, &RunValues::background},
    {kCTParagraphStyleAttributeName, &RunValues::paragraphStyle},
};

// The names above grouped by length, so that most dictionary names are told apart without
// comparing characters. Built at compile time: a longer name or a fourth name of one length
// stops the build rather than going unfound.
struct NamesOfLength {
    std::array<std::pair<std::string_view, Member>, 3> names{};
    std::size_t count = 0;
};
constexpr std::array<NamesOfLength, 24> RunValueNamesByLength = [] {
    std::array<NamesOfLength, 24> table{};
    for (const auto& entry : RunValueNames) {
        // The index is the name's length: "RVField", seven characters, goes to slot 7.
        NamesOfLength& sameLength = table.at(entry.first.size());
        sameLength.names.at(sameLength.count++) = entry;
    }
    return table;
}();

// The member of RunValues for an attribute name, or null.
Member memberNamed(std::string_view name)
{
    // Keeps the unchecked index below in range; the table covers lengths 0 to 23.
    if (name.size() >= RunValueNamesByLength.size())
        return nullptr;
    const NamesOfLength& candidates = RunValueNamesByLength[name.size()];
    for (std::size_t i = 0; i < candidates.count; ++i) {
        if (name == candidates.names[i].first)
            return candidates.names[i].second;
    }
    return nullptr;
}

} // namespace

// The result points into the dictionary, which must stay alive and unchanged while the RunValues
// is in use.
RunValues runValues(const AttributeDictionary& attributes)
{
    RunValues values;
    // Bound by reference because the address of the value is kept; a copy would be gone after each
    // step.
    for (const auto& [name, value] : attributes) {
        // A null member pointer marks an unknown name. A pointer to the first field, font, still
        // tests true, as it differs from null whatever the field's offset.
        if (Member member = memberNamed(name))
            values.*member = &value;
    }
    return values;
}

RunFont runFont(const AttributeValue* value)
{
    // Only the name is given, so size and traits keep the defaults of RunFont; they stand when the
    // value is null or not a UIFont.
    RunFont font{"Helvetica"};
    if (auto uiFont = value ? value->as<platform::graphics::UIFont>() : nullptr) {
        font.name = uiFont->fontName();
        font.size = uiFont->pointSize();
        font.bold = uiFont->symbolicTraits() & platform::graphics::FontTrait::Bold;
        font.italic = uiFont->symbolicTraits() & platform::graphics::FontTrait::Italic;
    }
    return font;
}

std::optional<std::string> linkAddress(const AttributeValue* value)
{
    std::optional<std::string> address;
    if (!value)
        return address;
    if (auto url = value->as<platform::foundation::URL>())
        address = url->absoluteString();
    else if (const std::string* text = value->string())
        address = *text;
    // Runs after both branches so that URL objects and strings pass the same test.
    if (address && !isAllowedLinkAddress(*address))
        address.reset(); // written as plain text
    return address;
}

// The attribute's own name doubles as the marker value; another string, or a value that is no
// string, gives false.
bool isFieldMarker(const AttributeValue* value)
{
    const std::string* text = value ? value->string() : nullptr;
    return text && *text == RVFieldAttribute;
}

} // namespace quill::rtf::detail
