/*
 * Pins down how fonts are found, measured and compared. Names go through fontWithName, which may
 * find nothing, or createWithName, which keeps a name it cannot place; descriptors go through
 * fontWithDescriptor with a mask saying which of their wishes are binding. The UIFont tests run
 * tables through these lookups and check family, face, traits and size. The FontCatalogue tests
 * look underneath: one merges two small hand-made face lists, the other reads the shared catalogue
 * and needs the setup fonts on the machine.
 */
#include "platform/graphics/FontCatalogue.h"
#include "platform/graphics/UIFont.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <unordered_set>

using namespace quill::platform::graphics;

namespace {

constexpr std::uint32_t B = FontTrait::Bold;
constexpr std::uint32_t I = FontTrait::Italic;

// Clears the class bits, so that a table row states only traits such as bold, italic, condensed or
// monospaced, and a face's class cannot upset the comparison.
std::uint32_t shapeOf(const UIFont& font)
{
    return font.symbolicTraits() & ~FontTrait::ClassMask;
}

} // namespace

TEST(UIFont, FontWithNameFindsFacesAndFamilies)
{
    const struct {
        const char* name;
        const char* family;
        const char* face;
        std::uint32_t traits; // without the class bits
    } cases[] = {
        {"Georgia-Bold", "Georgia", "Georgia-Bold", B},
        {"Helvetica", "Helvetica", "Helvetica", 0},
        {"helvetica-boldoblique", "Helvetica", "Helvetica-BoldOblique", B | I}, // ASCII case ignored
        {"Times New Roman", "Times New Roman", "TimesNewRomanPSMT", 0},          // a family gives its regular face
        {"Avenir", "Avenir", "Avenir-Book", 0},
        {"Avenir-Light", "Avenir", "Avenir-Light", 0},
        {"Courier New", "Courier New", "CourierNewPSMT", FontTrait::MonoSpace},
        {"Cousine-BoldItalic", "Cousine", "Cousine-BoldItalic", FontTrait::MonoSpace | B | I},
        {"HelveticaNeue-CondensedBold", "Helvetica Neue", "HelveticaNeue-CondensedBold", FontTrait::Condensed | B},
        {"ChalkboardSE-Regular", "Chalkboard SE", "ChalkboardSE-Regular", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One lookup takes both kinds of name. "Avenir" is a family and gives Avenir-Book, while
        // "Avenir-Light" is a face and gives itself.
        auto font = UIFont::fontWithName(c.name, 12);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->familyName(), c.family);
        EXPECT_EQ(font->fontName(), c.face);
        EXPECT_EQ(shapeOf(*font), c.traits);
        EXPECT_EQ(font->pointSize(), 12);
    }
    EXPECT_FALSE(UIFont::fontWithName("NoSuchFace-Bold", 12));
    EXPECT_FALSE(UIFont::fontWithName("", 12));
}

TEST(UIFont, UnknownNamesAreKept)
{
    // For a name that is known, createWithName resolves family and face just as fontWithName does.
    UIFont known = UIFont::createWithName("Georgia-Bold", 12);
    EXPECT_EQ(known.familyName(), "Georgia");
    EXPECT_EQ(known.fontName(), "Georgia-Bold");

    // The unknown name is not split at its hyphen: the whole of it serves as both family and face.
    // The bold trait comes from the argument, not from the "-Bold" ending.
    UIFont unknown = UIFont::createWithName("Bespoke Serif-Bold", 14, B);
    EXPECT_EQ(unknown.familyName(), "Bespoke Serif-Bold");
    EXPECT_EQ(unknown.fontName(), "Bespoke Serif-Bold");
    EXPECT_EQ(unknown.symbolicTraits(), B);
    EXPECT_EQ(unknown.slantTrait(), 0);
    EXPECT_TRUE(unknown.filePath().empty());
}

TEST(UIFont, LineMetricsScaleTheInstalledFacesOwn)
{
    // The metrics are the face's own numbers over 2048, times the point size: the ascent at 10
    // points is 10 * 1854 / 2048, about 9.05.
    const UIFontMetrics at10 = UIFont::createWithName("LiberationSans", 10).lineMetrics();
    EXPECT_DOUBLE_EQ(at10.ascent, 10 * 1854.0 / 2048);
    EXPECT_DOUBLE_EQ(at10.descent, 10 * 434.0 / 2048);
    EXPECT_DOUBLE_EQ(at10.leading, 10 * 67.0 / 2048);
    // Nothing is rounded on the way, so three times the size gives three times the ascent.
    EXPECT_DOUBLE_EQ(UIFont::createWithName("LiberationSans", 30).lineMetrics().ascent, 3 * at10.ascent);
    // A face this machine lacks takes typical proportions.
    const UIFontMetrics unknown = UIFont::createWithName("Bespoke Serif", 10).lineMetrics();
    EXPECT_DOUBLE_EQ(unknown.ascent, 8);
    EXPECT_DOUBLE_EQ(unknown.descent, 2);
    EXPECT_DOUBLE_EQ(unknown.leading, 0);
}

TEST(UIFont, DescriptorMatching)
{
    // Leaves fontName unset, so that the match has to be made from family and traits. With a face
    // name set, as in the last part of this test, that name decides.
    auto descriptor = [](std::optional<std::string> family, std::uint32_t traits) {
        UIFontDescriptor d;
        d.familyName = std::move(family);
        d.symbolicTraits = traits;
        return d;
    };
    // With both bits set a face must meet family and traits or there is no match. With 0 both are
    // mere wishes, and the nearest face is given instead.
    const unsigned strict = FontMatch::Traits | FontMatch::Family;
    const struct {
        UIFontDescriptor descriptor;
        unsigned mandatory;
        const char* face; // nullptr: no match
    } cases[] = {
        {descriptor("Helvetica", B), strict, "Helvetica-Bold"},
        {descriptor("Helvetica", B | I), strict, "Helvetica-BoldOblique"},
        {descriptor("georgia", I), strict, "Georgia-Italic"},
        {descriptor("Avenir", 0), strict, "Avenir-Book"},
        {descriptor("Times", B), strict, "Times-Bold"},
        {descriptor("Papyrus", I), strict, nullptr},      // no italic face
        {descriptor("Papyrus", I), 0, "Papyrus"},         // traits dropped: the family still wins
        {descriptor("Nonexistent", B), strict, nullptr},
        {descriptor("Nonexistent", B), 0, "Helvetica-Bold"},  // an unknown family falls back to the first family
        {descriptor(std::nullopt, B | I), strict, "Helvetica-BoldOblique"},
        {descriptor(std::nullopt, FontClass::Script), strict, "SnellRoundhand"},
        {descriptor(std::nullopt, FontTrait::MonoSpace), strict, "Courier"},
    };
    for (const auto& c : cases) {
        // The family is optional, so the trace needs a text for the rows that match by traits
        // alone.
        SCOPED_TRACE(c.descriptor.familyName.value_or("(none)") + " " + std::to_string(c.descriptor.symbolicTraits));
        auto font = UIFont::fontWithDescriptor(c.descriptor, 11, c.mandatory);
        if (!c.face) {
            EXPECT_FALSE(font);
            continue;
        }
        ASSERT_TRUE(font);
        EXPECT_EQ(font->fontName(), c.face);
        EXPECT_EQ(font->pointSize(), 11);
    }

    // A named face is taken as it is; the descriptor's matrix travels with the font.
    UIFontDescriptor named;
    // Family and traits stay unset here, and the size comes from the argument, as it does for the
    // rows above.
    named.fontName = "Verdana-Italic";
    named.matrix = FontMatrix{1, 0, 0.25, 1, 0, 0};
    auto font = UIFont::fontWithDescriptor(named, 9);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->fontName(), "Verdana-Italic");
    EXPECT_EQ(font->matrix(), named.matrix);
}

TEST(UIFont, FamiliesAndFacesInCatalogueOrder)
{
    auto families = UIFont::familyNames();
    ASSERT_FALSE(families.empty());
    // The order matters beyond this list: the "Nonexistent" row of DescriptorMatching expects
    // Helvetica-Bold because Helvetica is the first family.
    EXPECT_EQ(families.front(), "Helvetica");
    for (const char* family : {"Arial", "Times New Roman", "Courier", "Verdana", "Avenir Next", "Cousine", "Menlo",
                               "Palatino", "Baskerville", "Trebuchet MS", "Gill Sans", "American Typewriter",
                               "Optima", "Futura", "Hoefler Text", "Didot", "Noteworthy", "Marker Felt",
                               "Chalkboard SE", "Papyrus", "Cochin"})
        EXPECT_NE(std::find(families.begin(), families.end(), family), families.end()) << family;
    // A set drops repeats, so equal sizes prove that no family is listed twice.
    EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());

    // ElementsAre checks order as well as content, so the regular face has to come first.
    EXPECT_THAT(UIFont::fontNamesForFamilyName("Georgia"),
                testing::ElementsAre("Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"));
    // An unknown family gives an empty list, not an error.
    EXPECT_TRUE(UIFont::fontNamesForFamilyName("Nonexistent").empty());
}

TEST(UIFont, ValueEqualityHashAndCopies)
{
    UIFont font = *UIFont::fontWithName("Georgia-Italic", 12);
    // The two fonts come from separate lookups, so equality has to compare values and not
    // identity. Equal fonts must also hash alike, or the unordered_set below could hold the same
    // font twice.
    EXPECT_EQ(font, *UIFont::fontWithName("Georgia-Italic", 12));
    EXPECT_EQ(font.hash(), UIFont::fontWithName("Georgia-Italic", 12)->hash());
    EXPECT_GT(font.slantTrait(), 0.01);
    EXPECT_EQ(UIFont::fontWithName("Georgia", 12)->slantTrait(), 0);

    // Each entry after the first differs from font in one respect: size, matrix, small caps or
    // face.
    const UIFont variants[] = {
        font,
        font.fontWithSize(13),
        font.copyWithMatrix(FontMatrix{1, 0, 0.25, 1, 0, 0}),
        font.copyWithSmallCaps(true),
        *UIFont::fontWithName("Georgia", 12),
    };
    // The set keeps one of each group of equal fonts. Hash collisions do no harm, since equality
    // decides; a property left out of the equality would leave fewer than five entries.
    std::unordered_set<UIFont> distinct(std::begin(variants), std::end(variants));
    EXPECT_EQ(distinct.size(), std::size(variants));

    UIFontDescriptor d = font.fontDescriptor();
    EXPECT_EQ(d.familyName, "Georgia");
    EXPECT_EQ(d.fontName, "Georgia-Italic");
    EXPECT_EQ(d.pointSize, 12);
    // Besides italic the descriptor may carry class bits, which are masked off here.
    EXPECT_EQ(d.symbolicTraits & ~FontTrait::ClassMask, I);
}

TEST(FontCatalogue, InstalledFacesLendTheirFilesToKnownNames)
{
    // Built-in faces come with traits but no file path; merge fills the path in when an installed
    // face has the same name.
    std::vector<FontFace> builtIn = {
        {"Cousine", "Cousine", FontTrait::MonoSpace, {}, 0},
        {"Cousine", "Cousine-Bold", FontTrait::MonoSpace | B, {}, 0},
    };
    // The first entry matches Cousine-Bold in spite of its case and only lends its file. The first
    // Tinos is new and is added, and the second repeats that name and is dropped, so 2 + 1 = 3
    // faces remain.
    std::vector<FontFace> installed = {
        {"Cousine", "cousine-bold", B, "/fonts/Cousine-Bold.ttf", 0},
        {"Tinos", "Tinos", 0, "/fonts/Tinos-Regular.ttf", 0},
        {"Tinos", "Tinos", 0, "/elsewhere/Tinos-Regular.ttf", 0},
    };
    FontCatalogue catalogue(FontCatalogue::merge(builtIn, installed));
    ASSERT_EQ(catalogue.faces().size(), 3u);
    EXPECT_EQ(catalogue.faceNamed("Cousine-Bold")->filePath, "/fonts/Cousine-Bold.ttf");
    EXPECT_EQ(catalogue.faceNamed("Cousine-Bold")->symbolicTraits, FontTrait::MonoSpace | B); // catalogue traits kept
    EXPECT_EQ(catalogue.faceNamed("Tinos")->filePath, "/fonts/Tinos-Regular.ttf");
    // Families come in the order of their first face, with the built-in ones ahead of the
    // installed ones.
    EXPECT_THAT(catalogue.familyNames(), testing::ElementsAre("Cousine", "Tinos"));
    // A descriptor without wishes gives the first face. Comparing addresses shows that the result
    // points into the catalogue's own list, so it must not be used after the catalogue is gone.
    EXPECT_EQ(catalogue.bestMatch(UIFontDescriptor{}, FontMatch::Traits), &catalogue.faces()[0]);

    // Without any face there is nothing to fall back to, so even a match with no binding wishes
    // gives null.
    FontCatalogue empty({});
    EXPECT_EQ(empty.bestMatch(UIFontDescriptor{}, 0), nullptr);
    EXPECT_EQ(empty.faceForName("Cousine"), nullptr);
}

// The fonts that the setup script installs are found with their files and PostScript names.
TEST(FontCatalogue, SetupFontsAreInstalled)
{
    const FontCatalogue& catalogue = FontCatalogue::shared();
    const FontFace* cousine = catalogue.faceNamed("Cousine-Bold");
    ASSERT_TRUE(cousine);
    EXPECT_THAT(cousine->filePath, testing::EndsWith("Cousine-Bold.ttf"));
    const FontFace* liberation = catalogue.faceNamed("LiberationSerif-BoldItalic");
    ASSERT_TRUE(liberation);
    EXPECT_EQ(liberation->familyName, "Liberation Serif");
    // Only the two style bits are compared, since an installed face may carry other bits as well.
    EXPECT_EQ(liberation->symbolicTraits & (B | I), B | I);
    EXPECT_EQ(catalogue.regularFaceOfFamily("DejaVu Sans")->fontName, "DejaVuSans");
    EXPECT_FALSE(catalogue.hasSmallCaps(*catalogue.faceNamed("Georgia"))); // no file
}
