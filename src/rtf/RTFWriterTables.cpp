#include "rtf/RTFWriterTables.h"

#include "platform/foundation/Unicode.h"

#include <array>
#include <bit>
#include <charconv>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quill::rtf {

namespace {

constexpr char HexDigits[] = "0123456789abcdef";
constexpr char UpperHexDigits[] = "0123456789ABCDEF";

// How an ASCII unit is written: as itself, or with a backslash in front.
constexpr std::array<bool, 128> makePlainTable()
{
    std::array<bool, 128> plain{};
    for (int c = 32; c < 127; ++c)
        plain[c] = c != '\\' && c != '{' && c != '}';
    return plain;
}
constexpr std::array<bool, 128> Plain = makePlainTable();

void appendHexEscape(std::string& out, unsigned byte)
{
    out += "\\'";
    out += HexDigits[(byte >> 4) & 0xF];
    out += HexDigits[byte & 0xF];
}

// The named words and fixed escapes of the characters that have one; empty for the others.
std::string_view namedEscape(char16_t unit)
{
    switch (unit) {
    case u'\t': return "\\tab ";
    case u'\u2013': return "\\endash ";
    case u'\u2014': return "\\emdash ";
    case u'\u2018': return "\\lquote ";
    case u'\u2019': return "\\rquote ";
    case u'\u201C': return "\\ldblquote ";
    case u'\u201D': return "\\rdblquote ";
    case u'\u2022': return "\\bullet ";
    case u'\u2026': return "\\u8230\\'85";
    case u'\u2028': return "\\\n";
    default: return {};
    }
}

} // namespace

std::string_view underlineWord(std::int64_t style)
{
    if ((style & 0xFF) == 0)
        return "\\ul0";
    switch (style) {
    case 2: return "\\ulth";
    case 9: return "\\uldb";
    case 257: return "\\uld";
    case 258: return "\\ulthd";
    case 513: return "\\uldash";
    case 514: return "\\ulthdash";
    case 769: return "\\uldashd";
    case 770: return "\\ulthdashd";
    case 1025: return "\\uldashdd";
    case 1026: return "\\ulthdashdd";
    default: return "\\ul";
    }
}

void appendInteger(std::string& out, std::int64_t value)
{
    char buffer[24];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    // Byte by byte: the numbers are short, and append() would call memcpy for each.
    for (const char* digit = buffer; digit < end; ++digit)
        out.push_back(*digit);
}

void writeCharacter(std::string& out, char16_t unit, bool dropControls)
{
    if (unit < 128 && Plain[unit]) {
        out += static_cast<char>(unit);
        return;
    }
    if (std::string_view named = namedEscape(unit); !named.empty()) {
        out += named;
        return;
    }
    if (unit == u'\uFFFC')
        return; // the attachment is written from its attribute
    if (unit >= 0xA0 && unit <= 0xFF) {
        appendHexEscape(out, unit);
    } else if (unit >= 0x80) {
        out += "\\u";
        appendInteger(out, unit);
        out += '?';
    } else if (!dropControls) {
        out += '\\';
        out += static_cast<char>(unit);
    }
}

std::size_t writePlainCharacters(std::string& out, std::u16string_view text)
{
    std::size_t count = 0;
#if defined(__SSE2__)
    // Eight units at a time. A unit is written as itself when 31 < unit < 127 as a signed
    // 16-bit number (units from 0x8000 are negative) and it is none of "\", "{" and "}".
    const __m128i below = _mm_set1_epi16(31), above = _mm_set1_epi16(127);
    const __m128i backslash = _mm_set1_epi16('\\'), open = _mm_set1_epi16('{'), close = _mm_set1_epi16('}');
    while (count + 8 <= text.size()) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + count));
        const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi16(units, below), _mm_cmplt_epi16(units, above));
        const __m128i special = _mm_or_si128(_mm_cmpeq_epi16(units, backslash),
                                             _mm_or_si128(_mm_cmpeq_epi16(units, open), _mm_cmpeq_epi16(units, close)));
        // Two mask bits per unit; the first clear bit marks the first unit that is not plain.
        const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, inRange)));
        if (plain != 0xFFFF) {
            count += static_cast<std::size_t>(std::countr_one(plain)) / 2;
            break;
        }
        count += 8;
    }
#endif
    while (count < text.size() && text[count] < 128 && Plain[text[count]])
        ++count;
    const std::size_t at = out.size();
    out.resize(at + count);
    // Through a plain pointer: a store through out[] may change the string's own pointer as far
    // as the compiler knows, which keeps the loop from being vectorised.
    char* to = out.data() + at;
    for (std::size_t i = 0; i < count; ++i)
        to[i] = static_cast<char>(text[i]);
    return count;
}

void writeEscapedText(std::string& out, std::u16string_view text)
{
    for (char16_t unit : text)
        writeCharacter(out, unit, false);
}

void writeEscapedText(std::string& out, std::string_view utf8)
{
    writeEscapedText(out, platform::foundation::utf16(utf8));
}

void writeEscapedName(std::string& out, std::u16string_view name)
{
    for (char16_t unit : name) {
        if (unit == u';' || unit < 32 || unit == 127)
            appendHexEscape(out, unit);
        else
            writeCharacter(out, unit, false);
    }
}

void writeEscapedName(std::string& out, std::string_view utf8)
{
    writeEscapedName(out, platform::foundation::utf16(utf8));
}

void writeLinkAddress(std::string& out, std::string_view address)
{
    for (char c : address) {
        auto byte = static_cast<unsigned char>(c);
        if (byte > 32 && byte < 127 && byte != '"' && byte != '\\' && byte != '{' && byte != '}') {
            out += c;
        } else {
            out += '%';
            out += UpperHexDigits[byte >> 4];
            out += UpperHexDigits[byte & 0xF];
        }
    }
}

} // namespace quill::rtf
