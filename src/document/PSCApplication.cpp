/*
 * Records the window in use before an event is dispatched, and reports text view touches and the
 * pencil afterwards. The window goes from the first touch's view to the working-window global, and
 * from there to the progress HUD and the app controller, so that handlers run during the dispatch
 * find it current. Notifications are posted for touch events only.
 */
#include "document/PSCApplication.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIAppController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KUITouchDisplayWindow.h"
#include "platform/kestrin/KestrinGlobals.h"
#include "platform/ui/UITextEffectsWindow.h"
#include "platform/ui/UITextView.h"

#include <typeinfo>

namespace quill {

namespace kestrin = quill::platform::kestrin;
namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;

void PSCApplication::sendEvent(const ui::UIEvent& event)
{
    if (!event.touches.empty() && event.touches.front().view) {
        ui::UIWindow* window = event.touches.front().view->window();
        // Only the application's own windows (exactly of those classes), never the keyboard's.
        if (window && (typeid(*window) == typeid(ui::UIWindow) || typeid(*window) == typeid(kestrin::KUITouchDisplayWindow)) &&
            !dynamic_cast<ui::UITextEffectsWindow*>(window))
            kestrin::setCurrentWorkingWindow(std::dynamic_pointer_cast<ui::UIWindow>(window->weak_from_this().lock()));
    }
    // Read back from the global, so an event without a usable touch passes on the window recorded
    // earlier.
    auto current = kestrin::currentWorkingWindow();
    kestrin::KUIProgressHUD::setCurrentWindow(current);
    if (auto controller = kestrin::KUIAppController::controller())
        controller->setCurrentWindow(current);

    UIApplication::sendEvent(event);

    if (event.type != ui::UIEventType::Touches)
        return;
    auto& center = fd::NotificationCenter::defaultCenter();
    for (const auto& touch : event.touches) {
        if (dynamic_cast<ui::UITextView*>(touch.view.get()))
            center.postNotification(kestrin::UITextViewPDFNoteAnnotationChangedNotification, touch.view.get());
        if (touch.type == ui::UITouchType::Pencil && touch.phase == ui::UITouchPhase::Began) {
            // The flag is tested before it is set, so further pencil touches post nothing while it
            // stays on.
            if (!kestrin::isApplePencilDetected())
                center.postNotification(kestrin::ApplePencilDetectionChangedNotification);
            kestrin::setIsApplePencilDetected(true);
        }
    }
}

} // namespace quill
