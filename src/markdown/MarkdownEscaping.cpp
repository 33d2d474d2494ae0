#include "markdown/MarkdownEscaping.h"

#include <array>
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

constexpr std::string_view htmlEscapes[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;"};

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
        while (i < size && htmlEscapeIndex[static_cast<unsigned char>(text[i])] == 0)
            ++i;
        out.append(text.data() + start, i - start);
        if (i == size)
            break;
        out += htmlEscapes[htmlEscapeIndex[static_cast<unsigned char>(text[i])] - 1];
        ++i;
    }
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
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
        ++i;
    }
}

} // namespace quill::markdown
