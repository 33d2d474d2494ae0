#pragma once

#include <cmark-gfm-extension_api.h>

#include <cstddef>

// The parser fills every row of a table that has fewer cells than the header with empty ones.
// A header far wider than its rows would so make a table grow without bound (16 KB of text,
// 8 million cells), so the filling is rationed per table: `PaddingFloor` cells, plus one for each
// byte of the table's rows. A row beyond the ration gets only the cells it has; no cell the text
// holds is ever dropped, and no ordinary table comes near the ration.
namespace quill::markdown {

inline constexpr std::size_t PaddingFloor = 4096;

// Rations the filling of the parser's table extension; call once, before any parse.
void rationTablePadding(cmark_syntax_extension* table);

} // namespace quill::markdown
