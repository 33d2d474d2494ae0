/*
 * Maps action names to handlers and routes an action along the responder chain. sendAction() finds
 * the first responder whose canPerformAction() agrees, starting with this one, then runs the
 * handler registered there.
 */
#include "platform/ui/UIResponder.h"

namespace quill::platform::ui {

UIResponder::~UIResponder() = default;

void UIResponder::registerAction(const std::string& action, ActionHandler handler)
{
    // An empty handler withdraws the action; a repeated name replaces the earlier handler.
    if (handler)
        actions_[action] = std::move(handler);
    else
        actions_.erase(action);
}

bool UIResponder::canPerformAction(const std::string& action, const void*) const { return respondsToAction(action); }

bool UIResponder::performAction(const std::string& action, const void* sender)
{
    auto it = actions_.find(action);
    if (it == actions_.end())
        return false;
    ActionHandler handler = it->second; // the handler may replace itself
    handler(sender);
    return true;
}

UIResponder* UIResponder::targetForAction(const std::string& action, const void* sender)
{
    for (UIResponder* responder = this; responder; responder = responder->nextResponder())
        if (responder->canPerformAction(action, sender))
            return responder;
    return nullptr;
}

bool UIResponder::sendAction(const std::string& action, const void* sender)
{
    UIResponder* target = targetForAction(action, sender);
    // The search ends at the first responder that agrees, so if it has no handler registered the
    // result is false.
    return target && target->performAction(action, sender);
}

} // namespace quill::platform::ui
