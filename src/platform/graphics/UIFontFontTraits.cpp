#include "platform/graphics/UIFontFontTraits.h"

namespace quill::platform::graphics {

namespace {

// The font's descriptor with `traits` added; the match must keep the family and have every
// trait the descriptor then asks for.
std::optional<UIFont> withTraitsAdded(const UIFont& font, std::uint32_t traits)
{
    UIFontDescriptor descriptor = font.fontDescriptor();
    descriptor.symbolicTraits |= traits;
    return UIFont::fontWithDescriptor(descriptor, font.pointSize(), FontMatch::Family | FontMatch::Traits);
}

} // namespace

std::optional<UIFont> boldFont(const UIFont& font)
{
    return withTraitsAdded(font, FontTrait::Bold);
}

std::optional<UIFont> italicFont(const UIFont& font)
{
    return withTraitsAdded(font, FontTrait::Italic);
}

std::optional<UIFont> boldItalicFont(const UIFont& font)
{
    return withTraitsAdded(font, FontTrait::Bold | FontTrait::Italic);
}

} // namespace quill::platform::graphics
