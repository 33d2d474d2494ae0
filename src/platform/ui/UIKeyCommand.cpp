/*
 * Turns key commands into GTK shortcuts on a view's widget and sends a pressed command to a
 * responder that can perform it. Setting the list rebuilds at most two shortcut controllers, one
 * for the capture phase and one for the bubble phase. The shortcuts share with their binding a
 * cell that holds the responder; the destructor empties it, so a shortcut that GTK still keeps
 * finds no target.
 */
#include "platform/ui/UIKeyCommand.h"

#include "platform/ui/UIResponder.h"
#include "platform/ui/UIView.h"

namespace quill::platform::ui {

namespace {

struct NamedKey {
    const char* input;
    guint keyval;
};

constexpr NamedKey kNamedKeys[] = {
    {UIKeyInputUpArrow, GDK_KEY_Up},       {UIKeyInputDownArrow, GDK_KEY_Down}, {UIKeyInputLeftArrow, GDK_KEY_Left},
    {UIKeyInputRightArrow, GDK_KEY_Right}, {UIKeyInputEscape, GDK_KEY_Escape},  {UIKeyInputPageUp, GDK_KEY_Page_Up},
    {UIKeyInputPageDown, GDK_KEY_Page_Down}, {UIKeyInputHome, GDK_KEY_Home},    {UIKeyInputEnd, GDK_KEY_End},
    {UIKeyInputDelete, GDK_KEY_Delete},    {"\r", GDK_KEY_Return},              {"\n", GDK_KEY_Return},
    {"\t", GDK_KEY_Tab},                   {"\b", GDK_KEY_BackSpace},           {" ", GDK_KEY_space},
};

// What a shortcut's action holds: the command and the binding's responder (empty once the
// binding has gone, should GTK keep the shortcut a little longer).
struct Link {
    std::shared_ptr<UIKeyCommand> command;
    std::shared_ptr<UIResponder*> responder;
};

// The target is looked up at each press, so the answer follows the responder chain as it stands
// then.
gboolean runCommand(GtkWidget*, GVariant*, gpointer data)
{
    auto* link = static_cast<Link*>(data);
    UIResponder* from = *link->responder;
    std::shared_ptr<UIKeyCommand> command = link->command; // the action may replace the commands
    UIResponder* target = from ? from->targetForAction(command->action(), command.get()) : nullptr;
    if (!target)
        return FALSE; // the key goes on
    target->performAction(command->action(), command.get());
    return TRUE;
}

} // namespace

std::shared_ptr<UIKeyCommand> UIKeyCommand::keyCommandWithInput(std::string input, unsigned modifierFlags, std::string action,
                                                                std::string discoverabilityTitle)
{
    return std::make_shared<UIKeyCommand>(std::move(input), modifierFlags, std::move(action), std::move(discoverabilityTitle));
}

// The table goes first because Return, Tab and Backspace are control characters, which the
// character path below turns into 0. "A" and "a" both give the key of a; gdkModifiers adds the
// Shift that tells them apart.
guint UIKeyCommand::keyval() const
{
    for (const NamedKey& key : kNamedKeys)
        if (input_ == key.input)
            return key.keyval;
    // One character: its key. Letters are matched by their lower-case key (Shift is a modifier).
    const char* text = input_.c_str();
    // Validating the full length also refuses an embedded NUL, so the calls that rely on the
    // terminator see the whole input.
    if (input_.empty() || !g_utf8_validate(text, static_cast<gssize>(input_.size()), nullptr) ||
        g_utf8_strlen(text, -1) != 1)
        return 0;
    gunichar c = g_unichar_tolower(g_utf8_get_char(text));
    return g_unichar_iscntrl(c) ? 0 : gdk_unicode_to_keyval(c);
}

GdkModifierType UIKeyCommand::gdkModifiers() const
{
    // Command and Control share one bit: Command with Shift gives Ctrl+Shift, and so does Control
    // with Shift.
    unsigned mask = 0;
    if (modifierFlags_ & (UIKeyModifierCommand | UIKeyModifierControl))
        mask |= GDK_CONTROL_MASK;
    if (modifierFlags_ & UIKeyModifierAlternate)
        mask |= GDK_ALT_MASK;
    if (modifierFlags_ & UIKeyModifierShift)
        mask |= GDK_SHIFT_MASK;
    // An upper-case letter is typed with Shift.
    if (input_.size() == 1 && g_ascii_isupper(input_[0]))
        mask |= GDK_SHIFT_MASK;
    return static_cast<GdkModifierType>(mask);
}

// The reference taken here keeps the widget valid until the destructor has removed the controllers
// from it.
KeyCommandBinding::KeyCommandBinding(UIView& view, UIResponder& responder)
    : widget_(GTK_WIDGET(g_object_ref(view.widget()))), responder_(std::make_shared<UIResponder*>(&responder))
{
}

KeyCommandBinding::~KeyCommandBinding()
{
    *responder_ = nullptr;
    removeControllers();
    g_object_unref(widget_);
}

// The widget owns the controllers, so removal gives them up. The cleared pointers make a second
// call do nothing and let setKeyCommands create new ones.
void KeyCommandBinding::removeControllers()
{
    for (GtkEventController** controller : {&capture_, &bubble_})
        if (*controller) {
            gtk_widget_remove_controller(widget_, *controller);
            *controller = nullptr;
        }
}

void KeyCommandBinding::setKeyCommands(std::vector<std::shared_ptr<UIKeyCommand>> commands)
{
    removeControllers();
    commands_ = std::move(commands);
    for (const auto& command : commands_) {
        // A null command, or one whose input names no key, stays in the list but gets no shortcut.
        guint keyval = command ? command->keyval() : 0;
        if (!keyval)
            continue;
        // This refers to the member itself, so a new controller is stored there, and its address
        // tells which phase and name it needs.
        GtkEventController*& controller = command->wantsPriorityOverSystemBehavior() ? capture_ : bubble_;
        if (!controller) {
            controller = gtk_shortcut_controller_new();
            gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_MANAGED);
            gtk_event_controller_set_propagation_phase(controller, &controller == &capture_ ? GTK_PHASE_CAPTURE
                                                                                            : GTK_PHASE_BUBBLE);
            gtk_event_controller_set_name(controller, &controller == &capture_ ? "key-commands-first" : "key-commands");
        }
        // The action frees its Link, the shortcut takes over trigger and action, and the
        // controller takes the shortcut, so nothing is released by hand.
        GtkShortcutAction* action = gtk_callback_action_new(runCommand, new Link{command, responder_},
                                                            [](gpointer data) { delete static_cast<Link*>(data); });
        GtkShortcut* shortcut = gtk_shortcut_new(gtk_keyval_trigger_new(keyval, command->gdkModifiers()), action);
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller), shortcut);
    }
    for (GtkEventController* controller : {capture_, bubble_})
        if (controller)
            gtk_widget_add_controller(widget_, controller);
}

} // namespace quill::platform::ui
