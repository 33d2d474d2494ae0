#pragma once

#include "platform/foundation/Error.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quill::platform::web {

// True when `url` begins with `prefix` (lower-case, such as "rte:" or "myfont://"), the URL's
// letters compared without case as schemes are.
bool urlBeginsWith(std::string_view url, std::string_view prefix);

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

    // --- What only a real browser does; the defaults answer that it is not available.
    // Runs one of the browser's editing commands ("InsertText", "SelectAll", ...) on the
    // focused page, as a key or menu would; false when the engine has none.
    virtual bool executeEditingCommand(const std::string& command, const std::string& argument = {})
    {
        (void)command;
        (void)argument;
        return false;
    }
    // Whether the browser would run the editing command now (its answer within `timeout`
    // seconds; false without one or when the engine has no editing commands).
    virtual bool canExecuteEditingCommand(const std::string& command, double timeout)
    {
        (void)command;
        (void)timeout;
        return false;
    }
    // Turns the browser's spell checking on or off, in the dictionary of `locale` ("de_DE"), or
    // American English when there is none for it; false when the engine does not check spelling.
    virtual bool setSpellChecking(bool enabled, const std::string& locale)
    {
        (void)enabled;
        (void)locale;
        return false;
    }
    // Draws the whole page into a PNG file; the completion gets the failure, if any.
    using Done = std::function<void(const std::optional<foundation::Error>& error)>;
    virtual void takeSnapshot(const std::string& pngPath, Done done) { unsupported("snapshots", pngPath, std::move(done)); }
    // Prints the page to a PDF file on paper of `size` points with no margins.
    struct PaperSize {
        double width = 612;
        double height = 792;
    };
    virtual void printToPDF(const std::string& pdfPath, PaperSize size, Done done)
    {
        (void)size;
        unsupported("printing", pdfPath, std::move(done));
    }

protected:
    static void unsupported(const std::string& what, const std::string& path, Done done)
    {
        if (done)
            done(foundation::Error{"QuillWebErrorDomain", 1, path + ": this page engine offers no " + what});
    }
};

} // namespace quill::platform::web
