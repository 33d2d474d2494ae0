#pragma once

#include "platform/ui/UIControls.h"

#include <functional>
#include <memory>
#include <optional>

// The two-handle slider of the margin ruler. Its state (values, bounds, snapping, geometry and
// the three phases of a drag) is `WRRangeSliderState`, which works without a display; the
// control `WRRangeSlider` draws a state and drives it from a pointer drag.
namespace quill::platform::ui {

class WRRangeSliderState {
public:
    // Handle and track sizes of our own artwork, in points.
    static constexpr double HandleWidth = 20;
    static constexpr double HandleHeight = 28;
    static constexpr double TrackHeight = 4;
    // Handles are drawn this far outside their values, beside the text area, not over its edges.
    static constexpr double HandleOutset = 14;
    // A touch this close to a handle's frame still grabs it.
    static constexpr double TouchSlop = 5;

    double lowerValue() const { return lower_; }
    double upperValue() const { return upper_; }
    // Set one value under the snapping and clamping rules; no event.
    void setLowerValue(double value);
    void setUpperValue(double value);
    // Set one or both (NaN leaves a value as it is) and send value-changed; without animation,
    // a call that would change nothing sends nothing.
    void setLowerValueUpperValue(double lower, double upper, bool animated);

    double minimumValue = 0;
    double maximumValue = 0;
    double minimumRange = 0;
    double stepValue = 0;
    bool stepValueContinuously = false;
    bool continuous = true;
    std::optional<double> maxLowerValue;
    std::optional<double> minUpperValue;
    double stepValueInternal() const { return stepInternal_; }

    // The slider's size; set by the control at each layout.
    double width = 0;
    double height = 0;

    // Geometry (points in the slider): the handles' frames (each 14 points outside its value),
    // the track between the value positions (empty when a number is not one), the background.
    CGRect lowerHandleRect() const;
    CGRect upperHandleRect() const;
    CGRect trackRect() const;
    CGRect trackBackgroundRect() const;
    // The value of a handle centred at x (clamped as the setters do; the current value when the
    // slider has no room or no range).
    double lowerValueForCenterX(double x) const;
    double upperValueForCenterX(double x) const;

    // A drag: begin answers whether a handle was grabbed.
    bool beginTracking(double x, double y);
    void continueTracking(double x);
    void endTracking();
    bool lowerHighlighted() const { return lowerOn_; }
    bool upperHighlighted() const { return upperOn_; }

    // Value-changed (to the owner) and a request to draw again (to the control).
    std::function<void()> onValueChanged;
    std::function<void()> onNeedsLayout;

private:
    CGRect handleRect(double value, double outset) const;
    void changed();
    void needsLayout();

    double lower_ = 0;
    double upper_ = 1;
    double stepInternal_ = 0;
    double lowerTouchOffset_ = 0;
    double upperTouchOffset_ = 0;
    bool lowerOn_ = false;
    bool upperOn_ = false;
};

// The control: draws its state (the track background, the track between the values, the two
// handles) and follows a pointer drag through the state's begin, move and end.
class WRRangeSlider : public UIControl {
public:
    explicit WRRangeSlider(CGRect frame = {});
    ~WRRangeSlider() override;
    WRRangeSliderState& state() { return *state_; }
    const std::shared_ptr<WRRangeSliderState>& sharedState() const { return state_; }
    // Draws another state (the editor keeps its ruler's state also without a display).
    void setState(std::shared_ptr<WRRangeSliderState> state);
    double lowerValue() const { return state_->lowerValue(); }
    double upperValue() const { return state_->upperValue(); }

private:
    void bind();
    std::shared_ptr<WRRangeSliderState> state_;
};

} // namespace quill::platform::ui
