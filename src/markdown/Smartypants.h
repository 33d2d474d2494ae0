#pragma once

#include <string>
#include <string_view>

// Typographic punctuation over rendered HTML (or escaped plain text).
namespace quill::markdown {

// Appends text to out with straight quotes (also &quot;, &#39;, &#x27; and &apos;) turned into
// &ldquo; &rdquo; &lsquo; &rsquo;, the contractions 's 't 'm 'd 're 'll 've into &rsquo;,
// ``text'' into double quotes, -- and --- into &ndash; and &mdash;, ... and ". . ." into
// &hellip;, (c) (r) (tm) into &copy; &reg; &trade;, and the fractions 1/2 1/4 3/4 into
// &frac12; &frac14; &frac34;. A backslash before \ " ' . - ` is dropped. Nothing changes inside
// HTML comments, tags, or the elements pre, code, var, samp, kbd, math, script and style.
void appendSmartypants(std::string& out, std::string_view text);

} // namespace quill::markdown
