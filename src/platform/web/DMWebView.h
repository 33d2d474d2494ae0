#pragma once

#include "platform/foundation/Error.h"
#include "platform/graphics/Geometry.h"
#include "platform/web/PageEngine.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quill::platform::web {

class DMWebView;

// A web view's frame is a rectangle of the graphics layer.
using Rect = graphics::Rect;

// The page's scroll view as the editors set it up. The switches are kept for the editor to
// read back (the browser scrolls the page itself); the content offset is the page's scroll
// position, set by a script.
class DMScrollView {
public:
    explicit DMScrollView(PageEngine& engine) : engine_(engine) {}
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool v) { scrollEnabled_ = v; }
    bool bounces() const { return bounces_; }
    void setBounces(bool v) { bounces_ = v; }
    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool v) { pagingEnabled_ = v; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool v) { scrollsToTop_ = v; }
    // The last offset set (the page may have scrolled since).
    std::pair<double, double> contentOffset() const { return offset_; }
    void setContentOffset(double x, double y);

private:
    PageEngine& engine_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool pagingEnabled_ = false;
    bool scrollsToTop_ = true;
    std::pair<double, double> offset_{0, 0};
};

struct URLRequest {
    std::string url;
};

// The page's script bridge: handlers that page scripts call by name.
class DMWebViewJSBridge {
public:
    using Handler = std::function<void(const std::string& data)>;
    void registerHandler(const std::string& name, Handler handler);
    // Runs the handler registered under `name`; false when there is none.
    bool callHandler(const std::string& name, const std::string& data) const;

private:
    std::map<std::string, Handler> handlers_;
};

// What a web view tells its delegate, on the main thread. Every operation is optional.
class DMWebViewDelegate {
public:
    virtual ~DMWebViewDelegate() = default;
    // webView:shouldStartLoadWithRequest:navigationType: -- false cancels the navigation.
    virtual bool webView(DMWebView&, const URLRequest&, NavigationType) { return true; }
    virtual void webViewDidStartLoad(DMWebView&) {}
    virtual void webViewDidFinishLoad(DMWebView&) {}
    // webView:didFailLoadWithError:
    virtual void webView(DMWebView&, const foundation::Error&) {}
    // webView:jsBridge: -- given once, before the first load starts.
    virtual void webView(DMWebView&, const std::shared_ptr<DMWebViewJSBridge>&) {}
};

// The web view that hosts an editing page or an off-screen export page: a wrapper over a page
// engine. Main thread only, except `stringByEvaluatingJavaScript`, which hops to the main
// thread when called elsewhere.
class DMWebView : private PageEngineClient {
public:
    using EngineFactory = std::function<std::shared_ptr<PageEngine>()>;

    // The engine that `initWithFrame` gives new web views. Until one is installed there is
    // none, and `initWithFrame` answers nullptr.
    static void setDefaultEngineFactory(EngineFactory factory);

    static std::shared_ptr<DMWebView> initWithFrame(Rect frame);
    // The flag chose an older engine on the platform; every engine here is the same.
    static std::shared_ptr<DMWebView> initWithFrame(Rect frame, bool usingUIWebView);
    DMWebView(Rect frame, std::shared_ptr<PageEngine> engine);
    ~DMWebView() override;
    DMWebView(const DMWebView&) = delete;
    DMWebView& operator=(const DMWebView&) = delete;

    // The delegate is not owned (its owner, the editor, owns this view).
    void setDelegate(DMWebViewDelegate* delegate) { delegate_ = delegate; }
    DMWebViewDelegate* delegate() const { return delegate_; }

    void loadHTMLString(const std::string& html, const std::string& baseURL);

    // Runs a script and waits for its last value as text; nothing when it has none, raised an
    // error, or the page gave no answer within `timeout` seconds of run-loop time. The main
    // thread turns its run loop while it waits.
    std::optional<std::string> stringByEvaluatingJavaScript(const std::string& script, double timeout = 10.0);

    // The engine itself, for asynchronous evaluation.
    PageEngine& realWebView() { return *engine_; }

    bool isLoading() const { return engine_->isLoading(); }
    DMScrollView& scrollView() { return scrollView_; }
    Rect frame() const { return frame_; }
    void setFrame(Rect frame) { frame_ = frame; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

    // The font file a "myFont://NAME" URL of the pages' font rules stands for: NAME looked up
    // in each folder in turn. Nothing for another scheme, a name that is not one plain file
    // name (no "/", "\", "..", leading "." or control characters), or a file that is not
    // inside its folder once links are resolved.
    static std::optional<std::string> fontFilePathForURL(std::string_view url, const std::vector<std::string>& fontFolders);

private:
    bool pageShouldNavigate(const std::string& url, NavigationType type) override;
    void pageDidStartLoad() override;
    void pageDidFinishLoad() override;
    void pageDidFailLoad(const foundation::Error& error) override;
    void pageDidCallBridgeHandler(const std::string& name, const std::string& data) override;

    Rect frame_;
    unsigned autoresizingMask_ = 0;
    std::shared_ptr<PageEngine> engine_;
    DMScrollView scrollView_{*engine_};
    DMWebViewDelegate* delegate_ = nullptr;
    std::shared_ptr<DMWebViewJSBridge> bridge_;
};

} // namespace quill::platform::web
