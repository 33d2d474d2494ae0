#pragma once

#include "platform/graphics/NSParagraphStyle.h"
#include "rivlet/css/NSStringCSS.h"
#include "rivlet/entities/UIColorHTML.h"

#include <cstddef>
#include <memory>
#include <cstdint>
#include <optional>

// A block box around paragraphs: its padding and background colour. The element tree makes
// one for each block element that needs a box; paragraph styles hold it by identity (see
// `platform::graphics::TextBlock`). Equality and the hash compare values.
namespace quill {

class RVTextBlock : public platform::graphics::TextBlock {
public:
    RVTextBlock() = default;
    RVTextBlock(const RVEdgeInsets& padding, std::optional<RVColor> backgroundColor)
        : padding_(padding)
        , backgroundColor_(std::move(backgroundColor))
    {
    }

    const RVEdgeInsets& padding() const { return padding_; }
    void setPadding(const RVEdgeInsets& padding) { padding_ = padding; }
    const std::optional<RVColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<RVColor> color) { backgroundColor_ = std::move(color); }

    // The archived form: "padding" as the text "{top, left, bottom, right}" and
    // "backgroundColor" (when set) as the colour's archive.
    platform::foundation::Dictionary archive() const;
    static std::shared_ptr<RVTextBlock> fromArchive(const platform::foundation::Dictionary& archive);

    // Equal insets and equal colours (or neither has one).
    friend bool operator==(const RVTextBlock& a, const RVTextBlock& b)
    {
        return a.padding_ == b.padding_ && a.backgroundColor_ == b.backgroundColor_;
    }
    // Consistent with ==; the same on every run for the same values.
    std::uint64_t hash() const;

private:
    RVEdgeInsets padding_;
    std::optional<RVColor> backgroundColor_;
};

} // namespace quill

template <>
struct std::hash<quill::RVTextBlock> {
    std::size_t operator()(const quill::RVTextBlock& block) const { return static_cast<std::size_t>(block.hash()); }
};
