/*
 * Finds bold, italic and bold-italic variants of a UIFont and builds fonts from a name plus wanted
 * traits. Trait changes meet in withTraitsAdded, which asks UIFont for a family and trait match.
 * The name-based path first turns the given name into a PostScript name, then loads that face at
 * the real size, and asks for a variant only when a wanted trait is lacking. Failed lookups travel
 * back as nullopt.
 */
#include "platform/graphics/UIFontFontTraits.h"

namespace quill::platform::graphics {

namespace {

// The font's descriptor with `traits` added; the match must keep the family and have every
// trait the descriptor then asks for.
std::optional<UIFont> withTraitsAdded(const UIFont& font, std::uint32_t traits)
{
    UIFontDescriptor descriptor = font.fontDescriptor();
    // OR keeps the traits already present, so asking an italic face for bold requests bold italic.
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

std::optional<std::string> postscriptNameFromFullName(std::string_view name)
{
    auto font = UIFont::fontWithName(name, 1);
    if (!font)
        return std::nullopt;
    return font->fontName();
}

std::optional<UIFont> fontWithName(std::string_view name, double size, bool boldTrait, bool italicTrait)
{
    auto postscript = postscriptNameFromFullName(name);
    if (!postscript)
        return std::nullopt;
    auto font = UIFont::fontWithName(*postscript, size);
    if (!font)
        return std::nullopt;
    std::uint32_t traits = (boldTrait ? FontTrait::Bold : 0) | (italicTrait ? FontTrait::Italic : 0);
    // With no trait asked, or all of them present, the loaded face is the answer and no family
    // match is needed. A bold-italic face asked for bold alone therefore stays bold italic.
    if (!traits || (font->symbolicTraits() & traits) == traits)
        return font;
    return withTraitsAdded(*font, traits);
}

std::optional<UIFont> fontWithBoldTrait(const UIFont& font, bool boldTrait, bool italicTrait, double size)
{
    return fontWithName(font.fontName(), size, boldTrait, italicTrait);
}

std::optional<UIFont> fontWithBoldTrait(const UIFont& font, bool boldTrait, bool italicTrait)
{
    return fontWithBoldTrait(font, boldTrait, italicTrait, font.pointSize());
}

bool isBold(const UIFont& font) { return (font.symbolicTraits() & FontTrait::Bold) != 0; }
bool isItalic(const UIFont& font) { return (font.symbolicTraits() & FontTrait::Italic) != 0; }

} // namespace quill::platform::graphics
