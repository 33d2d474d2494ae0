#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <string_view>

namespace quill {

// A new folder of its own for one export in the temporary folder ("quillaria-KIND-XXXXXX"),
// so that exports never share or overwrite each other's files.
std::optional<std::string> makeExportFolder(std::string_view kind, platform::foundation::Error* error);

// The file name an export gives a document's result: the item's name without its extension,
// through the file-name escaper, with `extension` added (".pdf", ".rtfd", ".epub").
std::string exportFileName(std::string_view name, std::string_view extension);

// Deletes, one by one, the entries of `folder` (the temporary folder) made more than 48 hours
// before `now`: by their creation time where the file system keeps one, else their
// modification time. "DocumentPreviews" and names ending in ".rtf" or ".RTF" are kept; links
// are removed as links, never followed; nothing outside the folder is touched. Answers how
// many entries were removed.
int removeOldTemporaryFiles(const std::string& folder, platform::foundation::Date now);

} // namespace quill
