#pragma once

namespace quill::detail {

// Forgets every font made for a descriptor; called when the faces a descriptor resolves to
// change (the override table, the fallback family).
void clearFontCache();

} // namespace quill::detail
