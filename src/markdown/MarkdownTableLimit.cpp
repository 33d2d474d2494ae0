#include "markdown/MarkdownTableLimit.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
// The extension's callbacks, to call the table extension's own block opener from ours.
#include <cmark-gfm/syntax_extension.h>

#include <algorithm>
#include <cstdint>

extern "C" {
extern cmark_node_type CMARK_NODE_TABLE;
}

namespace quill::markdown {
namespace {

cmark_open_block_func openTableBlock = nullptr;

// The empty cells a table may still be given, kept on the table node as its user data (which
// nothing else uses), plus one, so that a table not seen before reads as a fresh ration.
std::size_t rationOf(cmark_node* table)
{
    const auto kept = reinterpret_cast<std::uintptr_t>(cmark_node_get_user_data(table));
    return kept ? kept - 1 : PaddingFloor;
}

void setRation(cmark_node* table, std::size_t ration)
{
    cmark_node_set_user_data(table, reinterpret_cast<void*>(static_cast<std::uintptr_t>(ration) + 1));
}

// Opens a table row (or a table, from a paragraph) as the extension does; a row is made
// narrower than the table when filling it would exceed the table's ration.
cmark_node* openRationedTableBlock(cmark_syntax_extension* self, int indented, cmark_parser* parser,
    cmark_node* parent, unsigned char* input, int length)
{
    if (length <= 0 || cmark_node_get_type(parent) != CMARK_NODE_TABLE)
        return openTableBlock(self, indented, parser, parent, input, length);
    const std::size_t columns = cmark_gfm_extensions_get_table_columns(parent);
    std::size_t ration = rationOf(parent) + static_cast<std::size_t>(length);
    // A row holds at most one cell more than it has "|" (escaped ones only loosen the bound).
    const std::size_t cellsAtMost = static_cast<std::size_t>(std::count(input, input + length, '|')) + 1;
    std::size_t width = columns;
    if (cellsAtMost < columns) {
        const std::size_t filled = std::min(columns - cellsAtMost, ration);
        ration -= filled;
        width = cellsAtMost + filled;
    }
    setRation(parent, ration);
    if (width == columns)
        return openTableBlock(self, indented, parser, parent, input, length);
    cmark_gfm_extensions_set_table_columns(parent, static_cast<uint16_t>(width));
    cmark_node* row = openTableBlock(self, indented, parser, parent, input, length);
    cmark_gfm_extensions_set_table_columns(parent, static_cast<uint16_t>(columns));
    return row;
}

} // namespace

void rationTablePadding(cmark_syntax_extension* table)
{
    if (!table || table->try_opening_block == openRationedTableBlock)
        return;
    openTableBlock = table->try_opening_block;
    cmark_syntax_extension_set_open_block_func(table, openRationedTableBlock);
}

} // namespace quill::markdown
