#pragma once

#include "export/ExportSources.h"

#include <set>

namespace quill {

// The document as a zipped RTFD folder ("<name>.rtfd/TXT.rtf" and the pictures TXT.rtf names)
// in a folder of its own in the temporary folder; the zip's path, or nothing with the reason.
std::optional<std::string> documentPicker_RTFDURLForFileItem(const KDSFileItem& item, platform::foundation::Error* error);

// The picture files an RTFD text names: each picture attachment's file, by its full path.
std::set<std::string> picturesNamedBy(const platform::foundation::AttributedString& text);

} // namespace quill
