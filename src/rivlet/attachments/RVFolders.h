#pragma once

#include <string>

namespace quill {

// The folders the converters read pictures from and keep them in: the document data folder (a
// folder of it per document holds that document's pictures) and the application's resources
// (list bullets and other named images). An empty path is no folder: nothing is read from it.
struct RVFolders {
    std::string documentData;
    std::string resources;

    // The user's document data folder and the application's resources, as the environment
    // gives them: what a conversion uses when its caller names no folders.
    static RVFolders standard();

    friend bool operator==(const RVFolders&, const RVFolders&) = default;
};

} // namespace quill
