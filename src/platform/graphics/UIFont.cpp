/*
 * Creates font values from the shared font catalogue and answers questions about their faces. A
 * font stores names, size, traits, matrix and small capitals but no link to a catalogue face, so
 * slant, file path and metrics look the face up again by its stored name on each call. When that
 * lookup finds nothing, these queries return neutral or approximate values instead of failing. The
 * copy functions change one attribute of a copy and leave the original as it was.
 */
#include "platform/graphics/UIFont.h"

#include "platform/graphics/FontCatalogue.h"

#include <fontconfig/fontconfig.h>

#include <functional>

namespace quill::platform::graphics {

namespace {

// The slope that italic and oblique faces report; upright faces report 0.
constexpr double ItalicSlant = 0.2;

// Takes the names and traits from the catalogue's face, not from the request, so a name asked for
// in another case comes out in the catalogue's spelling.
UIFont fontOfFace(const FontFace& face, double size)
{
    return UIFont(face.familyName, face.fontName, size, face.symbolicTraits);
}

// Mixes one value into the running seed. The result depends on the order of the calls, so the same
// values fed in another order generally give another hash.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
}

} // namespace

UIFont::UIFont(std::string familyName, std::string fontName, double pointSize, std::uint32_t symbolicTraits)
    : familyName_(std::move(familyName)), fontName_(std::move(fontName)), pointSize_(pointSize),
      symbolicTraits_(symbolicTraits)
{
}

std::optional<UIFont> UIFont::fontWithName(std::string_view name, double size)
{
    if (const FontFace* face = FontCatalogue::shared().faceForName(name))
        return fontOfFace(*face, size);
    return std::nullopt;
}

UIFont UIFont::createWithName(std::string_view name, double size, std::uint32_t traitsWhenUnknown)
{
    if (auto font = fontWithName(name, size))
        return *font;
    // The given traits apply only here; a known face brings its own.
    return UIFont(std::string(name), std::string(name), size, traitsWhenUnknown);
}

UIFont UIFont::monospacedFont(double size)
{
    // Remains the answer if any fontconfig step below fails.
    std::string family = "monospace";
    if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("monospace"))) {
        // Both substitutions must run before FcFontMatch: the first applies the user's
        // configuration rules, the second fills in the defaults for what is still unset.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
            FcChar8* name = nullptr;
            // The string belongs to the matched pattern, so it is copied into family before that
            // pattern is destroyed.
            if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name && *name)
                family = reinterpret_cast<const char*>(name);
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return createWithName(family, size, FontTrait::MonoSpace);
}

std::optional<UIFont> UIFont::fontWithDescriptor(const UIFontDescriptor& descriptor, double size, unsigned mandatory)
{
    const FontCatalogue& catalogue = FontCatalogue::shared();
    const FontFace* face = catalogue.bestMatch(descriptor, mandatory);
    if (!face)
        return std::nullopt;
    // The size argument decides; the descriptor's own pointSize is not read here.
    UIFont font = fontOfFace(*face, size);
    font.matrix_ = descriptor.matrix;
    font.smallCaps_ = descriptor.smallCaps && catalogue.hasSmallCaps(*face);
    return font;
}

std::vector<std::string> UIFont::familyNames()
{
    return FontCatalogue::shared().familyNames();
}

std::vector<std::string> UIFont::fontNamesForFamilyName(std::string_view familyName)
{
    std::vector<std::string> names;
    for (const FontFace* face : FontCatalogue::shared().facesOfFamily(familyName))
        names.push_back(face->fontName);
    return names;
}

std::vector<UIFontDescriptor> UIFont::availableFontDescriptors()
{
    std::vector<UIFontDescriptor> descriptors;
    const auto& faces = FontCatalogue::shared().faces();
    descriptors.reserve(faces.size());
    for (const FontFace& face : faces) {
        // Point size, matrix and small capitals keep their defaults, as they belong to a font in
        // use and not to a face.
        UIFontDescriptor descriptor;
        descriptor.familyName = face.familyName;
        descriptor.fontName = face.fontName;
        descriptor.symbolicTraits = face.symbolicTraits;
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

double UIFont::slantTrait() const
{
    const FontFace* face = FontCatalogue::shared().faceNamed(fontName_);
    // The catalogue's traits decide, not the font's own: a font created with the italic bit under
    // an unknown name still reports 0.
    return face && (face->symbolicTraits & FontTrait::Italic) ? ItalicSlant : 0.0;
}

bool UIFont::hasSmallCapsFeature() const
{
    const FontCatalogue& catalogue = FontCatalogue::shared();
    const FontFace* face = catalogue.faceNamed(fontName_);
    // Tells whether the face offers the feature, not whether this font has it switched on.
    return face && catalogue.hasSmallCaps(*face);
}

std::string UIFont::filePath() const
{
    const FontFace* face = FontCatalogue::shared().faceNamed(fontName_);
    return face ? face->filePath : std::string();
}

UIFontMetrics UIFont::lineMetrics() const
{
    const FontCatalogue& catalogue = FontCatalogue::shared();
    const FontFace* face = catalogue.faceNamed(fontName_);
    const std::optional<FontFileMetrics> metrics = face ? catalogue.metrics(*face) : std::nullopt;
    // Reached both when the face is unknown and when its metrics cannot be had. A 12-point font
    // then gets an ascent of 9.6 and a descent of 2.4.
    if (!metrics)
        return {pointSize_ * 0.8, pointSize_ * 0.2, 0};
    // The catalogue's metrics are fractions of the font size: an ascent of 0.75 gives 9 points at
    // size 12. The glyph matrix is not applied.
    return {pointSize_ * metrics->ascent, pointSize_ * metrics->descent, pointSize_ * metrics->lineGap};
}

UIFontDescriptor UIFont::fontDescriptor() const
{
    UIFontDescriptor descriptor;
    descriptor.familyName = familyName_;
    descriptor.fontName = fontName_;
    descriptor.pointSize = pointSize_;
    descriptor.symbolicTraits = symbolicTraits_;
    descriptor.smallCaps = smallCaps_;
    descriptor.matrix = matrix_;
    return descriptor;
}

UIFont UIFont::fontWithSize(double size) const
{
    UIFont font = *this;
    font.pointSize_ = size;
    return font;
}

UIFont UIFont::copyWithMatrix(const FontMatrix& matrix) const
{
    UIFont font = *this;
    font.matrix_ = matrix;
    return font;
}

UIFont UIFont::copyWithSmallCaps(bool smallCaps) const
{
    UIFont font = *this;
    // Set as asked, without checking that the face offers small capitals; fontWithDescriptor does
    // check.
    font.smallCaps_ = smallCaps;
    return font;
}

// Covers the same fields as operator==, so equal fonts hash alike. A field added here must also
// take part in the comparison, or equal fonts could land in different buckets of a hash table.
std::size_t UIFont::hash() const
{
    std::size_t seed = std::hash<std::string>{}(familyName_);
    combine(seed, std::hash<std::string>{}(fontName_));
    combine(seed, std::hash<double>{}(pointSize_));
    combine(seed, symbolicTraits_);
    for (double v : {matrix_.a, matrix_.b, matrix_.c, matrix_.d, matrix_.tx, matrix_.ty})
        combine(seed, std::hash<double>{}(v));
    combine(seed, smallCaps_);
    return seed;
}

} // namespace quill::platform::graphics
