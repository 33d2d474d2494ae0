#pragma once

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"
#include "platform/kestrin/KUIDocumentPreview.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

// A file of a folder the document browser lists.
struct KDSFileItem {
    foundation::URL fileURL;
    std::string fileName;    // the name's bytes as the file system has them
    std::string displayName; // the same as valid UTF-8 (bytes that are not become U+FFFD)
    foundation::Date modificationDate;
    std::uint64_t size = 0;
    bool isDirectory = false; // a folder named like a document: listed, but it cannot be opened

    const foundation::URL& url() const { return fileURL; }

    // The version of the file its browser preview belongs to.
    std::optional<KFFileEdit> fileEdit;
};

// A file name as it is shown: the same when it is valid UTF-8, else with U+FFFD in place of
// each byte that is not.
std::string displayNameForFileName(const std::string& name);

// Whether a file name's extension is that of a kind of document the application reads and
// edits (rtf, html, lktext, lkoutline, md, markdown, tex, txt; any case).
bool isDocumentFileName(const std::string& name);

// The documents in `folderPath`: files with a document extension, and folders named like one,
// newest first (then by name); hidden names are left out. Reads the folder and the items'
// attributes and changes nothing. Nothing, with the reason, when the folder cannot be read.
std::optional<std::vector<KDSFileItem>> documentsInFolder(const std::string& folderPath, foundation::Error* error);

} // namespace quill::platform::kestrin
