#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace quill::platform::foundation {

// The last `N` values remembered, the oldest given up first: the memo of a builder that asks
// for the same few things many times over (the items of one list, the paragraphs of a block).
template <class T, std::size_t N>
class RecentValues {
public:
    // A remembered value that `matches` accepts, or nullptr.
    template <class Matches>
    T* find(Matches&& matches)
    {
        for (std::optional<T>& value : values_) {
            if (value && matches(*value))
                return &*value;
        }
        return nullptr;
    }

    // Remembers `value` in place of the oldest one; answers it where it is kept.
    T& remember(T value)
    {
        std::optional<T>& slot = values_[next_];
        next_ = (next_ + 1) % N;
        return slot.emplace(std::move(value));
    }

    void clear()
    {
        values_ = {};
        next_ = 0;
    }

private:
    std::array<std::optional<T>, N> values_{};
    std::size_t next_ = 0;
};

} // namespace quill::platform::foundation
