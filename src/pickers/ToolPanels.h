#pragma once

#include "platform/ui/UINavigationController.h"
#include "platform/ui/UIView.h"
#include "platform/ui/UIViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quill {

class NameGeneratorController;
class StatisticsController;

// Shows a tool panel as the editors do: the panel is the root of a navigation controller
// presented as a form sheet with the cover-vertical transition, titled `title` (localised
// here), with the system Done item on the right that runs `done` (the panel's `dismissPanel`);
// dark when the theme is, the Done item white in the dark theme and system blue otherwise.
// Presented animated from `presenter`; answers the navigation controller.
std::shared_ptr<platform::ui::UINavigationController> presentToolPanel(platform::ui::UIViewController& presenter,
                                                                       std::shared_ptr<platform::ui::UIViewController> panel,
                                                                       const std::string& title,
                                                                       std::function<void()> done);

// The statistics panel of `documentText` (UTF-8), titled "Statistics", and the name
// generator, titled "Name Generator", each shown with `presentToolPanel`. The editors' tools
// call these: the Markdown editor with the plain-text form of its text, the web editors with
// the page's text or selection.
std::shared_ptr<StatisticsController> presentStatistics(platform::ui::UIViewController& presenter, std::string documentText);
std::shared_ptr<NameGeneratorController> presentNameGenerator(platform::ui::UIViewController& presenter);

// Dismisses a panel shown with `presentToolPanel`, animated.
void dismissToolPanel(platform::ui::UIViewController& panel);

// The view of a panel built in code: a GTK layout, into which the panel's controls (views) are
// packed with `host`, which keeps them and puts them in this view's responder chain.
class ToolPanelView : public platform::ui::UIView {
public:
    explicit ToolPanelView(GtkWidget* content);
    GtkWidget* host(const std::shared_ptr<platform::ui::UIView>& view);

private:
    std::vector<std::shared_ptr<platform::ui::UIView>> hosted_;
};

} // namespace quill
