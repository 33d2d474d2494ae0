/*
 * Escapes text and addresses for HTML, appending to the caller's string. Two tables built at
 * compile time classify the bytes, so the loops copy whole runs of unchanged bytes and stop only
 * at one that needs replacing. The form that keeps references walks the source and the parsed text
 * side by side and takes its output back when they disagree, so a caller can try another source or
 * escape plainly.
 */
#include "markdown/MarkdownEscaping.h"

#include <cmark-gfm/buffer.h>
#include <cmark-gfm/houdini.h>

#include <array>
#include <cctype>
#include <cstdint>

namespace quill::markdown {
namespace {

// For each byte: 0 = copied, otherwise the index + 1 of its replacement in htmlEscapes.
constexpr std::array<std::uint8_t, 256> htmlEscapeIndex = [] {
    std::array<std::uint8_t, 256> table{};
    table['&'] = 1;
    table['<'] = 2;
    table['>'] = 3;
    table['"'] = 4;
    table['\''] = 5;
    return table;
}();

// The order has to match the numbers in htmlEscapeIndex, less one: '<' has 2 and so takes entry 1.
constexpr std::string_view htmlEscapes[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};

// '%' passes, so an address that already holds %20 is not encoded twice. '&' and the apostrophe
// are left out because appendEscapedHref writes them as entities.
constexpr std::array<bool, 256> hrefSafe = [] {
    std::array<bool, 256> table{};
    for (int c = '0'; c <= '9'; ++c)
        table[c] = true;
    for (int c = 'a'; c <= 'z'; ++c)
        table[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = true;
    for (unsigned char c : std::string_view("-_.+!*(),%#@?=;:/$~"))
        table[c] = true;
    return table;
}();

} // namespace

void appendEscapedHTML(std::string& out, std::string_view text)
{
    std::size_t i = 0;
    const std::size_t size = text.size();
    while (i < size) {
        std::size_t start = i;
        // The cast matters where char is signed: a byte from 0x80 up would otherwise give a
        // negative index.
        while (i < size && htmlEscapeIndex[static_cast<unsigned char>(text[i])] == 0)
            ++i;
        out.append(text.data() + start, i - start);
        if (i == size)
            break;
        out += htmlEscapes[htmlEscapeIndex[static_cast<unsigned char>(text[i])] - 1];
        ++i;
    }
}

bool appendEscapedHTMLKeepingReferences(std::string& out, std::string_view source, std::string_view text)
{
    // The length to return to when the source turns out not to match.
    const std::size_t start = out.size();
    cmark_strbuf reference;
    cmark_strbuf_init(cmark_get_default_mem_allocator(), &reference, 0);
    std::size_t i = 0, j = 0;
    bool reads = true;
    while (reads && i < source.size()) {
        const char c = source[i];
        if (c == '&') {
            // A reference as the parser reads one, standing for the next characters of the text.
            cmark_strbuf_clear(&reference);
            // Gives the number of source bytes read after the '&', or 0 when no reference starts
            // there. For "&amp;" it is 4, so 5 bytes are copied and i moves by 5, while j moves by
            // the single '&' it stands for.
            const auto length = static_cast<std::size_t>(houdini_unescape_ent(&reference,
                reinterpret_cast<const std::uint8_t*>(source.data() + i + 1), static_cast<bufsize_t>(source.size() - i - 1)));
            const std::string_view meaning(reinterpret_cast<const char*>(reference.ptr), static_cast<std::size_t>(reference.size));
            if (length > 0 && text.substr(j, meaning.size()) == meaning) {
                out.append(source, i, length + 1);
                i += length + 1;
                j += meaning.size();
                continue;
            }
        }
        // For the source "\*" and the text "*", i moves by 2 and j by 1. A backslash that stands
        // for itself fails the first test and is compared like any other character.
        std::size_t step = 1;
        if (c == '\\' && i + 1 < source.size() && std::ispunct(static_cast<unsigned char>(source[i + 1]))
            && j < text.size() && text[j] == source[i + 1])
            step = 2; // an escaped punctuation character stands for itself
        else if (j >= text.size() || text[j] != c)
            reads = false;
        if (reads) {
            appendEscapedHTML(out, text.substr(j, 1));
            i += step;
            ++j;
        }
    }
    cmark_strbuf_free(&reference);
    // Text left over after the source has ended is a mismatch too.
    if (!reads || j != text.size()) {
        out.resize(start);
        return false;
    }
    return true;
}

void appendEscapedHref(std::string& out, std::string_view address)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::size_t i = 0;
    const std::size_t size = address.size();
    while (i < size) {
        std::size_t start = i;
        while (i < size && hrefSafe[static_cast<unsigned char>(address[i])])
            ++i;
        out.append(address.data() + start, i - start);
        if (i == size)
            break;
        const auto byte = static_cast<unsigned char>(address[i]);
        if (byte == '&') {
            out += "&amp;";
        } else if (byte == '\'') {
            out += "&#x27;";
        } else {
            out += '%';
            // High half first: a space, 0x20, becomes %20, and a two-byte UTF-8 character becomes
            // two such groups.
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        ++i;
    }
}

} // namespace quill::markdown
