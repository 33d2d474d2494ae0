#pragma once

// The framework's record of a document open in a window (inside KUIDocumentAppController).

#include "platform/foundation/NotificationCenter.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/ui/UIWindow.h"

namespace quill::platform::kestrin {

struct KUIDocumentAppController::OpenDocument {
    std::shared_ptr<KUIDocument> document;
    KUIDocumentBarItems items;
    std::shared_ptr<ui::UIWindow> window;
    std::shared_ptr<ui::UIViewController> presented;
    bool closing = false;
    foundation::ObserverToken saveBegan;
    foundation::ObserverToken saveEnded;

    ~OpenDocument()
    {
        auto& center = foundation::NotificationCenter::defaultCenter();
        center.removeObserver(saveBegan);
        center.removeObserver(saveEnded);
    }
};

// Bar items for one document's screen.
KUIDocumentBarItems makeDocumentBarItems();

} // namespace quill::platform::kestrin
