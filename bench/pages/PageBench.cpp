// The editing pages in WebKitGTK: how long a page takes to be ready at the editor, a
// synchronous read, pulling the page's HTML back, and building a page. The first benchmark is
// the cold start (the first page of the process); the others reuse a warm web process.
#include "editor/EditingPages.h"
#include "editor/PageResources.h"
#include "editor/RecordingEditor.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

namespace fd = quill::platform::foundation;
namespace editor = quill::editor;
using Clock = std::chrono::steady_clock;

// Whole paragraphs are added until the size reaches 1,048,576 bytes, so the text overshoots by
// less than one paragraph and its last tag is closed.
std::string megabyteDocument()
{
    std::string text;
    while (text.size() < (1u << 20))
        text += "<p>Lorem ipsum dolor sit amet, <b>consectetur</b> adipiscing elit, sed do eiusmod tempor incididunt.</p>";
    return text;
}

// Polls `done` and turns the main run loop between polls, because the page's replies are handled
// on this thread; a plain sleep would keep them waiting.
bool waitUntil(const std::function<bool()>& done, double seconds = 60)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        // The clock is looked at only after `done` has said no, so a condition met during the last
        // turn still counts as success, even past the deadline.
        if (Clock::now() > deadline)
            return false;
        fd::RunLoop::main().runOnce(0.05);
    }
    return true;
}

// An editor in a window of its own, on a page engine made for it.
struct Page {
    std::shared_ptr<quill::TextDocument> document;
    std::shared_ptr<RecordingEditor> editor;
    GtkWidget* window = nullptr;

    // The engine's widget is placed in a presented window before the editor gets its web view, and
    // the editor gets its document last. Nothing is loaded here: that waits for `load`.
    Page(editor::EditorVariant variant, const std::string& text)
    {
        auto engine = quill::platform::web::WebKitPageEngine::create(editor::editingPageOptions());
        window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), 1000, 760);
        gtk_window_set_child(GTK_WINDOW(window), engine->widget());
        gtk_window_present(GTK_WINDOW(window));
        document = std::make_shared<quill::TextDocument>(fd::URL::fileURLWithPath("/tmp/quill-bench.html"));
        document->setText(text);
        editor = std::make_shared<RecordingEditor>(variant);
        // The web view wraps the same engine whose widget is in the window, at the window's
        // default size of 1000 by 760.
        editor->setWebViewEditor(std::make_shared<quill::platform::web::DMWebView>(quill::platform::web::Rect{0, 0, 1000, 760}, engine));
        editor->setDocument(document);
    }
    // GTK holds its own reference to a toplevel window, so dropping the pointer would not close
    // it. The body runs before the members are released, so the editor and the document outlive
    // the window.
    ~Page() { gtk_window_destroy(GTK_WINDOW(window)); }

    // Seconds from building the page to the editor's set-up.
    double load(const std::string& text)
    {
        // Set before the clock starts, so handing over a megabyte of text is not part of the time.
        document->setText(text);
        auto start = Clock::now();
        editor->loadHTMLDocument();
        // After the default 60 seconds without set-up the result is -1, which no real duration can
        // be; the timed benchmarks test for a value below zero.
        if (!waitUntil([&] { return editor->isDOOMLoaded(); }))
            return -1;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
};

// The first page of the process, a small document: from making the web view (its web and
// network processes start) to the editor's set-up.
void BM_ColdStartTextPage(benchmark::State& state)
{
    for (auto _ : state) {
        // Started before the page is made, unlike the clock inside `load`, so the engine and the
        // window count too. What `load` returns serves here only to tell success from a timeout.
        auto start = Clock::now();
        Page page(editor::EditorVariant::Text, "<p>cold</p>");
        double seconds = page.load("<p>cold</p>");
        state.SetIterationTime(seconds < 0 ? 0 : std::chrono::duration<double>(Clock::now() - start).count());
        if (seconds < 0)
            state.SkipWithError("the page was never ready");
    }
}
// One iteration only: a second one in the same process would no longer be a cold start. It is also
// registered first, since benchmarks run in the order of registration.
BENCHMARK(BM_ColdStartTextPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void readyAtTheEditor(benchmark::State& state, editor::EditorVariant variant)
{
    // Built once and shared by both variants' benchmarks, outside the timed part.
    static const std::string text = megabyteDocument();
    Page page(variant, text);
    // This load replaces the megabyte given to the constructor with a small text, and gets the web
    // process going before anything is timed.
    page.load("<p>warm up</p>");
    for (auto _ : state) {
        // A new editor on the same web view: the web process stays warm.
        auto view = page.editor->webViewEditor();
        // The old editor lets go of the web view before the new one takes it; the local `view`
        // carries it across.
        page.editor->setWebViewEditor(nullptr);
        page.editor = std::make_shared<RecordingEditor>(variant);
        page.editor->setWebViewEditor(view);
        page.editor->setDocument(page.document);
        double seconds = page.load(text);
        state.SetIterationTime(seconds);
        if (seconds < 0)
            state.SkipWithError("the page was never ready");
    }
}

void BM_ReadyTextPage1MB(benchmark::State& state) { readyAtTheEditor(state, editor::EditorVariant::Text); }
void BM_ReadyLKTextPage1MB(benchmark::State& state) { readyAtTheEditor(state, editor::EditorVariant::LKText); }
BENCHMARK(BM_ReadyTextPage1MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadyLKTextPage1MB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_TrivialSynchronousRead(benchmark::State& state)
{
    Page page(editor::EditorVariant::Text, "<p>x</p>");
    page.load("<p>x</p>");
    // The page is made and loaded before the loop, so only the reads are timed.
    auto view = page.editor->webViewEditor();
    for (auto _ : state)
        benchmark::DoNotOptimize(view->stringByEvaluatingJavaScript("document.title"));
}
// Three repetitions, reported as aggregates such as the mean and the median rather than one by
// one.
BENCHMARK(BM_TrivialSynchronousRead)->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);

void BM_PullMegabyteOfHTML(benchmark::State& state)
{
    static const std::string text = megabyteDocument();
    Page page(editor::EditorVariant::Text, text);
    page.load(text);
    auto view = page.editor->webViewEditor();
    for (auto _ : state) {
        auto html = view->stringByEvaluatingJavaScript("document.getElementById('content').innerHTML");
        // The page need not give its HTML back byte for byte, so half the source's size is the
        // floor: at least 524,288 for this text. A missing or nearly empty answer would otherwise
        // pass for a fast one.
        if (!html || html->size() < text.size() / 2)
            state.SkipWithError("the page's HTML did not come back");
    }
}
BENCHMARK(BM_PullMegabyteOfHTML)->Unit(benchmark::kMillisecond)->Iterations(10);

// No page or web view is made here: only the building of the page's text is timed.
void BM_BuildMegabyteTextPage(benchmark::State& state)
{
    static const std::string text = megabyteDocument();
    editor::TextPageValues values;
    values.text = text;
    values.helpersURL = "file:///helpers.js";
    for (auto _ : state)
        benchmark::DoNotOptimize(editor::buildTextPage(values, "0123456789abcdef", nullptr));
}
BENCHMARK(BM_BuildMegabyteTextPage)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    // The process id in the name keeps two runs at once out of each other's data.
    std::string data = std::filesystem::temp_directory_path() / ("quill-page-bench-" + std::to_string(::getpid()));
    // Must come before WebKit starts: GLib reads this variable once and keeps the answer, and
    // child processes inherit the environment as it is when they start.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    fd::Error error;
    if (!quill::platform::web::startWebKit(&error)) {
        std::cerr << "quill_page_bench: " << error.message << "\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(data);
    return 0;
}
