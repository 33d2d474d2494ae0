#pragma once

#include <memory>
#include <string_view>
#include <vector>

// The few window, view, touch and event types that the application class needs to watch
// touches. There is no screen here: these carry only what is asked of them.

namespace quill::platform::kestrin {

struct CGSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

// Passed along with size changes; carries nothing here.
struct UIViewControllerTransitionCoordinator {};

class UIWindow;

class UIView {
public:
    virtual ~UIView() = default;
    // The class name and the names of its base classes, as a run-time class check asks them.
    virtual std::string_view className() const { return "UIView"; }
    virtual bool isKindOfClass(std::string_view name) const { return name == "UIView"; }

    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }

private:
    std::weak_ptr<UIWindow> window_;
};

class UITextView : public UIView {
public:
    std::string_view className() const override { return "UITextView"; }
    bool isKindOfClass(std::string_view name) const override { return name == "UITextView" || UIView::isKindOfClass(name); }
};

class UIWindow : public UIView {
public:
    std::string_view className() const override { return "UIWindow"; }
    bool isKindOfClass(std::string_view name) const override { return name == "UIWindow" || UIView::isKindOfClass(name); }
};

// The framework's window that draws the user's touches.
class KUITouchDisplayWindow : public UIWindow {
public:
    std::string_view className() const override { return "KUITouchDisplayWindow"; }
    bool isKindOfClass(std::string_view name) const override
    {
        return name == "KUITouchDisplayWindow" || UIWindow::isKindOfClass(name);
    }
};

// The system's window that holds the keyboard.
class UITextEffectsWindow : public UIWindow {
public:
    std::string_view className() const override { return "UITextEffectsWindow"; }
    bool isKindOfClass(std::string_view name) const override
    {
        return name == "UITextEffectsWindow" || UIWindow::isKindOfClass(name);
    }
};

enum class UITouchType { Direct = 0, Indirect = 1, Pencil = 2 };
enum class UITouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };
enum class UIEventType { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3 };

struct UITouch {
    std::shared_ptr<UIView> view;
    UITouchType type = UITouchType::Direct;
    UITouchPhase phase = UITouchPhase::Began;
};

struct UIEvent {
    UIEventType type = UIEventType::Touches;
    std::vector<UITouch> touches; // in enumeration order
};

// The application object: dispatches every event. Main thread only.
class UIApplication {
public:
    virtual ~UIApplication() = default;
    // Hands the event to its views; here it only counts it.
    virtual void sendEvent(const UIEvent& event)
    {
        (void)event;
        ++dispatchedEvents_;
    }
    int dispatchedEvents() const { return dispatchedEvents_; }

private:
    int dispatchedEvents_ = 0;
};

// A navigation-bar item and the activity indicator the document controller shows while saving.
struct KUIBarButtonItem {
    bool enabled = true;
};

struct KUIActivityIndicator {
    bool animating = false;
    void startAnimating() { animating = true; }
    void stopAnimating() { animating = false; }
};

} // namespace quill::platform::kestrin
