/*
 * Compares, hashes, queries and clears the optional settings of a paragraph style. An empty
 * optional means a setting was never given, and that state is kept apart from a given value equal
 * to the default: equality and the presence query see the difference, while the hash reads through
 * the getters and does not. A new setting needs a line in the comparison and in both switches, but
 * the hash may leave it out.
 */
#include "platform/graphics/NSParagraphStyle.h"

namespace quill::platform::graphics {

// Optionals are compared, not getter results, so a style with a head indent of 0 differs from one
// that gives none, though both read as 0. Lists and blocks match only if the same objects stand in
// the same order.
bool operator==(const NSParagraphStyle& a, const NSParagraphStyle& b)
{
    return a.alignment_ == b.alignment_ && a.firstLineHeadIndent_ == b.firstLineHeadIndent_ &&
           a.headIndent_ == b.headIndent_ && a.tailIndent_ == b.tailIndent_ &&
           a.defaultTabInterval_ == b.defaultTabInterval_ && a.lineHeightMultiple_ == b.lineHeightMultiple_ &&
           a.maximumLineHeight_ == b.maximumLineHeight_ && a.minimumLineHeight_ == b.minimumLineHeight_ &&
           a.paragraphSpacing_ == b.paragraphSpacing_ && a.paragraphSpacingBefore_ == b.paragraphSpacingBefore_ &&
           a.baseWritingDirection_ == b.baseWritingDirection_ && a.minimumLineSpacing_ == b.minimumLineSpacing_ &&
           a.tabStops_ == b.tabStops_ && a.textLists_ == b.textLists_ && a.textBlocks_ == b.textBlocks_;
}

std::size_t NSParagraphStyle::hash() const
{
    // The settings that tell paragraphs apart most often; equal styles hash alike.
    std::size_t h = std::hash<int>{}(alignment());
    // Line heights, tab stops, blocks and some other settings are left out, so styles differing
    // only there share a hash and equality must separate them. Whatever is added here must be
    // equal for equal styles.
    for (double v : {firstLineHeadIndent(), headIndent(), tailIndent(), paragraphSpacing(),
                     paragraphSpacingBefore(), minimumLineSpacing()})
        h = foundation::hashCombine(h, std::hash<double>{}(v));
    h = foundation::hashCombine(h, textLists_.size());
    // Only the innermost list's address is mixed in, which agrees with equality by identity. The
    // empty check is needed because back() on an empty vector is undefined.
    return foundation::hashCombine(h, textLists_.empty() ? 0 : std::hash<const void*>{}(textLists_.back().get()));
}

bool NSParagraphStyle::hasSetting(ParagraphStyleSetting setting) const
{
    switch (setting) {
    case ParagraphStyleSetting::Alignment: return alignment_.has_value();
    case ParagraphStyleSetting::FirstLineHeadIndent: return firstLineHeadIndent_.has_value();
    case ParagraphStyleSetting::HeadIndent: return headIndent_.has_value();
    case ParagraphStyleSetting::TailIndent: return tailIndent_.has_value();
    // A given but empty vector of tab stops still counts as given.
    case ParagraphStyleSetting::TabStops: return tabStops_.has_value();
    case ParagraphStyleSetting::DefaultTabInterval: return defaultTabInterval_.has_value();
    case ParagraphStyleSetting::LineHeightMultiple: return lineHeightMultiple_.has_value();
    case ParagraphStyleSetting::MaximumLineHeight: return maximumLineHeight_.has_value();
    case ParagraphStyleSetting::MinimumLineHeight: return minimumLineHeight_.has_value();
    case ParagraphStyleSetting::ParagraphSpacing: return paragraphSpacing_.has_value();
    case ParagraphStyleSetting::ParagraphSpacingBefore: return paragraphSpacingBefore_.has_value();
    case ParagraphStyleSetting::BaseWritingDirection: return baseWritingDirection_.has_value();
    case ParagraphStyleSetting::MinimumLineSpacing: return minimumLineSpacing_.has_value();
    }
    // Reached only by a number cast to the enum that has no enumerator, such as 6 or 10.
    return false;
}

// Resetting differs from storing the default: after a head indent of 0 is removed, the getter
// still returns 0 but hasSetting turns false. Lists and blocks have no enumerator and are emptied
// through their setters.
void NSMutableParagraphStyle::removeSetting(ParagraphStyleSetting setting)
{
    switch (setting) {
    case ParagraphStyleSetting::Alignment: alignment_.reset(); break;
    case ParagraphStyleSetting::FirstLineHeadIndent: firstLineHeadIndent_.reset(); break;
    case ParagraphStyleSetting::HeadIndent: headIndent_.reset(); break;
    case ParagraphStyleSetting::TailIndent: tailIndent_.reset(); break;
    case ParagraphStyleSetting::TabStops: tabStops_.reset(); break;
    case ParagraphStyleSetting::DefaultTabInterval: defaultTabInterval_.reset(); break;
    case ParagraphStyleSetting::LineHeightMultiple: lineHeightMultiple_.reset(); break;
    case ParagraphStyleSetting::MaximumLineHeight: maximumLineHeight_.reset(); break;
    case ParagraphStyleSetting::MinimumLineHeight: minimumLineHeight_.reset(); break;
    case ParagraphStyleSetting::ParagraphSpacing: paragraphSpacing_.reset(); break;
    case ParagraphStyleSetting::ParagraphSpacingBefore: paragraphSpacingBefore_.reset(); break;
    case ParagraphStyleSetting::BaseWritingDirection: baseWritingDirection_.reset(); break;
    case ParagraphStyleSetting::MinimumLineSpacing: minimumLineSpacing_.reset(); break;
    }
}

} // namespace quill::platform::graphics
