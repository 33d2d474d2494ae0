/*
 * Checks how a font descriptor is built from platform fonts, attributes or an archive, and how it
 * is turned into CSS or matched to a font. Matching draws on a face name, a family with traits,
 * the override tables or the fallback family, and answers are cached, so several tests ask twice
 * or change a table in between. The tables and the fallback family belong to the whole process and
 * outlive a test. Tests that change a table therefore keep to families whose matching the other
 * tests do not depend on, and the fallback test puts Helvetica back.
 */
#include "rivlet/text/RivletFontCollection.h"
#include "rivlet/text/RivletFontDescriptor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

using quill::RivletFontCollection;
using quill::RivletFontDescriptor;
using namespace quill::platform::graphics;
namespace foundation = quill::platform::foundation;

namespace {

constexpr std::uint32_t B = FontTrait::Bold;
constexpr std::uint32_t I = FontTrait::Italic;
// Serves both ways: as an input that makes an upright font count as italic, and as the exact
// matrix expected when a family has no italic face.
const FontMatrix kSlant{1, 0, 0.25, 1, 0, 0};

// Runs while the case tables are being built. ASSERT macros need a function returning void, so a
// missing font is reported with EXPECT and a nameless font is returned instead of reading an empty
// optional.
UIFont font(const char* name, double size)
{
    auto found = UIFont::fontWithName(name, size);
    EXPECT_TRUE(found) << name;
    return found ? *found : UIFont("", "", 0);
}

// Passing nullopt leaves the family or name unset. The size is taken as given, without the 6
// points added when a descriptor comes from a platform font or attributes.
RivletFontDescriptor descriptor(std::optional<std::string> family, std::optional<std::string> name, double size,
                                std::uint32_t traits = 0)
{
    RivletFontDescriptor d;
    d.setFontFamily(std::move(family));
    d.setFontName(std::move(name));
    d.setPointSize(size);
    d.setSymbolicTraits(traits);
    return d;
}

} // namespace

// A descriptor of a platform font: 6 points larger; a face name that marks a variant becomes
// the family; then its CSS.
TEST(RivletFontDescriptor, PlatformFontToCSS)
{
    // The CSS lists the face name before the family and uses the enlarged size: 12 + 6 = 18, 12.4
    // + 6 = 18.4 written as 18px, and 10.5 + 6 = 16.5 kept. "-Light" and "-SemiBold" move the face
    // name into the family, while "-Roman" and "-Oblique" leave the family alone.
    const struct {
        UIFont font;
        const char* family;
        const char* css;
    } cases[] = {
        {font("Georgia-Bold", 12), "Georgia-Bold",
         "font-family:'Georgia-Bold','Georgia-Bold';font-size:18px;font-weight:bold;"},
        {font("Avenir-Light", 12), "Avenir-Light", "font-family:'Avenir-Light','Avenir-Light';font-size:18px;"},
        {font("Avenir-Roman", 12), "Avenir", "font-family:'Avenir-Roman','Avenir';font-size:18px;"},
        {font("Georgia-BoldItalic", 10), "Georgia-BoldItalic",
         "font-family:'Georgia-BoldItalic','Georgia-BoldItalic';font-size:16px;font-style:italic;font-weight:bold;"},
        {font("Helvetica-Oblique", 12), "Helvetica",
         "font-family:'Helvetica-Oblique','Helvetica';font-size:18px;font-style:italic;"},
        {font("GillSans-SemiBold", 12), "GillSans-SemiBold",
         "font-family:'GillSans-SemiBold','GillSans-SemiBold';font-size:18px;font-weight:bold;"},
        // "-bold" needs its hyphen: a condensed bold face keeps its family.
        {font("HelveticaNeue-CondensedBold", 12), "Helvetica Neue",
         "font-family:'HelveticaNeue-CondensedBold','Helvetica Neue';font-size:18px;font-weight:bold;"},
        {font("TimesNewRomanPSMT", 12.4), "Times New Roman",
         "font-family:'TimesNewRomanPSMT','Times New Roman';font-size:18px;"},
        // A half-point size keeps its half.
        {font("TimesNewRomanPSMT", 10.5), "Times New Roman",
         "font-family:'TimesNewRomanPSMT','Times New Roman';font-size:16.5px;"},
        // A slanted upright font is italic.
        {font("Helvetica", 12).copyWithMatrix(kSlant), "Helvetica",
         "font-family:'Helvetica','Helvetica';font-size:18px;font-style:italic;"},
        // A name no face provides is kept as it is.
        {UIFont::createWithName("Bespoke-Black", 11, B), "Bespoke-Black",
         "font-family:'Bespoke-Black','Bespoke-Black';font-size:17px;font-weight:bold;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.font.fontName());
        RivletFontDescriptor d = RivletFontDescriptor::fontDescriptorForCTFont(c.font);
        EXPECT_EQ(d.fontFamily(), c.family);
        EXPECT_EQ(d.fontName(), c.font.fontName());
        // The added points are stored in the descriptor's own size, so every later use of
        // pointSize() sees the larger value.
        EXPECT_EQ(d.pointSize(), c.font.pointSize() + 6);
        EXPECT_EQ(d.FONTSIZEOFFSET(), 6);
        EXPECT_EQ(d.cssStyleRepresentation(), c.css);
    }
}

TEST(RivletFontDescriptor, DescriptorCSS)
{
    // In a CSS escape the space after the hex digits ends the number. Without it, "O\27 Brien"
    // would be read as \27B followed by "rien", because B is a hex digit. Quotes, backslashes and
    // angle brackets are escaped, so no name can close its string or the surrounding style
    // element.
    const struct {
        RivletFontDescriptor descriptor;
        const char* css;
    } cases[] = {
        {descriptor("Times", std::nullopt, 14), "font-family:'Times';font-size:14px;"},
        {descriptor(std::nullopt, std::nullopt, 12, I | B), "font-size:12px;font-style:italic;font-weight:bold;"},
        {descriptor(std::nullopt, "Menlo-Regular", 12), "font-family:'Menlo-Regular';font-size:12px;"},
        {descriptor(std::nullopt, std::nullopt, 0), "font-size:0px;"},
        // Half sizes keep their half (the half points of RTF); other fractions round.
        {descriptor(std::nullopt, std::nullopt, 12.5), "font-size:12.5px;"},
        {descriptor(std::nullopt, std::nullopt, 13.5), "font-size:13.5px;"},
        {descriptor(std::nullopt, std::nullopt, 13.25), "font-size:13px;"},
        // Names from documents stay one CSS string each.
        {descriptor("O'Brien\\Sans", "X'); color:red; ('", 12),
         "font-family:'X\\27 ); color:red; (\\27 ','O\\27 Brien\\5C Sans';font-size:12px;"},
        {descriptor("</style><script>", std::nullopt, 12), "font-family:'\\3C /style\\3E \\3C script\\3E ';font-size:12px;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.descriptor.cssStyleRepresentation(), c.css);
}

TEST(RivletFontDescriptor, MatchingFonts)
{
    // There is no family or face name, so the class alone leads to a script face.
    RivletFontDescriptor cursive = descriptor(std::nullopt, std::nullopt, 12);
    cursive.setStylisticClass(FontClass::Script);
    // The traits column describes the font that is found, not the request. Papyrus asked for
    // italic reports no italic trait and is slanted by its matrix, while the unknown
    // Bespoke-Italic reports the trait and is slanted as well.
    const struct {
        RivletFontDescriptor descriptor;
        const char* face;
        std::uint32_t traits; // of the font, without the class bits
        bool slanted;
    } cases[] = {
        {descriptor("Georgia", std::nullopt, 12), "Georgia", 0, false},
        {descriptor("Georgia", std::nullopt, 12, B), "Georgia-Bold", B, false},
        {descriptor("Georgia", std::nullopt, 12, I), "Georgia-Italic", I, false},
        {descriptor("Times New Roman", std::nullopt, 12, B | I), "TimesNewRomanPS-BoldItalicMT", B | I, false},
        {descriptor("Avenir", std::nullopt, 12), "Avenir-Book", 0, false},
        // A family without an italic face: its upright face, slanted.
        {descriptor("Papyrus", std::nullopt, 12, I), "Papyrus", 0, true},
        {descriptor("Marker Felt", std::nullopt, 12, I), "MarkerFelt-Thin", 0, true},
        // Neither family nor face: matched from the traits.
        {descriptor(std::nullopt, std::nullopt, 12, B), "Helvetica-Bold", B, false},
        {descriptor(std::nullopt, std::nullopt, 12, B | I), "Helvetica-BoldOblique", B | I, false},
        {descriptor(std::nullopt, std::nullopt, 12), "Helvetica", 0, false},
        {cursive, "SnellRoundhand", 0, false},
        // An unknown family: the traits are dropped and the fallback face answers.
        {descriptor("No Such Family", std::nullopt, 12, B), "Helvetica", 0, false},
        // A face name is taken as it is, known or not.
        {descriptor("Verdana", "Verdana-Italic", 12, I), "Verdana-Italic", I, false},
        {descriptor("Bespoke", "Bespoke-Bold", 12, B), "Bespoke-Bold", B, false},
        {descriptor("Bespoke", "Bespoke-Italic", 12, I), "Bespoke-Italic", I, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descriptor.description());
        auto matched = c.descriptor.newMatchingFont();
        // Stops here on an empty result, since the checks below read the font through the
        // optional.
        ASSERT_TRUE(matched);
        EXPECT_EQ(matched->fontName(), c.face);
        EXPECT_EQ(matched->pointSize(), 12);
        // The operators group from the left: first the class bits are removed, then everything
        // except bold and italic, so other traits of the face do not matter here.
        EXPECT_EQ(matched->symbolicTraits() & ~FontTrait::ClassMask & (B | I), c.traits);
        // FontMatrix{} is the matrix of a font that was not slanted. The comparison is exact.
        EXPECT_EQ(matched->matrix(), c.slanted ? kSlant : FontMatrix{});
    }
}

TEST(RivletFontDescriptor, FontCacheKeepsDescriptorsApart)
{
    // A small-capitals request and a plain one never share a cached font, whichever comes first.
    RivletFontDescriptor::setSmallCapsFontName("HoeflerText-SmallCaps", "Hoefler Text", false, false);
    RivletFontDescriptor plain = descriptor("Hoefler Text", std::nullopt, 12);
    RivletFontDescriptor smallCaps = plain;
    smallCaps.setSmallCapsFeature(true);
    // Equality does not look at the small-capitals flag, so a cache that went by equality alone
    // would give one of these descriptors the font of the other.
    ASSERT_EQ(plain, smallCaps); // equal as descriptors
    EXPECT_EQ(plain.newMatchingFont()->fontName(), "HoeflerText-Regular");
    EXPECT_EQ(smallCaps.newMatchingFont()->fontName(), "HoeflerText-SmallCaps");
    // Asks again once both fonts have been matched, in case the small-capitals answer has replaced
    // the plain one.
    EXPECT_EQ(plain.newMatchingFont()->fontName(), "HoeflerText-Regular");

    RivletFontDescriptor::setSmallCapsFontName("Didot-SmallCaps", "Didot", false, false);
    RivletFontDescriptor didotSmallCaps = descriptor("Didot", std::nullopt, 12);
    didotSmallCaps.setSmallCapsFeature(true);
    // The reverse order from Hoefler Text: here the small-capitals request comes before the plain
    // one.
    EXPECT_EQ(didotSmallCaps.newMatchingFont()->fontName(), "Didot-SmallCaps");
    EXPECT_EQ(descriptor("Didot", std::nullopt, 12).newMatchingFont()->fontName(), "Didot");
    EXPECT_TRUE(didotSmallCaps.supportsNativeSmallCaps());
    // The face was registered for neither bold nor italic, so a bold descriptor has no small
    // capitals of its own.
    EXPECT_FALSE(descriptor("Didot", std::nullopt, 12, B).supportsNativeSmallCaps());

    // Sizes that truncate to the same hash still get fonts of their own size.
    RivletFontDescriptor a = descriptor("Georgia", std::nullopt, 12.25);
    RivletFontDescriptor b = descriptor("Georgia", std::nullopt, 12.75);
    // The hash truncates both sizes to 12, so the two descriptors collide for certain. The cache
    // has to compare the full size as well before it answers.
    ASSERT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.newMatchingFont()->pointSize(), 12.25);
    EXPECT_EQ(b.newMatchingFont()->pointSize(), 12.75);

    // Equal descriptors get the same font.
    EXPECT_EQ(descriptor("Cochin", std::nullopt, 12, B).newMatchingFont(),
              descriptor("Cochin", std::nullopt, 12, B).newMatchingFont());

    // A changed override is seen by descriptors matched before.
    RivletFontDescriptor optima = descriptor("Optima", std::nullopt, 12, B);
    // This first match puts Optima-Bold in the cache. Changing the override afterwards must make
    // that entry unusable, or the next request would still return the old face.
    EXPECT_EQ(optima.newMatchingFont()->fontName(), "Optima-Bold");
    RivletFontDescriptor::setOverrideFontName("Optima-ExtraBlack", "Optima", true, false);
    EXPECT_EQ(optima.newMatchingFont()->fontName(), "Optima-ExtraBlack");
}

TEST(RivletFontDescriptor, AttributesAndTraits)
{
    UIFontDescriptor attributes;
    attributes.familyName = "Georgia";
    attributes.fontName = "Georgia-Italic";
    attributes.pointSize = 10;
    // One word carries two kinds of data, style bits and a class, which the descriptor hands out
    // separately and joins again in fontAttributes().
    attributes.symbolicTraits = I | FontTrait::MonoSpace | FontClass::TransitionalSerif;
    RivletFontDescriptor d = RivletFontDescriptor::fontDescriptorWithFontAttributes(attributes);
    EXPECT_EQ(d.pointSize(), 16);
    EXPECT_EQ(d.stylisticTraits(), I | FontTrait::MonoSpace);
    EXPECT_EQ(d.stylisticClass(), FontClass::TransitionalSerif);
    EXPECT_TRUE(d.italicTrait() && d.monospaceTrait());
    EXPECT_FALSE(d.boldTrait() || d.condensedTrait() || d.expandedTrait() || d.verticalTrait() ||
                 d.UIoptimizedTrait());

    UIFontDescriptor back = d.fontAttributes();
    EXPECT_EQ(back.familyName, "Georgia");
    EXPECT_EQ(back.fontName, "Georgia-Italic");
    // The size comes back as 16, not 10. Building another descriptor from these attributes would
    // add 6 once more and give 22.
    EXPECT_EQ(back.pointSize, 16);
    EXPECT_EQ(back.symbolicTraits, attributes.symbolicTraits);

    // Without a size the size stays; no attributes at all clear traits and class only.
    UIFontDescriptor sizeless;
    sizeless.familyName = "Times";
    // These attributes replace the old ones rather than merge with them: the face name
    // Georgia-Italic and the old traits go away because the new attributes do not have them.
    d.setFontAttributes(&sizeless);
    EXPECT_EQ(d.pointSize(), 16);
    EXPECT_EQ(d.fontFamily(), "Times");
    EXPECT_FALSE(d.fontName());
    EXPECT_EQ(d.symbolicTraits(), 0u);
    // Sets a trait and a class again, so the call with a null pointer has something to clear.
    d.setSymbolicTraits(B | FontClass::Script);
    d.setFontAttributes(nullptr);
    EXPECT_EQ(d.symbolicTraits(), 0u);
    EXPECT_EQ(d.fontFamily(), "Times");

    // With every bit set, the split becomes visible: the low 28 bits are style traits and the top
    // 4 bits are the class.
    d.setSymbolicTraits(0xFFFFFFFFu);
    EXPECT_EQ(d.stylisticTraits(), 0x0FFFFFFFu);
    EXPECT_EQ(d.stylisticClass(), 0xF0000000u);
    // Choosing a class drops the family, here "Times", so set the class before the family if both
    // are wanted.
    d.setStylisticClass(FontClass::Script);
    EXPECT_FALSE(d.fontFamily());
    // Clears a single bit; the other traits and the class must survive.
    d.setBoldTrait(false);
    EXPECT_EQ(d.symbolicTraits(), (0x0FFFFFFFu & ~B) | FontClass::Script);

    // A copy keeps everything, the small-capitals request included.
    RivletFontDescriptor smallCaps = descriptor("Didot", std::nullopt, 12);
    smallCaps.setSmallCapsFeature(true);
    RivletFontDescriptor copy = smallCaps;
    EXPECT_TRUE(copy.smallCapsFeature());
    // The request has to travel in the attributes too, because equality between descriptors would
    // not reveal its loss.
    EXPECT_TRUE(copy.fontAttributes().smallCaps);
}

TEST(RivletFontDescriptor, EqualityAndHash)
{
    RivletFontDescriptor base = descriptor("Georgia", "Georgia-Bold", 12, B);
    RivletFontDescriptor withOffset(base.fontAttributes()); // same fields apart from the size offset
    // The constructor has added 6 to the 12 points, so the size is set back before comparing. The
    // stored offset itself does not count in equality.
    withOffset.setPointSize(12);
    EXPECT_EQ(base, withOffset);

    // Each entry differs from base in one respect. The last shows that family names compare with
    // case, and the third that the class bits count along with the traits.
    const RivletFontDescriptor different[] = {
        descriptor("Georgia", "Georgia-Bold", 12.5, B),
        descriptor("Georgia", "Georgia-Bold", 12, B | I),
        descriptor("Georgia", "Georgia-Bold", 12, B | FontClass::TransitionalSerif),
        descriptor("Georgia", std::nullopt, 12, B),
        descriptor(std::nullopt, "Georgia-Bold", 12, B),
        descriptor("georgia", "Georgia-Bold", 12, B),
    };
    for (const auto& d : different)
        EXPECT_NE(base, d) << d.description();

    // The values of std::hash differ between standard libraries, so the expected hash is computed
    // from them instead of written as a constant. The order is size, traits, name, family, in
    // 64-bit arithmetic that wraps.
    const std::uint64_t name = std::hash<std::string>{}("Georgia-Bold");
    const std::uint64_t family = std::hash<std::string>{}("Georgia");
    EXPECT_EQ(base.hash(), 31 * (31 * (31 * 12ull + B) + name) + family + 6464647);
    // A missing name or family counts as 0, so with no size or traits only the constant is left.
    EXPECT_EQ(descriptor(std::nullopt, std::nullopt, 0).hash(), 6464647u);
    // Sizes with no unsigned value hash as 0 or the largest value, without undefined behaviour.
    for (double size : {-3.0, std::nan(""), -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(descriptor(std::nullopt, std::nullopt, size).hash(), 6464647u);
    // The size is limited to UINT64_MAX, which acts as -1 in wrapping arithmetic. It is multiplied
    // by 31 three times, so the result is 6464647 - 29791 = 6434856.
    EXPECT_EQ(descriptor(std::nullopt, std::nullopt, 1e300).hash(), 31 * 31 * 31 * UINT64_MAX + 6464647);
}

TEST(RivletFontDescriptor, ArchiveKeepsNamesAndBoldItalicOnly)
{
    // The size and the condensed trait are set so that their absence from the archive can be seen.
    RivletFontDescriptor d = descriptor("Avenir", "Avenir-HeavyOblique", 14, B | I | FontTrait::Condensed);
    foundation::Dictionary archive = d.archive();
    EXPECT_EQ(archive, (foundation::Dictionary{{"FontName", "Avenir-HeavyOblique"},
                                               {"FontFamily", "Avenir"},
                                               {"BoldTrait", true},
                                               {"ItalicTrait", true}}));
    RivletFontDescriptor restored = RivletFontDescriptor::fromArchive(archive);
    EXPECT_EQ(restored.fontName(), "Avenir-HeavyOblique");
    EXPECT_EQ(restored.fontFamily(), "Avenir");
    EXPECT_EQ(restored.symbolicTraits(), B | I);
    // An archive has no size, so a restored descriptor needs one from its user before it can be
    // used for text.
    EXPECT_EQ(restored.pointSize(), 0);

    // Entries of the wrong type count as missing: the number 7 is not a name, and the string "yes"
    // does not switch bold on.
    RivletFontDescriptor empty = RivletFontDescriptor::fromArchive({{"FontName", 7}, {"BoldTrait", "yes"}});
    EXPECT_FALSE(empty.fontName());
    EXPECT_FALSE(empty.fontFamily());
    EXPECT_FALSE(empty.boldTrait());
    // Names that are not set leave out their keys, but both traits are written even when false.
    EXPECT_EQ(descriptor(std::nullopt, std::nullopt, 3).archive(),
              (foundation::Dictionary{{"BoldTrait", false}, {"ItalicTrait", false}}));
}

TEST(RivletFontDescriptor, Description)
{
    // The uneven spaces are part of the expected text: " bold" and " italic" bring their own
    // leading space and are joined by ", ".
    EXPECT_EQ(descriptor("Georgia", "Georgia-Bold", 18, B | I).description(),
              "<RivletFontDescriptor name='Georgia-Bold' family='Georgia' size:18 attributes= bold,  italic>");
    // Without traits the whole attributes part is left out, and missing names are shown as (null).
    EXPECT_EQ(descriptor(std::nullopt, std::nullopt, 12).description(),
              "<RivletFontDescriptor name='(null)' family='(null)' size:12>");
    EXPECT_EQ(descriptor("A", "B", 9, FontTrait::Vertical | FontTrait::UIOptimized).description(),
              "<RivletFontDescriptor name='B' family='A' size:9 attributes=vertical,  UI optimized>");
}

TEST(RivletFontDescriptor, OverrideTable)
{
    // Filled at first use with the faces the machine knows.
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Georgia", true, true), "Georgia-BoldItalic");
    // Several upright faces compete here: "Avenir-Book" has 11 characters, "Avenir-Light" and
    // "Avenir-Roman" have 12.
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Avenir", false, false), "Avenir-Book"); // the shortest name
    // The table reports a missing italic face as no value. The slanted substitute is made later,
    // in newMatchingFont().
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Papyrus", false, true), std::nullopt);

    // Mixes usable and unusable entries, because loading must pass over a bad one and still apply
    // the rest.
    foundation::Array entries = {
        foundation::Dictionary{{"FontFamily", "Baskerville"}, {"OverrideFontName", "Baskerville-SemiBold"},
                               {"Bold", true}, {"Italic", false}},
        foundation::Dictionary{{"FontFamily", "Baskerville"}, {"OverrideFontName", "Baskerville-SC"},
                               {"Bold", false}, {"Italic", false}, {"SmallCaps", true}},
        foundation::Dictionary{{"FontFamily", "Baskerville"}, {"Italic", true}}, // no face name: skipped
        foundation::Value("not an entry"),
    };
    RivletFontDescriptor::loadFontOverrides(entries);
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Baskerville", true, false), "Baskerville-SemiBold");
    // The italic entry had no face name, so the face found on the machine stays in place.
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Baskerville", false, true), "Baskerville-Italic");
    EXPECT_EQ(RivletFontDescriptor::smallCapsFontName("Baskerville", false, false), "Baskerville-SC");
    // The small-capitals entry has the same family, bold and italic values as the regular face, so
    // it must be stored apart to leave this answer unchanged.
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Baskerville", false, false), "Baskerville");

    // The preload adds what is missing and replaces nothing.
    RivletFontDescriptor::asyncPreloadFontLookupTable().wait();
    // Read only after wait() has returned, so the preload has finished and could have overwritten
    // the loaded entry if it were going to.
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Baskerville", true, false), "Baskerville-SemiBold");
    EXPECT_EQ(RivletFontDescriptor::overrideFontName("Liberation Serif", true, false), "LiberationSerif-Bold");
}

TEST(RivletFontDescriptor, FallbackFamily)
{
    EXPECT_EQ(RivletFontDescriptor::fallbackFontFamily(), "Helvetica");
    // The name must be that of a family, spelled exactly: neither other capitals nor the name of a
    // single face will do.
    const struct {
        const char* family;
        const char* message;
    } failures[] = {
        {"", "Fallback Font Family cannot be nil"},
        {"No Such Family", "Fallback Font Family 'No Such Family' not registered on the system"},
        {"georgia", "Fallback Font Family 'georgia' not registered on the system"}, // reports "Georgia"
        {"Georgia-Bold", "Fallback Font Family 'Georgia-Bold' not registered on the system"},
    };
    for (const auto& f : failures) {
        // A new error object for each case, so a message left from the case before cannot satisfy
        // the checks.
        foundation::Error error;
        EXPECT_FALSE(RivletFontDescriptor::setFallbackFontFamily(f.family, &error));
        EXPECT_EQ(error.domain, "RivletFontDescriptorException");
        EXPECT_EQ(error.message, f.message);
    }
    // Four refused calls must leave the earlier fallback in force.
    EXPECT_EQ(RivletFontDescriptor::fallbackFontFamily(), "Helvetica");
    // The error pointer may be null when the caller does not want the reason.
    EXPECT_TRUE(RivletFontDescriptor::setFallbackFontFamily("Georgia", nullptr));
    EXPECT_EQ(RivletFontDescriptor::fallbackFontFamily(), "Georgia");
    // Restores the shared setting, because other tests expect Helvetica for an unknown family.
    EXPECT_TRUE(RivletFontDescriptor::setFallbackFontFamily("Helvetica", nullptr));
}

TEST(RivletFontCollection, MatchesByFamilyPrefixAndTraits)
{
    const RivletFontCollection& collection = RivletFontCollection::availableFontsCollection();
    // Must hold before front() is called, which is undefined on an empty container.
    ASSERT_FALSE(collection.fontDescriptors().empty());
    EXPECT_EQ(collection.fontDescriptors().front().fontName(), "Helvetica");

    // A family matches by its beginning, so "helv" finds Helvetica and "Avenir N" goes past Avenir
    // to Avenir Next. Papyrus with italic finds nothing: the collection only offers faces that
    // exist, whereas newMatchingFont() slants the upright one.
    const struct {
        const char* family;
        std::uint32_t traits;
        const char* face; // nullptr: none
    } cases[] = {
        {"Helvetica", B, "Helvetica-Bold"},
        {"helv", B | I, "Helvetica-BoldOblique"},
        {"HÉLVETICA", 0, "Helvetica"}, // case and diacritics ignored
        {"Avenir", B | I, "Avenir-HeavyOblique"},
        {"Avenir N", 0, "AvenirNext-Regular"},
        {"Papyrus", I, nullptr},
        {"Zzz", 0, nullptr},
    };
    // Cases without a match are repeated as well, so a remembered miss must remain a miss.
    for (int round = 0; round < 2; ++round) { // the second round answers from the cache
        for (const auto& c : cases) {
            SCOPED_TRACE(c.family);
            auto match = collection.matchingFontDescriptorForFontDescriptor(descriptor(c.family, std::nullopt, 21, c.traits));
            if (!c.face) {
                EXPECT_FALSE(match);
                continue;
            }
            ASSERT_TRUE(match);
            EXPECT_EQ(match->fontName(), c.face);
            // The size comes from the request rather than from the stored face, and that has to
            // hold for cached answers too.
            EXPECT_EQ(match->pointSize(), 21);
        }
    }
    // The collection needs a family to search by. Matching from traits alone is left to
    // newMatchingFont().
    EXPECT_FALSE(collection.matchingFontDescriptorForFontDescriptor(descriptor(std::nullopt, std::nullopt, 12)));

    auto families = collection.fontFamilyNames();
    // The two checks below depend on this order: adjacent_find sees duplicates only when they are
    // neighbours, and binary_search needs a sorted range.
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::adjacent_find(families.begin(), families.end()), families.end());
    EXPECT_TRUE(std::binary_search(families.begin(), families.end(), "Georgia"));
}

// Descriptors are matched off the main thread while the tables change.
TEST(RivletFontDescriptor, MatchingFromSeveralThreads)
{
    std::vector<std::thread> threads;
    // Atomic because all the threads may add to it at once.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t) {
        // The thread number is captured by value, since the loop goes on changing t while the
        // threads run. The counter is captured by reference and outlives them because they are
        // joined below.
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // One thread rewrites the override in every 20th round, 10 times in all. It stores
                // the face that is expected anyway, so the tables change under the readers without
                // changing any right answer.
                if (t == 0 && i % 20 == 0)
                    RivletFontDescriptor::setOverrideFontName("Verdana-Bold", "Verdana", true, false);
                // Seven sizes from 10 to 16 and two weights make 14 different descriptors, so 200
                // rounds mix first matches with cached ones.
                RivletFontDescriptor d = descriptor("Verdana", std::nullopt, 10 + i % 7, (i % 2) ? B : 0);
                auto matched = d.newMatchingFont();
                // The empty check comes first, so the later conditions never read a missing font.
                if (!matched || matched->pointSize() != d.pointSize() ||
                    matched->fontName() != ((i % 2) ? "Verdana-Bold" : "Verdana"))
                    ++wrong;
                // The result is ignored; the call is there to use the shared collection and its
                // cache from several threads at the same time.
                RivletFontCollection::availableFontsCollection().matchingFontDescriptorForFontDescriptor(d);
            }
        });
    }
    // Every thread must be joined before the count is read, and before the vector goes away, since
    // destroying a joinable std::thread ends the program.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}
