// The editors in the application's windows (needs a display with the X test extension: run it
// through bench/run-editors): how long a one-megabyte RTF document takes from the open to an
// editable page, cold (the first editor of the process: the web process starts), warm (another
// editor's page is open: the new page runs in the same web process) and with a web process per
// view; and how long a key press takes to mark the document changed.
#include "document/AppController.h"
#include "document/PSCApplication.h"
#include "editor/WebEditorController.h"
#include "editor/PageResources.h"
#include "editor/window/RealKeys.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Toolkit.h"
#include "platform/web/WebKitPageEngine.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

namespace fd = quill::platform::foundation;
namespace kestrin = quill::platform::kestrin;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path folder;

bool waitUntil(const std::function<bool()>& done, double seconds = 60)
{
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        fd::RunLoop::main().runOnce(0.01);
    }
    return true;
}

// A megabyte of RTF as a word processor writes it: paragraphs with bold and italic runs.
std::string megabyteRTF()
{
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}{\\f1\\froman Times;}}\\margl1440\\margr1440\n";
    for (int i = 0; rtf.size() < (1u << 20); ++i)
        rtf += "\\pard\\f0\\fs24 Paragraph " + std::to_string(i) + " with {\\b bold} and {\\i italic} words, and {\\f1 another font} in it.\\par\n";
    return rtf + "}";
}

struct Application {
    quill::AppController controller;
    quill::PSCApplication application;
    Application()
    {
        application.setDelegate(&controller);
        application.launch({});
    }
};

Application& app()
{
    static Application* application = new Application;
    return *application;
}

// Opens a copy of the megabyte document; the seconds until its page is set up and editable.
double open(const std::string& name, std::shared_ptr<kestrin::KUIDocument>* opened)
{
    static const std::string rtf = megabyteRTF();
    const std::string path = (folder / name).string();
    fd::writeFileAtomically(path, fd::Data(rtf), nullptr);
    auto start = Clock::now();
    std::shared_ptr<kestrin::KUIDocument> document;
    app().controller.openDocumentInWindow(fd::URL::fileURLWithPath(path), [&](std::shared_ptr<kestrin::KUIDocument> d, const fd::Error&) { document = d; });
    if (!waitUntil([&] { return document != nullptr; }))
        return -1;
    auto editor = std::dynamic_pointer_cast<quill::editor::WebEditorController>(document->documentViewController());
    bool editable = editor && waitUntil([&] {
        return editor->isDOOMLoaded() &&
               editor->webViewEditor()->stringByEvaluatingJavaScript("document.getElementById('content').isContentEditable", 5) == "true";
    });
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    *opened = document;
    return editable ? seconds : -1;
}

void close(const std::shared_ptr<kestrin::KUIDocument>& document)
{
    bool done = false;
    document->updateChangeCount(kestrin::UIDocumentChangeKind::Cleared);
    app().controller.closeDocument(document, [&](bool) { done = true; });
    waitUntil([&] { return done; });
}

void BM_OpenMegabyteRTFCold(benchmark::State& state)
{
    for (auto _ : state) {
        std::shared_ptr<kestrin::KUIDocument> document;
        double seconds = open("cold.rtf", &document);
        state.SetIterationTime(std::max(seconds, 0.0));
        if (seconds < 0)
            state.SkipWithError("the page was never ready");
        if (document)
            close(document);
    }
}
BENCHMARK(BM_OpenMegabyteRTFCold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// With another editor's page open; `shared`: the editors' pages share one web process.
void openWarm(benchmark::State& state, bool shared)
{
    auto options = quill::editor::editingPageOptions();
    options.shareProcess = shared;
    quill::platform::web::DMWebView::setDefaultEngineFactory([options]() -> std::shared_ptr<quill::platform::web::PageEngine> {
        return quill::platform::web::WebKitPageEngine::create(options);
    });
    std::shared_ptr<kestrin::KUIDocument> first;
    open("first.rtf", &first);
    int n = 0;
    for (auto _ : state) {
        std::shared_ptr<kestrin::KUIDocument> document;
        double seconds = open("warm-" + std::to_string(n++) + ".rtf", &document);
        state.SetIterationTime(std::max(seconds, 0.0));
        if (seconds < 0)
            state.SkipWithError("the page was never ready");
        if (document)
            close(document);
    }
    if (first)
        close(first);
    fd::Error error;
    quill::editor::installWebKitPages(&error);
}
void BM_OpenMegabyteRTFWarmSharedProcess(benchmark::State& state) { openWarm(state, true); }
void BM_OpenMegabyteRTFProcessPerView(benchmark::State& state) { openWarm(state, false); }
BENCHMARK(BM_OpenMegabyteRTFWarmSharedProcess)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMegabyteRTFProcessPerView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// A key pressed in the page (through the X server) until the document counts a change: the
// median and the slowest of 40 presses at a person's pace, and the first.
void BM_KeystrokeToChangeMark(benchmark::State& state)
{
    std::shared_ptr<kestrin::KUIDocument> document;
    if (open("typed.rtf", &document) < 0) {
        state.SkipWithError("the page was never ready");
        return;
    }
    document->setAutosaveDelay(1e9);
    auto editor = std::dynamic_pointer_cast<quill::editor::WebEditorController>(document->documentViewController());
    auto window = app().controller.windowForDocument(document.get());
    realkeys::focus(window->gtkWindow());
    waitUntil([&] { return gtk_window_is_active(window->gtkWindow()) != FALSE; }, 5);
    auto& engine = dynamic_cast<quill::platform::web::WebKitPageEngine&>(editor->webViewEditor()->realWebView());
    gtk_widget_grab_focus(engine.widget());
    editor->webViewEditor()->stringByEvaluatingJavaScript("document.getElementById('content').focus();true", 5);
    std::vector<double> times;
    for (auto _ : state) {
        document->updateChangeCount(kestrin::UIDocumentChangeKind::Cleared);
        auto start = Clock::now();
        realkeys::type("x");
        bool marked = waitUntil([&] { return document->hasUnsavedChanges(); }, 5);
        double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        if (!marked)
            state.SkipWithError("the key press marked nothing");
        waitUntil([] { return false; }, 0.1); // a person's pace
    }
    if (!times.empty()) {
        state.counters["first_ms"] = times.front();
        std::sort(times.begin(), times.end());
        state.counters["median_ms"] = times[times.size() / 2];
        state.counters["slowest_ms"] = times.back();
    }
    close(document);
}
BENCHMARK(BM_KeystrokeToChangeMark)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
    folder = fs::temp_directory_path() / ("quill-editor-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "data");
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    std::string problem;
    if (!quill::platform::ui::initializeToolkit(&problem) || !realkeys::available()) {
        std::cerr << "quill_editor_bench: needs an X display with the test extension " << problem << "\n";
        return 1;
    }
    quill::editor::installWebEditors();
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder);
    return 0;
}
