#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/UIFont.h"

#include <cstddef>
#include <cstdint>
#include <future>
#include <optional>
#include <string>
#include <string_view>

namespace quill {

// The rich-text model's description of a font: family, face name, size and traits. The HTML
// side describes text fonts with it, turns it into a platform font for the attributed string
// (newMatchingFont) and turns a platform font back into CSS (fontDescriptorForCTFont, then
// cssStyleRepresentation).
//
// Sizes: applying font attributes adds FONTSIZEOFFSET (6) points, so a descriptor made from a
// 12-point font says 18, which the HTML writer writes as 18px; the element tree takes 6 off CSS
// sizes on the way in.
class RivletFontDescriptor {
public:
    using UIFont = platform::graphics::UIFont;
    using UIFontDescriptor = platform::graphics::UIFontDescriptor;

    static constexpr std::int32_t SizeOffset = 6;

    RivletFontDescriptor() = default;
    // A descriptor of a platform font (initWithCTFont): its attributes, 6 points larger; the
    // family is the face name when the face name marks a weight or style variant ("-light",
    // "-bold", ...), so such a face travels as a family of its own; a transformed font is italic.
    explicit RivletFontDescriptor(const UIFont& font);
    // A descriptor from font attributes (initWithFontAttributes, initWithCTFontDescriptor).
    explicit RivletFontDescriptor(const UIFontDescriptor& attributes);

    static RivletFontDescriptor fontDescriptorForCTFont(const UIFont& font) { return RivletFontDescriptor(font); }
    static RivletFontDescriptor fontDescriptorWithFontAttributes(const UIFontDescriptor& attributes)
    {
        return RivletFontDescriptor(attributes);
    }

    // Applies font attributes: names and traits from the attributes, the size plus 6 when one is
    // given; nullptr (no attributes) clears the traits and the class.
    void setFontAttributes(const UIFontDescriptor* attributes);
    // The attributes back: family, face name, size, the trait word when not 0, small capitals.
    UIFontDescriptor fontAttributes() const;

    const std::optional<std::string>& fontFamily() const { return fontFamily_; }
    void setFontFamily(std::optional<std::string> family) { fontFamily_ = std::move(family); }
    const std::optional<std::string>& fontName() const { return fontName_; }
    void setFontName(std::optional<std::string> name) { fontName_ = std::move(name); }
    double pointSize() const { return pointSize_; }
    void setPointSize(double size) { pointSize_ = size; }
    std::int32_t FONTSIZEOFFSET() const { return sizeOffset_; }
    bool smallCapsFeature() const { return smallCaps_; }
    void setSmallCapsFeature(bool on) { smallCaps_ = on; }

    // Trait bits without the class, and the class bits (the top four).
    std::uint32_t stylisticTraits() const { return traits_; }
    void setStylisticTraits(std::uint32_t traits) { traits_ = traits; }
    std::uint32_t stylisticClass() const { return class_; }
    // Also clears the family, which a class asks to be chosen afresh.
    void setStylisticClass(std::uint32_t stylisticClass);
    std::uint32_t symbolicTraits() const { return traits_ | class_; }
    void setSymbolicTraits(std::uint32_t symbolicTraits);

    bool boldTrait() const { return trait(platform::graphics::FontTrait::Bold); }
    void setBoldTrait(bool on) { setTrait(platform::graphics::FontTrait::Bold, on); }
    bool italicTrait() const { return trait(platform::graphics::FontTrait::Italic); }
    void setItalicTrait(bool on) { setTrait(platform::graphics::FontTrait::Italic, on); }
    bool expandedTrait() const { return trait(platform::graphics::FontTrait::Expanded); }
    void setExpandedTrait(bool on) { setTrait(platform::graphics::FontTrait::Expanded, on); }
    bool condensedTrait() const { return trait(platform::graphics::FontTrait::Condensed); }
    void setCondensedTrait(bool on) { setTrait(platform::graphics::FontTrait::Condensed, on); }
    bool monospaceTrait() const { return trait(platform::graphics::FontTrait::MonoSpace); }
    void setMonospaceTrait(bool on) { setTrait(platform::graphics::FontTrait::MonoSpace, on); }
    bool verticalTrait() const { return trait(platform::graphics::FontTrait::Vertical); }
    void setVerticalTrait(bool on) { setTrait(platform::graphics::FontTrait::Vertical, on); }
    bool UIoptimizedTrait() const { return trait(platform::graphics::FontTrait::UIOptimized); }
    void setUIoptimizedTrait(bool on) { setTrait(platform::graphics::FontTrait::UIOptimized, on); }

    // The platform font for the descriptor, made once per distinct descriptor and cached; an
    // italic descriptor whose font has no italic design gets a slanted copy. Nullopt only when
    // the machine knows no font at all.
    std::optional<UIFont> newMatchingFont() const;

    // "font-family:'face','family';" (or the family alone), "font-size:Npx;", then
    // "font-style:italic;" and "font-weight:bold;" as they apply. Names are written as CSS
    // string contents, so that no name can end its string.
    std::string cssStyleRepresentation() const;

    // Whether small capitals come from the font itself: a small-capitals face is registered for
    // (family, bold, italic), or the matching font offers the feature.
    bool supportsNativeSmallCaps() const;

    // "<RivletFontDescriptor name='…' family='…' size:N attributes= bold, italic>", for debugging.
    std::string description() const;

    // The archived form: "FontName", "FontFamily", "BoldTrait" and "ItalicTrait" only.
    platform::foundation::Dictionary archive() const;
    static RivletFontDescriptor fromArchive(const platform::foundation::Dictionary& archive);

    // Equal size, class and traits, and equal face and family names (or both absent).
    friend bool operator==(const RivletFontDescriptor& a, const RivletFontDescriptor& b);
    // 31 x (31 x (31 x size + traits) + hash(face name)) + hash(family) + 6464647, with the size
    // truncated to an unsigned integer.
    std::uint64_t hash() const;

    // The override table: the face to use for (family, bold, italic), and the small-capitals face.
    // Filled at first use from the built-in and installed faces (for each family and pair of
    // traits, the shortest face name); the setters add to it or replace an entry.
    static void setOverrideFontName(std::string_view fontName, std::string_view fontFamily, bool bold, bool italic);
    static std::optional<std::string> overrideFontName(std::string_view fontFamily, bool bold, bool italic);
    static void setSmallCapsFontName(std::string_view fontName, std::string_view fontFamily, bool bold, bool italic);
    static std::optional<std::string> smallCapsFontName(std::string_view fontFamily, bool bold, bool italic);
    // Adds the entries of an overrides list: dictionaries with "FontFamily", "OverrideFontName",
    // "Bold", "Italic" and "SmallCaps" (true puts the entry among the small-capitals faces).
    // Entries without a family or face name are skipped.
    static void loadFontOverrides(const platform::foundation::Array& entries);
    // Computes, on a background thread, the shortest face name of every installed (family, bold,
    // italic) and adds those the table does not have yet. The future is ready when it is done.
    static std::shared_future<void> asyncPreloadFontLookupTable();

    // The family matched when nothing else matches; "Helvetica" until changed.
    static std::string fallbackFontFamily();
    // Fails for an empty name and for a family the machine does not have.
    static bool setFallbackFontFamily(std::string_view family, platform::foundation::Error* error);

private:
    bool trait(std::uint32_t bit) const { return (traits_ & bit) != 0; }
    void setTrait(std::uint32_t bit, bool on) { traits_ = on ? traits_ | bit : traits_ & ~bit; }
    std::optional<UIFont> makeMatchingFont() const;

    std::optional<std::string> fontFamily_;
    std::optional<std::string> fontName_;
    double pointSize_ = 0;
    std::uint32_t traits_ = 0;
    std::uint32_t class_ = 0;
    std::int32_t sizeOffset_ = 0;
    bool smallCaps_ = false;
};

} // namespace quill

template <>
struct std::hash<quill::RivletFontDescriptor> {
    std::size_t operator()(const quill::RivletFontDescriptor& d) const { return static_cast<std::size_t>(d.hash()); }
};
