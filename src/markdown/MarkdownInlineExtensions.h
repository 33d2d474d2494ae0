#pragma once

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

// Inline syntax the parser adds to its Markdown dialect: ==highlight== and ^superscript.
namespace quill::markdown {

struct InlineExtensions {
    cmark_syntax_extension* highlight;   // text between "==" and "=="
    cmark_syntax_extension* superscript; // "^word" (up to white space) or "^(a phrase)"
    cmark_node_type highlightType;
    cmark_node_type superscriptType;
    // The parser's own extensions this dialect uses (tables, ~~strikethrough~~, autolinks).
    cmark_syntax_extension* table;
    cmark_syntax_extension* strikethrough;
    cmark_syntax_extension* autolink;
};

// The extensions, made and registered with the parser library on first use. Registration is
// process-wide in the parser library, so it runs once, guarded, whichever thread comes first.
const InlineExtensions& inlineExtensions();

} // namespace quill::markdown
