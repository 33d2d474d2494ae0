#include "platform/ui/GuiTest.h"

#include "editor/EditorSideClasses.h"
#include "platform/ui/UITextView.h"

#include <array>
#include <cmath>
#include <filesystem>

// The selection band over a text view: one rectangle a selected line, drawn in the tint at a
// quarter of its strength, and no clicks taken.
namespace quill::editor {
namespace {

namespace ui = quill::platform::ui;
using HighlightTest = GuiTest;

TEST_F(HighlightTest, TheBandCoversEachSelectedLineAndTakesNoClicks)
{
    auto controller = std::make_shared<ui::UIViewController>();
    controller->view()->setBackgroundColor(platform::graphics::UIColor::whiteColor());
    auto textView = std::make_shared<ui::UITextView>(ui::CGRectMake(0, 0, 400, 200));
    textView->setText("First line of text\nSecond line\nThird line");
    controller->view()->addSubview(textView);
    auto band = std::make_shared<KUITextViewSelectedTextHighlightView2>(ui::CGRectMake(0, 0, 400, 200));
    band->setTintColor(platform::graphics::UIColor::colorWithRed(1, 0, 0));
    textView->addSubview(band);
    auto window = showWindow(controller, {400, 200});

    EXPECT_TRUE(band->selectionRects().empty()) << "a caret is no selection";
    // From "line" of the first line to "Second" of the next: two bands.
    textView->setSelectedRange({6, 19});
    settle(0.1);
    auto rects = band->selectionRects();
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_GT(rects[0].origin.x, rects[1].origin.x) << "the first band starts inside its line";
    EXPECT_LT(rects[0].maxY(), rects[1].maxY());
    for (const auto& rect : rects) {
        EXPECT_EQ(rect.origin.x, std::floor(rect.origin.x));
        EXPECT_GT(rect.size.width, 0);
        EXPECT_GT(rect.size.height, 0);
    }
    EXPECT_EQ(band->hitTest({rects[0].origin.x + 1, rects[0].origin.y + 1}), nullptr);
    EXPECT_FALSE(gtk_widget_get_can_target(band->widget()));

    // Drawn: a pale red inside the first band, nothing of it below the text.
    band->setNeedsDisplay();
    settle(0.1);
    std::filesystem::create_directories(QUILL_SCREENSHOTS_DIR);
    controller->view()->writeSnapshotToPNG(std::string(QUILL_SCREENSHOTS_DIR) + "/selection-band.png");
    auto image = controller->view()->snapshotImage();
    ASSERT_TRUE(image);
    auto pixel = [&](double x, double y) {
        const auto* p = &image->pixels()[(static_cast<std::size_t>(y) * image->pixelWidth() + static_cast<std::size_t>(x)) * 4];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    auto inside = pixel(rects[0].maxX() - 2, rects[0].origin.y + 2);
    EXPECT_GT(inside[0], inside[1] + 20) << "the band is tinted red";
    EXPECT_GT(inside[1], 150) << "at a quarter of its strength";
    ASSERT_GT(image->pixelHeight(), rects[1].maxY() + 4);
    auto below = pixel(rects[0].maxX() - 2, image->pixelHeight() - 2);
    EXPECT_EQ(below[0], below[1]) << "no band where nothing is selected";
}

} // namespace
} // namespace quill::editor
