#pragma once

#include "platform/graphics/UIColor.h"
#include "platform/ui/UIControls.h"

#include <cstdint>
#include <optional>
#include <string>

#include <cairo.h>

// The text-style popover's own controls: a two-half stepper (upper half up, lower half down)
// drawn as one block with its value, and a colour swatch. Main thread only.
namespace quill {

class UpDownControlBase : public platform::ui::UIControl {
public:
    // A press at height `y` of the bounds: the upper half aims up, the lower half down. A press
    // on a half that would pass its end is refused (false).
    bool touchBegan(double y);
    void touchMoved(bool inside);
    // A release: inside the bounds it makes one step and sends the value-changed event.
    void touchEnded(bool inside);
    void touchCancelled();
    // A person's quick tap on one half.
    bool tapUpperHalf();
    bool tapLowerHalf();

    bool canStepUp() const { return current() < maximum(); }
    bool canStepDown() const { return current() > minimum(); }
    bool isTouchSelected() const { return selected_; }
    // Asks the control to draw itself again (an owner that sets a value in code calls it).
    void setNeedsDisplay();
    // The control's picture at the size given (for tests of the drawing and the owner's look).
    void draw(cairo_t* cr, double width, double height);

protected:
    UpDownControlBase();
    virtual double current() const = 0;
    virtual double minimum() const = 0;
    virtual double maximum() const = 0;
    // One step up or down (already known to be possible).
    virtual void step(bool up) = 0;
    virtual std::string valueText() const = 0;
    virtual double valueFontSize() const = 0;
    virtual const char* unit() const = 0;

private:
    bool selected_ = false;
    bool topHalfSelected_ = false;
    bool touchNeedsDisplay_ = false;
};

// Whole numbers, step 1, shown "%ld" with the unit "pt".
class CMUpDownControl : public UpDownControlBase {
public:
    std::int64_t value = 0;
    std::int64_t minimumAllowedValue = 0;
    std::int64_t maximumAllowedValue = 0;

protected:
    double current() const override { return static_cast<double>(value); }
    double minimum() const override { return static_cast<double>(minimumAllowedValue); }
    double maximum() const override { return static_cast<double>(maximumAllowedValue); }
    void step(bool up) override;
    std::string valueText() const override;
    double valueFontSize() const override { return 36; }
    const char* unit() const override { return "pt"; }
};

// Decimals, step 0.1 (kept within the range), shown "%.2f".
class CMUpDownControlFloat : public UpDownControlBase {
public:
    double valueLS = 0;
    double minimumAllowedValue = 0;
    double maximumAllowedValue = 0;

protected:
    double current() const override { return valueLS; }
    double minimum() const override { return minimumAllowedValue; }
    double maximum() const override { return maximumAllowedValue; }
    void step(bool up) override;
    std::string valueText() const override;
    double valueFontSize() const override { return 32; }
    const char* unit() const override { return ""; }
};

// A rounded block of one colour (black when it has none) with a grey outline.
class CMColourBlockView : public platform::ui::UIView {
public:
    CMColourBlockView();
    const std::optional<platform::graphics::UIColor>& colour() const { return colour_; }
    void setColour(std::optional<platform::graphics::UIColor> colour);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);
    void draw(cairo_t* cr, double width, double height) const;

private:
    std::optional<platform::graphics::UIColor> colour_;
    double cornerRadius_ = 0;
};

} // namespace quill
