#include "markdown/viewer/SelectionScrolling.h"

#include <gtest/gtest.h>

using namespace quill;

TEST(SelectionScrolling, BringsTheSelectionIntoViewWithRoom)
{
    const struct {
        const char* name;
        VerticalSpan selection;
        VerticalSpan visible;
        double offset;
        std::optional<double> expected;
    } cases[] = {
        // A caret 10 pt below the top with an offset of 30: the band from 30 pt above it goes to the top.
        {"caret near the top", {40, 17}, {30, 500}, 30, 10},
        // Near the top with more offset than room: 66 pt above it.
        {"caret near the top, far down", {1010, 17}, {1000, 500}, 1000, 944},
        // At the very top of the content: nothing above it to show.
        {"caret at the content's start", {0, 17}, {0, 500}, 0, std::nullopt},
        {"caret in view with room below", {300, 17}, {0, 500}, 0, std::nullopt},
        // Too close to the bottom: 66 pt below it come into view.
        {"caret near the bottom", {450, 17}, {0, 500}, 0, 33},
        {"caret below the view", {900, 17}, {0, 500}, 0, 483},
        // Above the view but not in its top band: the band's top goes to the top.
        {"caret above the view", {100, 17}, {600, 500}, 600, 34},
        // A selection taller than the view that starts above it: the view stays.
        {"tall selection from above", {100, 900}, {200, 500}, 200, std::nullopt},
        // A tall selection that starts in view: the band is the view's height, its top goes to the top.
        {"tall selection from inside", {300, 900}, {200, 500}, 200, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scrollOffsetForSelection(c.selection, c.visible, c.offset), c.expected);
    }
}
