#include "platform/foundation/ComposedCharacters.h"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace quill::platform::foundation {

namespace {

// A character break iterator over `text`, or nullptr when ICU has none. The iterator reads the
// caller's characters in place and looks only near the index it is asked about.
class Breaks {
public:
    explicit Breaks(std::u16string_view text)
    {
        UErrorCode status = U_ZERO_ERROR;
        static constexpr char16_t empty[1] = {0};
        text_ = utext_openUChars(nullptr, text.empty() ? empty : text.data(), static_cast<int64_t>(text.size()), &status);
        iterator_.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !iterator_)
            iterator_.reset();
        else
            iterator_->setText(text_, status);
        if (U_FAILURE(status))
            iterator_.reset();
    }
    ~Breaks() { utext_close(text_); }
    Breaks(const Breaks&) = delete;
    Breaks& operator=(const Breaks&) = delete;

    icu::BreakIterator* operator->() const { return iterator_.get(); }
    explicit operator bool() const { return iterator_ != nullptr; }

private:
    UText* text_ = nullptr;
    std::unique_ptr<icu::BreakIterator> iterator_;
};

bool isPairAt(std::u16string_view text, std::size_t i)
{
    return i + 1 < text.size() && isHighSurrogate(text[i]) && isLowSurrogate(text[i + 1]);
}

// Without ICU's breaks, a surrogate pair is still kept whole.
std::size_t pairStart(std::u16string_view text, std::size_t index)
{
    return index > 0 && index < text.size() && isLowSurrogate(text[index]) && isHighSurrogate(text[index - 1]) ? index - 1 : index;
}

} // namespace

std::size_t previousComposedCharacterBoundary(std::u16string_view text, std::size_t index)
{
    index = std::min(index, text.size());
    return index == 0 ? 0 : rangeOfComposedCharacterSequenceAtIndex(text, index - 1).location;
}

std::size_t nextComposedCharacterBoundary(std::u16string_view text, std::size_t index)
{
    return index >= text.size() ? text.size() : rangeOfComposedCharacterSequenceAtIndex(text, index).end();
}

Range rangeOfComposedCharacterSequenceAtIndex(std::u16string_view text, std::size_t index)
{
    if (index >= text.size())
        return Range{text.size(), 0};
    Breaks breaks(text);
    if (!breaks) {
        std::size_t start = pairStart(text, index);
        std::size_t end = start + (isPairAt(text, start) ? 2 : 1);
        return Range{start, end - start};
    }
    // ICU reads an index inside a surrogate pair as the pair's start: the sequence is found from
    // the boundary after the index, back.
    int32_t next = breaks->following(static_cast<int32_t>(index));
    std::size_t end = next == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(next);
    int32_t previous = breaks->preceding(static_cast<int32_t>(end));
    std::size_t start = previous == icu::BreakIterator::DONE ? 0 : static_cast<std::size_t>(previous);
    return Range{start, end - start};
}

Range rangeOfComposedCharacterSequencesForRange(std::u16string_view text, Range range)
{
    std::size_t start = std::min(range.location, text.size());
    std::size_t end = std::min(range.end(), text.size());
    Range first = rangeOfComposedCharacterSequenceAtIndex(text, start);
    start = first.location;
    if (end > start) {
        Range last = rangeOfComposedCharacterSequenceAtIndex(text, end - 1);
        end = last.end();
    } else {
        end = start;
    }
    return Range{start, end - start};
}

} // namespace quill::platform::foundation
