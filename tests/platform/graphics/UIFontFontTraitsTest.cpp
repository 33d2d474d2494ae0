/*
 * Checks that boldFont, italicFont and boldItalicFont lead from a font to the face of its own
 * family that has the added trait, or to nothing where there is none. The first test runs a table
 * of face names through these makers and compares name, family, size and matrix with those of the
 * start font. The second feeds them a font built from a name that belongs to no face.
 */
#include "platform/graphics/UIFontFontTraits.h"

#include <gtest/gtest.h>

using namespace quill::platform::graphics;

TEST(UIFontFontTraits, FacesOfTheSameFamilyWithTheTraitAdded)
{
    using Maker = std::optional<UIFont> (*)(const UIFont&);
    const struct {
        const char* from;
        Maker make;
        const char* expected; // nullptr: no such face
    } cases[] = {
        {"Helvetica", boldFont, "Helvetica-Bold"},
        {"Helvetica", italicFont, "Helvetica-Oblique"},
        {"Helvetica", boldItalicFont, "Helvetica-BoldOblique"},
        {"Helvetica-Bold", italicFont, "Helvetica-BoldOblique"}, // traits the font has are kept
        {"Helvetica-Bold", boldFont, "Helvetica-Bold"},          // a face with the trait answers itself
        {"Georgia-Italic", boldFont, "Georgia-BoldItalic"},
        {"Cousine", boldFont, "Cousine-Bold"},                   // installed faces
        {"Cousine", boldItalicFont, "Cousine-BoldItalic"},
        {"Courier", italicFont, "Courier-Oblique"},
        {"Noteworthy-Light", italicFont, nullptr},               // a family without italic faces
        {"Noteworthy-Light", boldItalicFont, nullptr},
        {"Noteworthy-Light", boldFont, "Noteworthy-Bold"},
        {"HelveticaNeue-CondensedBold", italicFont, nullptr},    // no condensed italic: the width is kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        // The shear makes a maker that rebuilds the font from its name alone fail the matrix check
        // below.
        auto font = UIFont::fontWithName(c.from, 17)->copyWithMatrix({1, 0, 0.2, 1, 0, 0});
        auto face = c.make(font);
        if (!c.expected) {
            // The streamed name is evaluated only when the expectation fails, and then face holds
            // a value.
            EXPECT_FALSE(face) << face->fontName();
            continue;
        }
        ASSERT_TRUE(face);
        EXPECT_EQ(face->fontName(), c.expected);
        EXPECT_EQ(face->familyName(), font.familyName());
        EXPECT_EQ(face->pointSize(), 17);
        EXPECT_EQ(face->matrix(), font.matrix());
    }
}

TEST(UIFontFontTraits, AFontTheMachineDoesNotKnowHasNoFaces)
{
    // createWithName gives a font even for a name it cannot place, where fontWithName gives none.
    UIFont unknown = UIFont::createWithName("NoSuchFamily", 12);
    EXPECT_FALSE(boldFont(unknown));
    EXPECT_FALSE(italicFont(unknown));
    EXPECT_FALSE(boldItalicFont(unknown));
}
