/*
 * Checks the functions that turn CSS value text into lengths, edge insets, shadows and decoded
 * content strings. Each test runs a table of inputs, many of them malformed, and prints the input
 * when a case fails.
 */
#include "rivlet/css/NSStringCSS.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quill;

TEST(CSSLengths, IsLengthValue)
{
    // A number without a sign is required, and the unit may be absent. The t in "12pxt" still
    // belongs to the unit and makes it unknown, while the s in "12pxs" ends it after "px".
    const std::pair<const char*, bool> cases[] = {
        {"12px", true}, {"1.5em", true}, {".5pt", true}, {"12", true}, {"50%", true}, {" 3px", true},
        {"12pe", false}, {"12ex", false}, {"12pxt", false}, {"-1px", false}, {"px", false}, {"", false},
        {"12pxs", true}, // letters outside the unit set end the unit
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isCSSLengthValue(text), expected) << text;
}

TEST(CSSLengths, PixelSizes)
{
    struct Case {
        const char* text;
        double textSize;
        double scale;
        double expected;
    };
    // An em or a percentage is taken from the text size: -1.5 times 12 is -18. A point counts as
    // 1.333 pixels, and the tolerance is tight enough to tell that from 4/3. The scale applies to
    // px and pt but not to a bare number or an unknown unit. A second decimal point is skipped, so
    // "1.2.5px" reads as 1.25.
    const Case cases[] = {
        {"-1.5em", 12, 1, -18},
        {"50%", 12, 1, 6},
        {"10pt", 12, 1, 13.333},
        {"10pt", 12, 2, 26.666},
        {"10", 12, 2, 10},
        {"10px", 12, 2, 20},
        {"2 em", 10, 1, 20},
        {"2\u0085em", 10, 1, 20},
        {"3ex", 10, 2, 3},
        {"1-0px", 12, 1, -10}, // a minus anywhere makes the number negative
        {"1.2.5px", 12, 1, 1.25},
        {"abc", 12, 1, 0},
        {"", 12, 1, 0},
        {"1e", 12, 1, 1},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(pixelSizeOfCSSMeasureRelativeToCurrentTextSize(c.text, c.textSize, c.scale), c.expected, 1e-9)
            << c.text;
    // 400 nines exceed the range of a double, and the result must be 0 rather than infinity. The
    // same digits after a decimal point must still give a finite number.
    const std::string huge(400, '9');
    EXPECT_EQ(pixelSizeOfCSSMeasureRelativeToCurrentTextSize(huge + "em", 12, 1), 0);
    EXPECT_TRUE(std::isfinite(pixelSizeOfCSSMeasureRelativeToCurrentTextSize("0." + huge, 12, 1)));
}

TEST(CSSLengths, EdgeInsets)
{
    struct Case {
        const char* text;
        RVEdgeInsets expected; // top, left, bottom, right
    };
    // The text lists top, right, bottom, left, while the struct holds top, left, bottom, right, so
    // "1px 2px 3px 4px" becomes {1, 4, 3, 2}.
    const Case cases[] = {
        {"1px 2px 3px 4px", {1, 4, 3, 2}},
        {"1px 2px 3px", {1, 2, 3, 2}},
        {"1px 2px", {1, 2, 1, 2}},
        {"5px", {5, 5, 5, 5}},
        {"1em", {10, 10, 10, 10}},
        {"", {0, 0, 0, 0}},
        {"   ", {0, 0, 0, 0}},
        {" 1px  2px ", {1, 2, 1, 2}},
        {"1px 2px 3px 4px 5px", {1, 1, 1, 1}}, // the whole text as one length
    };
    for (const auto& c : cases)
        EXPECT_EQ(RVEdgeInsetsRelativeToCurrentTextSize(c.text, 10, 1), c.expected) << c.text;
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(RVEdgeInsetsRelativeToCurrentTextSize("1px 2px", 10, 2), (RVEdgeInsets{2, 4, 2, 4}));
}

TEST(CSSShadows, Lists)
{
    const RVColor current = RVColor::colorWithRed(0, 0, 1);
    struct Case {
        const char* text;
        const char* expected; // "x,y,blur,hex" per shadow, separated by " | "
    };
    // A shadow needs at least two lengths; a third is the blur and further ones are ignored.
    // Without a colour it takes the current one, blue here. Commas inside rgb() do not separate
    // shadows, and an entry with an unknown word is dropped while the next one survives.
    const Case cases[] = {
        {"1px 2px 3px red", "1,2,3,ff0000"},
        {"red 1px 2px 3px", "1,2,3,ff0000"},
        {"1px 2px", "1,2,0,0000ff"},
        {"1px 2px #00ff00", "1,2,0,00ff00"},
        {"-1px -2px 0.5em", "-1,-2,5,0000ff"},
        {"rgb(1, 2, 3) 1px 1px, 2px 2px 2px blue", "1,1,0,010203 | 2,2,2,0000ff"},
        {"1px", ""},
        {"red", ""},
        {"none", ""},
        {"  none ", ""},
        {"", ""},
        {",,, 1px 1px", "1,1,0,0000ff"},
        {"junk 1px 1px, 3px 4px", "3,4,0,0000ff"},
        {"1px 1px 1px 1px 1px, 2px 2px", "1,1,1,0000ff | 2,2,0,0000ff"},
    };
    for (const auto& c : cases) {
        std::string described;
        for (const auto& shadow : arrayOfCSSShadowsWithCurrentTextSize(c.text, 10, current)) {
            if (!described.empty())
                described += " | ";
            // %g writes at most 13 characters per number here, so three numbers with their commas
            // fit.
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%g,%g,%g,", shadow.offsetWidth, shadow.offsetHeight, shadow.blur);
            described += buffer + shadow.color.htmlHexString();
        }
        EXPECT_EQ(described, c.expected) << c.text;
    }
}

TEST(CSSContent, EscapesDecoded)
{
    // One space after the digits belongs to the escape, so "\41 B" gives "AB" only if written
    // without a space in the result: the expected "A B" shows the space is kept.
    const std::pair<const char*, const char*> cases[] = {
        {"\\201C", "\u201C"},
        {"\\201Cx", "\u201Cx"},
        {"\\201C201D", "\u201C201D"}, // at most four digits
        {"\\a", "\n"},
        {"\\41 B", "A B"},
        {"a\\\\b", "a\\b"},
        {"\\n", "\\n"},
        {"end\\", "end\\"},
        {"\\0", "\uFFFD"},
        {"\\D800", "\uFFFD"},
        {"caf\u00E9 \\2014", "caf\u00E9 \u2014"},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(stringByDecodingCSSContentAttribute(text), expected) << text;
}
