#pragma once

#include "platform/ui/UITextField.h"
#include "platform/ui/UIViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _AdwMessageDialog AdwMessageDialog;

namespace quill::platform::ui {

enum class UIAlertActionStyle { Default, Cancel, Destructive };
enum class UIAlertControllerStyle { ActionSheet, Alert };

class UIAlertAction {
public:
    using Handler = std::function<void(UIAlertAction&)>;

    static std::shared_ptr<UIAlertAction> actionWithTitle(std::string title, UIAlertActionStyle style, Handler handler);

    const std::string& title() const { return title_; }
    UIAlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    UIAlertAction(std::string title, UIAlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler))
    {
    }

private:
    friend class UIAlertController;
    std::string title_;
    UIAlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

// An alert or action sheet shown as an AdwMessageDialog over the presenter's window: title
// and message (plain text), buttons for the actions (destructive ones red; the preferred one,
// or the only default one, suggested and taken by Enter; the cancel one taken by Escape), at
// most one text field. Choosing an action dismisses the alert, then runs the action's handler.
class UIAlertController : public UIViewController {
public:
    static std::shared_ptr<UIAlertController> alertControllerWithTitle(std::string title, std::string message,
                                                                       UIAlertControllerStyle style);
    UIAlertController(std::string title, std::string message, UIAlertControllerStyle style);
    ~UIAlertController() override;

    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    UIAlertControllerStyle preferredStyle() const { return style_; }
    void addAction(std::shared_ptr<UIAlertAction> action);
    const std::vector<std::shared_ptr<UIAlertAction>>& actions() const { return actions_; }
    const std::shared_ptr<UIAlertAction>& preferredAction() const { return preferred_; }
    void setPreferredAction(std::shared_ptr<UIAlertAction> action) { preferred_ = std::move(action); }
    // Adds the text field (one: a second call configures the same field).
    void addTextFieldWithConfigurationHandler(const std::function<void(UITextField&)>& configure);
    const std::vector<std::shared_ptr<UITextField>>& textFields() const { return textFields_; }

    // The dialog while it is shown.
    AdwMessageDialog* dialog() const { return dialog_; }
    // Chooses an action as a click on its button does (through the dialog's response). False
    // when the alert is not shown or has no such enabled action.
    bool chooseAction(const std::string& title);
    bool chooseActionAtIndex(std::size_t index);

protected:
    void showPresentation(UIViewController& presenter, bool animated) override;
    void hidePresentation(bool animated) override;

private:
    void responded(const std::string& response);

    std::string message_;
    UIAlertControllerStyle style_;
    std::vector<std::shared_ptr<UIAlertAction>> actions_;
    std::shared_ptr<UIAlertAction> preferred_;
    std::vector<std::shared_ptr<UITextField>> textFields_;
    AdwMessageDialog* dialog_ = nullptr;
};

} // namespace quill::platform::ui
