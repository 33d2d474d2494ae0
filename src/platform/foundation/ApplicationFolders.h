#pragma once

#include <optional>
#include <string>

// Where the application keeps its files, as the environment gives it: the user's data folder of
// the application and the folder of the resources it was installed with. Nothing is created here.
namespace quill::platform::foundation {

// "$XDG_DATA_HOME/quillaria" when XDG_DATA_HOME is an absolute path, else
// "$HOME/.local/share/quillaria"; nothing when neither variable gives an absolute path.
std::optional<std::string> applicationDataRoot();

// The resource folder: $QUILLARIA_RESOURCES when that is an absolute path, else the folder the
// program was built with.
std::string applicationResourcesPath();

// The path of resource `name`.`extension` (`name` alone when the extension is empty), when it
// is a file of the resource folder. A name that is not one plain file name finds nothing.
std::optional<std::string> pathForApplicationResource(const std::string& name, const std::string& extension);
// The same in the resource folder `folder`; nothing when the folder is empty.
std::optional<std::string> pathForResourceInFolder(const std::string& folder, const std::string& name,
                                                   const std::string& extension);

} // namespace quill::platform::foundation
