#pragma once

#include "platform/graphics/NSParagraphStyle.h"
#include "rivlet/text/RVCSSListStyle.h"
#include "rivlet/text/RVTextBlock.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The editable form of a paragraph's settings. The attributed string stores the platform's
// paragraph style; this class converts both ways and writes the paragraph's CSS for the HTML
// writer. Copying a style copies every field; the lists and blocks stay shared objects.
namespace quill {

using RVTextTab = platform::graphics::NSTextTab;
using RVTextLists = std::vector<std::shared_ptr<RVCSSListStyle>>;
using RVTextBlocks = std::vector<std::shared_ptr<RVTextBlock>>;

class RivletParagraphStyle {
public:
    // The defaults: natural alignment and direction, tab interval 36, single line spacing.
    RivletParagraphStyle() = default;
    static RivletParagraphStyle defaultParagraphStyle() { return RivletParagraphStyle(); }

    // Reads a platform style; a setting it lacks reads as the platform's default (so the line
    // spacing of a style without one is 0). Tab stops are taken only when it has them.
    explicit RivletParagraphStyle(const platform::graphics::NSParagraphStyle& style);
    static RivletParagraphStyle paragraphStyleWithCTParagraphStyle(const platform::graphics::NSParagraphStyle& style)
    {
        return RivletParagraphStyle(style);
    }

    // A platform style with the thirteen settings (alignment, indents, tab interval, spacings,
    // `paragraphLineSpacing` as the minimum line spacing, writing direction, line heights, and
    // the tab stops when there are any), and the lists and blocks.
    platform::graphics::NSParagraphStyle createCTParagraphStyle() const;

    // Appends a tab stop, starting the tab stops when there are none.
    void addTabStopAtPosition(double position, std::int8_t alignment);

    // The paragraph's CSS declarations, or nullopt when there would be none.
    std::optional<std::string> cssStyleRepresentation() const;

    // Text alignment 0 left, 1 right, 2 centre, 3 justified, 4 natural.
    std::int8_t alignment() const { return alignment_; }
    void setAlignment(std::int8_t value) { alignment_ = value; }
    // -1 natural, 0 left to right, 1 right to left.
    std::int8_t baseWritingDirection() const { return baseWritingDirection_; }
    void setBaseWritingDirection(std::int8_t value) { baseWritingDirection_ = value; }
    double firstLineHeadIndent() const { return firstLineHeadIndent_; }
    void setFirstLineHeadIndent(double value) { firstLineHeadIndent_ = value; }
    // Left indent, points.
    double headIndent() const { return headIndent_; }
    void setHeadIndent(double value) { headIndent_ = value; }
    // Right indent; a negative value is measured from the right edge.
    double tailIndent() const { return tailIndent_; }
    void setTailIndent(double value) { tailIndent_ = value; }
    double defaultTabInterval() const { return defaultTabInterval_; }
    void setDefaultTabInterval(double value) { defaultTabInterval_ = value; }
    // Space after and before the paragraph, points.
    double paragraphSpacing() const { return paragraphSpacing_; }
    void setParagraphSpacing(double value) { paragraphSpacing_ = value; }
    double paragraphSpacingBefore() const { return paragraphSpacingBefore_; }
    void setParagraphSpacingBefore(double value) { paragraphSpacingBefore_ = value; }
    // Line spacing as a multiple (1 single).
    double paragraphLineSpacing() const { return paragraphLineSpacing_; }
    void setParagraphLineSpacing(double value) { paragraphLineSpacing_ = value; }
    // 0 when unset.
    double lineHeightMultiple() const { return lineHeightMultiple_; }
    void setLineHeightMultiple(double value) { lineHeightMultiple_ = value; }
    double minimumLineHeight() const { return minimumLineHeight_; }
    void setMinimumLineHeight(double value) { minimumLineHeight_ = value; }
    double maximumLineHeight() const { return maximumLineHeight_; }
    void setMaximumLineHeight(double value) { maximumLineHeight_ = value; }

    // Explicit tab stops; nullopt when there are none.
    const std::optional<std::vector<RVTextTab>>& tabStops() const { return tabStops_; }
    void setTabStops(std::optional<std::vector<RVTextTab>> tabStops) { tabStops_ = std::move(tabStops); }
    // The lists and block boxes around the paragraph, outermost first; nullopt when none.
    const std::optional<RVTextLists>& textLists() const { return textLists_; }
    void setTextLists(std::optional<RVTextLists> lists) { textLists_ = std::move(lists); }
    const std::optional<RVTextBlocks>& textBlocks() const { return textBlocks_; }
    void setTextBlocks(std::optional<RVTextBlocks> blocks) { textBlocks_ = std::move(blocks); }

    // Equal numeric fields, alignment and direction; then, for each of the text lists, text
    // blocks and tab stops that this style has, the other's are equal element by element
    // (lists and blocks by value). What this style lacks is not compared, so the relation is
    // not symmetric: kept so for compatibility with how documents have always converted.
    bool operator==(const RivletParagraphStyle& other) const;

private:
    std::int8_t alignment_ = platform::graphics::TextAlignmentNatural;
    std::int8_t baseWritingDirection_ = platform::graphics::WritingDirectionNatural;
    double firstLineHeadIndent_ = 0;
    double headIndent_ = 0;
    double tailIndent_ = 0;
    double defaultTabInterval_ = 36;
    double paragraphSpacing_ = 0;
    double paragraphSpacingBefore_ = 0;
    double paragraphLineSpacing_ = 1.0;
    double lineHeightMultiple_ = 0;
    double minimumLineHeight_ = 0;
    double maximumLineHeight_ = 0;
    std::optional<std::vector<RVTextTab>> tabStops_;
    std::optional<RVTextLists> textLists_;
    std::optional<RVTextBlocks> textBlocks_;
};

} // namespace quill
