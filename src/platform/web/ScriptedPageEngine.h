#pragma once

#include "platform/web/PageEngine.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::web {

// The page engine of the unit tests: no browser. It records every script and page load, answers
// scripts from rules the test sets, and lets the test deliver what a page would report: loads,
// navigations (the "rte:" messages and the readiness URL) and bridge calls. Main thread only.
class ScriptedPageEngine final : public PageEngine {
public:
    // A rule answers the scripts it knows and gives nothing for the others.
    using Rule = std::function<std::optional<ScriptResult>(const std::string& script)>;

    // PageEngine
    void setClient(PageEngineClient* client) override { client_ = client; }
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void evaluateJavaScript(const std::string& script, Completion completion) override;
    bool isLoading() const override { return loading_; }
    // Recorded, and answered as run.
    bool executeEditingCommand(const std::string& command, const std::string& argument = {}) override;
    // Yes, unless the test refuses the editing commands.
    bool canExecuteEditingCommand(const std::string& command, double timeout) override;
    void setEditingCommandsRefused(bool refused) { editingRefused_ = refused; }
    // Recorded as "on LOCALE" or "off LOCALE".
    bool setSpellChecking(bool enabled, const std::string& locale) override;
    const std::vector<std::string>& spellCheckingSwitches() const { return spelling_; }

    // --- Rules. The rule added last is asked first; a script no rule knows has no value.
    void addRule(Rule rule);
    // Answers exactly `script` with `value` (nothing: no value).
    void answer(std::string script, std::optional<std::string> value);
    // Makes exactly `script` raise an error.
    void fail(std::string script, std::string message);
    void removeAllRules() { rules_.clear(); }
    // An unresponsive page never calls the completions of the scripts it is given.
    void setUnresponsive(bool unresponsive) { unresponsive_ = unresponsive; }

    // --- What the page was given.
    const std::vector<std::string>& scripts() const { return scripts_; }
    void clearScripts() { scripts_.clear(); }
    // Each editing command run, as "command" or "command argument".
    const std::vector<std::string>& editingCommands() const { return editingCommands_; }
    const std::string& loadedHTML() const { return html_; }
    const std::string& baseURL() const { return baseURL_; }
    int loadCount() const { return loads_; }

    // --- What the page reports, delivered at once to the client.
    // A navigation as the page asks for it; answers whether the client let it proceed.
    bool deliverNavigation(const std::string& url, NavigationType type = NavigationType::Other);
    void deliverDidStartLoad();
    // Ends the load under way (isLoading becomes false) and reports it finished.
    void deliverDidFinishLoad();
    void deliverDidFailLoad(const foundation::Error& error);
    // Start and finish of one load.
    void deliverLoad();
    void deliverBridgeCall(const std::string& name, const std::string& data);

private:
    ScriptResult resultFor(const std::string& script) const;

    PageEngineClient* client_ = nullptr;
    std::vector<Rule> rules_;
    std::vector<std::string> scripts_;
    std::vector<std::string> editingCommands_;
    std::string html_;
    std::string baseURL_;
    int loads_ = 0;
    bool loading_ = false;
    bool unresponsive_ = false;
    bool editingRefused_ = false;
    std::vector<std::string> spelling_;
};

} // namespace quill::platform::web
