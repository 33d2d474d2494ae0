#include "rtf/RTFWriterTables.h"

#include "platform/foundation/Unicode.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstring>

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

void appendAnyInteger(std::string& out, std::int64_t value)
{
    char buffer[24];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, static_cast<std::size_t>(end - buffer));
}

namespace {

// The most bytes one unit is written as ("\rdblquote ").
constexpr std::size_t LongestEscape = 11;

// Writes a unit that is not written as itself at `to`: its named word, "\'hh", "\uN?" or a
// backslash and the ASCII character; answers the length. The object replacement character is
// left out (the attachment is written from its attribute).
std::size_t writeEscape(char* to, char16_t unit)
{
    if (std::string_view named = namedEscape(unit); !named.empty()) {
        std::memcpy(to, named.data(), named.size());
        return named.size();
    }
    if (unit == u'\uFFFC')
        return 0;
    if (unit >= 0xA0 && unit <= 0xFF) {
        const char escape[] = {'\\', '\'', HexDigits[unit >> 4], HexDigits[unit & 0xF]};
        std::memcpy(to, escape, sizeof escape);
        return sizeof escape;
    }
    if (unit >= 0x80) {
        char* end = to;
        *end++ = '\\';
        *end++ = 'u';
        end = std::to_chars(end, end + 5, static_cast<unsigned>(unit)).ptr;
        *end++ = '?';
        return static_cast<std::size_t>(end - to);
    }
    to[0] = '\\';
    to[1] = static_cast<char>(unit);
    return 2;
}

bool isPlain(char16_t unit) { return unit < 128 && Plain[unit]; }

} // namespace

void writeCharacter(std::string& out, char16_t unit, bool dropControls)
{
    if (isPlain(unit)) {
        out += static_cast<char>(unit);
        return;
    }
    if (dropControls && unit < 0x80 && namedEscape(unit).empty())
        return;
    char escape[LongestEscape];
    out.append(escape, writeEscape(escape, unit));
}

void writeBodyText(std::string& out, std::u16string_view text, bool& pardAfterLineFeed)
{
    // The bytes are gathered in a local chunk and appended in large pieces: appending each
    // character or word to the string costs more than the escaping itself.
    constexpr std::size_t ChunkSize = 4096;
    constexpr std::size_t Margin = 8 + LongestEscape + 6; // a block of eight, an escape, "\pard\n"
    char chunk[ChunkSize];
    std::size_t used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (used + Margin > ChunkSize) {
            out.append(chunk, used);
            used = 0;
        }
#if defined(__SSE2__)
        if (i + 8 <= text.size()) {
            // Eight units at a time. A unit is written as itself when 31 < unit < 127 as a signed
            // 16-bit number (units from 0x8000 are negative) and it is none of "\", "{" and "}".
            const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            const __m128i inRange =
                _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(31)), _mm_cmplt_epi16(units, _mm_set1_epi16(127)));
            const __m128i special = _mm_or_si128(
                _mm_cmpeq_epi16(units, _mm_set1_epi16('\\')),
                _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('{')), _mm_cmpeq_epi16(units, _mm_set1_epi16('}'))));
            // All eight are stored as bytes; only the plain ones before the first other unit
            // count, and the rest is written over next.
            _mm_storel_epi64(reinterpret_cast<__m128i*>(chunk + used), _mm_packus_epi16(units, units));
            // Two mask bits per unit; the first clear bit marks the first unit that is not plain.
            const auto plain = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(special, inRange)));
            const std::size_t count = static_cast<std::size_t>(std::countr_one(plain)) / 2;
            used += count;
            i += count;
            if (count == 8)
                continue;
        } else if (isPlain(text[i])) {
            chunk[used++] = static_cast<char>(text[i++]);
            continue;
        }
#else
        if (isPlain(text[i])) {
            chunk[used++] = static_cast<char>(text[i++]);
            continue;
        }
#endif
        used += writeEscape(chunk + used, text[i]);
        if (text[i] == u'\n' && pardAfterLineFeed) {
            std::memcpy(chunk + used, "\\pard\n", 6);
            used += 6;
            pardAfterLineFeed = false;
        }
        ++i;
    }
    out.append(chunk, used);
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
