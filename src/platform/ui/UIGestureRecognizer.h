#pragma once

#include "platform/ui/UIGeometry.h"

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <vector>

namespace quill::platform::ui {

class UIView;
class UIGestureRecognizer;

enum class UIGestureRecognizerState { Possible, Began, Changed, Ended, Cancelled, Failed };
inline constexpr UIGestureRecognizerState UIGestureRecognizerStateRecognized = UIGestureRecognizerState::Ended;

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer&) { return true; }
    // Asked when a touch (a press) lands at `location` in the recognizer's view.
    virtual bool gestureRecognizerShouldReceiveTouch(UIGestureRecognizer&, CGPoint location)
    {
        (void)location;
        return true;
    }
};

// Recognises a gesture on its view through a GTK gesture controller and calls its actions on
// every state change that the kind of gesture reports (a tap: once, ended; continuous gestures:
// began, changed, ended). Each subclass has a `simulate...` function that drives its GTK
// gesture's own signals, so that tests go through the same path as a person's input.
class UIGestureRecognizer {
public:
    using Action = std::function<void(UIGestureRecognizer&)>;

    virtual ~UIGestureRecognizer();
    UIGestureRecognizer(const UIGestureRecognizer&) = delete;
    UIGestureRecognizer& operator=(const UIGestureRecognizer&) = delete;

    void addTarget(Action action);
    UIView* view() const { return view_; }
    UIGestureRecognizerState state() const { return state_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Not owned: the delegate outlives the recognizer (the editor that owns both).
    UIGestureRecognizerDelegate* delegate() const { return delegate_; }
    void setDelegate(UIGestureRecognizerDelegate* delegate) { delegate_ = delegate; }
    // Where the gesture is, in `view`'s coordinates (nullptr: the window's).
    CGPoint locationInView(const UIView* view) const;

    GtkEventController* controller() const { return controller_; }

protected:
    explicit UIGestureRecognizer(GtkGesture* gesture, Action action);
    // Moves to `state` at `location` (in the view's coordinates) and calls the actions.
    void transition(UIGestureRecognizerState state, CGPoint location);
    // The delegate's and the enabled state's consent for a gesture starting at `location`.
    bool mayBegin(CGPoint location);
    void emit(const char* signal, ...);

private:
    friend class UIView;
    void attach(UIView* view);
    void detach();

    GtkEventController* controller_;
    UIView* view_ = nullptr;
    std::vector<Action> actions_;
    UIGestureRecognizerState state_ = UIGestureRecognizerState::Possible;
    bool enabled_ = true;
    UIGestureRecognizerDelegate* delegate_ = nullptr;
    CGPoint location_;
};

// One or more taps (clicks): reports Ended once the required count has been reached.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UITapGestureRecognizer(Action action = {});
    int numberOfTapsRequired() const { return taps_; }
    void setNumberOfTapsRequired(int taps) { taps_ = taps < 1 ? 1 : taps; }
    // Presses and releases `taps` times at `location` (default: the required count).
    void simulateTap(CGPoint location, int taps = 0);

private:
    int taps_ = 1;
};

// A press held for `minimumPressDuration` seconds: Began when recognised, Ended on release.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UILongPressGestureRecognizer(Action action = {});
    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double seconds);
    void simulateLongPress(CGPoint location);

private:
    double minimumPressDuration_ = 0.5;
};

// Two fingers moving apart or together (touchpad or touch screen): scale from 1 at the start.
class UIPinchGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UIPinchGestureRecognizer(Action action = {});
    double scale() const { return scale_; }
    void setScale(double scale) { scale_ = scale; }
    // Begins, reports each scale in turn, ends.
    void simulatePinch(CGPoint location, const std::vector<double>& scales);

private:
    double scale_ = 1;
};

// A drag: the translation from where it began.
class UIPanGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UIPanGestureRecognizer(Action action = {});
    CGPoint translationInView(const UIView* view) const;
    void setTranslation(CGPoint translation, const UIView* view);
    void simulatePan(CGPoint start, const std::vector<CGPoint>& translations);

private:
    void moved(double dx, double dy, UIGestureRecognizerState state);

    CGPoint start_;
    CGPoint translation_;
    CGPoint offset_;
};

enum UISwipeGestureRecognizerDirection : unsigned {
    UISwipeGestureRecognizerDirectionRight = 1 << 0,
    UISwipeGestureRecognizerDirectionLeft = 1 << 1,
    UISwipeGestureRecognizerDirectionUp = 1 << 2,
    UISwipeGestureRecognizerDirectionDown = 1 << 3,
};

// A quick stroke in one of the permitted directions (right by default).
class UISwipeGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UISwipeGestureRecognizer(Action action = {});
    unsigned direction() const { return direction_; }
    void setDirection(unsigned direction) { direction_ = direction; }
    // A swipe with this velocity (points per second).
    void simulateSwipe(CGPoint velocity);

private:
    unsigned direction_ = UISwipeGestureRecognizerDirectionRight;
};

} // namespace quill::platform::ui
