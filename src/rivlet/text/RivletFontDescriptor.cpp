/*
 * Turns a font description (names, size, traits, small capitals) into a font, and into CSS, debug
 * text or an archive. A request for a font goes to a shared cache first; on a miss the font is
 * made by face name, or else by a search whose demands are relaxed step by step, and then stored.
 * Equality and the hash are the basis of the cache key, so a new field that affects the font must
 * be added to them or to the cache's own comparison. Clearing the cache also raises a count by
 * which holders of older fonts can tell that theirs are out of date.
 */
#include "rivlet/text/RivletFontDescriptor.h"

#include "platform/foundation/Escape.h"
#include "platform/foundation/Format.h"
#include "rivlet/text/RivletFontCache.h"

#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace quill {

namespace foundation = platform::foundation;
namespace graphics = platform::graphics;
namespace FontTrait = graphics::FontTrait;

namespace {

// Face names with one of these parts name a weight or style variant; such a face keeps its
// face name as its family so that it is found again by name.
constexpr std::array<std::string_view, 13> kVariantParts = {
    "-light", "-medium", "-thin",     "-extra", "-semi",  "-text",     "-stencil",
    "-unicase", "-bold", "-black", "-extrabold", "-hairline", "-italic",
};

// Lowers ASCII letters and looks for the parts anywhere in the name, hyphen included:
// "Foo-SemiBold" matches through "-semi", while "FooBold" does not match.
bool namesVariant(std::string_view fontName)
{
    std::string lower(fontName);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view part : kVariantParts)
        if (lower.find(part) != std::string::npos)
            return true;
    return false;
}

// The slant given to an upright font that has to look italic.
constexpr graphics::FontMatrix kSlant{1, 0, 0.25, 1, 0, 0};

// `std::hash` may give other values in another run of the program, so hashes built on this must
// not be stored.
std::uint64_t hashOf(const std::optional<std::string>& text)
{
    return text ? static_cast<std::uint64_t>(std::hash<std::string>{}(*text)) : 0;
}

// The size as an unsigned integer, truncated; sizes that have no such value (negative, not a
// number, too large) give 0 or the largest value instead of an undefined conversion.
std::uint64_t truncatedSize(double size)
{
    if (!(size >= 0))
        return 0;
    // The bound is 2^64, which a double holds exactly and which is the first value too large for
    // the conversion.
    if (size >= 18446744073709551616.0)
        return UINT64_MAX;
    return static_cast<std::uint64_t>(size);
}

// The font made for each descriptor. Keyed by the whole descriptor and its small-capitals
// request, so that two descriptors whose hashes collide, or that differ only in small
// capitals, never share a font. Cleared when it grows past its bound or when the override
// table or the fallback family changes.
class FontCache {
public:
    // Returns a copy made under the lock, so the answer stays valid when another thread clears the
    // cache.
    std::optional<graphics::UIFont> find(const RivletFontDescriptor& descriptor)
    {
        std::lock_guard lock(mutex_);
        auto found = fonts_.find(descriptor);
        if (found == fonts_.end())
            return std::nullopt;
        return found->second;
    }

    void insert(const RivletFontDescriptor& descriptor, const graphics::UIFont& font)
    {
        std::lock_guard lock(mutex_);
        // The whole cache is dropped at the bound; no order of use is kept by which to drop single
        // entries.
        if (fonts_.size() >= MaxEntries)
            fonts_.clear();
        fonts_.insert_or_assign(descriptor, font);
    }

    void clear()
    {
        std::lock_guard lock(mutex_);
        fonts_.clear();
    }

private:
    static constexpr std::size_t MaxEntries = 2048;

    struct Hash {
        std::size_t operator()(const RivletFontDescriptor& d) const
        {
            // Doubling frees the lowest bit for the small-capitals flag, so descriptors that
            // differ only in it get different hash values.
            return static_cast<std::size_t>(d.hash() * 2 + (d.smallCapsFeature() ? 1 : 0));
        }
    };
    struct Equal {
        bool operator()(const RivletFontDescriptor& a, const RivletFontDescriptor& b) const
        {
            // The descriptor's own == leaves small capitals out, so they are compared here.
            return a == b && a.smallCapsFeature() == b.smallCapsFeature();
        }
    };

    std::mutex mutex_;
    std::unordered_map<RivletFontDescriptor, graphics::UIFont, Hash, Equal> fonts_;
};

FontCache& fontCache()
{
    // Built on first use, so it is ready even when static initialisation elsewhere asks for a
    // font.
    static FontCache cache;
    return cache;
}

std::string formatSize(const char* format, double size)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, size);
    return buffer;
}

} // namespace

namespace detail {

namespace {
std::atomic<std::uint64_t> clearings{0};
}

void clearFontCache()
{
    // The cache is emptied before the count rises. The other way round, a caller could note the
    // new count and still fetch a font left from before the clearing.
    fontCache().clear();
    clearings.fetch_add(1);
}

std::uint64_t fontCacheGeneration()
{
    return clearings.load();
}

} // namespace detail

RivletFontDescriptor::RivletFontDescriptor(const UIFont& font)
{
    const UIFontDescriptor attributes = font.fontDescriptor();
    setFontAttributes(&attributes);
    // This must follow `setFontAttributes`, which sets the family from the attributes. A face
    // "Foo-Light" of family "Foo" gets the family "Foo-Light"; a plain face "Foo" gets its real
    // family name.
    fontFamily_ = namesVariant(font.fontName()) ? font.fontName() : font.familyName();
    // A font slanted by a matrix, as `makeMatchingFont` makes them, may have no italic trait of
    // its own; the matrix is taken as the sign of italic.
    if (!font.matrix().isIdentity())
        setItalicTrait(true);
}

RivletFontDescriptor::RivletFontDescriptor(const UIFontDescriptor& attributes)
{
    setFontAttributes(&attributes);
}

// Null clears only the traits and the class; names, size and small capitals keep their values.
void RivletFontDescriptor::setFontAttributes(const UIFontDescriptor* attributes)
{
    sizeOffset_ = SizeOffset;
    if (!attributes) {
        traits_ = 0;
        class_ = 0;
        return;
    }
    // Attributes without a size leave the present size alone, whereas absent names below do erase
    // the present ones. The stored size already includes the offset.
    if (attributes->pointSize)
        pointSize_ = *attributes->pointSize + sizeOffset_;
    fontName_ = attributes->fontName;
    fontFamily_ = attributes->familyName;
    setSymbolicTraits(attributes->symbolicTraits);
    smallCaps_ = attributes->smallCaps;
}

RivletFontDescriptor::UIFontDescriptor RivletFontDescriptor::fontAttributes() const
{
    UIFontDescriptor attributes;
    attributes.familyName = fontFamily_;
    attributes.fontName = fontName_;
    attributes.pointSize = pointSize_;
    attributes.symbolicTraits = symbolicTraits();
    attributes.smallCaps = smallCaps_;
    return attributes;
}

// Dropping the family keeps an earlier family name from deciding the font in place of the class. A
// face name, if set, stays and still decides first.
void RivletFontDescriptor::setStylisticClass(std::uint32_t stylisticClass)
{
    class_ = stylisticClass & FontTrait::ClassMask;
    fontFamily_.reset();
}

// Splits one word into two fields that share no bits: `traits_` holds no class bits and `class_`
// holds nothing else.
void RivletFontDescriptor::setSymbolicTraits(std::uint32_t symbolicTraits)
{
    traits_ = symbolicTraits & ~FontTrait::ClassMask;
    class_ = symbolicTraits & FontTrait::ClassMask;
}

std::optional<graphics::UIFont> RivletFontDescriptor::newMatchingFont() const
{
    FontCache& cache = fontCache();
    if (auto cached = cache.find(*this))
        return cached;
    // The font is made outside the cache lock, so two threads may both make it; the later insert
    // replaces the earlier. A failure is not cached and is tried again at the next call.
    auto font = makeMatchingFont();
    if (font)
        cache.insert(*this, *font);
    return font;
}

std::optional<graphics::UIFont> RivletFontDescriptor::makeMatchingFont() const
{
    // A family without a face name: a registered face for the family and traits, else the
    // family's own default face.
    std::optional<std::string> lookupName;
    if (fontFamily_ && !fontName_) {
        // The order sets the priority: a registered small-capitals face, then a registered
        // override, then the family name itself tried as a face name. Each step runs only if the
        // ones before gave no name.
        if (smallCaps_)
            lookupName = smallCapsFontName(*fontFamily_, boldTrait(), italicTrait());
        if (!lookupName)
            lookupName = overrideFontName(*fontFamily_, boldTrait(), italicTrait());
        if (!lookupName && UIFont::fontWithName(*fontFamily_, pointSize_))
            lookupName = fontFamily_;
    }

    std::optional<UIFont> font;
    // A set face name skips the lookups above and is used even when a family is set as well. The
    // search below is thus reached only without a face name, when the family is absent or gave no
    // face.
    if (lookupName || fontName_) {
        // A name the machine does not know still gives a font of that name, with these traits.
        font = UIFont::createWithName(lookupName ? *lookupName : *fontName_, pointSize_, symbolicTraits());
    } else {
        UIFontDescriptor attributes = fontAttributes();
        // The first search insists on the traits, and on the family and small capitals if they are
        // asked for, so that a poor match is refused instead of accepted.
        unsigned mandatory = graphics::FontMatch::Traits;
        if (fontFamily_)
            mandatory |= graphics::FontMatch::Family;
        if (smallCaps_)
            mandatory |= graphics::FontMatch::Features;
        font = UIFont::fontWithDescriptor(attributes, pointSize_, mandatory);
        if (!font) {
            // The second search gives up the traits but still names the family; the third puts the
            // fallback family in its place. Only `attributes` changes, so `italicTrait()` below
            // still tells what was asked.
            attributes.symbolicTraits = 0;
            font = UIFont::fontWithDescriptor(attributes, pointSize_);
        }
        if (!font) {
            attributes.familyName = fallbackFontFamily();
            font = UIFont::fontWithDescriptor(attributes, pointSize_);
        }
    }
    if (!font)
        return std::nullopt;

    // An italic request answered by an upright design is slanted.
    if (italicTrait()) {
        // Both signs are needed: a face marked italic but with a slant below 0.01 counts as
        // upright and is slanted. Bold has no such step here.
        const bool oblique = font->slantTrait() >= 0.01 && (font->symbolicTraits() & FontTrait::Italic);
        if (!oblique)
            font = font->copyWithMatrix(kSlant);
    }
    return font;
}

std::string RivletFontDescriptor::cssStyleRepresentation() const
{
    using foundation::escapeCSSString;
    std::string css;
    if (fontName_) {
        // The face name comes first and the family second, so a browser without that face falls
        // back to the family. Names are escaped because they stand inside quotes.
        css += "font-family:'" + escapeCSSString(*fontName_) + "'";
        if (fontFamily_)
            css += ",'" + escapeCSSString(*fontFamily_) + "'";
        css += ";";
    } else if (fontFamily_) {
        css += "font-family:'" + escapeCSSString(*fontFamily_) + "';";
    }
    // Whole pixels, but a half-point size (RTF's own step, such as 10.5) keeps its half, so that
    // it survives the page and comes back unchanged.
    const double halves = pointSize_ * 2;
    // 10.5 doubles to 21, whole and odd, and is written with its half; 12 gives 24 and is written
    // as "12px"; 10.3 gives 20.6 and is rounded to "10px". Infinity has to be excluded first, as
    // it equals its own floor and its remainder is not a number, which would pass the last test.
    if (std::isfinite(halves) && halves == std::floor(halves) && std::fmod(halves, 2) != 0)
        css += "font-size:" + foundation::format("%@", pointSize_) + "px;";
    else
        css += formatSize("font-size:%.0fpx;", pointSize_);
    if (italicTrait())
        css += "font-style:italic;";
    if (boldTrait())
        css += "font-weight:bold;";
    return css;
}

bool RivletFontDescriptor::supportsNativeSmallCaps() const
{
    // A registered small-capitals face settles the question without making a font. Otherwise the
    // font comes through the cache and is asked itself.
    if (fontFamily_ && smallCapsFontName(*fontFamily_, boldTrait(), italicTrait()))
        return true;
    auto font = newMatchingFont();
    return font && font->hasSmallCapsFeature();
}

std::string RivletFontDescriptor::description() const
{
    std::string text = "<RivletFontDescriptor";
    text += " name='" + fontName_.value_or("(null)") + "'";
    text += " family='" + fontFamily_.value_or("(null)") + "'";
    text += formatSize(" size:%.0f", pointSize_);
    const std::pair<std::uint32_t, const char*> words[] = {
        {FontTrait::Bold, " bold"},           {FontTrait::Italic, " italic"},
        {FontTrait::MonoSpace, " monospace"}, {FontTrait::Condensed, " condensed"},
        {FontTrait::Expanded, " expanded"},   {FontTrait::Vertical, "vertical"},
        {FontTrait::UIOptimized, " UI optimized"},
    };
    std::string attributes;
    for (const auto& [bit, word] : words) {
        // Only `traits_` is tested, so the stylistic class does not show in the text.
        if (!(traits_ & bit))
            continue;
        if (!attributes.empty())
            attributes += ", ";
        attributes += word;
    }
    if (!attributes.empty())
        text += " attributes=" + attributes;
    return text + ">";
}

// Keeps the names and the bold and italic flags only. Size, class, other traits and small capitals
// are not written, so a descriptor read back has the defaults for them.
foundation::Dictionary RivletFontDescriptor::archive() const
{
    foundation::Dictionary archive;
    if (fontName_)
        archive["FontName"] = *fontName_;
    if (fontFamily_)
        archive["FontFamily"] = *fontFamily_;
    archive["BoldTrait"] = boldTrait();
    archive["ItalicTrait"] = italicTrait();
    return archive;
}

RivletFontDescriptor RivletFontDescriptor::fromArchive(const foundation::Dictionary& archive)
{
    RivletFontDescriptor descriptor;
    auto string = [&](const char* key) -> std::optional<std::string> {
        auto found = archive.find(key);
        // A missing entry and one that is not a string are treated alike: the name stays unset. A
        // missing flag below counts as false.
        if (found == archive.end() || !found->second.string())
            return std::nullopt;
        return *found->second.string();
    };
    auto flag = [&](const char* key) {
        auto found = archive.find(key);
        return found != archive.end() && found->second.boolValue();
    };
    descriptor.fontName_ = string("FontName");
    descriptor.fontFamily_ = string("FontFamily");
    descriptor.setBoldTrait(flag("BoldTrait"));
    descriptor.setItalicTrait(flag("ItalicTrait"));
    return descriptor;
}

// Small capitals are not compared, so two descriptors can be equal here and still need different
// fonts; `FontCache` adds that test for its keys.
bool operator==(const RivletFontDescriptor& a, const RivletFontDescriptor& b)
{
    return a.pointSize_ == b.pointSize_ && a.class_ == b.class_ && a.traits_ == b.traits_ &&
           a.fontName_ == b.fontName_ && a.fontFamily_ == b.fontFamily_;
}

std::uint64_t RivletFontDescriptor::hash() const
{
    // Sizes 10 and 10.5 hash alike because the fraction is cut off. That is allowed: equal
    // descriptors still get equal hashes, and == tells the sizes apart.
    const std::uint64_t s = truncatedSize(pointSize_);
    const std::uint64_t t = symbolicTraits();
    const std::uint64_t h1 = 31 * (31 * s + t) + hashOf(fontName_);
    // With size 12, no traits and no names, `h1` is 31 * 372 = 11532 and the result is 357492 +
    // 6464647 = 6822139. Overflow wraps, as the arithmetic is unsigned.
    return 31 * h1 + hashOf(fontFamily_) + 6464647;
}

} // namespace quill
