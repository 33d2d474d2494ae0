#pragma once

#include <string>
#include <string_view>

// HTML entity coding of UTF-8 text (the HTML category of the platform's string).
namespace quill {

// Full encoding: every character with a named entity (the markup characters " & ' < > among
// them) becomes that entity; other characters up to U+00FF stay as they are; the rest become
// decimal references of their code point ("&#20013;"). U+2028 becomes "<br />".
std::string stringByAddingHTMLEntities(std::string_view text);

// As the full encoding, but the five markup characters pass unchanged.
std::string stringByAddingHTMLEntitiesInText(std::string_view text);

// Replaces named entities ("&eacute;"), decimal ("&#233;") and hexadecimal ("&#xE9;")
// references by their characters in one pass. An unknown or malformed reference stays as
// written; an "&" that starts no reference (directly before ";", at the very end, or with no
// ";" after it) is copied as it is.
std::string stringByReplacingHTMLEntities(std::string_view text);

// Every two consecutive spaces become a space and a no-break space, so that an HTML reader
// keeps runs of spaces.
std::string stringByAddingAppleConvertedSpace(std::string_view text);

} // namespace quill
