#include "rivlet/RVTextBlock.h"

#include <bit>
#include <cmath>

namespace quill {

namespace {

// An inset as an unsigned integer: truncated, with negative and NaN values 0 and values too
// large for 64 bits the largest, so that odd insets still hash without undefined behaviour.
std::uint64_t truncatedInset(double inset)
{
    if (!(inset > 0))
        return 0;
    if (inset >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(inset);
}

std::uint64_t colorHash(const std::optional<RVColor>& color)
{
    if (!color)
        return 0;
    std::uint64_t hash = static_cast<std::uint64_t>(color->space()) + 1;
    for (std::size_t i = 0; i < color->numberOfComponents(); ++i) {
        const double component = color->component(i);
        // 0.0 and -0.0 are equal colours and must hash alike.
        hash = hash * 31 + std::bit_cast<std::uint64_t>(component == 0 ? 0.0 : component);
    }
    return hash;
}

} // namespace

std::uint64_t RVTextBlock::hash() const
{
    std::uint64_t hash = colorHash(backgroundColor_);
    hash = hash * 31 + truncatedInset(padding_.left);
    hash = hash * 31 + truncatedInset(padding_.top);
    hash = hash * 31 + truncatedInset(padding_.right);
    hash = hash * 31 + truncatedInset(padding_.bottom);
    return hash + 200404057;
}

} // namespace quill
