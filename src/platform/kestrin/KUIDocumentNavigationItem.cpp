#include "platform/kestrin/KUIDocumentNavigationItem.h"

#include "platform/kestrin/KUIDocumentAppController.h"
#include "platform/ui/Toolkit.h"

#include <glib.h>

namespace quill::platform::kestrin {

std::string displayNameForDocument(const KUIDocument& document)
{
    std::string name = document.fileURL().lastPathComponent();
    if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr))
        return name;
    char* valid = g_utf8_make_valid(name.data(), static_cast<gssize>(name.size()));
    std::string shown = valid;
    g_free(valid);
    return shown;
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
    if (ui::isToolkitInitialized())
        right.push_back(ui::UIBarButtonItem::initWithCustomView(items.savingIndicator->view()));
    setRightBarButtonItems(std::move(right));
}

} // namespace quill::platform::kestrin
