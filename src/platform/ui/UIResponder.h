#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIKeyCommand;

// Something that answers actions by name (the documented selectors, "cancelSpeak:") and takes
// part in the responder chain: a view hands what it cannot answer to its view controller, a
// view controller to its view's superview. Main thread only, as every class of this layer.
//
// Actions are registered by name with a handler; `canPerformAction` answers whether one is
// registered, and subclasses override it for the documented validation rules.
class UIResponder : public std::enable_shared_from_this<UIResponder> {
public:
    using ActionHandler = std::function<void(const void* sender)>;

    UIResponder() = default;
    virtual ~UIResponder();
    UIResponder(const UIResponder&) = delete;
    UIResponder& operator=(const UIResponder&) = delete;

    virtual UIResponder* nextResponder() const { return nullptr; }

    void registerAction(const std::string& action, ActionHandler handler);
    bool respondsToAction(const std::string& action) const { return actions_.count(action) != 0; }
    virtual bool canPerformAction(const std::string& action, const void* sender) const;
    // Runs the handler of `action` here; false when none is registered.
    bool performAction(const std::string& action, const void* sender);
    // The first responder from here up the chain that can perform `action`, or nullptr.
    UIResponder* targetForAction(const std::string& action, const void* sender);
    // Sends `action` to that target; false when there is none.
    bool sendAction(const std::string& action, const void* sender);

    // The hardware key commands this responder answers (UIKeyCommand.h). A view controller's
    // are made live in its view's window when the view loads (`reloadKeyCommands` asks again).
    virtual std::vector<std::shared_ptr<UIKeyCommand>> keyCommands() const { return {}; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }

    template <class T> std::shared_ptr<T> sharedAs() { return std::dynamic_pointer_cast<T>(shared_from_this()); }

private:
    std::map<std::string, ActionHandler> actions_;
};

} // namespace quill::platform::ui
