#include "GuiTest.h"

#include "platform/ui/UIViewController.h"
#include "platform/ui/WRRangeSlider.h"

#include <cstdlib>

// The margin ruler in a window, dragged with the real pointer (XTest): the lower handle let go
// at 3.27 cm ends at 3.2, with one value-changed.
namespace {

using namespace quill::platform::ui;

class WRRangeSliderWindowTest : public GuiTest {};

TEST_F(WRRangeSliderWindowTest, APointerDragOfTheLowerHandleEndsOnTheStepBelow)
{
    auto controller = std::make_shared<UIViewController>();
    auto view = controller->view();
    view->setBackgroundColor(quill::platform::graphics::UIColor::whiteColor());
    auto slider = std::make_shared<WRRangeSlider>(CGRectMake(20, 40, 21.59 * 20 + WRRangeSliderState::HandleWidth, 30));
    auto& state = slider->state();
    state.minimumValue = 0;
    state.maximumValue = 21.59;
    state.minimumRange = 2;
    state.stepValue = 0.1;
    state.continuous = false;
    state.setUpperValue(19.05);
    state.setLowerValue(2.54);
    int events = 0;
    state.onValueChanged = [&] { ++events; };
    view->addSubview(slider);
    auto window = showWindow(controller, {520, 120});
    settle(0.2);

    GtkWidget* area = slider->contentWidget();
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_width(area) > 0; }));
    auto grip = state.lowerHandleRect();
    double startX = grip.minX() + grip.size.width / 2, y = grip.minY() + grip.size.height / 2;
    // 20 points a centimetre: the value moves by as much as the pointer.
    double endX = startX + (3.27 - 2.54) * (gtk_widget_get_width(area) - WRRangeSliderState::HandleWidth) / 21.59;
    ASSERT_TRUE(dragWithPointer(area, startX, endX, y));
    ASSERT_TRUE(waitUntil([&] { return events > 0; }, 5));
    settle(0.1);
    EXPECT_NEAR(state.lowerValue(), 3.2, 1e-9);
    EXPECT_NEAR(state.upperValue(), 19.1, 1e-9); // the upper value snaps up at the drag's end
    EXPECT_EQ(events, 1);

    auto image = view->snapshotImage();
    ASSERT_TRUE(image);
    EXPECT_GT(distinctColours(*image), 4u);
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR")) {
        EXPECT_TRUE(view->writeSnapshotToPNG(std::string(dir) + "/margin-ruler.png"));
    }
}

} // namespace
