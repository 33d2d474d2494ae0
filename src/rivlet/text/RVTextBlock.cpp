#include "rivlet/text/RVTextBlock.h"

#include "platform/foundation/Format.h"

#include <bit>
#include <charconv>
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

platform::foundation::Dictionary RVTextBlock::archive() const
{
    // The text form of edge insets that archived blocks have always used.
    platform::foundation::Dictionary archive{
        {"padding", platform::foundation::format("{%@, %@, %@, %@}", padding_.top, padding_.left, padding_.bottom,
                                                 padding_.right)},
    };
    if (backgroundColor_)
        archive["backgroundColor"] = backgroundColor_->archive();
    return archive;
}

std::shared_ptr<RVTextBlock> RVTextBlock::fromArchive(const platform::foundation::Dictionary& archive)
{
    auto block = std::make_shared<RVTextBlock>();
    if (auto found = archive.find("padding"); found != archive.end() && found->second.string()) {
        // "{top, left, bottom, right}"; a part that is missing or unreadable stays 0.
        std::string_view text = *found->second.string();
        double* parts[] = {&block->padding_.top, &block->padding_.left, &block->padding_.bottom, &block->padding_.right};
        std::size_t position = text.find_first_not_of("{ ");
        for (double* part : parts) {
            if (position >= text.size())
                break;
            std::from_chars(text.data() + position, text.data() + text.size(), *part);
            position = text.find(',', position);
            position = position == std::string_view::npos ? text.size() : text.find_first_not_of(' ', position + 1);
        }
    }
    if (auto found = archive.find("backgroundColor"); found != archive.end())
        block->backgroundColor_ = RVColor::fromArchive(found->second);
    return block;
}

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
