#pragma once

#include <string>
#include <string_view>

// The escapers the Markdown renderers write text and addresses with.
namespace quill::markdown {

// Appends text with & < > " ' as &amp; &lt; &gt; &quot; &#39;; "/" and everything else unchanged.
void appendEscapedHTML(std::string& out, std::string_view text);

// Appends text as appendEscapedHTML does, except that each entity or character reference of
// `source` (the text as written, from which the parser read `text`) is written as it stands:
// "&copy;" stays "&copy;" rather than becoming "Â©". False, with nothing appended, when
// `source` does not read as `text`.
bool appendEscapedHTMLKeepingReferences(std::string& out, std::string_view source, std::string_view text);

// Appends a link address for an href or src attribute: letters, digits and
// - _ . + ! * ( ) , % # @ ? = ; : / $ ~ pass; & becomes &amp;, ' becomes &#x27;; every other
// byte (space, quotes, angle brackets, control and non-ASCII bytes) is percent-encoded.
void appendEscapedHref(std::string& out, std::string_view address);

} // namespace quill::markdown
