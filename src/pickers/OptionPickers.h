#pragma once

#include "platform/ui/UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The option pickers: short lists of commands and values in popovers, each reporting the tapped
// row to the open editor. A picker never runs the command and never closes itself.
namespace quill {

enum class OptionPickerKind { Tools, MagicCursor, MiscTools, FontSize, Other, Image, Align, Replace };

struct OptionPickerSpec {
    const char* className;
    double width;
    double height;
    bool centred;
};
const OptionPickerSpec& optionPickerSpec(OptionPickerKind kind);

// The rows' labels in row order, localised (the font sizes as they stand). The tools picker's
// toggle rows follow their settings; `speaking` answers whether the page reads aloud.
std::vector<std::string> optionPickerLabels(OptionPickerKind kind, const std::function<bool()>& speaking = nullptr);
// The tools code a row of the tools picker sends; nothing for row 11, which asks for the
// page-number toggle instead.
std::optional<long> toolsCodeForRow(std::size_t row);

// One picker: a list of its labels in a popover (arrow down, the picker's size); a tap reports
// the row index and its label (the font-size picker's argument).
class OptionPickerController : public platform::ui::UIViewController {
public:
    using Tapped = std::function<void(std::size_t row, const std::string& label)>;
    OptionPickerController(OptionPickerKind kind, Tapped tapped, std::function<bool()> speaking = nullptr);

    OptionPickerKind kind() const { return kind_; }
    const std::vector<std::string>& options() const { return options_; }
    // A tap on a row, as a person's click gives it; rows out of range do nothing.
    void tapRow(std::size_t row);
    // Forgets its delegate: later taps do nothing.
    void clearDelegate() { tapped_ = nullptr; }
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void fill();
    OptionPickerKind kind_;
    Tapped tapped_;
    std::function<bool()> speaking_;
    std::vector<std::string> options_;
    GtkWidget* list_ = nullptr;
};

// Shows a picker as a popover pointing down at `sourceView`'s rectangle, from `presenter`.
std::shared_ptr<OptionPickerController> presentOptionPicker(platform::ui::UIViewController& presenter, OptionPickerKind kind,
                                                            OptionPickerController::Tapped tapped,
                                                            const std::shared_ptr<platform::ui::UIView>& sourceView = nullptr,
                                                            std::function<bool()> speaking = nullptr);

} // namespace quill
