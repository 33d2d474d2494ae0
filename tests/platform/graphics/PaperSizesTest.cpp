/*
 * Checks the paper size table and the lookup by name that falls back to Letter, 612 by 792. The
 * first test compares chosen names with their sizes; the second walks the whole table and ties
 * each landscape row to its upright form.
 */
#include "platform/graphics/PaperSizes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

using quill::platform::graphics::paperSizes;
using quill::platform::graphics::Size;
using quill::platform::graphics::sizeFromPageSize;

TEST(PaperSizes, LookUpByExactName)
{
    const struct {
        const char* name;
        Size size;
    } cases[] = {
        {"A4", {595.44, 841.68}},
        {"A5 Landscape", {595.44, 419.76}},
        {"Junior Legal", {612, 360}},
        {"Junior Legal Landscape", {360, 612}},
        {"Ledger Landscape", {792, 1224}},
        {"Tabloid Landscape", {1224, 792}},
        {"Japanese B12", {45.36, 62.64}},
        {"Japanese B5 Landscape", {728.64, 516.24}},
        {"DL Envelope", {311.76, 624.24}},
        // Anything else is Letter: case matters, and only the twelve named rows turn.
        {"letter", {612, 792}},
        {"", {612, 792}},
        {"A4 ", {612, 792}},
        {"A6 Landscape", {612, 792}},
        {"B5 Landscape", {612, 792}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeFromPageSize(std::string_view(c.name)), c.size) << c.name;
    // A missing name gives Letter as well, just like an unknown one.
    EXPECT_EQ(sizeFromPageSize(std::optional<std::string>()), (Size{612, 792}));
}

TEST(PaperSizes, SixtyFiveDistinctNamesWithTwelveLandscapeForms)
{
    const auto& table = paperSizes();
    ASSERT_EQ(table.size(), 65u);
    std::set<std::string> names;
    int landscape = 0;
    for (const auto& paper : table) {
        names.insert(paper.name);
        std::string name = paper.name;
        if (name.ends_with(" Landscape")) {
            ++landscape;
            // The suffix has ten characters, so "A5 Landscape" looks up "A5". Landscape means
            // swapped sides, not wider than tall: Junior Legal is 612 by 360 and turns into 360 by
            // 612.
            Size upright = sizeFromPageSize(std::string_view(name).substr(0, name.size() - 10));
            EXPECT_EQ(paper.size, (Size{upright.height, upright.width})) << name;
        }
    }
    // The set drops repeats, so a duplicate name would lower this count.
    EXPECT_EQ(names.size(), 65u);
    EXPECT_EQ(landscape, 12);
}
