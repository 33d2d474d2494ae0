#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Unicode.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::foundation {

class NSTextStorage;

// What a text storage tells those who show or count its text, once an edit has been processed.
class NSTextStorageObserver {
public:
    virtual ~NSTextStorageObserver() = default;
    // `editedMask` holds NSTextStorage::EditedCharacters and/or EditedAttributes; `editedRange`
    // is where the text changed, in the text as it now is, with any restyled range joined;
    // `changeInLength` is the difference in length.
    virtual void textStorageDidProcessEditing(NSTextStorage& storage, unsigned editedMask, Range editedRange,
                                              std::ptrdiff_t changeInLength) = 0;
};

// Text and its attributes as a text view shows them, kept in an attributed string (the backing
// store). Edits are collected between `beginEditing` and `endEditing` (each primitive brackets
// itself); when the outermost bracket closes, `processEditing` runs once over what changed,
// then the observers hear of it. A subclass styles the text in `processEditing`.
//
// Work a subclass puts off (styling a long text bit by bit) is done by whoever shows the text,
// when it has time: `hasDeferredProcessing` and `performDeferredProcessing`.
//
// Main thread only; observers are not owned and remove themselves before they go.
class NSTextStorage {
public:
    enum EditActions : unsigned { EditedAttributes = 1, EditedCharacters = 2 };

    NSTextStorage() = default;
    virtual ~NSTextStorage() = default;
    NSTextStorage(const NSTextStorage&) = delete;
    NSTextStorage& operator=(const NSTextStorage&) = delete;

    const std::u16string& string() const { return backingStore_.string(); }
    std::size_t length() const { return backingStore_.length(); }
    const AttributeDictionary& attributesAtIndex(std::size_t index, Range* effectiveRange = nullptr) const
    {
        return backingStore_.attributesAtIndex(index, effectiveRange);
    }
    const MutableAttributedString& attributedString() const { return backingStore_; }

    // The primitives: each reports its change and is bracketed by beginEditing/endEditing.
    void replaceCharactersInRange(Range range, std::u16string_view string);
    void setAttributes(AttributeDictionary attributes, Range range);
    void addAttributes(const AttributeDictionary& attributes, Range range);

    void beginEditing() { ++editingDepth_; }
    void endEditing();
    // Records a change: `range` is what was changed in the text as it was, `changeInLength` how
    // much longer it became.
    void edited(unsigned mask, Range range, std::ptrdiff_t changeInLength);
    unsigned editedMask() const { return editedMask_; }
    Range editedRange() const { return editedRange_; }
    std::ptrdiff_t changeInLength() const { return changeInLength_; }

    void addObserver(NSTextStorageObserver* observer);
    void removeObserver(NSTextStorageObserver* observer);

    virtual bool hasDeferredProcessing() const { return false; }
    // Does a bounded slice of the deferred work; its changes are reported as any edit's.
    virtual void performDeferredProcessing() {}

    // Where `range` (in the text before an edit) lies after `replaced` (also before the edit)
    // became `newLength` units: moved with the text after the edit, widened over an overlap.
    static Range adjustedRange(Range range, Range replaced, std::size_t newLength);

protected:
    // After the outermost endEditing, with the collected change. Changes made here join the one
    // reported (the subclass's styling).
    virtual void processEditing() {}
    MutableAttributedString& backingStore() { return backingStore_; }

private:
    MutableAttributedString backingStore_;
    int editingDepth_ = 0;
    bool processing_ = false;
    unsigned editedMask_ = 0;
    Range editedRange_;
    std::ptrdiff_t changeInLength_ = 0;
    std::vector<NSTextStorageObserver*> observers_;
};

} // namespace quill::platform::foundation
