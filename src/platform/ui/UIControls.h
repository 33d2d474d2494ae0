#pragma once

#include "platform/ui/UIBarButtonItem.h"
#include "platform/ui/UIView.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Labels, buttons and the other controls: views whose content is a GTK control. Text is
// always plain text (never Pango markup). Changes made in code do not send actions; changes
// made by a person (or by the GTK control's own signals, as the tests drive them) do.

namespace quill::platform::ui {

enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventPrimaryActionTriggered = 1 << 13,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
};

enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};

enum class NSTextAlignment { Left, Center, Right, Justified, Natural };

class UIControl : public UIView {
public:
    using Action = std::function<void(UIControl&)>;

    void addTarget(Action action, unsigned events);
    void removeAllTargets() { targets_.clear(); }
    void sendActionsForControlEvents(unsigned events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted) { highlighted_ = highlighted; }
    unsigned state() const;

protected:
    explicit UIControl(CGRect frame) : UIView(frame) {}

private:
    std::vector<std::pair<unsigned, Action>> targets_;
    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
};

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = {});
    const std::string& text() const { return text_; }
    void setText(std::string text);
    void setTextColor(const graphics::UIColor& color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment alignment);
    // 0: as many lines as the text needs (wrapped); 1: one line, cut off with an ellipsis.
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    GtkLabel* label() const { return GTK_LABEL(contentWidget()); }

private:
    std::string text_;
    NSTextAlignment alignment_ = NSTextAlignment::Natural;
    int lines_ = 1;
    GtkCssProvider* colorProvider_ = nullptr;
};

// A push button with a title per state (normal, highlighted, disabled, selected) and an
// optional symbol image; a selected button shows pressed in.
class UIButton : public UIControl {
public:
    explicit UIButton(CGRect frame = {});
    ~UIButton() override;
    void setTitle(std::string title, unsigned state = UIControlStateNormal);
    // The title for the state, falling back to the normal state's.
    std::string titleForState(unsigned state) const;
    std::string currentTitle() const { return titleForState(state()); }
    void setImage(std::string symbol, unsigned state = UIControlStateNormal);
    void setEnabled(bool enabled) override;
    void setSelected(bool selected) override;
    void setHighlighted(bool highlighted) override;
    // Clicks the GTK button (as a person's click does).
    void press();

private:
    void refresh();

    std::map<unsigned, std::string> titles_;
    std::map<unsigned, std::string> images_;
    bool syncing_ = false;
};

class UISegmentedControl : public UIControl {
public:
    explicit UISegmentedControl(std::vector<std::string> items);
    std::size_t numberOfSegments() const { return buttons_.size(); }
    std::string titleForSegmentAtIndex(std::size_t index) const;
    void setTitle(std::string title, std::size_t segment);
    // -1 when none is selected.
    long selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(long index);
    void setEnabled(bool enabled, std::size_t segment);
    // Chooses a segment as a person's click does (sends value changed).
    void pressSegment(std::size_t index);

private:
    std::vector<GtkWidget*> buttons_;
    std::vector<std::string> titles_;
    long selected_ = -1;
    bool syncing_ = false;
};

class UISwitch : public UIControl {
public:
    explicit UISwitch(CGRect frame = {});
    bool isOn() const;
    void setOn(bool on, bool animated = false);

private:
    bool syncing_ = false;
};

class UISlider : public UIControl {
public:
    explicit UISlider(CGRect frame = {});
    double value() const;
    void setValue(double value, bool animated = false);
    double minimumValue() const;
    void setMinimumValue(double value);
    double maximumValue() const;
    void setMaximumValue(double value);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

private:
    bool syncing_ = false;
    bool continuous_ = true;
};

class UIStepper : public UIControl {
public:
    explicit UIStepper(CGRect frame = {});
    double value() const;
    void setValue(double value);
    double minimumValue() const;
    void setMinimumValue(double value);
    double maximumValue() const;
    void setMaximumValue(double value);
    double stepValue() const;
    void setStepValue(double step);
    bool wraps() const;
    void setWraps(bool wraps);
    // One step up or down, as the control's buttons do.
    void increment();
    void decrement();

private:
    bool syncing_ = false;
};

class UIActivityIndicatorView : public UIView {
public:
    explicit UIActivityIndicatorView(CGRect frame = {});
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    bool hidesWhenStopped() const { return hidesWhenStopped_; }
    void setHidesWhenStopped(bool hides);

private:
    bool hidesWhenStopped_ = true;
};

class UIImageView : public UIView {
public:
    explicit UIImageView(std::shared_ptr<const graphics::UIImage> image = nullptr);
    const std::shared_ptr<const graphics::UIImage>& image() const { return image_; }
    void setImage(std::shared_ptr<const graphics::UIImage> image);

private:
    std::shared_ptr<const graphics::UIImage> image_;
};

// A row of bar button items (the editor's tool rows, a navigation controller's toolbar, the
// key rows under an editor).
class UIToolbar : public UIView {
public:
    explicit UIToolbar(CGRect frame = {});
    ~UIToolbar() override;
    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> items_;
};

} // namespace quill::platform::ui
