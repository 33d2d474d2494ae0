/*
 * Shows the shared edit menu over real windows and checks which entries the responder chain
 * allows, where a chosen action goes and which notifications are posted. The Editor controller
 * answers through registerAction and canPerformAction, and Notifications records the controller's
 * four show and hide messages in order. The first test takes one menu through showing, clicking,
 * updating, hiding and closing its window, clearing the recorded names between steps. The second
 * builds an editor with a key row and renders it with the menu on top. Both work on one shared
 * controller, so the fixture resets it after each test.
 */
#include "GuiTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIMenuController.h"
#include "platform/ui/UINavigationController.h"
#include "platform/ui/UITextField.h"

#include <cstdlib>
#include <string>
#include <vector>

using namespace quill::platform::ui;
using quill::platform::foundation::Notification;
using quill::platform::foundation::NotificationCenter;

namespace {

class EditMenuTest : public GuiTest {
protected:
    void TearDown() override
    {
        // The controller outlives each test, so a menu or custom items left in it would reach the
        // next one. It is hidden before the base class closes the windows.
        UIMenuController::sharedMenuController().hideMenu();
        UIMenuController::sharedMenuController().setMenuItems({});
        GuiTest::TearDown();
    }
};

// An editor that answers the edit menu's commands by its own rules: while an image is being
// edited only the image command, otherwise everything it registered but the image command.
struct Editor : UIViewController {
    // Read each time an action is validated, so a change shows in the menu only after it is shown
    // again or updated.
    bool editingImage = false;
    std::vector<std::string> log;

    void viewDidLoad() override
    {
        // Both standard commands and custom ones are registered; "cut:" and the assistant's action
        // are left out, so the menu must drop them.
        for (const char* action : {"copy:", "paste:", "highlightYellowTextSelection:", "speakSelectedText:", "deleteImage:"})
            registerAction(action, [this, action](const void* sender) {
                // An action sent by anything but the shared menu controller is logged with " ?" at
                // its end, which makes the exact comparisons in the test fail.
                log.push_back(std::string(action) + (sender == &UIMenuController::sharedMenuController() ? "" : " ?"));
            });
    }

    bool canPerformAction(const std::string& action, const void* sender) const override
    {
        if (editingImage)
            return action == "deleteImage:";
        // The base class decides for the other actions; the image command is ruled out first
        // because it is registered too.
        return action != "deleteImage:" && UIViewController::canPerformAction(action, sender);
    }
};

// Records the notifications in the order they are posted. The observers hold this object's
// address, so it must stay where it was built, and its destructor removes them before the address
// becomes invalid.
struct Notifications {
    std::vector<std::string> names;
    std::vector<quill::platform::foundation::ObserverToken> tokens;
    Notifications()
    {
        for (const char* name : {UIMenuControllerWillShowMenuNotification, UIMenuControllerDidShowMenuNotification,
                                 UIMenuControllerWillHideMenuNotification, UIMenuControllerDidHideMenuNotification})
            tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(
                name, &UIMenuController::sharedMenuController(), [this](const Notification& n) {
                    // Cuts the common prefix of 16 characters, so
                    // "UIMenuControllerDidShowMenuNotification" is kept as
                    // "DidShowMenuNotification".
                    names.push_back(n.name.substr(std::string("UIMenuController").size()));
                }));
    }
    ~Notifications()
    {
        for (auto token : tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
};

} // namespace

TEST_F(EditMenuTest, ShowsWhatTheResponderChainAllowsAndSendsTheChoiceThere)
{
    auto editor = std::make_shared<Editor>();
    auto page = std::make_shared<UIView>(CGRectMake(50, 60, 300, 200));
    editor->view()->addSubview(page);
    auto window = showWindow(editor);
    UIMenuController& menu = UIMenuController::sharedMenuController();
    Notifications notifications;
    // The custom items are set when the menu is about to show, as the editors do.
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        UIMenuControllerWillShowMenuNotification, &menu, [&](const Notification&) {
            // The items take effect in this same showing only if the controller reads them after
            // posting the will-show notification.
            menu.setMenuItems({{"AI Assistant", "sagewhirlActionFromContextualMenu:"},
                               {"Highlight", "highlightYellowTextSelection:"},
                               {"Read_Aloud <b>", "speakSelectedText:"},
                               {"Delete", "deleteImage:"}});
        });
    // A shared_ptr runs its deleter even for a null pointer, so the observer is removed at every
    // way out of the test, including a failed ASSERT. It is declared after the token and therefore
    // destroyed before it.
    std::shared_ptr<void> removeToken(nullptr, [&](void*) { NotificationCenter::defaultCenter().removeObserver(token); });

    menu.showMenuFromView(page, CGRectMake(10, 120, 1, 1));
    ASSERT_TRUE(menu.isMenuVisible());
    // Nobody answers the assistant; the editor refuses the image command; no one cuts.
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"Copy", "Paste", "Highlight", "Read_Aloud <b>"}));
    EXPECT_EQ(notifications.names, (std::vector<std::string>{"WillShowMenuNotification", "DidShowMenuNotification"}));
    GdkRectangle pointing;
    ASSERT_TRUE(gtk_popover_get_pointing_to(menu.popover(), &pointing));
    // The rectangle is given in the page's coordinates and the popover points in the window's
    // content: 50 + 10 = 60 across and 60 + 120 = 180 down.
    EXPECT_EQ(pointing.x, 60);
    EXPECT_EQ(pointing.y, 180);
    // The menu counts as visible at once, but its popover is mapped only after GTK's events have
    // run, and a real click needs it on screen.
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu.popover())) != FALSE; }));

    // A person's click on an entry (its title shown as written) sends its action to the editor
    // and closes the menu.
    GtkWidget* readAloud = findLabel(GTK_WIDGET(menu.popover()), "Read_Aloud <b>");
    // The label is found by its exact text, so an underscore taken as a mnemonic or "<b>" taken as
    // markup would make the search fail.
    ASSERT_TRUE(readAloud);
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(clickWidget(readAloud));
    // Waits for both effects, since the action and the closing may not be seen in the same turn.
    ASSERT_TRUE(waitUntil([&] { return !editor->log.empty() && !menu.isMenuVisible(); }));
    EXPECT_EQ(editor->log, std::vector<std::string>{"speakSelectedText:"});
    // Two from showing and two from hiding; the click must not post any of them twice.
    EXPECT_EQ(notifications.names.size(), 4u);
    EXPECT_EQ(notifications.names.back(), "DidHideMenuNotification");

    // While an image is edited, only the image entry; validated again by `update`.
    editor->editingImage = true;
    // The rectangle now belongs to the editor's root view, from which the responder chain still
    // reaches the editor.
    menu.showMenuFromView(editor->view(), CGRectMake(100, 100, 40, 40));
    EXPECT_EQ(menu.visibleItemTitles(), std::vector<std::string>{"Delete"});
    editor->editingImage = false;
    // The menu stays open and its entries are validated anew, so the image entry goes and the
    // others return without another showing.
    menu.update();
    EXPECT_EQ(menu.visibleItemTitles(), (std::vector<std::string>{"Copy", "Paste", "Highlight", "Read_Aloud <b>"}));
    // Choosing by title sends the action and closes the menu as a click does, without the pointer.
    ASSERT_TRUE(menu.chooseItemWithTitle("Copy"));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(editor->log.back(), "copy:");
    EXPECT_FALSE(menu.chooseItemWithTitle("Copy")) << "the menu is gone";

    // Hidden in code: the hide notifications once; hiding again says nothing.
    menu.showMenuFromView(page, CGRectMake(0, 0, 10, 10));
    // Drops the names from the showings above, so that the two calls to hideMenu are judged alone.
    notifications.names.clear();
    menu.hideMenu();
    menu.hideMenu();
    EXPECT_EQ(notifications.names, (std::vector<std::string>{"WillHideMenuNotification", "DidHideMenuNotification"}));

    // Nothing to offer: no menu, and the will-show is answered with the hide notifications.
    auto stranger = std::make_shared<UIView>(CGRectMake(0, 0, 10, 10));
    // Added straight to the window, beside the editor's view and not inside it, so the editor's
    // commands are out of its reach.
    window->addSubview(stranger);
    notifications.names.clear();
    menu.showMenuFromView(stranger, CGRectMake(0, 0, 1, 1));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(notifications.names, (std::vector<std::string>{"WillShowMenuNotification", "WillHideMenuNotification",
                                                             "DidHideMenuNotification"}));
    // A view in no window shows nothing and says nothing.
    notifications.names.clear();
    menu.showMenuFromView(std::make_shared<UIView>(), CGRectMake(0, 0, 1, 1));
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_TRUE(notifications.names.empty());

    // The window closes under a shown menu: the menu is gone with it.
    menu.showMenuFromView(page, CGRectMake(0, 0, 10, 10));
    ASSERT_TRUE(menu.isMenuVisible());
    notifications.names.clear();
    // Nothing calls hideMenu here; closing the window must itself end the menu and post the hide
    // pair.
    window->close();
    settle();
    EXPECT_FALSE(menu.isMenuVisible());
    EXPECT_EQ(notifications.names, (std::vector<std::string>{"WillHideMenuNotification", "DidHideMenuNotification"}));
    // Hiding must also be possible after the window under the menu has closed.
    menu.hideMenu();
}

TEST_F(EditMenuTest, ScreenshotOfAnEditorWithItsEditMenuAndKeyRow)
{
    auto editor = std::make_shared<Editor>();
    editor->setTitle("Notes.rtf");
    auto text = std::make_shared<UITextField>(CGRectMake(20, 20, 440, 34));
    text->setText("The quick brown fox jumps over the lazy dog");
    editor->view()->setBackgroundColor(quill::platform::graphics::UIColor::whiteColor());
    editor->view()->addSubview(text);
    // The editor sits inside a navigation controller, so its title can show in the bar and the
    // menu has to find it through a deeper hierarchy.
    auto navigation = std::make_shared<UINavigationController>(editor);
    auto window = showWindow(navigation, {560, 400});

    // As wide as the 560 of the window, and the toolbar inside fills it completely.
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, 560, 44));
    row->setBackgroundColor(quill::platform::graphics::UIColor::colorWithRed(0.85, 0.86, 0.88));
    auto keys = std::make_shared<UIToolbar>(CGRectMake(0, 0, 560, 44));
    std::vector<std::shared_ptr<UIBarButtonItem>> items;
    // The titles that are not ASCII are written as UTF-8 bytes, so they do not depend on the
    // encoding of the source file. The empty handlers do nothing, as the keys are only looked at.
    for (const char* key : {"B", "I", "U", "\xe2\x80\x94", "\xc2\xa7", "\xe2\x80\xa6", "{ }"})
        items.push_back(UIBarButtonItem::initWithTitle(key, UIBarButtonItemStyle::Plain, {}));
    // Takes up the spare width, pushing the chevron to the far end of the row.
    items.push_back(UIBarButtonItem::flexibleSpaceItem());
    items.push_back(UIBarButtonItem::initWithImage("chevron.down", UIBarButtonItemStyle::Plain, {}));
    keys->setItems(items);
    row->addSubview(keys);
    // Set before the field becomes first responder, which is what brings the row on screen.
    text->setInputAccessoryView(row);
    text->becomeFirstResponder();
    // The window becoming the row's superview is the sign that the row has been put in place.
    ASSERT_TRUE(waitUntil([&] { return row->superview() == window.get(); }));

    UIMenuController& menu = UIMenuController::sharedMenuController();
    menu.setMenuItems({{"AI Assistant", "sagewhirlActionFromContextualMenu:"},
                       {"Highlight", "highlightYellowTextSelection:"},
                       {"Read Aloud", "speakSelectedText:"}});
    // The rectangle is in the text field's coordinates, and the actions are looked up from the
    // field outwards to the editor.
    menu.showMenuFromView(text, CGRectMake(120, 30, 1, 1));
    ASSERT_TRUE(menu.isMenuVisible());
    ASSERT_TRUE(waitUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(menu.popover())) != FALSE; }));
    window->layoutIfNeeded();
    // Gives the popover time to be laid out and drawn after it is mapped, since the picture uses
    // its size and position of that moment.
    settle(0.3);

    // The popover is passed along because it has a surface of its own and would be missing from a
    // picture of the window alone.
    GdkTexture* picture = renderWindow(*window, {menu.popover()});
    ASSERT_TRUE(picture);
    // A blank picture has one or two colours, so more than 20 shows that something was drawn,
    // without tying the test to exact pixels.
    EXPECT_GT(colourCount(picture), 20u);
    // The picture is written to disk only when the variable names a folder; otherwise the test
    // checks it in memory.
    if (const char* dir = std::getenv("QUILL_SCREENSHOT_DIR")) {
        std::string path = std::string(dir) + "/ui-edit-menu.png";
        EXPECT_TRUE(gdk_texture_save_to_png(picture, path.c_str()));
    }
    // The rendered texture belongs to the caller. The checks after ASSERT_TRUE(picture) are
    // EXPECTs, so a failure among them still reaches this release.
    g_object_unref(picture);
}
