/*
 * Checks the pickers through their data and their tap handler, without making a list on screen.
 * Labels and sizes are looked up by kind, and the Tools labels also depend on the user defaults
 * and on whether text is being read aloud. A controller passes a tapped row and its label to its
 * callback until the delegate is cleared.
 */
#include "pickers/OptionPickers.h"

#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <set>

// The option pickers' rows, their toggles and taps (no display: the list itself is not made).
namespace quill {
namespace {

namespace fd = platform::foundation;

class OptionPickersTest : public ::testing::Test {
protected:
    // The pickers read the standard defaults, so an empty in-memory set takes their place and the
    // user's own settings neither matter nor change.
    void SetUp() override { fd::UserDefaults::setStandardUserDefaults(defaults); }
    void TearDown() override { fd::UserDefaults::setStandardUserDefaults(nullptr); }
    std::shared_ptr<fd::UserDefaults> defaults = fd::UserDefaults::inMemory();
};

TEST_F(OptionPickersTest, RowsSizesAndTaps)
{
    // Heights are figures of their own and do not follow from the row count: six Align rows take
    // 264, 44 a row, but two Image rows take 132.
    struct Row {
        OptionPickerKind kind;
        std::size_t rows;
        double width, height;
        std::size_t index;
        const char* label;
    } rows[] = {
        {OptionPickerKind::Tools, 13, 290, 524, 12, "Web Research"},
        {OptionPickerKind::MagicCursor, 20, 260, 830, 14, "Sort Selection"},
        {OptionPickerKind::MiscTools, 11, 260, 396, 5, "Sort Selection"},
        {OptionPickerKind::FontSize, 22, 70, 506, 2, "+10"},
        {OptionPickerKind::Other, 19, 280, 554, 6, "Highlight Selection"},
        {OptionPickerKind::Image, 2, 250, 132, 1, "Take & Insert Photo"},
        {OptionPickerKind::Align, 6, 230, 264, 4, "Right To Left"},
        {OptionPickerKind::Replace, 1, 190, 44, 0, "Replace All"},
    };
    for (const Row& row : rows) {
        auto labels = optionPickerLabels(row.kind);
        EXPECT_EQ(labels.size(), row.rows) << optionPickerSpec(row.kind).className;
        // Throws if the row is missing, so a short list fails the test instead of reading past its
        // end.
        EXPECT_EQ(labels.at(row.index), row.label);
        EXPECT_EQ(optionPickerSpec(row.kind).width, row.width);
        EXPECT_EQ(optionPickerSpec(row.kind).height, row.height);
    }
    EXPECT_EQ(optionPickerLabels(OptionPickerKind::FontSize)[4], "10");

    std::vector<std::pair<std::size_t, std::string>> taps;
    OptionPickerController picker(OptionPickerKind::FontSize, [&](std::size_t row, const std::string& label) { taps.emplace_back(row, label); });
    picker.tapRow(2);
    picker.tapRow(4);
    // Past the 22 rows: ignored, with no callback.
    picker.tapRow(99);
    EXPECT_EQ(taps, (std::vector<std::pair<std::size_t, std::string>>{{2, "+10"}, {4, "10"}}));
    // Later taps are dropped, so the count below stays at 2.
    picker.clearDelegate();
    picker.tapRow(0);
    EXPECT_EQ(taps.size(), 2u);
    EXPECT_EQ(picker.preferredContentSize().width, 70);
}

TEST_F(OptionPickersTest, ToolsRowsFollowTheirSettings)
{
    defaults->setBool(true, "zoomEnabled");
    defaults->setBool(true, "smartQuotesEnabled");
    // The function answers whether reading aloud is under way; here it is, so the row offers to
    // cancel.
    auto labels = optionPickerLabels(OptionPickerKind::Tools, [] { return true; });
    EXPECT_EQ(labels[3], "Cancel Read Aloud");
    EXPECT_EQ(labels[6], "Disable Zoom Text");
    EXPECT_EQ(labels[10], "Disable Smart Quotes");
    // This setting was not stored, so the row offers to enable it.
    EXPECT_EQ(labels[11], "Enable Page Numbers");
    EXPECT_EQ(std::set<std::string>(labels.begin(), labels.end()).size(), labels.size()) << "no two rows alike";
    defaults->setBool(false, "zoomEnabled");
    EXPECT_EQ(optionPickerLabels(OptionPickerKind::Tools)[6], "Enable Zoom Text");
    // Row and code can differ, as 12 and 16 do, and row 11 has no code, so callers must handle an
    // empty answer.
    EXPECT_EQ(toolsCodeForRow(12), 16);
    EXPECT_FALSE(toolsCodeForRow(11));
    EXPECT_EQ(toolsCodeForRow(7), 7);
}

} // namespace
} // namespace quill
