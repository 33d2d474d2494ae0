/*
 * Checks that the UIView tree and the GTK widget tree stay in step. The tests change views through
 * their UIKit-style methods, then read the result from the GTK widgets, from converted coordinates
 * or from the pixels of a snapshot. Geometry and appearance need no window, but the layout and
 * snapshot test shows one and waits for its new size before comparing frames.
 */
#include "GuiTest.h"

#include "platform/ui/UIControls.h"
#include "platform/ui/UIGestureRecognizer.h"

#include <array>

using namespace quill::platform::ui;
using quill::platform::graphics::UIColor;

namespace {

class ViewTest : public GuiTest {};

} // namespace

TEST_F(ViewTest, SubviewsKeepTheirOrderTagsAndFrames)
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 300, 200));
    auto a = std::make_shared<UIView>(CGRectMake(10, 20, 100, 50));
    auto b = std::make_shared<UIView>(CGRectMake(50, 60, 100, 50));
    auto c = std::make_shared<UILabel>(CGRectMake(5, 5, 40, 20));
    a->setTag(1);
    b->setTag(2);
    c->setTag(55);
    root->addSubview(a);
    root->addSubview(b);
    b->addSubview(c);
    // The label is a grandchild of the root, so the search has to go below the direct subviews.
    EXPECT_EQ(root->viewWithTag(55), c.get());
    EXPECT_EQ(root->viewWithTag(3), nullptr);
    EXPECT_TRUE(c->isDescendantOfView(root.get()));

    // Bringing to front reorders both the subviews and the GTK children (drawing order).
    root->bringSubviewToFront(a.get());
    ASSERT_EQ(root->subviews().size(), 2u);
    EXPECT_EQ(root->subviews().back(), a);
    EXPECT_EQ(gtk_widget_get_last_child(root->widget()), a->widget());
    root->sendSubviewToBack(a.get());
    EXPECT_EQ(gtk_widget_get_first_child(root->widget()), a->widget());

    // Rectangles convert through the frames of the chain.
    CGRect inRoot = c->convertRect(CGRectMake(1, 2, 3, 4), root.get());
    // Each step up adds the origin of a frame: x is 1 + 5 + 50 = 56 and y is 2 + 5 + 60 = 67. The
    // size does not change.
    EXPECT_EQ(inRoot, CGRectMake(56, 67, 3, 4));
    // Siblings convert through the root: the origin of a is (10, 20) there, and taking away the
    // origin of b at (50, 60) leaves (-40, -40).
    EXPECT_EQ(a->convertPoint({0, 0}, b.get()), (CGPoint{-40, -40}));
    EXPECT_EQ(b->convertRectFromView(CGRectMake(10, 20, 1, 1), a.get()), CGRectMake(-30, -20, 1, 1));
    // A bounds origin shifts what the view shows.
    b->setBounds(CGRectMake(0, 10, 100, 50));
    EXPECT_EQ(c->convertPoint({0, 0}, root.get()), (CGPoint{55, 55}));

    // Removing a view takes its widget out; a removed view keeps its own subviews.
    b->removeFromSuperview();
    EXPECT_EQ(b->superview(), nullptr);
    EXPECT_EQ(gtk_widget_get_parent(b->widget()), nullptr);
    EXPECT_EQ(c->superview(), b.get());
    EXPECT_EQ(root->subviews().size(), 1u);
}

TEST_F(ViewTest, AppearanceReachesTheWidgets)
{
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    view->setHidden(true);
    EXPECT_FALSE(gtk_widget_get_visible(view->widget()));
    view->setAlpha(0.25);
    EXPECT_NEAR(gtk_widget_get_opacity(view->widget()), 0.25, 0.01);
    // Values outside the range are clamped, so 7 is stored as 1.
    view->setAlpha(7);
    EXPECT_DOUBLE_EQ(view->alpha(), 1);
    auto child = std::make_shared<UIView>();
    view->addSubview(child);
    // A child without a tint of its own shows its parent's, and follows when the parent's tint
    // changes after the child was added.
    EXPECT_EQ(child->tintColor(), view->tintColor());
    view->setTintColor(UIColor::colorWithRed(1, 0, 0));
    EXPECT_EQ(child->tintColor(), UIColor::colorWithRed(1, 0, 0));
    view->setUserInteractionEnabled(false);
    EXPECT_FALSE(gtk_widget_get_can_target(view->widget()));
}

TEST_F(ViewTest, TextFromOutsideIsShownAsPlainText)
{
    // A file name that looks like markup shows exactly as it is.
    const std::string name = "<b>x</b> & y_z.rtf";
    auto label = std::make_shared<UILabel>();
    label->setText(name);
    EXPECT_STREQ(gtk_label_get_text(label->label()), name.c_str());
    EXPECT_FALSE(gtk_label_get_use_markup(label->label()));
    auto button = std::make_shared<UIButton>();
    button->setTitle(name);
    EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(button->contentWidget())), name.c_str());
    // With mnemonics on, the underscore in "y_z" would vanish and underline the z.
    EXPECT_FALSE(gtk_button_get_use_underline(GTK_BUTTON(button->contentWidget())));
}

TEST_F(ViewTest, FlexibleViewsFollowTheWindowAndSnapshotsShowWhatIsDrawn)
{
    auto controller = std::make_shared<UIViewController>();
    controller->view()->setBackgroundColor(UIColor::colorWithRed(0, 0, 1));
    auto box = std::make_shared<UIView>(CGRectMake(20, 30, 100, 60));
    box->setBackgroundColor(UIColor::colorWithRed(1, 0, 0));
    controller->view()->addSubview(box);
    auto window = showWindow(controller, {400, 300});
    // The root view fills the window (whose decorations take a little of the size asked for).
    CGSize size = window->bounds().size;
    EXPECT_GT(size.width, 300);
    EXPECT_EQ(controller->view()->frame().size, size);

    auto image = controller->view()->snapshotImage();
    ASSERT_TRUE(image);
    // One pixel per point is required here, because the probes below use view coordinates as pixel
    // positions without a range check.
    ASSERT_EQ(image->pixelWidth(), static_cast<std::uint32_t>(size.width));
    // Pixels are stored row by row with four bytes each, in the order red, green, blue, alpha. In
    // an image 400 wide, pixel (5, 5) would start at byte (5 * 400 + 5) * 4 = 8020.
    auto pixel = [&](int x, int y) {
        const auto* p = &image->pixels()[(static_cast<std::size_t>(y) * image->pixelWidth() + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(5, 5), (std::array<int, 4>{0, 0, 255, 255}));
    // The box covers x from 20 to 120 and y from 30 to 90, so (70, 60) is its centre while the
    // probes before and after fall on the background.
    EXPECT_EQ(pixel(70, 60), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(130, 100), (std::array<int, 4>{0, 0, 255, 255}));

    window->setContentSize({500, 350});
    // The window grows some turns of the loop after the request, so wait for the new width before
    // forcing the layout and comparing.
    EXPECT_TRUE(waitUntil([&] { return window->bounds().size.width > size.width; }));
    window->layoutIfNeeded();
    EXPECT_EQ(controller->view()->frame().size, window->bounds().size);
}
