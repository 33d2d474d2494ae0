#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/URL.h"

#include <optional>
#include <string>

namespace quill::platform::kestrin {

// The application's folders in the user's data folder: "$XDG_DATA_HOME/quillaria/" when
// XDG_DATA_HOME is an absolute path, else "$HOME/.local/share/quillaria/". Every answer is
// nothing when neither variable gives an absolute path. The folders are not created here.
class KDSLocalDirectoryScope {
public:
    static std::optional<std::string> dataRootPath();

    // Per-document data (pictures of a document live in a folder named after it).
    static std::optional<foundation::URL> documentDataFolderDirectoryURL();
    // Holds "js/richEditor", the editing pages' scripts.
    static std::optional<foundation::URL> richEditorJSFolderDirectoryURL();
    // Holds "CustomFonts", the fonts the user installed.
    static std::optional<foundation::URL> documentCustomFontsFolderDirectoryURL();
    // The user's documents.
    static std::optional<foundation::URL> userDocumentsDirectoryURL();

    // Creates the folder of `url` with its parents; true when it exists afterwards.
    static bool ensureDirectory(const foundation::URL& url, foundation::Error* error);
};

// The application bundle's resources ("empty.pencilnote", "EmptyPDF.pdf", ...).
// The path of resource `name`.`extension`, when it is there.
std::optional<std::string> pathForResource(const std::string& name, const std::string& extension);
// The bundle's resource folder: $QUILLARIA_RESOURCES when that is an absolute path, else the
// folder the program was built with.
std::string bundleResourcesPath();

} // namespace quill::platform::kestrin
