#pragma once

#include "platform/foundation/Object.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// The text system's paragraph style: the settings of one paragraph (alignment, indents,
// spacing, line heights, writing direction, tab stops) and the lists and block boxes around it.
//
// A style records which settings were given: a reader asks for a setting and gets the text
// system's default when it is absent, and can tell the two apart (`hasSetting`), as writers
// that count a missing setting differently need to. Two styles are equal when they give the
// same settings with equal values and hold the same list and block objects.
//
// Lists and blocks are objects of the rich-text layer above. This layer cannot name their
// classes, so it holds them as shared pointers to the small bases `TextList` and `TextBlock`,
// which those classes derive from; it compares them by identity only (two equal but distinct
// list objects are different lists), and never looks inside them.
namespace quill::platform::graphics {

// Text alignment of the text system.
enum TextAlignment : std::int8_t {
    TextAlignmentLeft = 0,
    TextAlignmentRight = 1,
    TextAlignmentCenter = 2,
    TextAlignmentJustified = 3,
    TextAlignmentNatural = 4,
};

// Base writing direction of the text system.
enum WritingDirection : std::int8_t {
    WritingDirectionNatural = -1,
    WritingDirectionLeftToRight = 0,
    WritingDirectionRightToLeft = 1,
};

// The settings of a paragraph style by their numbers in the text system.
enum class ParagraphStyleSetting : int {
    Alignment = 0,
    FirstLineHeadIndent = 1,
    HeadIndent = 2,
    TailIndent = 3,
    TabStops = 4,
    DefaultTabInterval = 5,
    LineHeightMultiple = 7,
    MaximumLineHeight = 8,
    MinimumLineHeight = 9,
    ParagraphSpacing = 11,
    ParagraphSpacingBefore = 12,
    BaseWritingDirection = 13,
    MinimumLineSpacing = 15,
};

// A tab stop: its alignment (a `TextAlignment`) and its location in points.
struct NSTextTab {
    std::int8_t alignment = TextAlignmentLeft;
    double location = 0;

    friend bool operator==(const NSTextTab&, const NSTextTab&) = default;
};

// Base of the list objects a paragraph style holds (see the file comment). As attribute values
// they keep the identity equality of objects.
class TextList : public foundation::Object {
protected:
    TextList() = default;
    TextList(const TextList&) = default;
    TextList& operator=(const TextList&) = default;
};

// Base of the block-box objects a paragraph style holds (see the file comment).
class TextBlock : public foundation::Object {
protected:
    TextBlock() = default;
    TextBlock(const TextBlock&) = default;
    TextBlock& operator=(const TextBlock&) = default;
};

using TextLists = std::vector<std::shared_ptr<TextList>>;
using TextBlocks = std::vector<std::shared_ptr<TextBlock>>;

// An immutable paragraph style. `NSMutableParagraphStyle` builds one; assigning a mutable
// style to an `NSParagraphStyle` freezes a copy. As an attribute value it compares by value.
class NSParagraphStyle : public foundation::Object {
public:
    // A style with no settings, lists or blocks.
    NSParagraphStyle() = default;

    bool hasSetting(ParagraphStyleSetting setting) const;

    // Each setting, or the text system's default when absent: natural alignment and writing
    // direction, everything else 0.
    std::int8_t alignment() const { return alignment_.value_or(TextAlignmentNatural); }
    double firstLineHeadIndent() const { return firstLineHeadIndent_.value_or(0); }
    double headIndent() const { return headIndent_.value_or(0); }
    double tailIndent() const { return tailIndent_.value_or(0); }
    double defaultTabInterval() const { return defaultTabInterval_.value_or(0); }
    double lineHeightMultiple() const { return lineHeightMultiple_.value_or(0); }
    double maximumLineHeight() const { return maximumLineHeight_.value_or(0); }
    double minimumLineHeight() const { return minimumLineHeight_.value_or(0); }
    double paragraphSpacing() const { return paragraphSpacing_.value_or(0); }
    double paragraphSpacingBefore() const { return paragraphSpacingBefore_.value_or(0); }
    std::int8_t baseWritingDirection() const { return baseWritingDirection_.value_or(WritingDirectionNatural); }
    double minimumLineSpacing() const { return minimumLineSpacing_.value_or(0); }
    // The tab stops, or nullopt when the style gives none.
    const std::optional<std::vector<NSTextTab>>& tabStops() const { return tabStops_; }

    // The lists around the paragraph and the block boxes around it, outermost first.
    const TextLists& textLists() const { return textLists_; }
    const TextBlocks& textBlocks() const { return textBlocks_; }

    // Equal when the same settings are given with equal values and the same list and block
    // objects are held.
    friend bool operator==(const NSParagraphStyle& a, const NSParagraphStyle& b);

    bool isEqual(const foundation::Object& other) const override
    {
        auto style = dynamic_cast<const NSParagraphStyle*>(&other);
        return style && *style == *this;
    }
    std::size_t hash() const override;

protected:
    std::optional<std::int8_t> alignment_;
    std::optional<double> firstLineHeadIndent_;
    std::optional<double> headIndent_;
    std::optional<double> tailIndent_;
    std::optional<double> defaultTabInterval_;
    std::optional<double> lineHeightMultiple_;
    std::optional<double> maximumLineHeight_;
    std::optional<double> minimumLineHeight_;
    std::optional<double> paragraphSpacing_;
    std::optional<double> paragraphSpacingBefore_;
    std::optional<std::int8_t> baseWritingDirection_;
    std::optional<double> minimumLineSpacing_;
    std::optional<std::vector<NSTextTab>> tabStops_;
    TextLists textLists_; // shared pointers compare by identity
    TextBlocks textBlocks_;
};

// The builder of paragraph styles: each setter gives that setting.
class NSMutableParagraphStyle : public NSParagraphStyle {
public:
    NSMutableParagraphStyle() = default;
    explicit NSMutableParagraphStyle(const NSParagraphStyle& style) : NSParagraphStyle(style) {}

    void setAlignment(std::int8_t value) { alignment_ = value; }
    void setFirstLineHeadIndent(double value) { firstLineHeadIndent_ = value; }
    void setHeadIndent(double value) { headIndent_ = value; }
    void setTailIndent(double value) { tailIndent_ = value; }
    void setDefaultTabInterval(double value) { defaultTabInterval_ = value; }
    void setLineHeightMultiple(double value) { lineHeightMultiple_ = value; }
    void setMaximumLineHeight(double value) { maximumLineHeight_ = value; }
    void setMinimumLineHeight(double value) { minimumLineHeight_ = value; }
    void setParagraphSpacing(double value) { paragraphSpacing_ = value; }
    void setParagraphSpacingBefore(double value) { paragraphSpacingBefore_ = value; }
    void setBaseWritingDirection(std::int8_t value) { baseWritingDirection_ = value; }
    void setMinimumLineSpacing(double value) { minimumLineSpacing_ = value; }
    void setTabStops(std::vector<NSTextTab> tabStops) { tabStops_ = std::move(tabStops); }
    void setTextLists(TextLists lists) { textLists_ = std::move(lists); }
    void setTextBlocks(TextBlocks blocks) { textBlocks_ = std::move(blocks); }

    // Takes a setting away, so that readers get its default again.
    void removeSetting(ParagraphStyleSetting setting);
};

} // namespace quill::platform::graphics
