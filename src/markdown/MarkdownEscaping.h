#pragma once

#include <string>
#include <string_view>

// The escapers the Markdown renderers write text and addresses with.
namespace quill::markdown {

// Appends text with & < > " ' as &amp; &lt; &gt; &quot; &#39;; "/" and everything else unchanged.
void appendEscapedHTML(std::string& out, std::string_view text);

// Appends a link address for an href or src attribute: letters, digits and
// - _ . + ! * ( ) , % # @ ? = ; : / $ ~ pass; & becomes &amp;, ' becomes &#x27;; every other
// byte (space, quotes, angle brackets, control and non-ASCII bytes) is percent-encoded.
void appendEscapedHref(std::string& out, std::string_view address);

} // namespace quill::markdown
