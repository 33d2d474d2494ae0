#pragma once

// What the editors' benchmarks share: the application with its web editors, started once in a
// scratch folder of its own, and a wait that turns the run loop.

#include "document/AppController.h"
#include "document/PSCApplication.h"
#include "editor/WebEditorController.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Toolkit.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <unistd.h>

namespace quill::bench {

// The benchmark's scratch folder (its documents and the application's data).
inline std::filesystem::path& folder()
{
    static std::filesystem::path path;
    return path;
}

// Turns the run loop until `done` answers true; false after `seconds`.
inline bool waitUntil(const std::function<bool()>& done, double seconds = 60)
{
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        platform::foundation::RunLoop::main().runOnce(0.01);
    }
    return true;
}

struct Application {
    AppController controller;
    PSCApplication application;
    Application()
    {
        application.setDelegate(&controller);
        application.launch({});
    }
};

// The application, started by the first call and kept until the process ends.
inline Application& app()
{
    static Application* application = new Application;
    return *application;
}

// Runs the registered benchmarks in the application with its web editors, in a scratch folder
// named after `name`. `ready` says whether the display can serve them (its problem goes to
// `problem`).
inline int runEditorBenchmarks(int argc, char** argv, const std::string& name, const std::function<bool(std::string&)>& ready)
{
    namespace fs = std::filesystem;
    platform::foundation::UserDefaults::setStandardUserDefaults(platform::foundation::UserDefaults::inMemory());
    folder() = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::create_directories(folder() / "data");
    setenv("XDG_DATA_HOME", (folder() / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    std::string problem;
    if (!ready(problem)) {
        std::cerr << name << ": " << problem << "\n";
        return 1;
    }
    editor::installWebEditors();
    app();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(folder());
    return 0;
}

} // namespace quill::bench
