/*
 * Wraps a panel controller in a navigation controller of its own, gives it a Done item and
 * presents it as a form sheet. The two panel openers build their controller, pass it on with a
 * Done callback and return the panel to the caller. Dismissal works the other way, climbing from
 * the panel to the container that was presented. The panel view at the end holds on to the
 * controls packed into its GTK layout.
 */
#include "pickers/ToolPanels.h"

#include "pickers/NameGeneratorController.h"
#include "pickers/StatisticsController.h"
#include "platform/kestrin/UIThemes.h"
#include "platform/ui/Localization.h"

namespace quill {

namespace ui = platform::ui;
using platform::kestrin::UIThemes;

std::shared_ptr<ui::UINavigationController> presentToolPanel(ui::UIViewController& presenter,
                                                             std::shared_ptr<ui::UIViewController> panel,
                                                             const std::string& title, std::function<void()> done)
{
    auto doneItem = ui::UIBarButtonItem::initWithBarButtonSystemItem(ui::UIBarButtonSystemItem::Done,
                                                                     [done = std::move(done)](ui::UIBarButtonItem&) {
                                                                         if (done)
                                                                             done();
                                                                     });
    // Tinted text on the themed bar, as the other bar items show (a filled button would put
    // the tint on the tint).
    doneItem->setStyle(ui::UIBarButtonItemStyle::Plain);
    // Read once, so that the Done tint and the sheet's light or dark style agree.
    const bool dark = UIThemes::isDarkTheme();
    doneItem->setTintColor(dark ? platform::graphics::UIColor::whiteColor()
                                : platform::graphics::UIColor::colorWithRed(0.0, 0.478, 1.0));
    panel->navigationItem()->setRightBarButtonItem(doneItem);
    // Must come before the navigation controller is titled, which copies this localised text.
    panel->setTitle(ui::NSLocalizedString(title, ""));

    auto navigation = std::make_shared<ui::UINavigationController>(panel);
    navigation->setTitle(panel->title());
    navigation->setModalPresentationStyle(ui::UIModalPresentationStyle::FormSheet);
    navigation->setModalTransitionStyle(ui::UIModalTransitionStyle::CoverVertical);
    navigation->setOverrideUserInterfaceStyle(dark ? ui::UIUserInterfaceStyle::Dark : ui::UIUserInterfaceStyle::Light);
    presenter.presentViewController(navigation, true, nullptr);
    return navigation;
}

// Does nothing when neither the panel nor any of its parents was presented.
void dismissToolPanel(ui::UIViewController& panel)
{
    // The panel is the root of what was presented: the dismissal goes to the controller that
    // its presented container came from.
    for (ui::UIViewController* controller = &panel; controller; controller = controller->parentViewController()) {
        if (controller->presentingViewController()) {
            controller->dismissViewControllerAnimated(true, nullptr);
            return;
        }
    }
}

std::shared_ptr<StatisticsController> presentStatistics(ui::UIViewController& presenter, std::string documentText)
{
    auto panel = std::make_shared<StatisticsController>();
    panel->setDocumentText(std::move(documentText));
    // The Done item hangs on the panel's own navigation item, so a shared pointer in its callback
    // would make the panel keep itself alive.
    std::weak_ptr<StatisticsController> weak = panel;
    presentToolPanel(presenter, panel, "Statistics", [weak] {
        if (auto panel = weak.lock())
            panel->dismissPanel();
    });
    return panel;
}

std::shared_ptr<NameGeneratorController> presentNameGenerator(ui::UIViewController& presenter)
{
    auto panel = std::make_shared<NameGeneratorController>();
    // Weak for the same reason as in `presentStatistics`; once the panel is gone, Done does
    // nothing.
    std::weak_ptr<NameGeneratorController> weak = panel;
    presentToolPanel(presenter, panel, "Name Generator", [weak] {
        if (auto panel = weak.lock())
            panel->dismissPanel();
    });
    return panel;
}

// ---- ToolPanelView

ToolPanelView::ToolPanelView(GtkWidget* content)
{
    setContentWidget(content);
}

// The caller packs the returned widget. The view behind it stays in `hosted_` until this panel
// view is destroyed, as nothing is taken out earlier.
GtkWidget* ToolPanelView::host(const std::shared_ptr<ui::UIView>& view)
{
    view->setHostResponder(this);
    hosted_.push_back(view);
    return view->widget();
}

} // namespace quill
