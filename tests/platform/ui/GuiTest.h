#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Toolkit.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"
#include "platform/ui/UIWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The X window of a surface (from GDK's X11 backend, declared here rather than through its header,
// whose X11 macros would clash with names of the code under test).
extern "C" unsigned long gdk_x11_surface_get_xid(GdkSurface* surface);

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

    // Real input through the X server (XTEST, by xdotool with `args`); false when it could not run.
    static bool xdotool(const std::vector<std::string>& args)
    {
        std::vector<char*> argv;
        std::string program = "xdotool";
        argv.push_back(program.data());
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        int status = 0;
        GError* error = nullptr;
        bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr,
                                &status, &error);
        if (error) {
            ADD_FAILURE() << "xdotool: " << error->message;
            g_error_free(error);
        }
        return ran && g_spawn_check_wait_status(status, nullptr);
    }

    // The X window id of a window or popover ("" when the display is not X11).
    static std::string xWindowId(GtkNative* native)
    {
        GdkDisplay* display = gdk_display_get_default();
        GType x11 = g_type_from_name("GdkX11Display");
        GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
        if (!x11 || !G_TYPE_CHECK_INSTANCE_TYPE(display, x11) || !surface)
            return "";
        return std::to_string(gdk_x11_surface_get_xid(surface));
    }

    // Gives the window the X input focus and waits until GTK sees it active, so that real key
    // presses go to it.
    static bool focusWindow(quill::platform::ui::UIWindow& window)
    {
        std::string id = xWindowId(GTK_NATIVE(window.gtkWindow()));
        return !id.empty() && xdotool({"windowfocus", "--sync", id}) &&
               waitUntil([&] { return gtk_window_is_active(window.gtkWindow()) != FALSE; });
    }

    // Where a point of a widget is in its X window (the window's frame and shadow included), as
    // "x" and "y" for xdotool; empty when it is not on screen.
    static std::vector<std::string> xPoint(GtkWidget* widget, double x, double y)
    {
        GtkNative* native = gtk_widget_get_native(widget);
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
        graphene_point_t out;
        if (!native || !gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &out))
            return {};
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(native, &dx, &dy);
        return {std::to_string(static_cast<int>(out.x + dx)), std::to_string(static_cast<int>(out.y + dy))};
    }

    // Moves the pointer to the middle of a widget on screen and clicks there, as a person does.
    static bool clickWidget(GtkWidget* widget)
    {
        // A popover is mapped a little before it is laid out.
        if (!waitUntil([&] { return gtk_widget_get_width(widget) > 0 && gtk_widget_get_height(widget) > 0; }))
            return false;
        // ... and may still be moving into place (a popover's grid lays out its rows as they
        // come): the click waits until the widget stays where it is.
        auto middle = [&] { return xPoint(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0); };
        std::vector<std::string> at = middle();
        for (int i = 0; i < 20; ++i) {
            settle(0.1);
            auto now = middle();
            if (now == at && !at.empty())
                break;
            at = now;
        }
        std::string id = xWindowId(gtk_widget_get_native(widget));
        return !id.empty() && !at.empty() && xdotool({"mousemove", "--sync", "--window", id, at[0], at[1], "click", "1"});
    }

    // Presses the pointer's first button at (x1, y) of a widget, moves it to (x2, y) and lets go, as
    // a person drags a handle.
    static bool dragWithPointer(GtkWidget* widget, double x1, double x2, double y)
    {
        std::string id = xWindowId(gtk_widget_get_native(widget));
        auto from = xPoint(widget, x1, y), to = xPoint(widget, x2, y);
        if (id.empty() || from.empty() || to.empty() || !xdotool({"mousemove", "--sync", "--window", id, from[0], from[1], "mousedown", "1"}))
            return false;
        settle(0.1);
        bool moved = xdotool({"mousemove", "--sync", "--window", id, to[0], to[1]});
        settle(0.1);
        return xdotool({"mouseup", "1"}) && moved;
    }

    // Presses keys (xdotool's names: "ctrl+f", "Up", "q") as a person does, in the focused window.
    static bool pressKeys(const std::vector<std::string>& keys)
    {
        std::vector<std::string> args{"key", "--delay", "20"};
        args.insert(args.end(), keys.begin(), keys.end());
        return xdotool(args);
    }

    // The first label under `root` (popovers included) that shows `text`, or nullptr.
    static GtkWidget* findLabel(GtkWidget* root, const std::string& text)
    {
        if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root)))
            return root;
        for (GtkWidget* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child))
            if (GtkWidget* found = findLabel(child, text))
                return found;
        return nullptr;
    }

    // What the window shows now with the given popovers over it, as a person sees it (popovers are
    // surfaces of their own, which a view's snapshot leaves out). Nullptr when it is not on screen.
    static GdkTexture* renderWindow(quill::platform::ui::UIWindow& window, const std::vector<GtkPopover*>& popovers)
    {
        GtkWidget* widget = GTK_WIDGET(window.gtkWindow());
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(widget));
        int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
        if (!renderer || width <= 0 || height <= 0)
            return nullptr;
        double windowX = 0, windowY = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(widget), &windowX, &windowY);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        auto draw = [&](GtkWidget* w, float x, float y) {
            GdkPaintable* paintable = gtk_widget_paintable_new(w);
            gtk_snapshot_save(snapshot);
            graphene_point_t at = GRAPHENE_POINT_INIT(x, y);
            gtk_snapshot_translate(snapshot, &at);
            gdk_paintable_snapshot(paintable, GDK_SNAPSHOT(snapshot), gtk_widget_get_width(w), gtk_widget_get_height(w));
            gtk_snapshot_restore(snapshot);
            g_object_unref(paintable);
        };
        draw(widget, 0, 0);
        for (GtkPopover* popover : popovers) {
            GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(popover));
            if (!surface || !gtk_widget_get_mapped(GTK_WIDGET(popover)))
                continue;
            double popoverX = 0, popoverY = 0;
            gtk_native_get_surface_transform(GTK_NATIVE(popover), &popoverX, &popoverY);
            draw(GTK_WIDGET(popover), static_cast<float>(gdk_popup_get_position_x(GDK_POPUP(surface)) + popoverX - windowX),
                 static_cast<float>(gdk_popup_get_position_y(GDK_POPUP(surface)) + popoverY - windowY));
        }
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        if (!node)
            return nullptr;
        graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        gsk_render_node_unref(node);
        return texture;
    }

    // How many different colours a texture has (a blank picture has one or two).
    static std::size_t colourCount(GdkTexture* texture)
    {
        int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
        std::vector<guint32> pixels(static_cast<std::size_t>(width) * height);
        gdk_texture_download(texture, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(width) * 4);
        std::sort(pixels.begin(), pixels.end());
        return static_cast<std::size_t>(std::unique(pixels.begin(), pixels.end()) - pixels.begin());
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
