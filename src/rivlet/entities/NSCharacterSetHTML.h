#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The character sets of the HTML and CSS scanners. Each is a constant built at compile time:
// a bitmap for ASCII and, for the sets with members beyond ASCII, a predicate for the rest.
namespace quill {

class RVCharacterSet {
public:
    constexpr RVCharacterSet(std::string_view asciiMembers, bool (*nonASCII)(char32_t) = nullptr)
        : nonASCII_(nonASCII)
    {
        for (char c : asciiMembers)
            add(static_cast<unsigned char>(c));
    }

    constexpr bool contains(char32_t c) const
    {
        if (c < 0x80)
            return (bits_[c >> 6] >> (c & 63)) & 1;
        return nonASCII_ && nonASCII_(c);
    }

    // Whether the set holds characters other than ASCII, so that a byte scan must decode UTF-8.
    constexpr bool hasNonASCII() const { return nonASCII_ != nullptr; }

    constexpr RVCharacterSet with(std::string_view asciiMembers) const
    {
        RVCharacterSet set = *this;
        for (char c : asciiMembers)
            set.add(static_cast<unsigned char>(c));
        return set;
    }

private:
    constexpr void add(unsigned char c)
    {
        if (c < 0x80)
            bits_[c >> 6] |= std::uint64_t{1} << (c & 63);
    }

    std::array<std::uint64_t, 2> bits_{};
    bool (*nonASCII_)(char32_t) = nullptr;
};

// White space and line ends as the platform knows them: U+0009 to U+000D, U+0085 and the
// Unicode space, line and paragraph separators (U+0020, U+00A0, U+1680, U+2000 to U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
constexpr bool isWhitespaceAndNewlineCharacter(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The white space that HTML may drop: U+0009 to U+000D, U+0020, U+0085, U+2028 and U+2029
// (the no-break and fixed-width spaces are kept).
constexpr bool isIgnorableWhitespaceCharacter(char32_t c)
{
    if (c < 0x80)
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    return c == 0x85 || c == 0x2028 || c == 0x2029;
}

const RVCharacterSet& tagNameCharacterSet();
const RVCharacterSet& tagAttributeNameCharacterSet();
const RVCharacterSet& ignorableWhitespaceCharacterSet();
const RVCharacterSet& whitespaceAndNewlineCharacterSet();
const RVCharacterSet& quoteCharacterSet();
const RVCharacterSet& nonQuotedAttributeEndCharacterSet();
const RVCharacterSet& cssStyleAttributeNameCharacterSet();
const RVCharacterSet& cssLengthValueCharacterSet();
const RVCharacterSet& cssLengthUnitCharacterSet();

} // namespace quill
