#include "rivlet/entities/NSStringHTML.h"

#include "platform/foundation/Numbers.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/entities/HTMLEntityTable.h"

#include <charconv>
#include <cstring>

namespace quill {

using platform::foundation::appendUtf8;
using platform::foundation::decodeUtf8;
using platform::foundation::isScalarValue;
using platform::foundation::ReplacementCharacter;

namespace {

constexpr bool isMarkup(char32_t c)
{
    return c == '"' || c == '&' || c == '\'' || c == '<' || c == '>';
}

// Characters that both encoders copy byte for byte: ASCII other than the markup characters
// (which the text encoder copies too).
template <bool Full>
bool copiedAsIs(unsigned char b)
{
    return b < 0x80 && (!Full || !isMarkup(b));
}

void appendDecimalReference(std::string& out, char32_t c)
{
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, static_cast<std::uint32_t>(c)).ptr;
    out += "&#";
    out.append(digits, end);
    out += ';';
}

template <bool Full>
void appendEncoded(std::string& out, char32_t c)
{
    if (c == 0x2028) {
        out += "<br />";
        return;
    }
    if (Full || !isMarkup(c)) {
        if (std::string_view name = detail::entityNameForCharacter(c); !name.empty()) {
            out += '&';
            out += name;
            out += ';';
            return;
        }
    }
    if (c <= 0xFF)
        appendUtf8(out, c);
    else
        appendDecimalReference(out, c); // a character above U+FFFF is one reference of its code point
}

template <bool Full>
std::string encode(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t run = i;
        while (i < s.size() && copiedAsIs<Full>(static_cast<unsigned char>(s[i])))
            ++i;
        out.append(s, run, i - run);
        if (i < s.size())
            appendEncoded<Full>(out, decodeUtf8(s, i)); // ill-formed UTF-8 is written as U+FFFD
    }
    return out;
}

// The character of a numeric reference ("#233", "#xE9"); nullopt when the reference is not
// all digits. Code 0, surrogates and numbers beyond U+10FFFF stand for U+FFFD.
std::optional<char32_t> numericReference(std::string_view ref)
{
    ref.remove_prefix(1); // "#"
    int base = 10;
    if (!ref.empty() && (ref[0] == 'x' || ref[0] == 'X')) {
        base = 16;
        ref.remove_prefix(1);
    }
    if (ref.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    for (char ch : ref) {
        int digit = platform::foundation::hexDigitValue(static_cast<unsigned char>(ch));
        if (digit < 0 || digit >= base)
            return std::nullopt;
        // Saturate past the last code point; the value only needs to stay out of range.
        value = value > 0x10FFFF ? value : value * base + digit;
    }
    if (value == 0 || !isScalarValue(value))
        return ReplacementCharacter;
    return value;
}

constexpr std::size_t LongestEntityName = 8; // "thetasym", "alefsym"

} // namespace

std::string stringByAddingHTMLEntities(std::string_view text)
{
    return encode<true>(text);
}

std::string stringByAddingHTMLEntitiesInText(std::string_view text)
{
    return encode<false>(text);
}

std::string stringByReplacingHTMLEntities(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    std::size_t semicolon = 0; // the next ";" at or after the current "&", found once per stretch
    while (i < s.size()) {
        const void* found = std::memchr(s.data() + i, '&', s.size() - i);
        if (!found) {
            out.append(s, i);
            break;
        }
        std::size_t amp = static_cast<const char*>(found) - s.data();
        out.append(s, i, amp - i);

        // An "&" at the very end or directly before ";" starts no reference: it is text the
        // user typed and stays.
        if (amp + 1 == s.size() || s[amp + 1] == ';') {
            out += '&';
            i = amp + 1;
            continue;
        }
        if (semicolon <= amp)
            semicolon = s.find(';', amp + 1);
        if (semicolon == std::string_view::npos) { // no reference can follow: copy the rest
            out.append(s, amp);
            break;
        }
        // A second "&" before the ";" means the first one starts no reference: it is text, and
        // the reference (if any) begins at the second.
        if (const void* second = std::memchr(s.data() + amp + 1, '&', semicolon - amp - 1)) {
            std::size_t nextAmp = static_cast<const char*>(second) - s.data();
            out.append(s, amp, nextAmp - amp);
            i = nextAmp;
            continue;
        }

        std::string_view ref = s.substr(amp + 1, semicolon - amp - 1);
        std::optional<char32_t> c;
        if (ref[0] == '#')
            c = numericReference(ref);
        else if (ref.size() <= LongestEntityName)
            c = detail::characterForEntityName(ref);
        if (c)
            appendUtf8(out, *c);
        else
            out.append(s, amp, semicolon + 1 - amp); // unknown: "&", the reference and ";"
        i = semicolon + 1;
    }
    return out;
}

std::string stringByAddingAppleConvertedSpace(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            out += "\xC2\xA0"; // U+00A0 in place of the second space
            ++i;
        }
    }
    return out;
}

} // namespace quill
