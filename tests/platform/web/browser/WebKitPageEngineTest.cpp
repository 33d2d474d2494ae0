/*
 * Drives a real WebKit view through the wrapper's own calls and checks what comes back: script
 * answers, navigation requests, file and font access, pictures, prints and the end of the web
 * process. The page tests take a view from the fixture, load markup with loadAndWait and only then
 * run scripts, because the scripts need the finished document. Answers that come through callbacks
 * land in a Recorder or an optional and are polled with waitUntil, while settle gives unwanted
 * events time to appear. The last test needs no view and checks the helpers for rules, URLs and
 * font data directly.
 */
#include "platform/web/BrowserTest.h"

#include "platform/foundation/Files.h"
#include "platform/web/WebKitSupport.h"

#include <webkit/webkit.h>

#include <chrono>
#include <fstream>

namespace quill::platform::web {
namespace {

namespace fd = quill::platform::foundation;

// Keeps delegate calls in the order they arrive, so a test can compare the whole sequence and not
// just that something came.
class Recorder : public DMWebViewDelegate {
public:
    std::vector<std::pair<std::string, NavigationType>> navigations;
    std::vector<std::string> failures;
    // Stays at 1 while the first page is in place; a second load that finished would raise it.
    int finished = 0;
    // The tests here leave this true, so when a page stays in place it is the view that kept it,
    // not a refusal from this delegate.
    bool answer = true;

    // Stores the request before answering, so a refused request would be counted as well.
    bool webView(DMWebView&, const URLRequest& request, NavigationType type) override
    {
        navigations.emplace_back(request.url, type);
        return answer;
    }
    void webViewDidFinishLoad(DMWebView&) override { ++finished; }
    void webView(DMWebView&, const fd::Error& error) override { failures.push_back(error.message); }

    // Drops the navigation types, for tests that compare only addresses and for readable failure
    // messages.
    std::vector<std::string> urls() const
    {
        std::vector<std::string> out;
        for (const auto& n : navigations)
            out.push_back(n.first);
        return out;
    }
};

using WebKitPageEngineTest = BrowserTest;

// Plain values come back as JavaScript itself would write them, objects as JSON, and null and
// undefined as no value. That is why -0 gives "0", and why 1e21, the first power of ten JavaScript
// writes with an exponent, gives "1e+21".
TEST_F(WebKitPageEngineTest, ScriptsAnswerAsText)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<p id='p'>hi</p>", baseURL()));
    struct Row {
        const char* script;
        std::optional<std::string> expected;
    } rows[] = {
        {"'h\\u00e9llo ' + 'w\\u00f6rld'", "héllo wörld"},
        {"12", "12"},
        {"12.5", "12.5"},
        {"0.1 + 0.2", "0.30000000000000004"},
        {"1e21", "1e+21"},
        {"-0", "0"},
        {"true", "true"},
        {"1 > 2", "false"},
        {"null", std::nullopt},
        {"undefined", std::nullopt},
        {"var a = 1; a + 1", "2"},
        {"({a: [2, 'x', null]})", R"({"a":[2,"x",null]})"},
        {"document.getElementById('p').textContent", "hi"},
        {"''", ""},
    };
    // The comparison is between optionals, so the last row's empty text must arrive as a present
    // but empty string; nullopt would fail it.
    for (const auto& row : rows)
        EXPECT_EQ(view->stringByEvaluatingJavaScript(row.script), row.expected) << row.script;

    // The synchronous call turns a script error into nullopt, so the error's message can be read
    // only through the callback form. The result is copied out because the callback's reference
    // need not outlive the call.
    std::optional<ScriptResult> thrown;
    view->realWebView().evaluateJavaScript("throw new Error('boom')", [&](const ScriptResult& r) { thrown = r; });
    ASSERT_TRUE(waitUntil([&] { return thrown.has_value(); }));
    ASSERT_TRUE(thrown->error);
    EXPECT_NE(thrown->error->message.find("boom"), std::string::npos) << thrown->error->message;
    EXPECT_EQ(view->stringByEvaluatingJavaScript("throw 1"), std::nullopt);
}

TEST_F(WebKitPageEngineTest, ASynchronousCallWaitsOnlyUntilItsTimeLimitAndALateAnswerTouchesNothing)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<p>slow</p>", baseURL()));
    // A steady clock is used so that a change of the system time cannot distort the measured wait.
    auto start = std::chrono::steady_clock::now();
    // The script keeps the page busy for 1.5 seconds but the call may wait only 0.2, so it has to
    // give up with about 1.3 seconds of script still to run.
    auto late = view->stringByEvaluatingJavaScript("var t = Date.now(); while (Date.now() - t < 1500) {} 'late'", 0.2);
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(late, std::nullopt);
    // The bound lies between the two times: well above 0.2 to allow for a slow machine, and below
    // 1.5 so that a call which sat out the script fails.
    EXPECT_LT(waited, 1.0);
    // The next call gets its own answer, after the late one has come and gone.
    EXPECT_EQ(view->stringByEvaluatingJavaScript("'next'"), "next");
}

// The steps run one after another, each waiting for the count to grow before the next begins. This
// fixes the order of the five requests, so they can be checked by index at the end.
TEST_F(WebKitPageEngineTest, PageMessagesReachTheDelegateAndAreNeverLoaded)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    Recorder recorder;
    view->setDelegate(&recorder);
    ASSERT_TRUE(loadAndWait(*view,
                            "<a id='link' href='rte://clickedLink'>x</a><form id='form' action='rte://formEvent'></form>"
                            "<a id='web' href='http://example.invalid/page'>web</a>",
                            baseURL()));
    // The delegate was set before the load, so an empty list here means the view does not report
    // its own loading of markup as a navigation.
    EXPECT_TRUE(recorder.navigations.empty());
    // The marker lives only as long as this document. If a later step replaced the page, reading
    // it at the end would give "undefined" and not "7".
    view->stringByEvaluatingJavaScript("window.marker = 7; location.href = 'rte://dirtyEvent';");
    ASSERT_TRUE(waitUntil([&] { return recorder.navigations.size() >= 1; }));
    view->stringByEvaluatingJavaScript("location.href = 'x-twwebview://dom-loaded';");
    ASSERT_TRUE(waitUntil([&] { return recorder.navigations.size() >= 2; }));
    // A clicked link or a submitted form to a page message is no message.
    view->stringByEvaluatingJavaScript("document.getElementById('link').click(); document.getElementById('form').submit();");
    // Nothing is expected, so there is no condition to wait for. The pause lets a wrongly
    // delivered message arrive, where it would shift the later indexes and break the final count.
    settle(0.5);
    // Whatever the delegate answers, no other page replaces this one.
    view->stringByEvaluatingJavaScript("document.getElementById('web').click();");
    ASSERT_TRUE(waitUntil([&] { return recorder.navigations.size() >= 3; }));
    view->stringByEvaluatingJavaScript("location.href = 'http://example.invalid/other';");
    ASSERT_TRUE(waitUntil([&] { return recorder.navigations.size() >= 4; }));
    // A new window reaches the delegate as a link and opens nothing.
    view->stringByEvaluatingJavaScript("window.open('https://example.invalid/popup');");
    // The outcome is not asserted here, because the size check below fails with the list of
    // received addresses, which says more than a timeout.
    waitUntil([&] { return recorder.navigations.size() >= 5; }, 5);
    settle(0.3);

    // Has to be an assertion that ends the test: the lines below index up to 4 and would read past
    // the end of a shorter list.
    ASSERT_EQ(recorder.navigations.size(), 5u) << ::testing::PrintToString(recorder.urls());
    EXPECT_EQ(recorder.navigations[0], std::make_pair(std::string("rte://dirtyEvent"), NavigationType::Other));
    EXPECT_EQ(recorder.navigations[1], std::make_pair(std::string("x-twwebview://dom-loaded"), NavigationType::Other));
    EXPECT_EQ(recorder.navigations[2], std::make_pair(std::string("http://example.invalid/page"), NavigationType::LinkClicked));
    EXPECT_EQ(recorder.navigations[3], std::make_pair(std::string("http://example.invalid/other"), NavigationType::Other));
    EXPECT_EQ(recorder.navigations[4], std::make_pair(std::string("https://example.invalid/popup"), NavigationType::LinkClicked));
    EXPECT_EQ(view->stringByEvaluatingJavaScript("String(window.marker)"), "7");
    // The streamed text is evaluated only when the expectation fails, so front() is never called
    // on an empty list.
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();
    EXPECT_EQ(recorder.finished, 1);
}

// One script posts five messages in a row before any is waited for, which shows that none
// overwrites or overtakes another.
TEST_F(WebKitPageEngineTest, MessagesPostedTogetherAllArriveInOrder)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    Recorder recorder;
    view->setDelegate(&recorder);
    ASSERT_TRUE(loadAndWait(*view, "<p>x</p>", baseURL()));
    // Posts straight to the message handler without changing the location. Two of the five must be
    // dropped: the https address, which is no page message, and the number 7, which is no text.
    view->stringByEvaluatingJavaScript("['rte://one', 'https://not-a-message.invalid/', 'rte://two', 'x-twwebview://three'].forEach(function (m) {"
                                       " webkit.messageHandlers.quillPageMessage.postMessage(m); }); webkit.messageHandlers.quillPageMessage.postMessage(7);");
    waitUntil([&] { return recorder.navigations.size() >= 3; }, 5);
    // Three messages are already in by now; the pause gives a message that should have been
    // dropped the time to show up as a fourth.
    settle(0.2);
    EXPECT_EQ(recorder.urls(), (std::vector<std::string>{"rte://one", "rte://two", "x-twwebview://three"}));
}

TEST_F(WebKitPageEngineTest, FontURLsServeFontFilesFromTheFontFoldersOnly)
{
    std::filesystem::path fonts = folder / "fonts";
    std::filesystem::create_directories(fonts);
    // The new name contains a space, so the URL must be written with %20 and decoded before the
    // file is found. copy_file throws if the source font is not installed, which fails the test
    // here.
    std::filesystem::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf", fonts / "Serif Face.ttf");
    writeFile("fonts/notafont.ttf", "this is text, not a font");
    // The explicit length is needed because the first byte is zero; built from the plain literal,
    // the string would be empty before the text is added.
    writeFile("secret.ttf", std::string("\x00\x01\x00\x00", 4) + "outside the font folder");
    auto view = makeView({.pageFolders = {}, .fontFolders = {fonts.string()}});
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<p>fonts</p>", baseURL()));
    // A font loads through a promise, so its outcome cannot be the script's own answer. The script
    // stores it in window.result, which is then polled. Clearing the variable first keeps one call
    // from reading the previous call's outcome, and the closing '' makes the script answer with
    // text and not a promise.
    auto load = [&](const std::string& url) {
        std::string script = "window.result = ''; var f = new FontFace('T', \"url('" + url
            + "')\"); f.load().then(function () { window.result = 'loaded'; }, function () { window.result = 'failed'; }); ''";
        view->stringByEvaluatingJavaScript(script);
        std::string result;
        waitUntil([&] {
            // No answer is treated like an empty one, so polling simply goes on.
            result = view->stringByEvaluatingJavaScript("window.result").value_or("");
            return !result.empty();
        });
        return result;
    };
    EXPECT_EQ(load("myFont://Serif%20Face.ttf"), "loaded");
    // The scheme is matched without regard to case.
    EXPECT_EQ(load("MYFONT://Serif%20Face.ttf"), "loaded");
    EXPECT_EQ(load("myFont://notafont.ttf"), "failed");
    // %2F decodes to a slash, so the name becomes ../secret.ttf, a file that exists but lies one
    // level above the font folder.
    EXPECT_EQ(load("myFont://..%2Fsecret.ttf"), "failed");
    EXPECT_EQ(load("myFont://missing.ttf"), "failed");
}

// Three sibling folders cover the cases: one is the base of the page, one is passed in
// pageFolders, and one is neither.
TEST_F(WebKitPageEngineTest, APageReadsFilesOnlyFromItsBaseFolderAndTheGivenFolders)
{
    std::filesystem::path page = folder / "page";
    std::filesystem::path scripts = folder / "scripts";
    std::filesystem::path elsewhere = folder / "elsewhere";
    for (const auto& f : {page, scripts, elsewhere})
        std::filesystem::create_directories(f);
    // Each script sets a global of its own, so typeof later tells exactly which files were run.
    writeFile("page/inside.js", "window.inside = 1;");
    writeFile("scripts/script.js", "window.script = 1;");
    writeFile("elsewhere/outside.js", "window.outside = 1;");
    auto view = makeView({.pageFolders = {scripts.string()}, .fontFolders = {}});
    ASSERT_TRUE(view);
    // The first script has a relative address and depends on the base URL; the other two name
    // their files in full.
    std::string html = "<script src='inside.js'></script><script src='file://" + (scripts / "script.js").string()
        + "'></script><script src='file://" + (elsewhere / "outside.js").string() + "'></script>";
    // The closing slash matters: without it, relative addresses would resolve against the parent
    // folder and inside.js would not be found.
    ASSERT_TRUE(loadAndWait(*view, html, "file://" + page.string() + "/"));
    EXPECT_EQ(view->stringByEvaluatingJavaScript("[typeof window.inside, typeof window.script, typeof window.outside].join()"),
              "number,number,undefined");
}

TEST_F(WebKitPageEngineTest, ExportPagesRunNoScriptsOfTheirMarkupButAnswerTheProgram)
{
    auto view = makeView({.pageFolders = {}, .fontFolders = {}, .scriptsInMarkup = false});
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<script>window.ran = 1;</script><p>export</p>", baseURL()));
    EXPECT_EQ(view->stringByEvaluatingJavaScript("typeof window.ran"), "undefined");
    // The parser puts a script that comes before any content into the head, so its source is not
    // part of the body's text.
    EXPECT_EQ(view->stringByEvaluatingJavaScript("document.body.textContent"), "export");
}

TEST_F(WebKitPageEngineTest, SnapshotsAndPrintsAreWritten)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<h1 style='color:red'>Snapshot</h1><p>A page to draw.</p>", baseURL()));
    std::string png = (folder / "page.png").string();
    std::string pdf = (folder / "page.pdf").string();
    // The outer optional says whether the callback has run, the inner one whether it brought an
    // error. With a single optional, success would look the same as no answer yet.
    std::optional<std::optional<fd::Error>> snapshot, printed;
    view->realWebView().takeSnapshot(png, [&](const std::optional<fd::Error>& e) { snapshot = e; });
    ASSERT_TRUE(waitUntil([&] { return snapshot.has_value(); }));
    EXPECT_FALSE(*snapshot) << (*snapshot)->message;
    view->realWebView().printToPDF(pdf, {595, 842}, [&](const std::optional<fd::Error>& e) { printed = e; });
    ASSERT_TRUE(waitUntil([&] { return printed.has_value(); }));
    EXPECT_FALSE(*printed) << (*printed)->message;
    auto pngBytes = fd::readFile(png, nullptr);
    auto pdfBytes = fd::readFile(pdf, nullptr);
    // Both reads are checked before the contents are dereferenced.
    ASSERT_TRUE(pngBytes && pdfBytes);
    // Only the leading signatures are compared, since the drawn bytes can differ with fonts and
    // library versions.
    EXPECT_EQ(pngBytes->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(pdfBytes->substr(0, 5), "%PDF-");
}

TEST_F(WebKitPageEngineTest, EditingCommandsActOnTheFocusedPage)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<div id='e' contenteditable='true'>ab</div>", baseURL()));
    // Editing commands need a focused page, so the widget takes the keyboard focus before the
    // script focuses the element inside it.
    gtk_widget_grab_focus(engineOf(*view).widget());
    // The collapsed range puts the caret at offset 1 of "ab", between the letters, so inserting a
    // tab there must give "a\tb".
    view->stringByEvaluatingJavaScript(
        "var e = document.getElementById('e'); e.focus(); var r = document.createRange(); r.setStart(e.firstChild, 1); r.collapse(true);"
        "getSelection().removeAllRanges(); getSelection().addRange(r);");
    EXPECT_TRUE(view->realWebView().executeEditingCommand("InsertText", "\t"));
    // That the command was accepted does not show that the page has changed yet, so the text is
    // polled.
    EXPECT_TRUE(waitUntil([&] { return view->stringByEvaluatingJavaScript("document.getElementById('e').textContent") == "a\tb"; }, 5))
        << view->stringByEvaluatingJavaScript("document.getElementById('e').textContent").value_or("(none)");
}

TEST_F(WebKitPageEngineTest, AnEndedWebProcessFailsThePendingScriptsAtOnceNamingTheCause)
{
    auto view = makeView();
    ASSERT_TRUE(view);
    ASSERT_TRUE(loadAndWait(*view, "<p>x</p>", baseURL()));
    std::optional<ScriptResult> result;
    // The script would run for 20 seconds, far past the 5 second limit below, so an answer within
    // that limit can come only from the ended process.
    view->realWebView().evaluateJavaScript("var t = Date.now(); while (Date.now() - t < 20000) {} 'never'",
                                           [&](const ScriptResult& r) { result = r; });
    // Gives the script time to start, so that it is running when the process is ended.
    settle(0.2);
    auto start = std::chrono::steady_clock::now();
    webkit_web_view_terminate_web_process(WEBKIT_WEB_VIEW(engineOf(*view).widget()));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 5));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    ASSERT_TRUE(result->error);
    EXPECT_NE(result->error->message.find("web process"), std::string::npos) << result->error->message;
}

TEST(WebKitSupportTest, FileRulesBlockEveryFileURLOutsideTheFolders)
{
    // The order of the rules matters: the first blocks all file URLs and each later one lifts the
    // block for one folder. Both folders end in exactly one slash, whether or not they came with
    // it, so /opt/a+b does not also open /opt/a+bc. The space becomes %20, and the plus is escaped
    // once for the pattern and its backslash again for JSON.
    std::string json = fileAccessRulesJSON({"/data/my docs/", "/opt/a+b"});
    EXPECT_EQ(json,
              R"([{"trigger":{"url-filter":"^file:"},"action":{"type":"block"}},)"
              R"({"trigger":{"url-filter":"^file:///data/my%20docs/"},"action":{"type":"ignore-previous-rules"}},)"
              R"({"trigger":{"url-filter":"^file:///opt/a\\+b/"},"action":{"type":"ignore-previous-rules"}}])");
    EXPECT_TRUE(isPageMessageURL("RTE://x"));
    EXPECT_TRUE(isPageMessageURL("X-TwWebView://dom-loaded"));
    // The scheme must match as a whole; starting with the same letters is not enough.
    EXPECT_FALSE(isPageMessageURL("rtex://x"));
    // The leading bytes decide, not a file name.
    EXPECT_TRUE(isFontFileData("OTTO...."));
    EXPECT_TRUE(isFontFileData(std::string("\x00\x01\x00\x00", 4)));
    EXPECT_FALSE(isFontFileData("<html>"));
    // The result is a decoded path without the closing slash; a URL that is not a file URL has no
    // base folder.
    EXPECT_EQ(baseFolderOfURL("file:///a/b/page.html"), "/a/b");
    EXPECT_EQ(baseFolderOfURL("file:///a/b%20c/"), "/a/b c");
    EXPECT_EQ(baseFolderOfURL("https://x/"), std::nullopt);
}

} // namespace
} // namespace quill::platform::web
