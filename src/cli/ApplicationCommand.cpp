// The application with its windows, started from the command.

#include "cli/ApplicationCommand.h"

#include "cli/Messages.h"
#include "cli/ScriptedEdit.h"

#include "document/AppController.h"
#include "export/plug/BrowserExports.h"
#include "document/PSCApplication.h"
#include "document/TextDocument.h"
#include "editor/WebEditorController.h"
#include "markdown/editor/MDTextViewController.h"
#include "markdown/viewer/RTFTextViewController.h"
#include "pickers/EditorPickers.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIWindow.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace quill::cli {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;

namespace {

// Seconds to wait for the windows to be drawn before the pictures are taken anyway.
constexpr double ScreenshotTimeout = 20;

bool isDrawn(ui::UIWindow* window)
{
    return window && window->isVisible() && gtk_widget_get_mapped(window->widget()) && window->bounds().size.width > 0;
}

// Waits until the browser and the documents asked for have their windows on screen, lets them
// draw, writes their pictures and quits.
void takeScreenshotsAndQuit(AppController& controller, PSCApplication& application, std::string folder, std::size_t documents)
{
    auto started = fd::RunLoop::main().now();
    auto check = std::make_shared<std::shared_ptr<fd::Timer>>();
    *check = fd::Timer::scheduledTimer(0.1, true, [&controller, &application, folder, documents, started, check](fd::Timer& timer) {
        bool ready = isDrawn(controller.documentBrowserWindow().get()) && controller.openDocuments().size() >= documents;
        for (const auto& document : controller.openDocuments())
            ready = ready && isDrawn(controller.windowForDocument(document.get()).get());
        bool late = fd::RunLoop::main().now().timeIntervalSinceDate(started) > ScreenshotTimeout;
        if (!ready && !late)
            return;
        timer.invalidate();
        check->reset();
        // One more moment, so that what came up last (icons, the list's rows) is painted.
        fd::RunLoop::main().runUntilDate(fd::RunLoop::main().now().dateByAddingTimeInterval(0.5));
        auto write = [&](ui::UIWindow* window, const std::string& name) {
            std::string path = folder + "/" + name;
            if (window)
                window->layoutIfNeeded();
            if (window && window->writeSnapshotToPNG(path))
                std::printf("screenshot: %s\n", path.c_str());
            else
                std::fprintf(stderr, "quillaria: no picture of the %s window\n", name.c_str());
        };
        write(controller.documentBrowserWindow().get(), "browser.png");
        if (!controller.openDocuments().empty())
            write(controller.windowForDocument(controller.openDocuments().front().get()).get(), "document.png");
        std::fflush(stdout);
        application.terminate();
    });
}

// Why a file cannot be edited: it is read as the application would read it, and nothing is
// written. Nothing when it reads.
std::optional<std::string> unreadable(const fd::URL& url)
{
    auto document = std::make_shared<TextDocument>(url);
    bool done = false;
    std::optional<std::string> problem;
    document->openWithCompletionHandler([&](bool ok, const fd::Error& error) {
        if (!ok)
            problem = error.message.empty() ? "'" + url.path() + "': the file cannot be read" : error.message;
        done = true;
    });
    while (!done)
        fd::RunLoop::main().runOnce(0.1);
    return problem;
}

} // namespace

int runApplication(const std::vector<std::string_view>& args, bool edit)
{
    std::vector<std::string> files;
    std::optional<std::string> screenshots;
    std::optional<std::string> screenshot;
    bool scripted = false;
    bool operandsOnly = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        if (!operandsOnly && arg == "--")
            operandsOnly = true;
        else if (!operandsOnly && arg == "--screenshots" && i + 1 < args.size() && !screenshots)
            screenshots = std::string(args[++i]);
        else if (!operandsOnly && edit && arg == "--screenshot" && i + 1 < args.size() && !screenshot)
            screenshot = std::string(args[++i]);
        else if (!operandsOnly && edit && arg == "--scripted")
            scripted = true;
        else if (!operandsOnly && arg.starts_with("-") && arg != "-")
            return usageError("unknown option '" + std::string(arg) + "'");
        else if (edit)
            files.emplace_back(arg);
        else
            return usageError("unknown command '" + std::string(arg) + "'");
    }
    if (edit && files.empty())
        return usageError("'edit' takes one or more files");
    if (scripted && files.size() != 1)
        return usageError("'edit --scripted' takes one file");
    if (screenshot && !scripted)
        return usageError("--screenshot goes with --scripted (the application takes --screenshots FOLDER)");
    if (scripted && screenshots)
        return usageError("--scripted writes one picture: --screenshot PNG");

    // The files are checked before anything starts, so that a typing error or a file that
    // cannot be edited is one line here; nothing is written to them.
    std::vector<fd::URL> urls;
    for (const auto& file : files) {
        std::error_code ec;
        auto path = std::filesystem::absolute(std::filesystem::path(file), ec);
        if (ec || !std::filesystem::exists(path, ec))
            return failure("'" + file + "': No such file or directory");
        if (std::filesystem::is_directory(path, ec))
            return failure("'" + file + "': is a folder, not a document");
        fd::URL url = fd::URL::fileURLWithPath(path.lexically_normal().string());
        if (auto problem = unreadable(url))
            return failure(*problem);
        urls.push_back(url);
    }
    if (screenshots && !fd::createDirectory(*screenshots, true, nullptr))
        return failure("'" + *screenshots + "': the folder for the screenshots cannot be made");
    if (screenshot) {
        auto folder = std::filesystem::absolute(std::filesystem::path(*screenshot)).parent_path();
        if (!fd::createDirectory(folder.string(), true, nullptr))
            return failure("'" + folder.string() + "': the folder for the screenshot cannot be made");
        screenshot = std::filesystem::absolute(*screenshot).string();
    }

    std::string problem;
    if (!ui::initializeToolkit(&problem))
        return failure("the application needs a display: " + problem);
    // The editors each document kind's factory makes (the web editors start the browser engine
    // when the first of them shows its page).
    installRTFTextViewController();
    installMDTextViewController();
    editor::installWebEditors();
    installEditorPickers();
    // The browser's and the windows' exports, print and previews.
    auto exports = installBrowserExports();
    AppController controller;
    PSCApplication application;
    application.setDelegate(&controller);
    if (screenshots)
        takeScreenshotsAndQuit(controller, application, std::filesystem::absolute(*screenshots).string(), urls.size());
    int scriptedStatus = 0;
    std::shared_ptr<fd::Timer> script;
    if (scripted)
        script = fd::Timer::scheduledTimer(0.1, false, [&](fd::Timer&) { scriptedStatus = runScriptedEdit(controller, application, urls.front(), screenshot); });
    int status = application.run(urls);
    application.setDelegate(nullptr);
    return scripted && status == 0 ? scriptedStatus : status;
}

} // namespace quill::cli
