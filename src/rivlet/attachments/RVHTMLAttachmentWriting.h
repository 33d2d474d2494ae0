#pragma once

#include "platform/foundation/AttributedString.h"
#include "rivlet/attachments/RVFolders.h"

#include <cstdint>
#include <optional>
#include <string>

// How the HTML writer writes the attachment of one run: footnotes, comments and images in the
// form the writer run asks for. Used by the writer only.
namespace quill {

struct HTMLAttachmentContext {
    std::string fileName; // the document's file name; names the image folder
    std::optional<RVFolders> folders; // where picture files are; each picture's own when absent
    bool forPrint = false;
    bool forEPub = false;
    std::int64_t nextFootnoteNumber = 1; // counts the footnotes of one writer run from 1
};

// The HTML of the attachment `value` (the run's NSAttachmentAttributeName value); empty for a
// comment in the print and ePub forms and for kinds the writer does not write.
std::string attachmentHTML(const platform::foundation::AttributeValue& value,
                           const platform::foundation::AttributeDictionary& runAttributes,
                           HTMLAttachmentContext& context);

} // namespace quill
