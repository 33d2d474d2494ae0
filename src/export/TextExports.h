#pragma once

#include "export/ExportSources.h"

// The HTML and plain-text exports of the document browser.
namespace quill {

// UTF-8 bytes of the document as HTML; an RTF document's HTML has its other characters as
// entities.
std::optional<platform::foundation::Data> documentPicker_HTMLDataForFileItem(const KDSFileItem& item,
                                                                             platform::foundation::Error* error);
// The document as an HTML string (HTML and LK files from their own source).
std::optional<std::string> documentPicker_HTMLStringForFileItem(const KDSFileItem& item, platform::foundation::Error* error);
// UTF-8 bytes of the document as plain text.
std::optional<platform::foundation::Data> documentPicker_TXTDataForFileItem(const KDSFileItem& item,
                                                                            platform::foundation::Error* error);

// The plain text of HTML as the HTML importer reads it (attachments left out); empty HTML
// gives empty text.
std::string plainTextOfHTML(std::string_view html);

} // namespace quill
