#pragma once

#include "platform/foundation/Unicode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::ui {

// The one conversion between the text's UTF-16 offsets (ranges, selections, regex captures)
// and the character offsets of a GTK text buffer (one per code point). It keeps where the
// surrogate pairs of the text are; the text it follows holds no lone surrogates (a text view
// shows each as U+FFFD and keeps that), so every other unit is one character.
//
// An offset inside a surrogate pair counts as the pair's start. Updated with each edit, in time
// proportional to the pairs after the edit.
class TextOffsets {
public:
    // Follows `text` from scratch.
    void reset(std::u16string_view text);
    // `replaced` (in the text before) became `text`.
    void replace(foundation::Range replaced, std::u16string_view text);

    std::size_t characterOffset(std::size_t utf16Offset) const;
    std::size_t utf16Offset(std::size_t characterOffset) const;
    // Both ends of a UTF-16 range as character offsets.
    std::pair<std::size_t, std::size_t> characterRange(foundation::Range range) const;

private:
    // The UTF-16 offset of the first unit of every surrogate pair, in order.
    std::vector<std::size_t> pairs_;
};

// `text` with every lone surrogate made U+FFFD, so that it holds whole characters only.
std::u16string withoutLoneSurrogates(std::u16string_view text);

} // namespace quill::platform::ui
