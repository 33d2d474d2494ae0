#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>

namespace quill::platform::web {

// How a navigation came about; 0 is a tapped link, as pages and editors rely on.
enum class NavigationType { LinkClicked = 0, FormSubmitted = 1, BackForward = 2, Reload = 3, FormResubmitted = 4, Other = 5 };

// The answer of a script: its last value as text (nothing for undefined or null), or the
// error the script raised.
struct ScriptResult {
    std::optional<std::string> value;
    std::optional<foundation::Error> error;
};

// What a page engine reports to the view that hosts it. Called on the main thread.
class PageEngineClient {
public:
    virtual ~PageEngineClient() = default;
    // Before every navigation of the page (also `location` changes made by scripts); false
    // cancels it.
    virtual bool pageShouldNavigate(const std::string& url, NavigationType type) = 0;
    virtual void pageDidStartLoad() = 0;
    virtual void pageDidFinishLoad() = 0;
    virtual void pageDidFailLoad(const foundation::Error& error) = 0;
    // A page script called a handler registered on the bridge.
    virtual void pageDidCallBridgeHandler(const std::string& name, const std::string& data) = 0;
};

// The engine under a web view: a real browser, or the scripted page of the tests. Main thread
// only.
class PageEngine {
public:
    using Completion = std::function<void(const ScriptResult&)>;

    virtual ~PageEngine() = default;
    // The client is not owned; it outlives the engine's use of it (nullptr detaches).
    virtual void setClient(PageEngineClient* client) = 0;
    // Loads the page text; relative URLs resolve against `baseURL`.
    virtual void loadHTMLString(const std::string& html, const std::string& baseURL) = 0;
    // Runs a script in the page. The completion runs later on the main thread, never before
    // this call returns.
    virtual void evaluateJavaScript(const std::string& script, Completion completion) = 0;
    virtual bool isLoading() const = 0;
};

} // namespace quill::platform::web
