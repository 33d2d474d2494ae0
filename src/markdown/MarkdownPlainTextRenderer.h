#pragma once

#include <string>

namespace quill::markdown {

class MarkdownTree;

// The text of a parsed document without its markup, before the typographic pass: every text
// and attribute value the HTML form carries, in the same order, HTML-escaped; blocks separated
// by line feeds; images and footnote references left out.
std::string renderPlainText(const MarkdownTree& tree);

} // namespace quill::markdown
