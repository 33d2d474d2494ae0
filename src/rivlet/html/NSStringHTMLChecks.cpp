/*
 * Classifies, normalises and reads numbers from UTF-8 text without keeping any state. Checks
 * against a character set decode whole characters, while the other scans work on bytes, which is
 * enough because what they look for is ASCII or one fixed byte pair. The two number readers skip
 * leading blanks and ignore whatever follows the number.
 */
#include "rivlet/html/NSStringHTMLChecks.h"

#include "platform/foundation/Numbers.h"

#include "platform/foundation/Unicode.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quill {

using platform::foundation::decodeUtf8;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the normalisable white space at `i` (0 when there is none there).
std::size_t normalizableWhitespaceAt(std::string_view text, std::size_t i)
{
    const char c = text[i];
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    // U+0085 takes two bytes in UTF-8, so the caller must advance by the returned length and not
    // by one.
    if (text.substr(i).starts_with("\xC2\x85"))
        return 2;
    return 0;
}

} // namespace

bool isNumeric(std::string_view text)
{
    // Only the kind of byte is tested, not the form of a number: "1.2.3" and "." pass, "-1" does
    // not.
    for (char c : text)
        if (!isDigit(c) && c != '.')
            return false;
    return true;
}

bool isIgnorableWhitespace(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = decodeUtf8(text, i);
        if (!isIgnorableWhitespaceCharacter(c))
            return false;
    }
    return true;
}

std::string stringByNormalizingWhitespace(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = normalizableWhitespaceAt(text, i);
        if (!length) {
            // Copying byte by byte keeps longer characters whole, since in well-formed UTF-8 none
            // of their bytes can pass for white space.
            out += text[i++];
            continue;
        }
        out += ' ';
        while (length) {
            i += length;
            length = i < text.size() ? normalizableWhitespaceAt(text, i) : 0;
        }
    }
    return out;
}

double percentValue(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= 0x09 && text[i] <= 0x0D)))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    // Counts digits on both sides of the point, so ".5" is a number (giving 0.005), while "-" or
    // "." leaves the default 1 and gives 0.01.
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    double number = 1;
    if (digits) {
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            // The exponent is taken only when a digit follows, so "5em" reads as 5 and gives 0.05.
            std::size_t j = i + 1;
            if (j < text.size() && (text[j] == '-' || text[j] == '+'))
                ++j;
            if (j < text.size() && isDigit(text[j])) {
                while (j < text.size() && isDigit(text[j]))
                    ++j;
                i = j;
            }
        }
        std::string_view number_text = text.substr(start, i - start);
        // `from_chars` accepts a leading minus but no plus.
        if (number_text.starts_with('+'))
            number_text.remove_prefix(1);
        double parsed = 0;
        const auto result = std::from_chars(number_text.data(), number_text.data() + number_text.size(), parsed);
        // A number out of range, such as "1e999", also falls back to 1.
        if (result.ec == std::errc() && std::isfinite(parsed))
            number = parsed;
    }
    return number / 100;
}

std::uint64_t integerValueFromHex(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= 0x09 && text[i] <= 0x0D)))
        ++i;
    if (text.substr(i, 2) == "0x" || text.substr(i, 2) == "0X")
        i += 2;
    std::uint64_t value = 0;
    constexpr std::uint64_t Max = std::numeric_limits<std::uint64_t>::max();
    for (; i < text.size(); ++i) {
        const int digit = platform::foundation::hexDigitValue(static_cast<unsigned char>(text[i]));
        if (digit < 0)
            break;
        // The test comes before the multiplication, which could otherwise wrap. Sixteen "F" digits
        // just fit the largest value; a further digit stays there.
        value = value > (Max - static_cast<std::uint64_t>(digit)) / 16 ? Max : value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

bool hasPrefixCharacterFromSet(std::string_view text, const RVCharacterSet& set)
{
    if (text.empty())
        return false;
    std::size_t i = 0;
    return set.contains(decodeUtf8(text, i));
}

bool hasSuffixCharacterFromSet(std::string_view text, const RVCharacterSet& set)
{
    if (text.empty())
        return false;
    // Back over at most three continuation bytes to the start of the last character; a
    // sequence that does not decode to the very end is no character of any set.
    std::size_t start = text.size() - 1;
    for (int k = 0; k < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++k)
        --start;
    std::size_t i = start;
    const char32_t c = decodeUtf8(text, i);
    // For the bytes E2 82 AC, `start` steps back twice to E2 and decoding ends at the text's end.
    // For "a" followed by a stray 0x80 it ends one byte short, giving false.
    return i == text.size() && set.contains(c);
}

} // namespace quill
