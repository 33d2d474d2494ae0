/*
 * Connects a page engine to a delegate: loads and scripts go down to the engine, and the engine
 * reports page events back to the view, which registers itself as the client for its lifetime.
 * Engines come from a factory shared by the process, which must be set before a view is made from
 * a frame alone. The script bridge is created when the first load starts and is kept for later
 * loads. Font URLs are resolved separately, by a search through the given folders.
 */
#include "platform/web/DMWebView.h"

#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/URL.h"

#include <cctype>
#include <mutex>

namespace quill::platform::web {

namespace fd = quill::platform::foundation;

namespace {

std::mutex factoryMutex;
// Callers hold factoryMutex for as long as they use the returned reference.
DMWebView::EngineFactory& defaultFactory()
{
    static DMWebView::EngineFactory factory;
    return factory;
}

bool isPlainFileName(std::string_view name)
{
    // A leading dot rules out "." and ".." along with hidden files.
    if (name.empty() || name.front() == '.')
        return false;
    // Reading the bytes as unsigned lets UTF-8 names through; as negative chars they would fall
    // below 0x20.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\')
            return false;
    return true;
}

} // namespace

void DMWebViewJSBridge::registerHandler(const std::string& name, Handler handler)
{
    handlers_[name] = std::move(handler);
}

bool DMWebViewJSBridge::callHandler(const std::string& name, const std::string& data) const
{
    auto it = handlers_.find(name);
    // An empty function may be registered under a name; it counts as no handler.
    if (it == handlers_.end() || !it->second)
        return false;
    it->second(data);
    return true;
}

bool urlBeginsWith(std::string_view url, std::string_view prefix)
{
    if (url.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
            return false;
    return true;
}

void DMScrollView::setContentOffset(double x, double y)
{
    // Stored as asked, without waiting for the page to scroll.
    offset_ = {x, y};
    engine_.evaluateJavaScript(fd::format("window.scrollTo(%f, %f);", x, y), nullptr);
}

void DMWebView::setDefaultEngineFactory(EngineFactory factory)
{
    std::lock_guard lock(factoryMutex);
    defaultFactory() = std::move(factory);
}

std::shared_ptr<DMWebView> DMWebView::initWithFrame(Rect frame)
{
    EngineFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a slow factory,
        // or one that sets a new default, does not block on it.
        std::lock_guard lock(factoryMutex);
        factory = defaultFactory();
    }
    auto engine = factory ? factory() : nullptr;
    if (!engine)
        return nullptr;
    return std::make_shared<DMWebView>(frame, std::move(engine));
}

std::shared_ptr<DMWebView> DMWebView::initWithFrame(Rect frame, bool)
{
    return initWithFrame(frame);
}

DMWebView::DMWebView(Rect frame, std::shared_ptr<PageEngine> engine) : frame_(frame), engine_(std::move(engine))
{
    // The engine keeps a plain pointer to this view and is shared, so the destructor has to clear
    // it.
    engine_->setClient(this);
}

DMWebView::~DMWebView()
{
    engine_->setClient(nullptr);
}

void DMWebView::loadHTMLString(const std::string& html, const std::string& baseURL)
{
    engine_->loadHTMLString(html, baseURL);
}

std::optional<std::string> DMWebView::stringByEvaluatingJavaScript(const std::string& script, double timeout)
{
    if (!fd::isMainThread()) {
        std::optional<std::string> result;
        // Capturing by reference works because this thread waits until the block has run. The
        // timeout starts counting only once the main thread gets to it.
        fd::dispatchSyncMain([&] { result = stringByEvaluatingJavaScript(script, timeout); });
        return result;
    }
    // The completion may outlive this call when the page never answers, so the state it
    // writes is shared rather than on this stack.
    struct Pending {
        bool done = false;
        std::optional<std::string> value;
    };
    auto pending = std::make_shared<Pending>();
    // A script error still counts as an answer: the wait ends and the value stays empty, so the
    // caller gets nullopt just as after a timeout.
    engine_->evaluateJavaScript(script, [pending](const ScriptResult& result) {
        pending->done = true;
        if (!result.error)
            pending->value = result.value;
    });
    auto& loop = fd::RunLoop::main();
    const fd::Date deadline = loop.now().dateByAddingTimeInterval(timeout);
    // Each turn blocks until something happens (the answer, a page message, a timer) or the
    // time is up; it never spins.
    while (!pending->done && loop.now() < deadline)
        loop.runOnce(deadline.timeIntervalSinceDate(loop.now()));
    return pending->done ? pending->value : std::nullopt;
}

bool DMWebView::pageShouldNavigate(const std::string& url, NavigationType type)
{
    // Without a delegate every navigation is allowed.
    return delegate_ ? delegate_->webView(*this, URLRequest{url}, type) : true;
}

void DMWebView::pageDidStartLoad()
{
    // The delegate receives the bridge before it hears of the load, so it can register handlers
    // first. Later loads reuse the bridge and its handlers.
    if (!bridge_) {
        bridge_ = std::make_shared<DMWebViewJSBridge>();
        if (delegate_)
            delegate_->webView(*this, bridge_);
    }
    if (delegate_)
        delegate_->webViewDidStartLoad(*this);
}

void DMWebView::pageDidFinishLoad()
{
    if (delegate_)
        delegate_->webViewDidFinishLoad(*this);
}

void DMWebView::pageDidFailLoad(const fd::Error& error)
{
    if (delegate_)
        delegate_->webView(*this, error);
}

void DMWebView::pageDidCallBridgeHandler(const std::string& name, const std::string& data)
{
    // Calls made before the first load has started find no bridge and are dropped, as are names
    // without a handler.
    if (bridge_)
        bridge_->callHandler(name, data);
}

std::optional<std::string> DMWebView::fontFilePathForURL(std::string_view url, const std::vector<std::string>& fontFolders)
{
    constexpr std::string_view scheme = "myfont://";
    // The bare scheme without a name is turned away too.
    if (url.size() <= scheme.size() || !urlBeginsWith(url, scheme))
        return std::nullopt;
    auto name = fd::percentDecode(url.substr(scheme.size()));
    if (!name || !isPlainFileName(*name))
        return std::nullopt;
    // The order of the folders decides between files of the same name. A directory with that name
    // is passed over and the search goes on.
    for (const auto& folder : fontFolders) {
        std::string candidate = fd::stringByAppendingPathComponent(folder, *name);
        bool isDirectory = false;
        if (fd::fileExists(candidate, &isDirectory) && !isDirectory && fd::isPathInside(candidate, folder))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quill::platform::web
