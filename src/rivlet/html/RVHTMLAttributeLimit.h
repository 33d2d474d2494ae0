#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quill::detail {

// The HTML parsing library checks each attribute of a start tag against every attribute before
// it, so one tag with very many attributes takes time quadratic in their number. This gives the
// text with every start tag cut to its first `limit` attributes (a stray word where an attribute
// name belongs counts as one), read the way that parser reads a tag; nullopt when no tag has
// more, which is every ordinary document.
//
// Tags are looked for wherever "<" and a name begin, also where the parser will see a comment,
// a script or an attribute value, so that nothing the parser does read as a tag escapes; a cut
// there changes only such crowded text. Of the cut part only its quotation marks are kept (a
// stray word to the parser): a value around it still ends where it did, anything around it
// ends no later than it did, and nothing in it can start a tag or an attribute, so no tag of the
// result holds more than the limit and one stray word. Time is linear in the text for a fixed
// limit.
std::optional<std::string> withoutExcessAttributes(std::string_view html, std::size_t limit);
// The same for a text given in pieces: nullopt when the whole text has no crowded tag, found
// without joining the pieces when no tag (nor a "<" about to begin one) runs on past a piece's
// end; else the whole text, cut.
std::optional<std::string> withoutExcessAttributes(std::span<const std::string_view> pieces, std::size_t limit);

} // namespace quill::detail
