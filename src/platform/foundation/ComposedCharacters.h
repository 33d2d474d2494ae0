#pragma once

#include "platform/foundation/Unicode.h"

#include <cstddef>
#include <string_view>

namespace quill::platform::foundation {

// Composed character sequences (grapheme clusters, as ICU's character breaks find them): what a
// person sees as one character, such as "👍🏽", "🇫🇷" or "e" with a combining accent. Caret moves and
// deletions step over whole sequences, so that no surrogate pair or base and mark are split.
// Indexes count UTF-16 units; one past the end counts as a boundary.

// The sequence holding the unit at `index`; {text.size(), 0} at or past the end.
Range rangeOfComposedCharacterSequenceAtIndex(std::u16string_view text, std::size_t index);
// The boundary before `index` (0 at the start) and the one after it (the end at the end).
std::size_t previousComposedCharacterBoundary(std::u16string_view text, std::size_t index);
std::size_t nextComposedCharacterBoundary(std::u16string_view text, std::size_t index);
// `range` widened to whole sequences at both ends.
Range rangeOfComposedCharacterSequencesForRange(std::u16string_view text, Range range);

} // namespace quill::platform::foundation
