/*
 * Builds the list of known font faces and answers lookups and descriptor matches from it.
 * Installed fonts come from fontconfig as patterns, are reduced to faces, sorted, and merged
 * behind the built-in faces; the constructor then indexes the result by lower-case name and
 * family. Lookups return pointers into that list, which does not change after construction, so
 * they last as long as the catalogue. Facts that need a font file opened are read on demand and
 * cached under a mutex, which is why const methods can still write.
 */
#include "platform/graphics/FontCatalogue.h"

#include "platform/graphics/FontFile.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <tuple>

namespace quill::platform::graphics {

namespace {

// Folds A-Z only and leaves other bytes alone, so the result does not depend on the locale and
// UTF-8 names stay intact. Index keys and lookups must both go through it.
std::string lowerASCII(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Traits that make a face something other than a family's plain one. MonoSpace is left out, so a
// fixed-width regular face still counts as regular.
constexpr std::uint32_t ShapeTraits = FontTrait::Bold | FontTrait::Italic | FontTrait::Condensed | FontTrait::Expanded;

// One installed face with the facts its place in the sorted list depends on.
struct InstalledFace {
    FontFace face;
    int weight = FC_WEIGHT_REGULAR;
    int width = FC_WIDTH_NORMAL;
    int slant = FC_SLANT_ROMAN;
};

// Returns a copy because fontconfig's string belongs to the pattern and goes away with the font
// set. An empty string counts as absent.
std::optional<std::string> patternString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value || !*value)
        return std::nullopt;
    return std::string(reinterpret_cast<const char*>(value));
}

// The fallback also covers a property of an unsuitable type, such as the weight range of a
// variable font.
int patternInteger(FcPattern* pattern, const char* object, int fallback)
{
    int value = fallback;
    if (FcPatternGetInteger(pattern, object, 0, &value) != FcResultMatch)
        return fallback;
    return value;
}

std::optional<InstalledFace> installedFace(FcPattern* pattern)
{
    // Bitmap-only fonts are dropped; a pattern that does not say is taken as scalable.
    FcBool scalable = FcTrue;
    if (FcPatternGetBool(pattern, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
        return std::nullopt;
    auto family = patternString(pattern, FC_FAMILY);
    auto file = patternString(pattern, FC_FILE);
    if (!family || !file)
        return std::nullopt;
    InstalledFace installed;
    installed.face.familyName = *family;
    installed.face.filePath = *file;
    installed.face.faceIndex = patternInteger(pattern, FC_INDEX, 0);
    // Opening the file is the slower way to the name, so it is tried only when fontconfig gives
    // none. A face without a name is dropped, since merging and lookup depend on it.
    auto name = patternString(pattern, FC_POSTSCRIPT_NAME);
    if (!name)
        name = postScriptNameOfFontFile(installed.face.filePath, installed.face.faceIndex);
    if (!name)
        return std::nullopt;
    installed.face.fontName = *name;

    installed.weight = patternInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    installed.width = patternInteger(pattern, FC_WIDTH, FC_WIDTH_NORMAL);
    installed.slant = patternInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    std::uint32_t traits = 0;
    // Demibold and heavier count as bold, while medium does not. No class bits are set in this
    // function; only the traits below are derived.
    if (installed.weight >= FC_WEIGHT_DEMIBOLD)
        traits |= FontTrait::Bold;
    if (installed.slant != FC_SLANT_ROMAN)
        traits |= FontTrait::Italic;
    if (patternInteger(pattern, FC_SPACING, FC_PROPORTIONAL) >= FC_MONO)
        traits |= FontTrait::MonoSpace;
    if (installed.width < FC_WIDTH_NORMAL)
        traits |= FontTrait::Condensed;
    else if (installed.width > FC_WIDTH_NORMAL)
        traits |= FontTrait::Expanded;
    installed.face.symbolicTraits = traits;
    return installed;
}

} // namespace

// The indexes hold positions in faces_, not pointers. When names repeat, try_emplace keeps the
// first face for lookup by name, though the later one is still listed in its family. The first
// spelling of a family is the one reported.
FontCatalogue::FontCatalogue(std::vector<FontFace> faces) : faces_(std::move(faces))
{
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        byName_.try_emplace(lowerASCII(faces_[i].fontName), i);
        auto [family, added] = byFamily_.try_emplace(lowerASCII(faces_[i].familyName));
        if (added)
            familyNames_.push_back(faces_[i].familyName);
        family->second.push_back(i);
    }
}

// Fonts installed after the first call are not seen until the process restarts.
const FontCatalogue& FontCatalogue::shared()
{
    // Made once, under the guard of a function-local static; read-only afterwards.
    static const FontCatalogue catalogue(merge(builtInFaces(), installedFaces()));
    return catalogue;
}

std::vector<FontFace> FontCatalogue::installedFaces()
{
    std::vector<InstalledFace> list;
    // This configuration is private to the call and owned by it, so it is destroyed below once the
    // faces have been copied out.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return {};
    FcPattern* pattern = FcPatternCreate();
    // Only the properties named here appear in the listed patterns. A property that installedFace
    // reads must be added here too, or its fallback is used.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, FC_WEIGHT, FC_SLANT, FC_WIDTH,
                                            FC_SPACING, FC_SCALABLE, FC_FILE, FC_INDEX, nullptr);
    if (pattern && objects) {
        if (FcFontSet* set = FcFontList(config, pattern, objects)) {
            for (int i = 0; i < set->nfont; ++i)
                if (auto face = installedFace(set->fonts[i]))
                    list.push_back(std::move(*face));
            FcFontSetDestroy(set);
        }
    }
    if (objects)
        FcObjectSetDestroy(objects);
    if (pattern)
        FcPatternDestroy(pattern);
    FcConfigDestroy(config);

    // fontconfig lists in no particular order; sort so that every run sees the same catalogue
    // and each family starts with its regular face.
    auto key = [](const InstalledFace& f) {
        // Weight is compared as a distance from regular (80): light (50) gives 30 and bold (200)
        // gives 120, so light sorts before bold. Regular italic precedes both, because weight is
        // compared before slant. Name, file and index settle the remaining ties.
        return std::make_tuple(f.face.familyName, std::abs(f.weight - FC_WEIGHT_REGULAR),
                               std::abs(f.width - FC_WIDTH_NORMAL), f.slant, f.face.fontName, f.face.filePath,
                               f.face.faceIndex);
    };
    std::sort(list.begin(), list.end(), [&](const InstalledFace& a, const InstalledFace& b) { return key(a) < key(b); });

    std::vector<FontFace> faces;
    faces.reserve(list.size());
    for (auto& installed : list)
        faces.push_back(std::move(installed.face));
    return faces;
}

// Built-in faces keep their positions, family names and traits; an installed face of the same name
// supplies only file and index. Other installed faces are appended in their given order.
std::vector<FontFace> FontCatalogue::merge(std::vector<FontFace> builtIn, const std::vector<FontFace>& installed)
{
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < builtIn.size(); ++i)
        byName.try_emplace(lowerASCII(builtIn[i].fontName), i);
    for (const FontFace& face : installed) {
        // The size before the append is the index a new face will get. Recording it also catches a
        // later installed face with the same name.
        auto [known, added] = byName.try_emplace(lowerASCII(face.fontName), builtIn.size());
        if (added) {
            builtIn.push_back(face);
            continue;
        }
        FontFace& existing = builtIn[known->second];
        // The first file wins, and path and index are set together because the index has meaning
        // only within that file.
        if (existing.filePath.empty()) {
            existing.filePath = face.filePath;
            existing.faceIndex = face.faceIndex;
        }
    }
    return builtIn;
}

const FontFace* FontCatalogue::faceNamed(std::string_view fontName) const
{
    auto found = byName_.find(lowerASCII(fontName));
    return found == byName_.end() ? nullptr : &faces_[found->second];
}

std::vector<const FontFace*> FontCatalogue::facesOfFamily(std::string_view familyName) const
{
    std::vector<const FontFace*> faces;
    auto found = byFamily_.find(lowerASCII(familyName));
    if (found != byFamily_.end())
        for (std::size_t index : found->second)
            faces.push_back(&faces_[index]);
    return faces;
}

const FontFace* FontCatalogue::regularFaceOfFamily(std::string_view familyName) const
{
    auto found = byFamily_.find(lowerASCII(familyName));
    if (found == byFamily_.end())
        return nullptr;
    for (std::size_t index : found->second)
        if ((faces_[index].symbolicTraits & ShapeTraits) == 0)
            return &faces_[index];
    // A family entry is created together with its first index, so front() exists.
    return &faces_[found->second.front()];
}

// A PostScript name wins over a family name. With the built-in faces, "Times" names no face and so
// gives the family's regular face, Times-Roman.
const FontFace* FontCatalogue::faceForName(std::string_view name) const
{
    if (const FontFace* face = faceNamed(name))
        return face;
    return regularFaceOfFamily(name);
}

// Tries the named face first, then scores the acceptable ones. An attribute that is not mandatory
// only lowers a face's rank.
const FontFace* FontCatalogue::bestMatch(const UIFontDescriptor& descriptor, unsigned mandatory) const
{
    // Traits are a set of bits, but the class is one value within ClassMask, so it is split off
    // and compared for equality.
    const std::uint32_t askedTraits = descriptor.symbolicTraits & ~FontTrait::ClassMask;
    const std::uint32_t askedClass = descriptor.symbolicTraits & FontTrait::ClassMask;
    const std::string family = descriptor.familyName ? lowerASCII(*descriptor.familyName) : std::string();

    auto familyAgrees = [&](const FontFace& face) {
        return !descriptor.familyName || lowerASCII(face.familyName) == family;
    };
    auto traitsAgree = [&](const FontFace& face) {
        const std::uint32_t faceClass = face.symbolicTraits & FontTrait::ClassMask;
        return (face.symbolicTraits & askedTraits) == askedTraits && (askedClass == 0 || faceClass == askedClass);
    };
    auto acceptable = [&](const FontFace& face) {
        if ((mandatory & FontMatch::Family) && !familyAgrees(face))
            return false;
        if ((mandatory & FontMatch::Traits) && !traitsAgree(face))
            return false;
        // Checked last because it may have to open the font file.
        if ((mandatory & FontMatch::Features) && descriptor.smallCaps && !hasSmallCaps(face))
            return false;
        return true;
    };

    // A named face that fails a mandatory attribute is not returned here, and the search goes on
    // without regard to the name.
    if (descriptor.fontName)
        if (const FontFace* named = faceNamed(*descriptor.fontName); named && acceptable(*named))
            return named;

    // Lower is better: family, then asked traits and class that are missing, then shape traits
    // that were not asked for; the earliest face wins a tie.
    using Score = std::tuple<int, int, int>;
    const FontFace* best = nullptr;
    Score bestScore{};
    for (const FontFace& face : faces_) {
        if (!acceptable(face))
            continue;
        const std::uint32_t faceClass = face.symbolicTraits & FontTrait::ClassMask;
        // Tuples compare left to right. For family Georgia with Bold asked, Georgia-Bold scores
        // (0,0,0), Georgia-BoldItalic (0,0,1) and Georgia (0,1,0); a face of another family starts
        // with 1 and loses to all three.
        Score score{familyAgrees(face) ? 0 : 1,
                    std::popcount(askedTraits & ~face.symbolicTraits) + (askedClass && faceClass != askedClass ? 1 : 0),
                    std::popcount(face.symbolicTraits & ShapeTraits & ~askedTraits)};
        if (!best || score < bestScore) {
            best = &face;
            bestScore = score;
        }
    }
    return best;
}

bool FontCatalogue::hasSmallCaps(const FontFace& face) const
{
    if (face.filePath.empty())
        return false;
    const auto key = std::make_pair(face.filePath, face.faceIndex);
    {
        std::lock_guard lock(fileFactsMutex_);
        if (auto found = smallCapsByFile_.find(key); found != smallCapsByFile_.end())
            return found->second;
    }
    // Read without the lock, so a slow file does not hold up other threads. Two threads may read
    // the same face; emplace then keeps the entry stored first.
    const bool offered = fontFileHasSmallCaps(face.filePath, face.faceIndex);
    std::lock_guard lock(fileFactsMutex_);
    smallCapsByFile_.emplace(key, offered);
    return offered;
}

std::optional<FontFileMetrics> FontCatalogue::metrics(const FontFace& face) const
{
    if (face.filePath.empty())
        return std::nullopt;
    const auto key = std::make_pair(face.filePath, face.faceIndex);
    {
        std::lock_guard lock(fileFactsMutex_);
        if (auto found = metricsByFile_.find(key); found != metricsByFile_.end())
            return found->second;
    }
    const std::optional<FontFileMetrics> read = metricsOfFontFile(face.filePath, face.faceIndex);
    std::lock_guard lock(fileFactsMutex_);
    // A failed read is stored as nullopt too, so an unreadable file is not opened again for each
    // request.
    metricsByFile_.emplace(key, read);
    return read;
}

} // namespace quill::platform::graphics
