// The application's speed on a display: listing a folder of 10,000 documents in the browser,
// opening a document's window until it is drawn, and (with --start) a whole start of the
// application until the browser's window is drawn, for bench/app-run to time from outside.

#include "document/AppController.h"
#include "document/PSCApplication.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIDocumentPickerViewController.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIWindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fd = quill::platform::foundation;
namespace fs = std::filesystem;
namespace ui = quill::platform::ui;

// Turns the loop until `done`, at most `seconds`.
template <class Done> bool spin(const Done& done, double seconds = 20)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < limit)
        fd::RunLoop::main().runOnce(0.001);
    return done();
}

// True once the window has been painted after `since` (its frame clock's paint phase ran).
struct Painted {
    bool done = false;
    static void after(GdkFrameClock*, Painted* self) { self->done = true; }
};

bool waitUntilDrawn(ui::UIWindow* window)
{
    if (!spin([&] { return window && gtk_widget_get_mapped(GTK_WIDGET(window->gtkWindow())); }))
        return false;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window->gtkWindow()));
    if (!clock)
        return false;
    Painted painted;
    gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(&Painted::after), &painted);
    gtk_widget_queue_draw(GTK_WIDGET(window->gtkWindow()));
    bool ok = spin([&] { return painted.done; });
    g_signal_handler_disconnect(clock, handler);
    return ok;
}

// A documents folder of its own under the temporary folder.
fs::path benchFolder(const char* name, int documents)
{
    fs::path root = fs::temp_directory_path() / ("quill-app-bench-" + std::string(name));
    fs::remove_all(root);
    fs::path folder = root / "data" / "quillaria" / "Documents";
    fs::create_directories(folder);
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    for (int i = 0; i < documents; ++i)
        ::close(::open((folder / ("Document " + std::to_string(i) + ".rtf")).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    return folder;
}

struct App {
    quill::AppController controller;
    quill::PSCApplication application;
    App()
    {
        fd::UserDefaults::setStandardUserDefaults(fd::UserDefaults::inMemory());
        application.setDelegate(&controller);
        application.launch();
        waitUntilDrawn(controller.documentBrowserWindow().get());
    }
    ~App()
    {
        bool closed = false;
        controller.closeAllDocuments([&](bool) { closed = true; });
        spin([&] { return closed; });
        for (auto* window : ui::UIWindow::windows())
            window->close();
        application.setDelegate(nullptr);
    }
};

// One application for the benchmarks, its browser over a folder of 10,000 documents.
App& application()
{
    static App* app = [] {
        benchFolder("list", 10000);
        return new App;
    }();
    return *app;
}

void BM_BrowserListsTenThousandDocuments(benchmark::State& state)
{
    App& app = application();
    auto* scope = app.controller.currentDocumentPicker()->selectedScopeViewController();
    for (auto _ : state) {
        scope->reloadItems();
        benchmark::DoNotOptimize(scope->items().size());
    }
    state.counters["documents"] = static_cast<double>(scope->items().size());
}
BENCHMARK(BM_BrowserListsTenThousandDocuments)->Unit(benchmark::kMillisecond);

void BM_DocumentWindowOpensAndIsDrawn(benchmark::State& state)
{
    App& app = application();
    const char* sample = std::getenv("QUILL_BENCH_SAMPLE");
    fs::path file = fs::temp_directory_path() / "quill-app-bench-sample.rtf";
    fs::remove(file);
    fs::copy_file(sample ? sample : QUILL_SAMPLE_RTF, file);
    for (auto _ : state) {
        std::shared_ptr<quill::platform::kestrin::KUIDocument> opened;
        app.controller.openDocumentInWindow(fd::URL::fileURLWithPath(file.string()),
                                            [&](std::shared_ptr<quill::platform::kestrin::KUIDocument> document, const fd::Error&) { opened = document; });
        spin([&] { return opened != nullptr; });
        if (!opened || !waitUntilDrawn(app.controller.windowForDocument(opened.get()).get())) {
            state.SkipWithError("the document window did not come up");
            break;
        }
        state.PauseTiming();
        bool closed = false;
        app.controller.closeDocument(opened, [&](bool) { closed = true; });
        spin([&] { return closed; });
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DocumentWindowOpensAndIsDrawn)->Unit(benchmark::kMillisecond)->Iterations(20);

// --start: the application starts, and the process ends as soon as the browser is drawn.
int startUntilBrowserIsDrawn()
{
    benchFolder("start", 20);
    std::string problem;
    if (!ui::initializeToolkit(&problem)) {
        std::fprintf(stderr, "quill_app_bench: %s\n", problem.c_str());
        return 1;
    }
    App* app = new App; // the process ends without tearing down
    bool drawn = app->controller.documentBrowserWindow() != nullptr;
    std::fflush(stdout);
    std::_Exit(drawn ? 0 : 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--start") == 0)
        return startUntilBrowserIsDrawn();
    std::string problem;
    if (!ui::initializeToolkit(&problem)) {
        std::fprintf(stderr, "quill_app_bench needs a display (bench/app-run gives it one): %s\n", problem.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
