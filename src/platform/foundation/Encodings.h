#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quill::platform::foundation {

// --- Windows-1252 ---------------------------------------------------------------------------
// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the code page leaves undefined, map to the C1
// controls of the same value, as the platform did; every byte therefore decodes and every
// decoded text encodes back to the same bytes.

std::u16string decodeWindows1252(std::string_view bytes);
std::string decodeWindows1252ToUtf8(std::string_view bytes);

// nullopt when a character has no Windows-1252 byte (ill-formed UTF-8 and lone surrogates
// included).
std::optional<std::string> encodeWindows1252(std::u16string_view text);
std::optional<std::string> encodeWindows1252(std::string_view utf8);

// As above, with "?" for each character that has no byte.
std::string encodeWindows1252Lossy(std::u16string_view text);
std::string encodeWindows1252Lossy(std::string_view utf8);

// --- Any charset ICU knows ------------------------------------------------------------------

struct DetectedCharset {
    std::string name; // an ICU charset name, e.g. "UTF-8", "ISO-8859-1", "Shift_JIS"
    int confidence = 0; // 0 to 100
};

// The most likely charset of the bytes (the first 64 KB are examined); nullopt when there is
// nothing to go on.
std::optional<DetectedCharset> detectCharset(std::string_view bytes);

// Decodes bytes in a charset named as ICU, HTML or MIME name it; malformed and unmapped
// bytes become U+FFFD. nullopt for an unknown name or one with characters no charset name
// has (so that a name from a document can never name a file).
std::optional<std::u16string> decode(std::string_view bytes, std::string_view charsetName);

// --- The code pages RTF files name ----------------------------------------------------------

// Windows' number for the symbol code page, decoded with the Mac OS Symbol table: Greek
// letters, mathematical signs and arrows where the Symbol font draws them (0xB7 is the bullet
// U+2022); bytes the table leaves empty become U+FFFD.
constexpr int SymbolCodePage = 42;

// The code page of an RTF \fcharsetN: 2 -> SymbolCodePage, 77 -> 10000, 128 -> 932, ...
// nullopt for 0 and 1 (the ANSI and default charsets: the document's code page applies) and
// for numbers no code page belongs to.
std::optional<int> codePageForCharset(int fcharset);

// Whether CodePageDecoder decodes a code page itself rather than falling back to 1252.
bool isKnownCodePage(int codePage);

// Decodes text in one Windows or Mac code page (RTF's \ansicpgN numbers and those of
// codePageForCharset): single bytes, and for the double-byte code pages (932, 936, 949, 950,
// 1361 and the Mac CJK pages) a lead byte with its trail byte. An unknown code page decodes as
// Windows-1252. Malformed bytes become U+FFFD.
//
// Converters are expensive to open; each code page's is opened once per process and cached
// thread-safely, and each decoder works on its own cheap clone. A decoder itself must not be
// used by two threads at once; make one per thread.
// Mac Hebrew (10005) and Mac Thai (10021) decode through Windows-1255 and Windows-874, which
// place the letters at the same bytes; Mac Japanese, Chinese and Korean through the Windows
// code pages of those scripts.
class CodePageDecoder {
public:
    explicit CodePageDecoder(int codePage);
    ~CodePageDecoder();
    CodePageDecoder(CodePageDecoder&&) noexcept;
    CodePageDecoder& operator=(CodePageDecoder&&) noexcept;
    CodePageDecoder(const CodePageDecoder&) = delete;
    CodePageDecoder& operator=(const CodePageDecoder&) = delete;

    // The code page asked for, and the one that decodes (1252 for an unknown one).
    int requestedCodePage() const { return requested_; }
    int codePage() const;

    bool isDoubleByte() const;
    // Whether the byte starts a two-byte character; always false in single-byte code pages.
    bool isLeadByte(unsigned char byte) const;

    // Decodes a whole run of bytes; a lead byte at the end without its trail gives U+FFFD.
    std::u16string decode(std::string_view bytes);
    std::string decodeToUtf8(std::string_view bytes);

private:
    struct State;
    int requested_;
    std::unique_ptr<State> state_;
};

} // namespace quill::platform::foundation
