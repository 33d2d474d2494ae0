/*
 * Builds a document screen's navigation item from the file's display name and the bar items the
 * application controller keeps for that document; without a document or a controller it gets no
 * bar items, and without a document its title is empty.
 */
#include "platform/kestrin/KUIDocumentNavigationItem.h"

#include "platform/kestrin/KDSFileItem.h"
#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/ui/Toolkit.h"


namespace quill::platform::kestrin {

std::string displayNameForDocument(const KUIDocument& document)
{
    return displayNameForFileName(document.fileURL().lastPathComponent());
}

KUIDocumentNavigationItem::KUIDocumentNavigationItem(const std::shared_ptr<KUIDocument>& document)
    : ui::UINavigationItem(document ? displayNameForDocument(*document) : std::string())
{
    KUIDocumentAppController* controller = KUIDocumentAppController::controller();
    if (!controller || !document)
        return;
    const KUIDocumentBarItems& items = controller->barItemsForDocument(document.get());
    setLeftBarButtonItem(items.close);
    std::vector<std::shared_ptr<ui::UIBarButtonItem>> right = {items.tools, items.share};
    // The indicator's view is a widget, so it is added only once the toolkit runs.
    if (ui::isToolkitInitialized())
        right.push_back(ui::UIBarButtonItem::initWithCustomView(items.savingIndicator->view()));
    setRightBarButtonItems(std::move(right));
}

} // namespace quill::platform::kestrin
