/*
 * Exercises menus, popovers, gestures, the pasteboard and controls, mostly by comparing what the
 * platform classes report with the state of the GTK objects behind them. A test builds its
 * objects, acts on them through simulate calls, GTK calls or setters, and checks a record of the
 * callbacks; where that record is a list of strings, the order counts too. Handlers write to
 * locals of the test by reference, so they must not be called after its body ends. Several checks
 * contrast a change made in code, which stays silent, with one a person would make, which sends an
 * action.
 */
#include "GuiTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIGestureRecognizer.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIPasteboard.h"
#include "platform/ui/UIPopoverPresentationController.h"
#include "platform/ui/UITextField.h"

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

using namespace quill::platform::ui;
using quill::platform::foundation::Data;
using quill::platform::foundation::NotificationCenter;
using quill::platform::graphics::UIColor;
using quill::platform::graphics::UIImage;

namespace {

class InteractionTest : public GuiTest {};

} // namespace

TEST_F(InteractionTest, MenusActivateTheirActionsThroughGtk)
{
    std::vector<std::string> ran;
    auto record = [&](UIAction& a) { ran.push_back(a.title() + (a.sender() ? " from item" : "")); };
    auto bold = UIAction::actionWithTitle("Bold", "bold", "b", record);
    auto disabled = UIAction::actionWithTitle("Crop_Image", "", "c", record);
    disabled->setAttributes(UIMenuElementAttributesDisabled);
    auto hidden = UIAction::actionWithTitle("Hidden", "", "h", record);
    hidden->setAttributes(UIMenuElementAttributesHidden);
    auto checked = UIAction::actionWithTitle("Zoom", "", "z", record);
    checked->setState(UIMenuElementState::On);
    // Zoom sits in an untitled inline menu and Deep in a real submenu, so the lookups below have
    // to reach past the top level to find either of them.
    auto inlineMenu = UIMenu::menuWithTitle("", "", "", UIMenuOptionsDisplayInline, {checked});
    auto submenu = UIMenu::menuWithTitle("More", "", "", 0, {UIAction::actionWithTitle("Deep", "", "d", record)});
    auto menu = UIMenu::menuWithChildren({bold, disabled, hidden, inlineMenu, submenu});

    auto tools = UIBarButtonItem::initWithImage("doc.badge.gearshape", UIBarButtonItemStyle::Plain, {});
    tools->setMenu(menu);
    auto controller = std::make_shared<UIViewController>();
    controller->navigationItem()->setRightBarButtonItem(tools);
    auto window = showWindow(std::make_shared<UINavigationController>(controller));
    ASSERT_TRUE(GTK_IS_MENU_BUTTON(tools->button()));
    // This pointer goes with the menu set above, so it is used only until setMenu is called again;
    // the last step asks the item for its binding afresh.
    const GMenuBinding* binding = tools->menuBinding();
    ASSERT_TRUE(binding);

    // Activating the GAction through the menu button runs the handler with the item as sender.
    std::string boldName = binding->actionNameFor(bold.get());
    EXPECT_TRUE(gtk_widget_activate_action(tools->button(), boldName.c_str(), nullptr));
    EXPECT_EQ(ran, std::vector<std::string>{"Bold from item"});
    // A disabled entry is a disabled action; a hidden one is not in the menu.
    std::string cropName = binding->actionNameFor(disabled.get());
    // The widget call above takes the full name with its prefix, but the group knows its actions
    // by bare name. For a name of the form prefix.action, find gives the index of the dot and the
    // substring starts one past it.
    EXPECT_FALSE(g_action_group_get_action_enabled(binding->actionGroup(), cropName.substr(cropName.find('.') + 1).c_str()));
    EXPECT_EQ(binding->actionNameFor(hidden.get()), "");
    // A checked entry has a true state; the nested ones are there.
    std::string zoomName = binding->actionNameFor(checked.get());
    // An action without state gives null here, hence the assertion before the value is read. The
    // variant comes with a reference of its own, which has to be released.
    GVariant* state = g_action_group_get_action_state(binding->actionGroup(), zoomName.substr(zoomName.find('.') + 1).c_str());
    ASSERT_TRUE(state);
    EXPECT_TRUE(g_variant_get_boolean(state));
    g_variant_unref(state);
    ASSERT_TRUE(binding->actionWithTitle("Deep"));
    // Goes straight to the action group instead of through the button, so the prefix is cut off by
    // length, plus one for the dot. The sender must still be the bar item.
    g_action_group_activate_action(binding->actionGroup(),
                                   binding->actionNameFor(binding->actionWithTitle("Deep").get()).substr(binding->prefix().size() + 1).c_str(),
                                   nullptr);
    EXPECT_EQ(ran.back(), "Deep from item");
    // Labels keep their underscores (GTK would read one as a mnemonic).
    GMenuModel* model = binding->model();
    // The first item of the model is a section with the top-level actions and has to be followed
    // as a link. The link comes with its own reference, released at the end of this step.
    GMenuModel* firstSection = g_menu_model_get_item_link(model, 0, G_MENU_LINK_SECTION);
    ASSERT_TRUE(firstSection);
    char* label = nullptr;
    // Bold has index 0 and the disabled action index 1, so a disabled entry keeps its place in the
    // menu. The format "s" hands out a copy of the label, which is why it is freed.
    g_menu_model_get_item_attribute(firstSection, 1, G_MENU_ATTRIBUTE_LABEL, "s", &label);
    EXPECT_STREQ(label, "Crop__Image");
    g_free(label);
    g_object_unref(firstSection);

    // A new menu replaces the old one on the same button.
    tools->setMenu(UIMenu::menuWithChildren({UIAction::actionWithTitle("Other", "", "o", record)}));
    EXPECT_TRUE(gtk_widget_activate_action(tools->button(),
                                           tools->menuBinding()->actionNameFor(tools->menuBinding()->actionWithTitle("Other").get()).c_str(),
                                           nullptr));
    EXPECT_EQ(ran.back(), "Other from item");
}

TEST_F(InteractionTest, PopoverPresentsAtItsAnchorAndDismisses)
{
    auto presenter = std::make_shared<UIViewController>();
    // Covers x from 300 to 380 and y from 300 to 340, so the later click at (320, 310) falls
    // inside it and the one at (10, 400) outside.
    auto passthrough = std::make_shared<UIView>(CGRectMake(300, 300, 80, 40));
    presenter->view()->addSubview(passthrough);
    auto window = showWindow(presenter);

    // Counts the calls and lets the test change its answer to the dismissal question. The popover
    // controller is given its plain address, so it has to outlast the clicks and dismissals below.
    struct Delegate : UIPopoverPresentationControllerDelegate {
        int prepared = 0, dismissed = 0;
        bool allow = true;
        void prepareForPopoverPresentation(UIPopoverPresentationController&) override { ++prepared; }
        bool popoverPresentationControllerShouldDismissPopover(UIPopoverPresentationController&) override { return allow; }
        void popoverPresentationControllerDidDismissPopover(UIPopoverPresentationController&) override { ++dismissed; }
    } delegate;

    auto picker = std::make_shared<UIViewController>();
    picker->setModalPresentationStyle(UIModalPresentationStyle::Popover);
    picker->setPreferredContentSize({200, 120});
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 150, 30));
    label->setText("Picker");
    picker->view()->addSubview(label);
    UIPopoverPresentationController* popover = picker->popoverPresentationController();
    ASSERT_TRUE(popover);
    popover->setSourceView(presenter->view());
    popover->setSourceRect(CGRectMake(100, 50, 20, 10));
    popover->setPermittedArrowDirections(UIPopoverArrowDirectionDown);
    popover->setPassthroughViews({passthrough});
    popover->setDelegate(&delegate);
    presenter->presentViewController(picker, true, nullptr);

    ASSERT_TRUE(popover->isShown());
    EXPECT_EQ(delegate.prepared, 1);
    EXPECT_EQ(popover->arrowDirection(), UIPopoverArrowDirectionDown);
    // An arrow that points down belongs to a popover above its anchor, which GTK expresses as the
    // top position.
    EXPECT_EQ(gtk_popover_get_position(popover->popover()), GTK_POS_TOP);
    GdkRectangle pointing;
    ASSERT_TRUE(gtk_popover_get_pointing_to(popover->popover(), &pointing));
    EXPECT_EQ(pointing.x, 100);
    EXPECT_EQ(pointing.y, 50);
    // The popover counts as shown as soon as it is presented, but its widget may be mapped only
    // once the main loop has run, so this is waited for.
    EXPECT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(popover->popover())); }));
    EXPECT_TRUE(gtk_widget_is_ancestor(label->widget(), GTK_WIDGET(popover->popover())));

    // A click on a pass-through view leaves it; a click elsewhere asks the delegate, then closes.
    popover->simulateClickInWindow({320, 310});
    EXPECT_TRUE(popover->isShown());
    // The same point is clicked twice with a different answer each time, so the delegate's reply
    // alone explains why the first click leaves the popover open and the second closes it.
    delegate.allow = false;
    popover->simulateClickInWindow({10, 400});
    EXPECT_TRUE(popover->isShown());
    delegate.allow = true;
    popover->simulateClickInWindow({10, 400});
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(delegate.dismissed, 1);
    EXPECT_EQ(presenter->presentedViewController(), nullptr);

    // Presented from a bar item, dismissed in code (no delegate call), completion afterwards.
    auto item = UIBarButtonItem::initWithTitle("Style", UIBarButtonItemStyle::Plain, {});
    presenter->navigationItem();
    auto bar = std::make_shared<UIToolbar>(CGRectMake(0, 0, 300, 40));
    bar->setItems({item});
    presenter->view()->addSubview(bar);
    window->layoutIfNeeded();
    popover->setBarButtonItem(item);
    presenter->presentViewController(picker, true, nullptr);
    ASSERT_TRUE(popover->isShown());
    bool done = false;
    // The popover has to be gone when this call returns, while the completion may come later and
    // is waited for. The dismissal count stays at the 1 left by the earlier click.
    presenter->dismissViewControllerAnimated(true, [&] { done = true; });
    EXPECT_FALSE(popover->isShown());
    EXPECT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(delegate.dismissed, 1);
}

TEST_F(InteractionTest, FiredGesturesReachTheirHandlers)
{
    // This view is not put in a window: the simulate calls hand the input to the recognizers, so
    // the test needs neither focus nor real pointer events.
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 200, 200));
    std::vector<std::string> log;
    auto tap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer& g) {
        log.push_back("tap " + std::to_string(static_cast<int>(g.locationInView(g.view()).x)));
    });
    auto doubleTap = std::make_shared<UITapGestureRecognizer>([&](UIGestureRecognizer&) { log.push_back("double"); });
    doubleTap->setNumberOfTapsRequired(2);
    // Whatever state is not Began is logged as an end, so an extra callback between the two would
    // add a line and fail the comparison.
    auto press = std::make_shared<UILongPressGestureRecognizer>([&](UIGestureRecognizer& g) {
        log.push_back(g.state() == UIGestureRecognizerState::Began ? "press began" : "press ended");
    });
    // Logs each change of scale, cut to three characters: 1.5 prints as 1.500000 and becomes 1.5.
    auto pinch = std::make_shared<UIPinchGestureRecognizer>([&](UIGestureRecognizer& g) {
        if (g.state() == UIGestureRecognizerState::Changed)
            log.push_back("pinch " + std::to_string(static_cast<UIPinchGestureRecognizer&>(g).scale()).substr(0, 3));
    });
    // Logs once, at the end. The points given below are {0, 5} and {0, 30} and the expected result
    // is 30, not 35, because each is the whole translation since the start and not a step from the
    // one before.
    auto pan = std::make_shared<UIPanGestureRecognizer>([&](UIGestureRecognizer& g) {
        if (g.state() == UIGestureRecognizerState::Ended)
            log.push_back("pan " + std::to_string(static_cast<int>(static_cast<UIPanGestureRecognizer&>(g).translationInView(nullptr).y)));
    });
    auto swipe = std::make_shared<UISwipeGestureRecognizer>([&](UIGestureRecognizer&) { log.push_back("swipe"); });
    swipe->setDirection(UISwipeGestureRecognizerDirectionLeft);
    for (auto g : std::vector<std::shared_ptr<UIGestureRecognizer>>{tap, doubleTap, press, pinch, pan, swipe})
        view->addGestureRecognizer(g);
    EXPECT_EQ(view->gestureRecognizers().size(), 6u);

    tap->simulateTap({42, 7});
    doubleTap->simulateTap({1, 1});
    press->simulateLongPress({5, 5});
    pinch->simulatePinch({50, 50}, {1.5, 2.0});
    pan->simulatePan({10, 10}, {{0, 5}, {0, 30}});
    swipe->simulateSwipe({500, 0}); // right: not permitted
    swipe->simulateSwipe({-800, 20});
    EXPECT_EQ(log, (std::vector<std::string>{"tap 42", "double", "press began", "press ended", "pinch 1.5", "pinch 2.0",
                                             "pan 30", "swipe"}));

    // A delegate may refuse a touch; a disabled recognizer hears nothing; removal detaches.
    struct Refuse : UIGestureRecognizerDelegate {
        // Lets through touches beyond x = 100: the tap at 50 is refused and the one at 150 is
        // heard. The tap at 160 would pass as well, so its silence comes from the recognizer being
        // disabled.
        bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, CGPoint p) override { return p.x > 100; }
    } refuse;
    tap->setDelegate(&refuse);
    log.clear();
    tap->simulateTap({50, 0});
    tap->simulateTap({150, 0});
    tap->setEnabled(false);
    tap->simulateTap({160, 0});
    EXPECT_EQ(log, std::vector<std::string>{"tap 150"});
    view->removeGestureRecognizer(tap.get());
    EXPECT_EQ(tap->view(), nullptr);
}

TEST_F(InteractionTest, EveryPasteboardTypeRoundTripsThroughTheClipboard)
{
    auto window = showWindow(std::make_shared<UIViewController>());
    UIPasteboard& pasteboard = UIPasteboard::generalPasteboard();
    int changes = 0;
    auto token = NotificationCenter::defaultCenter().addObserverForName(UIPasteboardChangedNotification, &pasteboard,
                                                                       [&](const auto&) { ++changes; });
    // Four bytes for each pixel, three across and two down, make 24 bytes.
    std::vector<std::uint8_t> rgba(4 * 3 * 2, 200);
    auto image = UIImage::imageWithPixels(3, 2, rgba);
    // Both images are encoded once, ahead of the loop, so the clipboard is compared with the very
    // bytes it was given. JPEG is lossy, and decoding and encoding it again on the way could
    // change them.
    Data png = *image->dataForPNGRepresentation();
    Data jpeg = *image->dataForJPEGRepresentation(0.9);
    struct Case {
        const char* type;
        Data bytes;
    };
    // The samples hold what a conversion could alter: characters beyond ASCII, an HTML entity, RTF
    // backslashes and a final line feed.
    const Case cases[] = {
        {UIPasteboardTypeHTML, Data("<p>caf\xc3\xa9 <b>&amp;</b></p>")},
        {UIPasteboardTypeRTF, Data("{\\rtf1\\ansi hello}")},
        {UIPasteboardTypeUTF8PlainText, Data("plain \xe2\x80\x94 text\n")},
        {UIPasteboardTypePNG, png},
        {UIPasteboardTypeJPEG, jpeg},
    };
    for (const Case& c : cases) {
        std::int64_t before = pasteboard.changeCount();
        pasteboard.setData(c.bytes, c.type);
        EXPECT_TRUE(pasteboard.containsPasteboardType(c.type)) << c.type;
        auto back = pasteboard.dataForPasteboardType(c.type);
        ASSERT_TRUE(back) << c.type;
        EXPECT_EQ(*back, c.bytes) << c.type;
        EXPECT_GT(pasteboard.changeCount(), before) << c.type;
    }
    // Several types in one item; strings and images through their own calls.
    pasteboard.setItems({{{UIPasteboardTypeHTML, Data("<i>x</i>")}, {UIPasteboardTypeUTF8PlainText, Data("x")}}});
    EXPECT_EQ(pasteboard.types(), (std::vector<std::string>{UIPasteboardTypeHTML, UIPasteboardTypeUTF8PlainText}));
    EXPECT_EQ(pasteboard.string(), "x");
    // The new item replaces all that the loop wrote, so the images and the RTF put there earlier
    // must be gone.
    EXPECT_FALSE(pasteboard.hasImages());
    EXPECT_FALSE(pasteboard.dataForPasteboardType(UIPasteboardTypeRTF));
    pasteboard.setImage(*image);
    ASSERT_TRUE(pasteboard.image());
    EXPECT_EQ(pasteboard.image()->pixelWidth(), 3u);
    // Seven writes were made: five in the loop, one setItems and one setImage. More notifications
    // than that are accepted, fewer are not.
    EXPECT_GE(changes, 7);
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(InteractionTest, ControlsSendActionsForWhatAPersonDoes)
{
    std::vector<std::string> log;
    auto button = std::make_shared<UIButton>();
    button->setTitle("Generate");
    button->setTitle("Chosen", UIControlStateSelected);
    button->addTarget([&](UIControl&) { log.push_back("button"); }, UIControlEventTouchUpInside);
    button->press();
    button->setSelected(true);
    EXPECT_EQ(button->currentTitle(), "Chosen");
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button->contentWidget())));
    button->press(); // a click does not change the selection made in code
    EXPECT_TRUE(button->isSelected());
    button->setEnabled(false);
    // This press on the disabled button adds nothing, so three presses leave two entries in the
    // log.
    button->press();

    auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Left", "Center", "Right"});
    segments->addTarget([&](UIControl& c) { log.push_back("segment " + std::to_string(static_cast<UISegmentedControl&>(c).selectedSegmentIndex())); },
                        UIControlEventValueChanged);
    segments->setSelectedSegmentIndex(0); // code: no action
    segments->pressSegment(2);
    auto toggle = std::make_shared<UISwitch>();
    toggle->addTarget([&](UIControl&) { log.push_back("switch"); }, UIControlEventValueChanged);
    // Turned on in code first, so that switching it off below is a real change; setting the state
    // it already has would notify nobody.
    toggle->setOn(true);
    gtk_switch_set_active(GTK_SWITCH(toggle->contentWidget()), FALSE); // as a click does
    auto slider = std::make_shared<UISlider>();
    // Both 2.54 and 3.0 stay under this maximum. The first is set in code and must be silent; the
    // second is set on the GTK range, as a drag would do, and must be reported.
    slider->setMaximumValue(21.59);
    slider->addTarget([&](UIControl&) { log.push_back("slider"); }, UIControlEventValueChanged);
    slider->setValue(2.54);
    gtk_range_set_value(GTK_RANGE(slider->contentWidget()), 3.0);
    auto stepper = std::make_shared<UIStepper>();
    stepper->setStepValue(2);
    stepper->addTarget([&](UIControl&) { log.push_back("stepper"); }, UIControlEventValueChanged);
    stepper->increment();
    EXPECT_EQ(stepper->value(), 2);
    // Had one of the setters above sent an action, the log would hold more than these six entries.
    EXPECT_EQ(log, (std::vector<std::string>{"button", "button", "segment 2", "switch", "slider", "stepper"}));

    // A text field asks its delegate about typed text, not about text set in code.
    struct Digits : UITextFieldDelegate {
        std::vector<std::string> events;
        bool textFieldShouldChangeCharactersInRange(UITextField&, quill::platform::foundation::Range range,
                                                    const std::string& text) override
        {
            // Noted before the answer is given, so refused text appears among the events too. An
            // empty replacement contains no character other than a digit and is therefore allowed.
            events.push_back("change@" + std::to_string(range.location) + ":" + text);
            return text.find_first_not_of("0123456789") == std::string::npos;
        }
        void textFieldDidBeginEditing(UITextField&) override { events.push_back("begin"); }
        void textFieldDidEndEditing(UITextField&) override { events.push_back("end"); }
        bool textFieldShouldReturn(UITextField&) override
        {
            events.push_back("return");
            return false;
        }
    } digits;
    auto field = std::make_shared<UITextField>();
    field->setDelegate(&digits);
    field->setText("\xf0\x9f\x98\x80"); // one character, two UTF-16 units
    field->becomeFirstResponder();
    // Locations count UTF-16 units: the emoji takes two, so "12" goes in at 2 and "a" is offered
    // at 4.
    field->typeText("12");
    field->typeText("a");
    field->pressReturn();
    field->resignFirstResponder();
    // The literal is in two pieces because the hexadecimal escape would otherwise take in the
    // digits 1 and 2 after it. The refused "a" is missing from the text.
    EXPECT_EQ(field->text(), "\xf0\x9f\x98\x80" "12");
    EXPECT_EQ(digits.events, (std::vector<std::string>{"begin", "change@2:12", "change@4:a", "return", "end"}));
}

TEST_F(InteractionTest, ScreenshotOfAWindowWithControlsIsNotBlank)
{
    auto controller = std::make_shared<UIViewController>();
    controller->setTitle("Quillaria");
    controller->navigationItem()->setRightBarButtonItems(
        {UIBarButtonItem::initWithImage("square.and.arrow.up", UIBarButtonItemStyle::Plain, {}),
         UIBarButtonItem::initWithImage("doc.badge.gearshape", UIBarButtonItemStyle::Plain, {}),
         UIBarButtonItem::initWithImage("plus", UIBarButtonItemStyle::Plain, {})});
    controller->navigationItem()->setLeftBarButtonItem(
        UIBarButtonItem::initWithTitle("Documents", UIBarButtonItemStyle::Plain, {}));
    auto view = controller->view();
    view->setBackgroundColor(UIColor::whiteColor());
    auto label = std::make_shared<UILabel>(CGRectMake(20, 20, 300, 24));
    label->setText("<b>x</b> & y.rtf");
    auto button = std::make_shared<UIButton>(CGRectMake(20, 60, 120, 34));
    button->setTitle("Generate");
    auto segments = std::make_shared<UISegmentedControl>(std::vector<std::string>{"Left", "Center", "Right"});
    segments->setFrame(CGRectMake(20, 110, 0, 0));
    segments->setSelectedSegmentIndex(1);
    auto toggle = std::make_shared<UISwitch>(CGRectMake(20, 160, 0, 0));
    toggle->setOn(true);
    auto slider = std::make_shared<UISlider>(CGRectMake(20, 210, 240, 30));
    slider->setValue(0.4);
    auto field = std::make_shared<UITextField>(CGRectMake(20, 260, 240, 34));
    field->setPlaceholder("Find");
    for (auto v : std::vector<std::shared_ptr<UIView>>{label, button, segments, toggle, slider, field})
        view->addSubview(v);
    auto navigation = std::make_shared<UINavigationController>(controller);
    auto window = showWindow(navigation, {560, 400});
    settle(0.2);

    auto image = navigation->view()->snapshotImage();
    ASSERT_TRUE(image);
    // A blank view would have very few colours, while text edges, icons and borders bring in many
    // shades. Fonts and themes change the exact picture, so only the number of colours is checked.
    EXPECT_GT(distinctColours(*image), 20u);
    // A picture is written for a person to look at when the environment names a directory;
    // otherwise this step leaves no file.
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR"))
        EXPECT_TRUE(navigation->view()->writeSnapshotToPNG(std::string(dir) + "/ui-controls.png"));
}
