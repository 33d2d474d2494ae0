/*
 * Checks how key commands, the input accessory row and keyboard notifications behave, using real
 * key presses and clicks where focus matters. Such input travels through the window system and the
 * GTK main loop before it reaches a handler, so these tests first make sure of the window's focus
 * and then wait for a result instead of reading it at once. Where a key is expected to do nothing,
 * a later key that must answer marks the point by which it has had its turn. The key mapping and
 * the notifications are checked by direct calls, with no window.
 */
#include "GuiTest.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/UIControls.h"
#include "platform/ui/UIKeyCommand.h"
#include "platform/ui/UIKeyboard.h"
#include "platform/ui/UITextField.h"

#include <string>
#include <vector>

using namespace quill::platform::ui;
using quill::platform::foundation::Notification;
using quill::platform::foundation::NotificationCenter;

namespace {

class KeyboardTest : public GuiTest {};

// A controller with the commands an editor has: a document command, an arrow the focused text
// field keeps, an arrow taken from it, and a key nobody answers.
struct Editor : UIViewController {
    // Handed out by keyCommands each time it is asked. A test that replaces the list has to call
    // reloadKeyCommands for the change to take effect.
    std::vector<std::shared_ptr<UIKeyCommand>> commands;
    std::vector<std::string> log;
    std::shared_ptr<UITextField> field = std::make_shared<UITextField>(CGRectMake(20, 20, 200, 34));

    std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const override { return commands; }

    void viewDidLoad() override
    {
        view()->addSubview(field);
        // The captured action names are string literals, which last for the whole run. The sender
        // is compared by address with the current commands, so a call from anything else gets a
        // mark that breaks the expected log.
        for (const char* action : {"findKcommand:", "increaseFontSizeKcommand:", "upArrow:", "leftArrow:", "rightArrow:"})
            registerAction(action, [this, action](const void* sender) {
                bool fromCommand = false;
                for (const auto& command : commands)
                    fromCommand = fromCommand || sender == command.get();
                log.push_back(std::string(action) + (fromCommand ? "" : " (other sender)"));
            });
    }
};

} // namespace

TEST_F(KeyboardTest, KeyCommandsAnswerRealKeyPresses)
{
    auto editor = std::make_shared<Editor>();
    auto right = UIKeyCommand::keyCommandWithInput(UIKeyInputRightArrow, 0, "rightArrow:");
    right->setWantsPriorityOverSystemBehavior(true);
    auto unanswered = UIKeyCommand::keyCommandWithInput("q", 0, "nobodyAnswers:");
    // Right and q both claim priority over the text field, while Left and Up do not; the part with
    // the focused field rests on this difference.
    unanswered->setWantsPriorityOverSystemBehavior(true);
    editor->commands = {
        UIKeyCommand::keyCommandWithInput("f", UIKeyModifierCommand, "findKcommand:", "Find"),
        UIKeyCommand::keyCommandWithInput("+", UIKeyModifierCommand, "increaseFontSizeKcommand:"),
        UIKeyCommand::keyCommandWithInput(UIKeyInputUpArrow, 0, "upArrow:"),
        UIKeyCommand::keyCommandWithInput(UIKeyInputLeftArrow, 0, "leftArrow:"),
        right,
        unanswered,
    };
    auto window = showWindow(editor);
    // Key presses go to the window that holds the focus, so nothing below can work without it.
    ASSERT_TRUE(focusWindow(*window)) << "no X11 focus for the window";
    auto waitForLog = [&](std::size_t count) { return waitUntil([&] { return editor->log.size() >= count; }, 5); };

    // Nothing focused: the window's shortcuts still answer, with the command as sender.
    gtk_window_set_focus(window->gtkWindow(), nullptr);
    ASSERT_TRUE(pressKeys({"ctrl+f", "ctrl+plus"}));
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(editor->log, (std::vector<std::string>{"findKcommand:", "increaseFontSizeKcommand:"}));

    // In a text field: Left stays the field's, Right (with priority) is the command's, and a
    // command nobody answers lets its key through to the field (ctrl+f marks the end).
    editor->field->setText("abc");
    editor->field->becomeFirstResponder();
    GtkEditable* entry = GTK_EDITABLE(editor->field->entry());
    // The caret starts after the c. Left moves it to 2, Right is taken by the command and moves
    // nothing, and q goes in at 2, giving abqc. Had Right reached the field as well, the text
    // would be abcq.
    gtk_editable_set_position(entry, 3);
    editor->log.clear();
    ASSERT_TRUE(pressKeys({"Left", "Right", "q", "ctrl+f"}));
    ASSERT_TRUE(waitForLog(2));
    EXPECT_EQ(editor->log, (std::vector<std::string>{"rightArrow:", "findKcommand:"}));
    EXPECT_EQ(editor->field->text(), "abqc");

    // Commands asked again: the ones gone answer no more.
    editor->commands = {UIKeyCommand::keyCommandWithInput("+", UIKeyModifierCommand, "increaseFontSizeKcommand:")};
    editor->reloadKeyCommands();
    editor->log.clear();
    // The removed ctrl+f goes first, so an answer to it should come before the one waited for;
    // settle then leaves time for anything late.
    ASSERT_TRUE(pressKeys({"ctrl+f", "ctrl+plus"}));
    ASSERT_TRUE(waitForLog(1));
    settle();
    EXPECT_EQ(editor->log, std::vector<std::string>{"increaseFontSizeKcommand:"});
}

TEST_F(KeyboardTest, KeyCommandInputsNameTheirKeys)
{
    struct Case {
        const char* input;
        unsigned flags;
        guint keyval;
        unsigned modifiers;
    };
    // A capital letter stands for its lower-case key with Shift, so F with Command gives f with
    // Control and Shift. Tab, carriage return and é map to keys of their own. Two characters, a
    // control character without a key, or nothing at all give 0 for the key and the modifiers.
    const Case cases[] = {
        {UIKeyInputUpArrow, 0, GDK_KEY_Up, 0},
        {UIKeyInputEscape, 0, GDK_KEY_Escape, 0},
        {"f", UIKeyModifierCommand, GDK_KEY_f, GDK_CONTROL_MASK},
        {"F", UIKeyModifierCommand, GDK_KEY_f, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
        {"z", UIKeyModifierCommand | UIKeyModifierShift | UIKeyModifierAlternate, GDK_KEY_z,
         GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK},
        {"\t", 0, GDK_KEY_Tab, 0},
        {"\r", UIKeyModifierControl, GDK_KEY_Return, GDK_CONTROL_MASK},
        {"\xc3\xa9", 0, GDK_KEY_eacute, 0},
        {"ab", 0, 0, 0},
        {"\x01", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        auto command = UIKeyCommand::keyCommandWithInput(c.input, c.flags, "act:");
        EXPECT_EQ(command->keyval(), c.keyval) << c.input;
        EXPECT_EQ(static_cast<unsigned>(command->gdkModifiers()), c.modifiers) << c.input;
    }
}

TEST_F(KeyboardTest, AccessoryRowShowsAtTheWindowBottomWhileTheViewHasTheFocus)
{
    auto controller = std::make_shared<UIViewController>();
    auto editorView = std::make_shared<UITextField>(CGRectMake(20, 20, 300, 34));
    auto other = std::make_shared<UITextField>(CGRectMake(20, 80, 300, 34));
    controller->view()->addSubview(editorView);
    controller->view()->addSubview(other);
    auto window = showWindow(controller, {640, 480});

    // The row as an editor makes it: a plain 44-point view holding a tool row of keys.
    auto row = std::make_shared<UIView>(CGRectMake(0, 0, 640, 44));
    auto keys = std::make_shared<UIToolbar>(CGRectMake(0, 0, 640, 44));
    std::vector<std::string> pressed;
    auto bold = UIBarButtonItem::initWithTitle("B", UIBarButtonItemStyle::Plain, [&](UIBarButtonItem&) { pressed.push_back("B"); });
    keys->setItems({bold, UIBarButtonItem::initWithTitle("I", UIBarButtonItemStyle::Plain, {})});
    row->addSubview(keys);
    // The focus goes to the other field first, so giving the editor a row must not show it yet,
    // hence the null superview below.
    other->becomeFirstResponder();
    editorView->setInputAccessoryView(row);
    EXPECT_EQ(editorView->inputAccessoryView(), row);
    EXPECT_EQ(row->superview(), nullptr);

    editorView->becomeFirstResponder();
    ASSERT_TRUE(waitUntil([&] { return row->superview() == window.get(); }));
    window->layoutIfNeeded();
    CGRect bounds = window->bounds();
    // Converted to window coordinates, where the row's lower edge has to meet the window's height;
    // being 44 high, it starts 44 above the bottom.
    CGRect frame = row->convertRect(row->bounds(), nullptr);
    EXPECT_EQ(frame.origin.x, 0);
    EXPECT_EQ(frame.size.width, bounds.size.width);
    EXPECT_EQ(frame.size.height, 44);
    EXPECT_EQ(frame.maxY(), bounds.size.height);
    EXPECT_EQ(window->subviews().back(), row) << "the row is over the content";

    // A person's click on a key runs it and leaves the focus in the editor: the row stays.
    ASSERT_TRUE(focusWindow(*window));
    ASSERT_TRUE(clickWidget(bold->button()));
    ASSERT_TRUE(waitUntil([&] { return !pressed.empty(); }));
    settle();
    EXPECT_EQ(pressed, std::vector<std::string>{"B"});
    EXPECT_TRUE(editorView->isFirstResponder());
    EXPECT_EQ(row->superview(), window.get());

    // It keeps to the bottom edge when the window grows.
    gtk_window_set_default_size(window->gtkWindow(), 700, 560);
    // The resize takes effect later, so a new height is waited for before the row is measured
    // again.
    ASSERT_TRUE(waitUntil([&] { return window->bounds().size.height != bounds.size.height; }));
    window->layoutIfNeeded();
    frame = row->convertRect(row->bounds(), nullptr);
    EXPECT_EQ(frame.maxY(), window->bounds().size.height);
    EXPECT_EQ(frame.size.width, window->bounds().size.width);

    // Focus elsewhere hides it; back in the editor shows it; removing it takes it away.
    other->becomeFirstResponder();
    ASSERT_TRUE(waitUntil([&] { return row->superview() == nullptr; }));
    editorView->becomeFirstResponder();
    ASSERT_TRUE(waitUntil([&] { return row->superview() == window.get(); }));
    editorView->setInputAccessoryView(nullptr);
    // Taking the row away works at once, without the wait that the focus changes above are given.
    EXPECT_EQ(row->superview(), nullptr);
    EXPECT_EQ(editorView->inputAccessoryView(), nullptr);
}

TEST_F(KeyboardTest, KeyboardNotificationsCarryTheirFrames)
{
    std::vector<std::pair<std::string, CGRect>> seen;
    std::vector<quill::platform::foundation::ObserverToken> tokens;
    // One observer for each of the six names, with no filter on the sender. Each call records the
    // name and the end frame read from the user info.
    for (const char* name : {UIKeyboardWillShowNotification, UIKeyboardDidShowNotification, UIKeyboardWillHideNotification,
                             UIKeyboardDidHideNotification, UIKeyboardWillChangeFrameNotification,
                             UIKeyboardDidChangeFrameNotification})
        tokens.push_back(NotificationCenter::defaultCenter().addObserverForName(name, nullptr, [&](const Notification& n) {
            seen.emplace_back(n.name, rectForUserInfoKey(n.userInfo, UIKeyboardFrameEndUserInfoKey));
        }));

    EXPECT_EQ(UIKeyboard::frame(), CGRect{}) << "no on-screen keyboard here";
    // A hardware keyboard's row only: 44 points at the bottom of a 1024-point screen.
    CGRect row = CGRectMake(0, 980, 768, 44);
    // Just past the lower edge of the screen, where the row comes from and goes back to. The
    // visible frames end exactly at that edge: 980 + 44 and 760 + 264 both make 1024.
    CGRect below = CGRectMake(0, 1024, 768, 44);
    UIKeyboard::postNotification(UIKeyboardWillShowNotification, below, row);
    UIKeyboard::postNotification(UIKeyboardDidShowNotification, below, row);
    EXPECT_EQ(UIKeyboard::frame(), row);
    CGRect full = CGRectMake(0, 760, 768, 264);
    UIKeyboard::postNotification(UIKeyboardWillChangeFrameNotification, row, full);
    UIKeyboard::postNotification(UIKeyboardDidChangeFrameNotification, row, full);
    EXPECT_EQ(UIKeyboard::frame(), full);
    UIKeyboard::postNotification(UIKeyboardWillHideNotification, full, below);
    UIKeyboard::postNotification(UIKeyboardDidHideNotification, full, below);
    // The hide notifications end at the rectangle below the screen, yet the current frame then
    // reads as empty and not as that rectangle.
    EXPECT_EQ(UIKeyboard::frame(), CGRect{});
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen[0], std::make_pair(std::string(UIKeyboardWillShowNotification), row));
    // Index 3 is the fourth post, the second of the two that change to the full frame.
    EXPECT_EQ(seen[3].second, full);
    EXPECT_EQ(seen[5], std::make_pair(std::string(UIKeyboardDidHideNotification), below));
    for (auto token : tokens)
        NotificationCenter::defaultCenter().removeObserver(token);

    // A frame travels as a dictionary; anything else is no frame.
    auto value = valueWithCGRect(CGRectMake(1.5, 2, 3, 4.25));
    // These numbers have exact binary forms, so the round trip can be compared for equality.
    EXPECT_EQ(CGRectFromValue(&value), CGRectMake(1.5, 2, 3, 4.25));
    quill::platform::foundation::Value text("{{0, 0}, {1, 1}}");
    EXPECT_FALSE(CGRectFromValue(&text));
    EXPECT_FALSE(CGRectFromValue(nullptr));
}
