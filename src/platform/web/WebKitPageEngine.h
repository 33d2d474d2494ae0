#pragma once

#include "platform/foundation/Error.h"
#include "platform/web/PageEngine.h"

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace quill::platform::web {

// What a WebKitGTK page may reach.
struct WebKitPageOptions {
    // Folders whose files the page may load besides its base folder (the page scripts'
    // folders). Every other file: URL is blocked.
    std::vector<std::string> pageFolders;
    // Folders that "myFont://NAME" URLs are served from, in this order (DMWebView::fontFilePathForURL);
    // the page may also load their files directly.
    std::vector<std::string> fontFolders;
    // False for export pages: scripts in the markup do not run (scripts evaluated by the
    // program still do).
    bool scriptsInMarkup = true;
    // False for pages that show a document as it is (the Markdown preview): nothing is fetched
    // from the network.
    bool remoteLoads = true;
    // Scripts that run first in every page of the view, before the page's own (the tests
    // collect page errors with one).
    std::vector<std::string> startScripts;
    // Views that share run their pages in one web process: a new one is made related to a live
    // one, so that its page starts without starting a process. Each keeps its own settings,
    // file rules and message channel.
    bool shareProcess = false;
};

// The page engine of the application: a WebKitGTK 6 web view.
//
// Page messages: every navigation of the top frame reaches the client first, but only the
// page's own loads (loadHTMLString) and frame-internal documents (about:blank, about:srcdoc)
// proceed; the client's answer is taken as its word, never as leave to load another page. A
// "rte:" or "x-twwebview:" URL is never loaded, and reaches the client only when a script of
// the page asked for it (a clicked link or a submitted form to it is dropped unreported). A
// request for a new window reaches the client as a clicked link and opens nothing. Page scripts
// may also post a page message (`webkit.messageHandlers.quillPageMessage.postMessage(url)`): it
// reaches the client as a script's navigation would, and none is lost when several are sent at once.
//
// Scripts evaluate in the top frame and answer as text: strings as they are, numbers in their
// shortest form ("12", "12.5"), booleans "true" or "false", objects as JSON, null and
// undefined as nothing; an exception is an error. A page whose web process ends fails its
// pending scripts at once with an error naming the cause. A failed load is reported, never
// shown as an error page. Main thread only.
class WebKitPageEngine final : public PageEngine {
public:
    // Starts GTK when needed and makes a web view; nullptr, with the cause, when there is no
    // display. The process's main run loop then runs inside GLib's main context.
    static std::shared_ptr<WebKitPageEngine> create(WebKitPageOptions options, foundation::Error* error = nullptr);
    ~WebKitPageEngine() override;
    WebKitPageEngine(const WebKitPageEngine&) = delete;
    WebKitPageEngine& operator=(const WebKitPageEngine&) = delete;

    // The web view widget, to place in a window.
    GtkWidget* widget() const;

    // PageEngine
    void setClient(PageEngineClient* client) override;
    void loadHTMLString(const std::string& html, const std::string& baseURL) override;
    void evaluateJavaScript(const std::string& script, Completion completion) override;
    bool isLoading() const override;
    bool executeEditingCommand(const std::string& command, const std::string& argument = {}) override;
    bool canExecuteEditingCommand(const std::string& command, double timeout) override;
    bool setSpellChecking(bool enabled, const std::string& locale) override;
    void takeSnapshot(const std::string& pngPath, Done done) override;
    void printToPDF(const std::string& pdfPath, PaperSize size, Done done) override;

    struct State;
    struct PassKey {
    private:
        friend class WebKitPageEngine;
        PassKey() = default;
    };
    WebKitPageEngine(PassKey, WebKitPageOptions options);

private:
    std::shared_ptr<State> state_;
};

// Starts GTK on the main thread once; false, with the cause, when no display can be opened.
bool startWebKit(foundation::Error* error);

} // namespace quill::platform::web
