#include "platform/kestrin/KDSLocalDirectoryScope.h"

#include "platform/foundation/Files.h"

#include <cstdlib>

namespace quill::platform::kestrin {

namespace fd = quill::platform::foundation;

namespace {

std::optional<std::string> absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

std::optional<fd::URL> folder(const char* name)
{
    auto root = KDSLocalDirectoryScope::dataRootPath();
    if (!root)
        return std::nullopt;
    return fd::URL::fileURLWithPath(fd::stringByAppendingPathComponent(*root, name), true);
}

} // namespace

std::optional<std::string> KDSLocalDirectoryScope::dataRootPath()
{
    if (auto xdg = absoluteVariable("XDG_DATA_HOME"))
        return fd::stringByAppendingPathComponent(*xdg, "quillaria");
    if (auto home = absoluteVariable("HOME"))
        return fd::stringByAppendingPathComponent(*home, ".local/share/quillaria");
    return std::nullopt;
}

std::optional<fd::URL> KDSLocalDirectoryScope::documentDataFolderDirectoryURL() { return folder("DocumentData"); }
std::optional<fd::URL> KDSLocalDirectoryScope::richEditorJSFolderDirectoryURL() { return folder("RichEditor"); }
std::optional<fd::URL> KDSLocalDirectoryScope::documentCustomFontsFolderDirectoryURL() { return folder("Fonts"); }
std::optional<fd::URL> KDSLocalDirectoryScope::userDocumentsDirectoryURL() { return folder("Documents"); }

bool KDSLocalDirectoryScope::ensureDirectory(const fd::URL& url, fd::Error* error)
{
    return fd::createDirectory(url.path(), true, error);
}

std::string bundleResourcesPath()
{
    // A copy of the program whose resources lie elsewhere names their folder.
    if (auto folder = absoluteVariable("QUILLARIA_RESOURCES"))
        return *folder;
    return QUILL_RESOURCES_DIR;
}

std::optional<std::string> pathForResource(const std::string& name, const std::string& extension)
{
    // Resource names are the program's own constants, never outside text; still, a name that
    // is not one plain file name finds nothing.
    std::string file = extension.empty() ? name : name + "." + extension;
    if (file.empty() || file.find('/') != std::string::npos || file.front() == '.')
        return std::nullopt;
    std::string path = fd::stringByAppendingPathComponent(bundleResourcesPath(), file);
    bool isDirectory = false;
    if (!fd::fileExists(path, &isDirectory) || isDirectory)
        return std::nullopt;
    return path;
}

} // namespace quill::platform::kestrin
