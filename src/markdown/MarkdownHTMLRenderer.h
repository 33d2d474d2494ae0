#pragma once

#include <string>

namespace quill::markdown {

class MarkdownTree;

// The HTML form of a parsed text, before the typographic pass: headings with "toc_N"
// identifiers, code blocks, block quotes and tables with inline styles, tables striped from
// their header row, footnotes gathered at the end. Raw HTML of the text is copied as written.
std::string renderHTML(const MarkdownTree& tree);

} // namespace quill::markdown
