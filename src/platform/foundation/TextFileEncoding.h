#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// Text files in the encoding they were written in: recognising it, decoding strictly, and
// writing text back in it.

// The encoding of a text file: an ICU charset name, and whether the file starts with a
// byte-order mark. "windows-1252" stands for the code page as Encodings.h decodes it (every
// byte, the five undefined ones included).
struct TextEncoding {
    std::string charset = "UTF-8";
    bool byteOrderMark = false;

    bool operator==(const TextEncoding&) const = default;
};

struct ByteOrderMark {
    std::string charset; // "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE" or "UTF-32BE"
    std::size_t length = 0;
};

// The byte-order mark the bytes start with, if any.
std::optional<ByteOrderMark> byteOrderMark(std::string_view bytes);

// The bytes in `charset` as UTF-8; nothing for an unknown charset or bytes that are malformed
// or have no character in it.
std::optional<std::string> decodeStrictlyToUtf8(std::string_view bytes, std::string_view charset);

// What to do with a character that the charset has no bytes for.
enum class Unencodable {
    Fail,               // no result
    CharacterReference, // "&#NNNN;", for HTML
};

// UTF-8 text in `charset` (no byte-order mark); nothing for an unknown charset or, with
// Unencodable::Fail, a character it lacks.
std::optional<std::string> encodeFromUtf8(std::string_view utf8, std::string_view charset, Unencodable unencodable);

// Whether the charset writes the ASCII characters as ASCII does, so that markup and a charset
// declaration read the same in it (not so for UTF-16, UTF-32 or EBCDIC).
bool isAsciiCompatible(std::string_view charset);

// The charset of bytes that are not UTF-8, when the charset detector names one with
// confidence and the bytes decode in it strictly, without control characters of the C1 range or
// private-use characters. The detector gives short texts in the East Asian double-byte
// charsets a low confidence however clear they are; for those, bytes whose non-ASCII bytes go
// in pairs are enough, as in such text and unlike in a Latin text with accents.
std::optional<std::string> confidentCharset(std::string_view bytes);

} // namespace quill::platform::foundation
