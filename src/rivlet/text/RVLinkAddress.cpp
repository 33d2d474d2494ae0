#include "rivlet/text/RVLinkAddress.h"

#include <cstddef>
#include <string>

namespace quill {
namespace {

// Characters a browser drops from anywhere in an address before it reads it.
constexpr bool isIgnored(char c)
{
    return c == '\t' || c == '\n' || c == '\r';
}

constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool isSchemeCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

} // namespace

bool isAllowedLinkAddress(std::string_view address)
{
    std::size_t i = 0;
    while (i < address.size() && static_cast<unsigned char>(address[i]) <= 0x20)
        ++i; // spaces and C0 controls before the address
    // The scheme: up to the first ":". The longest one refused has ten characters.
    std::string scheme;
    for (; i < address.size() && address[i] != ':'; ++i) {
        if (isIgnored(address[i]))
            continue;
        const char c = lower(address[i]);
        if (!isSchemeCharacter(c) || scheme.size() == 10)
            return true; // a relative address, or a scheme not refused
        scheme += c;
    }
    if (i == address.size())
        return true;
    if (scheme == "javascript" || scheme == "vbscript")
        return false;
    if (scheme != "data")
        return true;
    // A picture's data may be a link target; other data (an HTML or SVG document, text) may be
    // a page with scripts. White space before the media type does not count.
    std::string mediaType;
    for (++i; i < address.size() && mediaType.size() < 10; ++i) {
        const char c = address[i];
        if (isIgnored(c) || ((c == ' ' || c == '\f') && mediaType.empty()))
            continue;
        if (c == ';' || c == ',')
            break;
        mediaType += lower(c);
    }
    return mediaType.starts_with("image/") && !mediaType.starts_with("image/svg");
}

} // namespace quill
