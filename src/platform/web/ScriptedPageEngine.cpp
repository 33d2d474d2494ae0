/*
 * Plays the part of a browser with plain member variables: what the view sends is stored, and what
 * a page would report is passed straight to the client. Scripts are answered from `rules_`, which
 * `answer` and `fail` fill through `addRule`, and the completion runs from the main run loop, so
 * that loop must turn before a caller sees an answer. A load stays under way until a finish or
 * failure is delivered.
 */
#include "platform/web/ScriptedPageEngine.h"

#include "platform/foundation/RunLoop.h"

namespace quill::platform::web {

namespace fd = quill::platform::foundation;

void ScriptedPageEngine::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    html_ = html;
    baseURL_ = baseURL;
    ++loads_;
    loading_ = true;
}

// The answer is worked out during this call and captured, so a rule added before the run loop
// turns does not change it. The script is recorded even if no completion will run.
void ScriptedPageEngine::evaluateJavaScript(const std::string& script, Completion completion)
{
    scripts_.push_back(script);
    if (unresponsive_ || !completion)
        return;
    // Answered at the run loop's next turn, as a real page answers after the call returns.
    fd::RunLoop::main().perform([completion = std::move(completion), result = resultFor(script)] { completion(result); });
}

bool ScriptedPageEngine::canExecuteEditingCommand(const std::string&, double) { return !editingRefused_; }

bool ScriptedPageEngine::setSpellChecking(bool enabled, const std::string& locale)
{
    spelling_.push_back(std::string(enabled ? "on " : "off ") + locale);
    return true;
}

bool ScriptedPageEngine::executeEditingCommand(const std::string& command, const std::string& argument)
{
    editingCommands_.push_back(argument.empty() ? command : command + " " + argument);
    return true;
}

ScriptResult ScriptedPageEngine::resultFor(const std::string& script) const
{
    // Walks from the newest rule back: after answer("a", "1") and answer("a", "2"), script "a"
    // yields "2".
    for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
        if (auto result = (*it)(script))
            return *result;
    return {};
}

void ScriptedPageEngine::addRule(Rule rule)
{
    rules_.push_back(std::move(rule));
}

void ScriptedPageEngine::answer(std::string script, std::optional<std::string> value)
{
    addRule([script = std::move(script), value = std::move(value)](const std::string& asked) -> std::optional<ScriptResult> {
        if (asked != script)
            return std::nullopt;
        return ScriptResult{value, std::nullopt};
    });
}

void ScriptedPageEngine::fail(std::string script, std::string message)
{
    addRule([script = std::move(script), message = std::move(message)](const std::string& asked) -> std::optional<ScriptResult> {
        if (asked != script)
            return std::nullopt;
        return ScriptResult{std::nullopt, fd::Error{"WebKitErrorDomain", 4, message}};
    });
}

bool ScriptedPageEngine::deliverNavigation(const std::string& url, NavigationType type)
{
    return client_ ? client_->pageShouldNavigate(url, type) : true;
}

void ScriptedPageEngine::deliverDidStartLoad()
{
    loading_ = true;
    if (client_)
        client_->pageDidStartLoad();
}

void ScriptedPageEngine::deliverDidFinishLoad()
{
    // Cleared before the client is told, so a client that asks `isLoading` from its callback gets
    // false.
    loading_ = false;
    if (client_)
        client_->pageDidFinishLoad();
}

void ScriptedPageEngine::deliverDidFailLoad(const fd::Error& error)
{
    loading_ = false;
    if (client_)
        client_->pageDidFailLoad(error);
}

void ScriptedPageEngine::deliverLoad()
{
    deliverDidStartLoad();
    deliverDidFinishLoad();
}

void ScriptedPageEngine::deliverBridgeCall(const std::string& name, const std::string& data)
{
    if (client_)
        client_->pageDidCallBridgeHandler(name, data);
}

} // namespace quill::platform::web
