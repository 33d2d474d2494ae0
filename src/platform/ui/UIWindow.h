#pragma once

#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::ui {

class UIViewController;

inline constexpr double UIWindowLevelNormal = 0;
inline constexpr double UIWindowLevelStatusBar = 1000;
inline constexpr double UIWindowLevelAlert = 2000;

// A top-level window (an AdwWindow) whose content is this view; the root view controller's
// view fills it. Size changes reach the root controller as `viewWillTransitionToSize`.
// Create with std::make_shared; the window lives until `close` or the object's end.
class UIWindow : public UIView {
public:
    UIWindow();
    ~UIWindow() override;

    GtkWindow* gtkWindow() const { return window_; }
    // Makes it a window of the application (which runs while it has windows).
    void setApplication(GtkApplication* application);

    const std::shared_ptr<UIViewController>& rootViewController() const { return root_; }
    void setRootViewController(std::shared_ptr<UIViewController> controller);

    // Shows the window and makes it the key window; the root controller appears.
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    bool isVisible() const;
    // Closes the window without asking: the root controller disappears, the window goes.
    void close();
    // Asked when a person closes the window: answer false to keep it open (the answer may
    // close it later with `close`).
    void setCloseRequestHandler(std::function<bool()> handler) { closeRequest_ = std::move(handler); }

    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }
    std::string title() const;
    void setTitle(const std::string& title);
    // The size of the window's content.
    void setContentSize(CGSize size);
    // A modal window stays above `parent` and blocks it.
    void setTransientFor(UIWindow* parent, bool modal);

    // The open windows, in the order they were made; the key window.
    static std::vector<UIWindow*> windows();
    static UIWindow* keyWindow();

private:
    static void sizeChanged(void* data, int width, int height);

    GtkWindow* window_;
    std::shared_ptr<UIViewController> root_;
    std::function<bool()> closeRequest_;
    double level_ = UIWindowLevelNormal;
    bool closed_ = false;
    CGSize lastSize_;
};

} // namespace quill::platform::ui
