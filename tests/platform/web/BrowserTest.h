/*
 * Gives browser tests a real WebKitGTK engine, a scratch folder and ways to wait for the page.
 * SetUp starts WebKit and creates the folder, makeView puts an engine into a window and wraps it
 * in a DMWebView, and TearDown takes all of this down again. Page work advances only while the
 * main run loop turns, so tests wait through waitUntil, settle or loadAndWait and do not sleep.
 */
#pragma once

#include "platform/foundation/Files.h"
#include "platform/foundation/RunLoop.h"
#include "platform/web/DMWebView.h"
#include "platform/web/WebKitPageEngine.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A test that drives real WebKitGTK pages in a bare window. When the engine cannot start, the
// test fails with the cause: it never skips.
class BrowserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 0 keeps a value that is already set, so a run can choose other
        // settings from outside. These have to be in place before WebKit and GTK start, since they
        // are read at startup.
        setenv("GTK_A11Y", "none", 0);
        setenv("GSK_RENDERER", "cairo", 0);
        setenv("GDK_DEBUG", "gl-disable", 0);
        quill::platform::foundation::Error error;
        if (!quill::platform::web::startWebKit(&error))
            FAIL() << error.message;
        // The process id separates test programs running at the same time, and the counter
        // separates the tests within one program.
        folder = std::filesystem::temp_directory_path() / ("quill-browser-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        // GTK keeps a top-level window alive until it is destroyed, so dropping the pointers would
        // not be enough. The loop turns once more after the views are released, before their
        // folder goes.
        for (auto* window : windows)
            gtk_window_destroy(window);
        windows.clear();
        views.clear();
        settle(0.05);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // A web view on a WebKitGTK engine, shown in a window of its own.
    std::shared_ptr<quill::platform::web::DMWebView> makeView(quill::platform::web::WebKitPageOptions options = {}, int width = 800, int height = 600)
    {
        quill::platform::foundation::Error error;
        auto engine = quill::platform::web::WebKitPageEngine::create(std::move(options), &error);
        if (!engine) {
            // FAIL returns without a value and so cannot be used in a function with a result. The
            // failure is recorded here, and the caller has to check for null before using the
            // view.
            ADD_FAILURE() << error.message;
            return nullptr;
        }
        GtkWidget* window = gtk_window_new();
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        gtk_window_set_child(GTK_WINDOW(window), engine->widget());
        gtk_window_present(GTK_WINDOW(window));
        windows.push_back(GTK_WINDOW(window));
        auto view = std::make_shared<quill::platform::web::DMWebView>(quill::platform::web::Rect{0, 0, double(width), double(height)}, engine);
        views.push_back(view);
        return view;
    }

    static quill::platform::web::WebKitPageEngine& engineOf(quill::platform::web::DMWebView& view)
    {
        // A cast to a reference throws std::bad_cast when the view runs on another kind of engine.
        return dynamic_cast<quill::platform::web::WebKitPageEngine&>(view.realWebView());
    }

    // Turns the run loop (and GTK's events) until `done` answers true; false after `seconds`.
    static bool waitUntil(const std::function<bool()>& done, double seconds = 20)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // The condition is asked before the deadline, so one that already holds succeeds without
        // turning the loop.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            quill::platform::foundation::RunLoop::main().runOnce(0.05);
        }
        return true;
    }

    static void settle(double seconds)
    {
        auto& loop = quill::platform::foundation::RunLoop::main();
        loop.runUntilDate(loop.now().dateByAddingTimeInterval(seconds));
    }

    // Loads `html` and waits until the load has finished.
    bool loadAndWait(quill::platform::web::DMWebView& view, const std::string& html, const std::string& baseURL)
    {
        view.loadHTMLString(html, baseURL);
        // Turn the loop briefly so that the load can begin; if isLoading were still false, the
        // wait below would end at once.
        settle(0.01);
        return waitUntil([&] { return !view.isLoading(); });
    }

    // The closing slash makes the folder itself the base, so a relative name in a page resolves to
    // a file inside it.
    std::string baseURL() const { return "file://" + folder.string() + "/"; }

    void writeFile(const std::string& name, const std::string& bytes) const
    {
        // A failed assertion leaves only this helper: the test is marked as failed, but its body
        // goes on.
        ASSERT_TRUE(quill::platform::foundation::writeFileAtomically((folder / name).string(), quill::platform::foundation::Data(bytes), nullptr));
    }

    std::filesystem::path folder;
    std::vector<GtkWindow*> windows;
    std::vector<std::shared_ptr<quill::platform::web::DMWebView>> views;

private:
    static int& counter()
    {
        static int n = 0;
        return n;
    }
};
