#pragma once

#include "platform/kestrin/KUIDocument.h"
#include "platform/ui/UINavigationItem.h"

#include <memory>

namespace quill::platform::kestrin {

// The navigation item of a document's screen: the document's name as the title, the
// framework's close item at the start, and its share and tools items and saving indicator at
// the end. Editors take it as their navigation item and add their own items to it.
class KUIDocumentNavigationItem : public ui::UINavigationItem {
public:
    explicit KUIDocumentNavigationItem(const std::shared_ptr<KUIDocument>& document);
    static std::shared_ptr<KUIDocumentNavigationItem> initWithDocument(const std::shared_ptr<KUIDocument>& document)
    {
        return std::make_shared<KUIDocumentNavigationItem>(document);
    }
};

// The name a document is shown with: its file name, as valid UTF-8.
std::string displayNameForDocument(const KUIDocument& document);

} // namespace quill::platform::kestrin
