/*
 * Carries paragraph formatting between the platform's paragraph style, the rich-text model and
 * CSS. A style is read from a platform style by the constructor, may be changed, and then goes out
 * again as a new platform style or as a string of CSS declarations. Tab stops, lists and blocks
 * are optional, and the difference between absent and present runs through the whole class: an
 * absent one is not set on the platform style and is not looked at by the comparison. Lists and
 * blocks are held by shared pointer, so conversions pass on the same objects, while equality looks
 * at their contents.
 */
#include "rivlet/text/RivletParagraphStyle.h"

#include "platform/foundation/Format.h"

#include <cmath>

namespace quill {

namespace {

using platform::foundation::format;
using platform::graphics::NSMutableParagraphStyle;
using platform::graphics::NSParagraphStyle;

// Element-by-element equality of shared objects, by value.
template <typename T>
bool equalElements(const std::vector<std::shared_ptr<T>>& a, const std::vector<std::shared_ptr<T>>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The same object, or null on both sides, counts as equal without a look inside. Past this
        // point at most one side is null, which the next test must rule out before it
        // dereferences. Order matters: the same elements in another order are unequal.
        if (a[i] == b[i])
            continue;
        if (!a[i] || !b[i] || !(*a[i] == *b[i]))
            return false;
    }
    return true;
}

// The rich-text objects among a platform style's lists or blocks (the style holds no others).
template <typename Derived, typename Base>
std::optional<std::vector<std::shared_ptr<Derived>>> derivedObjects(const std::vector<std::shared_ptr<Base>>& objects)
{
    // No objects becomes absent rather than an empty vector, so a style read from a plain
    // paragraph puts no demand on lists or blocks when compared.
    if (objects.empty())
        return std::nullopt;
    std::vector<std::shared_ptr<Derived>> derived;
    derived.reserve(objects.size());
    for (const auto& object : objects) {
        // The cast gives null for an object of another type, which is dropped while the rest keep
        // their order. If none match, the result is present but empty.
        if (auto cast = std::dynamic_pointer_cast<Derived>(object))
            derived.push_back(std::move(cast));
    }
    return derived;
}

} // namespace

// The line spacing is taken from the platform's minimum line spacing, and createCTParagraphStyle
// writes it back to the same property; the two must stay paired for a round trip to keep it.
RivletParagraphStyle::RivletParagraphStyle(const NSParagraphStyle& style)
    : alignment_(style.alignment())
    , baseWritingDirection_(style.baseWritingDirection())
    , firstLineHeadIndent_(style.firstLineHeadIndent())
    , headIndent_(style.headIndent())
    , tailIndent_(style.tailIndent())
    , defaultTabInterval_(style.defaultTabInterval())
    , paragraphSpacing_(style.paragraphSpacing())
    , paragraphSpacingBefore_(style.paragraphSpacingBefore())
    , paragraphLineSpacing_(style.minimumLineSpacing())
    , lineHeightMultiple_(style.lineHeightMultiple())
    , minimumLineHeight_(style.minimumLineHeight())
    , maximumLineHeight_(style.maximumLineHeight())
    , tabStops_(style.tabStops())
    , textLists_(derivedObjects<RVCSSListStyle>(style.textLists()))
    , textBlocks_(derivedObjects<RVTextBlock>(style.textBlocks()))
{
}

NSParagraphStyle RivletParagraphStyle::createCTParagraphStyle() const
{
    NSMutableParagraphStyle style;
    style.setAlignment(alignment_);
    style.setFirstLineHeadIndent(firstLineHeadIndent_);
    style.setMinimumLineSpacing(paragraphLineSpacing_);
    style.setDefaultTabInterval(defaultTabInterval_);
    // Absent tab stops are left alone, so the new style keeps those it was constructed with;
    // setting an empty list instead would replace them.
    if (tabStops_)
        style.setTabStops(*tabStops_);
    style.setParagraphSpacing(paragraphSpacing_);
    style.setParagraphSpacingBefore(paragraphSpacingBefore_);
    style.setHeadIndent(headIndent_);
    style.setTailIndent(tailIndent_);
    style.setBaseWritingDirection(baseWritingDirection_);
    style.setLineHeightMultiple(lineHeightMultiple_);
    style.setMinimumLineHeight(minimumLineHeight_);
    style.setMaximumLineHeight(maximumLineHeight_);
    if (textLists_)
        style.setTextLists({textLists_->begin(), textLists_->end()});
    if (textBlocks_)
        style.setTextBlocks({textBlocks_->begin(), textBlocks_->end()});
    return style;
}

// The first call turns absent tab stops into a present list, which the comparison then takes into
// account. Stops are appended in call order, neither sorted nor checked for duplicates.
void RivletParagraphStyle::addTabStopAtPosition(double position, std::int8_t alignment)
{
    if (!tabStops_)
        tabStops_.emplace();
    tabStops_->push_back(RVTextTab{alignment, position});
}

// The CSS holds only part of the style: minimum and maximum line height, tab interval, tab stops,
// lists and blocks are not written. Zero counts as unset, so a margin of 0 leaves no declaration.
std::optional<std::string> RivletParagraphStyle::cssStyleRepresentation() const
{
    // A value that is not finite has no CSS text; it is left out rather than written as "nan".
    auto written = [](double value) { return value != 0 && std::isfinite(value); };

    std::string css;
    switch (alignment_) {
    case platform::graphics::TextAlignmentLeft: css += "text-align:left;"; break;
    case platform::graphics::TextAlignmentRight: css += "text-align:right;"; break;
    case platform::graphics::TextAlignmentCenter: css += "text-align:center;"; break;
    case platform::graphics::TextAlignmentJustified: css += "text-align:justify;"; break;
    default: break;
    }
    // Both line-height declarations may appear; the later one wins in a browser.
    if (written(lineHeightMultiple_) && lineHeightMultiple_ != 1)
        css += format("line-height:%@em;", lineHeightMultiple_);
    // For example, 1.5 gives "line-height:1.5;", while 1 and 240 both give "normal". This must
    // stay after the multiple, since the order decides which one takes effect.
    if (written(paragraphLineSpacing_)) {
        if (paragraphLineSpacing_ == 240 || paragraphLineSpacing_ == 1)
            css += "line-height:normal;";
        else
            css += format("line-height:%.1f;", paragraphLineSpacing_);
    }
    if (baseWritingDirection_ == platform::graphics::WritingDirectionRightToLeft)
        css += "direction:rtl;";
    else if (baseWritingDirection_ == platform::graphics::WritingDirectionLeftToRight)
        css += "direction:ltr;";
    if (written(paragraphSpacing_))
        css += format("margin-bottom:%@px;", paragraphSpacing_);
    if (written(paragraphSpacingBefore_))
        css += format("margin-top:%@px;", paragraphSpacingBefore_);
    if (written(headIndent_))
        css += format("margin-left:%@px;", headIndent_);
    // The sign is turned round: a tail indent of -10 becomes a right margin of 10.
    if (written(tailIndent_))
        css += format("margin-right:%@px;", -tailIndent_);
    if (written(firstLineHeadIndent_) && firstLineHeadIndent_ > 0) {
        // Kept for compatibility with stored documents: an indent above 18 is divided by 20.
        const double indent = firstLineHeadIndent_ > 18 ? firstLineHeadIndent_ / 20 : firstLineHeadIndent_;
        // An indent of 36 is written as 1.80cm, and one of exactly 18 stays undivided as 18.00cm.
        // Negative indents never get here.
        css += format("text-indent:%.2fcm;", indent);
    }
    if (css.empty())
        return std::nullopt;
    return css;
}

bool RivletParagraphStyle::operator==(const RivletParagraphStyle& other) const
{
    // Numbers must match exactly, with no tolerance for rounding.
    if (alignment_ != other.alignment_ || baseWritingDirection_ != other.baseWritingDirection_
        || firstLineHeadIndent_ != other.firstLineHeadIndent_ || headIndent_ != other.headIndent_
        || tailIndent_ != other.tailIndent_ || defaultTabInterval_ != other.defaultTabInterval_
        || paragraphSpacing_ != other.paragraphSpacing_ || paragraphSpacingBefore_ != other.paragraphSpacingBefore_
        || paragraphLineSpacing_ != other.paragraphLineSpacing_ || lineHeightMultiple_ != other.lineHeightMultiple_
        || minimumLineHeight_ != other.minimumLineHeight_ || maximumLineHeight_ != other.maximumLineHeight_)
        return false;
    // Only what this style has is compared (see the header).
    if (textLists_ && !(other.textLists_ && equalElements(*textLists_, *other.textLists_)))
        return false;
    if (textBlocks_ && !(other.textBlocks_ && equalElements(*textBlocks_, *other.textBlocks_)))
        return false;
    // The left side decides what is compared: a style without tab stops can equal one that has
    // them, but with the operands swapped the result is false.
    if (tabStops_ && !(other.tabStops_ && *tabStops_ == *other.tabStops_))
        return false;
    return true;
}

} // namespace quill
