/*
 * Applies text and attribute changes to the backing store and merges what they touched into one
 * pending mask, range and length change. The primitives bracket themselves, so a caller's own
 * outer bracket joins several of them into one report. When the depth is back at zero with
 * something recorded, processEditing runs, the pending state is emptied and the observers are
 * told.
 */
#include "platform/foundation/NSTextStorage.h"

#include <algorithm>

namespace quill::platform::foundation {

// With {2, 3} replaced by 7 units, {10, 5} lies behind and moves by 4 to {14, 5}. With {4, 5}
// replaced by 1 unit, {2, 4} overlaps and becomes {2, 3}.
Range NSTextStorage::adjustedRange(Range range, Range replaced, std::size_t newLength)
{
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(newLength) - static_cast<std::ptrdiff_t>(replaced.length);
    // A range that merely touches replaced text stays apart from it, but an insertion
    // (replaced.length 0) at either edge falls through and widens the range.
    if (range.end() < replaced.location || (range.end() == replaced.location && replaced.length > 0))
        return range;
    if (range.location > replaced.end() || (range.location == replaced.end() && replaced.length > 0))
        return Range{static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.location) + delta), range.length};
    // Touching or overlapping: the range covers the new text as well.
    std::size_t start = std::min(range.location, replaced.location);
    std::size_t end = std::max(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(std::max(range.end(), replaced.end())) + delta),
                               replaced.location + newLength);
    return Range{start, end - start};
}

void NSTextStorage::replaceCharactersInRange(Range range, std::u16string_view string)
{
    // The location is clamped first so that the subtraction below cannot wrap: in a text of length
    // 10, {12, 3} becomes {10, 0}, an append.
    range.location = std::min(range.location, length());
    range.length = std::min(range.length, length() - range.location);
    beginEditing();
    backingStore_.replaceCharactersInRange(range, string);
    edited(EditedCharacters | EditedAttributes, range,
           static_cast<std::ptrdiff_t>(string.size()) - static_cast<std::ptrdiff_t>(range.length));
    endEditing();
}

void NSTextStorage::setAttributes(AttributeDictionary attributes, Range range)
{
    beginEditing();
    backingStore_.setAttributes(std::move(attributes), range);
    edited(EditedAttributes, range, 0);
    endEditing();
}

void NSTextStorage::addAttributes(const AttributeDictionary& attributes, Range range)
{
    beginEditing();
    backingStore_.addAttributes(attributes, range);
    edited(EditedAttributes, range, 0);
    endEditing();
}

void NSTextStorage::edited(unsigned mask, Range range, std::ptrdiff_t changeInLength)
{
    const std::size_t newLength = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(range.length) + changeInLength);
    if (editedMask_ == 0) {
        editedRange_ = Range{range.location, newLength};
        changeInLength_ = changeInLength;
    } else {
        // The earlier range is in the coordinates before this edit, so it is carried over before
        // the two are joined.
        editedRange_ = unionRange(adjustedRange(editedRange_, range, newLength), Range{range.location, newLength});
        changeInLength_ += changeInLength;
    }
    editedMask_ |= mask;
}

void NSTextStorage::endEditing()
{
    if (editingDepth_ > 0)
        --editingDepth_;
    // Edits made inside processEditing bring the depth back to zero too; processing_ stops them
    // from starting a second pass, and they stay in the pending change.
    if (editingDepth_ > 0 || processing_ || editedMask_ == 0)
        return;
    processing_ = true;
    processEditing();
    processing_ = false;
    // Copied and cleared before anyone is told, so an edit made by an observer starts a new
    // collection.
    const unsigned mask = editedMask_;
    const Range range = editedRange_;
    const std::ptrdiff_t change = changeInLength_;
    editedMask_ = 0;
    editedRange_ = {};
    changeInLength_ = 0;
    // An observer may remove itself (or another) while it is told.
    const std::vector<NSTextStorageObserver*> observers = observers_;
    for (NSTextStorageObserver* observer : observers)
        if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
            observer->textStorageDidProcessEditing(*this, mask, range, change);
}

void NSTextStorage::addObserver(NSTextStorageObserver* observer)
{
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
        observers_.push_back(observer);
}

void NSTextStorage::removeObserver(NSTextStorageObserver* observer)
{
    observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

} // namespace quill::platform::foundation
