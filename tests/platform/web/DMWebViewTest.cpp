/*
 * Tests DMWebView against a scripted engine, so no browser is needed: the test sets answers to
 * scripts, plays loads and navigations, and checks what the view and its delegate make of them.
 * Most tests share a fixture that puts a virtual clock into the main run loop, which lets timeouts
 * pass without real waiting. The clock and the default engine factory are global to the process,
 * so they are put back after use. The font test works on real files in a temporary folder.
 */
#include "platform/web/DMWebView.h"
#include "platform/web/ScriptedPageEngine.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace quill::platform::web {
namespace {

namespace fd = quill::platform::foundation;

// Writes each callback into one list, so that a test can compare the order across different kinds
// of events. The allow flag is the answer given to a navigation, and the bridge is kept so that
// handlers can be registered after the callback has returned.
class RecordingDelegate : public DMWebViewDelegate {
public:
    std::vector<std::string> events;
    bool allow = true;
    std::shared_ptr<DMWebViewJSBridge> bridge;

    bool webView(DMWebView&, const URLRequest& request, NavigationType type) override
    {
        events.push_back("navigate " + request.url + " " + std::to_string(int(type)));
        return allow;
    }
    void webViewDidStartLoad(DMWebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(DMWebView&) override { events.push_back("finish"); }
    void webView(DMWebView&, const fd::Error& error) override { events.push_back("fail " + error.message); }
    void webView(DMWebView&, const std::shared_ptr<DMWebViewJSBridge>& b) override
    {
        events.push_back("bridge");
        bridge = b;
    }
};

class DMWebViewTest : public ::testing::Test {
protected:
    // The main run loop is shared by the whole process. Without the reset in TearDown, later tests
    // would run on a clock that moves only when told to.
    void SetUp() override { fd::RunLoop::main().setClock(clock); }
    void TearDown() override
    {
        fd::RunLoop::main().setClock(nullptr);
        DMWebView::setDefaultEngineFactory(nullptr);
    }

    std::shared_ptr<fd::VirtualClock> clock = std::make_shared<fd::VirtualClock>();
    // Declared before the view because members are initialised in order and the view's initialiser
    // uses the engine.
    std::shared_ptr<ScriptedPageEngine> engine = std::make_shared<ScriptedPageEngine>();
    DMWebView view{Rect{0, 0, 768, 1024}, engine};
};

TEST_F(DMWebViewTest, SynchronousScriptsAnswerFromTheRulesAndAreRecorded)
{
    engine->answer("1+1", "2");
    engine->answer("document.title", std::nullopt);
    engine->fail("throw 1", "boom");
    engine->addRule([](const std::string& s) -> std::optional<ScriptResult> {
        // The prefix has five characters, so "echo:shadowed" would give "shadowed" by this rule
        // alone.
        if (s.starts_with("echo:"))
            return ScriptResult{s.substr(5), std::nullopt};
        return std::nullopt;
    });
    // Added after the general echo rule and matching the same script, which shows that the latest
    // matching rule is used.
    engine->answer("echo:shadowed", "later rule wins");

    // A null answer, a script that throws, a script no rule knows and an empty script look the
    // same to the caller: each gives no value.
    struct Row {
        std::string script;
        std::optional<std::string> expected;
    } rows[] = {
        {"1+1", "2"},
        {"document.title", std::nullopt},
        {"throw 1", std::nullopt},
        {"unknown()", std::nullopt},
        {"echo:héllo", "héllo"},
        {"echo:shadowed", "later rule wins"},
        {"", std::nullopt},
    };
    std::vector<std::string> sent;
    for (const auto& row : rows) {
        EXPECT_EQ(view.stringByEvaluatingJavaScript(row.script), row.expected) << row.script;
        sent.push_back(row.script);
    }
    // Scripts are recorded whether or not they had an answer, including the failed, unknown and
    // empty ones.
    EXPECT_EQ(engine->scripts(), sent);
}

TEST_F(DMWebViewTest, AnUnresponsivePageEndsTheWaitAtTheTimeout)
{
    engine->setUnresponsive(true);
    fd::Date start = clock->now();
    // The two seconds pass on the virtual clock. The upper bound of 2.1 leaves room for the last
    // step of the wait to overshoot a little.
    EXPECT_EQ(view.stringByEvaluatingJavaScript("while(true);", 2.0), std::nullopt);
    EXPECT_GE(clock->now().timeIntervalSinceDate(start), 2.0);
    EXPECT_LT(clock->now().timeIntervalSinceDate(start), 2.1);
}

TEST_F(DMWebViewTest, AsynchronousCompletionRunsAfterTheCallReturns)
{
    engine->answer("x", "1");
    bool called = false;
    view.realWebView().evaluateJavaScript("x", [&](const ScriptResult& r) {
        called = true;
        EXPECT_EQ(r.value, "1");
    });
    // The answer is known at once, yet the callback must not run inside the call. It runs when the
    // clock is advanced below.
    EXPECT_FALSE(called);
    clock->advance(0.01);
    EXPECT_TRUE(called);
}

// Uses no fixture, so the loop keeps its normal clock and the limit of 30 seconds can run out by
// itself.
TEST(DMWebViewThreads, ACallFromAWorkerHopsToTheMainThread)
{
    auto engine = std::make_shared<ScriptedPageEngine>();
    engine->answer("answer", "42");
    DMWebView view(Rect{}, engine);
    std::optional<std::string> result;
    std::atomic<bool> done = false;
    std::thread worker([&] {
        // The result is a plain variable written by the worker. The main thread reads it after
        // join, which orders the write before the read; the atomic flag serves to end the loop.
        result = view.stringByEvaluatingJavaScript("answer");
        done = true;
    });
    auto& loop = fd::RunLoop::main();
    fd::Date limit = loop.now().dateByAddingTimeInterval(30);
    // The call from the worker is carried out on the main thread, so the loop has to turn here.
    // Joining at once would leave each thread waiting for the other.
    while (!done && loop.now() < limit)
        loop.runOnce(0.01);
    worker.join();
    EXPECT_EQ(result, "42");
}

TEST_F(DMWebViewTest, DelegateHearsNavigationsLoadsAndTheBridge)
{
    RecordingDelegate delegate;
    view.setDelegate(&delegate);
    view.loadHTMLString("<p>x</p>", "file:///res/");
    EXPECT_TRUE(view.isLoading());
    EXPECT_EQ(engine->loadedHTML(), "<p>x</p>");
    EXPECT_EQ(engine->baseURL(), "file:///res/");

    // Plays a whole load, from start to finish, before it returns, which is why the view no longer
    // counts as loading.
    engine->deliverLoad();
    EXPECT_FALSE(view.isLoading());
    EXPECT_TRUE(engine->deliverNavigation("rte:keypress", NavigationType::Other));
    delegate.allow = false;
    // The engine gets the delegate's answer back, so a refusal reaches the page and is not merely
    // noted.
    EXPECT_FALSE(engine->deliverNavigation("https://example.org/", NavigationType::LinkClicked));
    engine->deliverDidFailLoad(fd::Error{"d", 1, "offline"});
    engine->deliverLoad(); // a second load gives no second bridge

    // The numbers after the addresses are the navigation types as integers: Other is 5 and
    // LinkClicked is 0. The bridge arrives before the first start, early enough to register
    // handlers for the page.
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"bridge", "start", "finish", "navigate rte:keypress 5",
                                                         "navigate https://example.org/ 0", "fail offline", "start",
                                                         "finish"}));
    ASSERT_TRUE(delegate.bridge);
    std::string got;
    delegate.bridge->registerHandler("copy", [&](const std::string& data) { got = data; });
    engine->deliverBridgeCall("copy", "text");
    // A call to a name without a handler is dropped, so the earlier "text" is still there below.
    engine->deliverBridgeCall("unknown", "ignored");
    EXPECT_EQ(got, "text");
}

TEST_F(DMWebViewTest, WithoutADelegateNavigationsProceed)
{
    EXPECT_TRUE(engine->deliverNavigation("rte:anything"));
    engine->deliverLoad();
}

TEST(DMWebViewFactory, InitWithFrameUsesTheInstalledEngine)
{
    // Cleared first so that the null result does not depend on which tests ran before.
    DMWebView::setDefaultEngineFactory(nullptr);
    EXPECT_EQ(DMWebView::initWithFrame(Rect{}), nullptr);
    DMWebView::setDefaultEngineFactory([] { return std::make_shared<ScriptedPageEngine>(); });
    auto view = DMWebView::initWithFrame(Rect{1, 2, 3, 4}, false);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->frame(), (Rect{1, 2, 3, 4}));
    DMWebView::setDefaultEngineFactory(nullptr);
}

TEST(DMWebViewFonts, FontURLsResolveOnlyToPlainFilesInsideTheFolders)
{
    namespace fs = std::filesystem;
    fs::path root = fs::temp_directory_path() / ("quill-fonts-" + std::to_string(::getpid()));
    fs::create_directories(root / "app");
    fs::create_directories(root / "custom");
    auto touch = [](const fs::path& p) { ASSERT_TRUE(fd::writeFileAtomically(p.string(), fd::Data("font"), nullptr)); };
    touch(root / "app" / "Cousine.ttf");
    touch(root / "custom" / "My Font.otf");
    // Lies beside the two font folders and not in them. The dot-dot names and the symbolic link in
    // the table all lead to this file, so a refusal cannot be put down to a missing file.
    touch(root / "secret.ttf");
    fs::create_symlink(root / "secret.ttf", root / "custom" / "escape.ttf");
    std::vector<std::string> folders = {(root / "app").string(), (root / "custom").string()};

    // The scheme matches in either case, and escapes are decoded, so %20 finds "My Font.otf".
    // "..%2Fsecret.ttf" decodes to a path out of the folder and is refused like its plain form.
    // The link "escape.ttf" does lie in a font folder, but its target does not, so it gives no
    // path either.
    struct Row {
        std::string url;
        std::optional<fs::path> expected;
    } rows[] = {
        {"myFont://Cousine.ttf", root / "app" / "Cousine.ttf"},
        {"MYFONT://Cousine.ttf", root / "app" / "Cousine.ttf"},
        {"myFont://My%20Font.otf", root / "custom" / "My Font.otf"},
        {"myFont://missing.ttf", std::nullopt},
        {"myFont://../secret.ttf", std::nullopt},
        {"myFont://..%2Fsecret.ttf", std::nullopt},
        {"myFont://.hidden", std::nullopt},
        {"myFont://a\\b", std::nullopt},
        {"myFont://escape.ttf", std::nullopt},
        {"myFont://", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"myFont://%ZZ", std::nullopt},
    };
    for (const auto& row : rows) {
        // The folders are tried as a list, so a font in the second one is found although the first
        // lacks it.
        auto got = DMWebView::fontFilePathForURL(row.url, folders);
        if (row.expected)
            EXPECT_EQ(got, row.expected->string()) << row.url;
        else
            EXPECT_EQ(got, std::nullopt) << row.url;
    }
    fs::remove_all(root);
}

} // namespace
} // namespace quill::platform::web
