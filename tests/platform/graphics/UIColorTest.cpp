/*
 * Checks how a colour's component count decides its reading: two are grey and alpha, four are red,
 * green, blue and alpha. Other counts have no red, green and blue to give, and their hex string is
 * black.
 */
#include "platform/graphics/UIColor.h"

#include <gtest/gtest.h>

#include <limits>

using quill::platform::graphics::UIColor;

TEST(UIColor, HtmlHexStringByComponentCount)
{
    // Levels are clamped to 0...1, with NaN taken as 0, then multiplied by 255 and truncated: 0.2
    // gives 51, which is 33 in hex.
    const struct {
        UIColor color;
        const char* hex;
    } cases[] = {
        {UIColor::colorWithRed(1, 0.5, 0), "ff7f00"},          // 127.5 truncates to 7f
        {UIColor::colorWithRed(0.2, 0.4, 0.6, 0.1), "336699"}, // alpha is not written
        {UIColor::colorWithWhite(0.5), "7f7f7f"},              // grey repeats its level
        {UIColor::colorWithWhite(1, 0), "ffffff"},
        {UIColor::colorWithOtherComponents({0, 0, 0, 1, 1}), "000000"},
        {UIColor::colorWithOtherComponents({0.5}), "000000"},
        {UIColor::colorWithRed(1.5, -0.2, std::numeric_limits<double>::quiet_NaN()), "ff0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.color.htmlHexString(), c.hex);
}

TEST(UIColor, ComponentsAndEquality)
{
    UIColor grey = UIColor::colorWithWhite(0.25, 0.5);
    EXPECT_EQ(grey.numberOfComponents(), 2u);
    EXPECT_EQ(grey.alpha(), 0.5);
    double r, g, b, a;
    // A grey converts by repeating its level, 0.25, in each colour channel.
    ASSERT_TRUE(grey.getRed(&r, &g, &b, &a));
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(b, 0.25);
    EXPECT_FALSE(UIColor::colorWithOtherComponents({0, 0, 0, 0, 1}).getRed(&r, &g, &b, &a));
    EXPECT_EQ(UIColor::colorWithRed(1, 0, 0), UIColor::colorWithRed(1, 0, 0, 1));
    // Both are white and share a hex string, but their component counts differ, so they are not
    // equal.
    EXPECT_NE(UIColor::colorWithWhite(1), UIColor::colorWithRed(1, 1, 1));
}

TEST(UIColor, ComparesByValueAsAnObject)
{
    auto a = std::make_shared<const UIColor>(UIColor::colorWithRed(0.2, 0.4, 0.6));
    auto b = std::make_shared<const UIColor>(UIColor::colorWithRed(0.2, 0.4, 0.6));
    auto grey = std::make_shared<const UIColor>(UIColor::colorWithWhite(0.2));
    EXPECT_TRUE(quill::platform::foundation::objectsEqual(a, b));
    // Separate objects with equal components must hash alike.
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_FALSE(quill::platform::foundation::objectsEqual(a, grey));
}
