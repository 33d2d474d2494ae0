/*
 * Exercises paragraph styles as values: which settings are present, what missing ones read as, and
 * when two styles are equal. Styles are built through NSMutableParagraphStyle and copied into
 * NSParagraphStyle to freeze them. Settings compare by value, while text lists and blocks compare
 * by identity, so the small subclasses here exist to make distinct objects with the same content.
 */
#include "platform/graphics/NSParagraphStyle.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quill::platform::graphics;

namespace {

// The kind gives two lists the same content, so a comparison that looked at content instead of
// identity would show up.
class List : public TextList {
public:
    explicit List(int kind) : kind(kind) {}
    int kind;
};

class Block : public TextBlock {};

// The tests loop over this array to look for settings that should be absent. A new setting has to
// be added here and to the table of setters below, or it goes unchecked.
constexpr ParagraphStyleSetting AllSettings[] = {
    ParagraphStyleSetting::Alignment,          ParagraphStyleSetting::FirstLineHeadIndent,
    ParagraphStyleSetting::HeadIndent,         ParagraphStyleSetting::TailIndent,
    ParagraphStyleSetting::TabStops,           ParagraphStyleSetting::DefaultTabInterval,
    ParagraphStyleSetting::LineHeightMultiple, ParagraphStyleSetting::MaximumLineHeight,
    ParagraphStyleSetting::MinimumLineHeight,  ParagraphStyleSetting::ParagraphSpacing,
    ParagraphStyleSetting::ParagraphSpacingBefore, ParagraphStyleSetting::BaseWritingDirection,
    ParagraphStyleSetting::MinimumLineSpacing,
};

} // namespace

// A getter's default does not say whether the setting was given; hasSetting does.
TEST(ParagraphStyleValue, MissingSettingsReadAsDefaults)
{
    const NSParagraphStyle style;
    for (const auto setting : AllSettings)
        EXPECT_FALSE(style.hasSetting(setting)) << static_cast<int>(setting);
    EXPECT_EQ(style.alignment(), TextAlignmentNatural);
    EXPECT_EQ(style.baseWritingDirection(), WritingDirectionNatural);
    EXPECT_EQ(style.minimumLineSpacing(), 0);
    EXPECT_EQ(style.defaultTabInterval(), 0);
    // Tab stops are optional, so having none given differs from an empty list.
    EXPECT_FALSE(style.tabStops().has_value());
    EXPECT_TRUE(style.textLists().empty());
    EXPECT_TRUE(style.textBlocks().empty());
}

// Presence is tracked for each setting on its own, and it counts in equality along with the value.
TEST(ParagraphStyleValue, EachSetterGivesItsSettingAndRemovalTakesItAway)
{
    using Set = std::function<void(NSMutableParagraphStyle&)>;
    // The setter for tab stops passes an empty list, which still counts as given.
    const std::pair<ParagraphStyleSetting, Set> rows[] = {
        {ParagraphStyleSetting::Alignment, [](auto& s) { s.setAlignment(TextAlignmentCenter); }},
        {ParagraphStyleSetting::FirstLineHeadIndent, [](auto& s) { s.setFirstLineHeadIndent(1); }},
        {ParagraphStyleSetting::HeadIndent, [](auto& s) { s.setHeadIndent(1); }},
        {ParagraphStyleSetting::TailIndent, [](auto& s) { s.setTailIndent(1); }},
        {ParagraphStyleSetting::TabStops, [](auto& s) { s.setTabStops({}); }},
        {ParagraphStyleSetting::DefaultTabInterval, [](auto& s) { s.setDefaultTabInterval(1); }},
        {ParagraphStyleSetting::LineHeightMultiple, [](auto& s) { s.setLineHeightMultiple(1); }},
        {ParagraphStyleSetting::MaximumLineHeight, [](auto& s) { s.setMaximumLineHeight(1); }},
        {ParagraphStyleSetting::MinimumLineHeight, [](auto& s) { s.setMinimumLineHeight(1); }},
        {ParagraphStyleSetting::ParagraphSpacing, [](auto& s) { s.setParagraphSpacing(1); }},
        {ParagraphStyleSetting::ParagraphSpacingBefore, [](auto& s) { s.setParagraphSpacingBefore(1); }},
        {ParagraphStyleSetting::BaseWritingDirection, [](auto& s) { s.setBaseWritingDirection(1); }},
        {ParagraphStyleSetting::MinimumLineSpacing, [](auto& s) { s.setMinimumLineSpacing(1); }},
    };
    for (const auto& [setting, set] : rows) {
        NSMutableParagraphStyle style;
        set(style);
        // Looks at all the settings, so a setter that also marked another one would fail here.
        for (const auto other : AllSettings)
            EXPECT_EQ(style.hasSetting(other), other == setting) << static_cast<int>(setting) << " " << static_cast<int>(other);
        // A setting given with its default value is still a different style from none.
        EXPECT_FALSE(style == NSParagraphStyle()) << static_cast<int>(setting);
        // After removal the style must equal a new one, so no trace of the old value may take part
        // in the comparison.
        style.removeSetting(setting);
        EXPECT_FALSE(style.hasSetting(setting));
        EXPECT_TRUE(style == NSParagraphStyle()) << static_cast<int>(setting);
    }

    // A setting given with the default value is present.
    NSMutableParagraphStyle natural;
    natural.setAlignment(TextAlignmentNatural);
    EXPECT_TRUE(natural.hasSetting(ParagraphStyleSetting::Alignment));
}

// Two styles are equal only if they hold the same list and block objects, in the same number.
TEST(ParagraphStyleValue, ListsAndBlocksCompareByIdentity)
{
    const auto list = std::make_shared<List>(3);
    const auto equalList = std::make_shared<List>(3);
    const auto block = std::make_shared<Block>();

    NSMutableParagraphStyle a;
    a.setTextLists({list});
    a.setTextBlocks({block});
    NSMutableParagraphStyle b;
    b.setTextLists({list});
    b.setTextBlocks({block});
    EXPECT_TRUE(a == b);

    // Same kind, different object.
    b.setTextLists({equalList});
    EXPECT_FALSE(a == b);
    b.setTextLists({list, list});
    EXPECT_FALSE(a == b);
    // Puts the shared list back, so that the block is the only difference left.
    b.setTextLists({list});
    b.setTextBlocks({std::make_shared<Block>()});
    EXPECT_FALSE(a == b);
}

// The same rules must hold when styles and lists are compared through the general objectsEqual.
TEST(ParagraphStyleValue, AsObjectsStylesCompareByValueAndListsByIdentity)
{
    using quill::platform::foundation::objectsEqual;
    NSMutableParagraphStyle mutableStyle;
    mutableStyle.setHeadIndent(12);
    // Copies the mutable style into two separate immutable objects, so their equality cannot come
    // from sharing a pointer.
    auto frozen = std::make_shared<const NSParagraphStyle>(mutableStyle);
    auto same = std::make_shared<const NSParagraphStyle>(mutableStyle);
    EXPECT_TRUE(objectsEqual(frozen, same));
    // Equal objects need equal hashes, or hashed containers would fail to find them.
    EXPECT_EQ(frozen->hash(), same->hash());
    EXPECT_FALSE(objectsEqual(frozen, std::make_shared<const NSParagraphStyle>()));

    auto list = std::make_shared<const List>(1);
    EXPECT_TRUE(objectsEqual(list, list));
    EXPECT_FALSE(objectsEqual(list, std::make_shared<const List>(1)));
}

// A frozen style keeps its own settings and tab stops, whatever happens later to the builder it
// came from.
TEST(ParagraphStyleValue, FrozenCopiesAreIndependent)
{
    NSMutableParagraphStyle builder;
    builder.setHeadIndent(20);
    builder.setTabStops({{TextAlignmentLeft, 36}, {TextAlignmentRight, 72}});
    const NSParagraphStyle frozen = builder;

    builder.setHeadIndent(40);
    builder.setTabStops({});
    EXPECT_EQ(frozen.headIndent(), 20);
    EXPECT_EQ(frozen.tabStops()->size(), 2u);
    EXPECT_EQ((*frozen.tabStops())[1], (NSTextTab{TextAlignmentRight, 72}));

    // A mutable copy of a frozen style starts out equal to it.
    NSMutableParagraphStyle again(frozen);
    EXPECT_TRUE(again == frozen);
    // One tab stop moves from 72 to 73, which is enough to make the styles differ.
    again.setTabStops({{TextAlignmentLeft, 36}, {TextAlignmentRight, 73}});
    EXPECT_FALSE(again == frozen);
}
