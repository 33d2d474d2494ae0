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
    std::string fileType;     // the type identifier of its kind (typeIdentifierForFileName)
    std::optional<std::string> displayedName; // a name shown in place of `name`, when set
    bool selected = false;
    std::optional<KFFileEdit> fileEdit; // the version of the file its browser preview belongs to

    const foundation::URL& url() const { return fileURL; }
    // The name shown in the browser.
    const std::string& name() const { return displayName; }
    void setSelected(bool on) { selected = on; }

    // The item of the file at `path` (which need not exist): its URL, names and type.
    static KDSFileItem itemWithPath(const std::string& path);
};

// The type identifier of a document by its file name's extension (any case): "public.rtf",
// "public.html", "com.velmora.lktext", "com.velmora.lkoutline", "net.daringfireball.markdown",
// "com.corvane.tex", "public.text"; "public.rtf" for any other.
std::string typeIdentifierForFileName(const std::string& name);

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
