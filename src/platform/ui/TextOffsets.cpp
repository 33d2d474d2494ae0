/*
 * Converts between UTF-16 offsets and code point offsets by binary search in a sorted list of
 * surrogate pair positions. A full scan builds the list and each edit patches it, so edits must be
 * reported in the order they happen. The text itself is not kept, and offsets are not checked
 * against its length.
 */
#include "platform/ui/TextOffsets.h"

#include <algorithm>

namespace quill::platform::ui {

namespace fd = quill::platform::foundation;

namespace {

void appendPairs(std::vector<std::size_t>& pairs, std::u16string_view text, std::size_t base)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (fd::isHighSurrogate(text[i]) && fd::isLowSurrogate(text[i + 1])) {
            pairs.push_back(base + i);
            ++i;
        }
    }
}

} // namespace

void TextOffsets::reset(std::u16string_view text)
{
    pairs_.clear();
    appendPairs(pairs_, text, 0);
}

void TextOffsets::replace(fd::Range replaced, std::u16string_view text)
{
    // Both searches use offsets of the old text, so they come before the shift. With pairs at 2
    // and 7, replacing 3 units at 1 by one unit drops the pair at 2 and moves 7 to 5.
    auto first = std::lower_bound(pairs_.begin(), pairs_.end(), replaced.location);
    auto last = std::lower_bound(first, pairs_.end(), replaced.end());
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(text.size()) - static_cast<std::ptrdiff_t>(replaced.length);
    for (auto it = last; it != pairs_.end(); ++it)
        *it = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*it) + delta);
    std::vector<std::size_t> added;
    appendPairs(added, text, replaced.location);
    auto at = pairs_.erase(first, last);
    pairs_.insert(at, added.begin(), added.end());
}

std::size_t TextOffsets::characterOffset(std::size_t utf16Offset) const
{
    // Each pair before the offset counts once less; a pair the offset points into counts as
    // its start.
    auto before = std::lower_bound(pairs_.begin(), pairs_.end(), utf16Offset);
    return utf16Offset - static_cast<std::size_t>(before - pairs_.begin());
}

std::size_t TextOffsets::utf16Offset(std::size_t characterOffset) const
{
    // The character offset of pair i is pairs_[i] - i, which grows with i: the pairs before a
    // character are those whose own character offset is smaller.
    std::size_t low = 0, high = pairs_.size();
    // With pairs at 1 and 4, character 3 has one pair before it (4 - 1 is not below 3), giving
    // UTF-16 offset 4.
    while (low < high) {
        std::size_t middle = (low + high) / 2;
        if (pairs_[middle] - middle < characterOffset)
            low = middle + 1;
        else
            high = middle;
    }
    return characterOffset + low;
}

std::pair<std::size_t, std::size_t> TextOffsets::characterRange(fd::Range range) const
{
    return {characterOffset(range.location), characterOffset(range.end())};
}

std::u16string withoutLoneSurrogates(std::u16string_view text)
{
    // Replacement is unit for unit, so the length and all offsets stay the same.
    std::u16string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (fd::isHighSurrogate(out[i]) && i + 1 < out.size() && fd::isLowSurrogate(out[i + 1]))
            ++i;
        else if (fd::isHighSurrogate(out[i]) || fd::isLowSurrogate(out[i]))
            out[i] = 0xFFFD;
    }
    return out;
}

} // namespace quill::platform::ui
