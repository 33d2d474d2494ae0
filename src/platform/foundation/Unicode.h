#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// A span of UTF-16 code units, the way the system counts characters.
struct Range {
    std::size_t location = 0;
    std::size_t length = 0;

    static constexpr std::size_t NotFound = static_cast<std::size_t>(-1);

    constexpr std::size_t end() const { return location + length; }
    constexpr bool contains(std::size_t index) const { return index >= location && index < end(); }
    friend constexpr bool operator==(Range, Range) = default;
};

// The overlap of two ranges; a zero-length range at the later start when they do not meet.
Range intersection(Range a, Range b);
// The smallest range that covers both.
Range unionRange(Range a, Range b);

constexpr char32_t ReplacementCharacter = 0xFFFD;

constexpr bool isHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool isLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool isSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }
constexpr bool isScalarValue(char32_t c) { return c <= 0x10FFFF && !isSurrogate(c); }

// Appends the UTF-8 form of a code point; anything that is not a Unicode scalar value is
// written as U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);
// Appends the UTF-16 form of a code point (a surrogate pair above U+FFFF); non-scalar values
// are written as U+FFFD.
void appendUtf16(std::u16string& out, char32_t codePoint);

// Decodes one code point of well-formed UTF-8 at `text[index]` and advances `index`.
// Ill-formed sequences (overlong forms, surrogates, values above U+10FFFF, truncation, stray
// continuation bytes) yield U+FFFD and consume the maximal ill-formed subpart, as the Unicode
// standard recommends.
char32_t decodeUtf8(std::string_view text, std::size_t& index);

// Decodes one code point of UTF-16 at `text[index]` and advances `index`; a lone surrogate
// is answered as itself.
char32_t decodeUtf16(std::u16string_view text, std::size_t& index);

// Widens the ASCII bytes at the start of `bytes` into `out` (room for bytes.size() units) and
// answers how many there were: all of them when every byte is ASCII.
std::size_t widenASCII(std::string_view bytes, char16_t* out);

// Conversions that never fail: ill-formed input becomes U+FFFD.
std::u16string utf16(std::string_view utf8);
// Appends `utf8` decoded as utf16() decodes it.
void appendUtf16(std::u16string& out, std::string_view utf8);
std::string utf8(std::u16string_view utf16);

// Strict UTF-8 decoding: nullopt when the bytes are not well-formed UTF-8.
std::optional<std::u16string> strictUtf16(std::string_view utf8);
bool isValidUtf8(std::string_view bytes);

// The UTF-16 length of UTF-8 text (ill-formed parts count as one U+FFFD each).
std::size_t utf16Length(std::string_view utf8);

} // namespace quill::platform::foundation
