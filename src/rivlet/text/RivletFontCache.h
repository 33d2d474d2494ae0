#pragma once

#include <cstdint>

namespace quill::detail {

// Forgets every font made for a descriptor; called when the faces a descriptor resolves to
// change (the override table, the fallback family).
void clearFontCache();

// How many times the font cache was cleared: what remembers fonts made under an earlier count
// (a reader's dictionaries) must make them again.
std::uint64_t fontCacheGeneration();

} // namespace quill::detail
