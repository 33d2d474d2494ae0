/*
 * Builds the paths of the application's data folders and passes resource lookups on to the
 * foundation layer. The folder URLs all hang off dataRootPath through one helper, so they are
 * present or missing together. Asking for one does not create it; ensureDirectory does that.
 */
#include "platform/kestrin/KDSLocalDirectoryScope.h"

#include "platform/foundation/ApplicationFolders.h"
#include "platform/foundation/Files.h"

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

// Joins the name to the data root, looked up on each call, and marks the URL as a directory.
// Without a root the answer is empty, which callers must check.
std::optional<fd::URL> folder(const char* name)
{
    auto root = KDSLocalDirectoryScope::dataRootPath();
    if (!root)
        return std::nullopt;
    return fd::URL::fileURLWithPath(fd::stringByAppendingPathComponent(*root, name), true);
}

} // namespace

std::optional<std::string> KDSLocalDirectoryScope::dataRootPath() { return fd::applicationDataRoot(); }

std::optional<fd::URL> KDSLocalDirectoryScope::documentDataFolderDirectoryURL() { return folder("DocumentData"); }
std::optional<fd::URL> KDSLocalDirectoryScope::richEditorJSFolderDirectoryURL() { return folder("RichEditor"); }
std::optional<fd::URL> KDSLocalDirectoryScope::documentCustomFontsFolderDirectoryURL() { return folder("Fonts"); }
std::optional<fd::URL> KDSLocalDirectoryScope::userDocumentsDirectoryURL() { return folder("Documents"); }

bool KDSLocalDirectoryScope::ensureDirectory(const fd::URL& url, fd::Error* error)
{
    return fd::createDirectory(url.path(), true, error);
}

std::string bundleResourcesPath() { return fd::applicationResourcesPath(); }

std::optional<std::string> pathForResource(const std::string& name, const std::string& extension)
{
    return fd::pathForApplicationResource(name, extension);
}

} // namespace quill::platform::kestrin
