#include "document/PSCApplication.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIAppController.h"
#include "platform/kestrin/KUIProgressHUD.h"
#include "platform/kestrin/KestrinGlobals.h"

namespace quill {

namespace kestrin = quill::platform::kestrin;
namespace fd = quill::platform::foundation;

void PSCApplication::sendEvent(const kestrin::UIEvent& event)
{
    if (!event.touches.empty() && event.touches.front().view) {
        auto window = event.touches.front().view->window();
        // Only the application's own windows, never the keyboard's.
        if (window && (window->className() == "UIWindow" || window->className() == "KUITouchDisplayWindow") &&
            !window->isKindOfClass("UITextEffectsWindow"))
            kestrin::setCurrentWorkingWindow(window);
    }
    auto current = kestrin::currentWorkingWindow();
    kestrin::KUIProgressHUD::setCurrentWindow(current);
    if (auto controller = kestrin::KUIAppController::controller())
        controller->setCurrentWindow(current);

    UIApplication::sendEvent(event);

    if (event.type != kestrin::UIEventType::Touches)
        return;
    auto& center = fd::NotificationCenter::defaultCenter();
    for (const auto& touch : event.touches) {
        if (touch.view && touch.view->isKindOfClass("UITextView"))
            center.postNotification(kestrin::UITextViewPDFNoteAnnotationChangedNotification, touch.view.get());
        if (touch.type == kestrin::UITouchType::Pencil && touch.phase == kestrin::UITouchPhase::Began) {
            if (!kestrin::isApplePencilDetected())
                center.postNotification(kestrin::ApplePencilDetectionChangedNotification);
            kestrin::setIsApplePencilDetected(true);
        }
    }
}

} // namespace quill
