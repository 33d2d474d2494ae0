#include "platform/foundation/ApplicationFolders.h"

#include "platform/foundation/Files.h"
#include "platform/foundation/URL.h"

#include <cstdlib>

namespace quill::platform::foundation {

namespace {

std::optional<std::string> absoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::optional<std::string> applicationDataRoot()
{
    if (auto xdg = absoluteVariable("XDG_DATA_HOME"))
        return stringByAppendingPathComponent(*xdg, "quillaria");
    if (auto home = absoluteVariable("HOME"))
        return stringByAppendingPathComponent(*home, ".local/share/quillaria");
    return std::nullopt;
}

std::string applicationResourcesPath()
{
    // A copy of the program whose resources lie elsewhere names their folder.
    if (auto folder = absoluteVariable("QUILLARIA_RESOURCES"))
        return *folder;
    return QUILL_RESOURCES_DIR;
}

std::optional<std::string> pathForApplicationResource(const std::string& name, const std::string& extension)
{
    return pathForResourceInFolder(applicationResourcesPath(), name, extension);
}

std::optional<std::string> pathForResourceInFolder(const std::string& folder, const std::string& name,
                                                   const std::string& extension)
{
    if (folder.empty())
        return std::nullopt;
    // Resource names are the program's own constants, never outside text; still, a name that
    // is not one plain file name finds nothing.
    std::string file = extension.empty() ? name : name + "." + extension;
    if (file.empty() || file.find('/') != std::string::npos || file.front() == '.')
        return std::nullopt;
    std::string path = stringByAppendingPathComponent(folder, file);
    bool isDirectory = false;
    if (!fileExists(path, &isDirectory) || isDirectory)
        return std::nullopt;
    return path;
}

} // namespace quill::platform::foundation
