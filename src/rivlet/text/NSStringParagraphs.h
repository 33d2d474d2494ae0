#pragma once

#include "platform/foundation/Unicode.h"

#include <cstddef>
#include <string_view>

// Paragraph arithmetic on UTF-16 text (the paragraphs category of the platform's string).
namespace quill {

using platform::foundation::Range;

// The range from the start of the paragraph holding `range.location` to the end of the
// paragraph holding the range's last character, its terminator included. Paragraphs end at
// LF, CR, CR LF and U+2029. `begin` and `end` receive the two bounds when given.
Range rangeOfParagraphsContainingRange(std::u16string_view text, Range range, std::size_t* begin = nullptr,
                                       std::size_t* end = nullptr);

// The paragraph around one index.
Range rangeOfParagraphAtIndex(std::u16string_view text, std::size_t index);

// Whether `index` is 0 or follows a line feed (other terminators do not count).
bool indexIsAtBeginningOfParagraph(std::u16string_view text, std::size_t index);

// The number of line feeds in the text.
std::size_t numberOfParagraphs(std::u16string_view text);

} // namespace quill
