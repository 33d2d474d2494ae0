#pragma once

#include "platform/ui/UIControls.h"
#include "platform/ui/UIMenu.h"
#include "platform/ui/UIView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

// One entry of a popover option list: a title and what choosing it does.
class KUIMenuOption {
public:
    using Action = std::function<void()>;
    static std::shared_ptr<KUIMenuOption> optionWithTitle(std::string title, std::string image, Action action);

    const std::string& title() const { return title_; }
    const std::string& image() const { return image_; }
    void perform() const
    {
        if (action_)
            action_();
    }

    KUIMenuOption(std::string title, std::string image, Action action)
        : title_(std::move(title)), image_(std::move(image)), action_(std::move(action))
    {
    }

private:
    std::string title_;
    std::string image_;
    Action action_;
};

// A small list of options in a popover, pointing at a rectangle of a view: a GMenu in a
// GtkPopoverMenu, one GAction per option under its title. Choosing an option runs its action
// once and closes the list; a click outside closes it. Titles are plain text. Main thread only.
class KUIMenuController : public std::enable_shared_from_this<KUIMenuController> {
public:
    KUIMenuController() = default;
    ~KUIMenuController();
    KUIMenuController(const KUIMenuController&) = delete;
    KUIMenuController& operator=(const KUIMenuController&) = delete;

    const std::vector<std::shared_ptr<KUIMenuOption>>& topOptions() const { return options_; }
    void setTopOptions(std::vector<std::shared_ptr<KUIMenuOption>> options) { options_ = std::move(options); }
    bool sizesToOptionWidth() const { return sizesToOptionWidth_; }
    void setSizesToOptionWidth(bool sizes) { sizesToOptionWidth_ = sizes; }
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    ui::NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(ui::NSTextAlignment alignment) { alignment_ = alignment; }
    // Run when the list closes, whether an option was chosen or not.
    void setDidFinish(std::function<void()> finish) { didFinish_ = std::move(finish); }

    // Shows the list pointing at `rect` (in `view`'s coordinates), below it where there is room.
    void presentFromView(ui::UIView& view, ui::CGRect rect);
    void dismiss();
    bool isVisible() const;

    GtkPopover* popover() const { return popover_; }
    GActionGroup* actionGroup() const { return binding_ ? binding_->actionGroup() : nullptr; }
    // The GAction of an option ("a0", "a1", ... in option order), for tests and key bindings.
    std::string actionNameForOption(std::size_t index) const;
    // Chooses the option with this title as a click does; false when there is none.
    bool chooseOptionWithTitle(const std::string& title);

private:
    void closed();

    std::vector<std::shared_ptr<KUIMenuOption>> options_;
    bool sizesToOptionWidth_ = false;
    std::string title_;
    ui::NSTextAlignment alignment_ = ui::NSTextAlignment::Natural;
    std::function<void()> didFinish_;
    std::unique_ptr<ui::GMenuBinding> binding_;
    GtkPopover* popover_ = nullptr;
};

} // namespace quill::platform::kestrin
