#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <string>
#include <vector>

namespace quill::platform::kestrin {

// A folder taken whole into an archive under a name of its own (its preferred file name).
struct KUIFileWrapper {
    std::string path;
    std::string preferredFilename;

    // The wrapper of the folder at `path`, named after it; nothing when it is no folder.
    static std::optional<KUIFileWrapper> directoryWrapperWithPath(const std::string& path, foundation::Error* error);
};

// Zip archives of folders. Only regular files and folders go in: symbolic links are never
// followed and are left out. Names are stored as UTF-8, files compressed with DEFLATE.
class KUIZipArchive {
public:
    // A new archive at `path` holding each wrapper's folder under its preferred name. Refuses
    // an existing file at `path`; a failed archive is removed.
    static bool createZipFile(const std::string& path, const std::vector<KUIFileWrapper>& fileWrappers,
                              foundation::Error* error);
    // Adds to the existing archive at `path` the contents of each folder, under the folder's
    // own name ("OPS/chapter.xhtml"). The entries already there are copied as they are (the
    // first stays first, stored entries stay stored). On failure the archive is left unchanged.
    static bool createAppendZipFile(const std::string& path, const std::vector<std::string>& folderPaths,
                                    foundation::Error* error);
};

} // namespace quill::platform::kestrin
