#pragma once

#include <string>
#include <string_view>

// The HTML text conversions of paste and of the editors' tools, over UTF-8 text (ill-formed
// parts read as U+FFFD). Each takes time linear in its input.
namespace quill::editor {

// HTML flattened into text for a page: "</div>" becomes a line feed, each "<li" starts on a
// new line ("<br><li"), "</p>", "<br>", "<br/>" and "<br class="Apple-interchange-newline">"
// become two line feeds; then every tag, from a "<" to the next ">", becomes one space (a "<"
// with no ">" after it stays text); the characters are encoded as HTML entities; line feeds
// and carriage returns become "<br>", tabs go, and spaces are trimmed at both ends.
std::string flattenHTML(std::string_view html);
// The last steps of that for text: entities, "<br>" for each line feed and carriage return, no
// tabs, spaces trimmed.
std::string flattenedText(std::string_view text);

// Every web address ("http://" or "https://", a host with a dot, then the address's
// characters, "&amp;" among them) as a link of class "linkified" to itself, unless it directly
// follows '="' (an attribute's value). Text that the expression cannot search in its time
// limit comes back unchanged.
std::string stringByLinkifyingURLs(std::string_view text);

// Every character as a hexadecimal character reference of its code point, in lower case and
// without leading zeros: "abc" gives "&#x61;&#x62;&#x63;", U+1F4AC gives "&#x1f4ac;".
std::string stringByEncodingHTMLEntities(std::string_view text);

// The text of HTML, entity-encoded: comments and tags go; a closing tag other than those of
// the inline elements (a, b, i, q, span, em, strong, cite, abbr, acronym, label) and a run of
// white space (space, tab, form feed, U+0085, U+2028, U+2029) each leave one space between
// text; "<li" starts on a new line and "</p>" and the line breaks ("<br>", "<br/>", "<br
// class="Apple-interchange-newline">") become two line feeds. Line feeds and carriage returns
// stay as they are.
std::string stringByConvertingHTMLToPlainText(std::string_view html);

} // namespace quill::editor
