#include "rivlet/entities/UIColorHTML.h"

#include <gtest/gtest.h>

using namespace quill;
using quill::platform::graphics::colorWithHexString;
using quill::platform::graphics::colorWithHTMLName;
using quill::platform::graphics::UIColor;

namespace {

// The colour as "rrggbb/alpha" for compact expectations; "nil" when there is none.
std::string describe(const std::optional<UIColor>& color)
{
    if (!color)
        return "nil";
    char alpha[16];
    std::snprintf(alpha, sizeof alpha, "%g", color->alpha());
    return color->htmlHexString() + "/" + alpha;
}

} // namespace

TEST(HTMLColors, ColorTexts)
{
    const std::pair<const char*, const char*> cases[] = {
        {"#FFF", "ffffff/1"},
        {"#ffffff", "ffffff/1"},
        {"#369", "336699/1"},
        {"#12345", "nil"},
        {"#", "nil"},
        {"ffffff", "nil"}, // without "#" it is a name, and no such name exists
        {"rgb(255, 0, 0)", "ff0000/1"},
        {"rgba(0,0,0,0.5)", "000000/0.5"},
        {"rgba(0, 0, 0)", "nil"},
        {"rgb(1,2,3,4)", "nil"},
        {"rgb(", "nil"},
        {"rgb(300, -20, 127.9)", "ff007f/1"}, // clamped to 0-255
        {"rgba(10, 20, 30, 7)", "0a141e/1"},  // alpha clamped to 0-1
        {"rgba(10, 20, 30, -1)", "0a141e/0"},
        {"rgb(nan, 1e999, x)", "00ff00/1"},
        {"rgb(50%,50%,50%)", "7f7f7f/1"}, // percentages are shares of 255
        {"rgb(100%, 0%, 20 %)", "ff0033/1"},
        {"rgb(150%, -5%, 50)", "ff0032/1"},
        {"rgba(100%, 50%, 0%, 50%)", "ff7f00/0.5"},
        {"RGB(255, 0, 0)", "nil"}, // the prefixes are case-sensitive
        {"DarkGrey", "a9a9a9/1"},
        {"darkslategrey", "2f4f4f/1"},
        {"dimgrey", "696969/1"},
        {"Red", "ff0000/1"},
        {"notacolor", "nil"},
        {"", "nil"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(describe(colorWithHTMLName(text)), expected) << text;
        EXPECT_EQ(describe(RVColorCreateWithHTMLName(text)), expected) << text;
    }
}

TEST(HTMLColors, HexStringsReadDigitsLeniently)
{
    const std::pair<const char*, const char*> cases[] = {
        {"F00", "ff0000/1"},
        {"zzzzzz", "000000/1"}, // a pair that is not hexadecimal reads as 0
        {"1z0000", "010000/1"}, // reading stops at the first non-digit
        {"ABCDEF", "abcdef/1"},
        {"abcd", "nil"},
        {"\u00E9\u00E9\u00E9", "000000/1"}, // three characters, none a digit
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(describe(colorWithHexString(text)), expected) << text;
        EXPECT_EQ(describe(RVColorCreateWithHexString(text)), expected) << text;
    }
}

TEST(HTMLColors, HexStringOfRVColorNeedsGreyOrRGB)
{
    EXPECT_EQ(RVHexStringFromRVColor(UIColor::colorWithRed(0, 0.5, 1)), "007fff");
    EXPECT_EQ(RVHexStringFromRVColor(UIColor::colorWithWhite(0.2)), "333333");
    EXPECT_EQ(RVHexStringFromRVColor(UIColor::colorWithOtherComponents({0.1, 0.2, 0.3, 0.4, 1})), std::nullopt);
    EXPECT_EQ(UIColor::colorWithOtherComponents({0.1, 0.2, 0.3, 0.4, 1}).htmlHexString(), "000000");
}
