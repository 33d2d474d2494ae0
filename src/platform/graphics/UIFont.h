#pragma once

#include "platform/foundation/Object.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::graphics {

// Symbolic trait bits of a font. The top four bits hold the font's class (FontClass).
namespace FontTrait {
inline constexpr std::uint32_t Italic = 0x1;
inline constexpr std::uint32_t Bold = 0x2;
inline constexpr std::uint32_t Expanded = 0x20;
inline constexpr std::uint32_t Condensed = 0x40;
inline constexpr std::uint32_t MonoSpace = 0x400;
inline constexpr std::uint32_t Vertical = 0x800;
inline constexpr std::uint32_t UIOptimized = 0x1000;
inline constexpr std::uint32_t ClassMask = 0xF0000000u;
} // namespace FontTrait

// The class of a font's design, kept in the top four bits of its symbolic traits.
namespace FontClass {
inline constexpr std::uint32_t Unknown = 0;
inline constexpr std::uint32_t OldStyleSerif = 1u << 28;
inline constexpr std::uint32_t TransitionalSerif = 2u << 28;
inline constexpr std::uint32_t ModernSerif = 3u << 28;
inline constexpr std::uint32_t ClarendonSerif = 4u << 28;
inline constexpr std::uint32_t SlabSerif = 5u << 28;
inline constexpr std::uint32_t FreeformSerif = 7u << 28;
inline constexpr std::uint32_t SansSerif = 8u << 28;
inline constexpr std::uint32_t Ornamental = 9u << 28;
inline constexpr std::uint32_t Script = 10u << 28;
inline constexpr std::uint32_t Symbolic = 12u << 28;
} // namespace FontClass

// An affine transformation applied to a font's glyphs (a, b, c, d, tx, ty).
struct FontMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    bool isIdentity() const { return *this == FontMatrix{}; }
    friend bool operator==(const FontMatrix&, const FontMatrix&) = default;
};

// What to look for when asking for a font: the attributes of a font description. Absent
// names and a zero trait word ask for nothing in particular.
struct UIFontDescriptor {
    std::optional<std::string> familyName;
    std::optional<std::string> fontName; // the face's PostScript name
    std::optional<double> pointSize;
    std::uint32_t symbolicTraits = 0; // trait bits and class bits
    bool smallCaps = false;           // the small-capitals feature is asked for (or is on)
    FontMatrix matrix;

    friend bool operator==(const UIFontDescriptor&, const UIFontDescriptor&) = default;
};

// Which attributes of a descriptor a match must agree on.
namespace FontMatch {
inline constexpr unsigned Traits = 1u << 0;   // every asked trait bit, and the class when asked
inline constexpr unsigned Family = 1u << 1;   // the family name
inline constexpr unsigned Features = 1u << 2; // the small-capitals feature
} // namespace FontMatch

// The vertical metrics of a font at its size, in points: the ascent above the baseline, the
// descent below it (positive) and the gap between lines.
struct UIFontMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;
};

// A font: family name, face (PostScript) name, size in points, symbolic traits, a glyph
// matrix and whether small capitals are on. The value keeps the names it was made with, so a
// font that no face of this machine provides still carries its document's names; drawing
// substitutes an installed face later. Fonts compare by value, also as attribute values.
class UIFont : public foundation::Object {
public:
    UIFont(std::string familyName, std::string fontName, double pointSize, std::uint32_t symbolicTraits = 0);

    // The face of that PostScript name, or else the regular face of the family of that name
    // (both compared without regard to ASCII case); nullopt when the machine knows neither.
    static std::optional<UIFont> fontWithName(std::string_view name, double size);

    // As fontWithName, but a name that is not known still gives a font of that name (family
    // and face both the name) with `traitsWhenUnknown`, so that the name survives a save.
    static UIFont createWithName(std::string_view name, double size, std::uint32_t traitsWhenUnknown = 0);

    // The best font for a descriptor: the face it names when it names a known one; otherwise
    // among the faces that agree on the `mandatory` attributes (FontMatch bits), the one that
    // agrees best on family and traits, the earliest in catalogue order on a tie. The result
    // has the descriptor's matrix, and small capitals on when asked for and offered by the face.
    // Nullopt when no face agrees on the mandatory attributes.
    static std::optional<UIFont> fontWithDescriptor(const UIFontDescriptor& descriptor, double size,
                                                    unsigned mandatory = 0);

    // The regular face of the family fontconfig gives for "monospace" (the desktop's fixed-width
    // font); a font of that family name when the catalogue does not know it.
    static UIFont monospacedFont(double size);

    // Family names of every known face in first-appearance order (the built-in catalogue, then
    // the installed fonts).
    static std::vector<std::string> familyNames();
    // The face names of a family in catalogue order; empty for an unknown family.
    static std::vector<std::string> fontNamesForFamilyName(std::string_view familyName);
    // A descriptor (family, face name and traits; no size) of every known face, in catalogue order.
    static std::vector<UIFontDescriptor> availableFontDescriptors();

    const std::string& familyName() const { return familyName_; }
    const std::string& fontName() const { return fontName_; }
    double pointSize() const { return pointSize_; }
    std::uint32_t symbolicTraits() const { return symbolicTraits_; }
    const FontMatrix& matrix() const { return matrix_; }
    bool smallCaps() const { return smallCaps_; }

    // The slope of the face's design: 0 for upright faces and for faces this machine does not
    // know, a positive value for italic and oblique faces.
    double slantTrait() const;
    // Whether the face offers small capitals (read from the installed font file; false when
    // there is none).
    bool hasSmallCapsFeature() const;
    // The installed file that provides the face, empty when none does.
    std::string filePath() const;
    // The face's metrics at this size, read from the installed file; typical text-face
    // proportions (ascent 0.8, descent 0.2, no gap) when no readable file provides the face.
    UIFontMetrics lineMetrics() const;

    // Family, face name, size, traits, small capitals and matrix.
    UIFontDescriptor fontDescriptor() const;

    UIFont fontWithSize(double size) const;
    UIFont copyWithMatrix(const FontMatrix& matrix) const;
    UIFont copyWithSmallCaps(bool smallCaps) const;

    std::size_t hash() const override;
    friend bool operator==(const UIFont& a, const UIFont& b)
    {
        return a.familyName_ == b.familyName_ && a.fontName_ == b.fontName_ && a.pointSize_ == b.pointSize_ &&
               a.symbolicTraits_ == b.symbolicTraits_ && a.matrix_ == b.matrix_ && a.smallCaps_ == b.smallCaps_;
    }
    bool isEqual(const foundation::Object& other) const override
    {
        const UIFont* font = sameType(*this, other);
        return font && *font == *this;
    }

private:
    std::string familyName_;
    std::string fontName_;
    double pointSize_ = 0;
    std::uint32_t symbolicTraits_ = 0;
    FontMatrix matrix_;
    bool smallCaps_ = false;
};

} // namespace quill::platform::graphics

template <>
struct std::hash<quill::platform::graphics::UIFont> {
    std::size_t operator()(const quill::platform::graphics::UIFont& font) const { return font.hash(); }
};
