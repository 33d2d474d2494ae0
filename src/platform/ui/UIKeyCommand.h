#pragma once

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIResponder;
class UIView;

// Inputs of key commands that name a key rather than a character.
inline constexpr const char* UIKeyInputUpArrow = "UIKeyInputUpArrow";
inline constexpr const char* UIKeyInputDownArrow = "UIKeyInputDownArrow";
inline constexpr const char* UIKeyInputLeftArrow = "UIKeyInputLeftArrow";
inline constexpr const char* UIKeyInputRightArrow = "UIKeyInputRightArrow";
inline constexpr const char* UIKeyInputEscape = "UIKeyInputEscape";
inline constexpr const char* UIKeyInputPageUp = "UIKeyInputPageUp";
inline constexpr const char* UIKeyInputPageDown = "UIKeyInputPageDown";
inline constexpr const char* UIKeyInputHome = "UIKeyInputHome";
inline constexpr const char* UIKeyInputEnd = "UIKeyInputEnd";
inline constexpr const char* UIKeyInputDelete = "UIKeyInputDelete";

// Modifier keys of a key command. The command key is the desktop's primary shortcut key, Ctrl,
// as is the control key; the alternate key is Alt.
enum UIKeyModifierFlags : unsigned {
    UIKeyModifierAlphaShift = 1 << 16,
    UIKeyModifierShift = 1 << 17,
    UIKeyModifierControl = 1 << 18,
    UIKeyModifierAlternate = 1 << 19,
    UIKeyModifierCommand = 1 << 20,
};

// A hardware key combination and the action it sends: an input (a character, "\r", "\t", or
// one of the UIKeyInput names above), modifier flags, the action's name, and the titles a list
// of shortcuts shows. Create with `keyCommandWithInput`.
class UIKeyCommand {
public:
    static std::shared_ptr<UIKeyCommand> keyCommandWithInput(std::string input, unsigned modifierFlags, std::string action,
                                                             std::string discoverabilityTitle = {});

    const std::string& input() const { return input_; }
    unsigned modifierFlags() const { return modifierFlags_; }
    const std::string& action() const { return action_; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& discoverabilityTitle() const { return discoverabilityTitle_; }
    void setDiscoverabilityTitle(std::string title) { discoverabilityTitle_ = std::move(title); }
    // A command with priority runs before the focused widget sees the key (an arrow key taken
    // from a text field); the others only when the focused widget leaves the key alone.
    bool wantsPriorityOverSystemBehavior() const { return priority_; }
    void setWantsPriorityOverSystemBehavior(bool priority) { priority_ = priority; }

    // The GTK key value and modifiers; a key value of 0 when the input names no key.
    guint keyval() const;
    GdkModifierType gdkModifiers() const;

    UIKeyCommand(std::string input, unsigned modifierFlags, std::string action, std::string discoverabilityTitle)
        : input_(std::move(input)), modifierFlags_(modifierFlags), action_(std::move(action)),
          discoverabilityTitle_(std::move(discoverabilityTitle))
    {
    }

private:
    std::string input_;
    unsigned modifierFlags_;
    std::string action_;
    std::string title_;
    std::string discoverabilityTitle_;
    bool priority_ = false;
};

// Key commands of a responder made live in a view's window (GtkShortcutController, managed by
// the window, so they work wherever the key focus is in it while the view is there). A pressed
// command sends its action, with the command as sender, along the responder chain from the
// responder; when nobody there can perform it, the key goes on as if there were no command.
// Main thread only; the responder and the view outlive the binding.
class KeyCommandBinding {
public:
    KeyCommandBinding(UIView& view, UIResponder& responder);
    ~KeyCommandBinding();
    KeyCommandBinding(const KeyCommandBinding&) = delete;
    KeyCommandBinding& operator=(const KeyCommandBinding&) = delete;

    const std::vector<std::shared_ptr<UIKeyCommand>>& keyCommands() const { return commands_; }
    void setKeyCommands(std::vector<std::shared_ptr<UIKeyCommand>> commands);

private:
    void removeControllers();

    GtkWidget* widget_;
    std::shared_ptr<UIResponder*> responder_; // cleared when the binding goes
    std::vector<std::shared_ptr<UIKeyCommand>> commands_;
    GtkEventController* capture_ = nullptr;
    GtkEventController* bubble_ = nullptr;
};

} // namespace quill::platform::ui
