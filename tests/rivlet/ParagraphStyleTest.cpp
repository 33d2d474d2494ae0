/*
 * Checks a paragraph style through its CSS text, its conversion to and from the platform's
 * paragraph style, and its equality and copying, together with the equality and hash of text
 * blocks. The helpers build lists and blocks as shared objects, so the tests can tell the same
 * object from an equal one: conversions and copies must hand on the same pointers, while style
 * equality looks at the contents. Equality is not symmetric for optional parts, which is why many
 * comparisons run in both directions.
 */
#include "rivlet/text/RivletParagraphStyle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quill;
using platform::graphics::NSMutableParagraphStyle;
using platform::graphics::NSParagraphStyle;
using platform::graphics::ParagraphStyleSetting;

namespace {

// Each call makes a new object, so two lists with the same start are equal by value but have
// different pointers. Tests of sharing compare the pointers.
std::shared_ptr<RVCSSListStyle> decimalList(std::int64_t start)
{
    auto list = std::make_shared<RVCSSListStyle>();
    list->setType(RVCSSListStyleTypeDecimal);
    list->setPosition(RVCSSListStylePositionOutside);
    list->setStartingItemNumber(start);
    return list;
}

std::shared_ptr<RVTextBlock> greyBlock()
{
    // The four insets all differ, so a mixed-up edge would show in a comparison.
    return std::make_shared<RVTextBlock>(RVEdgeInsets{1, 2, 3, 4}, RVColor::colorWithWhite(0.5));
}

// A style with every field away from its default.
RivletParagraphStyle fullStyle()
{
    RivletParagraphStyle style;
    style.setAlignment(3);
    style.setBaseWritingDirection(1);
    // Below the limit of 18, so the CSS writes it undivided as 1.27cm.
    style.setFirstLineHeadIndent(1.27);
    style.setHeadIndent(36);
    // Negative on purpose: the platform style keeps -20, while the CSS writes margin-right:20px.
    style.setTailIndent(-20);
    style.setDefaultTabInterval(48);
    style.setParagraphSpacing(12);
    style.setParagraphSpacingBefore(6.5);
    style.setParagraphLineSpacing(1.5);
    style.setLineHeightMultiple(1.2);
    style.setMinimumLineHeight(10);
    style.setMaximumLineHeight(40);
    // The position comes first here and the alignment second; RVTextTab holds them the other way
    // round, so this stop compares equal to RVTextTab{0, 72}.
    style.addTabStopAtPosition(72, 0);
    style.addTabStopAtPosition(144, 1);
    // The lists start at different numbers, so swapping them in a conversion would not go
    // unnoticed.
    style.setTextLists(RVTextLists{decimalList(1), decimalList(5)});
    style.setTextBlocks(RVTextBlocks{greyBlock()});
    return style;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(ParagraphStyle, CSSDeclarations)
{
    using Set = std::function<void(RivletParagraphStyle&)>;
    // A default style already writes "line-height:normal;", so rows about other properties first
    // set the line spacing to 0, which writes nothing. The multiple is given with one decimal:
    // 2.25 becomes 2.2. The limit for the first-line indent excludes 18 itself: 18 gives 18.00cm,
    // but 19 gives 19 / 20 = 0.95cm.
    const std::pair<Set, const char*> rows[] = {
        {[](auto&) {}, "line-height:normal;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); }, nullptr},
        {[](auto& s) { s.setParagraphLineSpacing(240); }, "line-height:normal;"},
        {[](auto& s) { s.setParagraphLineSpacing(1.5); }, "line-height:1.5;"},
        {[](auto& s) { s.setParagraphLineSpacing(2.25); }, "line-height:2.2;"},
        {[](auto& s) { s.setParagraphLineSpacing(NaN); }, nullptr},
        // Alignment; natural writes nothing.
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setAlignment(0); }, "text-align:left;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setAlignment(1); }, "text-align:right;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setAlignment(2); }, "text-align:center;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setAlignment(3); }, "text-align:justify;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setAlignment(4); }, nullptr},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setAlignment(9); }, nullptr},
        // Both line heights may appear, the multiple first.
        {[](auto& s) { s.setLineHeightMultiple(1.25); }, "line-height:1.25em;line-height:normal;"},
        {[](auto& s) { s.setLineHeightMultiple(1); }, "line-height:normal;"},
        {[](auto& s) { s.setLineHeightMultiple(2); s.setParagraphLineSpacing(1.5); }, "line-height:2em;line-height:1.5;"},
        // Direction.
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setBaseWritingDirection(1); }, "direction:rtl;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setBaseWritingDirection(0); }, "direction:ltr;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setBaseWritingDirection(-1); }, nullptr},
        // Spacing and indents in their shortest decimal text; the tail indent negated.
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setParagraphSpacing(12); }, "margin-bottom:12px;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setParagraphSpacingBefore(6.5); }, "margin-top:6.5px;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setHeadIndent(0.1); }, "margin-left:0.1px;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setTailIndent(-20); }, "margin-right:20px;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setTailIndent(15); }, "margin-right:-15px;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setHeadIndent(Infinity); }, nullptr},
        // First-line indent: above 18 divided by 20; zero and negative write nothing.
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setFirstLineHeadIndent(1.27); }, "text-indent:1.27cm;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setFirstLineHeadIndent(720); }, "text-indent:36.00cm;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setFirstLineHeadIndent(18); }, "text-indent:18.00cm;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setFirstLineHeadIndent(19); }, "text-indent:0.95cm;"},
        {[](auto& s) { s.setParagraphLineSpacing(0); s.setFirstLineHeadIndent(-2); }, nullptr},
        // Every declaration, in order.
        {[](auto& s) { s = fullStyle(); },
         "text-align:justify;line-height:1.2em;line-height:1.5;direction:rtl;margin-bottom:12px;"
         "margin-top:6.5px;margin-left:36px;margin-right:20px;text-indent:1.27cm;"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Every row starts from a fresh default style, so no setter carries over into the next
        // row. The last row replaces the whole style.
        RivletParagraphStyle style = RivletParagraphStyle::defaultParagraphStyle();
        rows[i].first(style);
        const auto css = style.cssStyleRepresentation();
        // A null expectation means no value at all, not an empty string. The message reads *css
        // only if the check fails, which is just when css holds a value.
        if (!rows[i].second)
            EXPECT_FALSE(css.has_value()) << "row " << i << ": " << *css;
        else
            EXPECT_EQ(css.value_or("(none)"), rows[i].second) << "row " << i;
    }
}

TEST(ParagraphStyle, ToPlatformAndBack)
{
    const RivletParagraphStyle style = fullStyle();
    const NSParagraphStyle platform = style.createCTParagraphStyle();

    // Presence is checked apart from the values, because a getter also answers for a setting that
    // was never made: an empty platform style reports alignment 4.
    for (const auto setting :
         {ParagraphStyleSetting::Alignment, ParagraphStyleSetting::FirstLineHeadIndent, ParagraphStyleSetting::HeadIndent,
          ParagraphStyleSetting::TailIndent, ParagraphStyleSetting::TabStops, ParagraphStyleSetting::DefaultTabInterval,
          ParagraphStyleSetting::LineHeightMultiple, ParagraphStyleSetting::MaximumLineHeight,
          ParagraphStyleSetting::MinimumLineHeight, ParagraphStyleSetting::ParagraphSpacing,
          ParagraphStyleSetting::ParagraphSpacingBefore, ParagraphStyleSetting::BaseWritingDirection,
          ParagraphStyleSetting::MinimumLineSpacing})
        EXPECT_TRUE(platform.hasSetting(setting)) << static_cast<int>(setting);

    EXPECT_EQ(platform.alignment(), 3);
    EXPECT_EQ(platform.baseWritingDirection(), 1);
    EXPECT_EQ(platform.firstLineHeadIndent(), 1.27);
    EXPECT_EQ(platform.headIndent(), 36);
    EXPECT_EQ(platform.tailIndent(), -20);
    EXPECT_EQ(platform.defaultTabInterval(), 48);
    EXPECT_EQ(platform.paragraphSpacing(), 12);
    EXPECT_EQ(platform.paragraphSpacingBefore(), 6.5);
    EXPECT_EQ(platform.minimumLineSpacing(), 1.5); // the line multiple travels as minimum line spacing
    EXPECT_EQ(platform.lineHeightMultiple(), 1.2);
    EXPECT_EQ(platform.minimumLineHeight(), 10);
    EXPECT_EQ(platform.maximumLineHeight(), 40);
    ASSERT_TRUE(platform.tabStops().has_value());
    // The extra parentheses keep the preprocessor from splitting the braced list into several
    // macro arguments at its commas.
    EXPECT_EQ(*platform.tabStops(), (std::vector<RVTextTab>{{0, 72}, {1, 144}}));
    // The same list and block objects, not copies.
    ASSERT_EQ(platform.textLists().size(), 2u);
    // This compares shared pointers, so a list that was copied with equal contents would fail.
    EXPECT_EQ(platform.textLists()[0], (*style.textLists())[0]);
    EXPECT_EQ(platform.textLists()[1], (*style.textLists())[1]);
    ASSERT_EQ(platform.textBlocks().size(), 1u);
    EXPECT_EQ(platform.textBlocks()[0], (*style.textBlocks())[0]);

    const RivletParagraphStyle back(platform);
    // Both directions are needed, since the left side decides whether tab stops, lists and blocks
    // are compared. A lost tab stop array in back would pass the first check and fail the second.
    EXPECT_TRUE(back == style);
    EXPECT_TRUE(style == back);
    EXPECT_EQ((*back.textLists())[1], (*style.textLists())[1]);
    // Converting a second time must give an equal platform style, so nothing drifts over repeated
    // conversions.
    EXPECT_EQ(back.createCTParagraphStyle(), platform);
}

TEST(ParagraphStyle, PlatformSettingsThatAreMissing)
{
    // Without tab stops, lists or blocks the platform style gives none.
    const NSParagraphStyle defaults = RivletParagraphStyle::defaultParagraphStyle().createCTParagraphStyle();
    EXPECT_FALSE(defaults.hasSetting(ParagraphStyleSetting::TabStops));
    EXPECT_TRUE(defaults.textLists().empty());
    // The default line multiple of 1 is passed on as a minimum line spacing of 1, the same path
    // that carries 1.5 in the full style.
    EXPECT_EQ(defaults.minimumLineSpacing(), 1);
    EXPECT_EQ(defaults.defaultTabInterval(), 36);

    // A platform style without settings reads as the platform's defaults.
    const RivletParagraphStyle empty = RivletParagraphStyle::paragraphStyleWithCTParagraphStyle(NSParagraphStyle());
    // Alignment 4 and direction -1 are the values that write no CSS. With a line spacing of 0 as
    // well, the style has no declarations, unlike the default style, whose spacing of 1 writes
    // "line-height:normal;".
    EXPECT_EQ(empty.alignment(), 4);
    EXPECT_EQ(empty.baseWritingDirection(), -1);
    EXPECT_EQ(empty.paragraphLineSpacing(), 0);
    EXPECT_EQ(empty.defaultTabInterval(), 0);
    EXPECT_FALSE(empty.tabStops().has_value());
    EXPECT_FALSE(empty.textLists().has_value());
    EXPECT_FALSE(empty.textBlocks().has_value());
    EXPECT_FALSE(empty.cssStyleRepresentation().has_value());

    // The eight settings the RTF reader gives.
    NSMutableParagraphStyle rtf;
    rtf.setAlignment(2);
    rtf.setFirstLineHeadIndent(0.5);
    rtf.setHeadIndent(20);
    // A setting that is present but zero writes no margin, so neither margin-right nor margin-top
    // appears in the expected text.
    rtf.setTailIndent(0);
    rtf.setMinimumLineSpacing(1.5);
    rtf.setParagraphSpacing(10);
    rtf.setParagraphSpacingBefore(0);
    rtf.setBaseWritingDirection(0);
    EXPECT_EQ(RivletParagraphStyle(rtf).cssStyleRepresentation().value_or("(none)"),
              "text-align:center;line-height:1.5;direction:ltr;margin-bottom:10px;margin-left:20px;text-indent:0.50cm;");
}

TEST(ParagraphStyle, EqualityComparesWhatTheReceiverHas)
{
    // Has no tab stops, lists or blocks, so as the left side it ignores those of the other style.
    // This makes == depend on the order of its operands, and callers that need full equality must
    // compare both ways.
    const RivletParagraphStyle plain;
    RivletParagraphStyle tabbed;
    tabbed.addTabStopAtPosition(72, 0);
    // Tab stops, lists and blocks count only when the left side has them.
    EXPECT_FALSE(tabbed == plain);
    EXPECT_TRUE(plain == tabbed);

    RivletParagraphStyle listed;
    listed.setTextLists(RVTextLists{decimalList(1)});
    EXPECT_FALSE(listed == plain);
    EXPECT_TRUE(plain == listed);

    RivletParagraphStyle blocked;
    blocked.setTextBlocks(RVTextBlocks{greyBlock()});
    EXPECT_FALSE(blocked == plain);
    EXPECT_TRUE(plain == blocked);

    // Lists and blocks compare by value here.
    RivletParagraphStyle sameList;
    sameList.setTextLists(RVTextLists{decimalList(1)});
    // The two lists are separate objects with the same settings, so comparing pointers would fail
    // here.
    EXPECT_TRUE(listed == sameList);
    sameList.setTextLists(RVTextLists{decimalList(2)});
    EXPECT_FALSE(listed == sameList);
    // The first list matches and the second is extra, so the number of lists has to count too.
    sameList.setTextLists(RVTextLists{decimalList(1), decimalList(1)});
    EXPECT_FALSE(listed == sameList);

    RivletParagraphStyle sameBlock;
    sameBlock.setTextBlocks(RVTextBlocks{greyBlock()});
    EXPECT_TRUE(blocked == sameBlock);
    // A default block has zero insets and no colour, so it differs from the grey one in both.
    sameBlock.setTextBlocks(RVTextBlocks{std::make_shared<RVTextBlock>()});
    EXPECT_FALSE(blocked == sameBlock);

    // Every numeric field counts, both ways.
    using Set = std::function<void(RivletParagraphStyle&)>;
    // Each setter must move its field away from the default, or the changed style would still
    // equal the plain one and the check would fail.
    const Set changes[] = {
        [](auto& s) { s.setAlignment(0); },           [](auto& s) { s.setBaseWritingDirection(1); },
        [](auto& s) { s.setFirstLineHeadIndent(1); }, [](auto& s) { s.setHeadIndent(1); },
        [](auto& s) { s.setTailIndent(1); },          [](auto& s) { s.setDefaultTabInterval(1); },
        [](auto& s) { s.setParagraphSpacing(1); },    [](auto& s) { s.setParagraphSpacingBefore(1); },
        [](auto& s) { s.setParagraphLineSpacing(2); }, [](auto& s) { s.setLineHeightMultiple(1); },
        [](auto& s) { s.setMinimumLineHeight(1); },   [](auto& s) { s.setMaximumLineHeight(1); },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        RivletParagraphStyle changed;
        changes[i](changed);
        EXPECT_FALSE(changed == plain) << i;
        EXPECT_FALSE(plain == changed) << i;
    }
}

TEST(ParagraphStyle, CopiesShareListsAndOwnTabStops)
{
    // Copying is shallow for lists, which stay shared, but each style has its own array of tab
    // stops.
    RivletParagraphStyle style = fullStyle();
    RivletParagraphStyle copy = style;
    EXPECT_TRUE(copy == style);
    EXPECT_EQ((*copy.textLists())[0], (*style.textLists())[0]);

    // The third stop goes to the copy alone, so the original must still have two.
    copy.addTabStopAtPosition(200, 2);
    EXPECT_EQ(style.tabStops()->size(), 2u);
    EXPECT_EQ(copy.tabStops()->size(), 3u);
    EXPECT_EQ(copy.tabStops()->back(), (RVTextTab{2, 200}));
    // Both styles have tab stops, so the difference shows from either side.
    EXPECT_FALSE(copy == style);
    EXPECT_FALSE(style == copy);
}

TEST(TextBlock, EqualityAndHash)
{
    const RVTextBlock a({1, 2, 3, 4}, RVColor::colorWithRed(1, 0, 0));
    const RVTextBlock b({1, 2, 3, 4}, RVColor::colorWithRed(1, 0, 0));
    EXPECT_TRUE(a == b);
    // Equal blocks must have equal hashes, or hashed containers would miss them. std::hash has to
    // keep the same rule.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(std::hash<RVTextBlock>{}(a), std::hash<RVTextBlock>{}(b));

    EXPECT_FALSE(a == RVTextBlock({1, 2, 3, 5}, RVColor::colorWithRed(1, 0, 0)));
    EXPECT_FALSE(a == RVTextBlock({1, 2, 3, 4}, RVColor::colorWithRed(0, 0, 1)));
    EXPECT_FALSE(a == RVTextBlock({1, 2, 3, 4}, std::nullopt));
    // Missing arguments mean zero insets and no colour.
    EXPECT_TRUE(RVTextBlock() == RVTextBlock({0, 0, 0, 0}, std::nullopt));

    // Without a colour the hash is the insets' documented sum, each truncated.
    const RVTextBlock plain({1.9, 2.5, 3.1, 4.7}, std::nullopt); // top, left, bottom, right
    // The insets enter in the order left, top, right, bottom, here 2, 1, 4, 3 after truncation.
    // That gives ((2 * 31 + 1) * 31 + 4) * 31 + 3 = 60670, and with the constant 200464727.
    EXPECT_EQ(plain.hash(), (((0ull * 31 + 2) * 31 + 1) * 31 + 4) * 31 + 3 + 200404057);

    // Odd insets hash without fault: negative and NaN as 0, huge as the largest.
    const RVTextBlock odd({-5, NaN, 1e300, Infinity}, std::nullopt);
    // C++ does not define the conversion of -5, NaN or 1e300 to an unsigned integer, so the hash
    // has to limit the value before converting it. Here top and left become 0, while bottom and
    // right stay large.
    EXPECT_EQ(odd.hash(), RVTextBlock({0, 0, 1e300, Infinity}, std::nullopt).hash());

    // -0 and 0 are equal colours with equal hashes.
    const RVTextBlock zero({}, RVColor::colorWithWhite(0.0));
    // -0.0 == 0.0 is true although their bits differ, so a hash taken from the raw bits would
    // break the rule that equal blocks hash alike.
    const RVTextBlock negativeZero({}, RVColor::colorWithWhite(-0.0));
    EXPECT_TRUE(zero == negativeZero);
    EXPECT_EQ(zero.hash(), negativeZero.hash());
}
