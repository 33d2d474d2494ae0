#pragma once

#include <string>
#include <string_view>

namespace quill::platform::foundation {

// One escaper per context: outside text (document text, file names, link addresses, page
// messages) enters a script, HTML, CSS or a path only through the escaper of that context.
// All of them take UTF-8 and write UTF-8; ill-formed input becomes U+FFFD.

// The content of a JavaScript string literal, safe between single or double quotes and inside
// an HTML script element: backslash, both quotes, every C0 control, U+2028 and U+2029 are
// escaped, "</" is written "<\/" and the "<" of "<!--" as "\x3C", so the text can neither end
// the literal nor the script element.
std::string escapeJavaScriptString(std::string_view text);

// A complete JavaScript string literal: the escaped text between `quote` characters. Any
// quote other than '\'' gives double quotes.
std::string javaScriptStringLiteral(std::string_view text, char quote = '"');

// Text content of an HTML element: & < > are written as character references, CR as "&#13;"
// (so that the parser does not turn it into LF) and U+0000 as U+FFFD.
std::string escapeHTMLText(std::string_view text);

// An HTML attribute value, safe between single or double quotes: as HTML text, and both
// quotes as character references.
std::string escapeHTMLAttribute(std::string_view text);

// The content of a CSS string, safe between single or double quotes and inside an HTML style
// element: backslash, quotes, "<", ">" and every control character are written as hex escapes
// ("\22 "), U+0000 as U+FFFD.
std::string escapeCSSString(std::string_view text);

// One component of a file path made from outside text: "/", "\", NUL and control characters
// become "_"; the result is never empty, "." or "..", which become "_", and is at most 255
// bytes, cut at a character boundary.
std::string safeFileName(std::string_view name);

} // namespace quill::platform::foundation
