#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quill {

// The tags the reader treats apart from others, as numbers: a node knows its tag from the
// moment it is made, and the reader asks what a node is many times per node (is it a list, a
// cell, a row, a link), which compares one byte instead of a name. Every other name is Other.
enum class RVHTMLTag : std::uint8_t {
    Other,
    A, Blockquote, Body, Br, Dd, Div, Dl, Dt, Font, H1, H2, H3, H4, H5, H6, Hr, Html, Iframe, Img,
    Li, Link, Object, Ol, P, Source, Span, Style, Table, Tbody, Td, Tfoot, Th, Thead, Tr, Ul, Video,
};

inline constexpr std::size_t RVHTMLTagCount = std::size_t(RVHTMLTag::Video) + 1;

// The tag of a name as the parser reports it (lower case); Other for any name not listed.
RVHTMLTag RVHTMLTagNamed(std::string_view name);

// h1 to h6: the heading's level; 0 for other tags.
constexpr int RVHTMLHeadingLevel(RVHTMLTag tag)
{
    return tag >= RVHTMLTag::H1 && tag <= RVHTMLTag::H6 ? int(tag) - int(RVHTMLTag::H1) + 1 : 0;
}

} // namespace quill
