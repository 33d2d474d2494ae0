/*
 * Supplies the built-in part of the font catalogue as a constant table and turns its rows into
 * FontFace values without files. Each row combines one class with trait bits, which is what
 * descriptor matching scores. Row order is data as well: the merge keeps these faces ahead of
 * installed ones, and the earliest face wins a tied score. With no family, name or traits asked,
 * Helvetica scores (0,0,0) in first place and is chosen. Weight itself is not stored, so Helvetica
 * and Helvetica-Light have equal traits and only their order makes the former the default.
 */
#include "platform/graphics/FontCatalogue.h"

#include <array>
#include <cstdint>

namespace quill::platform::graphics {

namespace {

// One row of the table. Plain pointers to string literals let the whole table be a compile-time
// constant; std::string members would not allow that for names long enough to need the heap.
struct BuiltInFace {
    // Rows of one family must spell this alike apart from ASCII case, or the catalogue splits them
    // into two families.
    const char* family;
    // The key by which an installed font finds its row and lends its file. Two rows with the same
    // name would both be listed, but a lookup by name would reach only the first.
    const char* fontName;
    // One class combined with any of the trait masks below, for example Sans | M | BI for
    // Cousine-BoldItalic.
    std::uint32_t traits;
};

// Oblique faces carry this as well, in line with the installed fonts, where any slant other than
// roman counts as italic.
constexpr std::uint32_t I = FontTrait::Italic;
// Semibold and demibold rows carry this, matching the demibold threshold used for installed fonts;
// medium rows such as HelveticaNeue-Medium do not.
constexpr std::uint32_t B = FontTrait::Bold;
// A family may lack such a row. Among these faces, asking Didot for bold italic leaves Didot-Bold
// and Didot-Italic each one trait short, and Didot-Bold wins by coming first.
constexpr std::uint32_t BI = FontTrait::Bold | FontTrait::Italic;
// Keeps condensed faces from standing in for normal ones: asking Helvetica Neue for bold scores
// HelveticaNeue-Bold (0,0,0) but HelveticaNeue-CondensedBold (0,0,1) for the shape nobody asked
// for.
constexpr std::uint32_t C = FontTrait::Condensed;
// Asked for alone, this leads to Courier, the first row that has it; together with the sans-serif
// class it leads to Cousine.
constexpr std::uint32_t M = FontTrait::MonoSpace;

// The class values fill one shared field that is compared as a whole, so a row must combine
// exactly one of them with its traits. Mixing two would yield a value that matches neither.
constexpr std::uint32_t Sans = FontClass::SansSerif;
// Asked for with no family or traits, a class gives its first plain row, which here is
// Palatino-Roman.
constexpr std::uint32_t OldStyle = FontClass::OldStyleSerif;
constexpr std::uint32_t Transitional = FontClass::TransitionalSerif;
constexpr std::uint32_t Modern = FontClass::ModernSerif;
// Asking for this class alone gives Courier rather than American Typewriter: being fixed-width
// costs nothing in the score, and Courier comes first.
constexpr std::uint32_t Slab = FontClass::SlabSerif;
constexpr std::uint32_t Ornamental = FontClass::Ornamental;
constexpr std::uint32_t Script = FontClass::Script;

// The common families and their faces, so that a family and traits give the same face name on
// every machine. Each family's regular face comes first; Helvetica comes first of all, as the
// face a match falls back to.
constexpr std::array kBuiltInFaces = std::to_array<BuiltInFace>({
    {"Helvetica", "Helvetica", Sans},
    {"Helvetica", "Helvetica-Bold", Sans | B},
    {"Helvetica", "Helvetica-Oblique", Sans | I},
    {"Helvetica", "Helvetica-BoldOblique", Sans | BI},
    {"Helvetica", "Helvetica-Light", Sans},
    {"Helvetica", "Helvetica-LightOblique", Sans | I},

    {"Helvetica Neue", "HelveticaNeue", Sans},
    {"Helvetica Neue", "HelveticaNeue-Bold", Sans | B},
    {"Helvetica Neue", "HelveticaNeue-Italic", Sans | I},
    {"Helvetica Neue", "HelveticaNeue-BoldItalic", Sans | BI},
    {"Helvetica Neue", "HelveticaNeue-Light", Sans},
    {"Helvetica Neue", "HelveticaNeue-LightItalic", Sans | I},
    {"Helvetica Neue", "HelveticaNeue-Medium", Sans},
    {"Helvetica Neue", "HelveticaNeue-MediumItalic", Sans | I},
    {"Helvetica Neue", "HelveticaNeue-Thin", Sans},
    {"Helvetica Neue", "HelveticaNeue-ThinItalic", Sans | I},
    {"Helvetica Neue", "HelveticaNeue-UltraLight", Sans},
    {"Helvetica Neue", "HelveticaNeue-UltraLightItalic", Sans | I},
    {"Helvetica Neue", "HelveticaNeue-CondensedBold", Sans | B | C},
    {"Helvetica Neue", "HelveticaNeue-CondensedBlack", Sans | B | C},

    {"Arial", "ArialMT", Sans},
    {"Arial", "Arial-BoldMT", Sans | B},
    {"Arial", "Arial-ItalicMT", Sans | I},
    {"Arial", "Arial-BoldItalicMT", Sans | BI},

    {"Times New Roman", "TimesNewRomanPSMT", Transitional},
    {"Times New Roman", "TimesNewRomanPS-BoldMT", Transitional | B},
    {"Times New Roman", "TimesNewRomanPS-ItalicMT", Transitional | I},
    {"Times New Roman", "TimesNewRomanPS-BoldItalicMT", Transitional | BI},

    {"Times", "Times-Roman", Transitional},
    {"Times", "Times-Bold", Transitional | B},
    {"Times", "Times-Italic", Transitional | I},
    {"Times", "Times-BoldItalic", Transitional | BI},

    {"Georgia", "Georgia", Transitional},
    {"Georgia", "Georgia-Bold", Transitional | B},
    {"Georgia", "Georgia-Italic", Transitional | I},
    {"Georgia", "Georgia-BoldItalic", Transitional | BI},

    {"Courier", "Courier", Slab | M},
    {"Courier", "Courier-Bold", Slab | M | B},
    {"Courier", "Courier-Oblique", Slab | M | I},
    {"Courier", "Courier-BoldOblique", Slab | M | BI},

    {"Courier New", "CourierNewPSMT", Slab | M},
    {"Courier New", "CourierNewPS-BoldMT", Slab | M | B},
    {"Courier New", "CourierNewPS-ItalicMT", Slab | M | I},
    {"Courier New", "CourierNewPS-BoldItalicMT", Slab | M | BI},

    {"Verdana", "Verdana", Sans},
    {"Verdana", "Verdana-Bold", Sans | B},
    {"Verdana", "Verdana-Italic", Sans | I},
    {"Verdana", "Verdana-BoldItalic", Sans | BI},

    {"Avenir", "Avenir-Book", Sans},
    {"Avenir", "Avenir-Roman", Sans},
    {"Avenir", "Avenir-Light", Sans},
    {"Avenir", "Avenir-Medium", Sans},
    {"Avenir", "Avenir-Heavy", Sans | B},
    {"Avenir", "Avenir-Black", Sans | B},
    {"Avenir", "Avenir-BookOblique", Sans | I},
    {"Avenir", "Avenir-Oblique", Sans | I},
    {"Avenir", "Avenir-LightOblique", Sans | I},
    {"Avenir", "Avenir-MediumOblique", Sans | I},
    {"Avenir", "Avenir-HeavyOblique", Sans | BI},
    {"Avenir", "Avenir-BlackOblique", Sans | BI},

    {"Avenir Next", "AvenirNext-Regular", Sans},
    {"Avenir Next", "AvenirNext-Bold", Sans | B},
    {"Avenir Next", "AvenirNext-Italic", Sans | I},
    {"Avenir Next", "AvenirNext-BoldItalic", Sans | BI},
    {"Avenir Next", "AvenirNext-UltraLight", Sans},
    {"Avenir Next", "AvenirNext-Medium", Sans},
    {"Avenir Next", "AvenirNext-MediumItalic", Sans | I},
    {"Avenir Next", "AvenirNext-DemiBold", Sans | B},
    {"Avenir Next", "AvenirNext-DemiBoldItalic", Sans | BI},
    {"Avenir Next", "AvenirNext-Heavy", Sans | B},
    {"Avenir Next", "AvenirNext-HeavyItalic", Sans | BI},

    {"Cousine", "Cousine", Sans | M},
    {"Cousine", "Cousine-Bold", Sans | M | B},
    {"Cousine", "Cousine-Italic", Sans | M | I},
    {"Cousine", "Cousine-BoldItalic", Sans | M | BI},

    {"Menlo", "Menlo-Regular", Sans | M},
    {"Menlo", "Menlo-Bold", Sans | M | B},
    {"Menlo", "Menlo-Italic", Sans | M | I},
    {"Menlo", "Menlo-BoldItalic", Sans | M | BI},

    {"Palatino", "Palatino-Roman", OldStyle},
    {"Palatino", "Palatino-Bold", OldStyle | B},
    {"Palatino", "Palatino-Italic", OldStyle | I},
    {"Palatino", "Palatino-BoldItalic", OldStyle | BI},

    {"Baskerville", "Baskerville", Transitional},
    {"Baskerville", "Baskerville-Bold", Transitional | B},
    {"Baskerville", "Baskerville-Italic", Transitional | I},
    {"Baskerville", "Baskerville-BoldItalic", Transitional | BI},
    {"Baskerville", "Baskerville-SemiBold", Transitional | B},
    {"Baskerville", "Baskerville-SemiBoldItalic", Transitional | BI},

    {"Cochin", "Cochin", OldStyle},
    {"Cochin", "Cochin-Bold", OldStyle | B},
    {"Cochin", "Cochin-Italic", OldStyle | I},
    {"Cochin", "Cochin-BoldItalic", OldStyle | BI},

    {"Trebuchet MS", "TrebuchetMS", Sans},
    {"Trebuchet MS", "TrebuchetMS-Bold", Sans | B},
    {"Trebuchet MS", "TrebuchetMS-Italic", Sans | I},
    {"Trebuchet MS", "Trebuchet-BoldItalic", Sans | BI},

    {"Gill Sans", "GillSans", Sans},
    {"Gill Sans", "GillSans-Bold", Sans | B},
    {"Gill Sans", "GillSans-Italic", Sans | I},
    {"Gill Sans", "GillSans-BoldItalic", Sans | BI},
    {"Gill Sans", "GillSans-Light", Sans},
    {"Gill Sans", "GillSans-LightItalic", Sans | I},
    {"Gill Sans", "GillSans-SemiBold", Sans | B},
    {"Gill Sans", "GillSans-SemiBoldItalic", Sans | BI},
    {"Gill Sans", "GillSans-UltraBold", Sans | B},

    {"American Typewriter", "AmericanTypewriter", Slab},
    {"American Typewriter", "AmericanTypewriter-Bold", Slab | B},
    {"American Typewriter", "AmericanTypewriter-Light", Slab},
    {"American Typewriter", "AmericanTypewriter-Semibold", Slab | B},
    {"American Typewriter", "AmericanTypewriter-Condensed", Slab | C},
    {"American Typewriter", "AmericanTypewriter-CondensedBold", Slab | B | C},
    {"American Typewriter", "AmericanTypewriter-CondensedLight", Slab | C},

    {"Optima", "Optima-Regular", Sans},
    {"Optima", "Optima-Bold", Sans | B},
    {"Optima", "Optima-Italic", Sans | I},
    {"Optima", "Optima-BoldItalic", Sans | BI},
    {"Optima", "Optima-ExtraBlack", Sans | B},

    {"Futura", "Futura-Medium", Sans},
    {"Futura", "Futura-Bold", Sans | B},
    {"Futura", "Futura-MediumItalic", Sans | I},
    {"Futura", "Futura-CondensedMedium", Sans | C},
    {"Futura", "Futura-CondensedExtraBold", Sans | B | C},

    {"Hoefler Text", "HoeflerText-Regular", OldStyle},
    {"Hoefler Text", "HoeflerText-Black", OldStyle | B},
    {"Hoefler Text", "HoeflerText-Italic", OldStyle | I},
    {"Hoefler Text", "HoeflerText-BlackItalic", OldStyle | BI},

    {"Didot", "Didot", Modern},
    {"Didot", "Didot-Bold", Modern | B},
    {"Didot", "Didot-Italic", Modern | I},

    {"Snell Roundhand", "SnellRoundhand", Script},
    {"Snell Roundhand", "SnellRoundhand-Bold", Script | B},
    {"Snell Roundhand", "SnellRoundhand-Black", Script | B},

    {"Noteworthy", "Noteworthy-Light", Script},
    {"Noteworthy", "Noteworthy-Bold", Script | B},

    {"Marker Felt", "MarkerFelt-Thin", Script},
    {"Marker Felt", "MarkerFelt-Wide", Script | B},

    {"Chalkboard SE", "ChalkboardSE-Regular", Script},
    {"Chalkboard SE", "ChalkboardSE-Bold", Script | B},
    {"Chalkboard SE", "ChalkboardSE-Light", Script},

    {"Papyrus", "Papyrus", Ornamental},
    {"Papyrus", "Papyrus-Condensed", Ornamental | C},
});

} // namespace

// Builds a fresh list on each call, in table order, which the merge then extends. That order must
// survive, since it decides each family's default face and the winner of tied matches.
std::vector<FontFace> FontCatalogue::builtInFaces()
{
    std::vector<FontFace> faces;
    faces.reserve(kBuiltInFaces.size());
    // The names are copied into owned strings. The empty path marks a face that has no file yet,
    // and the merge tests for exactly that before filling in path and index; until then, small
    // capitals read as false and metrics as nullopt.
    for (const BuiltInFace& face : kBuiltInFaces)
        faces.push_back(FontFace{face.family, face.fontName, face.traits, {}, 0});
    return faces;
}

} // namespace quill::platform::graphics
