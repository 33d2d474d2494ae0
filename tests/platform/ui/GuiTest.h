#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <set>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

// A test with GTK started. Without a display the test is skipped, unless QUILL_REQUIRE_DISPLAY
// is set (scripts/test sets it, so that CI never passes by skipping).
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As scripts/test runs them: software drawing, no accessibility bus.
        setenv("GTK_A11Y", "none", 0);
        setenv("GSK_RENDERER", "cairo", 0);
        setenv("GDK_DEBUG", "gl-disable", 0);
        std::string error;
        if (!quill::platform::ui::initializeToolkit(&error)) {
            if (std::getenv("QUILL_REQUIRE_DISPLAY"))
                FAIL() << error;
            GTEST_SKIP() << error;
        }
    }

    void TearDown() override
    {
        for (auto* window : quill::platform::ui::UIWindow::windows())
            window->close();
        settle();
    }

    // Turns the run loop (and GTK's events) until `done` answers true; false after `seconds`.
    static bool waitUntil(const std::function<bool()>& done, double seconds = 10)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            quill::platform::foundation::RunLoop::main().runOnce(0.01);
        }
        return true;
    }

    // Handles what is pending now (events, drawing, blocks for the next turn).
    static void settle(double seconds = 0.05)
    {
        auto& loop = quill::platform::foundation::RunLoop::main();
        loop.runUntilDate(loop.now().dateByAddingTimeInterval(seconds));
    }

    // How many different colours a picture has (a blank one has one or two).
    static std::size_t distinctColours(const quill::platform::graphics::UIImage& image)
    {
        std::set<std::uint32_t> colours;
        const auto& px = image.pixels();
        for (std::size_t i = 0; i + 3 < px.size(); i += 4)
            colours.insert(px[i] | px[i + 1] << 8 | px[i + 2] << 16 | static_cast<std::uint32_t>(px[i + 3]) << 24);
        return colours.size();
    }

    // A window of `size` showing `root`, on screen and laid out.
    static std::shared_ptr<quill::platform::ui::UIWindow> showWindow(
        std::shared_ptr<quill::platform::ui::UIViewController> root, quill::platform::ui::CGSize size = {640, 480})
    {
        auto window = std::make_shared<quill::platform::ui::UIWindow>();
        window->setContentSize(size);
        window->setRootViewController(std::move(root));
        window->makeKeyAndVisible();
        bool shown = waitUntil([&] { return gtk_widget_get_mapped(window->widget()) && window->bounds().size.width > 0; });
        EXPECT_TRUE(shown) << "the window did not come on screen";
        window->layoutIfNeeded();
        return window;
    }
};
