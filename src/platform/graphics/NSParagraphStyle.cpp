#include "platform/graphics/NSParagraphStyle.h"

namespace quill::platform::graphics {

bool NSParagraphStyle::hasSetting(ParagraphStyleSetting setting) const
{
    switch (setting) {
    case ParagraphStyleSetting::Alignment: return alignment_.has_value();
    case ParagraphStyleSetting::FirstLineHeadIndent: return firstLineHeadIndent_.has_value();
    case ParagraphStyleSetting::HeadIndent: return headIndent_.has_value();
    case ParagraphStyleSetting::TailIndent: return tailIndent_.has_value();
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
    return false;
}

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
