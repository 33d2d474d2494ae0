/*
 * Turns a document file's bytes into UTF-8 text and back, handing the encoding found on reading on
 * to the save. Decoding tries its candidates in a fixed order and takes the first that fits; for
 * HTML, the label scanned from the meta tags is first mapped to the charset to use. Encoding takes
 * the same record by reference and may reset it, so the caller has to keep the changed record for
 * later saves.
 */
#include "document/DocumentTextEncoding.h"

#include "platform/foundation/Encodings.h"
#include "platform/foundation/Unicode.h"

#include <algorithm>
#include <array>

namespace quill {

namespace fd = quill::platform::foundation;

namespace {

char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool isASCII(std::string_view bytes)
{
    // Where char is signed, a byte from 0x80 up is negative and would pass the comparison as ASCII
    // without the cast.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The charset a page's declaration stands for, as browsers read it: the Latin-1 and ASCII
// labels mean Windows-1252, a UTF-16 label in the page itself means UTF-8; nothing for a
// charset that does not keep ASCII, in which the declaration could not have been read.
std::optional<std::string> pageCharset(std::string_view bytes)
{
    auto declared = declaredHTMLCharset(bytes);
    if (!declared)
        return std::nullopt;
    std::string label = *declared;
    std::transform(label.begin(), label.end(), label.begin(), lowerASCII);
    static constexpr std::array<std::string_view, 12> Latin1Labels = {
        "iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "l1", "ascii", "us-ascii", "cp1252", "x-cp1252", "cp819", "ibm819", "csisolatin1",
    };
    if (std::find(Latin1Labels.begin(), Latin1Labels.end(), label) != Latin1Labels.end())
        return std::string("windows-1252");
    if (label.starts_with("utf-16"))
        return std::string("UTF-8");
    if (!fd::isAsciiCompatible(*declared))
        return std::nullopt;
    return declared;
}

} // namespace

std::optional<std::string> declaredHTMLCharset(std::string_view bytes)
{
    // Lower-casing keeps every byte in its place, so an offset found in this copy also holds in
    // the original, from which the label is returned with its case kept.
    std::string head(bytes.substr(0, 1024));
    std::transform(head.begin(), head.end(), head.begin(), lowerASCII);
    const std::string_view original = bytes.substr(0, head.size());
    for (std::size_t at = head.find("<meta"); at != std::string::npos; at = head.find("<meta", at + 5)) {
        // A tag cut off by the 1024-byte limit has no '>', and the end of the head then bounds the
        // search.
        const std::size_t end = std::min(head.find('>', at), head.size());
        for (std::size_t key = head.find("charset", at); key < end; key = head.find("charset", key + 7)) {
            std::size_t i = key + 7;
            auto skipSpaces = [&] {
                while (i < end && (head[i] == ' ' || head[i] == '\t' || head[i] == '\n' || head[i] == '\r' || head[i] == '\f'))
                    ++i;
            };
            skipSpaces();
            // The word may stand without a value: in <meta name="charset" content="a;
            // charset=koi8-r"> the first one is followed by a quote, so the search goes on to the
            // second.
            if (i >= end || head[i] != '=')
                continue;
            ++i;
            skipSpaces();
            // Inside a content attribute no quote follows the '=', so the label then ends at a
            // space, a semicolon or the attribute's own closing quote.
            const char quote = i < end && (head[i] == '"' || head[i] == '\'') ? head[i] : '\0';
            if (quote)
                ++i;
            const std::size_t start = i;
            while (i < end && head[i] != quote && (quote || (head[i] != ' ' && head[i] != ';' && head[i] != '"' && head[i] != '\'')))
                ++i;
            if (i > start)
                return std::string(original.substr(start, i - start));
        }
    }
    return std::nullopt;
}

DocumentText decodeDocumentText(std::string_view bytes, bool isHTML)
{
    // If the bytes after the mark fail the strict decoding, the later steps try the whole input,
    // mark included.
    if (auto mark = fd::byteOrderMark(bytes))
        if (auto text = fd::decodeStrictlyToUtf8(bytes.substr(mark->length), mark->charset))
            return {std::move(*text), {mark->charset, true}};
    const std::optional<std::string> declared = isHTML ? pageCharset(bytes) : std::nullopt;
    if (fd::isValidUtf8(bytes)) {
        // ASCII bytes read the same in each charset pageCharset lets through, so they need no
        // conversion. With other characters present, valid UTF-8 outweighs the declaration.
        if (declared && isASCII(bytes))
            return {std::string(bytes), {*declared, false}};
        return {std::string(bytes), {}};
    }
    if (declared)
        if (auto text = fd::decodeStrictlyToUtf8(bytes, *declared))
            return {std::move(*text), {*declared, false}};
    if (auto detected = fd::confidentCharset(bytes))
        if (auto text = fd::decodeStrictlyToUtf8(bytes, *detected))
            return {std::move(*text), {*detected, false}};
    return {fd::decodeWindows1252ToUtf8(bytes), {"windows-1252", false}};
}

fd::Data encodeDocumentText(std::string_view text, fd::TextEncoding& encoding, bool isHTML)
{
    const bool utf8 = encoding.charset == "UTF-8";
    if (utf8 && !encoding.byteOrderMark)
        return fd::Data(text);
    auto bytes = fd::encodeFromUtf8(text, encoding.charset, isHTML ? fd::Unencodable::CharacterReference : fd::Unencodable::Fail);
    // The reset also drops the byte-order mark flag, so the fallback is written without a mark.
    if (!bytes) {
        encoding = {};
        return fd::Data(text);
    }
    // Encoding U+FEFF in the file's own charset gives the mark its right bytes, such as EF BB BF
    // for UTF-8.
    if (encoding.byteOrderMark)
        bytes->insert(0, fd::encodeFromUtf8("\uFEFF", encoding.charset, fd::Unencodable::Fail).value_or(""));
    return fd::Data(std::move(*bytes));
}

} // namespace quill
