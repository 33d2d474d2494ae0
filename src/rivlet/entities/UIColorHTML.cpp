/*
 * Turns HTML and CSS colour text into colours, and a colour back into hexadecimal text.
 * colorWithHTMLName picks a form by prefix: "#" goes to the hexadecimal reader, "rgba" and "rgb"
 * are split into components, and the rest is looked up as a keyword whose table entry goes through
 * the same hexadecimal reader. A component or digit that cannot be read counts as 0 and does not
 * fail the colour. Failure comes from the shape alone: a wrong digit count, a wrong number of
 * parts or an unknown name.
 */
#include "rivlet/entities/UIColorHTML.h"

#include "platform/foundation/Numbers.h"
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace quill::platform::graphics {
namespace {

// The name is in lower case and hex is six digits without "#", because the lookup compares exactly
// and the digits go straight to colorWithHexString.
struct NamedColor {
    std::string_view name;
    std::string_view hex;
};

// The 147 colour keywords of CSS Color Module Level 3, sorted by name.
constexpr NamedColor Colors[] = {
    {"aliceblue", "F0F8FF"}, {"antiquewhite", "FAEBD7"}, {"aqua", "00FFFF"},
    {"aquamarine", "7FFFD4"}, {"azure", "F0FFFF"}, {"beige", "F5F5DC"}, {"bisque", "FFE4C4"},
    {"black", "000000"}, {"blanchedalmond", "FFEBCD"}, {"blue", "0000FF"}, {"blueviolet", "8A2BE2"},
    {"brown", "A52A2A"}, {"burlywood", "DEB887"}, {"cadetblue", "5F9EA0"}, {"chartreuse", "7FFF00"},
    {"chocolate", "D2691E"}, {"coral", "FF7F50"}, {"cornflowerblue", "6495ED"},
    {"cornsilk", "FFF8DC"}, {"crimson", "DC143C"}, {"cyan", "00FFFF"}, {"darkblue", "00008B"},
    {"darkcyan", "008B8B"}, {"darkgoldenrod", "B8860B"}, {"darkgray", "A9A9A9"},
    {"darkgreen", "006400"}, {"darkgrey", "A9A9A9"}, {"darkkhaki", "BDB76B"},
    {"darkmagenta", "8B008B"}, {"darkolivegreen", "556B2F"}, {"darkorange", "FF8C00"},
    {"darkorchid", "9932CC"}, {"darkred", "8B0000"}, {"darksalmon", "E9967A"},
    {"darkseagreen", "8FBC8F"}, {"darkslateblue", "483D8B"}, {"darkslategray", "2F4F4F"},
    {"darkslategrey", "2F4F4F"}, {"darkturquoise", "00CED1"}, {"darkviolet", "9400D3"},
    {"deeppink", "FF1493"}, {"deepskyblue", "00BFFF"}, {"dimgray", "696969"}, {"dimgrey", "696969"},
    {"dodgerblue", "1E90FF"}, {"firebrick", "B22222"}, {"floralwhite", "FFFAF0"},
    {"forestgreen", "228B22"}, {"fuchsia", "FF00FF"}, {"gainsboro", "DCDCDC"},
    {"ghostwhite", "F8F8FF"}, {"gold", "FFD700"}, {"goldenrod", "DAA520"}, {"gray", "808080"},
    {"green", "008000"}, {"greenyellow", "ADFF2F"}, {"grey", "808080"}, {"honeydew", "F0FFF0"},
    {"hotpink", "FF69B4"}, {"indianred", "CD5C5C"}, {"indigo", "4B0082"}, {"ivory", "FFFFF0"},
    {"khaki", "F0E68C"}, {"lavender", "E6E6FA"}, {"lavenderblush", "FFF0F5"},
    {"lawngreen", "7CFC00"}, {"lemonchiffon", "FFFACD"}, {"lightblue", "ADD8E6"},
    {"lightcoral", "F08080"}, {"lightcyan", "E0FFFF"}, {"lightgoldenrodyellow", "FAFAD2"},
    {"lightgray", "D3D3D3"}, {"lightgreen", "90EE90"}, {"lightgrey", "D3D3D3"},
    {"lightpink", "FFB6C1"}, {"lightsalmon", "FFA07A"}, {"lightseagreen", "20B2AA"},
    {"lightskyblue", "87CEFA"}, {"lightslategray", "778899"}, {"lightslategrey", "778899"},
    {"lightsteelblue", "B0C4DE"}, {"lightyellow", "FFFFE0"}, {"lime", "00FF00"},
    {"limegreen", "32CD32"}, {"linen", "FAF0E6"}, {"magenta", "FF00FF"}, {"maroon", "800000"},
    {"mediumaquamarine", "66CDAA"}, {"mediumblue", "0000CD"}, {"mediumorchid", "BA55D3"},
    {"mediumpurple", "9370DB"}, {"mediumseagreen", "3CB371"}, {"mediumslateblue", "7B68EE"},
    {"mediumspringgreen", "00FA9A"}, {"mediumturquoise", "48D1CC"}, {"mediumvioletred", "C71585"},
    {"midnightblue", "191970"}, {"mintcream", "F5FFFA"}, {"mistyrose", "FFE4E1"},
    {"moccasin", "FFE4B5"}, {"navajowhite", "FFDEAD"}, {"navy", "000080"}, {"oldlace", "FDF5E6"},
    {"olive", "808000"}, {"olivedrab", "6B8E23"}, {"orange", "FFA500"}, {"orangered", "FF4500"},
    {"orchid", "DA70D6"}, {"palegoldenrod", "EEE8AA"}, {"palegreen", "98FB98"},
    {"paleturquoise", "AFEEEE"}, {"palevioletred", "DB7093"}, {"papayawhip", "FFEFD5"},
    {"peachpuff", "FFDAB9"}, {"peru", "CD853F"}, {"pink", "FFC0CB"}, {"plum", "DDA0DD"},
    {"powderblue", "B0E0E6"}, {"purple", "800080"}, {"red", "FF0000"}, {"rosybrown", "BC8F8F"},
    {"royalblue", "4169E1"}, {"saddlebrown", "8B4513"}, {"salmon", "FA8072"},
    {"sandybrown", "F4A460"}, {"seagreen", "2E8B57"}, {"seashell", "FFF5EE"}, {"sienna", "A0522D"},
    {"silver", "C0C0C0"}, {"skyblue", "87CEEB"}, {"slateblue", "6A5ACD"}, {"slategray", "708090"},
    {"slategrey", "708090"}, {"snow", "FFFAFA"}, {"springgreen", "00FF7F"}, {"steelblue", "4682B4"},
    {"tan", "D2B48C"}, {"teal", "008080"}, {"thistle", "D8BFD8"}, {"tomato", "FF6347"},
    {"turquoise", "40E0D0"}, {"violet", "EE82EE"}, {"wheat", "F5DEB3"}, {"white", "FFFFFF"},
    {"whitesmoke", "F5F5F5"}, {"yellow", "FFFF00"}, {"yellowgreen", "9ACD32"},
};

static_assert(std::size(Colors) == 147);
// The binary search in hexForColorName depends on this order; an entry added out of place stops
// the build.
static_assert(std::is_sorted(std::begin(Colors), std::end(Colors),
                             [](const NamedColor& a, const NamedColor& b) { return a.name < b.name; }));

// Expects a name already in lower case. The returned view points into the static table, so it
// outlives the argument.
std::optional<std::string_view> hexForColorName(std::string_view lowerName)
{
    auto it = std::lower_bound(std::begin(Colors), std::end(Colors), lowerName,
                               [](const NamedColor& c, std::string_view n) { return c.name < n; });
    // lower_bound gives the first name not below the one sought, which need not be equal: "blu"
    // lands on "blue" and is rejected here.
    if (it == std::end(Colors) || it->name != lowerName)
        return std::nullopt;
    return it->hex;
}

// A pair read as a hexadecimal number: leading digits count, reading stops at the first
// character that is not one ("1z" is 1, "zz" is 0).
int hexPair(char16_t high, char16_t low)
{
    int h = foundation::hexDigitValue(high);
    if (h < 0)
        return 0;
    int l = foundation::hexDigitValue(low);
    // A bad second digit leaves the first as the units, not the sixteens. A full pair such as "A9"
    // is 10 * 16 + 9 = 169, and the result stays within 0 to 255.
    return l < 0 ? h : h * 16 + l;
}

// A component as a floating number with leading white space allowed; what does not read as a
// number is 0, as is NaN.
double readNumber(std::string_view part)
{
    while (!part.empty() && (part.front() == ' ' || part.front() == '\t' || part.front() == '\n' ||
                             part.front() == '\r' || part.front() == '\f' || part.front() == '\v'))
        part.remove_prefix(1);
    // from_chars accepts neither leading white space nor a plus sign, so both are removed before
    // it runs.
    if (!part.empty() && part.front() == '+')
        part.remove_prefix(1);
    double value = 0;
    // Reading stops at the first character that does not belong to the number, so "50%" gives 50
    // and the callers need not cut off the sign.
    std::errc ec = std::from_chars(part.data(), part.data() + part.size(), value).ec;
    if (ec == std::errc::result_out_of_range)
        return part.front() == '-' ? -HUGE_VAL : HUGE_VAL;
    // from_chars also reads "nan", and clamp would let a NaN through because its comparisons are
    // false.
    if (ec != std::errc() || std::isnan(value))
        return 0;
    return value;
}

// The parts of a functional form: the characters of `trimmed` removed from both ends, the rest
// split at ",".
std::vector<std::string_view> functionalParts(std::string_view text, std::string_view trimmed)
{
    // `trimmed` is a set of characters, not a prefix: with "rgba() " the text "rgba(1, 2, 3, 0.5)"
    // shrinks to "1, 2, 3, 0.5". The parts are views into the caller's text and must not outlive
    // it.
    std::size_t first = text.find_first_not_of(trimmed);
    // Nothing is left, as with "rgb()": the single empty part makes the callers' count checks
    // fail.
    if (first == std::string_view::npos)
        return {std::string_view()};
    text = text.substr(first, text.find_last_not_of(trimmed) + 1 - first);
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        std::size_t comma = text.find(',', start);
        // Without another comma the length is huge and substr cuts it at the end of the text.
        // Empty parts are kept, so "1,,3" has three parts and the middle one reads as 0.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

// A number followed by "%" (white space allowed between them) is a share of the whole.
bool isPercentage(std::string_view part)
{
    const std::size_t end = part.find_last_not_of(" \t\n\r\f\v");
    return end != std::string_view::npos && part[end] == '%';
}

// A colour component as a fraction: a number of 0 to 255, or a percentage of 255.
double channel(std::string_view part)
{
    // Clamping comes before the division, so "150%" and "300" both give 1, while "50%" gives 0.5.
    if (isPercentage(part))
        return std::clamp(readNumber(part), 0.0, 100.0) / 100.0;
    return std::clamp(readNumber(part), 0.0, 255.0) / 255.0;
}

// Opacity: a number of 0 to 1, or a percentage.
double alphaChannel(std::string_view part)
{
    const double value = readNumber(part);
    // Here the percentage is scaled first and then clamped, so "50%" and "0.5" are the same
    // opacity.
    return std::clamp(isPercentage(part) ? value / 100.0 : value, 0.0, 1.0);
}

} // namespace

std::optional<UIColor> colorWithHexString(std::string_view text)
{
    std::u16string hex = foundation::utf16(text); // the length counts characters, not bytes
    if (hex.size() == 3) {
        // Dividing by 15 equals doubling the digit: "8" is 8 / 15, the same as 0x88 / 255. A
        // character that is not a digit gives -1, which max raises to 0.
        auto digit = [&](std::size_t i) { return std::max(foundation::hexDigitValue(hex[i]), 0) / 15.0; };
        return UIColor::colorWithRed(digit(0), digit(1), digit(2));
    }
    if (hex.size() == 6) {
        // The index is where a pair starts, hence 0, 2 and 4: "FF8000" gives 1, 128 / 255 and 0.
        auto pair = [&](std::size_t i) { return hexPair(hex[i], hex[i + 1]) / 255.0; };
        return UIColor::colorWithRed(pair(0), pair(2), pair(4));
    }
    return std::nullopt;
}

std::optional<UIColor> colorWithHTMLName(std::string_view text)
{
    if (text.starts_with('#'))
        return colorWithHexString(text.substr(1));
    // Must be tested before "rgb", which is a prefix of it; otherwise four parts would meet the
    // check for three.
    if (text.starts_with("rgba")) {
        auto parts = functionalParts(text, "rgba() ");
        if (parts.size() != 4)
            return std::nullopt;
        return UIColor::colorWithRed(channel(parts[0]), channel(parts[1]), channel(parts[2]),
                                     alphaChannel(parts[3]));
    }
    if (text.starts_with("rgb")) {
        // The order of these letters does not matter, since they are trimmed as a set.
        auto parts = functionalParts(text, "rbg() ");
        if (parts.size() != 3)
            return std::nullopt;
        return UIColor::colorWithRed(channel(parts[0]), channel(parts[1]), channel(parts[2]));
    }
    std::string lower(text);
    // Only ASCII capitals change, whatever the locale; other bytes, including those of UTF-8
    // sequences, stay as they are and match no keyword.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); });
    if (auto hex = hexForColorName(lower))
        return colorWithHexString(*hex);
    return std::nullopt;
}

} // namespace quill::platform::graphics

namespace quill {

std::optional<std::string> RVHexStringFromRVColor(const RVColor& color)
{
    // Colours with neither two nor four components give nullopt, and htmlHexString is not called
    // for them.
    if (color.numberOfComponents() != 4 && color.numberOfComponents() != 2)
        return std::nullopt;
    return color.htmlHexString();
}

} // namespace quill
